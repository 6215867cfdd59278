/*
 * Tests the schedule engine: the rounding helper mulDivRound, the level payment frenchPayment,
 * buildSchedule for flat and declining plans, and dueDates across frequencies, weekdays and
 * holidays. buildSchedule is also checked for its ordered validation and its refusal of
 * overflowing figures. Helpers in the anonymous namespace build weekly terms from 2025-06-02 and
 * reduce installments to value, capital and interest for the IsPart matcher. They also check a
 * ScheduleError's code and message. Two seeded random runs close the file: one checks the plan's
 * invariants on valid terms, the other feeds extreme values and lets only ScheduleError or
 * ArgumentError escape.
 */
#include "domain/schedule.h"

#include "errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>

using namespace tamarel;

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Terms shared by most tests: weekly installments from 2025-06-02, collection on weekdays 1
// through 6, holidays not skipped. Only capital, method, rate, count and rounding unit vary.
CreditTerms terms(std::int64_t capital, std::string metodo, std::int64_t tasaBps, int cuotas,
                  std::int64_t unidad) {
    return {capital,      std::move(metodo),  tasaBps, cuotas, "weekly",
            "2025-06-02", {1, 2, 3, 4, 5, 6}, false,   unidad};
}

struct Part {
    std::int64_t valor;
    std::int64_t capital;
    std::int64_t interes;
};

// Drops numbers and dates so that a schedule's amounts can be compared with IsPart or ElementsAre.
std::vector<Part> parts(const Schedule& s) {
    std::vector<Part> out;
    for (const Installment& i : s.installments) {
        out.push_back({i.valor, i.capital, i.interes});
    }
    return out;
}

MATCHER_P3(IsPart, valor, capital, interes, "") {
    return arg.valor == valor && arg.capital == capital && arg.interes == interes;
}

// Fails the test when no ScheduleError is thrown. what() must give the same text as the message
// field, and any other exception type leaves the test.
void expectError(const CreditTerms& t, const std::string& code, const std::string& message) {
    try {
        buildSchedule(t);
        ADD_FAILURE() << "expected " << code;
    } catch (const ScheduleError& e) {
        EXPECT_EQ(e.code, code);
        EXPECT_EQ(e.message, message);
        EXPECT_STREQ(e.what(), message.c_str());
    }
}

// Fills the amount fields with fixed values (capital 1, flat, rate 0, unit 1) so that only the
// calendar inputs vary.
std::vector<std::string> dates(std::string frecuencia, std::string inicio, int cuotas, std::vector<int> dias,
                               bool festivos) {
    return dueDates(
        {1, "flat", 0, cuotas, std::move(frecuencia), std::move(inicio), std::move(dias), festivos, 1});
}

} // namespace

