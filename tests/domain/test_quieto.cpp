// Interest-only credits: months opened one by one, interest before capital, their adjustments.
#include "domain/quieto.h"
#include "engine_fixtures.h"

#include <gtest/gtest.h>

namespace tamarel::test {
namespace {

using S = InstallmentState;

// These terms charge 150000 a month in the tests below: capital 1000000 at 1500 with unit 100. The
// start is 2025-01-10, so month k falls due on the 10th, k months later.
const QuietoTerms kTerms{1000000, 1500, "2025-01-10", 100};

TEST(QuietoInterest, RoundsToTheUnit) {
    struct Case {
        std::int64_t capital, tasa, unidad, interest;
    };
    // Interest is capital × rate / 10000, rounded to the nearest multiple of the unit. For
    // example, 650001 gives 97500.15, which rounds to 97500. 333 gives 49.95, below the half-unit
    // of 50, so 0, while 334 gives 50.1 and rounds up to 100.
    const Case cases[] = {
        {1000000, 1500, 100, 150000},
        {650000, 1500, 100, 97500},
        {650001, 1500, 100, 97500},
        {333, 1500, 100, 0},
        {334, 1500, 100, 100},
        {1, 5000, 1, 1}, // half away from zero
        {0, 1500, 100, 0},
        {1000000, 0, 100, 0},
        // A stored unit of 0 (or less) would divide by zero: it counts as 1.
        {650001, 1500, 0, 97500},
        {333, 1500, -5, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capital << " " << c.tasa << " " << c.unidad);
        EXPECT_EQ(quietoInterest(c.capital, c.tasa, c.unidad), c.interest);
    }
}

TEST(QuietoStatus, WorkedExample) {
    const std::vector<Payment> first = {pago("a", 150000, "2025-02-10")};
    // Months open on 01-11, 02-11 and 03-11, so three exist on 03-15. Month 1 is paid by a, month
    // 2 fell due on 03-10 and is five days late, and month 3 is not yet due.
    const CreditStatus s = quietoStatus(kTerms, first, "2025-03-15", {});
    ASSERT_EQ(s.installments.size(), 3u);
    struct Row {
        const char* due;
        std::int64_t pending;
        S state;
    };
    const Row rows[] = {
        {"2025-02-10", 0, S::paid}, {"2025-03-10", 150000, S::overdue}, {"2025-04-10", 150000, S::pending}};
    for (std::size_t k = 0; k < 3; ++k) {
        const InstallmentStatus& m = s.installments[k];
        EXPECT_EQ(m.installment.numero, static_cast<int>(k + 1));
        EXPECT_EQ(m.installment.fecha, rows[k].due);
        EXPECT_EQ(m.installment.capital, 0);
        EXPECT_EQ(m.installment.interes, 150000);
        EXPECT_EQ(m.pending, rows[k].pending);
        EXPECT_EQ(m.state, rows[k].state);
    }
    EXPECT_EQ(s.installments[0].paidOn, "2025-02-10");
    // The balance is the 1000000 of capital plus the two unpaid months of 150000.
    EXPECT_EQ(s.balance, 1300000);
    EXPECT_EQ(s.overdueAmount, 150000);
    EXPECT_EQ(s.overdueInstallments, 1);
    EXPECT_EQ(s.daysInArrears, 5);
    ASSERT_TRUE(s.next);
    EXPECT_EQ(s.next->installment.numero, 3);
    EXPECT_EQ(s.capitalPending, 1000000);
    EXPECT_EQ(s.nextInterest, 150000);
    EXPECT_EQ(s.totalPaid, 150000);
    EXPECT_EQ(s.interestCollected, 150000);
    EXPECT_EQ(s.capitalCollected, 0);
    EXPECT_TRUE(s.isQuieto());
    EXPECT_FALSE(s.frozenSince || s.frozenDebt);

    std::vector<Payment> both = first;
    // b's 650000 first pays months 2 and 3, 300000 of interest, and only the remaining 350000
    // lowers the capital to 650000.
    both.push_back(pago("b", 650000, "2025-03-15"));
    const CreditStatus t = quietoStatus(kTerms, both, "2025-03-15", {});
    EXPECT_EQ(t.capitalPending, 650000);
    EXPECT_EQ(t.balance, 650000);
    // The next interest is recomputed on the new capital: 650000 × 1500 / 10000 = 97500.
    EXPECT_EQ(t.nextInterest, 97500);
    EXPECT_EQ(t.capitalCollected, 350000);
    EXPECT_EQ(t.interestCollected, 450000);
    EXPECT_EQ(t.totalPaid, 800000);
    EXPECT_EQ(t.overdueAmount, 0);
    // next can be a month not yet opened: month 4, due 05-10, carries the new interest while only
    // three months are in installments.
    ASSERT_TRUE(t.next);
    EXPECT_EQ(t.next->installment.numero, 4);
    EXPECT_EQ(t.next->installment.fecha, "2025-05-10");
    EXPECT_EQ(t.next->pending, 97500);
    EXPECT_EQ(t.next->installment.valor, 97500);
    EXPECT_EQ(t.next->state, S::pending);
    EXPECT_EQ(t.installments.size(), 3u);
}

TEST(QuietoStatus, MonthsOpenTheDayAfterTheirStart) {
    // On the loan day no month has opened yet, but next already shows month 1 and its 150000.
    const CreditStatus loanDay = quietoStatus(kTerms, {}, "2025-01-10", {});
    EXPECT_TRUE(loanDay.installments.empty());
    EXPECT_EQ(loanDay.balance, 1000000);
    ASSERT_TRUE(loanDay.next);
    EXPECT_EQ(loanDay.next->installment.numero, 1);
    EXPECT_EQ(loanDay.next->installment.fecha, "2025-02-10");
    EXPECT_EQ(loanDay.next->pending, 150000);

    // Month 1 opens the day after the start, adding its 150000 to the balance without being due.
    const CreditStatus dayAfter = quietoStatus(kTerms, {}, "2025-01-11", {});
    ASSERT_EQ(dayAfter.installments.size(), 1u);
    EXPECT_EQ(dayAfter.installments[0].state, S::pending);
    EXPECT_EQ(dayAfter.balance, 1150000);
    EXPECT_EQ(dayAfter.dueToday(), 0);

    // Month 1 falls due on 02-10 and month 2 opens on 02-11.
    const CreditStatus due = quietoStatus(kTerms, {}, "2025-02-10", {});
    EXPECT_EQ(due.installments.size(), 1u);
    EXPECT_EQ(due.dueToday(), 150000);
    EXPECT_EQ(due.overdueAmount, 0);
    EXPECT_EQ(quietoStatus(kTerms, {}, "2025-02-11", {}).installments.size(), 2u);
}

TEST(QuietoStatus, AStartThatIsNotARealDayCountsItsMonthsFromTheDayAsWritten) {
    QuietoTerms terms = kTerms;
    // Day 32 of January is taken as written: month 1 falls on the last day of February 2024 and
    // month 2 on 03-31. Month 2 opens on 03-01, the day after 02-29, so two months exist on that
    // day.
    terms.fechaInicio = "2024-01-32";
    const CreditStatus s = quietoStatus(terms, {}, "2024-03-01", {});
    ASSERT_EQ(s.installments.size(), 2u);
    EXPECT_EQ(s.installments[0].installment.fecha, "2024-02-29");
    EXPECT_EQ(s.installments[1].installment.fecha, "2024-03-31");
}

TEST(QuietoStatus, RepaidCapitalStopsTheMonths) {
    // 1150000 pays month 1's 150000 and all 1000000 of capital, and after that no month opens,
    // even by 06-01.
    const CreditStatus s = quietoStatus(kTerms, {pago("a", 1150000, "2025-02-01")}, "2025-06-01", {});
    EXPECT_EQ(s.installments.size(), 1u);
    EXPECT_EQ(s.capitalPending, 0);
    EXPECT_EQ(s.nextInterest, 0);
    EXPECT_EQ(s.balance, 0);
    EXPECT_FALSE(s.next);
}

TEST(QuietoStatus, OverpaymentGoesToSurplus) {
    // 150000 of interest plus 1000000 of capital leaves 50000 of surplus, and the three parts add
    // back to the amount paid.
    const CreditStatus s = quietoStatus(kTerms, {pago("a", 1200000, "2025-02-01")}, "2025-02-01", {});
    EXPECT_EQ(s.surplus, 50000);
    EXPECT_EQ(s.totalPaid, 1200000);
    EXPECT_EQ(s.interestCollected + s.capitalCollected + s.surplus, s.totalPaid);
}

TEST(QuietoStatus, AtMost1200MonthsOpen) {
    // From 1900-01-01, some 1500 months would have passed by 2025. Only 1200 are opened, the last
    // due 2000-01-01, a hundred years on.
    const QuietoTerms old{1000, 1000, "1900-01-01", 1};
    const CreditStatus s = quietoStatus(old, {}, "2025-01-01", {});
    EXPECT_EQ(s.installments.size(), 1200u);
    EXPECT_EQ(s.installments.back().installment.fecha, "2000-01-01");
}

TEST(QuietoStatus, MonthWithoutInterestIsPaidOnItsStart) {
    // At a rate of 0 every month owes nothing. Month 2, whose period starts on 02-10, counts as
    // paid on that day, next is month 4 and the balance is the capital alone.
    const CreditStatus s = quietoStatus({1000, 0, "2025-01-10", 1}, {}, "2025-03-15", {});
    ASSERT_EQ(s.installments.size(), 3u);
    EXPECT_EQ(s.installments[1].state, S::paid);
    EXPECT_EQ(s.installments[1].paidOn, "2025-02-10");
    ASSERT_TRUE(s.next);
    EXPECT_EQ(s.next->installment.numero, 4);
    EXPECT_EQ(s.balance, 1000);
}

TEST(QuietoStatus, AdjustmentOfThePaymentDayComesAfterIt) {
    // Applied first, this adjustment would leave month 1 at 0 and the payment would go to capital.
    const std::vector<Adjustment> cut = {ajuste("2025-02-10", -150000, 0, "interes")};
    // The 02-10 payment is applied before the same-day adjustment and pays month 1. Cutting 150000
    // afterwards would take that month below zero, so the status is refused.
    EXPECT_EQ(refusal([&] { quietoStatus(kTerms, {pago("a", 150000, "2025-02-10")}, "2025-02-20", cut); }),
              "El ajuste deja el interés del mes en negativo.");
    // A day earlier, it does come first.
    const CreditStatus s = quietoStatus(kTerms, {pago("a", 150000, "2025-02-10")}, "2025-02-10",
                                        {ajuste("2025-02-09", -150000, 0, "interes")});
    // On 02-09 the adjustment brings month 1 to zero, marking it paid that day. The 02-10 payment
    // then falls to capital: 1000000 − 150000 = 850000.
    EXPECT_EQ(s.capitalPending, 850000);
    EXPECT_EQ(s.installments[0].paidOn, "2025-02-09");
}

TEST(QuietoStatus, CapitalAdjustmentChangesLaterMonthsOnly) {
    // The capital drops to 500000 on 02-15. Months 1 and 2, opened before that, keep 150000, while
    // month 3, opened 03-11, charges 500000 × 1500 / 10000 = 75000.
    const CreditStatus s =
        quietoStatus(kTerms, {}, "2025-03-15", {ajuste("2025-02-15", -500000, 0, "capital")});
    ASSERT_EQ(s.installments.size(), 3u);
    EXPECT_EQ(s.installments[0].installment.interes, 150000);
    EXPECT_EQ(s.installments[1].installment.interes, 150000);
    EXPECT_EQ(s.installments[2].installment.interes, 75000);
    EXPECT_EQ(s.capitalPending, 500000);
    EXPECT_EQ(s.nextInterest, 75000);
}

TEST(QuietoStatus, InterestAdjustmentRewritesTheLastMonth) {
    // Raising month 1 by 20000 after it was paid reopens it: 150000 of 170000 paid, 20000 pending
    // and paidOn cleared.
    const CreditStatus up = quietoStatus(kTerms, {pago("a", 150000, "2025-02-01")}, "2025-02-05",
                                         {ajuste("2025-02-03", 20000, 0, "interes")});
    ASSERT_EQ(up.installments.size(), 1u);
    EXPECT_EQ(up.installments[0].installment.interes, 170000);
    EXPECT_EQ(up.installments[0].installment.valor, 170000);
    EXPECT_EQ(up.installments[0].paid, 150000);
    EXPECT_EQ(up.installments[0].pending, 20000);
    EXPECT_FALSE(up.installments[0].paidOn);

    // Reopened, the month takes the next payment before the capital does.
    const CreditStatus paid =
        quietoStatus(kTerms, {pago("a", 150000, "2025-02-01"), pago("b", 50000, "2025-02-04")}, "2025-02-05",
                     {ajuste("2025-02-03", 20000, 0, "interes")});
    EXPECT_EQ(paid.installments[0].pending, 0);
    EXPECT_EQ(paid.installments[0].paidOn, "2025-02-04");
    // Of b's 50000, 20000 closes month 1 on 02-04 and 30000 lowers the capital to 970000.
    EXPECT_EQ(paid.capitalPending, 970000);

    // Cutting the whole 150000 leaves month 1 owing nothing, so it counts as paid on the
    // adjustment's day.
    const CreditStatus zero =
        quietoStatus(kTerms, {}, "2025-02-05", {ajuste("2025-02-03", -150000, 0, "interes")});
    EXPECT_EQ(zero.installments[0].pending, 0);
    EXPECT_EQ(zero.installments[0].paidOn, "2025-02-03");
    EXPECT_EQ(zero.installments[0].state, S::paid);
}

TEST(QuietoStatus, TotalAdjustments) {
    // Lowers month 1, month 2, part of month 3, then nothing of the capital.
    const CreditStatus down = quietoStatus(kTerms, {}, "2025-03-15", {ajuste("2025-03-12", -400000)});
    ASSERT_EQ(down.installments.size(), 3u);
    EXPECT_EQ(down.installments[0].pending, 0);
    EXPECT_EQ(down.installments[0].installment.interes, 0);
    // Month 1 reaches 0 through this kind of adjustment, yet unlike an interest adjustment it gets
    // no paidOn.
    EXPECT_FALSE(down.installments[0].paidOn);
    // 400000 − 150000 − 150000 leaves 100000 taken from month 3's 150000, so 50000 stays pending
    // and the balance is 1000000 + 50000.
    EXPECT_EQ(down.installments[2].pending, 50000);
    EXPECT_EQ(down.installments[2].installment.valor, 50000);
    EXPECT_EQ(down.capitalPending, 1000000);
    EXPECT_EQ(down.balance, 1050000);

    // A cut larger than all open interest plus capital brings both to 0.
    const CreditStatus all = quietoStatus(kTerms, {}, "2025-03-15", {ajuste("2025-03-12", -5000000)});
    EXPECT_EQ(all.capitalPending, 0);
    EXPECT_EQ(all.balance, 0);

    // A positive adjustment goes to capital, so 1200000 at 1500 charges 180000 from the next month
    // on. Month 1, opened on 01-11, keeps its 150000.
    const CreditStatus up = quietoStatus(kTerms, {}, "2025-01-20", {ajuste("2025-01-15", 200000)});
    EXPECT_EQ(up.capitalPending, 1200000);
    EXPECT_EQ(up.nextInterest, 180000);
    EXPECT_EQ(up.installments[0].installment.interes, 150000);
}

TEST(QuietoStatus, Refusals) {
    struct Case {
        Adjustment adjustment;
        const char* message;
    };
    // Each case is expected to be refused with its message. An interest adjustment on the loan day
    // finds no open month, −150001 exceeds month 1's 150000, and −1000001 exceeds the capital.
    const Case cases[] = {
        {ajuste("2025-01-10", 1000, 0, "interes"), "Todavía no corre ningún mes de interés."},
        {ajuste("2025-02-01", -150001, 0, "interes"), "El ajuste deja el interés del mes en negativo."},
        {ajuste("2025-02-01", -1000001, 0, "capital"), "El ajuste deja el capital en negativo."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal([&] { quietoStatus(kTerms, {}, "2025-03-01", {c.adjustment}); }), c.message);
    }
    // Adjustments dated after the status day are not applied at all.
    EXPECT_EQ(quietoStatus(kTerms, {}, "2025-03-01", {ajuste("2025-03-02", -5000000, 0, "capital")}),
              quietoStatus(kTerms, {}, "2025-03-01", {}));
}

} // namespace
} // namespace tamarel::test
