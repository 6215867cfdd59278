// The collector home: filter and search, the sync badge, sign-out with its warning, and the
// forced sign-out when the session is gone.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QWheelEvent>
#include <utility>

#include "ui/cobrador/home_screen.h"
#include "ui/cobrador/pantallas_cobro.h"
#include "ui/cobro_fixture.h"
#include "ui/creditos_de_prueba.h"
#include "ui/kit/overlays.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/login_screen.h"

namespace tamarel::test {
namespace {

std::vector<std::string> ids(const std::vector<CreditoItem>& items) {
    std::vector<std::string> out;
    for (const auto& c : items)
        out.push_back(c.id);
    return out;
}

TEST(FiltroHome, FiltrosYBusqueda) {
    CreditoItem mora = creditoSimple("mora", "María Fernanda Gómez", kHoy, 2, 3);
    mora.barrio = "San Javier";
    CreditoItem nada = creditoSimple("nada", "Ana Lucía", kHoy, 0, 3);
    nada.status.installments.erase(nada.status.installments.begin()); // nothing due today
    nada.barrio = "Belén";
    CreditoItem frio = creditoSimple("frio", "Pedro Pablo", kHoy, 2, 0);
    frio.status.frozenSince = "2026-02-20";
    CreditoItem sinBarrio = creditoSimple("sinBarrio", "Gloria Belén Henao", kHoy, 0, 1);
    const std::vector<CreditoItem> todos{mora, nada, frio, sinBarrio};

    struct Caso {
        HomeScreen::Filtro filtro;
        const char* busqueda;
        std::vector<std::string> esperado;
    };
    using F = HomeScreen::Filtro;
    const std::vector<Caso> casos{
        {F::hoy, "", {"mora", "sinBarrio"}},
        {F::todos, "", {"mora", "nada", "frio", "sinBarrio"}},
        {F::congelados, "", {"frio"}},
        {F::todos, "MARÍA", {"mora"}},
        {F::todos, "belén", {"nada", "sinBarrio"}},
        {F::todos, "san jav", {"mora"}},
        {F::todos, "gómez ", {}},
        {F::todos, "pablo", {"frio"}},
        {F::hoy, "pablo", {}},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(ids(HomeScreen::filtrar(todos, c.filtro, QString::fromUtf8(c.busqueda))), c.esperado)
            << c.busqueda << " filtro " << int(c.filtro);
}

TEST(LineasCredito, LugarCongeladoYMora) {
    CreditoItem k = creditoSimple("k", "Ana", kHoy, 2, 1);
    k.barrio = "Belén";
    k.direccion = "";
    EXPECT_EQ(lineasCredito(k),
              QStringList({QStringLiteral("Belén"), QStringLiteral("Mora: $ 24.000 · 9 día(s)")}));
    k.direccion = "Calle 1";
    k.status.frozenSince = "2026-02-20";
    k.status.overdueAmount = 0;
    EXPECT_EQ(lineasCredito(k),
              QStringList({QStringLiteral("Belén · Calle 1"), QStringLiteral("Congelado: debe $ 48.000")}));
}

class HomeTest : public CobroTest {
protected:
    HomeScreen* abrirHome() {
        nav->resetTo(new HomeScreen);
        auto* home = qobject_cast<HomeScreen*>(nav->top());
        esperarQue([this] { return !s->sync->running(); });
        return home;
    }

    void outbox(const char* id, const char* estado) {
        esperar(s->db->run([id = std::string(id), estado = std::string(estado)](SQLite::Database& db) {
            SQLite::Statement q(db, "INSERT INTO outbox (id, tipo, ruta, payload, creado_en, estado) VALUES "
                                    "(?, 'gasto', '/gastos', '{}', '2026-03-10T14:00:00.000Z', ?)");
            q.bind(1, id);
            q.bind(2, estado);
            q.exec();
        }));
    }

    QAction* accionMenu(const QString& texto) {
        for (QAction* a : buscar<QMenu>("menuHome")->actions())
            if (a->text() == texto)
                return a;
        return nullptr;
    }

    Dialog* dialogo() const { return ventana->findChild<Dialog*>(); }
};

TEST_F(HomeTest, AbreSincronizandoYMuestraElDia) {
    sesionCobrador();
    HomeScreen* home = abrirHome();
    EXPECT_TRUE(s->sync->periodicActive());
    ASSERT_TRUE(esperarQue([home] { return !home->visibles().empty(); }));
    EXPECT_GE(server->count("GET", "/sync"), 1);

    EXPECT_EQ(buscar<QLabel>("clientesHoy")->text(), QStringLiteral("4"));
    EXPECT_EQ(buscar<QLabel>("cobradoHoy")->text(), QStringLiteral("$ 12.000"));
    auto* congelados = buscar<QPushButton>("filtroCongelados");
    EXPECT_TRUE(congelados->isVisible());
    EXPECT_EQ(congelados->text(), QStringLiteral("Congelados (1)"));
    QTest::mouseClick(congelados, Qt::LeftButton);
    EXPECT_EQ(home->filtro(), HomeScreen::Filtro::congelados);
    ASSERT_EQ(home->visibles().size(), 1u);
    EXPECT_EQ(home->visibles().front().nombre, "Pedro Pablo Zapata");
    QTest::mouseClick(buscar<QPushButton>("filtroTodos"), Qt::LeftButton);
    EXPECT_EQ(home->visibles().size(), 8u);

    QTest::keyClicks(buscar<TextField>("buscar")->edit(), QStringLiteral("BELÉN"));
    ASSERT_EQ(home->visibles().size(), 1u);
    EXPECT_EQ(home->visibles().front().nombre, "Jorge Iván Restrepo");
}

TEST_F(HomeTest, ElDuenoEnLaCalleVeResumenYSoloRutasSinCobrador) {
    s->usuario =
        esperar(s->api->login(QString::fromLatin1(DiaDemo::kDueno), QString::fromLatin1(DiaDemo::kClave)));
    // The owner's street session reads the store the collector's sync filled.
    sincronizar();
    HomeScreen* home = abrirHome();
    EXPECT_NE(buscar<QPushButton>("resumen"), nullptr);
    EXPECT_EQ(buscar<QWidget>("miCaja"), nullptr);
    bool verResumen = false;
    for (QLabel* l : buscar<QWidget>("resumenCard")->findChildren<QLabel*>())
        verResumen |= l->text() == QStringLiteral("Ver resumen");
    EXPECT_TRUE(verResumen);
    // Every demo client is on a route with a collector.
    ASSERT_TRUE(esperarQue([this] { return buscar<QLabel>("clientesHoy")->isVisible(); }));
    EXPECT_TRUE(home->visibles().empty());
    esperar(s->guardarModo(true));
    QTest::mouseClick(buscar<QPushButton>("filtroTodos"), Qt::LeftButton);
    EXPECT_TRUE(esperarQue([home] { return home->visibles().size() == 8u; }));
}

TEST_F(HomeTest, LasEntradasSinPantallaDicenQueNoEstanDisponibles) {
    sesionCobrador();
    abrirHome();
    auto haySnack = [this](const QString& texto) {
        return esperarQue([this, texto] {
            for (QLabel* l : ventana->findChildren<QLabel*>())
                if (l->isVisible() && l->text() == texto)
                    return true;
            return false;
        });
    };

    QTest::mouseClick(buscar<QPushButton>("nuevo"), Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return buscar<QWidget>("nuevoSheet") != nullptr; }));
    QTest::mouseClick(buscar<QWidget>("cliente"), Qt::LeftButton);
    EXPECT_TRUE(haySnack(QStringLiteral("Cliente nuevo todavía no está disponible en esta versión.")));
    EXPECT_TRUE(esperarQue([this] { return buscar<QWidget>("nuevoSheet") == nullptr; }));