TEST(MulDivRound, RoundsHalfAwayFromZeroOnTheExactProduct) {
    struct Case {
        std::int64_t a, b, c, expected;
    };
    // Each row computes a × b / c on the exact product, rounded half away from zero: 5 / 3 = 1.67
    // gives 2, and 7 / −2 = −3.5 gives −4. kMax × kMax / kMax does not overflow. Results past 64
    // bits, such as kMax × 2 or kMin × −1, come back as the nearest limit.
    const Case cases[] = {
        {1, 1, 2, 1},
        {-1, 1, 2, -1},
        {3, 1, 2, 2},
        {-3, 1, 2, -2},
        {5, 1, 3, 2},
        {1, -5, 3, -2},
        {7, 1, -2, -4},
        {-7, 1, -2, 4},
        {0, 5, -3, 0},
        {100000, 2000, 10000, 20000},
        {850, 50000, 51000, 833},
        {kMax, kMax, kMax, kMax},
        {kMax, kMax - 1, kMax, kMax - 1},
        {kMax, 2, 1, kMax},
        {kMin, 2, 1, kMin},
        {kMin, -1, 1, kMax},
        {kMin, -1, -1, kMin},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mulDivRound(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
    }
    // A zero divisor throws std::domain_error rather than a schedule error.
    EXPECT_THROW(mulDivRound(1, 1, 0), std::domain_error);
}

TEST(FrenchPayment, IsTheLevelAnnuityRoundedUpToTheUnit) {
    // 100000 at 500 over 4 periods is a level payment of about 28201, rounded up to 28300 at unit
    // 100. With rate 0, 100000 / 3 = 33333.3 becomes 33400.
    EXPECT_EQ(frenchPayment(100000, 500, 4, 100), 28300);
    EXPECT_EQ(frenchPayment(100000, 0, 3, 100), 33400);
    EXPECT_EQ(frenchPayment(1000000, 100, 1000, 1), 10001);
    EXPECT_EQ(frenchPayment(5000000, 300, 1000, 100), 150100);
    // At a rate of 100000 the interest alone is ten times the capital each period. The payment
    // exceeds 10000000 by a fraction and rounds up to 10000001.
    EXPECT_EQ(frenchPayment(1000000, 100000, 1000, 1), 10000001);
    EXPECT_EQ(frenchPayment(0, 500, 4, 100), 0);

    // A payment beyond 64 bits is refused, not clamped and then multiplied by the unit.
    EXPECT_THROW(frenchPayment(kMax, 100000, 1, 1), ScheduleError);
    EXPECT_THROW(frenchPayment(kMax, 0, 1, kMax / 2 + 1), ScheduleError);
    // Refused inputs: a negative rate, a rate above 100000, zero periods, a unit of 0 or below,
    // and a negative capital.
    for (auto [c, t, n, u] : {std::tuple{1, -1, 1, 1},
                              {1, 100001, 1, 1},
                              {1, 0, 0, 1},
                              {1, 100, 0, 1},
                              {1, 0, 1, 0},
                              {1, 100, 1, -5},
                              {-1, 100, 1, 1}}) {
        EXPECT_THROW(frenchPayment(c, t, n, u), ScheduleError) << c << " " << t << " " << n << " " << u;
    }
}

TEST(BuildSchedule, FlatPlanTakesTheRestInTheLastInstallment) {
    // 120000 owed over 24 gives 5000 each. Each capital part is 5000 × 100000 / 120000 = 4166.67,
    // rounded to 4167. The last takes the rest, 100000 − 23 × 4167 = 4159, with 841 of interest.
    const Schedule s24 = buildSchedule(terms(100000, "flat", 2000, 24, 100));
    const std::vector<Part> p24 = parts(s24);
    ASSERT_EQ(p24.size(), 24u);
    for (std::size_t k = 0; k < 23; ++k) {
        EXPECT_THAT(p24[k], IsPart(5000, 4167, 833)) << k;
    }
    EXPECT_THAT(p24[23], IsPart(5000, 4159, 841));
    EXPECT_EQ(s24.totalAmount(), 120000);
    EXPECT_EQ(s24.totalInterest(), 20000);

    // Over 7, 120000 / 7 = 17142.86 becomes 17100 at unit 100, with capital 17100 × 100000 /
    // 120000 = 14250. The last takes 120000 − 6 × 17100 = 17400.
    const std::vector<Part> p7 = parts(buildSchedule(terms(100000, "flat", 2000, 7, 100)));
    ASSERT_EQ(p7.size(), 7u);
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_THAT(p7[k], IsPart(17100, 14250, 2850)) << k;
    }
    EXPECT_THAT(p7[6], IsPart(17400, 14500, 2900));

    EXPECT_THAT(parts(buildSchedule(terms(100000, "flat", 0, 1, 1))),
                testing::ElementsAre(IsPart(100000, 100000, 0)));
}

