/*
 * Registers the client handlers on a Contexto: an accent- and case-insensitive listing, creation,
 * a bulk move between routes, owner-only edits and a deletion that cascades through the client's
 * credits. Each handler works on the shared Negocio tables, and every write to a client is
 * followed by a touch with a fresh n.next() value. The edit builds a copy of the row and writes it
 * back only after every check has passed.
 */
#include <QString>

#include "rutas.h"

// The clients: search, the collector's and the owner's new client, edits, activation, moves
// between routes and deletion with everything under the client.
namespace tamarel::devserver {

using test::Request;
using test::Response;

namespace {

// Lower case without accents, so that "munoz" finds "Muñoz".
QString plano(const QString& texto) {
    // Decomposition form D splits a letter such as ñ into n plus a combining tilde, and the loop
    // then drops the non-spacing marks, so "Muñoz" becomes "munoz".
    QString d = texto.normalized(QString::NormalizationForm_D).toLower();
    QString out;
    for (QChar ch : d)
        if (ch.category() != QChar::Mark_NonSpacing)
            out += ch;
    return out;
}

// Expects buscado already passed through plano. Only nombre and documento are tried, missing or
// non-string ones are skipped, and a substring match on either is enough.
bool coincide(const Json& cliente, const QString& buscado) {
    for (const char* key : {"nombre", "documento"})
        if (cliente.contains(key) && cliente[key].is_string() &&
            plano(QString::fromStdString(cliente[key].get<std::string>())).contains(buscado))
            return true;
    return false;
}

// Scans every credit and returns true at the first one that belongs to the client and has estado
// "activo".
bool tieneCreditoActivo(const Negocio& n, const std::string& clienteId) {
    for (const auto& f : n.creditos.filas())
        if (f.row["cliente_id"] == clienteId && f.row["estado"] == "activo")
            return true;
    return false;
}

} // namespace

void rutasClientes(Contexto& c) {
    c.route("GET", "/clientes", [](Negocio& n, const Request& req) {
        // A missing or blank q becomes an empty string, which lists every client unfiltered.
        const QString buscado = plano(QString::fromStdString(req.param("q").value_or("")).trimmed());
        Json lista = Json::array();
        for (const auto& f : n.clientes.filas())
            if (buscado.isEmpty() || coincide(f.row, buscado))
                lista.push_back(f.row);
        return Response::json(lista);
    });

    c.route("POST", "/clientes", [](Negocio& n, const Request& req) {
        // Checked before crearCliente runs, because afterwards the row exists: 201 when the id was
        // unknown, 200 when a client with that id was already there.
        const bool nuevo = !n.clientes.find(texto(req.json(), "id").value_or(""));
        return Response::json(n.crearCliente(req.json()), nuevo ? 201 : 200);
    });

    c.route("POST", "/clientes/mover", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const Json body = req.json();
        if (!body.is_object() || !body.contains("ids") || !body["ids"].is_array())
            return Response::error(400, "datos-invalidos", "Faltan los clientes que se pasan.");
        // A missing or null rutaId leaves ruta null, so the listed clients are detached from any
        // route.
        Json ruta = body.contains("rutaId") ? body["rutaId"] : Json(nullptr);
        if (!ruta.is_null()) {
            // A non-string rutaId is answered like an unknown route, and a route without an activo
            // field counts as inactive.
            const Json* r = ruta.is_string() ? n.rutas.find(ruta.get<std::string>()) : nullptr;
            if (!r)
                return Response::error(404, "ruta-no-existe", "La ruta no existe.");
            if (!(*r).value("activo", false))
                return Response::error(409, "ruta-inactiva", "La ruta está desactivada.");
        }
        int movidos = 0;
        // Unknown or non-string ids are skipped without error and not counted. A repeated id is
        // moved and counted again, so ids ["c1","x","c1"] with only c1 existing give movidos 2.
        for (const auto& id : body["ids"]) {
            Json* cliente = id.is_string() ? n.clientes.find(id.get<std::string>()) : nullptr;
            if (!cliente)
                continue;
            (*cliente)["ruta_id"] = ruta;
            n.clientes.touch(id.get<std::string>(), n.next());
            ++movidos;
        }
        return Response::json(Json{{"movidos", movidos}});
    });

