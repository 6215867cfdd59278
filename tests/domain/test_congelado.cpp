// The status entry point: plain, interest-only, adjusted, matured and frozen credits.
#include "domain/congelado.h"
#include "engine_fixtures.h"

#include <gtest/gtest.h>

namespace tamarel::test {
namespace {

// Four installments of 2500 (2000 + 500) due 03-03 to 03-06, the first one paid on 03-03.
std::vector<Installment> cuatro() {
    return diarias(4, "2025-03-03", 2000, 500);
}

CreditStatus plain(const std::vector<Payment>& payments, const std::string& today,
                   std::optional<std::string> freeze = std::nullopt,
                   const std::vector<Adjustment>& adjustments = {}) {
    return statusOf(adjustments, today, freeze, std::nullopt, payments, std::nullopt, cuatro());
}

const QuietoTerms kQuieto{1000000, 1500, "2025-01-10", 100};

CreditStatus quieto(const std::vector<Payment>& payments, const std::string& today,
                    std::optional<std::string> freeze = std::nullopt,
                    const std::vector<Adjustment>& adjustments = {}) {
    return statusOf(adjustments, today, freeze, std::nullopt, payments, kQuieto, std::nullopt);
}

TEST(StatusOfFrozen, WorkedExample) {
    const CreditStatus s =
        plain({pago("a", 2500, "2025-03-03"), pago("b", 3000, "2025-03-10")}, "2025-03-20", "2025-03-05");
    EXPECT_EQ(s.today, "2025-03-20");
    EXPECT_TRUE(s.installments.empty());
    EXPECT_EQ(s.frozenDebt, 7000); // 1000 interest of installments 2 and 3, 6000 capital
    EXPECT_EQ(s.frozenSince, "2025-03-05");
    EXPECT_EQ(s.balance, 4000);
    EXPECT_EQ(s.capitalPending, 4000);
    EXPECT_EQ(s.totalPaid, 5500);
    EXPECT_EQ(s.interestCollected, 1500);
    EXPECT_EQ(s.capitalCollected, 4000);
    EXPECT_EQ(s.surplus, 0);
    EXPECT_EQ(s.overdueAmount + s.overdueInstallments + s.daysInArrears, 0);
    EXPECT_FALSE(s.next);
    EXPECT_FALSE(s.nextInterest);
    EXPECT_FALSE(s.isQuieto());
    EXPECT_EQ(s.toCollectToday(), 0);
}

TEST(StatusOfFrozen, FreezeDayBoundaries) {
    const std::vector<Payment> paid = {pago("a", 2500, "2025-03-03"), pago("b", 1000, "2025-03-05")};
    // Before the freeze day the freeze does nothing.
    EXPECT_EQ(plain(paid, "2025-03-04", "2025-03-05"), plain(paid, "2025-03-04"));

    // On the freeze day the credit is frozen and that day's payment is in the status at the freeze:
    // it paid installment 2's interest and 500 of its capital.
    const CreditStatus onDay = plain(paid, "2025-03-05", "2025-03-05");
    EXPECT_EQ(onDay.frozenDebt, 6000);
    EXPECT_EQ(onDay.balance, 6000);
    EXPECT_EQ(onDay.capitalPending, 5500);
    EXPECT_EQ(onDay.totalPaid, 3500);
    EXPECT_TRUE(onDay.installments.empty());

    // A later payment beyond the whole frozen debt is surplus.
    std::vector<Payment> more = paid;
    more.push_back(pago("c", 7000, "2025-03-06"));
    const CreditStatus over = plain(more, "2025-03-06", "2025-03-05");
    EXPECT_EQ(over.balance, 0);
    EXPECT_EQ(over.surplus, 1000);
    EXPECT_EQ(over.totalPaid, 10500);
    // Dated after the status day it does not count yet.
    EXPECT_EQ(plain(more, "2025-03-05", "2025-03-05"), onDay);
}

TEST(StatusOfFrozen, InterestOnlyFrozenMidMonthOwesNoInterestForThatMonth) {
    const CreditStatus s = quieto({}, "2025-04-01", "2025-02-20");
    EXPECT_EQ(s.frozenDebt, 1150000); // month 1 (due 02-10) only
    EXPECT_EQ(s.capitalPending, 1000000);
    EXPECT_EQ(s.balance, 1150000);
    EXPECT_FALSE(s.isQuieto());
    EXPECT_FALSE(s.nextInterest);
    EXPECT_TRUE(s.installments.empty());

    // A payment after the freeze pays the frozen interest first.
    const CreditStatus paid = quieto({pago("a", 200000, "2025-03-01")}, "2025-04-01", "2025-02-20");
    EXPECT_EQ(paid.interestCollected, 150000);
    EXPECT_EQ(paid.capitalCollected, 50000);
    EXPECT_EQ(paid.capitalPending, 950000);
}

TEST(StatusOfFrozen, AnnulledPaymentsAreNeverRead) {
    // An annulled payment never counts, so its date is not read, frozen or not.
    const std::vector<Payment> paid = {pago("a", 2500, "2025-03-03")};
    std::vector<Payment> withAnnulled = paid;
    withAnnulled.push_back(pago("x", 900, "03/04/2025", true));
    EXPECT_EQ(plain(withAnnulled, "2025-03-04"), plain(paid, "2025-03-04"));
    EXPECT_EQ(plain(withAnnulled, "2025-03-20", "2025-03-05"), plain(paid, "2025-03-20", "2025-03-05"));
}

TEST(StatusOfFrozen, AdjustmentsAroundTheFreeze) {
    const std::vector<Payment> first = {pago("a", 2500, "2025-03-03")};
    struct Case {
        const char* name;
        std::vector<Adjustment> adjustments;
        std::int64_t frozenDebt, interest, capital;
    };
    const Case cases[] = {
        // A partial adjustment of the freeze day changes the frozen debts.
        {"capital on the day", {ajuste("2025-03-05", -1000, 0, "capital")}, 7000, 1000, 5000},
        {"interes on the day", {ajuste("2025-03-05", -400, 0, "interes")}, 7000, 600, 6000},
        // A total one rewrites the plan first: installments 2 to 4 become 2000 of capital each.
        {"total on the day", {ajuste("2025-03-05", -1500)}, 6000, 0, 6000},
        // After the freeze a lowering takes interest first, a raise adds capital.
        {"total lowers", {ajuste("2025-03-12", -1500)}, 7000, 0, 5500},
        {"total raises", {ajuste("2025-03-12", 700)}, 7000, 1000, 6700},
        {"capital raises", {ajuste("2025-03-12", 300, 0, "capital")}, 7000, 1000, 6300},
        {"after today", {ajuste("2025-03-21", -7000, 0, "capital")}, 7000, 1000, 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CreditStatus s = plain(first, "2025-03-20", "2025-03-05", c.adjustments);
        EXPECT_EQ(s.frozenDebt, c.frozenDebt);
        EXPECT_EQ(s.capitalPending, c.capital);
        EXPECT_EQ(s.balance, c.interest + c.capital);
    }
}

TEST(StatusOfFrozen, AdjustmentOfAPaymentDayComesAfterThePayment) {
    const std::vector<Payment> payments = {pago("a", 2500, "2025-03-03"), pago("b", 1000, "2025-03-10")};
    // The payment first clears the 1000 of frozen interest, so lowering it by 1000 is refused.
    EXPECT_EQ(refusal([&] {
                  plain(payments, "2025-03-20", "2025-03-05", {ajuste("2025-03-10", -1000, 0, "interes")});
              }),
              "El ajuste deja el interés en negativo.");
    const CreditStatus earlier =
        plain(payments, "2025-03-20", "2025-03-05", {ajuste("2025-03-09", -1000, 0, "interes")});
    EXPECT_EQ(earlier.capitalCollected, 3000);
    EXPECT_EQ(earlier.capitalPending, 5000);
    EXPECT_EQ(earlier.balance, 5000);
}

TEST(StatusOfFrozen, Refusals) {
    const std::vector<Payment> first = {pago("a", 2500, "2025-03-03")};
    struct Case {
        Adjustment adjustment;
        const char* message;
    };
    const Case cases[] = {
        {ajuste("2025-03-12", -6001, 0, "capital"), "El ajuste deja el capital en negativo."},
        {ajuste("2025-03-05", -1001, 0, "interes"), "El ajuste deja el interés en negativo."},
        // Partial adjustments before the freeze reach the plan of a plain credit.
        {ajuste("2025-03-04", -100, 0, "capital"),
         "Solo se puede cambiar el capital o el interés de un préstamo quieto."},
        {ajuste("2025-03-04", -99999), "El ajuste deja la deuda en negativo."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal([&] { plain(first, "2025-03-20", "2025-03-05", {c.adjustment}); }), c.message);
    }
    // Without a freeze a partial adjustment of a plain credit is refused as well.
    EXPECT_EQ(
        refusal([&] { plain(first, "2025-03-20", std::nullopt, {ajuste("2025-03-12", 1, 0, "interes")}); }),
        "Solo se puede cambiar el capital o el interés de un préstamo quieto.");
}

TEST(StatusOf, ChoosesTheComputation) {
    const std::vector<Payment> first = {pago("a", 2500, "2025-03-03")};
    EXPECT_EQ(plain(first, "2025-03-05"), creditStatus(cuatro(), first, "2025-03-05"));
    EXPECT_EQ(quieto({pago("a", 150000, "2025-02-10")}, "2025-03-15"),
              quietoStatus(kQuieto, {pago("a", 150000, "2025-02-10")}, "2025-03-15", {}));
    // Adjustments come in any order.
    const std::vector<Adjustment> adjustments = {ajuste("2025-03-05", 100, 2), ajuste("2025-03-04", -1500, 0),
                                                 ajuste("2025-03-05", -300, 1)};
    const std::vector<Adjustment> sorted = sortAdjustments(adjustments);
    EXPECT_EQ(plain(first, "2025-03-05", std::nullopt, adjustments),
              creditStatus(applyAdjustments(cuatro(), first, sorted, "2025-03-05"), first, "2025-03-05"));
    // A plain credit given no installments owes nothing.
    EXPECT_EQ(
        statusOf({}, "2025-03-05", std::nullopt, std::nullopt, first, std::nullopt, std::nullopt).surplus,
        2500);
}

TEST(StatusOf, AdjustedPlanMaturesOnWhatItLeavesUnpaid) {
    const MaturityTerms terms{"flat", 2000, 4, "daily", "2025-03-02", {1, 2, 3, 4, 5, 6, 7}, false, 1};
    const std::vector<Payment> first = {pago("a", 2500, "2025-03-03")};
    // -1500 on 03-04 leaves 6000 of capital; each daily period earns 6000 × 2000 / 40000 = 300.
    const CreditStatus s = statusOf({ajuste("2025-03-04", -1500)}, "2025-03-09", std::nullopt, terms, first,
                                    std::nullopt, cuatro());
    ASSERT_EQ(s.installments.size(), 7u);
    EXPECT_EQ(s.installments[4].installment, cuota(5, "2025-03-07", 0, 300));
    EXPECT_EQ(s.installments[6].installment.fecha, "2025-03-09");
    EXPECT_EQ(s.balance, 6000 + 900);
    EXPECT_EQ(s.dueToday(), 300);
    EXPECT_EQ(s.overdueAmount, 6600);
    EXPECT_EQ(s.daysInArrears, 5);

    // Frozen on 03-08, the periods due on or before the freeze are owed; the later ones never come.
    const CreditStatus frozen = statusOf({ajuste("2025-03-04", -1500)}, "2025-03-20", "2025-03-08", terms,
                                         first, std::nullopt, cuatro());
    EXPECT_EQ(frozen.frozenDebt, 6000 + 600);
    EXPECT_EQ(frozen.balance, 6600);
}

} // namespace
} // namespace tamarel::test
