#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Calendar helpers and installment plans of the credit engine. Dates are ISO texts
// (YYYY-MM-DD); every comparison and difference of dates goes through a day number.
// Unreadable dates and dates outside years 0 to 9999 raise ArgumentError (data/errors.h).
namespace tamarel {

// Days from 1970-01-01 (day 0). Month and day out of range carry over as in the proleptic
// Gregorian calendar: 2024-02-30 counts as 2024-03-01, month 13 is January of the next year.
std::int64_t dayNumber(std::string_view date);
std::string isoFromDayNumber(std::int64_t day);

// The date in Bogotá (UTC minus 5 hours, no daylight-saving time) of the instant, or of now.
std::string todayBogota(std::optional<std::chrono::system_clock::time_point> instant = std::nullopt);

std::string addDays(std::string_view date, std::int64_t days);
// The day is clamped to the last day of the target month; series of monthly dates must add
// k months to the same start rather than chain the results.
std::string addMonths(std::string_view date, std::int64_t months);
// The day number of addMonths(date, months).
std::int64_t addMonthsDayNumber(std::string_view date, std::int64_t months);
// 1 (Monday) to 7 (Sunday).
int isoWeekday(std::string_view date);

std::string easterSunday(int year);
// The 18 Colombian public holidays of the year, ascending; a day given by two rules appears twice.
std::vector<std::string> colombianHolidays(int year);
// Every holiday of every year from first's year to last's year, whole years included.
std::set<std::string> holidaysBetween(std::string_view first, std::string_view last);

struct CreditTerms {
    std::int64_t capital = 0;
    std::string metodo;       // "flat" or "declining" ("quieto" credits have no plan)
    std::int64_t tasaBps = 0; // flat: rate of the whole credit; declining: rate of one period
    int cuotas = 0;
    std::string frecuencia; // "daily", "weekly", "biweekly" or "monthly"
    std::string fechaInicio;
    std::vector<int> diasCobro; // ISO weekdays 1 to 7
    bool saltaFestivos = false;
    std::int64_t unidadRedondeo = 1;

    bool operator==(const CreditTerms&) const = default;
};

struct Installment {
    int numero = 0;
    std::string fecha;
    std::int64_t capital = 0;
    std::int64_t interes = 0;
    std::int64_t valor = 0; // always capital + interes

    bool operator==(const Installment&) const = default;
};

struct Schedule {
    std::vector<Installment> installments;

    std::int64_t totalAmount() const;
    std::int64_t totalInterest() const;

    bool operator==(const Schedule&) const = default;
};

// An interest-only credit has no plan and is represented by this schedule.
inline const Schedule kEmptySchedule{};

// Terms that cannot give a plan; `message` is shown to the user unchanged.
class ScheduleError : public std::exception {
public:
    ScheduleError(std::string code, std::string message)
        : code(std::move(code)), message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }

    std::string code;
    std::string message;
};

// Raises ScheduleError for invalid terms and the calendar's ArgumentError for an unreadable start.
Schedule buildSchedule(const CreditTerms& terms);

// The `cuotas` due dates, ascending. Reads only fechaInicio, cuotas, frecuencia, diasCobro and
// saltaFestivos, so it also serves stored terms that were never validated.
std::vector<std::string> dueDates(const CreditTerms& terms);
// The same due dates as day numbers.
std::vector<std::int64_t> dueDays(const CreditTerms& terms);

// Level payment of a declining plan, rounded up to a multiple of the unit.
std::int64_t frenchPayment(std::int64_t capital, std::int64_t tasaBps, int cuotas, std::int64_t unidad);

// a × b / c computed exactly, rounded half away from zero, clamped to 64 bits.
// c == 0 raises std::domain_error.
std::int64_t mulDivRound(std::int64_t a, std::int64_t b, std::int64_t c);

} // namespace tamarel
