#pragma once

#include "domain/credit_status.h"
#include "domain/schedule.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Balance adjustments: the owner raises or lowers what a client owes from a given day on.
namespace tamarel {

struct Adjustment {
    std::string fecha; // the day from which it counts
    std::int64_t delta = 0;
    int orden = 0;              // order among the adjustments of one day
    std::string tipo = "total"; // "total", "capital" or "interes"
    std::string id;             // breaks a tie of day and `orden`, so the order never depends on arrival

    bool operator==(const Adjustment&) const = default;
};

// "capital" and "interes" change one part of the debt; only interest-only and frozen credits
// have those parts.
bool isPartial(const Adjustment& adjustment);

// By the day number of `fecha`, then by `orden`, then by `id` in plain text order; the given list is
// left as it is.
std::vector<Adjustment> sortAdjustments(const std::vector<Adjustment>& adjustments);

// Applies, in order, the adjustments dated on or before `today` to a plain credit's plan.
// Refusals raise ArgumentError with the message to show.
std::vector<Installment> applyAdjustments(const std::vector<Installment>& installments,
                                          const std::vector<Payment>& payments,
                                          const std::vector<Adjustment>& adjustments, std::string_view today);

// The plan after one "total" adjustment, with the payments made up to its day.
std::vector<Installment> adjustSchedule(const std::vector<Installment>& installments,
                                        const std::vector<Payment>& payments, const Adjustment& adjustment);

// `count` parts of `amount`: count - 1 parts of amount / count (toward zero), the last takes the rest.
std::vector<std::int64_t> _split(std::int64_t amount, std::int64_t count);

} // namespace tamarel
