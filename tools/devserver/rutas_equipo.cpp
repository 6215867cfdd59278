/*
 * Registers the owner's team handlers: creating collectors, editing users, and creating, editing
 * and deleting routes. Users live in the usuarios table, while passwords are kept apart in
 * n.claves keyed by user id. After a user changes, publicarUsuario gets the new row, and also an
 * inactive copy under the old login when the login was renamed. User and route edits work on a
 * copy and write it back only after every check has passed.
 */
#include <QRegularExpression>
#include <QString>

#include "rutas.h"

// The owner's team commands: new collectors, their name, login, salary, password and activation,
// and the routes with their collector. Registered after the people's reads, so the PATCH of a user
// here answers every key of it.
namespace tamarel::devserver {

using test::Request;
using test::Response;

namespace {

// Counted in QString units, so an accented letter counts once.
constexpr int kClaveMinima = 8;

// Any signed-in role except "cobrador" passes. Route creation and edits use this check, while
// deletion and the user commands use soloDueno.
void administrador(const Request& req) {
    if (!req.user || req.user->rol == "cobrador")
        throw Rechazo{403, "sin-permiso", "Solo el dueño del negocio puede hacer esto."};
}

// The handlers here read their body through this, so a non-object body is refused with 400.
Json objeto(const Request& req) {
    Json body = req.json();
    if (!body.is_object())
        throw Rechazo{400, "datos-invalidos", "Los datos no son válidos."};
    return body;
}

// The login name as stored (lower case), after checking its form and that nobody else has it.
std::string usuarioLibre(const Negocio& n, const Json& body, const std::string& propio) {
    // Lowercased before the check, so "Ana.P" is stored as "ana.p". A missing usuario, accented
    // letters or spaces all fail the 3-to-40 character pattern.
    auto usuario = texto(body, "usuario");
    const std::string bajo = usuario ? QString::fromStdString(*usuario).toLower().toStdString() : "";
    static const QRegularExpression kForma(QStringLiteral("^[a-z0-9._-]{3,40}$"));
    if (!kForma.match(QString::fromStdString(bajo)).hasMatch())
        throw Rechazo{400, "usuario-invalido",
                      "El usuario solo lleva letras, números, punto o guion (mínimo 3)."};
    // propio excludes the user's own row, so keeping one's current login is not a conflict; a new
    // user passes an empty propio.
    for (const auto& f : n.usuarios.filas())
        if (f.row.value("id", std::string()) != propio && f.row.value("usuario", std::string()) == bajo)
            throw Rechazo{409, "usuario-ocupado", "Ese usuario ya existe."};
    return bajo;
}

// A password is kept exactly as sent, as the sign-in compares it.
std::string claveValida(const Json& body) {
    // Nothing is trimmed, so spaces count toward the 8 and are stored.
    if (!body.contains("clave") || !body["clave"].is_string() ||
        QString::fromStdString(body["clave"].get<std::string>()).size() < kClaveMinima)
        throw Rechazo{400, "clave-corta", "La clave debe tener mínimo 8 caracteres."};
    return body["clave"].get<std::string>();
}

std::string nombreValido(const Json& body, const char* mensaje) {
    auto nombre = texto(body, "nombre");
    // Missing and empty names are both refused, with the message the caller passes.
    if (!nombre || nombre->empty())
        throw Rechazo{400, "nombre-requerido", mensaje};
    return *nombre;
}

// For each client on the route, every credit is scanned, so the cost grows with clients times
// credits.
bool tieneCreditoActivo(const Negocio& n, const std::string& rutaId) {
    for (const auto& c : n.clientes.filas())
        if (c.row.value("ruta_id", Json()).is_string() && c.row["ruta_id"] == rutaId)
            for (const auto& k : n.creditos.filas())
                if (k.row["cliente_id"] == c.row["id"] && k.row["estado"] == "activo")
                    return true;
    return false;
}

// Any client on the route counts, whatever its credits or activo flag.
bool tieneClientes(const Negocio& n, const std::string& rutaId) {
    for (const auto& c : n.clientes.filas())
        if (c.row.value("ruta_id", Json()).is_string() && c.row["ruta_id"] == rutaId)
            return true;
    return false;
}

} // namespace

void rutasEquipo(Contexto& c) {
    c.route("POST", "/usuarios", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const Json body = objeto(req);
        const std::string nombre = nombreValido(body, "El nombre es obligatorio.");
        const std::string usuario = usuarioLibre(n, body, std::string());
        const std::string clave = claveValida(body);
        // rol is checked after the other fields, so a body with a bad name and a bad rol reports
        // the name.
        if (texto(body, "rol").value_or("") != "cobrador")
            return Response::error(400, "rol-invalido", "Solo se pueden crear cobradores.");
        const std::string id = n.nuevoId("u-");
        n.usuarios.put(Json{{"id", id},
                            {"nombre", nombre},
                            {"usuario", usuario},
                            {"rol", "cobrador"},
                            {"activo", true},
                            {"sueldo", nullptr},
                            {"sueldo_frecuencia", nullptr}},
                       n.next());
        // The password goes only into n.claves, not into the usuarios row.
        n.claves[id] = clave;
        n.publicarUsuario(*n.usuarios.find(id));
        return Response::json(n.usuarioPublico(*n.usuarios.find(id)), 201);
    });

