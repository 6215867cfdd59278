/*
 * Turns ISO date texts into day numbers counted from 1970-01-01 and back, and builds installment
 * plans from credit terms. A date is read through a fast path for well-formed "YYYY-MM-DD" text,
 * or else split on hyphens with month and day carried over; any result is refused outside years 0
 * to 9999. buildSchedule validates the terms, computes each installment's amounts by the flat or
 * declining method using exact multiprecision arithmetic, then pairs them with dueDays' dates.
 * Those dates step by frequency and then move forward to an allowed weekday that is not a holiday.
 * Holidays come from fixed dates, dates moved to Monday, and offsets from Easter.
 */
#include "domain/schedule.h"

#include "errors.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include <boost/multiprecision/cpp_int.hpp>

namespace tamarel {

namespace {

using boost::multiprecision::cpp_int;

// C++ division truncates toward zero, so the quotient is lowered by one when there is a remainder
// and the signs differ: -7 / 2 gives -3, corrected to -4. b must not be 0.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// The result takes the sign of b: floorMod(-7, 2) = -7 - (-4 × 2) = 1. This keeps weekdays and
// months right for negative day numbers.
constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) {
    return a - floorDiv(a, b) * b;
}

// Days from 1970-01-01 of a proleptic Gregorian date with month 1 to 12 and day 1 to 31.
constexpr std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // January and February count as months 10 and 11 of the previous year, so a leap day falls at
    // the end of the counted year and mp 0 is March.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = m > 2 ? m - 3 : m + 9;
    // (153 × mp + 2) / 5 is the day offset of the month's first day from March 1: mp 0 gives 0, mp
    // 1 (April) gives 31.
    const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The final shift moves the origin so that 1970-01-01 is day 0, which the static_assert below
    // checks.
    return era * 146097 + doe - 719468;
}

struct Civil {
    std::int64_t year;
    int month;
    int day;
};

// The inverse of daysFromCivil, working in 400-year eras so negative day numbers stay exact.
constexpr Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // A month of 1 or 2 belongs to the counted year that began the previous March, so the calendar
    // year is one more.
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr bool isLeap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, because it indexes kDays directly.
constexpr int lastDayOfMonth(std::int64_t y, int m) {
    constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[static_cast<std::size_t>(m - 1)];
}

// The texts have four-digit years, so the engine only speaks of years 0 to 9999.
constexpr std::int64_t kFirstDay = daysFromCivil(0, 1, 1);
// isoFromDayNumber and dayOfWritten refuse any day number outside kFirstDay..kLastDay.
constexpr std::int64_t kLastDay = daysFromCivil(9999, 12, 31);
static_assert(daysFromCivil(1970, 1, 1) == 0);

[[noreturn]] void outOfRange() {
    throw ArgumentError("La fecha está fuera del rango admitido (años 0 a 9999).");
}

[[noreturn]] void unreadable(std::string_view date) {
    throw ArgumentError("La fecha \"" + std::string(date) + "\" no es válida.");
}

