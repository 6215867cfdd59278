/*
 * Registers the collector's sync routes: a pull from a numeric cursor, one day's cash box, and the
 * push of expenses, which answers 201 for an unknown id and 200 for a known one.
 */
#include <string>

#include "domain/schedule.h"
#include "rutas.h"

// The collector's road: the pull, the own cash box and the pushes of expenses.
namespace tamarel::devserver {

using test::Request;
using test::Response;

void rutasSync(Contexto& c) {
    c.route("GET", "/sync", [](Negocio& n, const Request& req) {
        std::int64_t desde = 0;
        if (auto d = req.param("desde"); d && !d->empty()) {
            try {
                std::size_t used = 0;
                desde = std::stoll(*d, &used);
                // stoll stops at the first non-digit, so "12x" parses as 12 with used 2 and is
                // refused; values out of range throw and are refused too.
                if (used != d->size())
                    throw std::invalid_argument("cursor");
            } catch (const std::exception&) {
                return Response::error(400, "cursor-invalido", "El cursor de sincronización no es válido.");
            }
        }
        return Response::json(n.pull(desde, *req.user));
    });

    c.route("GET", "/caja", [](Negocio& n, const Request& req) {
        std::string cobrador = req.user->id;
        // Asking for another collector's box needs the owner; without cobradorId the caller's own
        // box is read.
        if (auto pedido = req.param("cobradorId")) {
            soloDueno(req);
            cobrador = *pedido;
        }
        std::string fecha = req.param("fecha").value_or(n.hoy());
        try {
            // Called only to validate the date; the day number is discarded.
            dayNumber(fecha);
        } catch (const std::exception&) {
            return Response::error(400, "fecha-invalida", "La fecha no es válida.");
        }
        return Response::json(n.caja(cobrador, fecha));
    });

    c.route("POST", "/gastos", [](Negocio& n, const Request& req) {
        const bool nuevo = !n.gastos.find(texto(req.json(), "id").value_or(""));
        Json row = n.registrarGasto(req.json(), req.user->rol == "cobrador" ? req.user->id : std::string());
        return Response::json(row, nuevo ? 201 : 200);
    });
}

} // namespace tamarel::devserver
