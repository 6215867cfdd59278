// The collector home: filter and search, the sync badge, sign-out with its warning, and the
// forced sign-out when the session is gone.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>
#include <QWheelEvent>
#include <utility>

#include <SQLiteCpp/Statement.h>

#include "support/async_test.h"
#include "ui/cobrador/cliente_nuevo_screen.h"
#include "ui/cobrador/credito_screen.h"
#include "ui/cobrador/home_screen.h"
#include "ui/cobrador/pantallas_cobro.h"
#include "ui/cobro_fixture.h"
#include "ui/creditos_de_prueba.h"
#include "ui/kit/format.h"
#include "ui/kit/lista.h"
#include "ui/kit/overlays.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/login_screen.h"
#include "ui/perfil_screen.h"

namespace tamarel::test {
namespace {

// Gathers the ids in list order, so a filter result compares as a plain string list where both
// which credits pass and their order matter.
std::vector<std::string> ids(const std::vector<CreditoItem>& items) {
    std::vector<std::string> out;
    for (const auto& c : items)
        out.push_back(c.id);
    return out;
}

// Checks the static HomeScreen::filtrar on four credits: a credit is listed only when it passes
// the chip filter and also matches the search text, which the cases show reaching both the name
// and the barrio.
TEST(FiltroHome, FiltrosYBusqueda) {
    CreditoItem mora = creditoSimple("mora", "María Fernanda Gómez", kHoy, 2, 3);
    mora.barrio = "San Javier";
    CreditoItem nada = creditoSimple("nada", "Ana Lucía", kHoy, 0, 3);
    nada.status.installments.erase(nada.status.installments.begin()); // nothing due today
    nada.barrio = "Belén";
    CreditoItem frio = creditoSimple("frio", "Pedro Pablo", kHoy, 2, 0);
    // Only this credit gets a frozenSince date, so it is the one result the congelados chip
    // expects.
    frio.status.frozenSince = "2026-02-20";
    CreditoItem sinBarrio = creditoSimple("sinBarrio", "Gloria Belén Henao", kHoy, 0, 1);
    const std::vector<CreditoItem> todos{mora, nada, frio, sinBarrio};

    struct Caso {
        HomeScreen::Filtro filtro;
        const char* busqueda;
        std::vector<std::string> esperado;
    };
    using F = HomeScreen::Filtro;
    // Matching ignores case and accents ("MARÍA" finds "María"), a space is kept ("gómez " fails
    // because Gómez ends the name), "belén" hits one barrio and one name, and "pablo" under hoy is
    // empty because frio passes the text but not the filter.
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
    // The message names the search and the filter number, since every case shares this one test.
    for (const Caso& c : casos)
        EXPECT_EQ(ids(HomeScreen::filtrar(todos, c.filtro, QString::fromUtf8(c.busqueda))), c.esperado)
            << c.busqueda << " filtro " << int(c.filtro);
}

// lineasCredito gives a place line and a state line; the place joins barrio and direccion with " ·
// ", and the state line shows mora amount and days or, for a frozen credit, what it owes.
TEST(LineasCredito, LugarCongeladoYMora) {
    CreditoItem k = creditoSimple("k", "Ana", kHoy, 2, 1);
    k.barrio = "Belén";
    // An empty direccion leaves the place line as just the barrio, with no dangling separator.
    k.direccion = "";
    EXPECT_EQ(lineasCredito(k),
              QStringList({QStringLiteral("Belén"), QStringLiteral("Mora: $\u00A024.000 · 9 día(s)")}));
    k.direccion = "Calle 1";
    // Frozen with no overdue amount, the state line switches from the red mora text to the frozen
    // debt, here the same 48.000 the row test shows as Saldo for a (2, 1) credit.
    k.status.frozenSince = "2026-02-20";
    k.status.overdueAmount = 0;
    EXPECT_EQ(lineasCredito(k), QStringList({QStringLiteral("Belén · Calle 1"),
                                             QStringLiteral("Congelado: debe $\u00A048.000")}));
}

// Reads each row of CreditosHoy through RolLista::fila: initial, alert avatar, toned lines, value
// and detail, plus the accessible text and the frozen count.
TEST(FilaCredito, AvatarLineasYMontosDeCadaFila) {
    CreditoItem mora = creditoSimple("mora", "ana lucía", kHoy, 2, 1);
    mora.barrio = "Belén";
    CreditoItem alDia = creditoSimple("alDia", "Pedro", kHoy, 0, 2);
    alDia.direccion = "Calle 1";
    CreditoItem frio = creditoSimple("frio", "  ", kHoy, 0, 0);
    frio.status.frozenSince = "2026-02-20";
    CreditosHoy modelo;
    modelo.filtrar(HomeScreen::Filtro::todos, QString());
    modelo.poner({mora, alDia, frio});

    struct Caso {
        QString inicial;
        bool alerta;
        std::vector<std::pair<QString, Tone>> lineas;
        QString valor, detalle;
    };
    // Expected rows in order: "ana lucía" gives the upper-case "A" and the only alert avatar; a
    // blank name gives an empty initial; place lines are Muted, mora Error and frozen Primary.
    const std::vector<Caso> casos{
        {QStringLiteral("A"),
         true,
         {{QStringLiteral("Belén"), Tone::Muted},
          {QStringLiteral("Mora: $\u00A024.000 · 9 día(s)"), Tone::Error}},
         QStringLiteral("$\u00A036.000"),
         QStringLiteral("Saldo $\u00A048.000")},
        {QStringLiteral("P"),
         false,
         {{QStringLiteral("Calle 1"), Tone::Muted}},
         QStringLiteral("$\u00A012.000"),
         QStringLiteral("Saldo $\u00A036.000")},
        {QString(),
         false,
         {{QStringLiteral("Congelado: debe $\u00A012.000"), Tone::Primary}},
         QStringLiteral("$\u00A012.000"),
         QStringLiteral("Saldo $\u00A012.000")},
    };
    // Three rows means none of the credits was dropped on the way in.
    ASSERT_EQ(modelo.rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QModelIndex fila = modelo.index(i);
        const FilaLista f = fila.data(RolLista::fila).value<FilaLista>();
        EXPECT_EQ(f.inicial, casos[i].inicial);
        EXPECT_EQ(f.avatarAlerta, casos[i].alerta);
        ASSERT_EQ(f.lineas.size(), qsizetype(casos[i].lineas.size()));
        for (std::size_t l = 0; l < casos[i].lineas.size(); ++l) {
            EXPECT_EQ(f.lineas[qsizetype(l)].texto, casos[i].lineas[l].first);
            EXPECT_EQ(f.lineas[qsizetype(l)].tono, casos[i].lineas[l].second);
        }
        // The line count has its own role and must equal the number of lines in the row.
        EXPECT_EQ(fila.data(RolLista::lineas).toInt(), int(casos[i].lineas.size()));
        EXPECT_EQ(f.valor, casos[i].valor);
        EXPECT_EQ(f.detalle, casos[i].detalle);
    }
    // The accessible text joins the name as written, the lines, the "Por cobrar" value and the
    // detail with ", ".
    EXPECT_EQ(modelo.index(0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("ana lucía, Belén, Mora: $\u00A024.000 · 9 día(s), Por cobrar $\u00A036.000, "
                             "Saldo $\u00A048.000"));
    // Only frio has frozenSince set, so the frozen count is one.
    EXPECT_EQ(modelo.congelados(), 1);
}

// Fixture for tests that drive the real HomeScreen in the window, with lookups by object name.
class HomeTest : public CobroTest {
protected:
    // Makes a new HomeScreen the only screen and waits for the sync it starts on opening, so later
    // checks see a settled store; a wait that times out is recorded and the home is still
    // returned.
    HomeScreen* abrirHome() {
        nav->resetTo(new HomeScreen);
        auto* home = qobject_cast<HomeScreen*>(nav->top());
        // An EXPECT and not an ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(esperarQue([this] { return !s->sync->running(); })) << "the opening sync never ended";
        return home;
    }

    // Writes an outbox row straight into the store with the given id and estado; its ruta is
    // /gastos, so a later sync posts it there and the tests can script that reply.
    void outbox(const char* id, const char* estado) {
        // The texts are copied into std::string so the queued database work does not depend on the
        // caller's pointers; runTask waits for it to finish.
        test::runTask(s->db->run([id = std::string(id), estado = std::string(estado)](SQLite::Database& db) {
            SQLite::Statement q(db, "INSERT INTO outbox (id, tipo, ruta, payload, creado_en, estado) VALUES "
                                    "(?, 'gasto', '/gastos', '{}', '2026-03-10T14:00:00.000Z', ?)");
            q.bind(1, id);
            q.bind(2, estado);
            q.exec();
        }));
    }

    // Finds a home menu action by its exact text, or nullptr when none matches.
    QAction* accionMenu(const QString& texto) {
        for (QAction* a : buscar<QMenu>("menuHome")->actions())
            if (a->text() == texto)
                return a;
        return nullptr;
    }

    // The dialog open in the window, or nullptr once none is; the tests poll it to see a question
    // open and close.
    Dialog* dialogo() const { return ventana->findChild<Dialog*>(); }

    Lista* lista() const { return buscar<Lista>("creditos"); }
    // qobject_cast yields nullptr if the list's model is not a CreditosHoy.
    CreditosHoy* modelo() const { return qobject_cast<CreditosHoy*>(lista()->model()); }
};

// Filters, searches and reloads must only reset the one model; the view and the widget count stay
// the same.
TEST_F(HomeTest, FiltrosYRecargasSoloCambianElModelo) {
    sesionCobrador();
    HomeScreen* home = abrirHome();
    ASSERT_TRUE(esperarQue([home] { return home->visibles().size() == 4u; }));
    Lista* vista = lista();
    // Widget count before any change, to prove later that no widget is built per credit.
    const auto widgets = home->findChildren<QWidget*>().size();
    QSignalSpy reinicios(modelo(), &QAbstractItemModel::modelReset);

    QTest::keyClicks(buscar<TextField>("buscar")->edit(), QStringLiteral("m"));
    // One character typed means exactly one model reset.
    EXPECT_EQ(reinicios.size(), 1) << "one keystroke, one refilter";
    QTest::mouseClick(buscar<QPushButton>("filtroTodos"), Qt::LeftButton);
    EXPECT_EQ(reinicios.size(), 2);
    QTest::mouseClick(buscar<QPushButton>("filtroTodos"), Qt::LeftButton);
    // Clicking the chip that is already selected must not reset the model again.
    EXPECT_EQ(reinicios.size(), 2) << "the chip already selected filters nothing again";
    buscar<TextField>("buscar")->edit()->clear();

    // A sync report loads again into the same model and view.
    QSignalSpy cargas(home, &HomeScreen::cargado);
    reinicios.clear();
    sincronizar();
    ASSERT_TRUE(esperarQue([&cargas] { return !cargas.isEmpty(); }));
    vueltas();
    // Resets are compared with loads, so a reload that reset more than once, or a load with no
    // reset, shows up.
    EXPECT_EQ(reinicios.size(), cargas.size()) << "each load is one reset";
    EXPECT_EQ(lista(), vista);
    EXPECT_EQ(home->findChildren<QWidget*>().size(), widgets) << "no widget per credit";
    EXPECT_EQ(home->visibles().size(), 8u);
}

// Return on the current row opens that row's credit; row 1 is used so the first row cannot pass by
// chance, and visibles() must share the model's row order.
TEST_F(HomeTest, EnterSobreUnaFilaAbreSuCredito) {
    sesionCobrador();
    HomeScreen* home = abrirHome();
    ASSERT_TRUE(esperarQue([home] { return !home->visibles().empty(); }));
    Lista* vista = lista();
    vista->setFocus();
    vista->setCurrentIndex(vista->model()->index(1, 0));
    const std::string id = home->visibles()[1].id;
    QTest::keyClick(vista, Qt::Key_Return);
    ASSERT_TRUE(esperarQue([this] { return qobject_cast<CreditoScreen*>(nav->top()) != nullptr; }));
    EXPECT_EQ(qobject_cast<CreditoScreen*>(nav->top())->creditoId().toStdString(), id);
}

// Opening the home starts the periodic sync and asks the server at least once.
TEST_F(HomeTest, AbreSincronizandoYMuestraElDia) {
    sesionCobrador();
    HomeScreen* home = abrirHome();
    EXPECT_TRUE(s->sync->periodicActive());
    ASSERT_TRUE(esperarQue([home] { return !home->visibles().empty(); }));
    EXPECT_GE(server->count("GET", "/sync"), 1);

    // Four clients today matches the four credits the default chip lists.
    EXPECT_EQ(buscar<QLabel>("clientesHoy")->text(), QStringLiteral("4"));
    EXPECT_EQ(buscar<QLabel>("cobradoHoy")->text(), QStringLiteral("$\u00A012.000"));
    auto* congelados = buscar<QPushButton>("filtroCongelados");
    EXPECT_TRUE(congelados->isVisible());
    // The frozen chip shows only when there is a frozen credit, with the count in parentheses.
    EXPECT_EQ(congelados->text(), QStringLiteral("Congelados (1)"));
    QTest::mouseClick(congelados, Qt::LeftButton);
    EXPECT_EQ(home->filtro(), HomeScreen::Filtro::congelados);
    ASSERT_EQ(home->visibles().size(), 1u);
    EXPECT_EQ(home->visibles().front().nombre, "Pedro Pablo Zapata");
    QTest::mouseClick(buscar<QPushButton>("filtroTodos"), Qt::LeftButton);
    EXPECT_EQ(home->visibles().size(), 8u);

    // An upper-case search with an accent still finds the one credit in Belén.
    QTest::keyClicks(buscar<TextField>("buscar")->edit(), QStringLiteral("BELÉN"));
    ASSERT_EQ(home->visibles().size(), 1u);
    EXPECT_EQ(home->visibles().front().nombre, "Jorge Iván Restrepo");
}

TEST_F(HomeTest, ElDuenoEnLaCalleVeResumenYSoloRutasSinCobrador) {
    s->usuario = test::runTask(
        s->api->login(QString::fromLatin1(DiaDemo::kDueno), QString::fromLatin1(DiaDemo::kClave)));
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
    test::runTask(s->guardarModo(true));
    QTest::mouseClick(buscar<QPushButton>("filtroTodos"), Qt::LeftButton);
    // The list updates after the mode change, so the count is polled rather than read once.
    EXPECT_TRUE(esperarQue([home] { return home->visibles().size() == 8u; }));
}

// Each entry opens its screen: "nuevo" opens a sheet whose "cliente" item opens
// ClienteNuevoScreen, and Configuración opens the profile; popUntilFirst returns to the home
// between them.
TEST_F(HomeTest, LasEntradasAbrenSusPantallas) {
    sesionCobrador();
    abrirHome();
    QTest::mouseClick(buscar<QPushButton>("nuevo"), Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return buscar<QWidget>("nuevoSheet") != nullptr; }));
    QTest::mouseClick(buscar<QWidget>("cliente"), Qt::LeftButton);
    EXPECT_TRUE(esperarQue([this] { return qobject_cast<ClienteNuevoScreen*>(nav->top()) != nullptr; }));
    nav->popUntilFirst();

