/*
 * Turns a stored credit into its status on one day. statusOf sorts the adjustments once and takes
 * one of two paths. The unfrozen path hands the credit to the interest-only, plain or matured
 * computation, with the adjustments applied to the plan first. The frozen path computes the status
 * on the freeze day through atFreezeOf, turns what was then open into a FrozenDebts pair, and
 * replays the later adjustments and payments against it in day order. The frozen result keeps
 * totals and debts only: it has no installment rows, overdue figures or next installment.
 */
#include "domain/congelado.h"

#include "domain/allocation.h"
#include "domain/checked_math.h"
#include "errors.h"

#include <algorithm>
#include <limits>

namespace tamarel {

namespace {

// Stands in for the plan of an interest-only credit stored without installments, so statusOf can
// always bind a reference.
const std::vector<Installment> kNoInstallments;

// Adjustments rewrite the plan before the maturity extension, so post-maturity interest runs on
// the capital the adjusted plan leaves unpaid.
std::vector<Installment> effective(const std::vector<Installment>& stored,
                                   const std::vector<Payment>& payments, std::string_view today,
                                   const std::vector<Adjustment>& sorted,
                                   const std::optional<MaturityTerms>& maturity) {
    // Without adjustments the stored plan is copied as it is, and applyAdjustments is not called.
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
    // An interest-only credit is computed from its terms alone; `maturity` and `installments` are
    // not passed on.
    if (quieto) {
        return quietoStatus(*quieto, payments, today, sorted);
    }
    if (!maturity) {
        return creditStatus(sorted.empty() ? installments
                                           : applyAdjustments(installments, payments, sorted, today),
                            payments, today);
    }
    if (sorted.empty()) {
        return maturedStatus(installments, *maturity, payments, today);
    }
    return maturedStatus(applyAdjustments(installments, payments, sorted, today), *maturity, payments, today);
}

// The two frozen debts of a credit. Adjustments dated after the freeze move them through adjust,
// and frozen() lowers them directly for each later payment.
struct FrozenDebts {
    std::int64_t interest = 0;
    std::int64_t capital = 0;

    // A "capital" or "interes" adjustment moves only its own debt and refuses a result below 0.
    // Any other type adds a delta of 1 or more to capital. A delta of 0 or below is taken from
    // interest first, then from capital, and any excess is dropped. Example: interest 300, capital
    // 1000 and delta -500 give interest 0 and capital 800; delta -2000 gives 0 and 0.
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
            // The delta is clamped to -INT64_MAX before it is negated, so the lowest int64 delta
            // becomes the largest positive amount instead of overflowing. The max with 0 keeps a
            // negative stored debt from taking anything.
            const std::int64_t fromInterest = std::min(remaining, std::max<std::int64_t>(interest, 0));
            interest -= fromInterest;
            remaining -= fromInterest;
            capital -= std::min(remaining, std::max<std::int64_t>(capital, 0));
        }
    }
};

// What the freeze takes from the status on its day: the totals, and the interest and capital then owed.
struct AtFreeze {
    std::int64_t totalPaid = 0;
    std::int64_t interestCollected = 0;
    std::int64_t capitalCollected = 0;
    std::int64_t surplus = 0;
    FrozenDebts debts;
};

