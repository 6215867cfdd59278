// Lending end to end against the fake server: from the home's "Nuevo" sheet to a client, a loan
// in the outbox and one POST "/creditos"; then the renewal of that credit from its detail.
#include <QLineEdit>
#include <nlohmann/json.hpp>

#include "ui/cobrador/cliente_nuevo_screen.h"
#include "ui/cobrador/credito_screen.h"
#include "ui/cobrador/elegir_cliente_screen.h"
#include "ui/cobrador/espacio_fixture.h"
#include "ui/cobrador/gasto_sheet.h"
#include "ui/cobrador/home_screen.h"
#include "ui/cobrador/mi_caja_screen.h"
#include "ui/cobrador/pantallas_cobro.h"
#include "ui/cobrador/pendientes_screen.h"
#include "ui/cobrador/prestar_screen.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"

namespace tamarel::test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Fixture for lending flows. SetUp leaves a collector signed in with the day synced, and the
// helpers wait on the navigation stack instead of assuming that a screen appears as soon as it is
// pressed.
class CaminoPrestamo : public EspacioTest {
protected:
    void SetUp() override {
        EspacioTest::SetUp();
        ponerPantallasCobro();
        sesionCobrador();
        // The sync runs after the session is opened, so the screens these tests open read the day
        // as the server holds it.
        sincronizar();
    }

    // Polls until the top of the stack casts to T, keeping the last cast in t through the captured
    // reference. On timeout the EXPECT records a failure and nullptr is returned.
    template <class T> T* enTope() {
        T* t = nullptr;
        EXPECT_TRUE(esperarQue([this, &t] { return (t = qobject_cast<T*>(nav->top())) != nullptr; }));
        return t;
    }

    // Presses the lending screen's "prestar" button, waits for the confirmation dialog and presses
    // its "Confirmar" choice. An ASSERT failure here returns only from this helper, not from the
    // calling test.
    void confirmar() {
        QTest::mouseClick(buscarEnTope<QPushButton>("prestar"), Qt::LeftButton);
        ASSERT_TRUE(esperarQue([this] { return dialogo() != nullptr; }));
        pulsar(dialogo(), QStringLiteral("Confirmar"));
    }
};

