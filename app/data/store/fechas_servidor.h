#pragma once

#include <nlohmann/json.hpp>

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The one reader of each shape of time that the store keeps: a calendar day, a point in time and
// the collection weekdays. The day's sums compare days as stored texts, so a day is only ever
// kept in its one written form; a point in time is compared by the instant it names, never by its
// text ("…:00Z" and "…:00.500Z" are half a second apart, but sort the other way as texts).
namespace tamarel {

// The day number of a date written exactly as four-digit year, two-digit month and two-digit day
// joined by hyphens, and a real calendar day ("2026-12-17"). None for anything else: "2026-012-17",
// "2026-12-17-x", "2026-11-31".
std::optional<std::int64_t> fechaIso(std::string_view texto) noexcept;

// A point in time: seconds since 1970-01-01T00:00:00Z and the nanoseconds within that second.
struct Instante {
    std::int64_t segundos = 0;
    std::int32_t nanos = 0;

    auto operator<=>(const Instante&) const = default;
};

// An ISO 8601 point in time with its date, a "T", hours, minutes and seconds, up to nine digits of
// a fraction of a second, and "Z" or an offset "+HH:MM"/"-HH:MM". None for anything else.
std::optional<Instante> instanteIso(std::string_view texto) noexcept;

// Orders two stored points in time by their instant; a text that names none goes after every
// readable one, and such texts among themselves by their characters.
bool antesQue(std::string_view a, std::string_view b) noexcept;

// The collection weekdays of a pulled credit: a list of ISO weekdays, each a whole number from 1 to
// 7 (2 and 2.0 alike). None for any other value: a text, a number, a list holding anything else.
std::optional<std::vector<int>> diasDeCobro(const nlohmann::ordered_json& valor);

} // namespace tamarel
