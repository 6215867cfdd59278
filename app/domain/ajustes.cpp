#include "domain/ajustes.h"

#include "domain/allocation.h"
#include "domain/checked_math.h"
#include "errors.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace tamarel {

bool isPartial(const Adjustment& adjustment) {
    return adjustment.tipo == "capital" || adjustment.tipo == "interes";
}

std::vector<Adjustment> sortAdjustments(const std::vector<Adjustment>& adjustments) {
    struct Keyed {
        std::int64_t day;
        const Adjustment* adjustment;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(adjustments.size());
    for (const Adjustment& a : adjustments) {
        keyed.push_back({dayNumber(a.fecha), &a});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.day != b.day) {
            return a.day < b.day;
        }
        if (a.adjustment->orden != b.adjustment->orden) {
            return a.adjustment->orden < b.adjustment->orden;
        }
        return a.adjustment->id < b.adjustment->id;
    });
    std::vector<Adjustment> out;
    out.reserve(keyed.size());
    for (const Keyed& k : keyed) {
        out.push_back(*k.adjustment);
    }
    return out;
}

std::vector<std::int64_t> _split(std::int64_t amount, std::int64_t count) {
    if (count < 1) {
        return {};
    }
    const std::int64_t part = amount / count;
    std::vector<std::int64_t> parts(static_cast<std::size_t>(count), part);
    // amount - part × (count - 1) is amount % count + part, which cannot overflow.
    parts.back() = part + amount % count;
    return parts;
}

namespace {

using Wide = __int128;

// The plan being adjusted, with the payments poured into it so far. It gives, at every adjustment,
// exactly what a fresh status of the current plan on that day would give, without computing one:
//  - payments fill the rows in order, so only the first open row (the frontier) can be paid in
//    part and every open row after it is untouched;
//  - an adjustment rewrites only open rows, and a row that closes never opens again;
//  - spreading a debt gives every open row after the frontier a value that depends only on its
//    place among them, so those rows are written when a payment reaches them or at the end.
class AdjustedPlan {
public:
    AdjustedPlan(const std::vector<Installment>& installments, const std::vector<Payment>& payments,
                 std::int64_t today)
        : _payments(detail::countedPayments(payments, today)) {
        _rows.reserve(installments.size() + 4);
        for (const Installment& i : installments) {
            _rows.push_back({i, dayNumber(i.fecha)});
            _highest = std::max(_highest, i.numero);
        }
        for (std::size_t k = 0; k < _rows.size(); ++k) {
            const Installment& i = _rows[k].installment;
            if (i.valor >= 1) {
                _open.push_back(k);
                _openPending += i.valor;
                _openInterest += i.interes;
            } else {
                _closedPending += i.valor;
            }
        }
        buildLatestDue();
    }

    void apply(const Adjustment& a) {
        if (isPartial(a)) {
            throw ArgumentError("Solo se puede cambiar el capital o el interés de un préstamo quieto.");
        }
        const std::int64_t d = dayNumber(a.fecha);
        pourUpTo(d);
        const std::int64_t newDebt = money::add(money::fit(_closedPending + _openPending), a.delta);
        if (newDebt < 0) {
            throw ArgumentError("El ajuste deja la deuda en negativo.");
        }
        std::int64_t newInterest = money::add(money::fit(_openInterest), a.delta);
        if (a.delta < 0) {
            newInterest = std::max<std::int64_t>(newInterest, 0);
        }
        const std::size_t n = _open.size() - _front;
        const bool openFromDay = n > 0 && _latestDue[_front] >= d;
        if (!openFromDay || newDebt == 0) {
            cutAndAppend(a, d, newDebt, newInterest);
        } else {
            spread(n, newDebt, newInterest);
        }
    }

    std::vector<Installment> finish() {
        std::vector<Installment> out;
        out.reserve(_rows.size());
        for (std::size_t pos = _front; pos < _open.size(); ++pos) {
            materialize(pos);
        }
        for (Row& row : _rows) {
            out.push_back(std::move(row.installment));
        }
        return out;
    }

private:
    struct Row {
        Installment installment;
        std::int64_t day = 0;
        std::int64_t paid = 0;
        std::int64_t interestPaid = 0;
        std::int64_t capitalPaid = 0;
    };

