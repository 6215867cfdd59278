/*
 * Registers the user routes: the team list for administrators, the route list, the caller's own
 * record, profile edits and the password change. A profile edit validates every sent field against
 * a copy and writes back only when all pass. When the login name changes, it publishes a
 * deactivated copy under the old name before the new record. The password change checks the
 * current password against the stored one before it stores and republishes.
 */
#include <QRegularExpression>
#include <QString>

#include "rutas.h"

// The business's people and routes as the owner's screens read them, and the signed-in user's own
// record and password.
namespace tamarel::devserver {

using test::Request;
using test::Response;

namespace {

bool usuarioValido(const std::string& usuario) {
    // Compiled once; it requires 3 to 40 characters of lowercase letters, digits, dot, underscore
    // or hyphen, so "ab" fails and "cobro_1" passes.
    static const QRegularExpression kForma(QStringLiteral("^[a-z0-9._-]{3,40}$"));
    return kForma.match(QString::fromStdString(usuario)).hasMatch();
}

// The team is read by every administrative role, not only the owner: a collector is the one role
// that does not administer the business.
void soloAdministracion(const Request& request) {
    // soloDueno decides only for a missing user or a collector; every other role passes untouched.
    if (!request.user || request.user->rol == "cobrador")
        soloDueno(request);
}

} // namespace

void rutasUsuarios(Contexto& c) {
    c.route("GET", "/usuarios", [](Negocio& n, const Request& req) {
        soloAdministracion(req);
        Json lista = Json::array();
        for (const auto& f : n.usuarios.filas())
            lista.push_back(n.usuarioPublico(f.row));
        return Response::json(lista);
    });

    // No role check in the route itself.
    c.route("GET", "/rutas", [](Negocio& n, const Request&) {
        Json lista = Json::array();
        for (const auto& f : n.rutas.filas())
            lista.push_back(n.rutaPublica(f.row));
        return Response::json(lista);
    });

    c.route("GET", "/usuarios/yo", [](Negocio& n, const Request& req) {
        const Json* u = n.usuarios.find(req.user->id);
        if (!u)
            return Response::error(404, "usuario-no-existe", "El usuario no existe.");
        return Response::json(Json{{"id", (*u)["id"]},
                                   {"nombre", (*u)["nombre"]},
                                   {"usuario", (*u)["usuario"]},
                                   {"rol", (*u)["rol"]},
                                   {"negocio", n.nombre}});
    });

    // The own name and login name; the owner may also change them for a collector.
    c.route("PATCH", "/usuarios/([^/]+)", [](Negocio& n, const Request& req) {
        const std::string id = req.captures[1];
        // Editing anyone but oneself needs the owner.
        if (id != req.user->id)
            soloDueno(req);
        Json* u = n.usuarios.find(id);
        if (!u)
            return Response::error(404, "usuario-no-existe", "El usuario no existe.");
        const Json body = req.json();
        if (!body.is_object())
            return Response::error(400, "datos-invalidos", "Los datos no son válidos.");
        // All checks run against this copy; the stored row changes only after every sent field has
        // passed.
        Json nuevo = *u;
        if (body.contains("nombre")) {
            auto nombre = texto(body, "nombre");
            // A name key that is present but empty or not text is refused; an absent key keeps the
            // old name.
            if (!nombre || nombre->empty())
                return Response::error(400, "nombre-requerido", "El nombre es obligatorio.");
            nuevo["nombre"] = *nombre;
        }
        if (body.contains("usuario")) {
            auto usuario = texto(body, "usuario");
            // Lowered before checking, so "Cobro_1" is stored as "cobro_1"; a non-text value
            // becomes empty and fails the pattern.
            std::string bajo = usuario ? QString::fromStdString(*usuario).toLower().toStdString() : "";
            if (!usuarioValido(bajo))
                return Response::error(400, "usuario-invalido",
                                       "El usuario solo lleva letras, números, punto o guion (mínimo 3).");
            // The user's own row is skipped, so keeping the same name passes.
            for (const auto& f : n.usuarios.filas())
                if (f.row["id"] != id && f.row["usuario"] == bajo)
                    return Response::error(409, "usuario-ocupado", "Ese usuario ya existe.");
            nuevo["usuario"] = bajo;
        }
        // Read before *u is overwritten.
        const std::string antes = (*u)["usuario"].get<std::string>();
        *u = nuevo;
        n.usuarios.touch(id, n.next());
        if (antes != nuevo["usuario"]) {
            // The old name can no longer sign in; sessions already open go on.
            Json viejo = nuevo;
            viejo["usuario"] = antes;
            viejo["activo"] = false;
            n.publicarUsuario(viejo);
        }
        n.publicarUsuario(nuevo);
        return Response::json(n.usuarioPublico(nuevo));
    });

    c.route("POST", "/usuarios/yo/clave", [](Negocio& n, const Request& req) {
        const Json body = req.json();
        auto actual = body.is_object() && body.contains("actual") && body["actual"].is_string()
                          ? std::optional(body["actual"].get<std::string>())
                          : std::nullopt;
        auto nueva = body.is_object() && body.contains("nueva") && body["nueva"].is_string()
                         ? std::optional(body["nueva"].get<std::string>())
                         : std::nullopt;
        // The current password is checked first, so a wrong one answers 403 even when the new one
        // is too short.
        if (!actual || *actual != n.claves[req.user->id])
            return Response::error(403, "clave-incorrecta", "La clave actual no es correcta.");
        // QString size counts UTF-16 units, so eight accented letters meet the minimum.
        if (!nueva || QString::fromStdString(*nueva).size() < 8)
            return Response::error(400, "clave-corta", "La clave nueva debe tener mínimo 8 caracteres.");
        n.claves[req.user->id] = *nueva;
        // Republished after the change when the row exists.
        if (const Json* u = n.usuarios.find(req.user->id))
            n.publicarUsuario(*u);
        return Response::empty();
    });
}

} // namespace tamarel::devserver