TEST(BuildSchedule, FlatPlanNeverEndsWithANegativePart) {
    // Each earlier capital part rounds on its own; their rounding adds up past the last installment.
    // The excess moves one peso at a time into the installments before it.
    const std::vector<Part> a = parts(buildSchedule(terms(50000, "flat", 200, 60, 50)));
    ASSERT_EQ(a.size(), 60u);
    for (std::size_t k = 0; k < 56; ++k) {
        EXPECT_THAT(a[k], IsPart(850, 833, 17)) << k;
    }
    for (std::size_t k = 56; k < 59; ++k) {
        EXPECT_THAT(a[k], IsPart(850, 834, 16)) << k;
    }
    EXPECT_THAT(a[59], IsPart(850, 850, 0));

    // Here 50500 over 37 gives 1364, with 1396 left for the last, and capital 1350 each. The last
    // would need 1400 of capital, so four earlier installments take 1351.
    const std::vector<Part> b = parts(buildSchedule(terms(50000, "flat", 100, 37, 1)));
    ASSERT_EQ(b.size(), 37u);
    for (std::size_t k = 0; k < 32; ++k) {
        EXPECT_THAT(b[k], IsPart(1364, 1350, 14)) << k;
    }
    for (std::size_t k = 32; k < 36; ++k) {
        EXPECT_THAT(b[k], IsPart(1364, 1351, 13)) << k;
    }
    EXPECT_THAT(b[36], IsPart(1396, 1396, 0));

    // The other way round: capital parts rounded up leave the last installment owing less than nothing.
    const std::vector<Part> c = parts(buildSchedule(terms(50, "flat", 3000, 30, 1)));
    ASSERT_EQ(c.size(), 30u);
    for (std::size_t k = 0; k < 21; ++k) {
        EXPECT_THAT(c[k], IsPart(2, 2, 0)) << k;
    }
    for (std::size_t k = 21; k < 29; ++k) {
        EXPECT_THAT(c[k], IsPart(2, 1, 1)) << k;
    }
    EXPECT_THAT(c[29], IsPart(7, 0, 7));
}

TEST(BuildSchedule, DecliningPlanChargesInterestOnTheRemainingCapital) {
    // Each interest is 5% of the capital still owed, rounded: 100000 → 5000, 76700 → 3835, 52235 →
    // 2612, 26547 → 1327. The last pays the remaining 26547 plus its interest, 27874, below the
    // level 28300.
    EXPECT_THAT(parts(buildSchedule(terms(100000, "declining", 500, 4, 100))),
                testing::ElementsAre(IsPart(28300, 23300, 5000), IsPart(28300, 24465, 3835),
                                     IsPart(28300, 25688, 2612), IsPart(27874, 26547, 1327)));
    EXPECT_THAT(
        parts(buildSchedule(terms(100000, "declining", 0, 3, 100))),
        testing::ElementsAre(IsPart(33400, 33400, 0), IsPart(33400, 33400, 0), IsPart(33200, 33200, 0)));
}

TEST(BuildSchedule, NumbersInstallmentsAndGivesThemTheDueDates) {
    CreditTerms t = terms(100000, "flat", 2000, 3, 100);
    t.frecuencia = "biweekly";
    t.fechaInicio = "2025-06-23";
    t.saltaFestivos = true;
    const Schedule s = buildSchedule(t);
    ASSERT_EQ(s.installments.size(), 3u);
    // 120000 splits into 40000 each, capital 33333 with 33334 in the last. The dates are the ones
    // the biweekly dueDates case expects.
    EXPECT_EQ(s.installments[0], (Installment{1, "2025-07-08", 33333, 6667, 40000}));
    EXPECT_EQ(s.installments[1], (Installment{2, "2025-07-23", 33333, 6667, 40000}));
    EXPECT_EQ(s.installments[2], (Installment{3, "2025-08-08", 33334, 6666, 40000}));
    EXPECT_TRUE(kEmptySchedule.installments.empty());
    EXPECT_EQ(kEmptySchedule.totalAmount(), 0);
}

