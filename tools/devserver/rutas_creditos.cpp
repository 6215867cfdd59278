/*
 * Registers the credit handlers: listing and detail, creation, and the single-credit commands
 * annul, freeze, unfreeze and adjust. The helpers at the top refuse by throwing Rechazo with a
 * status, code and message, while the handlers also return Response::error directly. Commands
 * change the credit row, touch it with n.next() and mostly call revisarEstado afterwards.
 * Annulling a renewal also reopens the earlier credit, and an adjustment is stored first and then
 * measured against the recomputed balance.
 */
#include <QString>

#include "domain/checked_math.h"
#include "domain/schedule.h"
#include "errors.h"
#include "rutas.h"

// Credits: the collector's loans and renewals, the owner's reads and the owner's commands on one
// credit (annul, freeze, unfreeze, adjust). Every figure comes from the engine.
namespace tamarel::devserver {

using test::Request;
using test::Response;

namespace {

// Precondition for freeze, unfreeze and adjust: 404 when the credit is missing, 409 when its
// estado is anything other than "activo".
Json* activo(Negocio& n, const std::string& id) {
    Json* k = n.creditos.find(id);
    if (!k)
        throw Rechazo{404, "credito-no-existe", "El crédito no existe."};
    if ((*k)["estado"] != "activo")
        throw Rechazo{409, "credito-no-activo", "El crédito no está activo."};
    return k;
}

// Length is measured on the QString, in UTF-16 units rather than bytes, so "año" passes with 3.
std::string motivo(const Json& body) {
    auto m = texto(body, "motivo");
    if (!m || QString::fromStdString(*m).size() < 3)
        throw Rechazo{400, "motivo-requerido", "Escriba el motivo (mínimo 3 letras)."};
    return *m;
}

// Lets through any signed-in role except "cobrador"; a request without a user is refused as well.
void administrador(const Request& req) {
    if (!req.user || req.user->rol == "cobrador")
        throw Rechazo{403, "sin-permiso", "Solo el dueño del negocio puede hacer esto."};
}

} // namespace

void rutasCreditos(Contexto& c) {
    c.route("GET", "/creditos", [](Negocio& n, const Request& req) {
        // Without clienteId every credit is listed, and each row is returned through
        // resumenCredito rather than as stored.
        const auto cliente = req.param("clienteId");
        Json lista = Json::array();
        for (const auto& f : n.creditos.filas())
            if (!cliente || f.row["cliente_id"] == *cliente)
                lista.push_back(n.resumenCredito(f.row));
        return Response::json(lista);
    });

    c.route("GET", "/creditos/([^/]+)",
            [](Negocio& n, const Request& req) { return Response::json(n.detalle(req.captures[1])); });

    c.route("POST", "/creditos", [](Negocio& n, const Request& req) {
        const Json body = req.json();
        // Computed before crearCredito, so 201 marks an id not seen before and 200 marks a
        // repeated one.
        const bool nuevo = !n.creditos.find(texto(body, "id").value_or(""));
        // A collector passes its own id to crearCredito; for any other role an empty string is
        // passed.
        Json row = n.crearCredito(body, req.user->rol == "cobrador" ? req.user->id : std::string());
        // row is its own Json value, so only the response loses entregado.
        row.erase("entregado");
        return Response::json(row, nuevo ? 201 : 200);
    });

    c.route("POST", "/creditos/([^/]+)/anular", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const std::string id = req.captures[1];
        Json* k = n.creditos.find(id);
        if (!k)
            return Response::error(404, "credito-no-existe", "El crédito no existe.");
        // An annulled credit is refused before the motivo is read, so a repeated annul gets 409
        // rather than 400.
        if ((*k)["estado"] == "anulado")
            return Response::error(409, "credito-anulado", "El crédito ya está anulado.");
        const std::string m = motivo(req.json());
        // Payments whose anulado_en is null are still live, and any of them blocks the annul; two
        // give the message "tiene 2 pago(s)".
        int vivos = 0;
        for (const auto& f : n.pagos.filas())
            if (f.row["credito_id"] == id && f.row["anulado_en"].is_null())
                ++vivos;
        if (vivos > 0)
            return Response::error(409, "tiene-pagos",
                                   "Este crédito tiene " + std::to_string(vivos) +
                                       " pago(s). Anúlelos o elimínelos primero.");
        (*k)["estado"] = "anulado";
        (*k)["motivo_anulacion"] = m;
        n.creditos.touch(id, n.next());
        // When the credit has a collector, an "anulacion" movement is recorded with n.hoy(), the
        // credit's entregado amount (0 if absent), the motivo and the credit id.
        if (auto cobrador = n.cobradorDeCredito(id))
            n.movimiento(*cobrador, n.hoy(), "anulacion", k->value("entregado", std::int64_t(0)), Json(m),
                         Json(id));
        // A renewal gives the earlier credit back its balance.
        if ((*k)["credito_anterior_id"].is_string()) {
            const std::string anterior = (*k)["credito_anterior_id"].get<std::string>();
            // Every live renovacion payment on the earlier credit is annulled now and given a new
            // seq.
            for (auto& f : n.pagos.filas())
                if (f.row["credito_id"] == anterior && f.row["medio"] == "renovacion" &&
                    f.row["anulado_en"].is_null()) {
                    f.row["anulado_en"] = n.ahora();
                    f.row["motivo_anulacion"] = "Renovación anulada";
                    f.seq = n.next();
                }
            // The earlier credit goes back to activo only if it is still renovado, and
            // revisarEstado then runs on it either way.
            if (Json* viejo = n.creditos.find(anterior); viejo && (*viejo)["estado"] == "renovado") {
                (*viejo)["estado"] = "activo";
                n.creditos.touch(anterior, n.next());
            }
            n.revisarEstado(anterior);
        }
        return Response::empty();
    });