// A piece of a date: decimal digits only. Larger values than any date can carry are refused
// here so that the carry-over arithmetic below cannot overflow.
std::int64_t parsePiece(std::string_view piece, std::string_view date) {
    // The digit check also rejects a sign, which from_chars would otherwise accept, and rejects an
    // empty piece such as the year of "-2024-01-01".
    if (piece.empty() ||
        !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        unreadable(date);
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // An all-digit piece that is too large is reported as out of range, not as unreadable. The cap
    // keeps year × 12 and the day additions in dayOfWritten far inside 64 bits, and the day inside
    // int.
    if (ec == std::errc::result_out_of_range || value > 100'000'000) {
        outOfRange();
    }
    if (ec != std::errc() || end != piece.data() + piece.size()) {
        unreadable(date);
    }
    return value;
}

// Only years 0 to 9999 can be written with four digits, so 42 becomes "0042". Month and day come
// from civilFromDays and always have two digits.
std::string iso(std::int64_t year, int month, int day) {
    if (year < 0 || year > 9999) {
        outOfRange();
    }
    const int y = static_cast<int>(year);
    const char text[10] = {static_cast<char>('0' + y / 1000),
                           static_cast<char>('0' + y / 100 % 10),
                           static_cast<char>('0' + y / 10 % 10),
                           static_cast<char>('0' + y % 10),
                           '-',
                           static_cast<char>('0' + month / 10),
                           static_cast<char>('0' + month % 10),
                           '-',
                           static_cast<char>('0' + day / 10),
                           static_cast<char>('0' + day % 10)};
    return std::string(text, sizeof text);
}

// The common form, four-digit year and two-digit month and day with a valid month and day, read
// without the general parser; anything else goes the general way.
std::optional<std::int64_t> canonicalDayNumber(std::string_view date) {
    // Any other shape returns nullopt so the caller falls back to the general reader.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') {
        return std::nullopt;
    }
    for (std::size_t k : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
        if (date[k] < '0' || date[k] > '9') {
            return std::nullopt;
        }
    }
    auto digit = [&](std::size_t k) { return static_cast<int>(date[k] - '0'); };
    const int year = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
    const int month = digit(5) * 10 + digit(6);
    const int day = digit(8) * 10 + digit(9);
    // A day past the month's end, as in 2024-02-30, is left to the general path so that it carries
    // over. A four-digit year is always within range, so no range check is needed here.
    if (month < 1 || month > 12 || day < 1 || day > lastDayOfMonth(year, month)) {
        return std::nullopt;
    }
    return daysFromCivil(year, month, day);
}

// The year, month and day as written, before any carry-over: month arithmetic starts from these,
// so that "2024-02-30" plus one month is 2024-03-30, not a month after 2024-03-01.
Civil writtenCivil(std::string_view date) {
    // For well-formed text, the day number converts back into the same year, month and day as
    // written.
    if (const std::optional<std::int64_t> day = canonicalDayNumber(date)) {
        return civilFromDays(*day);
    }
    // The general form needs at least two hyphens; the pieces between them may have any number of
    // digits.
    const std::size_t first = date.find('-');
    if (first == std::string_view::npos) {
        unreadable(date);
    }
    const std::size_t second = date.find('-', first + 1);
    if (second == std::string_view::npos) {
        unreadable(date);
    }
    const std::size_t third = date.find('-', second + 1);
    const std::int64_t year = parsePiece(date.substr(0, first), date);
    const std::int64_t month = parsePiece(date.substr(first + 1, second - first - 1), date);
    const std::int64_t day = parsePiece(
        date.substr(second + 1, third == std::string_view::npos ? third : third - second - 1), date);
    // parsePiece bounds each piece well inside int.
    return {year, static_cast<int>(month), static_cast<int>(day)};
}

// The month carries into the year, then the day is added to the first of that month. For
// 2024-02-30: February 1 plus 29 days is 2024-03-01. Month 13 of 2024 gives index 24300, which is
// January 2025. Day 0 gives the last day of the previous month.
std::int64_t dayOfWritten(const Civil& c) {
    const std::int64_t index = c.year * 12 + c.month - 1;
    const std::int64_t result = daysFromCivil(floorDiv(index, 12), floorMod(index, 12) + 1, 1) + c.day - 1;
    if (result < kFirstDay || result > kLastDay) {
        outOfRange();
    }
    return result;
}

std::int64_t checkedAddDays(std::int64_t day, std::int64_t days) {
    std::int64_t result = 0;
    // An overflowing sum is reported as out of range. A sum that does not overflow is still
    // range-checked by isoFromDayNumber.
    if (__builtin_add_overflow(day, days, &result)) {
        outOfRange();
    }
    return result;
}