TEST(BuildSchedule, ValidatesInOrderWithTheSpanishMessages) {
    struct Rule {
        const char* code;
        const char* message;
        void (*breakIt)(CreditTerms&);
    };
    // In validation order; each case breaks its own field and every later one, so only the
    // earliest check may answer.
    const Rule rules[] = {
        {"invalid-amount", "El capital debe ser mayor que cero.", [](CreditTerms& t) { t.capital = 0; }},
        {"invalid-rate", "La tasa no es válida.", [](CreditTerms& t) { t.tasaBps = -1; }},
        {"invalid-installments", "El número de cuotas debe estar entre 1 y 1000.",
         [](CreditTerms& t) { t.cuotas = 0; }},
        {"invalid-method", "Método de interés no válido.", [](CreditTerms& t) { t.metodo = "quieto"; }},
        {"invalid-frequency", "Frecuencia no válida.", [](CreditTerms& t) { t.frecuencia = "yearly"; }},
        {"invalid-collection-days", "Debe haber al menos un día de cobro válido (1 a 7).",
         [](CreditTerms& t) { t.diasCobro.clear(); }},
        {"invalid-rounding", "La unidad de redondeo debe ser un entero positivo.",
         [](CreditTerms& t) { t.unidadRedondeo = 0; }},
    };
    const std::size_t count = std::size(rules);
    for (std::size_t i = 0; i < count; ++i) {
        CreditTerms t = terms(100000, "flat", 2000, 24, 100);
        // This start is unreadable, yet the expected code is always a validation code, so every
        // check runs before the start date is read.
        t.fechaInicio = "not a date";
        for (std::size_t j = i; j < count; ++j) {
            rules[j].breakIt(t);
        }
        SCOPED_TRACE(rules[i].code);
        expectError(t, rules[i].code, rules[i].message);
    }

    struct Single {
        void (*breakIt)(CreditTerms&);
        const char* code;
    };
    // Boundary values on the wrong side: kMin capital, rate 100001, 1001 and −3 installments,
    // capitalized words, a 0 or an 8 among the collection days, and a negative unit.
    const Single singles[] = {
        {[](CreditTerms& t) { t.capital = kMin; }, "invalid-amount"},
        {[](CreditTerms& t) { t.tasaBps = 100001; }, "invalid-rate"},
        {[](CreditTerms& t) { t.cuotas = 1001; }, "invalid-installments"},
        {[](CreditTerms& t) { t.cuotas = -3; }, "invalid-installments"},
        {[](CreditTerms& t) { t.metodo = "Flat"; }, "invalid-method"},
        {[](CreditTerms& t) { t.frecuencia = "Monthly"; }, "invalid-frequency"},
        {[](CreditTerms& t) {
             t.diasCobro = {1, 0};
         },
         "invalid-collection-days"},
        {[](CreditTerms& t) { t.diasCobro = {8}; }, "invalid-collection-days"},
        {[](CreditTerms& t) { t.unidadRedondeo = -100; }, "invalid-rounding"},
    };
    for (const Single& s : singles) {
        CreditTerms t = terms(100000, "flat", 2000, 24, 100);
        s.breakIt(t);
        EXPECT_THROW(buildSchedule(t), ScheduleError);
        try {
            buildSchedule(t);
        } catch (const ScheduleError& e) {
            EXPECT_EQ(e.code, s.code);
        }
    }

    // The extremes of rate and count that validation accepts must all build.
    for (auto [tasa, cuotas] : {std::pair{0, 1}, {100000, 1}, {0, 1000}, {100000, 1000}}) {
        EXPECT_NO_THROW(buildSchedule(terms(1000000, "flat", tasa, cuotas, 1))) << tasa << " " << cuotas;
    }
    // Validation passes, so the unreadable start is the calendar's error.
    CreditTerms badStart = terms(100000, "flat", 2000, 24, 100);
    badStart.fechaInicio = "2025/06/02";
    EXPECT_THROW(buildSchedule(badStart), ArgumentError);
}

TEST(BuildSchedule, RefusesARoundingUnitThatSwallowsThePlan) {
    // At rate 0, 1000 over 10 is 100 per installment, below the unit of 1000, and flat plans
    // report that. Declining plans round the payment up to 1000, which repays the whole capital in
    // the first installment.
    expectError(terms(1000, "flat", 0, 10, 1000), "rounding-too-large",
                "La unidad de redondeo es mayor que la cuota.");
    expectError(terms(1000, "declining", 0, 10, 1000), "rounding-too-large",
                "La unidad de redondeo hace que el crédito termine antes de tiempo.");
    expectError(terms(10, "flat", 0, 1, kMax), "rounding-too-large",
                "La unidad de redondeo es mayor que la cuota.");
    expectError(terms(10, "declining", 0, 2, kMax), "rounding-too-large",
                "La unidad de redondeo hace que el crédito termine antes de tiempo.");
}

