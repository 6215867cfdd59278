/*
 * Hand-made credit records for screen tests. `creditoSimple` lays out the installments through
 * `cuota` and fills the status totals from them.
 */
#pragma once

#include <string>
#include <vector>

#include "data/store/read_models.h"

// Small credit records for the screen tests, built the way the engine reports them.
namespace tamarel::test {

// Splits `valor` into `valor - valor/6` and `valor/6` (12000 gives 10000 and 2000). The pending
// amount is `valor - pagado`, and `estado` is taken as given, not derived from `pagado`.
inline InstallmentStatus cuota(int numero, const std::string& fecha, std::int64_t valor, std::int64_t pagado,
                               InstallmentState estado) {
    InstallmentStatus c;
    c.installment = Installment{numero, fecha, valor - valor / 6, valor / 6, valor};
    c.paid = pagado;
    c.pending = valor - pagado;
    c.state = estado;
    return c;
}

// A plain credit on `hoy` with `vencidas` overdue installments, one due today, and `futuras` after.
inline CreditoItem creditoSimple(const std::string& id, const std::string& nombre, const std::string& hoy,
                                 int vencidas, int futuras, std::int64_t valor = 12000) {
    CreditoItem k;
    k.id = id;
    k.clienteId = "c-" + id;
    k.nombre = nombre;
    k.capital = 200000;
    k.total = 240000;
    k.fechaInicio = "2026-02-01";
    CreditStatus& s = k.status;
    s.today = hoy;
    int n = 0;
    // The overdue installments fall on 2026-03-01, 03-02, and so on. The future ones fall from
    // April 1, with the day zero-padded below 10.
    for (int i = 0; i < vencidas; ++i)
        s.installments.push_back(
            cuota(++n, "2026-03-0" + std::to_string(1 + i), valor, 0, InstallmentState::overdue));
    s.installments.push_back(cuota(++n, hoy, valor, 0, InstallmentState::pending));
    for (int i = 0; i < futuras; ++i)
        s.installments.push_back(cuota(++n,
                                       "2026-04-" + std::string(i < 9 ? "0" : "") + std::to_string(1 + i),
                                       valor, 0, InstallmentState::pending));
    // Every installment is unpaid, so the balance covers all `n` of them. For example, 2 overdue
    // and 3 future at 12000 give n = 6, a balance of 72000 and 24000 overdue. Days in arrears are
    // a fixed 9 whenever any installment is overdue.
    s.overdueAmount = valor * vencidas;
    s.overdueInstallments = vencidas;
    s.daysInArrears = vencidas > 0 ? 9 : 0;
    s.balance = valor * n;
    // The overdue installments fill indices 0 to vencidas-1, so index `vencidas` is today's
    // installment.
    s.next = s.installments[static_cast<std::size_t>(vencidas)];
    k.vence = s.installments.back().installment.fecha;
    return k;
}

} // namespace tamarel::test
