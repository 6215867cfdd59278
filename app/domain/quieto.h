#pragma once

#include "domain/ajustes.h"
#include "domain/credit_status.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Interest-only ("quieto") credits: a monthly interest on the capital still owed, month after
// month, and the capital paid back whenever the client can.
namespace tamarel {

struct QuietoTerms {
    std::int64_t capital = 0;
    std::int64_t tasaBps = 0; // per month
    std::string fechaInicio;  // month k runs from fechaInicio + (k - 1) months to fechaInicio + k months
    std::int64_t unidadRedondeo = 1;

    bool operator==(const QuietoTerms&) const = default;
};

// One month's interest on `capital`, rounded to the nearest multiple of `unidad` (halves away
// from zero); a unit below 1 counts as 1.
std::int64_t quietoInterest(std::int64_t capital, std::int64_t tasaBps, std::int64_t unidad);

// The credit's status on `today`. Each opened month is an installment of interest only, due at
// its end. Adjustment refusals raise ArgumentError with the message to show.
CreditStatus quietoStatus(const QuietoTerms& terms, const std::vector<Payment>& payments,
                          std::string_view today, const std::vector<Adjustment>& adjustments);

} // namespace tamarel
