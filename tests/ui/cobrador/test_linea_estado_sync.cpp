// What the sync queue's status line says after a run that failed: the server's own words, or why
// the session ended.
#include <QLabel>

#include "support/async_test.h"
#include "ui/cobrador/espacio_fixture.h"
#include "ui/cobrador/pendientes_screen.h"

namespace tamarel::test {
namespace {

// One failure: its name for the test suffix, whether it comes from an expired session instead of a
// server error, and the status line expected.
struct Fallo {
    const char* nombre;
    bool sesionVencida;
    const char* linea;
};

class LineaTrasUnFallo : public EspacioTest, public ::testing::WithParamInterface<Fallo> {};

TEST_P(LineaTrasUnFallo, DiceLoQueFallo) {
    diaSincronizado();
    abrir(new PendientesScreen);
    // The expired case makes the token refresh answer 401; the other makes GET /sync answer 500
    // with the server's message.
    if (GetParam().sesionVencida) {
        server->expireAccessTokens();
        server->script("POST", "/auth/refresh", ScriptedReply::error(401, "sesion", "Sesión vencida."));
    } else {
        server->script("GET", "/sync",
                       ScriptedReply::error(500, "interno", "El servidor está en mantenimiento."));
    }
    sincronizar();
    const QString esperada = QString::fromUtf8(GetParam().linea);
    // The static lineaEstado must give the text, and the visible "estado" label on the top screen
    // must show the same.
    EXPECT_EQ(PendientesScreen::lineaEstado(*s->sync), esperada);
    EXPECT_TRUE(esperarQue([this, esperada] {
        auto* l = buscarEnTope<QLabel>("estado");
        return l && l->isVisible() && l->text() == esperada;
    }));
}

// The name generator uses nombre, so each case reads as its failure.
INSTANTIATE_TEST_SUITE_P(
    Casos, LineaTrasUnFallo,
    ::testing::Values(Fallo{"errorDelServidor", false, "El servidor está en mantenimiento."},
                      Fallo{"sesionVencida", true, "La sesión venció. Inicie sesión de nuevo."}),
    [](const auto& info) { return std::string(info.param.nombre); });

} // namespace
} // namespace tamarel::test
