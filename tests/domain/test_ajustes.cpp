// Balance adjustments of plain credits: how "total" adjustments rewrite the installment plan.
#include "domain/ajustes.h"
#include "engine_fixtures.h"

#include <gtest/gtest.h>

namespace tamarel::test {
namespace {

// Four installments of 2500 (2000 + 500) due 03-03 to 03-06, the first one paid on 03-03.
std::vector<Installment> cuatro() {
    return diarias(4, "2025-03-03", 2000, 500);
}
// Pays exactly installment 1 on its due day, leaving 7500 owed: 6000 of capital and 1500 of
// interest.
const std::vector<Payment> kPrimera = {pago("a", 2500, "2025-03-03")};

TEST(AdjustSchedule, WorkedExamples) {
    struct Case {
        Adjustment adjustment;
        std::vector<Installment> expected;
    };
    const Installment first = cuota(1, "2025-03-03", 2000, 500);
    // Traced from the 7500 still owed: -1500 removes all open interest; +600 gives 8100 split into
    // three installments of 2700, with the 2100 of interest (1500 + 600) filling installment 2
    // first; -7500 leaves nothing; -2000 takes the 1500 of interest plus 500 of capital, and the
    // 5500 left is split by _split as 1833, 1833, 1834.
    const Case cases[] = {
        {ajuste("2025-03-04", -1500),
         {first, cuota(2, "2025-03-04", 2000, 0), cuota(3, "2025-03-05", 2000, 0),
          cuota(4, "2025-03-06", 2000, 0)}},
        {ajuste("2025-03-04", 600),
         {first, cuota(2, "2025-03-04", 600, 2100), cuota(3, "2025-03-05", 2700, 0),
          cuota(4, "2025-03-06", 2700, 0)}},
        // Every open installment is past due: the new debt moves to one installment on the day.
        {ajuste("2025-03-10", 1000),
         {first, cuota(2, "2025-03-04", 0, 0), cuota(3, "2025-03-05", 0, 0), cuota(4, "2025-03-06", 0, 0),
          cuota(5, "2025-03-10", 6000, 2500)}},
        {ajuste("2025-03-04", -7500),
         {first, cuota(2, "2025-03-04", 0, 0), cuota(3, "2025-03-05", 0, 0), cuota(4, "2025-03-06", 0, 0)}},
        // Beyond the open interest the capital goes down by the difference.
        {ajuste("2025-03-04", -2000),
         {first, cuota(2, "2025-03-04", 1833, 0), cuota(3, "2025-03-05", 1833, 0),
          cuota(4, "2025-03-06", 1834, 0)}},
    };
    for (const Case& c : cases) {
        // Labels any failure with the delta and the day of its case.
        SCOPED_TRACE(testing::Message() << c.adjustment.delta << " on " << c.adjustment.fecha);
        EXPECT_EQ(adjustSchedule(cuatro(), kPrimera, c.adjustment), c.expected);
    }
}

TEST(AdjustSchedule, PaymentOfTheAdjustmentDayCountsFirst) {
    // The 2500 is paid on 03-04 instead of 03-03, the same day as the adjustment.
    const std::vector<Installment> sameDay =
        adjustSchedule(cuatro(), {pago("a", 2500, "2025-03-04")}, ajuste("2025-03-04", -1500));
    EXPECT_EQ(sameDay[3], cuota(4, "2025-03-06", 2000, 0));
    // A payment of the next day is not counted: the debt is 10000 - 1500.
    const std::vector<Installment> later =
        adjustSchedule(cuatro(), {pago("a", 2500, "2025-03-05")}, ajuste("2025-03-04", -1500));
    // The 8500 split four ways leaves 2125 on installment 4, all of it capital.
    EXPECT_EQ(later[3], cuota(4, "2025-03-06", 2125, 0));
}

TEST(AdjustSchedule, PaidOffCreditGetsOneInstallmentOfInterest) {
    // Pays all 10000 at once, so the raise on 03-08 finds no open debt to spread over.
    const std::vector<Payment> all = {pago("a", 10000, "2025-03-03")};
    const std::vector<Installment> plan = adjustSchedule(cuatro(), all, ajuste("2025-03-08", 800));
    ASSERT_EQ(plan.size(), 5u);
    // The raise becomes a new installment of interest only, due on the adjustment day.
    EXPECT_EQ(plan[4], cuota(5, "2025-03-08", 0, 800));
    // Due on the status day it is pending; one day later its whole 800 is overdue.
    EXPECT_EQ(creditStatus(plan, all, "2025-03-08").installments[4].state, InstallmentState::pending);
    EXPECT_EQ(creditStatus(plan, all, "2025-03-09").overdueAmount, 800);
}

TEST(AdjustSchedule, Refusals) {
    // 7501 is one more than the 7500 still owed after the first payment.
    EXPECT_EQ(refusal([] { adjustSchedule(cuatro(), kPrimera, ajuste("2025-03-04", -7501)); }),
              "El ajuste deja la deuda en negativo.");
    // Capital and interes adjustments are refused on a plan of installments, whatever the amount.
    for (const char* tipo : {"capital", "interes"}) {
        EXPECT_EQ(refusal([&] { adjustSchedule(cuatro(), kPrimera, ajuste("2025-03-04", 100, 0, tipo)); }),
                  "Solo se puede cambiar el capital o el interés de un préstamo quieto.");
    }
}

// Orden 1 runs first: +1000 makes 8500, then -7500 leaves 1000, split as 333, 333, 334. Swapped,
// -7500 clears the debt and the 1000 becomes installment 5.
TEST(ApplyAdjustments, SameDayByOrdenAndNothingAfterToday) {
    // Raised then lowered, the debt of 1000 is spread; lowered to 0 first, it moves to a new one.
    const std::vector<Adjustment> upThenDown = {ajuste("2025-03-04", -7500, 2),
                                                ajuste("2025-03-04", 1000, 1)};
    const std::vector<Installment> spread = applyAdjustments(cuatro(), kPrimera, upThenDown, "2025-03-04");
    EXPECT_EQ(spread.size(), 4u);
    EXPECT_EQ(spread[3].valor, 334);
    const std::vector<Adjustment> downThenUp = {ajuste("2025-03-04", -7500, 1),
                                                ajuste("2025-03-04", 1000, 2)};
    const std::vector<Installment> moved = applyAdjustments(cuatro(), kPrimera, downThenUp, "2025-03-04");
    ASSERT_EQ(moved.size(), 5u);
    EXPECT_EQ(moved[4], cuota(5, "2025-03-04", 0, 1000));

    // A refusal dated after the status day is never reached.
    const std::vector<Adjustment> future = {ajuste("2025-03-05", -99999), ajuste("2025-03-04", -1500)};
    // The -99999 dated 03-05 would be refused, yet with status day 03-04 only the 03-04 adjustment
    // applies, and with 03-03 neither does.
    EXPECT_EQ(applyAdjustments(cuatro(), kPrimera, future, "2025-03-04"),
              adjustSchedule(cuatro(), kPrimera, ajuste("2025-03-04", -1500)));
    EXPECT_EQ(applyAdjustments(cuatro(), kPrimera, future, "2025-03-03"), cuatro());
}

TEST(SortAdjustments, ByDayThenOrden) {
    // The unpadded "2025-3-4" sorts by day number together with 03-04, and its orden 7 puts it
    // after orden 1.
    const std::vector<Adjustment> given = {ajuste("2025-03-05", 1, 0), ajuste("2025-3-4", 2, 7),
                                           ajuste("2025-03-04", 3, 1), ajuste("2025-03-04", 4, 1)};
    const std::vector<Adjustment> copy = given;
    const std::vector<Adjustment> sorted = sortAdjustments(given);
    std::vector<std::int64_t> deltas;
    for (const Adjustment& a : sorted) {
        deltas.push_back(a.delta);
    }
    // 3 and 4 tie on day, orden and empty id, and come out in their given order.
    EXPECT_EQ(deltas, (std::vector<std::int64_t>{3, 4, 2, 1}));
    // The input is left as it was; sorting returns a new vector.
    EXPECT_EQ(given, copy);
}

TEST(SortAdjustments, SameDayAndOrdenByIdWhateverTheArrival) {
    // Lowered to 0 first ("a"), the raise moves to a new installment; the other way round it is spread.
    const Adjustment down = ajuste("2025-03-04", -7500, 1, "total", "a");
    const Adjustment up = ajuste("2025-03-04", 1000, 1, "total", "b");
    for (const std::vector<Adjustment>& given :
         {std::vector<Adjustment>{down, up}, std::vector<Adjustment>{up, down}}) {
        SCOPED_TRACE(given.front().id + " first");
        EXPECT_EQ(sortAdjustments(given), (std::vector<Adjustment>{down, up}));
        const std::vector<Installment> plan = applyAdjustments(cuatro(), kPrimera, given, "2025-03-04");
        ASSERT_EQ(plan.size(), 5u);
        EXPECT_EQ(plan[4], cuota(5, "2025-03-04", 0, 1000));
    }
}

TEST(IsPartial, CapitalAndInteresOnly) {
    EXPECT_TRUE(isPartial(ajuste("2025-03-04", 1, 0, "capital")));
    EXPECT_TRUE(isPartial(ajuste("2025-03-04", 1, 0, "interes")));
    EXPECT_FALSE(isPartial(ajuste("2025-03-04", 1, 0, "total")));
    EXPECT_FALSE(isPartial(ajuste("2025-03-04", 1, 0, "")));
    // A default Adjustment is "total", so it is never partial.
    EXPECT_EQ(Adjustment{}.tipo, "total");
}

TEST(Split, LastPartTakesTheRest) {
    // Every part is the total divided by the count, rounded down, and the last part also takes the
    // remainder: 10 / 3 gives 3, 3, 4.
    EXPECT_EQ(_split(10, 3), (std::vector<std::int64_t>{3, 3, 4}));
    EXPECT_EQ(_split(6000, 3), (std::vector<std::int64_t>{2000, 2000, 2000}));
    EXPECT_EQ(_split(2, 4), (std::vector<std::int64_t>{0, 0, 0, 2}));
    EXPECT_EQ(_split(7, 1), (std::vector<std::int64_t>{7}));
    // Zero parts gives an empty list.
    EXPECT_TRUE(_split(7, 0).empty());
}

} // namespace
} // namespace tamarel::test