// The day number of the date `months` months after start, its day clamped to the month.
std::int64_t addMonthsDay(const Civil& start, std::int64_t months) {
    // Beyond this many months no result can be inside years 0 to 9999.
    if (months > 200'000 || months < -200'000) {
        outOfRange();
    }
    // The month index lets the month overflow into years. From 2024-01-31 plus one month, index
    // 24289 is February 2024, and the day is clamped to min(31, 29), giving 2024-02-29. The result
    // is not range-checked here.
    const std::int64_t index = start.year * 12 + (start.month - 1) + months;
    const std::int64_t year = floorDiv(index, 12);
    const int month = static_cast<int>(floorMod(index, 12)) + 1;
    return daysFromCivil(year, month, std::min(start.day, lastDayOfMonth(year, month)));
}

// Gregorian Easter Sunday, computed with floor arithmetic throughout. The month comes out as 3 or
// 4, and the day comes from the remainder of the same sum divided by 31.
std::int64_t easterDay(std::int64_t y) {
    const std::int64_t a = floorMod(y, 19);
    const std::int64_t b = floorDiv(y, 100);
    const std::int64_t c = floorMod(y, 100);
    const std::int64_t d = floorDiv(b, 4);
    const std::int64_t e = floorMod(b, 4);
    const std::int64_t f = floorDiv(b + 8, 25);
    const std::int64_t g = floorDiv(b - f + 1, 3);
    const std::int64_t h = floorMod(19 * a + b - d - g + 15, 30);
    const std::int64_t i = floorDiv(c, 4);
    const std::int64_t k = floorMod(c, 4);
    const std::int64_t l = floorMod(32 + 2 * e + 2 * i - h - k, 7);
    const std::int64_t m = floorDiv(a + 11 * h + 22 * l, 451);
    const std::int64_t month = floorDiv(h + l - 7 * m + 114, 31);
    const std::int64_t day = floorMod(h + l - 7 * m + 114, 31) + 1;
    return daysFromCivil(y, month, day);
}

std::int64_t toMonday(std::int64_t day) {
    // w is the ISO weekday. Day 0 gives floorMod(3, 7) + 1 = 4, Thursday. Any day other than
    // Monday moves to the following Monday: a Wednesday (w = 3) moves 5 days and a Sunday 1 day.
    const int w = static_cast<int>(floorMod(day + 3, 7)) + 1;
    return w == 1 ? day : day + (8 - w);
}

// Six fixed dates, seven dates moved to Monday and five Easter offsets make the 18 day numbers
// reserved. They are sorted, and duplicates are kept.
std::vector<std::int64_t> holidayDays(int year) {
    if (year < 0 || year > 9999) {
        outOfRange();
    }
    std::vector<std::int64_t> days;
    days.reserve(18);
    constexpr std::array<std::array<int, 2>, 6> kFixed{{{1, 1}, {5, 1}, {7, 20}, {8, 7}, {12, 8}, {12, 25}}};
    constexpr std::array<std::array<int, 2>, 7> kMoved{
        {{1, 6}, {3, 19}, {6, 29}, {8, 15}, {10, 12}, {11, 1}, {11, 11}}};
    constexpr std::array<int, 5> kFromEaster{-3, -2, 43, 64, 71};
    for (const auto& [m, d] : kFixed) {
        days.push_back(daysFromCivil(year, m, d));
    }
    for (const auto& [m, d] : kMoved) {
        days.push_back(toMonday(daysFromCivil(year, m, d)));
    }
    const std::int64_t easter = easterDay(year);
    for (int offset : kFromEaster) {
        days.push_back(easter + offset);
    }
    std::sort(days.begin(), days.end());
    return days;
}

// Only the first four characters are read as the year; the rest of the text is not validated here.
// The digit check means from_chars cannot fail.
int leadingYear(std::string_view date) {
    if (date.size() < 4 ||
        !std::all_of(date.begin(), date.begin() + 4, [](char c) { return c >= '0' && c <= '9'; })) {
        unreadable(date);
    }
    int year = 0;
    std::from_chars(date.data(), date.data() + 4, year);
    return year;
}

