/*
 * Computes the status of an interest-only credit, whose capital is lowered only by what a payment
 * leaves after the open interest. QuietoRun opens monthly interest rows as the days it is asked
 * about move forward, and prices each on the capital at the moment it opens. quietoStatus drives
 * the run, merging the payments and adjustments up to today in day order, and finish then builds
 * the status. The months live in an Allocation, so a payment settles the oldest open month first.
 */
#include "domain/quieto.h"

#include "domain/allocation.h"
#include "domain/checked_math.h"
#include "errors.h"

#include <algorithm>
#include <limits>

namespace tamarel {

namespace {

// Upper bound on the months one run opens; past it no further interest row is created.
constexpr int kMaxMonths = 1200;

class QuietoRun {
public:
    // Keeps a reference to `terms`, so the run must not outlive them. The start of month 1 is read
    // at once, so an unreadable start date refuses the status before any payment.
    explicit QuietoRun(const QuietoTerms& terms) : _terms(terms), _capital(terms.capital) {
        _starts.push_back(dayNumber(terms.fechaInicio));
    }

    // Opens every month that starts before day `day`.
    void openMonthsBefore(std::int64_t day) {
        // A month opens once its start day is before `day`. Its interest is priced on the capital
        // at that moment, and it falls due on the start of the next month. Example: a start on day
        // 100 and a payment on day 105 open month 1 only, due on the start of month 2. No month
        // opens once the capital is 0.
        while (_capital > 0 && openCount() < kMaxMonths && startDay(openCount()) < day) {
            const int l = openCount();
            const std::int64_t interest = quietoInterest(_capital, _terms.tasaBps, _terms.unidadRedondeo);
            _months.append({l + 1, isoFromDayNumber(startDay(l + 1)), 0, interest, interest});
            // A month with no interest is closed from the start, with paidOn set to the day it
            // opened.
            if (interest == 0) {
                _months.rows().back().paidOn = isoFromDayNumber(startDay(l));
            }
        }
    }

    void pay(const Payment& p) {
        // Interest-only months: every peso they take is interest.
        const std::int64_t rest = _months.pour(p.monto, p.fecha);
        // What the months leave goes to capital only when at least 1 remains; a payment of 0 or
        // less comes back unchanged and goes straight to the surplus. Anything beyond the capital
        // is surplus too.
        if (rest < 1) {
            _surplus = money::add(_surplus, rest);
            return;
        }
        const std::int64_t c = std::min(rest, std::max<std::int64_t>(_capital, 0));
        _capital -= c;
        _capitalCollected = money::add(_capitalCollected, c);
        _surplus = money::add(_surplus, rest - c);
    }

    void adjust(const Adjustment& a) {
        // Months that started before the adjustment's day are opened first, so an interest
        // adjustment reaches the month running on that day.
        openMonthsBefore(dayNumber(a.fecha));
        std::vector<InstallmentStatus>& rows = _months.rows();
        if (a.tipo == "capital") {
            const std::int64_t capital = money::add(_capital, a.delta);
            if (capital < 0) {
                throw ArgumentError("El ajuste deja el capital en negativo.");
            }
            _capital = capital;
        } else if (a.tipo == "interes") {
            // An interest adjustment changes only the last opened month, moving its interest, its
            // value and its open amount by the same delta.
            if (rows.empty()) {
                throw ArgumentError("Todavía no corre ningún mes de interés.");
            }
            InstallmentStatus& last = rows.back();
            const std::int64_t pending = money::add(last.pending, a.delta);
            if (pending < 0) {
                throw ArgumentError("El ajuste deja el interés del mes en negativo.");
            }
            last.installment.interes = money::add(last.installment.interes, a.delta);
            last.installment.valor = money::add(last.installment.valor, a.delta);
            last.pending = pending;
            if (pending == 0) {
                // Closing the month keeps an earlier paidOn. Reopening clears it and moves the
                // Allocation cursor back, so later payments reach the month again.
                if (!last.paidOn) {
                    last.paidOn = a.fecha;
                }
            } else {
                last.paidOn.reset();
                _months.reopen(rows.size() - 1);
            }
        } else if (a.delta >= 1) {
            _capital = money::add(_capital, a.delta);
        } else {
            // Lowers the open interest month by month, then the capital with what remains.
            std::int64_t remaining = a.delta == std::numeric_limits<std::int64_t>::min()
                                         ? std::numeric_limits<std::int64_t>::max()
                                         : -a.delta;
            // The months before the first open one have nothing to lower.
            for (std::size_t k = _months.firstOpen(); k < rows.size(); ++k) {
                InstallmentStatus& row = rows[k];
                if (remaining == 0) {
                    break;
                }
                // Each open month gives up at most its open amount, never going below 0, and loses
                // the same sum from its interest and its value.
                const std::int64_t take = std::min(remaining, std::max<std::int64_t>(row.pending, 0));
                row.installment.interes -= take;
                row.installment.valor -= take;
                row.pending -= take;
                remaining -= take;
            }
            // What the months could not absorb lowers the capital, stopping at 0, and the rest is
            // dropped. Months opened later are priced on the lowered capital.
            _capital -= std::min(remaining, std::max<std::int64_t>(_capital, 0));
        }
    }

