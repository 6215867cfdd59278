/*
 * Checks through the demo business fixture that the team list at GET /usuarios is open to the
 * owner and to a second administrator and is refused with 403 to the collector. The fixture method
 * stores the second administrator, gives her a key and publishes her before signing her in, and
 * the test then sends the same request with each of the three tokens.
 */
#include "negocio_fixture.h"

using namespace tamarel;
using namespace tamarel::test;

namespace {

class UsuariosDemo : public NegocioDemoTest {
protected:
    // A user of an administrative role other than the owner's, signed in.
    std::string entrarComoAdministradora() {
        // Same administrative role as the owner but a different id and user name, with no salary
        // set.
        const Json socia{{"id", "u-socia"},
                         {"nombre", "Marta Gil"},
                         {"usuario", "socia"},
                         {"rol", "administrador"},
                         {"activo", true},
                         {"sueldo", nullptr},
                         {"sueldo_frecuencia", nullptr}};
        negocio->usuarios.put(socia, negocio->next());
        negocio->claves["u-socia"] = "demo1234";
        negocio->publicarUsuario(socia);
        return entrar("socia");
    }
};

TEST_F(UsuariosDemo, EveryAdministrativeRoleReadsTheTeamAndACollectorDoesNot) {
    const std::string socia = entrarComoAdministradora();
    ASSERT_FALSE(socia.empty());
    struct Caso {
        const char* quien;
        std::string token;
        int status;
    };
    for (const Caso& c :
         {Caso{"owner", dueno, 200}, Caso{"administrator", socia, 200}, Caso{"collector", cobrador, 403}}) {
        const Respuesta r = pedir(c.token, "GET", "/usuarios");
        EXPECT_EQ(r.status, c.status) << c.quien;
        // The size of the team list is read only where access is granted; a 403 body is not
        // checked.
        if (c.status == 200) {
            EXPECT_EQ(r.body.size(), 3u) << c.quien;
        }
    }
}

} // namespace
