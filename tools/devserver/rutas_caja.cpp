/*
 * Serves the owner's edits to each collector's cash box, which Negocio::movimientos keeps by
 * collector and then date: new hand-overs and adjustments, their deletion and correction, the
 * day's closing and its redo, and the view, edit, deletion and correction of expenses. A
 * correction never changes an amount in place. It marks the row corregido and posts a cancelling
 * movement on the same day whose referencia_id names it, plus an optional new movement. Every
 * handler runs under the business lock through Contexto::route and calls soloDueno first. Each
 * handler checks its input before it changes anything, raising Rechazo or answering an error.
 */
#include "domain/schedule.h"
#include "rutas.h"

// The owner's side of each collector's cash box: hand-overs and adjustments, their corrections and
// deletions, the day's closing and its redo, and the expenses that collectors recorded.
namespace tamarel::devserver {

using test::Request;
using test::Response;

namespace {

// Reads an integer field; a missing key, or a value that is not a JSON integer such as 1.5 or
// "100", gives the fallback.
std::int64_t enteroDe(const Json& row, const char* key, std::int64_t fallback = 0) {
    auto it = row.find(key);
    return it != row.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

// Reads a text field, giving an empty string when the key is missing or holds anything but text,
// so comparisons against ids never throw.
std::string cadenaDe(const Json& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Where a cash movement sits: its collector, its day, and pointers into that day's vector and to
// the movement itself. The pointers hold only until that day's vector changes, so a handler uses
// them before it adds or erases movements there.
struct Lugar {
    std::string cobrador;
    std::string fecha;
    std::vector<Json>* dia = nullptr;
    Json* mov = nullptr;
};

// Walks every collector, then every day in date order, and returns the first movement whose id
// matches, or none.
std::optional<Lugar> buscarMovimiento(Negocio& n, const std::string& id) {
    for (auto& [cobrador, dias] : n.movimientos)
        for (auto& [fecha, movs] : dias)
            for (auto& m : movs)
                if (cadenaDe(m, "id") == id)
                    return Lugar{cobrador, fecha, &movs, &m};
    return std::nullopt;
}

// The date a request names, or today when it names none. A date must have ten characters and not
// fall after today; the size check runs first, so dayNumber only parses ten-character text.
std::string fechaPedida(const Negocio& n, const Json& body) {
    const std::string fecha = texto(body, "fecha").value_or(n.hoy());
    // Any failure of dayNumber becomes the generic invalid-date refusal, while the future-date
    // Rechazo is rethrown first so its own message is kept.
    try {
        if (fecha.size() != 10 || dayNumber(fecha) > dayNumber(n.hoy()))
            throw Rechazo{400, "fecha-invalida", "La fecha no puede ser futura."};
    } catch (const Rechazo&) {
        throw;
    } catch (...) {
        throw Rechazo{400, "fecha-invalida", "La fecha no es válida."};
    }
    return fecha;
}

// The correction reason is required and must not be empty once texto has trimmed it.
std::string motivoPedido(const Json& body) {
    auto motivo = texto(body, "motivo");
    if (!motivo || motivo->empty())
        throw Rechazo{400, "motivo-requerido", "Escriba el motivo de la corrección."};
    return *motivo;
}

// The owner's typed new amount, when there is one.
std::optional<std::int64_t> montoNuevo(const Json& body) {
    // Absent or null means no replacement amount; a zero or non-integer amount is refused.
    // Negative amounts pass here, and each caller decides whether its type allows them.
    if (!body.contains("montoNuevo") || body["montoNuevo"].is_null())
        return std::nullopt;
    if (!body["montoNuevo"].is_number_integer() || body["montoNuevo"].get<std::int64_t>() == 0)
        throw Rechazo{400, "monto-invalido", "El monto correcto no es válido."};
    return body["montoNuevo"].get<std::int64_t>();
}

// Finds an expense that can still be changed: a missing one gives 404, and one with anulado_en
// already set gives 409, so an expense is annulled at most once.
Json* gastoVivo(Negocio& n, const std::string& id) {
    Json* g = n.gastos.find(id);
    if (!g)
        throw Rechazo{404, "gasto-no-existe", "El gasto no existe."};
    if (!g->value("anulado_en", Json(nullptr)).is_null())
        throw Rechazo{409, "gasto-anulado", "Este gasto ya fue corregido antes."};
    return g;
}

} // namespace

void rutasCaja(Contexto& c) {
    // Adds a base, entrega or ajuste to a collector's day. An amount of zero is refused, and only
    // an ajuste may be negative. An entrega is stored negative, as money leaving the box: an
    // entrega of 50000 is stored as -50000.
    c.route("POST", "/caja/movimientos", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const Json body = req.json();
        const std::string cobrador = texto(body, "cobradorId").value_or("");
        const Json* u = n.usuarios.find(cobrador);
        if (!u || cadenaDe(*u, "rol") != "cobrador")
            return Response::error(404, "cobrador-no-existe", "El cobrador no existe.");
        const std::string tipo = texto(body, "tipo").value_or("");
        if (tipo != "base" && tipo != "entrega" && tipo != "ajuste")
            return Response::error(400, "tipo-invalido", "El tipo de movimiento no es válido.");
        std::int64_t monto = enteroDe(body, "monto");
        if (monto == 0 || (tipo != "ajuste" && monto < 0))
            return Response::error(400, "monto-invalido", "Escriba el monto.");
        if (tipo == "entrega")
            monto = -monto;
        const std::string fecha = fechaPedida(n, body);
        // The reply reads the new row as the last movement of that collector's day, so this relies
        // on movimiento appending it there.
        n.movimiento(cobrador, fecha, tipo, monto, textoONull(body, "nota"), nullptr);
        n.next();
        return Response::json(n.movimientos[cobrador][fecha].back(), 201);
    });

    // Deletes a base, entrega or ajuste; other types, such as the movements of expenses, are
    // refused here.
    c.route("POST", "/caja/movimientos/([^/]+)/eliminar", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const std::string id = req.captures[1];
        auto lugar = buscarMovimiento(n, id);
        if (!lugar)
            return Response::error(404, "movimiento-no-existe", "El movimiento no existe.");
        const std::string tipo = cadenaDe(*lugar->mov, "tipo");
        if (tipo != "base" && tipo != "entrega" && tipo != "ajuste")
            return Response::error(409, "no-borrable", "Ese movimiento no se elimina desde la caja.");
        // A cancelling half gone gives its movement back; a movement gone takes its half along.
        const std::string referencia = cadenaDe(*lugar->mov, "referencia_id");
        // Deleting the cancelling half of a correction clears corregido on the movement it named,
        // so that movement can be corrected again.
        if (tipo == "ajuste" && !referencia.empty())
            if (auto corregido = buscarMovimiento(n, referencia))
                (*corregido->mov)["corregido"] = false;
        // Only the movement's own day is searched for its cancelling half, which is enough because
        // corregir posts that half on the same day as the movement.
        std::erase_if(*lugar->dia, [&](const Json& m) {
            return cadenaDe(m, "id") == id ||
                   (cadenaDe(m, "tipo") == "ajuste" && cadenaDe(m, "referencia_id") == id);
        });
        n.next();
        return Response::empty();
    });