    c.route("POST", "/creditos/([^/]+)/congelar", [](Negocio& n, const Request& req) {
        administrador(req);
        const std::string id = req.captures[1];
        Json* k = activo(n, id);
        if ((*k)["congelado_desde"].is_string())
            return Response::error(409, "ya-congelado", "El crédito ya está congelado.");
        const Json body = req.json();
        const std::string m = motivo(body);
        const std::string fecha = texto(body, "fecha").value_or(n.hoy());
        try {
            // An ArgumentError from dayNumber is answered below as 400. The date must lie between
            // fecha_inicio and today inclusive; a credit without fecha_inicio uses fecha itself,
            // so that bound passes.
            if (dayNumber(fecha) > dayNumber(n.hoy()))
                return Response::error(400, "fecha-futura", "La fecha no puede ser futura.");
            if (dayNumber(fecha) < dayNumber(k->value("fecha_inicio", fecha)))
                return Response::error(400, "fecha-invalida", "La fecha es anterior al préstamo.");
        } catch (const ArgumentError&) {
            return Response::error(400, "fecha-invalida", "La fecha no es válida.");
        }
        (*k)["congelado_desde"] = fecha;
        (*k)["motivo_congelado"] = m;
        n.creditos.touch(id, n.next());
        return Response::json(Json{{"estadoCuenta", n.estadoCuenta(id)}});
    });

    c.route("POST", "/creditos/([^/]+)/descongelar", [](Negocio& n, const Request& req) {
        administrador(req);
        const std::string id = req.captures[1];
        Json* k = activo(n, id);
        if (!(*k)["congelado_desde"].is_string())
            return Response::error(409, "no-congelado", "El crédito no está congelado.");
        (*k)["congelado_desde"] = nullptr;
        (*k)["motivo_congelado"] = nullptr;
        n.creditos.touch(id, n.next());
        // Both freeze fields are nulled before revisarEstado, so the state check sees an unfrozen
        // credit.
        n.revisarEstado(id);
        return Response::empty();
    });

