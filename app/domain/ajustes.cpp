#include "domain/ajustes.h"

#include "data/errors.h"
#include "domain/checked_math.h"

#include <algorithm>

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

std::vector<Installment> applyAdjustments(const std::vector<Installment>& installments,
                                          const std::vector<Payment>& payments,
                                          const std::vector<Adjustment>& adjustments,
                                          std::string_view today) {
    const std::int64_t t = dayNumber(today);
    std::vector<Installment> current = installments;
    for (const Adjustment& a : sortAdjustments(adjustments)) {
        if (dayNumber(a.fecha) > t) {
            break;
        }
        current = adjustSchedule(current, payments, a);
    }
    return current;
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