    // Corrects a base, an entrega or a free ajuste, once. A correction ajuste (one with
    // referencia_id) and a movement already corregido are refused.
    c.route("POST", "/caja/movimientos/([^/]+)/corregir", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const Json body = req.json();
        auto lugar = buscarMovimiento(n, req.captures[1]);
        if (!lugar)
            return Response::error(404, "movimiento-no-existe", "El movimiento no existe.");
        Json& m = *lugar->mov;
        const std::string tipo = cadenaDe(m, "tipo");
        const bool libre = cadenaDe(m, "referencia_id").empty();
        if (m.value("corregido", false) ||
            !(tipo == "base" || tipo == "entrega" || (tipo == "ajuste" && libre)))
            return Response::error(409, "no-corregible", "Ese movimiento no se puede corregir.");
        // Both reads may throw Rechazo; they run before corregido is set, so a refused request
        // leaves the box unchanged.
        const std::string motivo = motivoPedido(body);
        const auto nuevo = montoNuevo(body);
        if (nuevo && tipo != "ajuste" && *nuevo < 0)
            return Response::error(400, "monto-invalido", "El monto correcto no es válido.");
        m["corregido"] = true;
        const std::int64_t monto = enteroDe(m, "monto");
        const std::string id = cadenaDe(m, "id");
        const std::string cobrador = lugar->cobrador;
        // The cancelling ajuste goes on the original day with the opposite sign, so that day's
        // balance returns to what it was: an entrega stored as -50000 gets an ajuste of +50000. A
        // montoNuevo of 40000 then posts a new entrega of -40000 on today's date, with the reason
        // as its note and no referencia, so deleting the ajuste does not take it along.
        n.movimiento(cobrador, lugar->fecha, "ajuste", -monto, Json("Corrección: " + motivo), Json(id));
        if (nuevo)
            n.movimiento(cobrador, n.hoy(), tipo, tipo == "entrega" ? -*nuevo : *nuevo, Json(motivo),
                         nullptr);
        n.next();
        return Response::empty();
    });