    // The open rows after the frontier, as the last spread left them: row i of that spread (the
    // frontier was row 0) is worth `share` (the last one `lastShare`) and takes its interest in
    // order from `tailInterest`.
    struct Spread {
        std::size_t base = 0;
        std::size_t count = 0;
        std::int64_t share = 0;
        std::int64_t lastShare = 0;
        std::int64_t tailInterest = 0;

        std::int64_t shareOf(std::size_t i) const { return i + 1 == count ? lastShare : share; }
        std::int64_t interestOf(std::size_t i) const {
            const Wide t = tailInterest;
            if (i + 1 < count) {
                if (t <= 0) {
                    return i == 1 ? tailInterest : 0;
                }
                return static_cast<std::int64_t>(std::clamp<Wide>(t - Wide(i - 1) * share, 0, share));
            }
            Wide toPlace = count == 2 ? t : (t <= 0 ? 0 : std::max<Wide>(t - Wide(count - 2) * share, 0));
            return static_cast<std::int64_t>(std::min<Wide>(toPlace, lastShare));
        }
        Wide interestSum() const {
            const Wide t = tailInterest;
            if (count == 2) {
                return std::min<Wide>(t, lastShare);
            }
            if (t <= 0) {
                return t;
            }
            const Wide before = Wide(count - 2) * share;
            return std::min<Wide>(t, before) + std::min<Wide>(std::max<Wide>(t - before, 0), lastShare);
        }
    };

    void buildLatestDue() {
        _latestDue.assign(_open.size(), 0);
        for (std::size_t pos = _open.size(); pos-- > 0;) {
            const std::int64_t due = _rows[_open[pos]].day;
            _latestDue[pos] = pos + 1 < _open.size() ? std::max(due, _latestDue[pos + 1]) : due;
        }
    }

    // Writes the values the last spread gave to the open row at `pos`, if it has not been yet.
    Row& materialize(std::size_t pos) {
        Row& row = _rows[_open[pos]];
        if (_spread && pos > _spread->base && pos >= _written) {
            const std::size_t i = pos - _spread->base;
            const std::int64_t share = _spread->shareOf(i);
            const std::int64_t interest = _spread->interestOf(i);
            row.installment.capital = money::sub(share, interest);
            row.installment.interes = interest;
            row.installment.valor = share;
        }
        return row;
    }

    // Pours `amount` into the open rows in order, interest before capital; returns what is left.
    std::int64_t pour(std::int64_t amount) {
        while (amount >= 1 && _front < _open.size()) {
            Row& row = materialize(_front);
            _written = std::max(_written, _front + 1);
            const std::int64_t m = std::min(amount, row.installment.valor - row.paid);
            const std::int64_t interestOpen =
                std::max<std::int64_t>(0, money::sub(row.installment.interes, row.interestPaid));
            const std::int64_t toInterest = std::min(m, interestOpen);
            row.interestPaid = money::add(row.interestPaid, toInterest);
            row.capitalPaid = money::add(row.capitalPaid, m - toInterest);
            row.paid = money::add(row.paid, m);
            amount -= m;
            _openPending -= m;
            _openInterest -= toInterest;
            if (row.paid == row.installment.valor) {
                _openInterest -= Wide(row.installment.interes) - row.interestPaid;
                ++_front;
            }
        }
        return amount;
    }

    void pourUpTo(std::int64_t day) {
        for (; _nextPayment < _payments.size() && _payments[_nextPayment].day <= day; ++_nextPayment) {
            const std::int64_t monto = _payments[_nextPayment].payment->monto;
            const std::int64_t rest = pour(monto);
            // What found nothing open reaches the rows appended later, as in a fresh allocation.
            if (monto >= 1) {
                _waiting = money::add(_waiting, rest);
            }
        }
    }

