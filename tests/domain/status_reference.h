/*
 * Slow reference forms of two engine computations for tests to compare against. The first grows a
 * plan past its last due date: for each candidate date up to today it takes a full credit status,
 * sums the unpaid capital and appends one interest-only installment. The second sorts the
 * adjustments, then passes the plan through adjustSchedule once for each adjustment dated on or
 * before today.
 */
#pragma once

#include "domain/ajustes.h"
#include "domain/credit_status.h"
#include "domain/schedule.h"
#include "domain/vencido.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The interest after maturity computed the plain way: a full status for every candidate period.
// Slow on purpose; the engine's incremental form must give the same installments.
namespace tamarel::test {

inline std::vector<Installment> referenceExtendAfterMaturity(const std::vector<Installment>& installments,
                                                             const MaturityTerms& terms,
                                                             const std::vector<Payment>& payments,
                                                             const std::string& today) {
    // Nothing to extend without installments or with a rate of zero or less.
    if (installments.empty() || terms.tasaBps <= 0) {
        return installments;
    }
    const std::int64_t last = dayNumber(installments.back().fecha);
    const std::int64_t t = dayNumber(today);
    // A plan whose last due date is today or later has not matured and comes back unchanged.
    if (last >= t) {
        return installments;
    }
    // Period length in days; any frequency other than the three named ones counts as 28.
    const std::int64_t length = terms.frecuencia == "daily"      ? 1
                                : terms.frecuencia == "weekly"   ? 7
                                : terms.frecuencia == "biweekly" ? 15
                                                                 : 28;
    // Ceiling division: a weekly plan that ended 10 days before today gives (10 + 6) / 7 = 2
    // periods.
    const std::int64_t periods = (t - last + length - 1) / length;
    CreditTerms dates;
    dates.fechaInicio = terms.fechaInicio;
    // Two dates beyond the period count, capped at 2000 extra installments.
    dates.cuotas = terms.cuotas + static_cast<int>(std::min<std::int64_t>(periods + 2, 2000));
    dates.frecuencia = terms.frecuencia;
    dates.diasCobro = terms.diasCobro;
    dates.saltaFestivos = terms.saltaFestivos;

    std::vector<Installment> current = installments;
    std::string previous = installments.back().fecha;
    for (const std::string& candidate : dueDates(dates)) {
        const std::int64_t day = dayNumber(candidate);
        // Only dates strictly after the last installment and on or before today become new
        // periods.
        if (day <= last || day > t) {
            continue;
        }
        std::int64_t unpaid = 0;
        // The status is taken as of the previous period's date, so only payments up to that day
        // lower this period's base.
        for (const InstallmentStatus& row : creditStatus(current, payments, previous).installments) {
            unpaid += row.installment.capital - row.capitalPaid;
        }
        // Stops at the first period with no unpaid capital or whose interest is below 1, so no
        // later date is added.
        if (unpaid < 1 || periodInterest(unpaid, terms) < 1) {
            break;
        }
        const std::int64_t interest = periodInterest(unpaid, terms);
        // Capital 0 and valor equal to the interest, numbered one past the current last
        // installment.
        current.push_back({static_cast<int>(current.size()) + 1, candidate, 0, interest, interest});
        previous = candidate;
    }
    return current;
}

// The adjustments applied the plain way: one whole status of the current plan per adjustment.
inline std::vector<Installment> referenceApplyAdjustments(const std::vector<Installment>& installments,
                                                          const std::vector<Payment>& payments,
                                                          const std::vector<Adjustment>& adjustments,
                                                          const std::string& today) {
    std::vector<Installment> current = installments;
    for (const Adjustment& a : sortAdjustments(adjustments)) {
        // The adjustments are sorted, so the first one dated after today ends the loop.
        if (dayNumber(a.fecha) > dayNumber(today)) {
            break;
        }
        // Each adjustment works on the plan left by the ones before it.
        current = adjustSchedule(current, payments, a);
    }
    return current;
}

} // namespace tamarel::test
