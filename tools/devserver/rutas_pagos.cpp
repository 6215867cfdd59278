/*
 * Registers the payment routes: recording a payment, annulling it and deleting it. Recording hands
 * the body to registrarPago and answers 201 when the id was unknown before the call, 200
 * otherwise. Annulling stamps time and reason on the row, counters a cash payment in its
 * collector's box and re-evaluates the credit. Deleting strips every cash movement that refers to
 * the payment, erases the row, logs the deletion and re-evaluates the credit.
 */
#include "rutas.h"

// Payments: the collector's pushes, the owner's office payments, annulments and deletions.
namespace tamarel::devserver {

using test::Request;
using test::Response;

void rutasPagos(Contexto& c) {
    c.route("POST", "/pagos", [](Negocio& n, const Request& req) {
        // Looked up before registrarPago, because after the call the row may exist and every push
        // would read as a repeat.
        const bool nuevo = !n.pagos.find(texto(req.json(), "id").value_or(""));
        return Response::json(n.registrarPago(req.json(), req.user->id), nuevo ? 201 : 200);
    });

    c.route("POST", "/pagos/([^/]+)/anular", [](Negocio& n, const Request& req) {
        if (!req.user || req.user->rol == "cobrador")
            return Response::error(403, "sin-permiso", "Solo el dueño del negocio puede hacer esto.");
        const std::string id = req.captures[1];
        Json* p = n.pagos.find(id);
        if (!p)
            return Response::error(404, "pago-no-existe", "El pago no existe.");
        // The checks run in this order, so an already annulled payment answers 409 even when no
        // reason was sent.
        if (!(*p)["anulado_en"].is_null())
            return Response::error(409, "pago-anulado", "El pago ya está anulado.");
        if ((*p)["medio"] == "renovacion")
            return Response::error(409, "pago-renovacion", "El pago de una renovación no se anula.");
        auto motivo = texto(req.json(), "motivo");
        if (!motivo || motivo->size() < 3)
            return Response::error(400, "motivo-requerido", "Escriba el motivo (mínimo 3 letras).");
        (*p)["anulado_en"] = n.ahora();
        (*p)["motivo_anulacion"] = *motivo;
        n.pagos.touch(id, n.next());
        // Only cash with a named collector touches a box: a 12000 payment posts -12000 as an
        // anulacion on today's date, not on the payment's date.
        if ((*p)["medio"] == "efectivo" && (*p)["cobrador_id"].is_string()) {
            const std::string cobrador = (*p)["cobrador_id"].get<std::string>();
            if (n.movimientos.count(cobrador))
                n.movimiento(cobrador, n.hoy(), "anulacion", -(*p)["monto"].get<std::int64_t>(),
                             Json(*motivo), Json(id));
        }
        n.revisarEstado((*p)["credito_id"].get<std::string>());
        return Response::empty();
    });

    c.route("POST", "/pagos/([^/]+)/eliminar", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const std::string id = req.captures[1];
        const Json* p = n.pagos.find(id);
        if (!p)
            return Response::error(404, "pago-no-existe", "El pago no existe.");
        // Copied before the row is erased, since revisarEstado still needs it afterwards.
        const std::string credito = (*p)["credito_id"].get<std::string>();
        // Gone from the cash box as if it had never been registered.
        for (auto& [cobrador, dias] : n.movimientos)
            for (auto& [dia, movs] : dias)
                std::erase_if(movs, [&](const Json& m) { return m["referencia_id"] == id; });
        n.pagos.erase(id);
        n.eliminado("pago", id);
        n.revisarEstado(credito);
        return Response::empty();
    });
}

} // namespace tamarel::devserver
