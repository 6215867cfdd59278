#include "domain/schedule.h"

#include <stdexcept>

namespace tamarel {

std::int64_t dayNumber(std::string_view) {
    throw std::logic_error("not ready");
}
std::string isoFromDayNumber(std::int64_t) {
    throw std::logic_error("not ready");
}
std::string todayBogota(std::optional<std::chrono::system_clock::time_point>) {
    throw std::logic_error("not ready");
}
std::string addDays(std::string_view, std::int64_t) {
    throw std::logic_error("not ready");
}
std::string addMonths(std::string_view, std::int64_t) {
    throw std::logic_error("not ready");
}
int isoWeekday(std::string_view) {
    throw std::logic_error("not ready");
}
std::string easterSunday(int) {
    throw std::logic_error("not ready");
}
std::vector<std::string> colombianHolidays(int) {
    throw std::logic_error("not ready");
}
std::set<std::string> holidaysBetween(std::string_view, std::string_view) {
    throw std::logic_error("not ready");
}
std::int64_t Schedule::totalAmount() const {
    return 0;
}
std::int64_t Schedule::totalInterest() const {
    return 0;
}
Schedule buildSchedule(const CreditTerms&) {
    throw std::logic_error("not ready");
}
std::vector<std::string> dueDates(const CreditTerms&) {
    throw std::logic_error("not ready");
}
std::int64_t frenchPayment(std::int64_t, std::int64_t, int, std::int64_t) {
    throw std::logic_error("not ready");
}
std::int64_t mulDivRound(std::int64_t, std::int64_t, std::int64_t) {
    throw std::logic_error("not ready");
}

} // namespace tamarel
