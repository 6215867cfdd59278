/*
 * Tests the date arithmetic on ISO day strings: dayNumber and isoFromDayNumber convert between
 * text and days since 1970-01-01, addDays and addMonths build on them, and the Bogotá date, Easter
 * and Colombian holiday lists sit on top. The expected day numbers come from std::chrono's civil
 * calendar rather than from hand-counted values. Readable dates must fall in years 0 to 9999, and
 * months or days outside their field carry over into the next field. Malformed text, or a result
 * outside the range, raises ArgumentError.
 */
#include "domain/schedule.h"

#include "errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <random>

using namespace tamarel;
using namespace std::chrono;

namespace {

// A UTC instant built from calendar fields; sys_days counts whole days from the epoch.
system_clock::time_point utc(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

// Days since 1970-01-01 by std::chrono, negative before 1970; this is the reference that dayNumber
// must match.
std::int64_t chronoDay(int y, unsigned m, unsigned d) {
    return sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count();
}

} // namespace

TEST(DayNumber, CountsDaysFromTheEpochAndCarriesOverflowingFields) {
    struct Case {
        const char* date;
        std::int64_t expected;
    };
    // Fields carry over like a day count: 2024-02-30 is two days after 02-28, so it is 03-01;
    // month 13 is January of the next year; day 0 is the last day of the month before. The range
    // is checked after carrying, so 10000-01-00 is accepted as 9999-12-31. A single-digit month or
    // day is read, and text after the day is ignored.
    const Case cases[] = {
        {"1970-01-01", 0},
        {"1969-12-31", -1},
        {"2024-02-28", chronoDay(2024, 2, 28)},
        {"2024-03-01", chronoDay(2024, 2, 28) + 2},
        {"2024-02-30", chronoDay(2024, 3, 1)},
        {"2024-02-29", chronoDay(2024, 2, 29)},
        {"2023-02-29", chronoDay(2023, 3, 1)},
        {"2025-04-31", chronoDay(2025, 5, 1)},
        {"2024-13-01", chronoDay(2025, 1, 1)},
        {"2024-03-00", chronoDay(2024, 2, 29)},
        {"2024-00-15", chronoDay(2023, 12, 15)},
        {"2024-3-5", chronoDay(2024, 3, 5)},
        {"2024-03-05-tail", chronoDay(2024, 3, 5)},
        {"0000-01-01", chronoDay(0, 1, 1)},
        {"9999-12-31", chronoDay(9999, 12, 31)},
        {"10000-01-00", chronoDay(9999, 12, 31)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dayNumber(c.date), c.expected) << c.date;
    }
}

TEST(DayNumber, RoundTripsEveryDateOfTheRangeAgainstTheStandardCalendar) {
    // Steps through the whole supported range 37 days at a time.
    const std::int64_t first = chronoDay(0, 1, 1);
    const std::int64_t last = chronoDay(9999, 12, 31);
    for (std::int64_t n = first; n <= last; n += 37) {
        const year_month_day ymd{sys_days{days{n}}};
        const std::string text = isoFromDayNumber(n);
        char expected[32];
        // Zero-padded year, month and day is the form isoFromDayNumber must write, for example
        // year 5 as 0005.
        std::snprintf(expected, sizeof expected, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
        ASSERT_EQ(text, expected) << n;
        // Reading the written text must give back the same day number.
        ASSERT_EQ(dayNumber(text), n) << text;
    }
    EXPECT_EQ(isoFromDayNumber(first), "0000-01-01");
    EXPECT_EQ(isoFromDayNumber(last), "9999-12-31");
    EXPECT_EQ(isoFromDayNumber(chronoDay(5, 3, 1)), "0005-03-01");
}

TEST(DayNumber, RefusesUnreadableAndOutOfRangeDates) {
    // Missing parts, letters, a time suffix, a sign, a leading space and numbers too long for 64
    // bits are unreadable. 10000-01-01, and 9999-12-32 (which carries into year 10000), are past
    // the end; 0000-01-00 carries into the year before 0.
    const char* bad[] = {"",
                         "2024",
                         "2024-03",
                         "2024-xx-01",
                         "2024--01",
                         "abcd-01-01",
                         "2024-03-01T10:00:00",
                         "+2024-01-01",
                         " 2024-01-01",
                         "2024-01-0x",
                         "10000-01-01",
                         "9999-12-32",
                         "0000-01-00",
                         "99999999999999999999-01-01",
                         "2024-99999999999999999999-01"};
    for (const char* date : bad) {
        EXPECT_THROW(dayNumber(date), ArgumentError) << date;
        // Every entry point that takes date text refuses the same inputs.
        EXPECT_THROW(addDays(date, 1), ArgumentError) << date;
        EXPECT_THROW(addMonths(date, 1), ArgumentError) << date;
        EXPECT_THROW(isoWeekday(date), ArgumentError) << date;
    }
    // The two kinds of refusal carry different messages: unreadable text quotes the date, while an
    // out-of-range year names the range.
    try {
        dayNumber("2024-xx-01");
        FAIL();
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "La fecha \"2024-xx-01\" no es válida.");
    }
    try {
        dayNumber("10000-01-01");
        FAIL();
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "La fecha está fuera del rango admitido (años 0 a 9999).");
    }
}