    c.route("PATCH", "/clientes/([^/]+)", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const std::string id = req.captures[1];
        Json* cliente = n.clientes.find(id);
        if (!cliente)
            return Response::error(404, "cliente-no-existe", "El cliente no existe.");
        const Json body = req.json();
        if (!body.is_object())
            return Response::error(400, "datos-invalidos", "Los datos no son válidos.");
        // Changes go to a copy, so any refusal below leaves the stored client untouched.
        Json nuevo = *cliente;
        if (body.contains("activo")) {
            if (!body["activo"].is_boolean())
                return Response::error(400, "datos-invalidos", "El estado del cliente no es válido.");
            // Only deactivation is checked against credits: it is refused while one of the
            // client's credits is active, while setting activo to true is not checked.
            if (!body["activo"].get<bool>() && tieneCreditoActivo(n, id))
                return Response::error(409, "credito-activo",
                                       "No se puede desactivar: el cliente tiene un crédito activo.");
            nuevo["activo"] = body["activo"];
        }
        if (body.contains("nombre")) {
            Json nombre = textoONull(body, "nombre");
            if (nombre.is_null())
                return Response::error(400, "nombre-requerido", "El nombre es obligatorio.");
            nuevo["nombre"] = nombre;
        }
        // These fields can be cleared: whatever textoONull returns, null included, is stored.
        for (const char* key : {"documento", "telefono", "direccion", "barrio", "notas"})
            if (body.contains(key))
                nuevo[key] = textoONull(body, key);
        if (body.contains("rutaId")) {
            Json ruta = textoONull(body, "rutaId");
            // A null rutaId detaches the client. A string must name an existing route, but here
            // only its existence is checked, not its activo flag.
            if (ruta.is_string() && !n.rutas.find(ruta.get<std::string>()))
                return Response::error(404, "ruta-no-existe", "La ruta no existe.");
            nuevo["ruta_id"] = ruta;
        }
        // A client without version counts as 1, so its first edit stores 2.
        nuevo["version"] = nuevo.value("version", 1) + 1;
        *cliente = nuevo;
        n.clientes.touch(id, n.next());
        return Response::json(nuevo);
    });

    c.route("POST", "/clientes/([^/]+)/eliminar", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const std::string id = req.captures[1];
        if (!n.clientes.find(id))
            return Response::error(404, "cliente-no-existe", "El cliente no existe.");
        const Json body = req.json();
        // The body must be an object whose confirmacion is exactly "ELIMINAR"; otherwise nothing
        // is removed.
        if (!body.is_object() || body.value("confirmacion", std::string()) != "ELIMINAR")
            return Response::error(400, "confirmacion-invalida", "Escriba ELIMINAR para confirmar.");
        // Credit ids are gathered first, so the creditos table is not erased from while it is
        // being iterated.
        std::vector<std::string> suyos;
        for (const auto& f : n.creditos.filas())
            if (f.row["cliente_id"] == id)
                suyos.push_back(f.row["id"].get<std::string>());
        // For each credit, its payments and adjustments go first, then its cuotas entry and the
        // credit itself. The client row is erased only after every credit is gone.
        for (const auto& k : suyos) {
            std::erase_if(n.pagos.filas(), [&](const Tabla::Fila& f) { return f.row["credito_id"] == k; });
            std::erase_if(n.ajustes.filas(), [&](const Tabla::Fila& f) { return f.row["credito_id"] == k; });
            n.cuotas.erase(k);
            n.creditos.erase(k);
        }
        n.clientes.erase(id);
        n.eliminado("cliente", id);
        return Response::empty();
    });
}

} // namespace tamarel::devserver
