// Interest after maturity: one interest-only installment per period while capital is unpaid.
#include "domain/vencido.h"
#include "engine_fixtures.h"
#include "status_reference.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <random>

namespace tamarel::test {
namespace {

// Flat 1000 at 2000 bps in 4 daily installments, Monday to Saturday, from Monday 2025-03-03.
const MaturityTerms kFlat{"flat", 2000, 4, "daily", "2025-03-03", {1, 2, 3, 4, 5, 6}, false, 1};

// Builds the stored plan from the terms for the given capital; a ScheduleError from buildSchedule
// passes through to the caller.
std::vector<Installment> plan(const MaturityTerms& m, std::int64_t capital) {
    return buildSchedule({capital, m.metodo, m.tasaBps, m.cuotas, m.frecuencia, m.fechaInicio, m.diasCobro,
                          m.saltaFestivos, m.unidadRedondeo})
        .installments;
}

// Checks every row past the stored count: it must be interest only and numbered on from the plan,
// so row index 4 is numero 5. It returns those rows' interest in order.
std::vector<std::int64_t> extraInterest(const std::vector<Installment>& extended, std::size_t stored) {
    std::vector<std::int64_t> out;
    for (std::size_t k = stored; k < extended.size(); ++k) {
        EXPECT_EQ(extended[k].capital, 0);
        EXPECT_EQ(extended[k].valor, extended[k].interes);
        EXPECT_EQ(extended[k].numero, static_cast<int>(k + 1));
        out.push_back(extended[k].interes);
    }
    return out;
}

// 2000 bps of 1000 is 200, split over 4 installments as 50 each beside 250 of capital. The first
// due date is Tuesday 03-04, the day after the Monday start.
TEST(ExtendAfterMaturity, WorkedExample) {
    const std::vector<Installment> base = plan(kFlat, 1000);
    ASSERT_EQ(base.size(), 4u);
    EXPECT_EQ(base[0], cuota(1, "2025-03-04", 250, 50));
    EXPECT_EQ(base[3], cuota(4, "2025-03-07", 250, 50));

    // With nothing paid, the plan maturing Friday 03-07 gains a period on each collection day
    // through 03-11, each on the full 1000.
    const std::vector<Installment> unpaid = extendAfterMaturity(base, kFlat, {}, "2025-03-11");
    EXPECT_EQ(extraInterest(unpaid, 4), (std::vector<std::int64_t>{50, 50, 50}));
    EXPECT_EQ(unpaid[4].fecha, "2025-03-08");
    EXPECT_EQ(unpaid[5].fecha, "2025-03-10"); // 03-09 is a Sunday
    EXPECT_EQ(unpaid[6].fecha, "2025-03-11");

    // 800 paid on 03-08 leaves 350 of capital unpaid: 17.5 rounds to 18.
    const std::vector<Installment> paid =
        extendAfterMaturity(base, kFlat, {pago("a", 800, "2025-03-08")}, "2025-03-11");
    EXPECT_EQ(extraInterest(paid, 4), (std::vector<std::int64_t>{50, 18, 18}));
}

// Weekdays from Tuesday 03-04 give dues on 03-05, 03-06, 03-07 and 03-10. On 03-17 the extras are
// 03-11 to 03-14 and 03-17, five rows, for 9 in all. Maturity day itself and earlier days add
// nothing.
TEST(ExtendAfterMaturity, StartsAtTheNextAdmissibleDay) {
    MaturityTerms weekdays = kFlat;
    weekdays.diasCobro = {1, 2, 3, 4, 5};
    weekdays.fechaInicio = "2025-03-04"; // from a Tuesday: the last due date is Monday 03-10
    const std::vector<Installment> base = plan(weekdays, 1000);
    ASSERT_EQ(base.back().fecha, "2025-03-10");
    struct Case {
        const char* today;
        std::size_t size;
    };
    const Case cases[] = {{"2025-03-10", 4}, {"2025-03-09", 4}, {"2025-03-11", 5}, {"2025-03-17", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today);
        EXPECT_EQ(extendAfterMaturity(base, weekdays, {}, c.today).size(), c.size);
    }

    // Friday's credit waits for Monday.
    MaturityTerms friday = weekdays;
    // Dues run Tuesday 03-04 to Friday 03-07. Saturday and Sunday are not collection days, so
    // Sunday 03-09 adds nothing and Monday 03-10 adds the first period.
    friday.fechaInicio = "2025-03-03";
    const std::vector<Installment> endsFriday = plan(friday, 1000);
    ASSERT_EQ(endsFriday.back().fecha, "2025-03-07");
    EXPECT_EQ(extendAfterMaturity(endsFriday, friday, {}, "2025-03-09").size(), 4u);
    EXPECT_EQ(extendAfterMaturity(endsFriday, friday, {}, "2025-03-10").back().fecha, "2025-03-10");
}

// A zero rate leaves the plan as it is even a year past maturity, and an empty plan stays empty.
TEST(ExtendAfterMaturity, NothingWithoutRateOrInstallments) {
    MaturityTerms free = kFlat;
    free.tasaBps = 0;
    const std::vector<Installment> base = plan(free, 1000);
    EXPECT_EQ(extendAfterMaturity(base, free, {}, "2026-03-11"), base);
    EXPECT_TRUE(extendAfterMaturity({}, kFlat, {}, "2026-03-11").empty());
}

// Some twenty years of daily periods are cut to 2000 extras, giving 4 + 2000 rows.
TEST(ExtendAfterMaturity, AtMost2000ExtraDueDates) {
    const std::vector<Installment> base = plan(kFlat, 1000);
    EXPECT_EQ(extendAfterMaturity(base, kFlat, {}, "2045-01-01").size(), 2004u);
}

// Two monthly installments from 01-15 gain three interest-only rows by 06-15, the last dated on
// that day.
TEST(ExtendAfterMaturity, MonthlyPeriodsAreEstimatedShort) {
    const MaturityTerms monthly{"declining",           500,   2, "monthly", "2025-01-15",
                                {1, 2, 3, 4, 5, 6, 7}, false, 1};
    const std::vector<Installment> base = plan(monthly, 100000);
    const std::vector<Installment> extended = extendAfterMaturity(base, monthly, {}, "2025-06-15");
    ASSERT_EQ(extended.size(), 5u);
    EXPECT_EQ(extended[4].fecha, "2025-06-15");
}

TEST(ExtendAfterMaturity, StopsOnceCapitalIsPaid) {
    const std::vector<Installment> base = plan(kFlat, 1000);
    // 1250 on 03-08 pays the plan and the first period: the capital is paid from then on.
    EXPECT_EQ(extendAfterMaturity(base, kFlat, {pago("a", 1250, "2025-03-08")}, "2025-03-20").size(), 5u);
    EXPECT_EQ(extendAfterMaturity(base, kFlat, {pago("a", 1200, "2025-03-07")}, "2025-03-20").size(), 4u);
    // Payments after the status day do not count; annulled ones never.
    const std::vector<Payment> uncounted = {pago("a", 1250, "2025-03-12"),
                                            pago("b", 1250, "2025-03-08", true)};
    // Neither payment counts, so the result matches the unpaid case: three periods of 50.
    EXPECT_EQ(extraInterest(extendAfterMaturity(base, kFlat, uncounted, "2025-03-11"), 4),
              (std::vector<std::int64_t>{50, 50, 50}));
}

// Broken terms go unused up to maturity day 03-07, where the plan comes back unchanged. From 03-08
// they must produce due dates and throw.
TEST(ExtendAfterMaturity, UnusableStoredTermsFailOnlyAfterMaturity) {
    const std::vector<Installment> base = plan(kFlat, 1000);
    MaturityTerms badFrequency = kFlat;
    badFrequency.frecuencia = "yearly";
    MaturityTerms noDays = kFlat;
    noDays.diasCobro = {};
    EXPECT_EQ(extendAfterMaturity(base, badFrequency, {}, "2025-03-07"), base);
    EXPECT_EQ(extendAfterMaturity(base, noDays, {}, "2025-03-07"), base);
    EXPECT_THROW(extendAfterMaturity(base, badFrequency, {}, "2025-03-08"), ScheduleError);
    try {
        extendAfterMaturity(base, noDays, {}, "2025-03-08");
        ADD_FAILURE() << "no error";
    } catch (const ScheduleError& e) {
        EXPECT_EQ(e.code, "no-collection-day");
    }
}

// Flat interest is the unpaid capital times tasaBps over 10000, divided by cuotas. For example
// 1000*2000/10000 = 200, over 4 is 50. Declining is not divided: 1000*500/10000 = 50.
TEST(PeriodInterest, FlatSharesTheRateOverTheInstallments) {
    struct Case {
        const char* metodo;
        std::int64_t unpaid, tasa;
        int cuotas;
        std::int64_t unidad, interest;
    };
    // A count of 0 gives the whole 200, as one installment would. A unit of 0 rounds like 1. At
    // unit 100, 17.5 becomes 0. 149999 at 1000 bps is 14999.9, which becomes 15000 at unit 1000.
    // 1e9*100000/10000 = 1e10, over 1e6 installments, is 10000.
    const Case cases[] = {
        {"flat", 1000, 2000, 4, 1, 50},
        {"flat", 350, 2000, 4, 1, 18},
        {"declining", 1000, 500, 4, 1, 50},
        {"flat", 1000, 2000, 0, 1, 200},
        {"flat", 350, 2000, 4, 0, 18},
        {"flat", 350, 2000, 4, 100, 0},
        {"declining", 100000, 500, 4, 100, 5000},
        {"declining", 149999, 1000, 4, 1000, 15000},
        // A stored count this large must not overflow the base.
        {"flat", 1000000000, 100000, 1000000, 1, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.metodo << " " << c.unpaid << " " << c.unidad);
        MaturityTerms m = kFlat;
        m.metodo = c.metodo;
        m.tasaBps = c.tasa;
        m.cuotas = c.cuotas;
        m.unidadRedondeo = c.unidad;
        EXPECT_EQ(periodInterest(c.unpaid, m), c.interest);
    }
}

TEST(ExtendAfterMaturity, GeneratedCreditsGainOnlyInterestPeriodsUpToToday) {
    std::mt19937 rng(20250303);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const char* frequencies[] = {"daily", "weekly", "biweekly", "monthly"};
    int extended = 0;
    for (int round = 0; round < 400; ++round) {
        MaturityTerms m;
        m.metodo = pick(0, 1) ? "flat" : "declining";
        // One credit in five has no rate, so the no-extension rule below is also tested on credits
        // long past maturity.
        m.tasaBps = pick(0, 4) == 0 ? 0 : pick(1, 3000);
        m.cuotas = pick(1, 12);
        m.frecuencia = frequencies[pick(0, 3)];
        m.fechaInicio = addDays("2024-01-01", pick(0, 600));
        for (int d = 1; d <= 7; ++d) {
            if (pick(0, 2) > 0) {
                m.diasCobro.push_back(d);
            }
        }
        if (m.diasCobro.empty()) {
            m.diasCobro.push_back(pick(1, 7));
        }
        m.saltaFestivos = pick(0, 1) == 1;
        m.unidadRedondeo = pick(0, 1) ? 1 : 100;
        std::vector<Installment> base;
        try {
            base = plan(m, pick(1, 50) * 10000);
        } catch (const ScheduleError&) {
            continue;
        }
        std::vector<Payment> payments;
        const int count = pick(0, 8);
        for (int k = 0; k < count; ++k) {
            payments.push_back(pago("p" + std::to_string(pick(0, 99)), pick(1, 60) * 1000,
                                    addDays(m.fechaInicio, pick(0, 500)), pick(0, 9) == 0));
        }
        // Today falls from 5 days before the last due date to 400 after, covering both sides of
        // maturity.
        const std::string today = addDays(base.back().fecha, pick(-5, 400));
        SCOPED_TRACE(testing::Message() << "round " << round << " today " << today);
        const std::vector<Installment> extended_ = extendAfterMaturity(base, m, payments, today);
        ASSERT_GE(extended_.size(), base.size());
        ASSERT_TRUE(std::equal(base.begin(), base.end(), extended_.begin())) << "the plan itself stays";
        ASSERT_LE(extended_.size() - base.size(), 2000u);
        if (m.tasaBps == 0 || dayNumber(today) <= dayNumber(base.back().fecha)) {
            ASSERT_EQ(extended_.size(), base.size()) << "nothing before maturity or without a rate";
        }
        // Each extra period is interest only, on a collection day after the plan and not after
        // today; the interest never grows, because the unpaid capital only shrinks.
        std::int64_t previousDay = dayNumber(base.back().fecha);
        std::int64_t previousInterest = std::numeric_limits<std::int64_t>::max();
        for (std::size_t k = base.size(); k < extended_.size(); ++k) {
            const Installment& i = extended_[k];
            ASSERT_EQ(i.numero, static_cast<int>(k + 1));
            ASSERT_EQ(i.capital, 0);
            ASSERT_EQ(i.valor, i.interes);
            ASSERT_GE(i.interes, 1);
            ASSERT_LE(i.interes, previousInterest);
            const std::int64_t day = dayNumber(i.fecha);
            ASSERT_GT(day, previousDay) << i.fecha;
            ASSERT_LE(day, dayNumber(today)) << i.fecha;
            // Each appended date must be a collection day of the terms and, when holidays are
            // skipped, not a holiday of its own year.
            ASSERT_THAT(m.diasCobro, testing::Contains(isoWeekday(i.fecha))) << i.fecha;
            if (m.saltaFestivos) {
                ASSERT_THAT(colombianHolidays(std::stoi(i.fecha.substr(0, 4))),
                            testing::Not(testing::Contains(i.fecha)));
            }
            previousDay = day;
            previousInterest = i.interes;
        }
        // Counts rounds where any period was added, so the closing check proves the loop ran over
        // real extensions.
        extended += extended_.size() > base.size() ? 1 : 0;
    }
    EXPECT_GT(extended, 100) << "the generated credits must exercise the extension";
}

TEST(MaturedStatus, AgreesWithAFreshStatusOverTheExtendedPlan) {
    // Daily credits long past maturity with payments before, during and after the extension:
    // overpayments whose rest reaches appended rows, several payments of one day, annulled and
    // later ones, amounts of 0, and odd stored rows of value 0.
    std::mt19937 rng(20250317);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int reachedAppended = 0;
    for (int round = 0; round < 3000; ++round) {
        // The kFlat base keeps its Monday start and Monday-to-Saturday days; only the rate, count,
        // method, frequency, holidays and rounding vary.
        MaturityTerms m = kFlat;
        m.metodo = pick(0, 1) ? "flat" : "declining";
        m.tasaBps = pick(1, 3000);
        m.cuotas = pick(1, 10);
        m.frecuencia = pick(0, 3) ? "daily" : "weekly";
        m.saltaFestivos = pick(0, 1) == 1;
        m.unidadRedondeo = pick(0, 1) ? 1 : 100;
        std::vector<Installment> base;
        try {
            base = plan(m, pick(1, 20) * 1000);
        } catch (const ScheduleError&) {
            continue;
        }
        // One round in five zeroes the value of one stored row, giving odd rows of value 0.
        if (pick(0, 4) == 0) {
            base[static_cast<std::size_t>(pick(0, m.cuotas - 1))].valor = 0;
        }
        std::vector<Payment> payments;
        for (int k = pick(0, 12); k > 0; --k) {
            const int kind = pick(0, 9);
            // Kind 0 pays nothing, kind 1 pays 20000 to 60000 (enough to pass the plan), and the
            // rest pay 50 to 2000 in steps of 50.
            const std::int64_t monto = kind == 0 ? 0 : kind == 1 ? pick(20, 60) * 1000 : pick(1, 40) * 50;
            payments.push_back(pago("p" + std::to_string(pick(0, 30)), monto,
                                    addDays(m.fechaInicio, pick(0, 120)), pick(0, 9) == 0));
        }
        const std::string today = addDays(base.back().fecha, pick(0, 100));
        SCOPED_TRACE(testing::Message() << "round " << round << " today " << today);
        // The expected status is a fresh creditStatus over the reference extension. maturedStatus
        // must match it, and extendAfterMaturity must match the reference plan.
        const std::vector<Installment> extended = referenceExtendAfterMaturity(base, m, payments, today);
        const CreditStatus expected = creditStatus(extended, payments, today);
        ASSERT_EQ(maturedStatus(base, m, payments, today), expected);
        ASSERT_EQ(extendAfterMaturity(base, m, payments, today), extended);
        // A round counts once when any appended row has received part of a payment.
        for (std::size_t k = base.size(); k < expected.installments.size(); ++k) {
            if (expected.installments[k].paid > 0) {
                ++reachedAppended;
                break;
            }
        }
    }
    EXPECT_GT(reachedAppended, 300) << "payments must reach the installments after maturity";
}

} // namespace
} // namespace tamarel::test
