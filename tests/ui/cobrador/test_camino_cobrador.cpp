// The collector's road end to end: sign-in against the fake server, today's list, a credit, a
// payment, and the sync that carries it to the server, online and with the server unreachable.
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "ui/cobrador/credito_screen.h"
#include "ui/cobrador/home_screen.h"
#include "ui/cobrador/pago_sheet.h"
#include "ui/cobro_fixture.h"
#include "ui/kit/lista.h"
#include "ui/kit/text_field.h"
#include "ui/login_screen.h"

namespace tamarel::test {
namespace {

class CaminoCobrador : public CobroTest {
protected:
    bool hayTexto(const QString& texto) const {
        for (QLabel* l : ventana->findChildren<QLabel*>())
            if (l->isVisible() && l->text() == texto)
                return true;
        return false;
    }

    HomeScreen* entrarComoCobrador() {
        nav->resetTo(new LoginScreen);
        QTest::keyClicks(buscar<TextField>("usuario")->edit(), QStringLiteral("  Cobrador"));
        QTest::keyClicks(buscar<TextField>("clave")->edit(), QString::fromLatin1(DiaDemo::kClave));
        QTest::mouseClick(buscar<QPushButton>("entrar"), Qt::LeftButton);
        EXPECT_TRUE(esperarQue([this] { return qobject_cast<HomeScreen*>(nav->top()) != nullptr; }));
        auto* home = qobject_cast<HomeScreen*>(nav->top());
        if (home) {
            EXPECT_TRUE(esperarQue([home] { return !home->visibles().empty(); }));
        }
        return home;
    }

    // Opens the credit, registers the proposed amount and waits for the sheet to close.
    void pagarLoPropuesto(HomeScreen* home, const std::string& creditoId, const QString& esperado) {
        tocarCredito(home, creditoId);
        ASSERT_TRUE(esperarQue([this] {
            auto* c = qobject_cast<CreditoScreen*>(nav->top());
            return c && c->cargado();
        }));
        QTest::mouseClick(buscarEnTope<QPushButton>("registrarPago"), Qt::LeftButton);
        ASSERT_TRUE(esperarQue([this] { return ventana->findChild<PagoSheet*>() != nullptr; }));
        auto* sheet = ventana->findChild<PagoSheet*>();
        EXPECT_EQ(sheet->findChild<TextField*>(QStringLiteral("monto"))->text(), esperado);
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("registrar")), Qt::LeftButton);
        ASSERT_TRUE(esperarQue([this] { return ventana->findChild<PagoSheet*>() == nullptr; }));
    }
};

TEST_F(CaminoCobrador, UnPagoRegistradoLlegaAlServidorYElBadgeQuedaLimpio) {
    // The home's opening run is still in flight (past its push) when the payment is stored: the
    // payment must not wait for the next periodic run.
    server->delay("GET", "/caja", std::chrono::milliseconds(600));
    HomeScreen* home = entrarComoCobrador();
    ASSERT_NE(home, nullptr);

    // Working order: overdue first (more days in arrears first), then what falls due today.
    std::vector<std::string> nombres;
    for (const CreditoItem& c : home->visibles())
        nombres.push_back(c.nombre);
    const std::vector<std::string> esperados{"María Fernanda Gómez", "Jorge Iván Restrepo",
                                             "Carlos Andrés Muñoz", "Luz Dary Ospina"};
    EXPECT_EQ(nombres, esperados);

    const std::string k1 = demo->creditoDe("María Fernanda Gómez");
    const std::int64_t saldoAntes = demo->saldo(k1);
    pagarLoPropuesto(home, k1, QStringLiteral("60000"));
    EXPECT_TRUE(esperarQue([this] { return hayTexto(QStringLiteral("Pago de $\u00A060.000 registrado")); }));

    ASSERT_TRUE(esperarQue([this] { return server->count("POST", "/pagos") == 1 && !s->sync->running(); }));
    const Json body = server->requests("POST", "/pagos").front().json();
    std::vector<std::string> claves;
    for (const auto& [clave, valor] : body.items())
        claves.push_back(clave);
    EXPECT_EQ(claves, (std::vector<std::string>{"id", "creditoId", "monto", "medio", "pagadoEn"}));
    EXPECT_EQ(body["creditoId"], k1);
    EXPECT_EQ(body["monto"], 60000);
    EXPECT_EQ(body["medio"], "efectivo");
    EXPECT_EQ(body["pagadoEn"], "2026-03-10T15:00:00.000Z");
    EXPECT_EQ(demo->saldo(k1), saldoAntes - 60000);

    EXPECT_EQ(s->sync->pendingCount(), 0);
    auto* badge = buscar<SyncBadge>("syncBadge");
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(esperarQue([badge] { return badge->texto() == QStringLiteral("Todo sincronizado"); }));
    EXPECT_FALSE(buscar<QWidget>("syncCount")->isVisibleTo(badge));

    // The credit screen listed the payment as it was stored, before the sync: it does not follow
    // background runs.
    auto* credito = qobject_cast<CreditoScreen*>(nav->top());
    ASSERT_NE(credito, nullptr);
    EXPECT_TRUE(esperarQue(
        [credito] { return credito->findChild<QWidget*>(QStringLiteral("porEnviar")) != nullptr; }));
}

TEST_F(CaminoCobrador, SinServidorElPagoQuedaPendienteYSeEnviaAlVolver) {
    HomeScreen* home = entrarComoCobrador();
    ASSERT_NE(home, nullptr);

    // The server stops answering pushes: the connection drops before the reply arrives.
    server->script("POST", "/pagos", ScriptedReply::dropped());
    const std::string k2 = demo->creditoDe("Jorge Iván Restrepo");
    pagarLoPropuesto(home, k2, QStringLiteral("24000"));

    ASSERT_TRUE(esperarQue([this] { return s->sync->state() == SyncState::offline && !s->sync->running(); }));
    EXPECT_EQ(s->sync->pendingCount(), 1);
    EXPECT_TRUE(server->entities().all("/pagos").empty());
    auto* badge = buscar<SyncBadge>("syncBadge");
    EXPECT_EQ(badge->texto(), QStringLiteral("Sin conexión: los pagos se guardan en el celular"));
    EXPECT_TRUE(buscar<QWidget>("syncCount")->isVisibleTo(badge));

    // Back online, the next run carries it.
    sincronizar();
    EXPECT_EQ(s->sync->state(), SyncState::idle);
    EXPECT_EQ(s->sync->pendingCount(), 0);
    ASSERT_EQ(server->entities().all("/pagos").size(), 1u);
    EXPECT_EQ(server->entities().all("/pagos").front()["monto"], 24000);
    EXPECT_TRUE(esperarQue([badge] { return badge->texto() == QStringLiteral("Todo sincronizado"); }));
}

} // namespace
} // namespace tamarel::test
