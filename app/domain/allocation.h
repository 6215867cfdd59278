#pragma once

#include "domain/credit_status.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// The allocation steps shared by the plain, interest-only and maturity computations.
namespace tamarel::detail {

inline constexpr std::int64_t kUnreadDay = std::numeric_limits<std::int64_t>::min();

struct CountedPayment {
    std::int64_t day;
    const Payment* payment;
};

// The payments that count up to `lastDay` (not annulled, not dated after it), in payment order.
std::vector<CountedPayment> countedPayments(const std::vector<Payment>& payments, std::int64_t lastDay);

// Installment rows being paid in order. The rows before the cursor have nothing open, so each
// payment starts where the previous one stopped.
class Allocation {
public:
    Allocation() = default;
    // Room is made for `extra` rows beyond the installments, for rows appended later.
    explicit Allocation(const std::vector<Installment>& installments, std::size_t extra = 0);

    void reserve(std::size_t rows) {
        _rows.reserve(rows);
        _dueDays.reserve(rows);
    }
    void append(Installment installment);
    // A row whose due day is known already, so that it is not read again from its text.
    void append(Installment installment, std::int64_t dueDay);
    // Pays `amount` into the open rows in order, interest before capital; returns what is left.
    // An amount below 1 pays nothing and is returned whole.
    std::int64_t pour(std::int64_t amount, const std::string& fecha);
    // A row whose open amount was raised again must be reached by later payments.
    void reopen(std::size_t row);
    // The first row with something open (rows.size() when none); every row before it has nothing.
    std::size_t firstOpen();

    std::vector<InstallmentStatus>& rows() { return _rows; }
    const std::vector<InstallmentStatus>& rows() const { return _rows; }
    std::int64_t capitalPaid() const { return _capitalPaid; }
    // Each row's due day, or kUnreadDay where only the row's text says it.
    const std::vector<std::int64_t>& dueDays() const { return _dueDays; }

private:
    std::vector<InstallmentStatus> _rows;
    std::vector<std::int64_t> _dueDays;
    std::size_t _firstOpen = 0;
    std::int64_t _capitalPaid = 0;
};

// Classifies the rows on day `today` and fills the overdue figures, `daysInArrears` and `next`.
void classify(CreditStatus& status, std::int64_t today);

// The status of a plain credit whose payments have been poured into `allocation`, `surplus` being
// what no row took.
CreditStatus plainStatus(Allocation&& allocation, std::int64_t surplus, std::string_view today,
                         std::int64_t t);

} // namespace tamarel::detail