TEST(DayNumber, ArithmeticPastTheRangeRaisesInsteadOfWrapping) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    // One day past either end of the range raises, and so do the int64 extremes, so adding kMax or
    // kMin days raises rather than wrapping.
    EXPECT_THROW(isoFromDayNumber(chronoDay(9999, 12, 31) + 1), ArgumentError);
    EXPECT_THROW(isoFromDayNumber(chronoDay(0, 1, 1) - 1), ArgumentError);
    EXPECT_THROW(isoFromDayNumber(kMax), ArgumentError);
    EXPECT_THROW(isoFromDayNumber(kMin), ArgumentError);
    EXPECT_THROW(addDays("9999-12-31", 1), ArgumentError);
    EXPECT_THROW(addDays("2025-01-01", kMax), ArgumentError);
    EXPECT_THROW(addDays("2025-01-01", kMin), ArgumentError);
    // addMonths checks the month it lands in: 9999-12 plus one month is in year 10000.
    EXPECT_THROW(addMonths("9999-12-01", 1), ArgumentError);
    EXPECT_THROW(addMonths("0000-01-31", -1), ArgumentError);
    EXPECT_THROW(addMonths("2025-01-01", kMax), ArgumentError);
    EXPECT_THROW(addMonths("2025-01-01", kMin), ArgumentError);
}

TEST(DayNumber, RandomTextNeverCrashes) {
    // Fixed seed, so the same 20000 strings are tried on every run.
    std::mt19937 rng(7);
    // Digits mixed with the separators, sign, letters and space that appear in the refused cases.
    const std::string alphabet = "0123456789--x+ T:";
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        const int length = static_cast<int>(rng() % 14);
        for (int k = 0; k < length; ++k) {
            text += alphabet[rng() % alphabet.size()];
        }
        // Each string must either raise ArgumentError or give a day number that survives a round
        // trip; any other exception escapes and fails the test.
        try {
            const std::int64_t n = dayNumber(text);
            EXPECT_EQ(dayNumber(isoFromDayNumber(n)), n) << text;
        } catch (const ArgumentError&) {
        }
    }
}