TEST_F(CaminoPrestamo, PrestarLlegaUnaVezAlServidorYLuegoSeRenuevaConElSaldoDescontado) {
    nav->resetTo(new HomeScreen);
    auto* home = enTope<HomeScreen>();
    // Starts from a moment with no sync run in flight, so the later outbox read and POST count are
    // not mixed with the home's own run.
    ASSERT_TRUE(esperarQue([this] { return !s->sync->running(); }));

    QTest::mouseClick(buscar<QPushButton>("nuevo"), Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return buscar<QWidget>("nuevoSheet") != nullptr; }));
    QTest::mouseClick(buscar<QWidget>("nuevoSheet")->findChild<QWidget*>(QStringLiteral("prestar")),
                      Qt::LeftButton);
    auto* elegir = enTope<ElegirClienteScreen>();
    ASSERT_TRUE(esperarQue([elegir] { return elegir->filas() > 0; }));
    // Client c-8 is picked from the "clientes" list only after the chooser has rows.
    tocarFila(elegir, "clientes", QStringLiteral("c-8"));
    auto* prestar = enTope<PrestarScreen>();
    ASSERT_TRUE(esperarQue([prestar] { return prestar->cargado(); }));

    // The server holds the push for a moment, so the outbox can be read before it empties.
    server->delay("POST", "/creditos", 800ms);
    confirmar();
    // Confirming returns to the same home instance that was pushed at the start, not to a new one.
    ASSERT_EQ(enTope<HomeScreen>(), home);
    // Exactly one pending "credito" entry while the delayed push holds the outbox.
    const auto creditos = outbox("credito");
    ASSERT_EQ(creditos.size(), 1u);
    EXPECT_EQ(creditos.front().ruta, "/creditos");
    // The payload is parsed as ordered_json, so comparing dump() strings checks the key order as
    // well as the values: id, clienteId, capital … fechaInicio.
    const Json enviado = Json::parse(creditos.front().payload);
    // The id is made on the device, so it is read from the payload to build the expectation.
    const std::string id = enviado["id"].get<std::string>();
    const Json esperado = {{"id", id},
                           {"clienteId", "c-8"},
                           {"capital", 100000},
                           {"metodo", "flat"},
                           {"tasaBps", 2000},
                           {"cuotas", 24},
                           {"frecuencia", "daily"},
                           {"diasCobro", {1, 2, 3, 4, 5, 6}},
                           {"saltaFestivos", true},
                           {"unidadRedondeo", 100},
                           {"fechaInicio", kHoy}};
    EXPECT_EQ(enviado.dump(), esperado.dump());
    // Clearing the delay lets the held push complete.
    server->delay("POST", "/creditos", 0ms);
    // An empty outbox with no run in flight means the push was accepted.
    ASSERT_TRUE(esperarQue([this] { return !s->sync->running() && outbox().empty(); }));
    // One POST in all: the held push was not sent again by another run.
    EXPECT_EQ(server->count("POST", "/creditos"), 1);
    EXPECT_EQ(server->requests("POST", "/creditos").front().json().dump(), esperado.dump());

    // The renewal, from the new credit's detail.
    QTest::mouseClick(buscar<QPushButton>("filtroTodos"), Qt::LeftButton);
    // Waits until the new credit's row is in the home list under the "filtroTodos" filter before
    // tapping it.
    ASSERT_TRUE(esperarQue([home, id] { return filaCredito(home, id).isValid(); }));
    tocarCredito(home, id);
    auto* detalle = enTope<CreditoScreen>();
    ASSERT_TRUE(esperarQue([detalle] { return detalle->cargado(); }));
    QTest::mouseClick(detalle->findChild<QPushButton*>(QStringLiteral("renovar")), Qt::LeftButton);
    auto* renovar = enTope<PrestarScreen>();
    ASSERT_TRUE(esperarQue([renovar] { return renovar->cargado(); }));
    // 120.000 matches the first loan: 100000 of capital plus 2000 bps (20 %), with no payment made
    // on it.
    EXPECT_TRUE(textos(renovar).contains(QStringLiteral(
        "Héctor Fabio Londoño debe $\u00A0120.000. Ese saldo se descuenta del nuevo préstamo.")));
    TextField* monto = renovar->findChild<TextField*>(QStringLiteral("monto"));
    monto->edit()->selectAll();
    // selectAll makes the typed 200000 replace the proposed amount.
    QTest::keyClicks(monto->edit(), QStringLiteral("200000"));
    confirmar();
    // The credit detail closes with the lending screen.
    ASSERT_EQ(enTope<HomeScreen>(), home);
    // What is handed over is the new capital less the old balance: 200000 − 120000 = 80000.
    EXPECT_TRUE(haySnack(QStringLiteral("Préstamo registrado. Entregue $\u00A080.000.")));
    ASSERT_TRUE(
        esperarQue([this] { return server->count("POST", "/creditos") == 2 && !s->sync->running(); }));
    const Json renovacion = server->requests("POST", "/creditos").back().json();
    EXPECT_EQ(renovacion["capital"], 200000);
    // The renewal POST links to the first credit and carries its balance; pagoId is only checked
    // to be a string.
    EXPECT_EQ(renovacion["renovacion"]["creditoAnteriorId"], id);
    EXPECT_EQ(renovacion["renovacion"]["saldoAnterior"], 120000);
    EXPECT_TRUE(renovacion["renovacion"]["pagoId"].is_string());
    EXPECT_TRUE(outbox().empty());
}

// Each entry of the home opens its own screen or sheet, and the stack can always go back to the
// same home.
TEST_F(CaminoPrestamo, CadaEntradaDelCobradorAbreSuPantalla) {
    nav->resetTo(new HomeScreen);
    auto* home = enTope<HomeScreen>();
    // Pops to the first screen and checks that it is still the home captured above.
    auto volver = [this, home] {
        nav->popUntilFirst();
        EXPECT_EQ(enTope<HomeScreen>(), home);
    };
    QTest::mouseClick(buscar<QWidget>("miCaja"), Qt::LeftButton);
    EXPECT_NE(enTope<MiCajaScreen>(), nullptr);
    volver();
    // The sync badge is also a button: it opens the pending list.
    QTest::mouseClick(buscar<QWidget>("syncBadge"), Qt::LeftButton);
    EXPECT_NE(enTope<PendientesScreen>(), nullptr);
    volver();
    // "cliente" pushes a screen and is left by popping; "gasto" opens a sheet over the window, so
    // it is dismissed instead.
    for (const char* fila : {"cliente", "gasto"}) {
        QTest::mouseClick(buscar<QPushButton>("nuevo"), Qt::LeftButton);
        ASSERT_TRUE(esperarQue([this] { return buscar<QWidget>("nuevoSheet") != nullptr; }));
        QTest::mouseClick(buscar<QWidget>("nuevoSheet")->findChild<QWidget*>(QString::fromLatin1(fila)),
                          Qt::LeftButton);
        if (std::string(fila) == "cliente") {
            EXPECT_NE(enTope<ClienteNuevoScreen>(), nullptr);
            volver();
        } else {
            ASSERT_TRUE(esperarQue([this] { return ventana->findChild<GastoSheet*>() != nullptr; }));
            ventana->findChild<GastoSheet*>()->dismiss();
        }
    }
}

} // namespace
} // namespace tamarel::test
