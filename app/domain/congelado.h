#pragma once

#include "domain/ajustes.h"
#include "domain/credit_status.h"
#include "domain/quieto.h"
#include "domain/schedule.h"
#include "domain/vencido.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The one entry that turns a stored credit into its status on a day, and the freeze rules: from
// its freeze date a credit earns no more interest, and what it owed on that day becomes a
// frozen interest debt and a frozen capital debt that later payments reduce.
namespace tamarel {

// `quieto` is set exactly for interest-only credits; `installments` may be none only for them
// (a plain credit without installments counts as one with none). Adjustments come in any order.
// A freeze date after `today` has no effect. Refusals raise ArgumentError with the message to
// show; unusable maturity terms raise ScheduleError once the credit is past its last due date.
CreditStatus statusOf(const std::vector<Adjustment>& adjustments, std::string_view today,
                      const std::optional<std::string>& freezeDate,
                      const std::optional<MaturityTerms>& maturity, const std::vector<Payment>& payments,
                      const std::optional<QuietoTerms>& quieto,
                      const std::optional<std::vector<Installment>>& installments);

} // namespace tamarel