TEST(BuildSchedule, RefusesFiguresBeyondSixtyFourBits) {
    const CreditTerms cases[] = {
        terms(kMax, "flat", 100000, 1, 1),                           // the interest itself
        terms(5'000'000'000'000'000'000, "flat", 10000, 2, 1),       // capital plus interest
        terms(1'000'000'000'000'000'000, "declining", 100000, 1, 1), // the level payment
        terms(4'000'000'000'000'000'000, "declining", 10000, 2, 1),  // the sum of the payments
    };
    // Each case overflows 64 bits at the step named, and every one is reported as invalid-amount
    // with the capital message.
    for (const CreditTerms& t : cases) {
        SCOPED_TRACE(t.capital);
        expectError(t, "invalid-amount", "El capital debe ser mayor que cero.");
    }
    // kMax / 2 at 10000 in one installment owes kMax / 2 × 2, which still fits, so it builds.
    const Schedule big = buildSchedule(terms(kMax / 2, "flat", 10000, 1, 1));
    EXPECT_EQ(big.totalAmount(), kMax / 2 * 2);
}

TEST(DueDates, FollowTheFrequencyWeekdaysAndHolidays) {
    using V = std::vector<std::string>;
    // The start, 06-27, is a Friday. 06-30 drops out when holidays are skipped, so the daily dates
    // jump from 06-28 to 07-01.
    EXPECT_EQ(dates("daily", "2025-06-27", 3, {1, 2, 3, 4, 5, 6}, true),
              (V{"2025-06-28", "2025-07-01", "2025-07-02"}));
    EXPECT_EQ(dates("daily", "2025-06-27", 3, {1, 2, 3, 4, 5, 6}, false),
              (V{"2025-06-28", "2025-06-30", "2025-07-01"}));
    // Weekly Monday dates begin with the next Monday, 06-30, unless holidays are skipped, which
    // moves the first to 07-07.
    EXPECT_EQ(dates("weekly", "2025-06-23", 3, {1}, true), (V{"2025-07-07", "2025-07-14", "2025-07-21"}));
    EXPECT_EQ(dates("weekly", "2025-06-23", 3, {1}, false), (V{"2025-06-30", "2025-07-07", "2025-07-14"}));
    EXPECT_EQ(dates("biweekly", "2025-06-23", 3, {1, 2, 3, 4, 5, 6}, true),
              (V{"2025-07-08", "2025-07-23", "2025-08-08"}));
    // Monthly dates count from the start's day 31 and fall back to each month's last day.
    EXPECT_EQ(dates("monthly", "2025-01-31", 4, {1, 2, 3, 4, 5, 6, 7}, false),
              (V{"2025-02-28", "2025-03-31", "2025-04-30", "2025-05-31"}));
    // A Saturday candidate moves to Monday; the next month counts from the start again.
    EXPECT_EQ(dates("monthly", "2025-01-31", 4, {1, 2, 3, 4, 5}, false),
              (V{"2025-02-28", "2025-03-31", "2025-04-30", "2025-06-02"}));
    // A start that is not a real day: its months count from the day as written, as addMonths does.
    EXPECT_EQ(dates("monthly", "2024-01-32", 2, {1, 2, 3, 4, 5, 6, 7}, false),
              (V{"2024-02-29", "2024-03-31"}));
    // Holidays across a year end.
    EXPECT_EQ(dates("daily", "2025-12-24", 3, {1, 2, 3, 4, 5, 6, 7}, true),
              (V{"2025-12-26", "2025-12-27", "2025-12-28"}));
    // 12-25 and 01-01 drop out when holidays are skipped, even though every weekday is allowed.
    EXPECT_EQ(dates("daily", "2025-12-31", 2, {1, 2, 3, 4, 5, 6, 7}, true), (V{"2026-01-02", "2026-01-03"}));
}

TEST(DueDates, SundayOnlyWithHolidaysGivesSundaysThatAreNotHolidays) {
    // 300 Sundays from 2024, some a week further on for holidays, stay inside the holiday range
    // fetched up to 2030-12-31.
    const std::vector<std::string> d = dates("daily", "2024-01-01", 300, {7}, true);
    ASSERT_EQ(d.size(), 300u);
    std::set<std::string> holidays = holidaysBetween("2024-01-01", "2030-12-31");
    for (std::size_t k = 0; k < d.size(); ++k) {
        EXPECT_EQ(isoWeekday(d[k]), 7) << d[k];
        EXPECT_FALSE(holidays.contains(d[k])) << d[k];
        if (k > 0) {
            // The next Sunday, or the one after when that Sunday is a holiday.
            EXPECT_THAT(dayNumber(d[k]) - dayNumber(d[k - 1]), testing::AnyOf(7, 14)) << d[k];
        }
    }
}

