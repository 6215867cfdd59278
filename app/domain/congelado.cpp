#include "domain/congelado.h"

#include "data/errors.h"
#include "domain/allocation.h"
#include "domain/checked_math.h"

#include <algorithm>
#include <limits>

namespace tamarel {

namespace {

const std::vector<Installment> kNoInstallments;

// Adjustments rewrite the plan before the maturity extension, so post-maturity interest runs on
// the capital the adjusted plan leaves unpaid.
std::vector<Installment> effective(const std::vector<Installment>& stored,
                                   const std::vector<Payment>& payments, std::string_view today,
                                   const std::vector<Adjustment>& sorted,
                                   const std::optional<MaturityTerms>& maturity) {
    std::vector<Installment> out =
        sorted.empty() ? stored : applyAdjustments(stored, payments, sorted, today);
    if (maturity) {
        out = extendAfterMaturity(out, *maturity, payments, today);
    }
    return out;
}

CreditStatus unfrozen(const std::vector<Adjustment>& sorted, std::string_view today,
                      const std::optional<MaturityTerms>& maturity, const std::vector<Payment>& payments,
                      const std::optional<QuietoTerms>& quieto,
                      const std::vector<Installment>& installments) {
    if (quieto) {
        return quietoStatus(*quieto, payments, today, sorted);
    }
    return creditStatus(effective(installments, payments, today, sorted, maturity), payments, today);
}

struct FrozenDebts {
    std::int64_t interest = 0;
    std::int64_t capital = 0;

    void adjust(const Adjustment& a) {
        if (a.tipo == "capital") {
            const std::int64_t c = money::add(capital, a.delta);
            if (c < 0) {
                throw ArgumentError("El ajuste deja el capital en negativo.");
            }
            capital = c;
        } else if (a.tipo == "interes") {
            const std::int64_t i = money::add(interest, a.delta);
            if (i < 0) {
                throw ArgumentError("El ajuste deja el interés en negativo.");
            }
            interest = i;
        } else if (a.delta >= 1) {
            capital = money::add(capital, a.delta);
        } else {
            // Interest first, then capital, neither below 0.
            std::int64_t remaining =
                money::sub(0, std::max<std::int64_t>(a.delta, -std::numeric_limits<std::int64_t>::max()));
            const std::int64_t fromInterest = std::min(remaining, std::max<std::int64_t>(interest, 0));
            interest -= fromInterest;
            remaining -= fromInterest;
            capital -= std::min(remaining, std::max<std::int64_t>(capital, 0));
        }
    }
};

CreditStatus frozen(const std::vector<Adjustment>& sorted, std::string_view today, std::int64_t t,
                    const std::string& freezeText, std::int64_t f,
                    const std::optional<MaturityTerms>& maturity, const std::vector<Payment>& payments,
                    const std::optional<QuietoTerms>& quieto, const std::vector<Installment>& installments) {
    // A "total" adjustment of the freeze day rewrites the plan before the freeze; a partial one
    // changes the frozen debts.
    std::vector<Adjustment> before;
    std::vector<std::pair<std::int64_t, const Adjustment*>> after;
    for (const Adjustment& a : sorted) {
        const std::int64_t day = dayNumber(a.fecha);
        if (day < f || (day == f && !isPartial(a))) {
            before.push_back(a);
        } else if (day <= t) {
            after.push_back({day, &a});
        }
    }
    std::vector<Payment> upToFreeze;
    std::vector<detail::CountedPayment> later;
    for (const Payment& p : payments) {
        // An annulled payment never counts; its date is not read, as in the unfrozen status.
        if (!p.anulado && dayNumber(p.fecha) <= f) {
            upToFreeze.push_back(p);
        }
    }
    for (const detail::CountedPayment& p : detail::countedPayments(payments, t)) {
        if (p.day > f) {
            later.push_back(p);
        }
    }

    CreditStatus atFreeze = unfrozen(before, freezeText, maturity, upToFreeze, quieto, installments);
    FrozenDebts debts;
    for (const InstallmentStatus& row : atFreeze.installments) {
        // Interest falling due after the freeze is never owed.
        if (dayNumber(row.installment.fecha) <= f) {
            debts.interest =
                money::add(debts.interest, money::sub(row.installment.interes, row.interestPaid));
        }
        debts.capital = money::add(debts.capital, money::sub(row.installment.capital, row.capitalPaid));
    }
    if (atFreeze.capitalPending) {
        debts.capital = money::add(debts.capital, *atFreeze.capitalPending);
    }
    const std::int64_t frozenDebt = money::add(debts.interest, debts.capital);

    CreditStatus s;
    s.today = std::string(today);
    s.totalPaid = atFreeze.totalPaid;
    s.interestCollected = atFreeze.interestCollected;
    s.capitalCollected = atFreeze.capitalCollected;
    s.surplus = atFreeze.surplus;
    std::size_t nextAdjustment = 0;
    for (const detail::CountedPayment& p : later) {
        while (nextAdjustment < after.size() && after[nextAdjustment].first < p.day) {
            debts.adjust(*after[nextAdjustment++].second);
        }
        const std::int64_t monto = p.payment->monto;
        const std::int64_t toInterest =
            std::clamp<std::int64_t>(monto, 0, std::max<std::int64_t>(debts.interest, 0));
        const std::int64_t toCapital =
            std::clamp<std::int64_t>(monto - toInterest, 0, std::max<std::int64_t>(debts.capital, 0));
        debts.interest -= toInterest;
        debts.capital -= toCapital;
        s.totalPaid = money::add(s.totalPaid, monto);
        s.interestCollected = money::add(s.interestCollected, toInterest);
        s.capitalCollected = money::add(s.capitalCollected, toCapital);
        s.surplus = money::add(s.surplus, monto - toInterest - toCapital);
    }
    while (nextAdjustment < after.size()) {
        debts.adjust(*after[nextAdjustment++].second);
    }
    s.balance = money::add(debts.interest, debts.capital);
    s.capitalPending = debts.capital;
    s.frozenSince = freezeText;
    s.frozenDebt = frozenDebt;
    return s;
}

} // namespace

CreditStatus statusOf(const std::vector<Adjustment>& adjustments, std::string_view today,
                      const std::optional<std::string>& freezeDate,
                      const std::optional<MaturityTerms>& maturity, const std::vector<Payment>& payments,
                      const std::optional<QuietoTerms>& quieto,
                      const std::optional<std::vector<Installment>>& installments) {
    const std::vector<Adjustment> sorted = sortAdjustments(adjustments);
    const std::vector<Installment>& plan = installments ? *installments : kNoInstallments;
    const std::int64_t t = dayNumber(today);
    if (freezeDate) {
        const std::int64_t f = dayNumber(*freezeDate);
        if (t >= f) {
            return frozen(sorted, today, t, *freezeDate, f, maturity, payments, quieto, plan);
        }
    }
    return unfrozen(sorted, today, maturity, payments, quieto, plan);
}

} // namespace tamarel