    // A build without the settings screen.
    const auto perfil = std::exchange(pantallasCobro().perfil, nullptr);
    accionMenu(QStringLiteral("Configuración"))->trigger();
    EXPECT_TRUE(haySnack(QStringLiteral("Configuración todavía no está disponible en esta versión.")));
    pantallasCobro().perfil = perfil;
    EXPECT_NE(qobject_cast<HomeScreen*>(nav->top()), nullptr);
    EXPECT_EQ(accionMenu(QString::fromLatin1(DiaDemo::kCobrador))->isEnabled(), false);
}

TEST_F(HomeTest, GirarLaRuedaArribaDelTodoSincroniza) {
    sesionCobrador();
    abrirHome();
    const int antes = server->count("GET", "/sync");
    QWidget* vista = ventana->findChild<QScrollArea*>()->viewport();
    QWheelEvent rueda(QPointF(10, 10), vista->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(vista, &rueda);
    EXPECT_TRUE(esperarQue(
        [this, antes] { return server->count("GET", "/sync") == antes + 1 && !s->sync->running(); }));
}

TEST_F(HomeTest, AlmacenVacioMuestraCerosYElTextoDeSincronizar) {
    sesionCobrador();
    server->script("GET", "/sync", ScriptedReply::error(500, "caido", "Servidor en mantenimiento."));
    HomeScreen* home = abrirHome();
    ASSERT_TRUE(esperarQue([this] { return buscar<QLabel>("clientesHoy")->isVisible(); }));
    EXPECT_TRUE(home->visibles().empty());
    EXPECT_EQ(buscar<QLabel>("cobradoHoy")->text(), QStringLiteral("$ 0"));
    EXPECT_EQ(buscar<QLabel>("clientesHoy")->text(), QStringLiteral("0"));
    EXPECT_FALSE(buscar<QPushButton>("filtroCongelados")->isVisible());
    EXPECT_EQ(buscar<QLabel>("vacio")->text(),
              QStringLiteral("No hay créditos activos. Deslice hacia abajo para sincronizar."));
    auto* badge = buscar<SyncBadge>("syncBadge");
    EXPECT_EQ(badge->texto(), QStringLiteral("Servidor en mantenimiento."));
}

TEST_F(HomeTest, ElBadgeSigueElEstadoYLasCuentas) {
    sesionCobrador();
    abrirHome();
    ASSERT_EQ(s->sync->state(), SyncState::idle);
    auto* badge = buscar<SyncBadge>("syncBadge");
    auto* numero = buscar<Badge>("syncCount");

    struct Caso {
        std::vector<std::pair<const char*, const char*>> filas; // added before the case
        QString tooltip;
        QString numero; // empty: hidden
    };
    const std::vector<Caso> casos{
        {{}, QStringLiteral("Todo sincronizado"), QString()},
        {{{"a", "pendiente"}, {"b", "pendiente"}}, QStringLiteral("2 por enviar"), QStringLiteral("2")},
        {{{"c", "error"}}, QStringLiteral("1 operación(es) rechazada(s)"), QStringLiteral("3")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tooltip.toStdString());
        for (auto [id, estado] : c.filas)
            outbox(id, estado);
        esperar(s->sync->refreshCounts());
        EXPECT_EQ(badge->texto(), c.tooltip);
        EXPECT_EQ(numero->isVisibleTo(badge), !c.numero.isEmpty());
        if (!c.numero.isEmpty()) {
            EXPECT_EQ(numero->text(), c.numero);
        }
    }

    // A failed run shows in the badge only; the counts stay on it.
    server->script("POST", "/gastos", ScriptedReply::dropped());
    sincronizar();
    EXPECT_EQ(badge->texto(), QStringLiteral("Sin conexión: los pagos se guardan en el celular"));
    EXPECT_EQ(numero->text(), QStringLiteral("3"));
    server->script("POST", "/gastos", ScriptedReply::error(500, "caido", "Servidor en mantenimiento."));
    sincronizar();
    EXPECT_EQ(badge->texto(), QStringLiteral("Servidor en mantenimiento."));
}

TEST_F(HomeTest, CerrarSesionConPendientesPreguntaPrimero) {
    sesionCobrador();
    server->script("POST", "/gastos", ScriptedReply::error(503, "ocupado", "Ocupado."));
    for (const char* id : {"a", "b", "c"})
        outbox(id, "pendiente");
    abrirHome();

    accionMenu(QStringLiteral("Cerrar sesión"))->trigger();
    ASSERT_TRUE(esperarQue([this] { return dialogo() != nullptr; }));
    EXPECT_TRUE(esperarQue([this] {
        for (QLabel* l : dialogo()->findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("3 operación(es) todavía no llegan al servidor.")))
                return true;
        return false;
    }));
    QPushButton* cancelar = nullptr;
    for (QPushButton* b : dialogo()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Cancelar"))
            cancelar = b;
    ASSERT_NE(cancelar, nullptr);
    QTest::mouseClick(cancelar, Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return dialogo() == nullptr; }));
    vueltas();
    EXPECT_TRUE(s->usuario.has_value());
    EXPECT_NE(qobject_cast<HomeScreen*>(nav->top()), nullptr);