    accionMenu(QStringLiteral("Configuración"))->trigger();
    EXPECT_TRUE(esperarQue([this] { return qobject_cast<PerfilScreen*>(nav->top()) != nullptr; }));
    nav->popUntilFirst();
    EXPECT_NE(qobject_cast<HomeScreen*>(nav->top()), nullptr);
    // The menu action carrying the collector's own name is present but disabled.
    EXPECT_EQ(accionMenu(QString::fromLatin1(DiaDemo::kCobrador))->isEnabled(), false);
}

// A wheel turn upward at the top starts one sync, whether it lands on the page's viewport or on
// the list's viewport.
TEST_F(HomeTest, GirarLaRuedaArribaDelTodoSincroniza) {
    sesionCobrador();
    HomeScreen* home = abrirHome();
    ASSERT_TRUE(esperarQue([home] { return !home->visibles().empty(); }));
    // Over the page or over the list, the wheel reaches the page.
    for (QWidget* vista : {ventana->findChild<QScrollArea*>()->viewport(), lista()->viewport()}) {
        SCOPED_TRACE(vista->parent()->metaObject()->className());
        // Counts are read per turn; each turn must add exactly one /sync request.
        const int antes = server->count("GET", "/sync");
        // An angle delta of (0, 120) is one standard wheel notch with positive y, rolling the
        // wheel away from the user, which means upward.
        QWheelEvent rueda(QPointF(10, 10), vista->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(vista, &rueda);
        // Waiting until the sync ends too keeps the next turn's count from overlapping this one.
        EXPECT_TRUE(esperarQue(
            [this, antes] { return server->count("GET", "/sync") == antes + 1 && !s->sync->running(); }));
    }
}

// The pull indicator shows while a sync runs and hides when it ends, not on a timer of its own.
TEST_F(HomeTest, ElIndicadorDeTirarHaciaAbajoDuraLoQueDuraLaSincronizacion) {
    sesionCobrador();
    abrirHome();
    auto* indicador = buscar<QWidget>("indicadorSync");
    ASSERT_NE(indicador, nullptr);
    EXPECT_FALSE(indicador->isVisible());
    // A 500 ms delay on /sync keeps the run going long enough to see the indicator.
    server->delay("GET", "/sync", std::chrono::milliseconds(500));
    QWidget* vista = ventana->findChild<QScrollArea*>()->viewport();
    QWheelEvent rueda(QPointF(10, 10), vista->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(vista, &rueda);
    ASSERT_TRUE(esperarQue([this] { return s->sync->running(); }));
    EXPECT_TRUE(indicador->isVisible());
    ASSERT_TRUE(esperarQue([this] { return !s->sync->running(); }));
    EXPECT_TRUE(esperarQue([indicador] { return !indicador->isVisible(); }));
    // The delay is removed so later requests in this test answer at once.
    server->delay("GET", "/sync", std::chrono::milliseconds(0));
}

// A credit the engine refuses is not listed: the home says so, and the day's figures leave its
// installments out as the list does.
TEST_F(HomeTest, UnCreditoQueElMotorRechazaSeNombraYNoCuentaEnElDia) {
    sesionCobrador();
    sincronizar();
    HomeScreen* home = abrirHome();
    QTest::mouseClick(buscar<QPushButton>("filtroTodos"), Qt::LeftButton);
    ASSERT_TRUE(esperarQue([home] { return home->visibles().size() == 8u; }));
    EXPECT_FALSE(buscar<QWidget>("creditosSinMostrar")->isVisible());
    const QString antes = buscar<QLabel>("cuotasHoy")->text();

    struct Rechazado {
        std::string id, nombre;
        std::int64_t cuotasHoy;
    };
    // Picks the first active credit, by id, with installments due today, sums what falls due
    // today, then gives it a capital adjustment the engine refuses.
    const Rechazado r = test::runTask(s->db->run([](SQLite::Database& db) {
        SQLite::Statement q(db,
                            "SELECT k.id, c.nombre, sum(q.valor) FROM cuotas q JOIN creditos k ON "
                            "k.id = q.credito_id JOIN clientes c ON c.id = k.cliente_id WHERE q.fecha = ? "
                            "AND k.estado = 'activo' GROUP BY k.id ORDER BY k.id LIMIT 1");
        q.bind(1, std::string(kHoy));
        EXPECT_TRUE(q.executeStep()) << "the demo day has an installment due today";
        const Rechazado out{q.getColumn(0).getString(), q.getColumn(1).getString(),
                            q.getColumn(2).getInt64()};
        // A capital-only adjustment is valid only for interest-only or frozen credits.
        SQLite::Statement a(db, "INSERT INTO ajustes (id, credito_id, fecha, delta, orden, tipo) VALUES "
                                "('malo', ?, ?, -500, 1, 'capital')");
        a.bind(1, out.id);
        a.bind(2, std::string(kHoy));
        a.exec();
        return out;
    }));
    ASSERT_GT(r.cuotasHoy, 0);

    // The day's expected total the repository computes over the active credits' items; the home
    // must show that total less the refused credit's installments.
    const auto activos = test::runTask(s->repo->creditosActivos());
    const ResumenDia conTodos = test::runTask(s->repo->resumenHoy(activos.items));
    QSignalSpy cargas(home, &HomeScreen::cargado);
    sincronizar();
    ASSERT_TRUE(esperarQue([&cargas] { return !cargas.isEmpty(); }));
    // Seven of the eight credits remain, and the refused one is not among them.
    EXPECT_EQ(home->visibles().size(), 7u);
    for (const CreditoItem& c : home->visibles())
        EXPECT_NE(c.id, r.id);
    ASSERT_TRUE(buscar<QWidget>("creditosSinMostrar")->isVisible());
    // The notice gives the count, the client's name with the engine's reason, and what the
    // collector should do.
    EXPECT_EQ(buscar<QLabel>("textoSinMostrar")->text(),
              QStringLiteral("1 crédito no se puede mostrar:\n") + QString::fromStdString(r.nombre) +
                  QStringLiteral(": Solo se puede cambiar el capital o el interés de un préstamo quieto.\n"
                                 "Sus cuotas no se cuentan en el día. Sincronice; si sigue igual, "
                                 "comuníquese con soporte técnico."));
    // For example, a day of 100.000 with 20.000 due today on the refused credit shows 80.000.
    EXPECT_EQ(buscar<QLabel>("cuotasHoy")->text(), pesos(conTodos.esperado - r.cuotasHoy));
    // The label must really have changed from what it showed before the adjustment.
    EXPECT_NE(buscar<QLabel>("cuotasHoy")->text(), antes);
}

// textoSinMostrar is empty with nothing set aside; with five, it gives the plural header, names
// the first three and sums up the other two as "y 2 más.".
TEST(TextoSinMostrar, CuentaTodosYNombraLosPrimeros) {
    std::vector<CreditoSinEstado> apartados;
    EXPECT_EQ(HomeScreen::textoSinMostrar(apartados), QString());
    for (const char* nombre : {"Ana", "Beto", "Carla", "Dora", "Elsa"})
        apartados.push_back({std::string("k-") + nombre, nombre, "Motivo.", nullptr, 0});
    EXPECT_EQ(HomeScreen::textoSinMostrar(apartados),
              QStringLiteral("5 créditos no se pueden mostrar:\nAna: Motivo.\nBeto: Motivo.\nCarla: Motivo.\n"
                             "y 2 más.\nSus cuotas no se cuentan en el día. Sincronice; si sigue igual, "
                             "comuníquese con soporte técnico."));
}

// The page shows with the first load: its first frame holds the day, and the empty list's text
// never flashes before the credits arrive. A first load that fails still shows the page.
TEST_F(HomeTest, LaPaginaSeMuestraConLaPrimeraCarga) {
    // The store is synced before the home opens, so its first load has credits to show.
    sesionCobrador();
    test::runTask(s->sync->sync());
    nav->resetTo(new HomeScreen);
    auto* home = qobject_cast<HomeScreen*>(nav->top());
    QSignalSpy cargas(home, &HomeScreen::cargado);
    // Right after opening, the empty-list label either does not exist yet or is hidden, so it
    // never flashes.
    auto* vacio = home->findChild<QLabel*>(QStringLiteral("vacio"));
    EXPECT_TRUE(vacio == nullptr || !vacio->isVisible());
    ASSERT_TRUE(esperarQue([&cargas] { return cargas.count() > 0; }));
    EXPECT_TRUE(lista()->isVisible());
    // After the first load the list shows the four credits of the default chip and the empty text
    // is hidden.
    EXPECT_EQ(modelo()->rowCount(), 4);
    EXPECT_FALSE(buscar<QLabel>("vacio")->isVisible());
    // Lets the home's own opening sync finish before the test ends.
    EXPECT_TRUE(esperarQue([this] { return !s->sync->running(); }));
}

// Dropping the installments table makes the first load fail; the page still appears with the empty
// text.
TEST_F(HomeTest, UnaPrimeraCargaFallidaMuestraLaPaginaVacia) {
    sesionCobrador();
    test::runTask(s->db->run([](SQLite::Database& db) {
        db.exec("DROP TABLE cuotas");
        return 0;
    }));
    HomeScreen* home = abrirHome();
    ASSERT_TRUE(esperarQue([this] { return buscar<QLabel>("vacio")->isVisible(); }));
    EXPECT_TRUE(home->visibles().empty());
    EXPECT_EQ(buscar<QLabel>("vacio")->text(),
              QStringLiteral("No hay créditos activos. Deslice hacia abajo para sincronizar."));
}

// A sync that fails on an empty store shows zeros, hides the frozen chip and puts the server's
// message on the badge.
TEST_F(HomeTest, AlmacenVacioMuestraCerosYElTextoDeSincronizar) {
    sesionCobrador();
    server->script("GET", "/sync", ScriptedReply::error(500, "caido", "Servidor en mantenimiento."));
    HomeScreen* home = abrirHome();
    ASSERT_TRUE(esperarQue([this] { return buscar<QLabel>("clientesHoy")->isVisible(); }));
    EXPECT_TRUE(home->visibles().empty());
    EXPECT_EQ(buscar<QLabel>("cobradoHoy")->text(), QStringLiteral("$\u00A00"));
    EXPECT_EQ(buscar<QLabel>("clientesHoy")->text(), QStringLiteral("0"));
    EXPECT_FALSE(buscar<QPushButton>("filtroCongelados")->isVisible());
    EXPECT_EQ(buscar<QLabel>("vacio")->text(),
              QStringLiteral("No hay créditos activos. Deslice hacia abajo para sincronizar."));
    auto* badge = buscar<SyncBadge>("syncBadge");
    EXPECT_EQ(badge->texto(), QStringLiteral("Servidor en mantenimiento."));
}

// The badge reads the outbox counts; each case adds rows on top of the earlier ones.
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
    // Pending rows read "N por enviar"; once any row is rejected the tooltip reports that instead,
    // while the number counts both (2 pending + 1 rejected = 3).
    const std::vector<Caso> casos{
        {{}, QStringLiteral("Todo sincronizado"), QString()},
        {{{"a", "pendiente"}, {"b", "pendiente"}}, QStringLiteral("2 por enviar"), QStringLiteral("2")},
        {{{"c", "error"}}, QStringLiteral("1 operación(es) rechazada(s)"), QStringLiteral("3")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tooltip.toStdString());
        for (auto [id, estado] : c.filas)
            outbox(id, estado);
        // Rows written straight into the store are not in the sync's counts until refreshCounts
        // runs.
        test::runTask(s->sync->refreshCounts());
        EXPECT_EQ(badge->texto(), c.tooltip);
        // isVisibleTo(badge) checks the number's own visibility relative to the badge, whatever
        // the window's state.
        EXPECT_EQ(numero->isVisibleTo(badge), !c.numero.isEmpty());
        if (!c.numero.isEmpty()) {
            EXPECT_EQ(numero->text(), c.numero);
        }
    }

    // A failed run shows in the badge only; the counts stay on it.
    server->script("POST", "/gastos", ScriptedReply::dropped());
    // The pending rows are posted to /gastos, so a dropped connection there fails the run; the
    // badge shows the offline text and the number stays 3.
    sincronizar();
    EXPECT_EQ(badge->texto(), QStringLiteral("Sin conexión: los pagos se guardan en el celular"));
    EXPECT_EQ(numero->text(), QStringLiteral("3"));
    server->script("POST", "/gastos", ScriptedReply::error(500, "caido", "Servidor en mantenimiento."));
    sincronizar();
    EXPECT_EQ(badge->texto(), QStringLiteral("Servidor en mantenimiento."));
}

// Signing out with pending operations asks first; cancelling keeps the session, and Salir ends it
// and keeps the entries.
TEST_F(HomeTest, CerrarSesionConPendientesPreguntaPrimero) {
    sesionCobrador();
    // A 503 on /gastos keeps the three rows from being sent by the home's opening sync, so they
    // are still pending when the question opens.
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
    // Cancelling signs nobody out, not even a moment later.
    EXPECT_FALSE(esperarQue(
        [this] { return !s->usuario.has_value() || qobject_cast<HomeScreen*>(nav->top()) == nullptr; }, 500));
    EXPECT_TRUE(s->usuario.has_value());
    EXPECT_NE(qobject_cast<HomeScreen*>(nav->top()), nullptr);

    // Asking again and choosing "Salir" ends the session; the entries stay in the store.
    accionMenu(QStringLiteral("Cerrar sesión"))->trigger();
    ASSERT_TRUE(esperarQue([this] { return dialogo() != nullptr; }));
    for (QPushButton* b : dialogo()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Salir"))
            QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return qobject_cast<LoginScreen*>(nav->top()) != nullptr; }));
    // Sign-out leaves the sign-in screen as the only screen, with no user and no periodic sync.
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_FALSE(s->usuario.has_value());
    EXPECT_FALSE(s->sync->periodicActive());
    EXPECT_EQ(s->sync->pendingCount(), 3);
    // One logout call overall proves the cancelled attempt never reached the server.
    EXPECT_EQ(server->count("POST", "/auth/logout"), 1) << "the cancelled attempt ended nothing";
}

