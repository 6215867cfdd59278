#pragma once

#include <map>
#include <mutex>
#include <string>

#include "servidor_local/servidor_local.h"

// The settings screen's routes on the fake server: the own profile (GET /usuarios/yo), a person's
// edit (PATCH /usuarios/<id>), the password change, the work mode and the reset and deletion of
// the business. A password change is honoured by the next sign-in.
namespace tamarel::test {

class FakePerfilRoutes {
public:
    explicit FakePerfilRoutes(FakeServer& server, std::string negocio = "Inversiones Demo");

    // The profile GET /usuarios/yo gives for that user id; unset ids get one made from the user.
    void setPerfil(const std::string& usuarioId, Json perfil);
    Json perfil(const std::string& usuarioId) const;
    bool trabajaSolo() const;
    int reinicios() const;
    int eliminaciones() const;

private:
    Json _perfilDe(const FakeUser& user) const;

    FakeServer& _server;
    std::string _negocio;
    mutable std::mutex _mutex;
    std::map<std::string, Json> _perfiles;
    bool _trabajaSolo = false;
    int _reinicios = 0;
    int _eliminaciones = 0;
};

} // namespace tamarel::test
