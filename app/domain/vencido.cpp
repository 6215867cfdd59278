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

namespace {

// The plan's rows with the installments earned after maturity up to day `t` appended, and every
// counted payment poured, in payment order, where one allocation over the whole extended plan
// would place it: a period's interest is on the capital unpaid at the previous due date, so the
// payments are poured as that date moves forward, and what a payment leaves once every row is
// paid waits, in payment order, for the next appended row. `surplus` gets what is left in the end.
detail::Allocation allocateAfterMaturity(const std::vector<Installment>& installments,
                                         const MaturityTerms& terms, const std::vector<Payment>& payments,
                                         std::int64_t t, std::int64_t& surplus) {
    std::vector<std::int64_t> days;
    auto first = days.end();
    auto end = days.end();
    std::int64_t last = 0;
    if (!installments.empty() && terms.tasaBps > 0) {
        last = dayNumber(installments.back().fecha);
        if (last < t) {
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
            days = dueDays(dateTerms);
            first = std::upper_bound(days.begin(), days.end(), last);
            end = std::upper_bound(first, days.end(), t);
        }
    }

    const std::vector<detail::CountedPayment> counted = detail::countedPayments(payments, t);
    detail::Allocation rows(installments, static_cast<std::size_t>(end - first));
    std::vector<std::int64_t> rests(counted.size());
    std::vector<std::size_t> waiting; // payments with something left, in payment order
    std::size_t firstWaiting = 0;
    std::size_t nextPayment = 0;
    auto pourNext = [&] {
        const Payment& p = *counted[nextPayment].payment;
        rests[nextPayment] = rows.pour(p.monto, p.fecha);
        if (p.monto >= 1 && rests[nextPayment] >= 1) {
            waiting.push_back(nextPayment);
        }
        ++nextPayment;
    };

    if (first != end) {
        std::int64_t capital = 0;
        for (const Installment& i : installments) {
            capital = money::add(capital, i.capital);
        }
        std::int64_t previous = last;
        for (auto day = first; day != end; ++day) {
            while (nextPayment < counted.size() && counted[nextPayment].day <= previous) {
                pourNext();
            }
            const std::int64_t unpaid = money::sub(capital, rows.capitalPaid());
            if (unpaid < 1) {
                break;
            }
            const std::int64_t interest = periodInterest(unpaid, terms);
            if (interest < 1) {
                break;
            }
            rows.append(
                {static_cast<int>(rows.rows().size()) + 1, isoFromDayNumber(*day), 0, interest, interest},
                *day);
            for (; firstWaiting < waiting.size(); ++firstWaiting) {
                const std::size_t k = waiting[firstWaiting];
                rests[k] = rows.pour(rests[k], counted[k].payment->fecha);
                if (rests[k] >= 1) {
                    break;
                }
            }
            previous = *day;
        }
    }
    while (nextPayment < counted.size()) {
        pourNext();
    }
    surplus = 0;
    for (const std::int64_t rest : rests) {
        surplus = money::add(surplus, rest);
    }
    return rows;
}

} // namespace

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
    std::int64_t surplus = 0;
    const detail::Allocation rows = allocateAfterMaturity(installments, terms, payments, t, surplus);
    std::vector<Installment> out;
    out.reserve(rows.rows().size());
    for (const InstallmentStatus& row : rows.rows()) {
        out.push_back(row.installment);
    }
    return out;
}

CreditStatus maturedStatus(const std::vector<Installment>& installments, const MaturityTerms& terms,
                           const std::vector<Payment>& payments, std::string_view today) {
    const std::int64_t t = dayNumber(today);
    std::int64_t surplus = 0;
    detail::Allocation rows = allocateAfterMaturity(installments, terms, payments, t, surplus);
    return detail::plainStatus(std::move(rows), surplus, today, t);
}

} // namespace tamarel