// ---- exact arithmetic ----

bool fits64(const cpp_int& v) {
    return v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max();
}

// Saturates to the nearest 64-bit bound instead of refusing the value.
std::int64_t clamp64(const cpp_int& v) {
    if (v > std::numeric_limits<std::int64_t>::max()) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (v < std::numeric_limits<std::int64_t>::min()) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(v);
}

// num / den rounded half away from zero; den is not 0.
cpp_int roundedQuotient(const cpp_int& num, const cpp_int& den) {
    const cpp_int n = abs(num);
    const cpp_int d = abs(den);
    // (2n + d) / (2d) is floor(n / d + 1/2): 5 / 2 gives 12 / 4 = 3 and 7 / 4 gives 18 / 8 = 2.
    // The sign is applied afterwards, so -5 / 2 gives -3, away from zero.
    cpp_int q = (2 * n + d) / (2 * d);
    if ((num < 0) != (den < 0)) {
        q = -q;
    }
    return q;
}

// An oversized figure is reported with the same code and message as a non-positive capital.
[[noreturn]] void amountTooLarge() {
    throw ScheduleError("invalid-amount", "El capital debe ser mayor que cero.");
}

// a × b / c rounded once; a plan whose figure does not fit 64 bits is refused.
std::int64_t exactMulDivRound(std::int64_t a, std::int64_t b, std::int64_t c) {
    // The product is formed in cpp_int, so a × b cannot overflow; only the quotient must fit.
    // Callers here divide by 10000 or by a total of at least 1.
    const cpp_int q = roundedQuotient(cpp_int(a) * b, c);
    if (!fits64(q)) {
        amountTooLarge();
    }
    return static_cast<std::int64_t>(q);
}

std::int64_t checkedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) {
        amountTooLarge();
    }
    return r;
}

struct Amounts {
    // valor is the whole installment, split into capital and interes.
    std::int64_t valor;
    std::int64_t capital;
    std::int64_t interes;
};

// The checks run in order and the first failure decides the error code. The rate may reach 100000
// bps. The returned unit is at least 1.
std::int64_t validate(const CreditTerms& t) {
    if (t.capital < 1) {
        throw ScheduleError("invalid-amount", "El capital debe ser mayor que cero.");
    }
    if (t.tasaBps < 0 || t.tasaBps > 100000) {
        throw ScheduleError("invalid-rate", "La tasa no es válida.");
    }
    if (t.cuotas < 1 || t.cuotas > 1000) {
        throw ScheduleError("invalid-installments", "El número de cuotas debe estar entre 1 y 1000.");
    }
    if (t.metodo != "flat" && t.metodo != "declining") {
        throw ScheduleError("invalid-method", "Método de interés no válido.");
    }
    if (t.frecuencia != "daily" && t.frecuencia != "weekly" && t.frecuencia != "biweekly" &&
        t.frecuencia != "monthly") {
        throw ScheduleError("invalid-frequency", "Frecuencia no válida.");
    }
    if (t.diasCobro.empty() ||
        std::any_of(t.diasCobro.begin(), t.diasCobro.end(), [](int d) { return d < 1 || d > 7; })) {
        throw ScheduleError("invalid-collection-days", "Debe haber al menos un día de cobro válido (1 a 7).");
    }
    if (t.unidadRedondeo < 1) {
        throw ScheduleError("invalid-rounding", "La unidad de redondeo debe ser un entero positivo.");
    }
    return t.unidadRedondeo;
}

