#pragma once

#include "domain/credit_status.h"
#include "domain/schedule.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Interest after maturity: a plain credit whose last installment has passed with capital still
// unpaid earns one interest-only installment per period until the capital is paid.
namespace tamarel {

struct MaturityTerms {
    std::string metodo;       // "flat" or "declining"
    std::int64_t tasaBps = 0; // flat: rate of the whole credit; declining: rate of one period
    int cuotas = 0;
    std::string frecuencia; // "daily", "weekly", "biweekly" or "monthly"
    std::string fechaInicio;
    std::vector<int> diasCobro;
    bool saltaFestivos = false;
    std::int64_t unidadRedondeo = 1;

    bool operator==(const MaturityTerms&) const = default;
};

// The installments with the ones earned after maturity up to `today` appended. Payments dated
// after a period's start do not lower that period's interest. An unknown frequency or empty
// collection days raise ScheduleError once the credit is past its last due date.
std::vector<Installment> extendAfterMaturity(const std::vector<Installment>& installments,
                                             const MaturityTerms& terms, const std::vector<Payment>& payments,
                                             std::string_view today);

// creditStatus of extendAfterMaturity's installments for the same payments and day, computed in
// one allocation: the payments are poured as the periods are appended, exactly where a fresh
// allocation over the whole extended plan would place them.
CreditStatus maturedStatus(const std::vector<Installment>& installments, const MaturityTerms& terms,
                           const std::vector<Payment>& payments, std::string_view today);

// One period's interest on the unpaid capital; a flat credit's period rate is its whole rate
// divided by its number of installments.
std::int64_t periodInterest(std::int64_t unpaidCapital, const MaturityTerms& terms);

} // namespace tamarel