// Receives only the adjustments and payments that frozen() placed before the freeze. It returns
// the totals as they stood on day `f` and the interest and capital then open.
AtFreeze atFreezeOf(const std::vector<Adjustment>& before, const std::string& freezeText, std::int64_t f,
                    const std::optional<MaturityTerms>& maturity, const std::vector<Payment>& upToFreeze,
                    const std::optional<QuietoTerms>& quieto, const std::vector<Installment>& installments) {
    AtFreeze out;
    // For an interest-only credit, quietoStatus runs with the freeze day as its today. The capital
    // debt is what the month rows leave unpaid plus the capital still pending.
    if (quieto) {
        const CreditStatus st = quietoStatus(*quieto, upToFreeze, freezeText, before);
        for (const InstallmentStatus& row : st.installments) {
            // Interest falling due after the freeze is never owed.
            if (dayNumber(row.installment.fecha) <= f) {
                out.debts.interest =
                    money::add(out.debts.interest, money::sub(row.installment.interes, row.interestPaid));
            }
            out.debts.capital =
                money::add(out.debts.capital, money::sub(row.installment.capital, row.capitalPaid));
        }
        out.debts.capital = money::add(out.debts.capital, st.capitalPending.value_or(0));
        out.totalPaid = st.totalPaid;
        out.interestCollected = st.interestCollected;
        out.capitalCollected = st.capitalCollected;
        out.surplus = st.surplus;
        return out;
    }
    // The plain status on the freeze day, with the same allocation and the same checked sums as
    // creditStatus, keeping only amounts: the installments themselves are not part of the result.
    const std::vector<Installment> plan = effective(installments, upToFreeze, freezeText, before, maturity);
    // Keeps only the amounts of an InstallmentStatus, with no copy of the installment, no state
    // and no paidOn.
    struct Row {
        std::int64_t pending;
        std::int64_t paid = 0;
        std::int64_t interestPaid = 0;
        std::int64_t capitalPaid = 0;
    };
    std::vector<Row> rows;
    rows.reserve(plan.size());
    for (const Installment& i : plan) {
        rows.push_back({i.valor});
    }
    std::size_t firstOpen = 0;
    // `firstOpen` only moves forward because no row is reopened here, so each payment starts at
    // the first row still open. Whatever a payment has left after every open row goes to the
    // surplus.
    for (const detail::CountedPayment& p : detail::countedPayments(upToFreeze, f)) {
        std::int64_t amount = p.payment->monto;
        while (firstOpen < rows.size() && rows[firstOpen].pending < 1) {
            ++firstOpen;
        }
        for (std::size_t k = firstOpen; k < rows.size() && amount >= 1; ++k) {
            Row& row = rows[k];
            if (row.pending < 1) {
                continue;
            }
            const std::int64_t m = std::min(amount, row.pending);
            // The interest still open is clamped at 0, so a stored interest below what was already
            // paid sends the whole amount to capital.
            const std::int64_t interestOpen =
                std::max<std::int64_t>(0, money::sub(plan[k].interes, row.interestPaid));
            const std::int64_t toInterest = std::min(m, interestOpen);
            row.interestPaid = money::add(row.interestPaid, toInterest);
            row.capitalPaid = money::add(row.capitalPaid, m - toInterest);
            row.paid = money::add(row.paid, m);
            row.pending -= m;
            amount -= m;
        }
        out.surplus = money::add(out.surplus, amount);
    }
    std::int64_t paid = 0;
    std::int64_t balance = 0;
    std::int64_t overdue = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        paid = money::add(paid, row.paid);
        out.interestCollected = money::add(out.interestCollected, row.interestPaid);
        out.capitalCollected = money::add(out.capitalCollected, row.capitalPaid);
        balance = money::add(balance, row.pending);
        const std::int64_t due = dayNumber(plan[k].fecha);
        if (row.pending != 0 && due < f) {
            overdue = money::add(overdue, row.pending);
        }
        // Interest counts only for rows due on or before the freeze day, while capital counts for
        // every row. Example: a row due after the freeze with interest 50 and capital 400 that
        // took 100 adds 350 to the capital debt and nothing to the interest debt.
        if (due <= f) {
            out.debts.interest =
                money::add(out.debts.interest, money::sub(plan[k].interes, row.interestPaid));
        }
        out.debts.capital = money::add(out.debts.capital, money::sub(plan[k].capital, row.capitalPaid));
    }
    // As in creditStatus, the total paid includes the surplus.
    out.totalPaid = money::add(paid, out.surplus);
    return out;
}

// Called only when `today` (day `t`) is on or after the freeze day `f`.
CreditStatus frozen(const std::vector<Adjustment>& sorted, std::string_view today, std::int64_t t,
                    const std::string& freezeText, std::int64_t f,
                    const std::optional<MaturityTerms>& maturity, const std::vector<Payment>& payments,
                    const std::optional<QuietoTerms>& quieto, const std::vector<Installment>& installments) {
    // A "total" adjustment of the freeze day rewrites the plan before the freeze; a partial one
    // changes the frozen debts.
    std::vector<Adjustment> before;
    std::vector<std::pair<std::int64_t, const Adjustment*>> after;
    // Adjustments dated after `today` are dropped. `after` keeps the order of `sorted` and stores
    // each day already read, so the merge below does not parse it again.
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
    // `later` holds the counted payments after the freeze and up to today, ordered by day then id.
    // Payments of the freeze day itself are already in the freeze status.
    for (const detail::CountedPayment& p : detail::countedPayments(payments, t)) {
        if (p.day > f) {
            later.push_back(p);
        }
    }

    const AtFreeze atFreeze = atFreezeOf(before, freezeText, f, maturity, upToFreeze, quieto, installments);
    FrozenDebts debts = atFreeze.debts;
    // The debt as it stood at the freeze, before any later adjustment or payment.
    const std::int64_t frozenDebt = money::add(debts.interest, debts.capital);

    CreditStatus s;
    s.today = std::string(today);
    s.totalPaid = atFreeze.totalPaid;
    s.interestCollected = atFreeze.interestCollected;
    s.capitalCollected = atFreeze.capitalCollected;
    s.surplus = atFreeze.surplus;
    std::size_t nextAdjustment = 0;
    for (const detail::CountedPayment& p : later) {
        // Only adjustments dated strictly before a payment's day go first, so an adjustment on the
        // same day as a payment applies after it.
        while (nextAdjustment < after.size() && after[nextAdjustment].first < p.day) {
            debts.adjust(*after[nextAdjustment++].second);
        }
        const std::int64_t monto = p.payment->monto;
        // A payment goes to the frozen interest, then to the frozen capital, each clamped at 0.
        // Whatever is left adds to the surplus, including all of a payment made once both debts
        // are 0. Example: interest 200, capital 1000 and a payment of 500 give 200 to interest,
        // 300 to capital and 0 to surplus.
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
    // Adjustments dated after the last payment, up to today, still change the debts.
    while (nextAdjustment < after.size()) {
        debts.adjust(*after[nextAdjustment++].second);
    }
    // Setting both capitalPending and frozenSince makes isQuieto() false for a frozen credit, even
    // when it is interest-only.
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
        // A freeze date equal to today already freezes the credit. The freeze date is read only
        // when one is given, and then before either path runs.
        if (t >= f) {
            return frozen(sorted, today, t, *freezeDate, f, maturity, payments, quieto, plan);
        }
    }
    return unfrozen(sorted, today, maturity, payments, quieto, plan);
}

} // namespace tamarel