std::vector<Amounts> flatAmounts(const CreditTerms& t, std::int64_t u) {
    const int n = t.cuotas;
    // The flat interest is charged once on the whole capital. Example: capital 1000 at 2000 bps
    // gives 200, for a total of 1200.
    const std::int64_t interest = exactMulDivRound(t.capital, t.tasaBps, 10000);
    const std::int64_t total = checkedAdd(t.capital, interest);
    // The regular installment is the even share rounded down to the unit. With 1200 over n = 5 and
    // u = 50: 240 rounds to 200. The last installment then takes 1200 − 4 × 200 = 400, so it is
    // never smaller than a.
    const std::int64_t a = total / n / u * u;
    if (a < 1) {
        throw ScheduleError("rounding-too-large", "La unidad de redondeo es mayor que la cuota.");
    }
    std::vector<Amounts> out;
    out.reserve(static_cast<std::size_t>(n));
    std::int64_t capitalSoFar = 0;
    for (int k = 1; k < n; ++k) {
        // Each capital part keeps the capital's share of the total. Here round(200 × 1000 / 1200)
        // = 167, leaving 33 of interest, and the last capital is 1000 − 4 × 167 = 332.
        const std::int64_t cap = exactMulDivRound(a, t.capital, total);
        out.push_back({a, cap, a - cap});
        capitalSoFar += cap;
    }
    const std::int64_t last = total - a * (n - 1);
    std::int64_t lastCapital = t.capital - capitalSoFar;
    // Each earlier capital part is rounded on its own, so their errors can add up to more than
    // the last installment can hold. Move the excess one peso at a time to the installments
    // just before it, leaving every amount as it is and every part at zero or above.
    while (lastCapital > last || lastCapital < 0) {
        bool moved = false;
        // Each pass walks back from the second-to-last installment and moves at most one peso per
        // installment.
        for (int k = n - 2; k >= 0 && (lastCapital > last || lastCapital < 0); --k) {
            Amounts& earlier = out[static_cast<std::size_t>(k)];
            if (lastCapital > last && earlier.interes > 0) {
                ++earlier.capital;
                --earlier.interes;
                --lastCapital;
                moved = true;
            } else if (lastCapital < 0 && earlier.capital > 0) {
                --earlier.capital;
                ++earlier.interes;
                ++lastCapital;
                moved = true;
            }
        }
        if (!moved) {
            break; // cannot happen: capital ≤ total leaves room in the earlier installments
        }
    }
    out.push_back({last, lastCapital, last - lastCapital});
    return out;
}

std::vector<Amounts> decliningAmounts(const CreditTerms& t, std::int64_t u) {
    const int n = t.cuotas;
    // The level payment is rounded up to the unit. Interest is charged on the balance still owed,
    // and the capital part is what the payment leaves over.
    const std::int64_t payment = frenchPayment(t.capital, t.tasaBps, n, u);
    std::vector<Amounts> out;
    out.reserve(static_cast<std::size_t>(n));
    std::int64_t remaining = t.capital;
    for (int k = 1; k <= n; ++k) {
        const std::int64_t interest = exactMulDivRound(remaining, t.tasaBps, 10000);
        std::int64_t cap = remaining;
        if (k < n) {
            cap = payment - interest;
            // Because the payment is rounded up, an early installment could clear the balance
            // before the last one; such a plan is refused.
            if (cap >= remaining) {
                throw ScheduleError("rounding-too-large",
                                    "La unidad de redondeo hace que el crédito termine antes de tiempo.");
            }
            if (cap < 0) {
                throw ScheduleError("invalid-rate", "La cuota no alcanza a cubrir los intereses.");
            }
        }
        // The last installment pays off the exact remaining balance, so its valor can differ from
        // the level payment.
        out.push_back({checkedAdd(interest, cap), cap, interest});
        remaining -= cap;
    }
    return out;
}

enum class Frequency { Daily, Weekly, Biweekly, Monthly };

} // namespace

// ---- calendar ----

std::int64_t dayNumber(std::string_view date) {
    // Out-of-range month or day values reach dayOfWritten, which carries them over.
    if (const std::optional<std::int64_t> day = canonicalDayNumber(date)) {
        return *day;
    }
    return dayOfWritten(writtenCivil(date));
}

