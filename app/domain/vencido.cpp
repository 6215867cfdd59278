#include "domain/vencido.h"

#include "domain/allocation.h"
#include "domain/checked_math.h"

#include <algorithm>
#include <limits>

namespace tamarel {

namespace {

// Only estimates how many periods have passed; the due dates themselves come from dueDates.
std::int64_t periodLength(const std::string& frecuencia) {
    if (frecuencia == "daily") {
        return 1;
    }
    if (frecuencia == "weekly") {
        return 7;
    }
    if (frecuencia == "biweekly") {
        return 15;
    }
    if (frecuencia == "monthly") {
        return 28;
    }
    throw ScheduleError("invalid-frequency", "Frecuencia no válida.");
}

constexpr std::int64_t kMaxExtraDates = 2000;

} // namespace

std::int64_t periodInterest(std::int64_t unpaidCapital, const MaturityTerms& terms) {
    // In 64 bits: a stored count can be far larger than a plan allows.
    const std::int64_t base =
        terms.metodo == "declining" ? 10000 : std::int64_t{10000} * std::max(terms.cuotas, 1);
    return money::roundedInterest(unpaidCapital, terms.tasaBps, base, terms.unidadRedondeo);
}

std::vector<Installment> extendAfterMaturity(const std::vector<Installment>& installments,
                                             const MaturityTerms& terms, const std::vector<Payment>& payments,
                                             std::string_view today) {
    if (installments.empty() || terms.tasaBps <= 0) {
        return installments;
    }
    const std::int64_t last = dayNumber(installments.back().fecha);
    const std::int64_t t = dayNumber(today);
    if (last >= t) {
        return installments;
    }
    const std::int64_t length = periodLength(terms.frecuencia);
    const std::int64_t periods = (t - last + length - 1) / length;
    const std::int64_t count = std::int64_t{terms.cuotas} + std::min(periods + 2, kMaxExtraDates);
    if (count > std::numeric_limits<int>::max()) {
        throw ScheduleError("invalid-installments", "El número de cuotas debe estar entre 1 y 1000.");
    }
    CreditTerms dateTerms;
    dateTerms.fechaInicio = terms.fechaInicio;
    dateTerms.cuotas = static_cast<int>(count);
    dateTerms.frecuencia = terms.frecuencia;
    dateTerms.diasCobro = terms.diasCobro;
    dateTerms.saltaFestivos = terms.saltaFestivos;

    // Each period's interest is on the capital unpaid at the previous due date. Payments are
    // poured in as that date moves forward; what finds nothing open waits for the next
    // appended installment, exactly as a fresh allocation over the longer plan would place it.
    std::vector<std::string> dates = dueDates(dateTerms);
    std::vector<Installment> out = installments;
    out.reserve(installments.size() + dates.size());
    detail::Allocation allocation(installments);
    allocation.reserve(out.capacity());
    std::int64_t capital = 0;
    for (const Installment& i : installments) {
        capital = money::add(capital, i.capital);
    }
    const std::vector<detail::CountedPayment> counted = detail::countedPayments(payments, t);
    std::size_t nextPayment = 0;
    std::int64_t waiting = 0;
    std::int64_t previous = last;
    for (std::string& date : dates) {
        const std::int64_t day = dayNumber(date);
        if (day <= last) {
            continue;
        }
        if (day > t) {
            break;
        }
        for (; nextPayment < counted.size() && counted[nextPayment].day <= previous; ++nextPayment) {
            const Payment& p = *counted[nextPayment].payment;
            const std::int64_t rest = allocation.pour(p.monto, p.fecha);
            if (p.monto >= 1) {
                waiting = money::add(waiting, rest);
            }
        }
        const std::int64_t unpaid = money::sub(capital, allocation.capitalPaid());
        if (unpaid < 1) {
            break;
        }
        const std::int64_t interest = periodInterest(unpaid, terms);
        if (interest < 1) {
            break;
        }
        Installment extra{static_cast<int>(out.size()) + 1, std::move(date), 0, interest, interest};
        allocation.append(extra);
        out.push_back(std::move(extra));
        if (waiting >= 1) {
            waiting = allocation.pour(waiting, {});
        }
        previous = day;
    }
    return out;
}

} // namespace tamarel