    void cutAndAppend(const Adjustment& a, std::int64_t d, std::int64_t newDebt, std::int64_t newInterest) {
        for (std::size_t pos = _front; pos < _open.size(); ++pos) {
            Row& row = _rows[_open[pos]];
            if (_spread && pos > _spread->base && pos >= _written) {
                row.installment.capital = 0;
                row.installment.interes = 0;
                row.installment.valor = 0;
            } else {
                row.installment.capital = row.capitalPaid;
                row.installment.interes = row.interestPaid;
                row.installment.valor = row.paid;
            }
        }
        resetOpen();
        if (newDebt == 0) {
            return;
        }
        ++_highest;
        _rows.push_back({{_highest, a.fecha, money::sub(newDebt, newInterest), newInterest, newDebt}, d});
        _open.push_back(_rows.size() - 1);
        _latestDue.push_back(d);
        _openPending = newDebt;
        _openInterest = newInterest;
        if (_waiting >= 1) {
            _waiting = pour(_waiting);
        }
    }

    void spread(std::size_t n, std::int64_t newDebt, std::int64_t newInterest) {
        const std::int64_t count = static_cast<std::int64_t>(n);
        const std::int64_t share = newDebt / count;
        const std::int64_t lastShare = share + newDebt % count;
        Row& front = materialize(_front);
        _written = std::max(_written, _front + 1);
        const std::int64_t frontShare = n == 1 ? lastShare : share;
        std::int64_t frontInterest = front.capitalPaid == 0 ? std::min(frontShare, newInterest) : 0;
        if (n == 1) {
            // The only open row also takes the interest left over.
            frontInterest = std::min(money::add(frontInterest, newInterest - frontInterest), frontShare);
        }
        front.installment.capital = money::sub(money::add(front.capitalPaid, frontShare), frontInterest);
        front.installment.interes = money::add(front.interestPaid, frontInterest);
        front.installment.valor = money::add(front.paid, frontShare);
        // A fresh allocation of what the row was paid splits it on its new interest.
        front.interestPaid = std::min(front.paid, std::max<std::int64_t>(front.installment.interes, 0));
        front.capitalPaid = front.paid - front.interestPaid;

        Spread next{_front, n, share, lastShare, newInterest - frontInterest};
        _spread.reset();
        if (n == 1) {
            _openPending = newDebt;
            _openInterest = Wide(front.installment.interes) - front.interestPaid;
            return;
        }
        if (share >= 1) {
            // Every open row stays open; the rows after the frontier are written when reached.
            _spread = next;
            _written = _front + 1;
            _openPending = newDebt;
            _openInterest = Wide(front.installment.interes) - front.interestPaid + next.interestSum();
            return;
        }
        // Shares of 0: every open row but the last closes now.
        _spread = next;
        _written = _front + 1;
        for (std::size_t pos = _front + 1; pos < _open.size(); ++pos) {
            materialize(pos);
        }
        _spread.reset();
        const std::size_t last = _open.back();
        resetOpen();
        _open.push_back(last);
        _latestDue.push_back(_rows[last].day);
        _openPending = _rows[last].installment.valor;
        _openInterest = _rows[last].installment.interes;
    }

    void resetOpen() {
        _open.clear();
        _latestDue.clear();
        _front = 0;
        _written = 0;
        _spread.reset();
        _openPending = 0;
        _openInterest = 0;
    }

    const std::vector<detail::CountedPayment> _payments;
    std::size_t _nextPayment = 0;
    std::vector<Row> _rows;
    std::vector<std::size_t> _open;       // the open rows, in order
    std::vector<std::int64_t> _latestDue; // the latest due day of the open rows from each one on
    std::size_t _front = 0;               // the first open row
    std::size_t _written = 0;             // open rows before this one hold their own values
    std::optional<Spread> _spread;
    int _highest = 0;
    Wide _closedPending = 0; // the rows that are not open: nothing, or a stored value below 1
    Wide _openPending = 0;
    Wide _openInterest = 0;
    std::int64_t _waiting = 0;
};

} // namespace