    // Every key is checked before any is applied, so a refusal changes nothing.
    c.route("PATCH", "/usuarios/([^/]+)", [](Negocio& n, const Request& req) {
        const std::string id = req.captures[1];
        const Json body = objeto(req);
        const bool propio = req.user && id == req.user->id;
        // soloDatos holds when the body touches none of salary, frequency, password or activo.
        const bool soloDatos = !body.contains("sueldo") && !body.contains("sueldoFrecuencia") &&
                               !body.contains("clave") && !body.contains("activo");
        // Users may edit their own name and login. Anyone else's edit, or a self edit that reaches
        // those four keys, needs the owner.
        if (!(propio && soloDatos))
            soloDueno(req);
        Json* u = n.usuarios.find(id);
        if (!u)
            return Response::error(404, "usuario-no-existe", "El usuario no existe.");
        Json nuevo = *u;
        if (body.contains("nombre"))
            nuevo["nombre"] = nombreValido(body, "El nombre es obligatorio.");
        if (body.contains("usuario"))
            nuevo["usuario"] = usuarioLibre(n, body, id);
        if (body.contains("sueldo")) {
            const Json& s = body["sueldo"];
            // null clears the salary; otherwise it must be an integer of at least 1.
            if (!s.is_null() && (!s.is_number_integer() || s.get<std::int64_t>() < 1))
                return Response::error(400, "sueldo-invalido", "Escriba el valor del sueldo.");
            nuevo["sueldo"] = s;
        }
        if (body.contains("sueldoFrecuencia")) {
            const std::string f = texto(body, "sueldoFrecuencia").value_or("");
            if (f != "mensual" && f != "quincenal")
                return Response::error(400, "frecuencia-invalida", "La frecuencia del sueldo no es válida.");
            // Reads the salary as already updated by this body, so
            // {"sueldo":null,"sueldoFrecuencia":"mensual"} stores a null frequency.
            nuevo["sueldo_frecuencia"] = nuevo["sueldo"].is_null() ? Json(nullptr) : Json(f);
        }
        std::optional<std::string> clave;
        // Validated here but written only after all checks, so a refused body never changes the
        // password.
        if (body.contains("clave"))
            clave = claveValida(body);
        if (body.contains("activo")) {
            if (!body["activo"].is_boolean())
                return Response::error(400, "datos-invalidos", "Los datos no son válidos.");
            if (propio && !body["activo"].get<bool>())
                return Response::error(409, "propio", "No puede desactivar su propia cuenta.");
            nuevo["activo"] = body["activo"];
        }
        // Taken before the row is overwritten, so a changed login can be detected below.
        const std::string antes = (*u)["usuario"].get<std::string>();
        *u = nuevo;
        if (clave)
            n.claves[id] = *clave;
        n.usuarios.touch(id, n.next());
        if (antes != nuevo["usuario"]) {
            // The old name can no longer sign in.
            Json viejo = nuevo;
            // The copy keeps every field of the new row except the old login and activo false, and
            // it is published before the new row.
            viejo["usuario"] = antes;
            viejo["activo"] = false;
            n.publicarUsuario(viejo);
        }
        n.publicarUsuario(nuevo);
        return Response::json(n.usuarioPublico(nuevo));
    });

