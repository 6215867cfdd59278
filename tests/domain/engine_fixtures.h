#pragma once

#include "domain/ajustes.h"
#include "domain/credit_status.h"
#include "domain/schedule.h"
#include "errors.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Short builders for the engine's records in tests.
namespace tamarel {

inline void PrintTo(InstallmentState s, std::ostream* os) {
    *os << toString(s);
}

namespace test {

inline Installment cuota(int numero, std::string fecha, std::int64_t capital, std::int64_t interes) {
    return {numero, std::move(fecha), capital, interes, capital + interes};
}

inline Payment pago(std::string id, std::int64_t monto, std::string fecha, bool anulado = false) {
    return {std::move(id), monto, std::move(fecha), anulado};
}

inline Adjustment ajuste(std::string fecha, std::int64_t delta, int orden = 0, std::string tipo = "total",
                         std::string id = {}) {
    return {std::move(fecha), delta, orden, std::move(tipo), std::move(id)};
}

// `n` installments of capital + interes, due on consecutive days from `first`.
inline std::vector<Installment> diarias(int n, const std::string& first, std::int64_t capital,
                                        std::int64_t interes) {
    std::vector<Installment> out;
    for (int k = 0; k < n; ++k) {
        out.push_back(cuota(k + 1, addDays(first, k), capital, interes));
    }
    return out;
}

// The message of the ArgumentError that `f` raises, or "no refusal".
template <typename F> std::string refusal(F&& f) {
    try {
        f();
    } catch (const ArgumentError& e) {
        return e.what();
    }
    return "no refusal";
}

} // namespace test
} // namespace tamarel