std::vector<Installment> applyAdjustments(const std::vector<Installment>& installments,
                                          const std::vector<Payment>& payments,
                                          const std::vector<Adjustment>& adjustments,
                                          std::string_view today) {
    const std::int64_t t = dayNumber(today);
    const std::vector<Adjustment> sorted = sortAdjustments(adjustments);
    if (sorted.empty() || dayNumber(sorted.front().fecha) > t) {
        return installments;
    }
    // A partial first adjustment is refused before any payment or installment date is read.
    if (isPartial(sorted.front())) {
        throw ArgumentError("Solo se puede cambiar el capital o el interés de un préstamo quieto.");
    }
    AdjustedPlan plan(installments, payments, t);
    for (const Adjustment& a : sorted) {
        if (dayNumber(a.fecha) > t) {
            break;
        }
        plan.apply(a);
    }
    return plan.finish();
}

std::vector<Installment> adjustSchedule(const std::vector<Installment>& installments,
                                        const std::vector<Payment>& payments, const Adjustment& adjustment) {
    if (isPartial(adjustment)) {
        throw ArgumentError("Solo se puede cambiar el capital o el interés de un préstamo quieto.");
    }
    const std::int64_t d = dayNumber(adjustment.fecha);
    // creditStatus already leaves out the payments dated after the adjustment's day.
    const CreditStatus status = creditStatus(installments, payments, adjustment.fecha);
    const std::int64_t newDebt = money::add(status.balance, adjustment.delta);
    if (newDebt < 0) {
        throw ArgumentError("El ajuste deja la deuda en negativo.");
    }

    std::vector<std::size_t> open;
    std::int64_t openInterest = 0;
    bool openFromDay = false;
    for (std::size_t k = 0; k < status.installments.size(); ++k) {
        const InstallmentStatus& row = status.installments[k];
        if (row.pending > 0) {
            open.push_back(k);
            openInterest = money::add(openInterest, money::sub(row.installment.interes, row.interestPaid));
            if (dayNumber(row.installment.fecha) >= d) {
                openFromDay = true;
            }
        }
    }
    std::int64_t newInterest = money::add(openInterest, adjustment.delta);
    if (adjustment.delta < 0) {
        newInterest = std::max<std::int64_t>(newInterest, 0);
    }

    std::vector<Installment> out;
    out.reserve(status.installments.size() + 1);
    if (!openFromDay || newDebt == 0) {
        int highest = 0;
        for (const InstallmentStatus& row : status.installments) {
            Installment i = row.installment;
            if (row.pending >= 1) {
                i.capital = row.capitalPaid;
                i.interes = row.interestPaid;
                i.valor = row.paid;
            }
            highest = std::max(highest, i.numero);
            out.push_back(std::move(i));
        }
        if (newDebt == 0) {
            return out;
        }
        out.push_back(
            {highest + 1, adjustment.fecha, money::sub(newDebt, newInterest), newInterest, newDebt});
        return out;
    }

    const std::vector<std::int64_t> shares = _split(newDebt, static_cast<std::int64_t>(open.size()));
    std::vector<std::int64_t> interestShares(open.size(), 0);
    std::int64_t toPlace = newInterest;
    for (std::size_t k = 0; k < open.size(); ++k) {
        if (status.installments[open[k]].capitalPaid == 0) {
            interestShares[k] = std::min(shares[k], toPlace);
            toPlace -= interestShares[k];
        }
    }
    interestShares.back() = std::min(money::add(interestShares.back(), toPlace), shares.back());

    for (const InstallmentStatus& row : status.installments) {
        out.push_back(row.installment);
    }
    for (std::size_t k = 0; k < open.size(); ++k) {
        const InstallmentStatus& row = status.installments[open[k]];
        Installment& i = out[open[k]];
        i.capital = money::sub(money::add(row.capitalPaid, shares[k]), interestShares[k]);
        i.interes = money::add(row.interestPaid, interestShares[k]);
        i.valor = money::add(row.paid, shares[k]);
    }
    return out;
}

} // namespace tamarel
