// Payment allocation and a plain credit's status on a day.
#include "domain/credit_status.h"
#include "engine_fixtures.h"

#include <gtest/gtest.h>

namespace tamarel::test {
namespace {

using S = InstallmentState;

// Three installments of 1000 (800 + 200) due 03-03, 03-04, 03-05.
std::vector<Installment> tres() {
    // Each installment is worth 1000, and the tests below expect a payment to take its 200 of
    // interest before its 800 of capital.
    return diarias(3, "2025-03-03", 800, 200);
}

TEST(CreditStatus, WorkedExample) {
    // Payment a (1500 on 03-03) fills installment 1 with 200 of interest and 800 of capital. It
    // puts the other 500 into installment 2, interest first: 200 of interest, then 300 of capital.
    // Payment b carries the true flag and is left out, so totalPaid stays 1500.
    const CreditStatus s = creditStatus(
        tres(), {pago("a", 1500, "2025-03-03"), pago("b", 200, "2025-03-05", true)}, "2025-03-05");

    struct Row {
        std::int64_t paid, interestPaid, capitalPaid, pending;
        S state;
        std::optional<std::string> paidOn;
    };
    // Installment 2 fell due on 03-04, a day before the status day, so it is overdue rather than
    // partial. Installment 3 falls due on the status day itself and stays pending.
    const std::vector<Row> rows = {
        {1000, 200, 800, 0, S::paid, "2025-03-03"},
        {500, 200, 300, 500, S::overdue, std::nullopt},
        {0, 0, 0, 1000, S::pending, std::nullopt},
    };
    ASSERT_EQ(s.installments.size(), rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(k + 1);
        const InstallmentStatus& r = s.installments[k];
        EXPECT_EQ(r.paid, rows[k].paid);
        EXPECT_EQ(r.interestPaid, rows[k].interestPaid);
        EXPECT_EQ(r.capitalPaid, rows[k].capitalPaid);
        EXPECT_EQ(r.pending, rows[k].pending);
        EXPECT_EQ(r.state, rows[k].state);
        EXPECT_EQ(r.paidOn, rows[k].paidOn);
    }
    EXPECT_EQ(s.today, "2025-03-05");
    EXPECT_EQ(s.totalPaid, 1500);
    EXPECT_EQ(s.interestCollected, 400);
    EXPECT_EQ(s.capitalCollected, 1100);
    EXPECT_EQ(s.balance, 1500);
    EXPECT_EQ(s.overdueAmount, 500);
    EXPECT_EQ(s.overdueInstallments, 1);
    EXPECT_EQ(s.daysInArrears, 1);
    ASSERT_TRUE(s.next);
    EXPECT_EQ(s.next->installment.numero, 3);
    EXPECT_EQ(s.surplus, 0);
    // The balance is the plan's 3000 less the 1500 applied. The amount to collect adds the 500
    // overdue to the 1000 due today.
    EXPECT_EQ(s.dueToday(), 1000);
    EXPECT_EQ(s.toCollectToday(), 1500);
    // A plain credit fills none of the interest-only fields, so isQuieto, which needs
    // capitalPending, is false.
    EXPECT_FALSE(s.capitalPending || s.nextInterest || s.frozenSince || s.frozenDebt);
    EXPECT_FALSE(s.isQuieto());
}

TEST(CreditStatus, NoInstallmentsKeepsEveryPaymentAsSurplus) {
    // With no installment to take them, both payments land in surplus and every arrears figure
    // stays zero.
    const CreditStatus s =
        creditStatus({}, {pago("a", 700, "2025-03-01"), pago("b", 300, "2025-03-02")}, "2025-03-05");
    EXPECT_TRUE(s.installments.empty());
    EXPECT_EQ(s.totalPaid, 1000);
    EXPECT_EQ(s.surplus, 1000);
    EXPECT_EQ(s.balance, 0);
    EXPECT_EQ(s.interestCollected + s.capitalCollected + s.overdueAmount + s.overdueInstallments +
                  s.daysInArrears,
              0);
    EXPECT_FALSE(s.next);
}

TEST(CreditStatus, UncountedPaymentsChangeNothing) {
    const CreditStatus none = creditStatus(tres(), {}, "2025-03-04");
    // Payment late is dated after the status day and void carries the true flag. Neither counts,
    // so the whole status must equal the one built with no payments.
    const CreditStatus s = creditStatus(
        tres(), {pago("late", 900, "2025-03-05"), pago("void", 900, "2025-03-03", true)}, "2025-03-04");
    EXPECT_EQ(s, none);
    EXPECT_EQ(s.totalPaid, 0);
}

TEST(CreditStatus, PaymentOnTheStatusDayCounts) {
    // A payment dated on the status day itself is applied, and the installment it closes records
    // that day as paidOn.
    const CreditStatus s = creditStatus(tres(), {pago("a", 1000, "2025-03-04")}, "2025-03-04");
    EXPECT_EQ(s.totalPaid, 1000);
    EXPECT_EQ(s.installments[0].state, S::paid);
    EXPECT_EQ(s.installments[0].paidOn, "2025-03-04");
}

TEST(CreditStatus, SameDayPaymentsGoByIdWhateverTheirOrder) {
    // Interest first: the first payment applied takes installment 1's interest.
    const std::vector<Payment> given = {pago("b", 300, "2025-03-03"), pago("a", 100, "2025-03-03"),
                                        pago("0", 50, "2025-03-02")};
    // Taken by day and then by id, the order is "0" (03-02, 50), then a (100), then b (300). Their
    // 50 + 100 + 50 fill installment 1's 200 of interest, and b's last 250 goes to capital, 450 in
    // all.
    const CreditStatus s = creditStatus(tres(), given, "2025-03-03");
    EXPECT_EQ(s.installments[0].paid, 450);
    EXPECT_EQ(s.installments[0].interestPaid, 200);
    std::vector<Payment> reversed(given.rbegin(), given.rend());
    // Reversing the input must not change the result, so the order comes from day and id and not
    // from the vector.
    EXPECT_EQ(creditStatus(tres(), reversed, "2025-03-03"), s);

    // The day comes before the id: "z" of 03-03 is applied first, so "a" closes installment 1.
    const CreditStatus closing =
        creditStatus(tres(), {pago("a", 500, "2025-03-04"), pago("z", 500, "2025-03-03")}, "2025-03-04");
    // z's 500 is applied first and a's 500 then completes the 1000, so paidOn is a's day, 03-04.
    EXPECT_EQ(closing.installments[0].paidOn, "2025-03-04");
    // paymentBefore compares the day first and the id only on equal days. It is false when the
    // first payment does not come strictly before the second.
    EXPECT_TRUE(paymentBefore(pago("z", 1, "2025-03-03"), pago("a", 1, "2025-03-04")));
    EXPECT_TRUE(paymentBefore(pago("a", 1, "2025-03-04"), pago("b", 1, "2025-03-04")));
    EXPECT_FALSE(paymentBefore(pago("b", 1, "2025-03-04"), pago("a", 1, "2025-03-04")));
}

TEST(CreditStatus, OverpaymentGoesToSurplus) {
    // 3250 settles the three installments of 1000, 600 of interest and 2400 of capital, and keeps
    // the 250 left over as surplus, with no next installment.
    const CreditStatus s = creditStatus(tres(), {pago("a", 3250, "2025-03-03")}, "2025-03-03");
    EXPECT_EQ(s.balance, 0);
    EXPECT_EQ(s.surplus, 250);
    EXPECT_EQ(s.totalPaid, 3250);
    EXPECT_EQ(s.interestCollected, 600);
    EXPECT_EQ(s.capitalCollected, 2400);
    EXPECT_FALSE(s.next);
}

TEST(CreditStatus, StatesAroundTheDueDate) {
    struct Case {
        const char* today;
        std::int64_t pay;
        S state;
        std::int64_t overdue, days;
    };
    // Installment 2 is due 03-04.
    const Case cases[] = {
        {"2025-03-04", 1300, S::partial, 0, 0},   // paid in part, due today
        {"2025-03-05", 1300, S::overdue, 700, 1}, // overdue wins over partial
        {"2025-03-04", 1000, S::pending, 0, 0},   // due today is never overdue
        {"2025-03-03", 2000, S::paid, 0, 0},      // paid ahead
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today);
        // A single 1300 on 03-03 pays installment 1 and 300 of installment 2, leaving 700. A
        // payment of 1000 pays only installment 1, and 2000 pays both.
        const CreditStatus s = creditStatus(tres(), {pago("a", c.pay, "2025-03-03")}, c.today);
        EXPECT_EQ(s.installments[1].state, c.state);
        EXPECT_EQ(s.overdueAmount, c.overdue);
        EXPECT_EQ(s.daysInArrears, c.days);
    }
}

TEST(CreditStatus, ArrearsCountFromTheFirstOverdueInstallment) {
    // Nothing is paid and all three due dates are past, so arrears run from installment 1's 03-03
    // to 03-10, seven days.
    const CreditStatus s = creditStatus(tres(), {}, "2025-03-10");
    EXPECT_EQ(s.overdueInstallments, 3);
    EXPECT_EQ(s.overdueAmount, 3000);
    EXPECT_EQ(s.daysInArrears, 7);
    EXPECT_FALSE(s.next);
    EXPECT_EQ(s.dueToday(), 0);
    // With no installment due on the day, the amount to collect is the overdue amount alone.
    EXPECT_EQ(s.toCollectToday(), s.overdueAmount);
}

TEST(CreditStatus, DueTodayComparesDaysNotTexts) {
    std::vector<Installment> plan = tres();
    plan[1].fecha = "2025-3-4"; // stored without leading zeros
    // Installment 2's date, written without leading zeros, still matches the 03-04 status day. The
    // 1200 leaves 800 pending there, which is both what is due and what is to collect.
    const CreditStatus s = creditStatus(plan, {pago("a", 1200, "2025-03-03")}, "2025-03-04");
    EXPECT_EQ(s.installments[1].state, S::partial);
    EXPECT_EQ(s.dueToday(), 800);
    EXPECT_EQ(s.toCollectToday(), 800);

    // dueToday reads the copy's today when it is called, so changing the field is enough; an
    // unreadable day there gives 0 instead of an exception.
    CreditStatus odd = s;
    odd.today = "2025-03-04T00:00"; // unreadable: nothing matches, nothing throws
    EXPECT_EQ(odd.dueToday(), 0);
}

TEST(CreditStatus, UnreadableDateRaisesTheCalendarError) {
    // An unreadable status day or payment date makes creditStatus throw std::invalid_argument.
    EXPECT_THROW(creditStatus(tres(), {}, "ayer"), std::invalid_argument);
    EXPECT_THROW(creditStatus(tres(), {pago("a", 1, "03/03/2025")}, "2025-03-05"), std::invalid_argument);
}

TEST(CreditStatus, AnUnreadableDueDateRefusesTheStatusOnceTheRowsAreSummed) {
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::size_t badRow;
        std::int64_t hugeValue; // given to every row after the first when not 0
        const char* message;
    };
    const std::vector<Case> cases = {
        {"first row", 0, 0, "La fecha \"ayer\" no es válida."},
        {"after an overdue row", 2, 0, "La fecha \"ayer\" no es válida."},
        // The open amounts are summed before any date is read: the sum refuses first.
        {"sums too large", 0, big, "Los montos del crédito son demasiado grandes para calcularlos."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Installment> plan = tres();
        // Each case writes "ayer" into one due date. The payment of 1200 on 03-03 leaves
        // installment 2 overdue by 03-05, so row 2 is reached after an overdue row.
        plan[c.badRow].fecha = "ayer";
        // Giving rows 1 and 2 the int64 maximum makes the open amounts overflow when summed, and
        // that refusal comes before row 0's date is read.
        if (c.hugeValue != 0) {
            for (std::size_t k = 1; k < plan.size(); ++k) {
                plan[k].valor = c.hugeValue;
            }
        }
        try {
            creditStatus(plan, {pago("a", 1200, "2025-03-03")}, "2025-03-05");
            ADD_FAILURE() << "no refusal";
        } catch (const std::invalid_argument& e) {
            // Both refusals are std::invalid_argument, so matching what() pins which one was
            // raised.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(CreditStatus, NonPositivePaymentsPayNoInstallment) {
    // Zero and negative payments apply nothing to installments, yet totalPaid still adds them: 0 +
    // (-500) = -500.
    const CreditStatus s =
        creditStatus(tres(), {pago("a", 0, "2025-03-03"), pago("b", -500, "2025-03-03")}, "2025-03-03");
    EXPECT_EQ(s.installments[0].paid, 0);
    EXPECT_EQ(s.balance, 3000);
    EXPECT_EQ(s.totalPaid, -500);
}

TEST(CreditStatus, HugeAmountsAreRefusedNotWrapped) {
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    // Two payments of the int64 maximum cannot be added, and the sum is refused rather than
    // wrapped.
    EXPECT_THROW(creditStatus({}, {pago("a", big, "2025-03-01"), pago("b", big, "2025-03-01")}, "2025-03-05"),
                 std::invalid_argument);
}

TEST(InstallmentStateText, NamesTheValue) {
    // Each text is the enum's name, a dot and the value's name.
    EXPECT_EQ(toString(S::paid), "InstallmentState.paid");
    EXPECT_EQ(toString(S::partial), "InstallmentState.partial");
    EXPECT_EQ(toString(S::pending), "InstallmentState.pending");
    EXPECT_EQ(toString(S::overdue), "InstallmentState.overdue");
}

TEST(InstallmentStatusOf, StartsWithNothingPaid) {
    // A fresh status of an 800 + 200 installment has nothing paid, all 1000 pending, state pending
    // and no paidOn.
    const InstallmentStatus s = InstallmentStatus::of(cuota(2, "2025-03-04", 800, 200));
    EXPECT_EQ(s.paid + s.interestPaid + s.capitalPaid, 0);
    EXPECT_EQ(s.pending, 1000);
    EXPECT_EQ(s.state, S::pending);
    EXPECT_FALSE(s.paidOn);
}

TEST(CreditStatusIsQuieto, OnlyForUnfrozenInterestOnly) {
    // A default status is not interest-only. A capitalPending of 1000 makes it so, and a
    // frozenSince day takes that back.
    CreditStatus s;
    EXPECT_FALSE(s.isQuieto());
    s.capitalPending = 1000;
    EXPECT_TRUE(s.isQuieto());
    s.frozenSince = "2025-03-01";
    EXPECT_FALSE(s.isQuieto());
}

} // namespace
} // namespace tamarel::test