// An expired session during the sign-out question goes to sign-in at once, closes the question and
// says why.
TEST_F(HomeTest, LaSesionVencidaMientrasPreguntaSaleSinEsperarLaRespuesta) {
    sesionCobrador();
    server->script("POST", "/gastos", ScriptedReply::error(503, "ocupado", "Ocupado."));
    outbox("a", "pendiente");
    abrirHome();
    accionMenu(QStringLiteral("Cerrar sesión"))->trigger();
    ASSERT_TRUE(esperarQue([this] { return dialogo() != nullptr; }));

    server->expireAccessTokens();
    // With the access token expired and its refresh refused with 401, the sync run ends in an
    // expired session.
    server->script("POST", "/auth/refresh", ScriptedReply::error(401, "sesion", "Sesión vencida."));
    s->sync->sync();

    ASSERT_TRUE(esperarQue([this] { return qobject_cast<LoginScreen*>(nav->top()) != nullptr; }))
        << "the expired session ends at once, whatever the open question";
    ASSERT_TRUE(esperarQue([this] { return dialogo() == nullptr; }));
    EXPECT_FALSE(s->usuario.has_value());
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_TRUE(esperarQue([this] {
        for (QLabel* l : nav->top()->findChildren<QLabel*>())
            if (l->isVisible() && l->text() == QStringLiteral("La sesión venció. Inicie sesión de nuevo."))
                return true;
        return false;
    })) << "the sign-in says why it is back";
}

// Only rejected operations, none pending, so sign-out goes straight to sign-in with no dialog and
// no notice.
TEST_F(HomeTest, CerrarSesionSoloConRechazadosNoPregunta) {
    sesionCobrador();
    outbox("r", "error");
    abrirHome();
    accionMenu(QStringLiteral("Cerrar sesión"))->trigger();
    ASSERT_TRUE(esperarQue([this] { return qobject_cast<LoginScreen*>(nav->top()) != nullptr; }));
    EXPECT_EQ(ventana->findChild<Dialog*>(), nullptr);
    EXPECT_EQ(buscar<QWidget>("aviso"), nullptr);
}

// A deleted account signs out once, shows the notice on the one sign-in screen, empties local
// credits and closes any open sheet.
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
    // The second report of the same expiry must not open another sign-in screen.
    EXPECT_FALSE(esperarQue([this] { return nav->depth() != 1; }, 500));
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
    // The deleted account's local data is gone, so no active credit remains.
    EXPECT_EQ(test::runTask(s->repo->creditosActivos()).items.size(), 0u);
    EXPECT_TRUE(esperarQue([this] { return buscar<QWidget>("hojaAbierta") == nullptr; }));
}

} // namespace
} // namespace tamarel::test
