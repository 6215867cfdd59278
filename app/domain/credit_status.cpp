/*
 * Computes the plain status of a credit and the pieces that the other status computations reuse.
 * countedPayments selects and orders the payments. Allocation pours each payment into the
 * installment rows from the earliest open one, interest before capital. plainStatus or classify
 * then sum the rows and give each one a state through a single Classifier, which must see the rows
 * in plan order for the arrears figures to hold. creditStatus chains these steps for a plain
 * credit.
 */
#include "domain/credit_status.h"

#include "domain/allocation.h"
#include "domain/checked_math.h"

#include <algorithm>

namespace tamarel {

namespace detail {

// Annulled payments are skipped before their date is read, so an unreadable date on one of them
// does not refuse the status. The others are kept when dated up to `lastDay` and ordered by day,
// then id; stable_sort keeps two payments with the same day and id in their input order.
std::vector<CountedPayment> countedPayments(const std::vector<Payment>& payments, std::int64_t lastDay) {
    std::vector<CountedPayment> out;
    out.reserve(payments.size());
    for (const Payment& p : payments) {
        if (p.anulado) {
            continue;
        }
        const std::int64_t day = dayNumber(p.fecha);
        if (day <= lastDay) {
            out.push_back({day, &p});
        }
    }
    const auto before = [](const CountedPayment& a, const CountedPayment& b) {
        if (a.day != b.day) {
            return a.day < b.day;
        }
        return a.payment->id < b.payment->id;
    };
    // The store keeps payments in the order they were made, which is usually already this one.
    if (!std::is_sorted(out.begin(), out.end(), before)) {
        std::stable_sort(out.begin(), out.end(), before);
    }
    return out;
}

// `extra` only reserves room for rows added later with append. Every row stored here starts with
// its due day unread (kUnreadDay), and its date is parsed when the row is classified.
Allocation::Allocation(const std::vector<Installment>& installments, std::size_t extra) {
    _rows.reserve(installments.size() + extra);
    _dueDays.reserve(installments.size() + extra);
    for (const Installment& i : installments) {
        _rows.push_back(InstallmentStatus::of(i));
    }
    _dueDays.assign(installments.size(), kUnreadDay);
}

void Allocation::append(Installment installment) {
    append(std::move(installment), kUnreadDay);
}

// A due day already known is kept, so plainStatus does not parse the row's date again.
void Allocation::append(Installment installment, std::int64_t dueDay) {
    _rows.push_back(InstallmentStatus::of(std::move(installment)));
    _dueDays.push_back(dueDay);
}

// The cursor is cached between calls and only moves forward here; reopen is the only way back, for
// a closed row that gets a new open amount.
std::size_t Allocation::firstOpen() {
    while (_firstOpen < _rows.size() && _rows[_firstOpen].pending < 1) {
        ++_firstOpen;
    }
    return _firstOpen;
}

// Pours `amount` into the rows from the first open one and returns what no row took. Example: a
// row of value 1000 with interest 300 takes a payment of 500 as 300 of interest and 200 of
// capital, leaving 500 open. A later payment of 700 pays that 500 as capital, sets paidOn and
// returns 200.
std::int64_t Allocation::pour(std::int64_t amount, const std::string& fecha) {
    for (std::size_t k = firstOpen(); k < _rows.size() && amount >= 1; ++k) {
        InstallmentStatus& row = _rows[k];
        // Rows with nothing open (or a stored negative value) take nothing.
        if (row.pending < 1) {
            continue;
        }
        const std::int64_t m = std::min(amount, row.pending);
        const std::int64_t interestOpen =
            std::max<std::int64_t>(0, money::sub(row.installment.interes, row.interestPaid));
        const std::int64_t toInterest = std::min(m, interestOpen);
        const std::int64_t toCapital = m - toInterest;
        row.interestPaid = money::add(row.interestPaid, toInterest);
        row.capitalPaid = money::add(row.capitalPaid, toCapital);
        row.paid = money::add(row.paid, m);
        row.pending -= m;
        amount -= m;
        _capitalPaid = money::add(_capitalPaid, toCapital);
        // paidOn is set only by the payment that brings the row to exactly 0.
        if (row.pending == 0) {
            row.paidOn = fecha;
        }
    }
    return amount;
}

void Allocation::reopen(std::size_t row) {
    _firstOpen = std::min(_firstOpen, row);
}

namespace {

// Classifies rows one at a time, in order, on day `today`.
class Classifier {
public:
    Classifier(CreditStatus& status, std::int64_t today) : _status(status), _today(today) {}

    // Nothing open means paid, even when past due. An open row past due is overdue; otherwise it
    // is pending when nothing was paid and partial when something was. The first overdue row met
    // fixes the start of the arrears, and `next` copies the first open row not past due with its
    // state already set.
    void row(InstallmentStatus& row, std::int64_t due) {
        if (row.pending == 0) {
            row.state = InstallmentState::paid;
        } else if (due < _today) {
            row.state = InstallmentState::overdue;
        } else if (row.paid < 1) {
            row.state = InstallmentState::pending;
        } else {
            row.state = InstallmentState::partial;
        }
        if (row.state == InstallmentState::overdue) {
            ++_status.overdueInstallments;
            _status.overdueAmount = money::add(_status.overdueAmount, row.pending);
            if (!_anyOverdue) {
                _anyOverdue = true;
                _firstOverdue = due;
            }
        }
        if (!_status.next && row.pending > 0 && due >= _today) {
            _status.next = row;
        }
    }