    c.route("POST", "/rutas", [](Negocio& n, const Request& req) {
        administrador(req);
        const Json body = objeto(req);
        const std::string nombre = nombreValido(body, "Escriba el nombre de la ruta.");
        const std::string id = n.nuevoId("r-");
        n.rutas.put(
            Json{{"id", id}, {"nombre", nombre}, {"cobrador_id", nullptr}, {"activo", true}, {"version", 1}},
            n.next());
        return Response::json(n.rutaPublica(*n.rutas.find(id)), 201);
    });

    c.route("PATCH", "/rutas/([^/]+)", [](Negocio& n, const Request& req) {
        administrador(req);
        const std::string id = req.captures[1];
        Json* r = n.rutas.find(id);
        if (!r)
            return Response::error(404, "ruta-no-existe", "La ruta no existe.");
        const Json body = objeto(req);
        Json nueva = *r;
        if (body.contains("nombre"))
            nueva["nombre"] = nombreValido(body, "Escriba el nombre de la ruta.");
        if (body.contains("activo")) {
            if (!body["activo"].is_boolean())
                return Response::error(400, "datos-invalidos", "Los datos no son válidos.");
            const bool activa = body["activo"].get<bool>();
            // Deactivation is blocked only when the route is active now and one of its clients has
            // an active credit; deactivating an already inactive route passes.
            if (!activa && nueva.value("activo", false) && tieneCreditoActivo(n, id))
                return Response::error(
                    409, "ruta-con-creditos",
                    "Solo se puede desactivar si ningún cliente de la ruta tiene un crédito activo.");
            nueva["activo"] = activa;
            // A deactivated route loses its collector.
            if (!activa)
                nueva["cobrador_id"] = nullptr;
        }
        if (body.contains("cobradorId")) {
            const Json& cobrador = body["cobradorId"];
            // null unassigns the collector without further checks. Anything else must name an
            // existing user with rol "cobrador" and activo true.
            if (!cobrador.is_null()) {
                const Json* u = cobrador.is_string() ? n.usuarios.find(cobrador.get<std::string>()) : nullptr;
                if (!u || (*u)["rol"] != "cobrador" || !u->value("activo", false))
                    return Response::error(400, "cobrador-invalido",
                                           "El cobrador no existe o está inactivo.");
                // Checks nueva, where activo is already applied, so activating and assigning in
                // one body works, while deactivating and assigning in one body gets 409.
                if (!nueva.value("activo", false))
                    return Response::error(409, "ruta-inactiva",
                                           "La ruta está desactivada: actívela primero.");
            }
            nueva["cobrador_id"] = cobrador;
        }
        // A route without version counts as 1.
        nueva["version"] = nueva.value("version", 1) + 1;
        *r = nueva;
        // A route that changed travels with its clients and credits to whoever works it now.
        n.rutas.touch(id, n.next());
        return Response::json(n.rutaPublica(nueva));
    });

    c.route("POST", "/rutas/([^/]+)/eliminar", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const std::string id = req.captures[1];
        if (!n.rutas.find(id))
            return Response::error(404, "ruta-no-existe", "La ruta no existe.");
        // Confirmation is checked before clients, so a route that still has clients must send
        // "ELIMINAR" before it learns why it cannot be deleted.
        if (texto(objeto(req), "confirmacion").value_or("") != "ELIMINAR")
            return Response::error(400, "confirmacion", "Escriba ELIMINAR para confirmar.");
        // Any client pointing at the route blocks deletion; credits are not looked at here.
        if (tieneClientes(n, id))
            return Response::error(
                409, "ruta-con-clientes",
                "Solo se puede eliminar si ya no tiene clientes: páselos a otra ruta o elimínelos antes.");
        n.rutas.erase(id);
        n.eliminado("ruta", id);
        return Response::empty();
    });
}

} // namespace tamarel::devserver