std::string isoFromDayNumber(std::int64_t day) {
    if (day < kFirstDay || day > kLastDay) {
        outOfRange();
    }
    const Civil c = civilFromDays(day);
    return iso(c.year, c.month, c.day);
}

std::string todayBogota(std::optional<std::chrono::system_clock::time_point> instant) {
    using namespace std::chrono;
    // Seconds first: subtracting the offset from the clock's own ticks could overflow at its ends.
    const std::int64_t secs =
        floor<seconds>(instant.value_or(system_clock::now()).time_since_epoch()).count();
    // The offset is applied to whole seconds and divided with floorDiv, so instants before 1970
    // still fall on the right Bogotá day.
    return isoFromDayNumber(floorDiv(secs - 5 * 3600, 86400));
}

std::string addDays(std::string_view date, std::int64_t days) {
    return isoFromDayNumber(checkedAddDays(dayNumber(date), days));
}

std::string addMonths(std::string_view date, std::int64_t months) {
    return isoFromDayNumber(addMonthsDayNumber(date, months));
}

// Month arithmetic starts from the written fields, not from the carried-over day, as writtenCivil
// explains.
std::int64_t addMonthsDayNumber(std::string_view date, std::int64_t months) {
    const Civil written = writtenCivil(date);
    dayOfWritten(written); // a date beyond the range is refused as dayNumber refuses it
    return addMonthsDay(written, months);
}

int isoWeekday(std::string_view date) {
    // Uses the same weekday formula as toMonday, with day 0 a Thursday.
    return static_cast<int>(floorMod(dayNumber(date) + 3, 7)) + 1;
}

std::string easterSunday(int year) {
    if (year < 0 || year > 9999) {
        outOfRange();
    }
    return isoFromDayNumber(easterDay(year));
}

std::vector<std::string> colombianHolidays(int year) {
    std::vector<std::string> out;
    out.reserve(18);
    for (std::int64_t d : holidayDays(year)) {
        out.push_back(isoFromDayNumber(d));
    }
    return out;
}

// If last's year comes before first's, the result is empty. The set removes the duplicates that
// holidayDays keeps, and ISO text sorts in date order.
std::set<std::string> holidaysBetween(std::string_view first, std::string_view last) {
    const int a = leadingYear(first);
    const int b = leadingYear(last);
    std::set<std::string> out;
    for (int y = a; y <= b; ++y) {
        for (std::int64_t d : holidayDays(y)) {
            out.insert(isoFromDayNumber(d));
        }
    }
    return out;
}

// ---- schedules ----

std::int64_t Schedule::totalAmount() const {
    std::int64_t sum = 0;
    for (const Installment& i : installments) {
        // checkedAdd raises ScheduleError when a running total overflows.
        sum = checkedAdd(sum, i.valor);
    }
    return sum;
}

std::int64_t Schedule::totalInterest() const {
    std::int64_t sum = 0;
    for (const Installment& i : installments) {
        sum = checkedAdd(sum, i.interes);
    }
    return sum;
}

std::int64_t mulDivRound(std::int64_t a, std::int64_t b, std::int64_t c) {
    if (c == 0) {
        throw std::domain_error("División por cero.");
    }
    // Unlike exactMulDivRound, an oversized quotient is clamped here rather than refused.
    return clamp64(roundedQuotient(cpp_int(a) * b, c));
}

