/*
 * Serves the owner's business-wide actions: reading the business and its capital, switching the
 * work mode, listing collectors who have not closed today, and resetting or deleting the business.
 * Reset and deletion both pass revisarClave, which requires an exact confirmation word and the
 * owner's password in the JSON body. Both then call reiniciar on the business and remove accounts
 * from the server.
 */
#include "rutas.h"

// The business itself: its work mode, capital, open cash boxes, reset and deletion.
namespace tamarel::devserver {

using test::Request;
using test::Response;

namespace {

// The owner's password, checked before a reset or a deletion.
void revisarClave(Negocio& n, const Request& req, const char* palabra) {
    // The word is checked before the password. A wrong word throws Rechazo with 400, and a wrong
    // or missing password throws Rechazo with 403.
    soloDueno(req);
    const Json body = req.json();
    if (!body.is_object() || !body.contains("confirmacion") || body["confirmacion"] != palabra)
        throw Rechazo{400, "confirmacion-invalida", std::string("Escriba ") + palabra + " para confirmar."};
    // The password must be a string equal to the one stored in claves under the calling user's id.
    if (!body.contains("clave") || !body["clave"].is_string() || body["clave"] != n.claves[req.user->id])
        throw Rechazo{403, "clave-incorrecta", "La clave no es correcta."};
}

} // namespace

void rutasNegocio(Contexto& c) {
    c.route("GET", "/negocio", [](Negocio& n, const Request&) {
        return Response::json(
            Json{{"id", Negocio::kNegocioId}, {"nombre", n.nombre}, {"trabajaSolo", n.trabajaSolo}});
    });

    c.route("PATCH", "/negocio/modo", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const Json body = req.json();
        if (!body.is_object() || !body.contains("trabajaSolo") || !body["trabajaSolo"].is_boolean())
            return Response::error(400, "modo-invalido", "Falta la forma de trabajo.");
        n.trabajaSolo = body["trabajaSolo"].get<bool>();
        n.next(); // the next pull carries the new mode
        return Response::json(Json{{"trabajaSolo", n.trabajaSolo}});
    });

    c.route("GET", "/capital", [](Negocio& n, const Request&) { return Response::json(n.capital()); });

    // Lists active collectors who have no closing recorded under today's date.
    c.route("GET", "/cierres/pendientes", [](Negocio& n, const Request& req) {
        soloDueno(req);
        Json lista = Json::array();
        const std::string hoy = n.hoy();
        for (const auto& f : n.usuarios.filas()) {
            // A user without activo counts as inactive.
            if (f.row["rol"] != "cobrador" || !f.row.value("activo", false))
                continue;
            const std::string id = f.row["id"].get<std::string>();
            auto c = n.cierres.find(id);
            if (c != n.cierres.end() && c->second.count(hoy))
                continue;
            lista.push_back(Json{{"id", id}, {"nombre", f.row["nombre"]}});
        }
        return Response::json(lista);
    });

    // The contract names the two words; the demo keeps the owner's account in both cases until
    // the program restarts it.
    c.route("POST", "/negocio/reiniciar", [server = &c.server](Negocio& n, const Request& req) {
        // Owners are kept. The other usernames are gathered first, then each is removed from the
        // server and from the users table, so erase_if never changes the table while it is being
        // iterated.
        revisarClave(n, req, "BORRAR TODO");
        n.reiniciar();
        std::vector<std::string> fuera;
        for (const auto& f : n.usuarios.filas())
            if (f.row["rol"] != "dueno")
                fuera.push_back(f.row["usuario"].get<std::string>());
        for (const auto& usuario : fuera) {
            server->deleteAccount(usuario);
            std::erase_if(n.usuarios.filas(),
                          [&](const Tabla::Fila& f) { return f.row["usuario"] == usuario; });
        }
        n.next();
        return Response::empty();
    });

    c.route("POST", "/negocio/eliminar", [server = &c.server](Negocio& n, const Request& req) {
        revisarClave(n, req, "ELIMINAR");
        // Every account is deleted, the owner's included, before the business is reset and marked
        // borrado.
        for (const auto& f : n.usuarios.filas())
            server->deleteAccount(f.row["usuario"].get<std::string>());
        n.reiniciar();
        n.borrado = true;
        return Response::empty();
    });
}

} // namespace tamarel::devserver