TEST(DueDates, RefusesWhatCannotGiveDates) {
    // An empty list and one with only out-of-range days both give no-collection-day, a code
    // different from buildSchedule's invalid-collection-days.
    for (const std::vector<int>& dias : {std::vector<int>{}, std::vector<int>{0, 8}}) {
        try {
            dates("daily", "2025-06-02", 3, dias, false);
            ADD_FAILURE();
        } catch (const ScheduleError& e) {
            EXPECT_EQ(e.code, "no-collection-day");
            EXPECT_EQ(e.message, "No hay días de cobro disponibles.");
        }
    }
    try {
        dates("yearly", "2025-06-02", 3, {1}, false);
        ADD_FAILURE();
    } catch (const ScheduleError& e) {
        EXPECT_EQ(e.code, "invalid-frequency");
    }
    // A count of 0 gives no dates. An unreadable start, a monthly run past year 9999 and an
    // int-max count all throw ArgumentError.
    EXPECT_TRUE(dates("daily", "2025-06-02", 0, {1}, false).empty());
    EXPECT_THROW(dates("daily", "2025-6", 3, {1}, false), ArgumentError);
    EXPECT_THROW(dates("monthly", "9999-06-01", 12, {1, 2, 3, 4, 5, 6, 7}, true), ArgumentError);
    EXPECT_THROW(dates("daily", "2025-06-02", std::numeric_limits<int>::max(), {1}, false), ArgumentError);
}

TEST(BuildSchedule, GeneratedTermsKeepThePlanConsistent) {
    // A fixed seed keeps the 1500 generated terms the same on every run.
    std::mt19937_64 rng(20250620);
    auto pick = [&](std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
    };
    const std::int64_t units[] = {1, 10, 50, 100, 500, 1000};
    const char* frequencies[] = {"daily", "weekly", "biweekly", "monthly"};
    int built = 0;
    for (int round = 0; round < 1500; ++round) {
        CreditTerms t;
        // Mostly round capitals with a one-in-ten small one, rates usually up to 3000 and counts
        // usually up to 90.
        t.capital = pick(0, 9) == 0 ? pick(1, 100) : pick(1, 5) * pick(1000, 2'000'000);
        t.metodo = pick(0, 1) ? "flat" : "declining";
        t.tasaBps = pick(0, 3) == 0 ? pick(0, 100000) : pick(0, 3000);
        t.cuotas = static_cast<int>(pick(0, 5) == 0 ? pick(1, 1000) : pick(1, 90));
        t.frecuencia = frequencies[pick(0, 3)];
        t.fechaInicio = addDays("2020-01-01", pick(0, 6000));
        for (int d = 1; d <= 7; ++d) {
            if (pick(0, 2) != 0) {
                t.diasCobro.push_back(d);
            }
        }
        // At least one collection day is forced so that validation passes.
        if (t.diasCobro.empty()) {
            t.diasCobro.push_back(static_cast<int>(pick(1, 7)));
        }
        t.saltaFestivos = pick(0, 1) == 1;
        t.unidadRedondeo = units[pick(0, 5)];
        SCOPED_TRACE(testing::Message()
                     << t.capital << " " << t.metodo << " " << t.tasaBps << " " << t.cuotas << " "
                     << t.frecuencia << " " << t.fechaInicio << " u" << t.unidadRedondeo);
        Schedule s;
        try {
            s = buildSchedule(t);
        } catch (const ScheduleError& e) {
            // Only these two refusals are accepted for generated terms; any other code fails the
            // run.
            EXPECT_THAT(e.code, testing::AnyOf("rounding-too-large", "invalid-rate"));
            continue;
        }
        ++built;
        ASSERT_EQ(s.installments.size(), static_cast<std::size_t>(t.cuotas));
        std::int64_t capitalSum = 0;
        // Due dates must rise strictly from the start day, fall on a chosen weekday and, when
        // holidays are skipped, avoid that year's holidays.
        std::int64_t previous = dayNumber(t.fechaInicio);
        for (std::size_t k = 0; k < s.installments.size(); ++k) {
            const Installment& i = s.installments[k];
            ASSERT_EQ(i.numero, static_cast<int>(k + 1));
            ASSERT_EQ(i.valor, i.capital + i.interes);
            ASSERT_GE(i.capital, 0);
            ASSERT_GE(i.interes, 0);
            capitalSum += i.capital;
            const std::int64_t day = dayNumber(i.fecha);
            ASSERT_GT(day, previous) << i.fecha;
            previous = day;
            ASSERT_THAT(t.diasCobro, testing::Contains(isoWeekday(i.fecha))) << i.fecha;
            if (t.saltaFestivos) {
                ASSERT_THAT(colombianHolidays(std::stoi(i.fecha.substr(0, 4))),
                            testing::Not(testing::Contains(i.fecha)));
            }
            // Every installment but the last repeats the first's value, and flat values are also
            // whole units.
            if (k + 1 < s.installments.size()) {
                ASSERT_EQ(i.valor, s.installments[0].valor);
                if (t.metodo == "flat") {
                    ASSERT_EQ(i.valor % t.unidadRedondeo, 0);
                }
            }
        }
        ASSERT_EQ(capitalSum, t.capital);
        // The interest is checked on 128 bits here, apart from the engine's own arithmetic.
        const auto interestOf = [&](std::int64_t base) {
            // (base × bps × 2 + 10000) / 20000 is base × bps / 10000 rounded half up. For example,
            // 52235 × 500 gives 2611.75, which becomes 2612.
            return static_cast<std::int64_t>((static_cast<__int128>(base) * t.tasaBps * 2 + 10000) / 20000);
        };
        if (t.metodo == "flat") {
            // A flat plan owes exactly the capital plus its rounded interest, and its last
            // installment never falls below the first.
            EXPECT_EQ(s.totalAmount(), t.capital + interestOf(t.capital));
            EXPECT_GE(s.installments.back().valor, s.installments.front().valor);
        } else {
            // Declining interest is recomputed on the capital still owed before each installment.
            std::int64_t remaining = t.capital;
            for (const Installment& i : s.installments) {
                ASSERT_EQ(i.interes, interestOf(remaining)) << "installment " << i.numero;
                remaining -= i.capital;
            }
        }
    }
    // Most generated terms must build, so the checks above run on real plans.
    EXPECT_GT(built, 1000);
}

