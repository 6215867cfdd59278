#include "domain/checked_math.h"

#include "domain/schedule.h"
#include "errors.h"

#include <limits>

#include <boost/multiprecision/cpp_int.hpp>

namespace tamarel::money {

namespace {

using boost::multiprecision::cpp_int;

[[noreturn]] void tooLarge() {
    throw ArgumentError("Los montos del crédito son demasiado grandes para calcularlos.");
}

} // namespace

std::int64_t add(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) {
        tooLarge();
    }
    return r;
}

std::int64_t sub(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r)) {
        tooLarge();
    }
    return r;
}

std::int64_t fit(__int128 v) {
    if (v > std::numeric_limits<std::int64_t>::max() || v < std::numeric_limits<std::int64_t>::min()) {
        tooLarge();
    }
    return static_cast<std::int64_t>(v);
}

std::int64_t roundedInterest(std::int64_t amount, std::int64_t rate, std::int64_t base, std::int64_t unit) {
    const cpp_int u = unit < 1 ? 1 : unit;
    const cpp_int num = cpp_int(amount) * rate;
    const cpp_int den = u * base;
    if (den == 0) {
        tooLarge();
    }
    const cpp_int absNum = abs(num);
    const cpp_int absDen = abs(den);
    cpp_int q = (2 * absNum + absDen) / (2 * absDen);
    if ((num < 0) != (den < 0) && q != 0) {
        q = -q;
    }
    const cpp_int r = q * u;
    if (r < std::numeric_limits<std::int64_t>::min() || r > std::numeric_limits<std::int64_t>::max()) {
        tooLarge();
    }
    return static_cast<std::int64_t>(r);
}

std::optional<std::int64_t> tryDayNumber(std::string_view date) {
    try {
        return dayNumber(date);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace tamarel::money
