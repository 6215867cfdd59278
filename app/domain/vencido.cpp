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
    // The rows being paid hold only amounts, so the plan's copy is the one large allocation.
    const std::vector<std::int64_t> days = dueDays(dateTerms);
    const auto first = std::upper_bound(days.begin(), days.end(), last);
    const auto end = std::upper_bound(first, days.end(), t);
    struct Row {
        std::int64_t valor;
        std::int64_t interes;
        std::int64_t paid = 0;
        std::int64_t interestPaid = 0;
    };
    std::vector<Row> rows;
    rows.reserve(installments.size() + static_cast<std::size_t>(end - first));
    std::int64_t capital = 0;
    for (const Installment& i : installments) {
        capital = money::add(capital, i.capital);
        rows.push_back({i.valor, i.interes});
    }
    std::size_t firstOpen = 0;
    std::int64_t capitalPaid = 0;
    auto pour = [&](std::int64_t amount) {
        while (firstOpen < rows.size() && rows[firstOpen].valor - rows[firstOpen].paid < 1) {
            ++firstOpen;
        }
        for (std::size_t k = firstOpen; k < rows.size() && amount >= 1; ++k) {
            Row& row = rows[k];
            const std::int64_t pending = row.valor - row.paid;
            if (pending < 1) {
                continue;
            }
            const std::int64_t m = std::min(amount, pending);
            const std::int64_t interestOpen =
                std::max<std::int64_t>(0, money::sub(row.interes, row.interestPaid));
            const std::int64_t toInterest = std::min(m, interestOpen);
            row.interestPaid = money::add(row.interestPaid, toInterest);
            row.paid = money::add(row.paid, m);
            capitalPaid = money::add(capitalPaid, m - toInterest);
            amount -= m;
        }
        return amount;
    };

    std::vector<Installment> out;
    out.reserve(rows.capacity());
    out = installments;
    const std::vector<detail::CountedPayment> counted = detail::countedPayments(payments, t);
    std::size_t nextPayment = 0;
    std::int64_t waiting = 0;
    std::int64_t previous = last;
    for (auto day = first; day != end; ++day) {
        for (; nextPayment < counted.size() && counted[nextPayment].day <= previous; ++nextPayment) {
            const std::int64_t monto = counted[nextPayment].payment->monto;
            const std::int64_t rest = pour(monto);
            if (monto >= 1) {
                waiting = money::add(waiting, rest);
            }
        }
        const std::int64_t unpaid = money::sub(capital, capitalPaid);
        if (unpaid < 1) {
            break;
        }
        const std::int64_t interest = periodInterest(unpaid, terms);
        if (interest < 1) {
            break;
        }
        // Only the installments appended are written as text.
        rows.push_back({interest, interest});
        out.push_back({static_cast<int>(out.size()) + 1, isoFromDayNumber(*day), 0, interest, interest});
        if (waiting >= 1) {
            waiting = pour(waiting);
        }
        previous = *day;
    }
    return out;
}

} // namespace tamarel