    c.route("POST", "/creditos/([^/]+)/ajustar", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const std::string id = req.captures[1];
        activo(n, id);
        const Json body = req.json();
        // Read before the adjustment exists, so s.balance is the balance before it.
        const CreditStatus s = n.estado(id);
        std::string tipo;
        std::int64_t antes = 0, nuevo = 0;
        // Accepts only a non-negative integer under key; anything else throws 400.
        auto valor = [&](const char* key) {
            if (!body.contains(key) || !body[key].is_number_integer() || body[key].get<std::int64_t>() < 0)
                throw Rechazo{400, "valor-invalido", "Escriba un valor válido."};
            return body[key].get<std::int64_t>();
        };
        // Only the first key present is used, in the order nuevoSaldo, nuevoCapital,
        // nuevoInteresMes; any later one in the same body is ignored.
        if (body.contains("nuevoSaldo")) {
            tipo = "total";
            antes = s.balance;
            nuevo = valor("nuevoSaldo");
        } else if (body.contains("nuevoCapital")) {
            // An empty capitalPending means the credit does not keep its capital apart, so there
            // is nothing to adjust.
            if (!s.capitalPending)
                return Response::error(409, "sin-capital", "Este crédito no separa el capital.");
            tipo = "capital";
            antes = *s.capitalPending;
            nuevo = valor("nuevoCapital");
        } else if (body.contains("nuevoInteresMes")) {
            const Json e = n.estadoCuenta(id);
            std::optional<std::int64_t> mes;
            // The month's interest is the frozen interestPending when estadoCuenta has a frozen
            // object. Otherwise it is the last installment's pending amount, if the credit
            // isQuieto.
            if (e["frozen"].is_object())
                mes = e["frozen"]["interestPending"].get<std::int64_t>();
            else if (!s.installments.empty() && s.isQuieto())
                mes = s.installments.back().pending;
            if (!mes)
                return Response::error(409, "sin-interes", "Este crédito no tiene interés del mes.");
            tipo = "interes";
            antes = *mes;
            nuevo = valor("nuevoInteresMes");
        } else {
            return Response::error(400, "valor-invalido", "Escriba el nuevo valor.");
        }
        if (nuevo == antes)
            return Response::error(400, "sin-cambio", "El valor nuevo es igual al actual.");
        const std::string hoy = n.hoy();
        // orden numbers today's adjustments of this credit from 1; with two already dated today,
        // this one gets 3.
        int orden = 1;
        for (const auto& f : n.ajustes.filas())
            if (f.row["credito_id"] == id && f.row["fecha"] == hoy)
                ++orden;
        // Checked: a change beyond 64 bits is refused, never stored wrapped.
        const std::int64_t delta = money::sub(nuevo, antes);
        const std::string ajusteId = n.nuevoId("a-");
        const Json m = textoONull(body, "motivo");
        // saldo_despues starts equal to saldo_antes and is replaced once the balance is recomputed
        // with this row present. A total adjustment keeps valor_antes and valor_despues null.
        n.ajustes.put(Json{{"id", ajusteId},
                           {"credito_id", id},
                           {"fecha", hoy},
                           {"delta", delta},
                           {"orden", orden},
                           {"tipo", tipo},
                           {"version", 1},
                           {"valor_antes", tipo == "total" ? Json(nullptr) : Json(antes)},
                           {"valor_despues", tipo == "total" ? Json(nullptr) : Json(nuevo)},
                           {"saldo_antes", s.balance},
                           {"saldo_despues", s.balance},
                           {"motivo", m.is_null() ? Json("Sin motivo") : m},
                           {"por", n.nombreUsuario(req.user->id)}},
                      n.next());
        // If recomputing throws, the new adjustment is erased and the exception rethrown, so no
        // adjustment stays stored with an unmeasured saldo_despues.
        try {
            const std::int64_t despues = n.estado(id).balance;
            n.ajustes.find(ajusteId)->operator[]("saldo_despues") = despues;
        } catch (...) {
            n.ajustes.erase(ajusteId);
            throw;
        }
        n.creditos.touch(id, n.next());
        n.revisarEstado(id);
        return Response::json(Json{{"antes", antes}, {"despues", nuevo}});
    });
}

} // namespace tamarel::devserver
