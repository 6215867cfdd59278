#include "domain/checked_math.h"

#include "domain/schedule.h"
#include "errors.h"

#include <limits>

namespace tamarel::money {

namespace {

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
    // Each product of two 64-bit figures is below 2^126 in size, and 2 × |num| + |den| below 2^128,
    // so the whole quotient is exact in 128 bits.
    const std::int64_t u = unit < 1 ? 1 : unit;
    const __int128 num = static_cast<__int128>(amount) * rate;
    const __int128 den = static_cast<__int128>(u) * base;
    if (den == 0) {
        tooLarge();
    }
    using u128 = unsigned __int128;
    const u128 absNum = num < 0 ? u128{0} - static_cast<u128>(num) : static_cast<u128>(num);
    const u128 absDen = den < 0 ? u128{0} - static_cast<u128>(den) : static_cast<u128>(den);
    const u128 q = (2 * absNum + absDen) / (2 * absDen);
    // |q × u| is at least q; anything past 2^63 cannot fit, and below it the product fits 128 bits.
    if (q > (u128{1} << 63)) {
        tooLarge();
    }
    const __int128 r = static_cast<__int128>(q) * u;
    return fit((num < 0) != (den < 0) ? -r : r);
}

std::optional<std::int64_t> tryDayNumber(std::string_view date) {
    try {
        return dayNumber(date);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace tamarel::money