    // Asking again and choosing "Salir" ends the session; the entries stay in the store.
    accionMenu(QStringLiteral("Cerrar sesión"))->trigger();
    ASSERT_TRUE(esperarQue([this] { return dialogo() != nullptr; }));
    for (QPushButton* b : dialogo()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Salir"))
            QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return qobject_cast<LoginScreen*>(nav->top()) != nullptr; }));
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_FALSE(s->usuario.has_value());
    EXPECT_FALSE(s->sync->periodicActive());
    EXPECT_EQ(s->sync->pendingCount(), 3);
    EXPECT_EQ(server->count("POST", "/auth/logout"), 1) << "the cancelled attempt ended nothing";
}

TEST_F(HomeTest, LaSesionVencidaMientrasPreguntaSaleSinEsperarLaRespuesta) {
    sesionCobrador();
    server->script("POST", "/gastos", ScriptedReply::error(503, "ocupado", "Ocupado."));
    outbox("a", "pendiente");
    abrirHome();
    accionMenu(QStringLiteral("Cerrar sesión"))->trigger();
    ASSERT_TRUE(esperarQue([this] { return dialogo() != nullptr; }));

    server->expireAccessTokens();
    server->script("POST", "/auth/refresh", ScriptedReply::error(401, "sesion", "Sesión vencida."));
    s->sync->sync();

    ASSERT_TRUE(esperarQue([this] { return qobject_cast<LoginScreen*>(nav->top()) != nullptr; }))
        << "the expired session ends at once, whatever the open question";
    ASSERT_TRUE(esperarQue([this] { return dialogo() == nullptr; }));
    EXPECT_FALSE(s->usuario.has_value());
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(HomeTest, CerrarSesionSoloConRechazadosNoPregunta) {
    sesionCobrador();
    outbox("r", "error");
    abrirHome();
    accionMenu(QStringLiteral("Cerrar sesión"))->trigger();
    ASSERT_TRUE(esperarQue([this] { return qobject_cast<LoginScreen*>(nav->top()) != nullptr; }));
    EXPECT_EQ(ventana->findChild<Dialog*>(), nullptr);
    EXPECT_EQ(buscar<QWidget>("aviso"), nullptr);
}

TEST_F(HomeTest, CuentaEliminadaSaleUnaSolaVezConElAviso) {
    sesionCobrador();
    HomeScreen* home = abrirHome();
    ASSERT_TRUE(esperarQue([home] { return !home->visibles().empty(); }));

    // A sheet left open over the list goes with the session.
    auto* hoja = new BottomSheet;
    hoja->setObjectName(QStringLiteral("hojaAbierta"));
    showModal(ventana.get(), hoja);
    ASSERT_NE(buscar<QWidget>("hojaAbierta"), nullptr);

    server->deleteAccount(DiaDemo::kCobrador);
    server->expireAccessTokens();
    // Several reports while the sign-out runs: each one sees the expired state again.
    QObject::connect(
        s->sync.get(), &SyncService::changed, ventana.get(),
        [this] {
            if (s->sync->state() == SyncState::sessionExpired)
                QMetaObject::invokeMethod(
                    s->sync.get(), [this] { emit s->sync->changed(); }, Qt::QueuedConnection);
        },
        Qt::SingleShotConnection);
    s->sync->sync();

    ASSERT_TRUE(esperarQue([this] { return qobject_cast<LoginScreen*>(nav->top()) != nullptr; }));
    ASSERT_TRUE(esperarQue([this] { return !s->sync->running(); }));
    vueltas();
    EXPECT_EQ(nav->depth(), 1);
    auto* login = qobject_cast<LoginScreen*>(nav->top());
    ASSERT_NE(login, nullptr);
    auto* aviso = login->findChild<QWidget*>(QStringLiteral("aviso"));
    ASSERT_NE(aviso, nullptr) << "the one sign-in screen carries the account-deleted notice";
    bool texto = false;
    for (QLabel* l : aviso->findChildren<QLabel*>())
        texto |= l->text() ==
                 QStringLiteral("Esta cuenta fue eliminada por el dueño del negocio. Los datos se borraron "
                                "de este celular.");
    EXPECT_TRUE(texto);
    EXPECT_EQ(esperar(s->repo->creditosActivos()).items.size(), 0u);
    EXPECT_TRUE(esperarQue([this] { return buscar<QWidget>("hojaAbierta") == nullptr; }));
}

} // namespace
} // namespace tamarel::test