std::int64_t frenchPayment(std::int64_t capital, std::int64_t tasaBps, int cuotas, std::int64_t unidad) {
    // Guards against a zero or negative divisor; buildSchedule has already checked its terms.
    if (capital < 0) {
        throw ScheduleError("invalid-amount", "El capital debe ser mayor que cero.");
    }
    if (tasaBps < 0 || tasaBps > 100000) {
        throw ScheduleError("invalid-rate", "La tasa no es válida.");
    }
    if (cuotas < 1) {
        throw ScheduleError("invalid-installments", "El número de cuotas debe estar entre 1 y 1000.");
    }
    if (unidad < 1) {
        throw ScheduleError("invalid-rounding", "La unidad de redondeo debe ser un entero positivo.");
    }
    // Annuity payment C·r·(1+r)^n / ((1+r)^n − 1) with r = tasaBps / 10000, multiplied through by
    // 10000^n so it stays in integers. Example: 1000 at 1000 bps over 1 period gives 11·10^9 /
    // 10^7 = 1100.
    const cpp_int c = capital;
    const cpp_int u = unidad;
    cpp_int num;
    cpp_int den;
    if (tasaBps != 0) {
        const cpp_int f = boost::multiprecision::pow(cpp_int(10000 + tasaBps), static_cast<unsigned>(cuotas));
        const cpp_int base = boost::multiprecision::pow(cpp_int(10000), static_cast<unsigned>(cuotas));
        num = c * tasaBps * f;
        // The unit is part of the denominator, so the ceiling below counts whole units.
        den = 10000 * (f - base) * u;
    } else {
        num = c;
        // At rate zero the capital is split evenly, rounded up: 1000 over 3 with unit 1 gives 334.
        den = cpp_int(cuotas) * u;
    }
    // The payment itself must fit, not only the number of units: a clamped count times the unit
    // would overflow.
    const cpp_int payment = (num + den - 1) / den * u;
    if (!fits64(payment)) {
        amountTooLarge();
    }
    return static_cast<std::int64_t>(payment);
}

