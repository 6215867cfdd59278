/*
 * Registers the credit form routes: simulating terms, creating a credit and editing its terms.
 * terminosDe turns each body into CreditTerms and throws Rechazo on shape or date problems and
 * ScheduleError on quieto limits, so the routes leave by exception. simulacion then summarizes
 * either the quieto monthly interest or a built schedule. Editing snapshots the credit row, its
 * installments and all adjustment rows, writes the new terms, drops that credit's adjustments and
 * calls estado; if estado throws, the snapshots are restored and the error rethrown.
 */
#include <QString>

#include "domain/quieto.h"
#include "domain/schedule.h"
#include "errors.h"
#include "rutas.h"

// The owner's credit form: the simulation of terms, the owner's new credit with who hands over
// the money, and the change of a credit's terms. Every figure comes from the program's engine.
namespace tamarel::devserver {

using test::Request;
using test::Response;

namespace {

// Falls back when the key is missing or its value is not a JSON integer: both "500" and 1.5 yield
// the fallback.
std::int64_t entero(const Json& body, const char* key, std::int64_t fallback) {
    auto it = body.find(key);
    return it != body.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

// The terms of a request body, checked as the engine checks them; raises the refusal to answer.
CreditTerms terminosDe(const Json& body, const std::string& hoy) {
    if (!body.is_object())
        throw Rechazo{400, "datos-invalidos", "Los datos no son válidos."};
    CreditTerms t;
    t.capital = entero(body, "capital", 0);
    t.metodo = texto(body, "metodo").value_or("");
    // -1 marks a missing rate, so the quieto range check below refuses it.
    t.tasaBps = entero(body, "tasaBps", -1);
    t.fechaInicio = texto(body, "fechaInicio").value_or(hoy);
    t.unidadRedondeo = entero(body, "unidadRedondeo", 1);
    try {
        // Only ArgumentError, thrown by dayNumber on an unreadable date, is caught here; the
        // fecha-futura Rechazo passes through unchanged. A start on hoy itself is allowed.
        if (dayNumber(t.fechaInicio) > dayNumber(hoy))
            throw Rechazo{400, "fecha-futura", "La fecha del préstamo no puede ser futura."};
    } catch (const ArgumentError&) {
        throw Rechazo{400, "fecha-invalida", "La fecha del préstamo no es válida."};
    }
    // quieto returns early: cuotas, frecuencia, diasCobro and saltaFestivos from the body are
    // ignored and fixed to one monthly installment.
    if (t.metodo == "quieto") {
        if (t.capital < 1)
            throw ScheduleError("invalid-amount", "El capital debe ser mayor que cero.");
        if (t.tasaBps < 0 || t.tasaBps > 100000)
            throw ScheduleError("invalid-rate", "La tasa no es válida.");
        if (t.unidadRedondeo < 1)
            throw ScheduleError("invalid-rounding", "La unidad de redondeo debe ser un entero positivo.");
        t.cuotas = 1;
        t.frecuencia = "monthly";
        return t;
    }
    const std::int64_t cuotas = entero(body, "cuotas", 0);
    // Out-of-range counts become 0 instead of being narrowed to int, so 200000 is passed on as 0.
    t.cuotas = cuotas < 0 || cuotas > 100000 ? 0 : static_cast<int>(cuotas);
    t.frecuencia = texto(body, "frecuencia").value_or("");
    // Non-integer entries are dropped silently: [1, "2", 3] becomes {1, 3}.
    if (auto it = body.find("diasCobro"); it != body.end() && it->is_array())
        for (const auto& d : *it)
            if (d.is_number_integer())
                t.diasCobro.push_back(d.get<int>());
    t.saltaFestivos = body.value("saltaFestivos", false);
    return t;
}

// Reads front() and back() of the installments, so it relies on buildSchedule returning at least
// one.
Json simulacion(const CreditTerms& t) {
    if (t.metodo == "quieto")
        return Json{{"interesMensual", quietoInterest(t.capital, t.tasaBps, t.unidadRedondeo)},
                    {"primeraFecha", addMonths(t.fechaInicio, 1)}};
    const Schedule plan = buildSchedule(t);
    Json cuotas = Json::array();
    for (const Installment& i : plan.installments)
        cuotas.push_back(Json{{"number", i.numero}, {"dueDate", i.fecha}, {"amount", i.valor}});
    return Json{{"total", plan.totalAmount()},
                {"interesTotal", plan.totalInterest()},
                {"cuotaValor", plan.installments.front().valor},
                {"ultimaCuotaValor", plan.installments.back().valor},
                {"primeraFecha", plan.installments.front().fecha},
                {"ultimaFecha", plan.installments.back().fecha},
                {"cuotas", cuotas}};
}

// The collector whose box the credit's money left, when it left one.
std::optional<std::string> desembolsador(const Negocio& n, const std::string& creditoId) {
    for (const auto& [cobrador, dias] : n.movimientos)
        for (const auto& [dia, movs] : dias)
            for (const Json& m : movs)
                if (m.value("tipo", std::string()) == "desembolso" && m["referencia_id"] == creditoId)
                    return cobrador;
    return std::nullopt;
}

} // namespace

void rutasSimulacion(Contexto& c) {
    c.route("POST", "/creditos/simular", [](Negocio& n, const Request& req) {
        // Nothing is stored; only the computed figures are returned.
        return Response::json(simulacion(terminosDe(req.json(), n.hoy())));
    });

    // The owner names who hands over the money; a collector's money leaves that collector's box.
    c.route("POST", "/creditos", [](Negocio& n, const Request& req) {
        const Json body = req.json();
        // A collector always pays out of the own box; for other roles the box stays empty unless
        // desembolsadoPor names an active collector.
        std::string cobrador = req.user->rol == "cobrador" ? req.user->id : std::string();
        if (req.user->rol != "cobrador" && body.is_object() && body.contains("desembolsadoPor")) {
            const auto quien = texto(body, "desembolsadoPor");
            const Json* u = quien ? n.usuarios.find(*quien) : nullptr;
            if (!u || !u->value("activo", false))
                return Response::error(400, "desembolso-invalido",
                                       "Quien entrega el dinero no es un usuario activo del negocio.");
            // An active user who is not a collector passes the check but leaves no box to charge.
            if ((*u)["rol"] == "cobrador")
                cobrador = *quien;
        }
        // Terms are checked only for an unknown id, and only for their throw; a repeated create
        // skips the check and goes straight to crearCredito.
        const bool nuevo = !n.creditos.find(texto(body, "id").value_or(""));
        if (nuevo)
            terminosDe(body, n.hoy());
        Json row = n.crearCredito(body, cobrador);
        row.erase("entregado");
        return Response::json(row, nuevo ? 201 : 200);
    });

    c.route("POST", "/creditos/([^/]+)/editar", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const std::string id = req.captures[1];
        Json* k = n.creditos.find(id);
        if (!k)
            return Response::error(404, "credito-no-existe", "El crédito no existe.");
        if ((*k)["estado"] == "anulado")
            return Response::error(409, "credito-anulado", "El crédito está anulado: no se puede modificar.");
        const Json body = req.json();
        const CreditTerms t = terminosDe(body, n.hoy());
        const bool quieto = t.metodo == "quieto";
        // quieto gets an empty Schedule, so its stored installments are cleared and its totals
        // come from capital alone.
        const Schedule plan = quieto ? Schedule{} : buildSchedule(t);
        const Json antes = *k;
        const auto cuotasAntes = n.cuotas[id];
        const auto ajustesAntes = n.ajustes.filas();
        // Capital going from 500000 to 600000 gives d = 100000; a cut gives a negative d.
        const std::int64_t d = t.capital - antes.value("capital", std::int64_t(0));
        const bool mover = d != 0 && body.value("moverCaja", false);

        (*k)["capital"] = t.capital;
        (*k)["metodo"] = t.metodo;
        (*k)["tasa_bps"] = t.tasaBps;
        (*k)["num_cuotas"] = t.cuotas;
        (*k)["frecuencia"] = t.frecuencia;
        (*k)["fecha_inicio"] = t.fechaInicio;
        (*k)["total"] = quieto ? t.capital : plan.totalAmount();
        (*k)["interes_total"] = quieto ? 0 : plan.totalInterest();
        (*k)["unidad_redondeo"] = t.unidadRedondeo;
        (*k)["dias_cobro"] = quieto || t.diasCobro.empty() ? Json(nullptr) : Json(t.diasCobro);
        (*k)["salta_festivos"] = quieto ? Json(nullptr) : Json(t.saltaFestivos);
        (*k)["version"] = antes.value("version", 1) + 1;
        // entregado defaults to the old capital: with none stored, capital 500000 and d 100000, it
        // becomes 600000.
        if (mover)
            (*k)["entregado"] = antes.value("entregado", antes.value("capital", std::int64_t(0))) + d;
        n.cuotas[id] = plan.installments;
        // The new terms replace every earlier change of the debt.
        std::erase_if(n.ajustes.filas(), [&](const Tabla::Fila& f) { return f.row["credito_id"] == id; });
        try {
            n.estado(id);
        } catch (...) {
            *n.creditos.find(id) = antes;
            n.cuotas[id] = cuotasAntes;
            n.ajustes.filas() = ajustesAntes;
            throw;
        }
        // Touch, state review and cash movement come only after estado succeeded, so a refused
        // edit leaves no trace in pulls or boxes.
        n.creditos.touch(id, n.next());
        n.revisarEstado(id);
        // Posts -d to the disbursing collector: a raise of 100000 takes 100000 out of the box, and
        // a cut puts the money back. When no desembolso is found, no box changes.
        if (mover)
            if (auto cobrador = desembolsador(n, id))
                n.movimiento(*cobrador, n.hoy(), "desembolso", -d, Json("Cambio del crédito"), Json(id));
        return Response::json(Json{{"estadoCuenta", n.estadoCuenta(id)}});
    });
}

} // namespace tamarel::devserver
