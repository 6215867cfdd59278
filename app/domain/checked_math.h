#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Exact money arithmetic shared by the status computations. A figure that does not fit 64 bits
// is refused with an ArgumentError instead of wrapping around.
namespace tamarel::money {

std::int64_t add(std::int64_t a, std::int64_t b);
std::int64_t sub(std::int64_t a, std::int64_t b);
// A sum kept in 128 bits, back in 64.
std::int64_t fit(__int128 v);

// unit × (amount × rate / (unit × base)), the quotient rounded once, halves away from zero:
// the interest of `amount` at `rate` per `base`, rounded to a multiple of `unit` (at least 1).
std::int64_t roundedInterest(std::int64_t amount, std::int64_t rate, std::int64_t base, std::int64_t unit);

// The day number of a date text, or none when it cannot be read.
std::optional<std::int64_t> tryDayNumber(std::string_view date);

} // namespace tamarel::money