std::vector<std::int64_t> dueDays(const CreditTerms& terms) {
    const int n = terms.cuotas;
    if (n < 1) {
        return {};
    }
    Frequency frequency;
    if (terms.frecuencia == "daily") {
        frequency = Frequency::Daily;
    } else if (terms.frecuencia == "weekly") {
        frequency = Frequency::Weekly;
    } else if (terms.frecuencia == "biweekly") {
        frequency = Frequency::Biweekly;
    } else if (terms.frecuencia == "monthly") {
        frequency = Frequency::Monthly;
    } else {
        throw ScheduleError("invalid-frequency", "Frecuencia no válida.");
    }

    // start carries an overflowing day over, while startCivil keeps the written fields, so monthly
    // dates from the 31st clamp to each month's end.
    const std::int64_t start = dayNumber(terms.fechaInicio);
    const Civil startCivil = writtenCivil(terms.fechaInicio);

    // Index 0 is unused. Weekdays outside 1 to 7 are ignored rather than refused, because these
    // terms may be unvalidated.
    std::array<bool, 8> admissible{};
    for (int d : terms.diasCobro) {
        if (d >= 1 && d <= 7) {
            admissible[static_cast<std::size_t>(d)] = true;
        }
    }
    // Without any weekday the first search fails; with one, it always succeeds within 400 days.
    if (std::none_of(admissible.begin(), admissible.end(), [](bool b) { return b; })) {
        throw ScheduleError("no-collection-day", "No hay días de cobro disponibles.");
    }
    // Due dates rise strictly, so the k-th is at least k days after the start.
    if (n > kLastDay - start) {
        outOfRange();
    }

    // The holidays skipped are those of the whole years from the start's year to a horizon a
    // fixed number of years past it (later ones are not skipped; nothing past year 9999 can be
    // scheduled). They are computed a year at a time as the search reaches it, as sorted day
    // numbers; the candidates only move forward, and so does the search among the holidays.
    std::vector<std::int64_t> holidays;
    // loadedYear starts one before the start's year, so the first load is that year. Without
    // holiday skipping, nextYearStart stays at the maximum and nothing is ever loaded. The horizon
    // is ceil(n / 12) + 3 years past the start's year: 24 installments from 2024 load holidays up
    // to 2029.
    int loadedYear = 0;
    int horizon = 0;
    std::int64_t nextYearStart = std::numeric_limits<std::int64_t>::max();
    if (terms.saltaFestivos) {
        loadedYear = leadingYear(terms.fechaInicio) - 1;
        horizon = static_cast<int>(
            std::min<std::int64_t>(leadingYear(terms.fechaInicio) + (std::int64_t{n} + 11) / 12 + 3, 9999));
        nextYearStart = daysFromCivil(loadedYear + 1, 1, 1);
    }
    std::size_t nextHoliday = 0;
    // nextHoliday only moves forward, so calls must come with non-decreasing days. The candidate
    // loop keeps to this.
    auto isHoliday = [&](std::int64_t day) {
        while (day >= nextYearStart && loadedYear < horizon) {
            ++loadedYear;
            const std::vector<std::int64_t> year = holidayDays(loadedYear);
            holidays.insert(holidays.end(), year.begin(), year.end());
            nextYearStart = loadedYear < horizon ? daysFromCivil(loadedYear + 1, 1, 1)
                                                 : std::numeric_limits<std::int64_t>::max();
        }
        while (nextHoliday < holidays.size() && holidays[nextHoliday] < day) {
            ++nextHoliday;
        }
        return nextHoliday < holidays.size() && holidays[nextHoliday] == day;
    };

    std::vector<std::int64_t> out;
    out.reserve(static_cast<std::size_t>(n));
    std::int64_t previous = start;
    for (int k = 1; k <= n; ++k) {
        std::int64_t candidate = 0;
        switch (frequency) {
        case Frequency::Daily:
            // Daily dates chain from the last accepted date, while weekly, biweekly (15 days) and
            // monthly dates count from the start, so a date moved for a holiday does not push the
            // later ones.
            candidate = previous + 1;
            break;
        case Frequency::Weekly:
            candidate = start + 7 * static_cast<std::int64_t>(k);
            break;
        case Frequency::Biweekly:
            candidate = start + 15 * static_cast<std::int64_t>(k);
            break;
        case Frequency::Monthly:
            candidate = addMonthsDay(startCivil, k);
            break;
        }
        // A date moved forward can pass the next nominal date; this keeps the dates strictly
        // ascending.
        if (candidate <= previous) {
            candidate = previous + 1;
        }
        bool accepted = false;
        for (int tries = 0; tries < 400; ++tries, ++candidate) {
            // The same ISO weekday formula as isoWeekday, used to index admissible.
            const auto weekday = static_cast<std::size_t>(floorMod(candidate + 3, 7) + 1);
            if (admissible[weekday] && !isHoliday(candidate)) {
                accepted = true;
                break;
            }
        }
        if (!accepted) {
            throw ScheduleError("no-collection-day", "No hay días de cobro disponibles.");
        }
        out.push_back(candidate);
        previous = candidate;
    }
    return out;
}

std::vector<std::string> dueDates(const CreditTerms& terms) {
    // Range problems in the day numbers surface here, when isoFromDayNumber converts each day.
    const std::vector<std::int64_t> days = dueDays(terms);
    std::vector<std::string> out;
    out.reserve(days.size());
    for (std::int64_t day : days) {
        out.push_back(isoFromDayNumber(day));
    }
    return out;
}

Schedule buildSchedule(const CreditTerms& terms) {
    // Validation runs first, so both amount methods see checked terms and a unit of at least 1.
    // Both methods give cuotas amounts, matching the count of dates.
    const std::int64_t unit = validate(terms);
    const std::vector<Amounts> amounts =
        terms.metodo == "flat" ? flatAmounts(terms, unit) : decliningAmounts(terms, unit);
    std::vector<std::string> dates = dueDates(terms);
    Schedule schedule;
    schedule.installments.reserve(amounts.size());
    for (std::size_t k = 0; k < amounts.size(); ++k) {
        schedule.installments.push_back({static_cast<int>(k + 1), std::move(dates[k]), amounts[k].capital,
                                         amounts[k].interes, amounts[k].valor});
    }
    // Every consumer sums the plan; a plan whose totals do not fit is refused here.
    schedule.totalAmount();
    schedule.totalInterest();
    return schedule;
}

} // namespace tamarel
