/*
 * Computes the owner's figures for a date range as one JSON object: portfolio, collections,
 * disbursements, expenses, profit, and breakdowns by collector, route, arrears and day. metricasDe
 * reads the credits, payments, expenses and closings once each. It fills running totals and the
 * maps cobradores, rutas and diario, then turns those maps into arrays that follow the users and
 * routes tables. Portfolio figures come from the engine's status of each credit as of the earlier
 * of hasta and today. Interest for the period is the difference between two such statuses. The
 * /metricas route checks the range before calling it.
 */
#include <algorithm>
#include <set>

#include "domain/schedule.h"
#include "rutas.h"

// The owner's figures of a period, computed from the business's own credits, payments, expenses
// and closings with the program's engine.
namespace tamarel::devserver {

using test::Request;
using test::Response;

namespace {

std::int64_t num(const Json& row, const char* key) {
    auto it = row.find(key);
    // An integer field, or 0 for a missing key, a float, a string or null.
    return it != row.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}
std::string str(const Json& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// The YYYY-MM-DD part of a date or timestamp text.
std::string dia(const std::string& fecha) {
    return fecha.substr(0, 10);
}
// A ratio in basis points, truncated: 2500 over 10000 gives 2500, that is 25.00%. A zero
// denominator gives 0 instead of dividing.
std::int64_t bps(std::int64_t a, std::int64_t b) {
    return b == 0 ? 0 : a * 10000 / b;
}

// Accepts only YYYY-MM-DD text that the engine turns into a day number and back unchanged.
// Anything the engine throws on is invalid.
bool esFecha(const std::string& s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return false;
    try {
        return isoFromDayNumber(dayNumber(s)) == s;
    } catch (...) {
        return false;
    }
}

} // namespace

Json metricasDe(const Negocio& n, const std::string& desde, const std::string& hasta) {
    const auto enPeriodo = [&](const std::string& fecha) {
        const std::string d = dia(fecha);
        return d >= desde && d <= hasta;
    };
    // antes is the day before the period and marks the interest collected earlier. corte caps the
    // status date at today, so a period that reaches past today is measured as of today.
    const std::string antes = isoFromDayNumber(dayNumber(desde) - 1);
    const std::string corte = std::min(hasta, n.hoy());

    struct PorCobrador {
        std::int64_t recaudo = 0, gastos = 0, desembolsos = 0, diferencia = 0;
    };
    struct PorRuta {
        std::int64_t saldo = 0, vencido = 0, activos = 0, recaudo = 0;
    };
    std::map<std::string, PorCobrador> cobradores;
    std::map<std::string, PorRuta> rutas;
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> diario; // recaudo, esperado
    // Every day of the period gets an entry up front, so days with no payments or installments
    // show zeros.
    for (std::int64_t d = dayNumber(desde); d <= dayNumber(hasta); ++d)
        diario[isoFromDayNumber(d)] = {0, 0};

    // A missing credit, a missing client or a client without a route gives "". No route row reads
    // that bucket.
    const auto rutaDe = [&](const std::string& creditoId) {
        const Json* k = n.creditos.find(creditoId);
        const Json* c = k ? n.clientes.find(str(*k, "cliente_id")) : nullptr;
        return c ? str(*c, "ruta_id") : std::string();
    };

    std::int64_t capitalPendiente = 0, saldoTotal = 0, vencido = 0, enMoraN = 0, activos = 0;
    std::int64_t intereses = 0, esperado = 0, desembolsado = 0, prestamos = 0;
    Json enMora = Json::array();
    for (const auto& f : n.creditos.filas()) {
        const std::string id = str(f.row, "id");
        const std::string estado = str(f.row, "estado");
        if (estado == "anulado")
            continue;
        // Imported debts are not counted as loans handed out. The amount is entregado when it is
        // an integer, else capital.
        if (enPeriodo(str(f.row, "fecha_inicio")) && !Negocio::esImportado(f.row)) {
            const std::int64_t monto = f.row.contains("entregado") && f.row["entregado"].is_number_integer()
                                           ? num(f.row, "entregado")
                                           : num(f.row, "capital");
            desembolsado += monto;
            ++prestamos;
            if (auto c = n.cobradorDeCredito(id))
                cobradores[*c].desembolsos += monto;
        }
        // Sums the values of the credit's installments that fall due in the period, both in total
        // and per day.
        if (auto it = n.cuotas.find(id); it != n.cuotas.end())
            for (const Installment& c : it->second)
                if (enPeriodo(c.fecha)) {
                    esperado += c.valor;
                    diario[dia(c.fecha)].second += c.valor;
                }
        // The disbursement and expected amounts above are added before the engine runs, so they
        // stay counted even when it throws for this credit.
        try {
            const CreditStatus hoy = n.estado(id, corte);
            // Interest in the period is the amount collected as of corte minus the amount
            // collected as of antes; for example, 30000 and 12000 give 18000. A credit starting
            // inside the period keeps previo at zero. A credit starting after hasta adds nothing.
            if (hasta >= str(f.row, "fecha_inicio")) {
                const CreditStatus previo =
                    desde > str(f.row, "fecha_inicio") ? n.estado(id, antes) : CreditStatus{};
                intereses += hoy.interestCollected - previo.interestCollected;
            }
            // Interest counts for every credit not voided. Only activo credits enter the portfolio
            // figures below.
            if (estado != "activo")
                continue;
            ++activos;
            // When the engine gives no pending capital, it is derived as capital minus capital
            // collected, and a negative result counts as 0.
            const std::int64_t capital =
                hoy.capitalPending ? *hoy.capitalPending : num(f.row, "capital") - hoy.capitalCollected;
            capitalPendiente += std::max<std::int64_t>(0, capital);
            saldoTotal += hoy.balance;
            vencido += hoy.overdueAmount;
            PorRuta& r = rutas[rutaDe(id)];
            r.saldo += hoy.balance;
            r.vencido += hoy.overdueAmount;
            ++r.activos;
            if (hoy.overdueAmount > 0) {
                ++enMoraN;
                const Json* k = n.creditos.find(id);
                const Json* cliente = k ? n.clientes.find(str(*k, "cliente_id")) : nullptr;
                enMora.push_back({{"creditoId", id},
                                  {"clienteNombre", cliente ? str(*cliente, "nombre") : std::string()},
                                  {"cuotasVencidas", hoy.overdueInstallments},
                                  {"diasMora", hoy.daysInArrears},
                                  {"saldo", hoy.balance},
                                  {"vencido", hoy.overdueAmount}});
            }
        } catch (...) {
            // A credit the engine cannot read stays out of the figures.
        }
    }
    // Largest overdue amount first. The sort is stable, so equal amounts keep credit table order.
    std::stable_sort(enMora.begin(), enMora.end(),
                     [](const Json& a, const Json& b) { return num(a, "vencido") > num(b, "vencido"); });

    std::int64_t total = 0, efectivo = 0;
    for (const auto& f : n.pagos.filas()) {
        // Voided payments, renewals and payments outside the period stay out of every collection
        // figure.
        if (!f.row["anulado_en"].is_null() || str(f.row, "medio") == "renovacion" ||
            !enPeriodo(str(f.row, "fecha")))
            continue;
        const std::int64_t monto = num(f.row, "monto");
        total += monto;
        // Any medio other than efectivo counts under otros in the result.
        if (str(f.row, "medio") == "efectivo")
            efectivo += monto;
        diario[dia(str(f.row, "fecha"))].first += monto;
        if (auto c = n.cobradorDeCredito(str(f.row, "credito_id")))
            cobradores[*c].recaudo += monto;
        rutas[rutaDe(str(f.row, "credito_id"))].recaudo += monto;
    }

    std::int64_t gastado = 0;
    std::map<std::string, std::int64_t> categorias;
    std::vector<std::string> ordenCategorias;
    Json lista = Json::array();
    for (const auto& f : n.gastos.filas()) {
        if (!Negocio::gastoVigente(f.row) || !enPeriodo(str(f.row, "fecha")))
            continue;
        const std::int64_t monto = num(f.row, "monto");
        gastado += monto;
        const std::string cat = str(f.row, "categoria");
        // Categories keep the order in which they first appear in the expenses table.
        if (!categorias.count(cat))
            ordenCategorias.push_back(cat);
        categorias[cat] += monto;
        const std::string cobrador = str(f.row, "cobrador_id");
        // An expense without a collector counts only in the totals and categories.
        if (!cobrador.empty())
            cobradores[cobrador].gastos += monto;
        lista.push_back({{"id", str(f.row, "id")},
                         {"categoria", cat},
                         {"fecha", dia(str(f.row, "fecha"))},
                         {"monto", monto},
                         {"cobrador", cobrador.empty() ? Json(nullptr) : Json(n.nombreUsuario(cobrador))},
                         {"nota", f.row.contains("nota") ? f.row["nota"] : Json(nullptr)}});
    }
    for (const auto& [cobrador, dias] : n.cierres)
        for (const auto& [fecha, cierre] : dias)
            if (enPeriodo(fecha))
                cobradores[cobrador].diferencia += num(cierre, "diferencia");

    Json porCategoria = Json::array();
    for (const std::string& c : ordenCategorias)
        porCategoria.push_back({{"categoria", c}, {"monto", categorias[c]}});
    Json porCobrador = Json::array();
    // One entry per user whose rol is cobrador, with zeros when that user has no activity. Amounts
    // booked under other ids appear only in the totals.
    for (const auto& u : n.usuarios.filas()) {
        if (str(u.row, "rol") != "cobrador")
            continue;
        const PorCobrador& c = cobradores[str(u.row, "id")];
        porCobrador.push_back({{"nombre", str(u.row, "nombre")},
                               {"recaudo", c.recaudo},
                               {"gastos", c.gastos},
                               {"desembolsos", c.desembolsos},
                               {"diferenciaCierres", c.diferencia}});
    }
    Json porRuta = Json::array();
    // One entry per route row. Credits and payments with no route stay out of this list.
    for (const auto& r : n.rutas.filas()) {
        const PorRuta& p = rutas[str(r.row, "id")];
        porRuta.push_back({{"nombre", str(r.row, "nombre")},
                           {"saldo", p.saldo},
                           {"vencido", p.vencido},
                           {"creditosActivos", p.activos},
                           {"recaudo", p.recaudo}});
    }
    Json dias = Json::array();
    for (const auto& [fecha, v] : diario)
        dias.push_back({{"fecha", fecha}, {"recaudo", v.first}, {"esperado", v.second}});

    // interesPendiente is saldoTotal minus capitalPendiente, floored at 0; for example, 500000 and
    // 420000 give 80000. Collected capital is the total minus interest, and utilidad is interest
    // minus expenses.
    return Json{{"periodo", {{"desde", desde}, {"hasta", hasta}}},
                {"cartera",
                 {{"capitalPendiente", capitalPendiente},
                  {"creditosActivos", activos},
                  {"saldoTotal", saldoTotal},
                  {"interesPendiente", std::max<std::int64_t>(0, saldoTotal - capitalPendiente)},
                  {"vencido", vencido},
                  {"creditosEnMora", enMoraN},
                  {"indiceMoraBps", bps(vencido, saldoTotal)}}},
                {"recaudo",
                 {{"total", total},
                  {"esperado", esperado},
                  {"cumplimientoBps", bps(total, esperado)},
                  {"intereses", intereses},
                  {"capital", total - intereses},
                  {"efectivo", efectivo},
                  {"otros", total - efectivo}}},
                {"desembolsos", {{"monto", desembolsado}, {"cantidad", prestamos}}},
                {"gastos", {{"total", gastado}, {"porCategoria", porCategoria}, {"lista", lista}}},
                {"utilidad", intereses - gastado},
                {"porCobrador", porCobrador},
                {"porRuta", porRuta},
                {"enMora", enMora},
                {"diario", dias}};
}

void rutasMetricas(Contexto& c) {
    c.route("GET", "/metricas", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const std::string desde = req.param("desde").value_or("");
        const std::string hasta = req.param("hasta").value_or("");
        // Both bounds must be valid dates, with desde not after hasta.
        if (!esFecha(desde) || !esFecha(hasta) || desde > hasta)
            return Response::error(400, "periodo-invalido", "Elija un periodo válido.");
        // More than 3660 days between the bounds is refused, which limits the size of the
        // day-by-day array.
        if (dayNumber(hasta) - dayNumber(desde) > 3660)
            return Response::error(400, "periodo-largo", "El periodo es demasiado largo.");
        return Response::json(metricasDe(n, desde, hasta));
    });
}

} // namespace tamarel::devserver