TEST(TodayBogota, IsTheUtcDateFiveHoursEarlier) {
    struct Case {
        system_clock::time_point instant;
        const char* expected;
    };
    // 05:00 UTC is local midnight: 04:59:59 UTC on 03-10 is still 03-09, and 04:00 UTC on
    // 1970-01-01 is a local date before the epoch.
    const Case cases[] = {
        {utc(2025, 3, 10, 4, 59, 59), "2025-03-09"}, {utc(2025, 3, 10, 5, 0, 0), "2025-03-10"},
        {utc(2025, 1, 1, 3, 0, 0), "2024-12-31"},    {utc(1970, 1, 1, 4, 0, 0), "1969-12-31"},
        {utc(1969, 12, 31, 12, 0, 0), "1969-12-31"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(todayBogota(c.instant), c.expected);
    }
    // The last millisecond before 05:00 stays on the earlier day, so fractions of a second are
    // never rounded up.
    EXPECT_EQ(todayBogota(utc(2025, 3, 10, 4, 59, 59) + milliseconds(999)), "2025-03-09");
    // Without an argument it reads the current clock, so only the yyyy-mm-dd shape can be checked.
    EXPECT_THAT(todayBogota(), testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}"));
    // The clock's extreme instants must not overflow when the offset is applied.
    EXPECT_EQ(todayBogota(system_clock::time_point::min()).size(), 10u);
    EXPECT_EQ(todayBogota(system_clock::time_point::max()).size(), 10u);
}

TEST(AddDaysAndMonths, ClampTheDayToTheTargetMonth) {
    struct Case {
        const char* date;
        std::int64_t months;
        const char* expected;
    };
    // The day is kept unless the target month is shorter, and then it is clamped to that month's
    // last day: 2024-01-31 plus 1 month is 2024-02-29, plus 13 is 2025-02-28. Among the odd dates,
    // 2024-01-32 plus 1 clamps 32 to 29, and 2024-03-00 plus 1 is day 0 of April, which is 03-31.
    const Case cases[] = {
        {"2024-01-31", 1, "2024-02-29"},
        {"2023-01-31", 1, "2023-02-28"},
        {"2024-01-31", 13, "2025-02-28"},
        {"2024-03-31", -1, "2024-02-29"},
        {"2024-11-15", 3, "2025-02-15"},
        {"2024-01-31", 12, "2025-01-31"},
        {"2024-01-15", -13, "2022-12-15"},
        {"2024-05-31", 0, "2024-05-31"},
        {"2000-02-29", 12, "2001-02-28"},
        // A stored date that is not a real day counts its months from the day as written.
        {"2024-02-30", 1, "2024-03-30"},
        {"2024-01-32", 1, "2024-02-29"},
        {"2024-02-30", 0, "2024-02-29"},
        {"2024-13-31", 1, "2025-02-28"},
        {"2024-00-15", 1, "2024-01-15"},
        {"2024-03-00", 1, "2024-03-31"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(addMonths(c.date, c.months), c.expected) << c.date << " + " << c.months;
    }
    // Counting from the same start brings the 31st back wherever the month has one.
    EXPECT_EQ(addMonths("2025-01-31", 2), "2025-03-31");
    // Stepping one month twice clamps to 02-28 on the first step, and the 31st never comes back.
    EXPECT_EQ(addMonths(addMonths("2025-01-31", 1), 1), "2025-03-28");

    EXPECT_EQ(addDays("2024-02-28", 1), "2024-02-29");
    EXPECT_EQ(addDays("2024-02-28", 2), "2024-03-01");
    EXPECT_EQ(addDays("1970-01-01", -1), "1969-12-31");
    EXPECT_EQ(addDays("2024-12-31", 1), "2025-01-01");
    // Going back 365 days from 2025-01-01 crosses 2024-02-29, so it lands on 01-02 rather than
    // 01-01.
    EXPECT_EQ(addDays("2025-01-01", -365), "2024-01-02");
}

TEST(IsoWeekday, NumbersMondayOneToSundaySeven) {
    // 2025-06-30 is a Monday, and the epoch day 1970-01-01 is a Thursday.
    EXPECT_EQ(isoWeekday("2025-06-30"), 1);
    EXPECT_EQ(isoWeekday("2025-06-29"), 7);
    EXPECT_EQ(isoWeekday("1970-01-01"), 4);
    EXPECT_EQ(isoWeekday("1969-12-31"), 3);
    // std::chrono's iso_encoding uses the same numbering, 1 to 7, as the reference.
    for (std::int64_t n = chronoDay(0, 1, 1); n <= chronoDay(9999, 12, 31); n += 101) {
        const auto expected = static_cast<int>(weekday{sys_days{days{n}}}.iso_encoding());
        ASSERT_EQ(isoWeekday(isoFromDayNumber(n)), expected) << n;
    }
}

TEST(EasterSunday, MatchesKnownDates) {
    struct Case {
        int year;
        const char* expected;
    };
    // Includes the earliest possible date, 03-22 (1818, 2285), and the latest, 04-25 (1943, 2038).
    const Case cases[] = {
        {2024, "2024-03-31"}, {2025, "2025-04-20"}, {2026, "2026-04-05"}, {2000, "2000-04-23"},
        {2019, "2019-04-21"}, {2011, "2011-04-24"}, {1818, "1818-03-22"}, {2285, "2285-03-22"},
        {1943, "1943-04-25"}, {2038, "2038-04-25"}, {1961, "1961-04-02"}, {1583, "1583-04-10"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(easterSunday(c.year), c.expected) << c.year;
    }
    for (int y = 0; y <= 9999; ++y) {
        const std::string e = easterSunday(y);
        ASSERT_EQ(isoWeekday(e), 7) << e;
        // Comparing the mm-dd tails as text works only because both parts are zero-padded.
        ASSERT_GE(e.substr(5), "03-22") << e;
        ASSERT_LE(e.substr(5), "04-25") << e;
    }
    // Years outside 0 to 9999 raise.
    EXPECT_THROW(easterSunday(-1), ArgumentError);
    EXPECT_THROW(easterSunday(10000), ArgumentError);
}

TEST(ColombianHolidays, ListsTheEighteenDatesOfKnownYears) {
    using V = std::vector<std::string>;
    EXPECT_EQ(colombianHolidays(2024),
              (V{"2024-01-01", "2024-01-08", "2024-03-25", "2024-03-28", "2024-03-29", "2024-05-01",
                 "2024-05-13", "2024-06-03", "2024-06-10", "2024-07-01", "2024-07-20", "2024-08-07",
                 "2024-08-19", "2024-10-14", "2024-11-04", "2024-11-11", "2024-12-08", "2024-12-25"}));
    // 06-30 appears twice in 2025, so the list keeps duplicates: 18 counts entries, not distinct
    // days.
    EXPECT_EQ(colombianHolidays(2025),
              (V{"2025-01-01", "2025-01-06", "2025-03-24", "2025-04-17", "2025-04-18", "2025-05-01",
                 "2025-06-02", "2025-06-23", "2025-06-30", "2025-06-30", "2025-07-20", "2025-08-07",
                 "2025-08-18", "2025-10-13", "2025-11-03", "2025-11-17", "2025-12-08", "2025-12-25"}));
    EXPECT_EQ(colombianHolidays(2026),
              (V{"2026-01-01", "2026-01-12", "2026-03-23", "2026-04-02", "2026-04-03", "2026-05-01",
                 "2026-05-18", "2026-06-08", "2026-06-15", "2026-06-29", "2026-07-20", "2026-08-07",
                 "2026-08-17", "2026-10-12", "2026-11-02", "2026-11-16", "2026-12-08", "2026-12-25"}));
    // The ends of the range also give 18 entries, and year 10000 raises.
    EXPECT_EQ(colombianHolidays(0).size(), 18u);
    EXPECT_EQ(colombianHolidays(9999).size(), 18u);
    EXPECT_THROW(colombianHolidays(10000), ArgumentError);
}

TEST(HolidaysBetween, HoldsWholeYearsOfTheRange) {
    // The span touches 2025 and 2026, so the set holds every holiday of both years: 17 distinct
    // dates in 2025 (06-30 is listed twice) plus 18 in 2026 makes 35.
    const std::set<std::string> span = holidaysBetween("2025-12-20", "2026-01-10");
    EXPECT_EQ(span.size(), 35u);
    EXPECT_TRUE(span.contains("2025-01-01"));
    EXPECT_TRUE(span.contains("2026-12-25"));
    EXPECT_FALSE(span.contains("2024-12-25"));
    EXPECT_FALSE(span.contains("2027-01-01"));
    // A range within one year gives that year's 17 distinct dates, not just those inside June.
    EXPECT_EQ(holidaysBetween("2025-06-01", "2025-06-30").size(), 17u);
    // A start year after the end year gives an empty set.
    EXPECT_TRUE(holidaysBetween("2026-01-01", "2025-12-31").empty());
    // Only the leading year is read.
    EXPECT_EQ(holidaysBetween("2025", "2025-99-99").size(), 17u);

    // Each bound must begin with four digits; an empty text, three digits, a letter or a leading
    // sign raises.
    for (const char* bad : {"", "202", "x025-01-01", "-202-01-01"}) {
        EXPECT_THROW(holidaysBetween(bad, "2025-12-31"), ArgumentError) << bad;
        EXPECT_THROW(holidaysBetween("2025-01-01", bad), ArgumentError) << bad;
    }
}