    // Closes one collector's day once: a second closing for the same collector and date answers
    // 409, and /rehacer changes an existing one.
    c.route("POST", "/cierres", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const Json body = req.json();
        const std::string cobrador = texto(body, "cobradorId").value_or("");
        const Json* u = n.usuarios.find(cobrador);
        if (!u || cadenaDe(*u, "rol") != "cobrador")
            return Response::error(404, "cobrador-no-existe", "El cobrador no existe.");
        const std::string fecha = fechaPedida(n, body);
        if (!body.contains("contado") || !body["contado"].is_number_integer() ||
            enteroDe(body, "contado") < 0)
            return Response::error(400, "monto-invalido", "Escriba el dinero contado.");
        if (n.cierres[cobrador].count(fecha))
            return Response::error(409, "caja-cerrada", "La caja de ese día ya está cerrada.");
        // The expected cash is the box's saldoFinal for that day. The difference is counted minus
        // expected and is refused if it overflows: counting 300000 against an expected 320000
        // stores -20000.
        const std::int64_t esperado = enteroDe(n.caja(cobrador, fecha), "saldoFinal");
        std::int64_t diferencia = 0;
        if (__builtin_sub_overflow(enteroDe(body, "contado"), esperado, &diferencia))
            return Response::error(400, "monto-invalido", "El valor contado no es válido.");
        Json cierre{{"id", n.nuevoId("ci-")},
                    {"esperado", esperado},
                    {"contado", enteroDe(body, "contado")},
                    {"diferencia", diferencia},
                    {"cerrado_por", n.nombreUsuario(req.user->id)}};
        n.cierres[cobrador][fecha] = cierre;
        n.next();
        return Response::json(cierre, 201);
    });

    // Redoes a closing found by id across all collectors and days. The body is checked only once
    // the closing is found, so an unknown id answers 404 whatever the body holds.
    c.route("POST", "/cierres/([^/]+)/rehacer", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const Json body = req.json();
        for (auto& [cobrador, dias] : n.cierres)
            for (auto& [fecha, cierre] : dias) {
                if (cadenaDe(cierre, "id") != req.captures[1])
                    continue;
                if (!body.contains("contado") || !body["contado"].is_number_integer() ||
                    enteroDe(body, "contado") < 0)
                    return Response::error(400, "monto-invalido", "Escriba el dinero contado.");
                auto motivo = texto(body, "motivo");
                if (!motivo || motivo->empty())
                    return Response::error(400, "motivo-requerido", "Escriba por qué rehace el cierre.");
                // The expected amount is read again from the box, so movements added to that day
                // since the first closing count; the closing keeps its id and its place.
                const std::int64_t esperado = enteroDe(n.caja(cobrador, fecha), "saldoFinal");
                std::int64_t diferencia = 0;
                if (__builtin_sub_overflow(enteroDe(body, "contado"), esperado, &diferencia))
                    return Response::error(400, "monto-invalido", "El valor contado no es válido.");
                cierre["esperado"] = esperado;
                cierre["contado"] = enteroDe(body, "contado");
                cierre["diferencia"] = diferencia;
                cierre["cerrado_por"] = n.nombreUsuario(req.user->id);
                n.next();
                return Response::json(cierre);
            }
        return Response::error(404, "cierre-no-existe", "El cierre no existe.");
    });

    // Shows any stored expense, annulled ones included, with anulado_en telling which; the
    // collector's id is turned into a name.
    c.route("GET", "/gastos/([^/]+)", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const Json* g = n.gastos.find(req.captures[1]);
        if (!g)
            return Response::error(404, "gasto-no-existe", "El gasto no existe.");
        return Response::json(Json{{"id", (*g)["id"]},
                                   {"categoria", g->value("categoria", Json(nullptr))},
                                   {"monto", enteroDe(*g, "monto")},
                                   {"fecha", (*g)["fecha"]},
                                   {"cobrador", n.nombreUsuario(cadenaDe(*g, "cobrador_id"))},
                                   {"nota", g->value("nota", Json(nullptr))},
                                   {"anulado_en", g->value("anulado_en", Json(nullptr))}});
    });

    // Edits a live expense in place. The old date is read before the row changes, because the
    // matching box movement is looked up on that day.
    c.route("POST", "/gastos/([^/]+)/editar", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const Json body = req.json();
        const std::string id = req.captures[1];
        Json* g = gastoVivo(n, id);
        const std::int64_t monto = enteroDe(body, "monto");
        if (monto < 1)
            return Response::error(400, "monto-invalido", "Escriba el monto del gasto.");
        auto categoria = texto(body, "categoria");
        if (!categoria || categoria->empty())
            return Response::error(400, "categoria-requerida", "Elija la categoría del gasto.");
        const std::string fecha = fechaPedida(n, body);
        const std::string antes = cadenaDe(*g, "fecha");
        (*g)["monto"] = monto;
        (*g)["categoria"] = *categoria;
        (*g)["fecha"] = fecha;
        (*g)["nota"] = textoONull(body, "nota");
        n.gastos.touch(id, n.next());
        // Its movement follows it, to its new day when the date changed.
        const std::string cobrador = cadenaDe(*g, "cobrador_id");
        // An expense without a collector has no box movement to follow.
        if (cobrador.empty())
            return Response::empty();
        auto& dias = n.movimientos[cobrador];
        Json mov;
        // The box movement is the gasto entry whose referencia_id is this expense. It gets the new
        // amount, negative as money out of the box, and the category as its note.
        for (auto& m : dias[antes])
            if (cadenaDe(m, "tipo") == "gasto" && cadenaDe(m, "referencia_id") == id) {
                m["monto"] = -monto;
                m["nota"] = *categoria;
                mov = m;
            }
        // When the date changed, the updated copy moves to the new day and the old day's entry is
        // removed.
        if (antes != fecha && !mov.is_null()) {
            std::erase_if(dias[antes], [&](const Json& m) {
                return cadenaDe(m, "tipo") == "gasto" && cadenaDe(m, "referencia_id") == id;
            });
            dias[fecha].push_back(mov);
        }
        return Response::empty();
    });

    // Deleting an expense removes every box movement, on any collector and day, whose
    // referencia_id is its id, so its gasto entry and any anulacion that cancelled it both go with
    // it.
    c.route("POST", "/gastos/([^/]+)/eliminar", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const std::string id = req.captures[1];
        if (!n.gastos.find(id))
            return Response::error(404, "gasto-no-existe", "El gasto no existe.");
        for (auto& [cobrador, dias] : n.movimientos)
            for (auto& [dia, movs] : dias)
                std::erase_if(movs, [&](const Json& m) { return cadenaDe(m, "referencia_id") == id; });
        n.gastos.erase(id);
        n.eliminado("gasto", id);
        return Response::empty();
    });

    // Annuls a live expense instead of changing it. It stamps anulado_en, marks the expense's
    // gasto movement corregido and posts an anulacion of the positive amount on the expense's own
    // day, which cancels it: a 20000 expense stored as -20000 is met by +20000.
    c.route("POST", "/gastos/([^/]+)/corregir", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const Json body = req.json();
        const std::string id = req.captures[1];
        Json* g = gastoVivo(n, id);
        const std::string motivo = motivoPedido(body);
        const auto nuevo = montoNuevo(body);
        if (nuevo && *nuevo < 0)
            return Response::error(400, "monto-invalido", "El monto correcto no es válido.");
        (*g)["anulado_en"] = n.ahora();
        n.gastos.touch(id, n.next());
        // A copy is kept because registrarGasto below stores a new row in the same table, which
        // may move the row g points into.
        const Json gasto = *g;
        const std::string cobrador = cadenaDe(gasto, "cobrador_id");
        if (!cobrador.empty()) {
            for (auto& m : n.movimientos[cobrador][cadenaDe(gasto, "fecha")])
                if (cadenaDe(m, "tipo") == "gasto" && cadenaDe(m, "referencia_id") == id)
                    m["corregido"] = true;
            n.movimiento(cobrador, cadenaDe(gasto, "fecha"), "anulacion", enteroDe(gasto, "monto"),
                         Json(motivo), Json(id));
        }
        // A replacement amount becomes a new expense with a fresh id, keeping the category, date,
        // note and collector of the annulled one.
        if (nuevo)
            n.registrarGasto(Json{{"id", n.nuevoId("g-")},
                                  {"categoria", gasto.value("categoria", Json(nullptr))},
                                  {"fecha", gasto["fecha"]},
                                  {"monto", *nuevo},
                                  {"nota", gasto.value("nota", Json(nullptr))}},
                             cobrador);
        return Response::empty();
    });
}

} // namespace tamarel::devserver
