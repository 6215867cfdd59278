#pragma once

#include "domain/schedule.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Payment allocation and a credit's status on one day. Payments pay the earliest installment
// first, and within an installment its interest before its capital.
namespace tamarel {

struct Payment {
    std::string id;
    std::int64_t monto = 0;
    std::string fecha; // the day the payment counts for
    bool anulado = false;

    bool operator==(const Payment&) const = default;
};

// Payments are applied by the day number of `fecha`, then by `id` in plain text order.
bool paymentBefore(const Payment& a, const Payment& b);

enum class InstallmentState { paid, partial, pending, overdue };

// "InstallmentState." followed by the value's name.
std::string toString(InstallmentState state);

struct InstallmentStatus {
    Installment installment;
    std::int64_t paid = 0;
    std::int64_t interestPaid = 0;
    std::int64_t capitalPaid = 0;
    std::int64_t pending = 0; // installment.valor - paid
    InstallmentState state = InstallmentState::pending;
    std::optional<std::string> paidOn; // the payment that brought `pending` to 0

    // Nothing paid yet: `pending` is the installment's whole value.
    static InstallmentStatus of(Installment installment);

    bool operator==(const InstallmentStatus&) const = default;
};

struct CreditStatus {
    std::string today;
    std::vector<InstallmentStatus> installments;
    std::int64_t totalPaid = 0; // surplus included
    std::int64_t interestCollected = 0;
    std::int64_t capitalCollected = 0;
    std::int64_t balance = 0;
    std::int64_t overdueAmount = 0; // open amount of installments due before `today`
    std::int64_t overdueInstallments = 0;
    std::int64_t daysInArrears = 0;
    std::optional<InstallmentStatus> next; // first open installment that is not past due
    std::int64_t surplus = 0;
    std::optional<std::int64_t> capitalPending; // interest-only and frozen credits
    std::optional<std::int64_t> nextInterest;   // interest-only credits
    std::optional<std::string> frozenSince;
    std::optional<std::int64_t> frozenDebt;

    // Open amount of the installments due on `today`; dates are compared as days, so a stored
    // date written another way (2025-3-5) still counts.
    std::int64_t dueToday() const;
    std::int64_t toCollectToday() const;
    // An interest-only credit that is not frozen.
    bool isQuieto() const { return capitalPending.has_value() && !frozenSince.has_value(); }

    bool operator==(const CreditStatus&) const = default;
};

// The status of a plain credit on `today`. Annulled payments and payments dated after `today`
// are not counted. Unreadable dates raise the calendar's ArgumentError.
CreditStatus creditStatus(const std::vector<Installment>& installments, const std::vector<Payment>& payments,
                          std::string_view today);

} // namespace tamarel