TEST(BuildSchedule, ArbitraryTermsNeverCrash) {
    std::mt19937_64 rng(99);
    // The values include both int64 limits and the edges of the accepted ranges.
    const std::int64_t extremes[] = {kMin, -1, 0, 1, 2, 99, 10000, 100000, 100001, kMax / 3, kMax};
    const char* words[] = {"flat", "declining", "quieto", "", "daily", "weekly", "biweekly", "monthly", "x"};
    const char* starts[] = {"2025-06-02", "", "0000-01-01", "9999-12-31", "2025-13-45", "abc", "9999-01-01"};
    for (int round = 0; round < 3000; ++round) {
        CreditTerms t;
        t.capital = extremes[rng() % std::size(extremes)];
        // The method comes from the first three words and the frequency from the last six.
        // Collection days run from −1 to 8, and a third of the counts take any int value.
        t.metodo = words[rng() % 3];
        t.tasaBps = extremes[rng() % std::size(extremes)];
        t.cuotas =
            static_cast<int>(rng() % 3 == 0 ? static_cast<int>(rng()) : static_cast<int>(rng() % 1002));
        t.frecuencia = words[3 + rng() % 6];
        t.fechaInicio = starts[rng() % std::size(starts)];
        for (int d = 0, n = static_cast<int>(rng() % 4); d < n; ++d) {
            t.diasCobro.push_back(static_cast<int>(rng() % 10) - 1);
        }
        t.saltaFestivos = rng() % 2;
        t.unidadRedondeo = rng() % 2 ? extremes[rng() % std::size(extremes)] : 100;
        // Only the two error types may escape, and a built schedule must have as many installments
        // as cuotas.
        try {
            const Schedule s = buildSchedule(t);
            EXPECT_EQ(s.installments.size(), static_cast<std::size_t>(t.cuotas));
        } catch (const ScheduleError&) {
        } catch (const ArgumentError&) {
        }
        try {
            // dueDates also runs alone with a new count below 3000, without buildSchedule's
            // checks.
            t.cuotas = static_cast<int>(rng() % 3000);
            dueDates(t);
        } catch (const ScheduleError&) {
        } catch (const ArgumentError&) {
        }
    }
}