    CreditStatus finish(std::string_view today, std::int64_t t) {
        openMonthsBefore(t);
        CreditStatus s;
        s.today = std::string(today);
        s.installments = std::move(_months.rows());
        detail::classify(s, t);
        const std::int64_t nextInterest = quietoInterest(_capital, _terms.tasaBps, _terms.unidadRedondeo);
        // When no open month is due on or after today, nothing is overdue and capital remains,
        // `next` becomes the month that would open next, priced on the current capital.
        if (!s.next && _capital > 0 && s.overdueAmount == 0) {
            const int n = static_cast<int>(s.installments.size()) + 1;
            InstallmentStatus month =
                InstallmentStatus::of({n, isoFromDayNumber(startDay(n)), 0, nextInterest, nextInterest});
            s.next = std::move(month);
        }
        for (const InstallmentStatus& row : s.installments) {
            s.interestCollected = money::add(s.interestCollected, row.interestPaid);
            s.balance = money::add(s.balance, row.pending);
        }
        s.capitalCollected = _capitalCollected;
        // The total paid is rebuilt from what went to interest, capital and surplus. The balance
        // adds the pending capital to the open interest.
        s.totalPaid = money::add(money::add(s.interestCollected, s.capitalCollected), _surplus);
        s.balance = money::add(s.balance, _capital);
        s.surplus = _surplus;
        s.capitalPending = _capital;
        s.nextInterest = nextInterest;
        return s;
    }

private:
    int openCount() const { return static_cast<int>(_months.rows().size()); }

    // Month start days are computed once each and cached in order; index k is `k` months after the
    // start date.
    std::int64_t startDay(int months) {
        while (static_cast<int>(_starts.size()) <= months) {
            _starts.push_back(
                addMonthsDayNumber(_terms.fechaInicio, static_cast<std::int64_t>(_starts.size())));
        }
        return _starts[static_cast<std::size_t>(months)];
    }

    const QuietoTerms& _terms;
    detail::Allocation _months;
    std::vector<std::int64_t> _starts; // day number of the start of month k + 1
    std::int64_t _capital;
    std::int64_t _surplus = 0;
    std::int64_t _capitalCollected = 0;
};

} // namespace

// `tasaBps` is taken per 10000 of capital, and the result is rounded to a multiple of `unidad`.
// Example: capital 1000000 at 250 with unidad 100 gives 250000000 / 1000000 = 250 units, so 25000.
std::int64_t quietoInterest(std::int64_t capital, std::int64_t tasaBps, std::int64_t unidad) {
    return money::roundedInterest(capital, tasaBps, 10000, unidad);
}

CreditStatus quietoStatus(const QuietoTerms& terms, const std::vector<Payment>& payments,
                          std::string_view today, const std::vector<Adjustment>& adjustments) {
    const std::int64_t t = dayNumber(today);
    // Reading stops at the first adjustment dated after today, and `sorted` is cut there, so that
    // adjustment and every one after it in `sorted` are left out. The days read are kept so the
    // merge does not parse them again.
    std::vector<Adjustment> sorted = sortAdjustments(adjustments);
    std::vector<std::int64_t> adjustmentDays;
    for (const Adjustment& a : sorted) {
        const std::int64_t day = dayNumber(a.fecha);
        if (day > t) {
            break;
        }
        adjustmentDays.push_back(day);
    }
    sorted.resize(adjustmentDays.size());

    QuietoRun run(terms);
    std::size_t nextAdjustment = 0;
    for (const detail::CountedPayment& p : detail::countedPayments(payments, t)) {
        // An adjustment of the payment's own day comes after the payment.
        while (nextAdjustment < sorted.size() && adjustmentDays[nextAdjustment] < p.day) {
            run.adjust(sorted[nextAdjustment++]);
        }
        // Only months whose start is before the payment's day open first, so a payment made on a
        // month's start day does not pay that month.
        run.openMonthsBefore(p.day);
        run.pay(*p.payment);
    }
    while (nextAdjustment < sorted.size()) {
        run.adjust(sorted[nextAdjustment++]);
    }
    // Adjustments after the last payment, up to today, still apply; finish then opens the months
    // that started before today.
    return run.finish(today, t);
}

} // namespace tamarel