    // Arrears count from the due day of the first overdue row: a due day of 90 on day 100 gives
    // 10.
    void finish() { _status.daysInArrears = _anyOverdue ? money::sub(_today, _firstOverdue) : 0; }

private:
    CreditStatus& _status;
    std::int64_t _today;
    bool _anyOverdue = false;
    std::int64_t _firstOverdue = 0;
};

} // namespace

// Parses every due date from the row text, so an unreadable date refuses the status at that row.
void classify(CreditStatus& status, std::int64_t today) {
    Classifier classifier(status, today);
    for (InstallmentStatus& row : status.installments) {
        classifier.row(row, dayNumber(row.installment.fecha));
    }
    classifier.finish();
}

CreditStatus plainStatus(Allocation&& allocation, std::int64_t surplus, std::string_view today,
                         std::int64_t t) {
    CreditStatus s;
    s.today = std::string(today);
    // After this move, only the due days of `allocation` are read.
    s.installments = std::move(allocation.rows());
    const std::vector<std::int64_t>& dueDays = allocation.dueDays();
    // One pass sums the rows and classifies them while it is in them: a long plan is read from
    // memory once, not twice. The sums are all made before a due date that cannot be read refuses
    // the status, as when the sums came first; the rows from that one on are classified after.
    Classifier classifier(s, t);
    std::size_t classified = 0;
    std::int64_t paid = 0;
    for (std::size_t k = 0; k < s.installments.size(); ++k) {
        InstallmentStatus& row = s.installments[k];
        paid = money::add(paid, row.paid);
        s.interestCollected = money::add(s.interestCollected, row.interestPaid);
        s.capitalCollected = money::add(s.capitalCollected, row.capitalPaid);
        s.balance = money::add(s.balance, row.pending);
        if (classified != k) {
            continue;
        }
        // A due day stored by append is used as it is. Otherwise the text is parsed without
        // throwing, so a failure stops classification at this row without stopping the sums.
        const std::optional<std::int64_t> due = k < dueDays.size() && dueDays[k] != kUnreadDay
                                                    ? std::optional<std::int64_t>(dueDays[k])
                                                    : money::tryDayNumber(row.installment.fecha);
        if (due) {
            classifier.row(row, *due);
            ++classified;
        }
    }
    s.surplus = surplus;
    s.totalPaid = money::add(paid, surplus);
    // The first unreadable row is parsed again with dayNumber, which now refuses the status after
    // every sum has been made.
    for (std::size_t k = classified; k < s.installments.size(); ++k) {
        InstallmentStatus& row = s.installments[k];
        classifier.row(row, k < dueDays.size() && dueDays[k] != kUnreadDay
                                ? dueDays[k]
                                : dayNumber(row.installment.fecha));
    }
    classifier.finish();
    return s;
}

} // namespace detail

// Both dates are parsed on every comparison, so an unreadable date can raise here.
bool paymentBefore(const Payment& a, const Payment& b) {
    const std::int64_t da = dayNumber(a.fecha);
    const std::int64_t db = dayNumber(b.fecha);
    if (da != db) {
        return da < db;
    }
    return a.id < b.id;
}

std::string toString(InstallmentState state) {
    switch (state) {
    case InstallmentState::paid:
        return "InstallmentState.paid";
    case InstallmentState::partial:
        return "InstallmentState.partial";
    case InstallmentState::pending:
        return "InstallmentState.pending";
    case InstallmentState::overdue:
        return "InstallmentState.overdue";
    }
    // Reached only for a value outside the four named states.
    return "InstallmentState.pending";
}

InstallmentStatus InstallmentStatus::of(Installment installment) {
    InstallmentStatus s;
    // `pending` is read before the move, while `installment` still holds the value.
    s.pending = installment.valor;
    s.installment = std::move(installment);
    return s;
}

std::int64_t CreditStatus::dueToday() const {
    const std::optional<std::int64_t> day = money::tryDayNumber(today);
    std::int64_t sum = 0;
    for (const InstallmentStatus& row : installments) {
        // Rows with nothing open, or with a negative open amount, add nothing.
        if (row.pending <= 0) {
            continue;
        }
        // An unreadable text can only match itself.
        const std::optional<std::int64_t> due = money::tryDayNumber(row.installment.fecha);
        const bool same = day && due ? *day == *due : row.installment.fecha == today;
        if (same) {
            sum = money::add(sum, row.pending);
        }
    }
    return sum;
}

std::int64_t CreditStatus::toCollectToday() const {
    // A row due today is not overdue, because overdue needs a due day before today, so no amount
    // is counted twice.
    return money::add(overdueAmount, dueToday());
}

CreditStatus creditStatus(const std::vector<Installment>& installments, const std::vector<Payment>& payments,
                          std::string_view today) {
    const std::int64_t t = dayNumber(today);
    detail::Allocation allocation(installments);
    std::int64_t surplus = 0;
    for (const detail::CountedPayment& p : detail::countedPayments(payments, t)) {
        // Each payment's remainder after all open rows adds to the surplus.
        surplus = money::add(surplus, allocation.pour(p.payment->monto, p.payment->fecha));
    }
    return detail::plainStatus(std::move(allocation), surplus, today, t);
}

} // namespace tamarel
