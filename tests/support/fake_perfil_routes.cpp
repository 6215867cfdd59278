/*
 * Serves the settings screen's routes on a FakeServer and keeps edited profiles, the work mode and
 * counts of resets and deletions in memory behind one mutex. Each handler locks _mutex around the
 * state it reads or writes, and _perfilDe expects that lock to be held already. Profile edits are
 * stored by user id. When callers change their own user name or password, the change is also
 * registered on the server through addUser. The two destructive routes share rechazo, which checks
 * the password, the confirmation word and the role, in that order.
 */
#include "support/fake_perfil_routes.h"

#include <algorithm>
#include <cctype>

namespace tamarel::test {

namespace {

// Lowercases byte by byte. The cast to unsigned char keeps std::tolower defined for bytes above
// 127, so UTF-8 accented letters pass through untouched.
std::string minusculas(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Trims spaces, tabs and line breaks at both ends, and all-blank input gives an empty string. For
// example, "  ab " has a = 2 and b = 3, so the result is substr(2, 2) = "ab".
std::string recortado(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\n\r");
    if (a == std::string::npos)
        return {};
    const auto b = s.find_last_not_of(" \t\n\r");
    return s.substr(a, b - a + 1);
}

// A missing key and a non-string value both read as an empty string, so callers cannot tell absent
// from empty.
std::string textoDe(const Json& body, const char* clave) {
    const auto it = body.find(clave);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The owner's password and the exact word confirm a destructive operation.
std::optional<Response> rechazo(const Request& r, const char* palabra) {
    // Returns nullopt only when all three checks pass, and the first failure wins. A wrong
    // password answers 403 even when the word is also wrong, and a request without a session fails
    // at the password check.
    const Json body = r.json();
    if (!r.user || textoDe(body, "clave") != r.user->clave)
        return Response::error(403, "clave-incorrecta", "La clave no es correcta.");
    if (textoDe(body, "confirmacion") != palabra)
        return Response::error(400, "confirmacion", "Escriba la confirmación exactamente.");
    if (r.user->rol != "dueno")
        return Response::error(403, "solo-dueno", "Solo el dueño puede hacer esto.");
    return std::nullopt;
}

} // namespace

FakePerfilRoutes::FakePerfilRoutes(FakeServer& server, std::string negocio)
    : _server(server), _negocio(std::move(negocio)) {
    // Answers the stored profile when one is set, otherwise one built from the signed-in user.
    server.route("GET", "/usuarios/yo", [this](const Request& r) {
        std::lock_guard lock(_mutex);
        return Response::json(_perfilDe(*r.user));
    });

    // The body is validated before the lock is taken, and the id comes from the regex capture. An
    // id with no stored profile is accepted only when it is the caller's own, starting from their
    // built profile; any other id gets 404.
    server.route("PATCH", "/usuarios/([^/]+)", [this](const Request& r) {
        const Json body = r.json();
        if (!body.is_object())
            return Response::error(400, "cuerpo", "Datos no válidos.");
        std::lock_guard lock(_mutex);
        const std::string id = r.captures.at(1);
        auto it = _perfiles.find(id);
        Json perfil;
        if (it != _perfiles.end())
            perfil = it->second;
        else if (r.user && r.user->id == id)
            perfil = _perfilDe(*r.user);
        else
            return Response::error(404, "no-existe", "La persona no existe.");
        // Only the fields present in the body change. A nombre that trims to empty is rejected
        // before anything is stored, so a failed edit leaves the profile as it was.
        if (body.contains("nombre")) {
            const std::string nombre = recortado(textoDe(body, "nombre"));
            if (nombre.empty())
                return Response::error(400, "nombre", "Escriba el nombre.");
            perfil["nombre"] = nombre;
        }
        if (body.contains("usuario")) {
            // User names are stored trimmed and lowercased, so " Ana " becomes "ana".
            const std::string usuario = minusculas(recortado(textoDe(body, "usuario")));
            if (usuario.empty())
                return Response::error(400, "usuario", "Escriba el usuario.");
            perfil["usuario"] = usuario;
            // Only on the caller's own id is the server user re-registered under the new name.
            // Editing someone else changes just the stored profile.
            if (r.user && r.user->id == id) {
                FakeUser nuevo = *r.user;
                nuevo.usuario = usuario;
                _server.addUser(nuevo);
            }
        }
        // The stored profile keeps negocio. The reply drops it and adds fixed activo, sueldo and
        // sueldo_frecuencia values that are never stored.
        _perfiles[id] = perfil;
        Json respuesta = perfil;
        respuesta.erase("negocio");
        respuesta["activo"] = true;
        respuesta["sueldo"] = 0;
        respuesta["sueldo_frecuencia"] = "mensual";
        return Response::json(respuesta);
    });

    // Runs without _mutex because it touches only the server's users. The length check counts
    // bytes, so a UTF-8 password with fewer than 8 characters can still pass.
    server.route("POST", "/usuarios/yo/clave", [this](const Request& r) {
        const Json body = r.json();
        if (textoDe(body, "actual") != r.user->clave)
            return Response::error(400, "clave-incorrecta", "La clave actual no es correcta.");
        const std::string nueva = textoDe(body, "nueva");
        if (nueva.size() < 8)
            return Response::error(400, "clave-corta", "La clave nueva debe tener al menos 8 caracteres.");
        FakeUser cambiado = *r.user;
        cambiado.clave = nueva;
        _server.addUser(cambiado);
        return Response::empty(204);
    });

    server.route("PATCH", "/negocio/modo", [this](const Request& r) {
        const Json body = r.json();
        // Rejects anything but a JSON boolean trabajaSolo, so 1 or "true" get 400. The reply
        // echoes the value now stored.
        if (!body.is_object() || !body.contains("trabajaSolo") || !body["trabajaSolo"].is_boolean())
            return Response::error(400, "modo", "Modo no válido.");
        std::lock_guard lock(_mutex);
        _trabajaSolo = body["trabajaSolo"].get<bool>();
        return Response::json({{"trabajaSolo", _trabajaSolo}});
    });

    server.route("POST", "/negocio/reiniciar", [this](const Request& r) {
        if (auto no = rechazo(r, "BORRAR TODO"))
            return *no;
        std::lock_guard lock(_mutex);
        // A reset only bumps the counter; the stored profiles and the mode stay as they were.
        ++_reinicios;
        return Response::empty(204);
    });

    server.route("POST", "/negocio/eliminar", [this](const Request& r) {
        if (auto no = rechazo(r, "ELIMINAR"))
            return *no;
        {
            // The lock covers only the counter and is released before deleteAccount, so the server
            // call never runs while _mutex is held.
            std::lock_guard lock(_mutex);
            ++_eliminaciones;
        }
        _server.deleteAccount(r.user->usuario);
        return Response::empty(204);
    });
}

// The caller must hold _mutex. Without a stored profile, nombre defaults to the user name.
Json FakePerfilRoutes::_perfilDe(const FakeUser& user) const {
    if (auto it = _perfiles.find(user.id); it != _perfiles.end())
        return it->second;
    return {{"id", user.id},
            {"nombre", user.usuario},
            {"usuario", user.usuario},
            {"rol", user.rol},
            {"negocio", _negocio}};
}

void FakePerfilRoutes::setPerfil(const std::string& usuarioId, Json perfil) {
    std::lock_guard lock(_mutex);
    _perfiles[usuarioId] = std::move(perfil);
}

// Gives a null Json for ids never stored. Profiles that GET /usuarios/yo builds on the fly are not
// kept, so they do not show up here.
Json FakePerfilRoutes::perfil(const std::string& usuarioId) const {
    std::lock_guard lock(_mutex);
    auto it = _perfiles.find(usuarioId);
    return it != _perfiles.end() ? it->second : Json();
}

bool FakePerfilRoutes::trabajaSolo() const {
    std::lock_guard lock(_mutex);
    return _trabajaSolo;
}

int FakePerfilRoutes::reinicios() const {
    std::lock_guard lock(_mutex);
    return _reinicios;
}

int FakePerfilRoutes::eliminaciones() const {
    std::lock_guard lock(_mutex);
    return _eliminaciones;
}

} // namespace tamarel::test
