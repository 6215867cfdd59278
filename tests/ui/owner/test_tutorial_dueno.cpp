// The owner console's guided tour: shown once per user, again on a replay request, its steps
// pointing at the pages' buttons and at the destinations of the layout shown, none of them at
// what an owner who works alone does not have.
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "owner_fixture.h"
#include "ui/cobrador/pantallas_cobro.h"
#include "ui/kit/tutorial.h"
#include "ui/kit/widgets.h"
#include "ui/owner/owner_shell.h"

using namespace tamarel;
using namespace tamarel::test;

namespace {

// Tests the owner shell's guided tour against canned answers for the business, capital, clients,
// users and routes requests, with the shell's clock fixed. Each test opens a fresh OwnerShell
// through abrir(), which waits for both the capital and the work-mode answers, then drives the
// tour with its primary or skip button and reads the step title, the target hole and the current
// page. Whether the tour was seen lives in the local meta key "tutorial_u-dueno". marcarVisto()
// sets it so that only repetir(), which bumps the replay counter, starts the tour. kPasosSolo
// lists the titles expected when the owner works alone.
const QStringList kPasosSolo = {"Bienvenido a Tamarel", "Registre su base de capital",
                                "Cree una ruta",        "Clientes y préstamos",
                                "El resumen",           "Soporte técnico"};

class TutorialDuenoTest : public OwnerTest {
protected:
    void SetUp() override {
        OwnerTest::SetUp();
        // With "trabajaSolo" false the default tour is the team one, with collector and cash-box
        // steps; the solo tests override this reply.
        responder("GET", "/negocio", Json{{"trabajaSolo", false}});
        // A configured base with nothing missing, so ending the tour leaves the page as it was;
        // EndingWithoutABaseOpensTheCapitalPage swaps this reply per case.
        responder("GET", "/capital", Json{{"configurado", true}, {"faltante", 0}});
        responder("GET", "/clientes", Json::array());
        responder(
            "GET", "/usuarios",
            Json::array({Json{{"id", "u-dueno"}, {"nombre", "Rosa"}, {"rol", "dueno"}, {"activo", true}}}));
        // A single active route with no collector assigned.
        responder("GET", "/rutas",
                  Json::array({Json{
                      {"id", "r-1"}, {"nombre", "Centro"}, {"activo", true}, {"cobrador_id", nullptr}}}));
        // Noon: no closing reminder comes over the tour.
        OwnerShell::setReloj([] { return QDateTime(QDate(2026, 3, 10), QTime(17, 0), Qt::UTC); });
        // The capital page with the button its step points at.
        paginasDueno().capital = [](std::function<void()>) {
            // A new page is built on every call; the callback argument is not used.
            auto* pagina = new Screen;
            auto* agregar = makeButton(QStringLiteral("Agregar base"), ButtonVariant::Filled, pagina);
            agregar->setObjectName(QStringLiteral("capitalAgregar"));
            // Registering the button under the capitalAgregar key is what lets the capital step
            // find its target; the object name only lets the test find it.
            ClavesTutorial::capitalAgregar().marcar(agregar);
            pagina->body()->addWidget(agregar, 0, Qt::AlignRight);
            pagina->body()->addStretch();
            return pagina;
        };
    }
    void TearDown() override {
        // Restores the page factory and the clock before the base teardown, so the next test
        // starts with the defaults.
        paginasDueno().capital = {};
        OwnerShell::setReloj({});
        OwnerTest::TearDown();
    }

    // Replaces the whole navigation stack with the new shell. The check is an EXPECT, so on
    // timeout the shell is still returned and later checks report the failure.
    OwnerShell* abrir() {
        auto* shell = new OwnerShell;
        nav->resetTo(shell);
        EXPECT_TRUE(
            esperarQue([shell] { return shell->respuestasCapital() >= 1 && shell->respuestasModo() >= 1; }));
        return shell;
    }
    static bool mostrando(OwnerShell* shell) {
        // Both must hold: the host may be active but hidden, or visible with no tour running.
        return shell->tutorial()->activo() && shell->tutorial()->isVisible();
    }
    static QPushButton* boton(OwnerShell* shell, const QString& texto) {
        // Matches by exact text among the card's visible buttons only; a null result that a test
        // then clicks crashes that test.
        for (QPushButton* b : shell->tutorial()->tarjeta()->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == texto)
                return b;
        return nullptr;
    }
    // "Empezar", "Siguiente" or "Terminar".
    static QPushButton* primario(OwnerShell* shell) {
        // Found by object name rather than text, because the same button reads differently from
        // step to step.
        return shell->tutorial()->tarjeta()->findChild<QPushButton*>(QStringLiteral("siguienteTutorial"));
    }
    static QString titulo(OwnerShell* shell) {
        return shell->tutorial()->findChild<QLabel*>(QStringLiteral("tituloPaso"))->text();
    }
    // nullopt while the tour was never seen; "1" once it was skipped or finished.
    std::optional<std::string> visto() { return test::runTask(s->db->getMeta("tutorial_u-dueno")); }
    void marcarVisto() { test::runTask(s->db->setMeta("tutorial_u-dueno", "1")); }
    // Only the change of the counter matters; its value carries nothing else.
    void repetir() { s->pedidosTutorial.set(s->pedidosTutorial.value() + 1); }

    // The hole that the tour cuts around `w`.
    static QRectF rectEn(TutorialHost* host, QWidget* w) {
        // Maps the widget's origin into its window and then into the host, keeping the widget's
        // size. Tests compare this exactly with host->objetivo(), so the hole must match the
        // widget's geometry with no padding.
        return {QPointF(host->mapFrom(w->window(), w->mapTo(w->window(), QPoint(0, 0)))), QSizeF(w->size())};
    }

    // Walks the whole tour, checking that every step after the first finds its target, and
    // gives the steps' titles.
    QStringList recorrer(OwnerShell* shell) {
        QStringList titulos;
        // The cap of 20 stops the walk if the tour never closes; the tours here have at most eight
        // steps.
        for (int i = 0; i < 20 && mostrando(shell); ++i) {
            titulos << titulo(shell);
            // The first step is the welcome card, which has no target.
            if (i > 0) {
                EXPECT_TRUE(esperarQue([shell] { return shell->tutorial()->objetivo().has_value(); }, 3000))
                    << titulo(shell).toStdString() << " has no target";
            }
            // On the last step this is "Terminar", which closes the tour, so mostrando() turns
            // false and the loop ends.
            primario(shell)->click();
        }
        return titulos;
    }
};

TEST_F(TutorialDuenoTest, ShownTheFirstTimeAndSkippingItMarksItSeen) {
    OwnerShell* shell = abrir();
    // No seen mark exists yet, so the tour appears by itself on the first sign-in.
    ASSERT_TRUE(esperarQue([shell] { return mostrando(shell); }));
    EXPECT_EQ(titulo(shell), "Bienvenido a Tamarel");
    EXPECT_EQ(primario(shell)->text(), "Empezar");
    EXPECT_FALSE(shell->tutorial()->objetivo());
    // Showing the tour does not mark it seen; only skipping or finishing does.
    EXPECT_FALSE(visto().has_value());
    boton(shell, "Omitir tutorial")->click();
    EXPECT_FALSE(mostrando(shell));
    // The mark is written asynchronously, hence the wait.
    EXPECT_TRUE(esperarQue([this] { return visto() == std::optional<std::string>("1"); }));
    EXPECT_EQ(shell->pagina(), 0) << "with a base the tour leaves the page as it was";

    // A second shell for the same user; the vueltas give it time to show the tour if it were going
    // to.
    shell = abrir();
    vueltas(50);
    EXPECT_FALSE(mostrando(shell)) << "the same user is not shown it again";
}

TEST_F(TutorialDuenoTest, EndingWithoutABaseOpensTheCapitalPage) {
    struct Caso {
        Json capital;
        int pagina;
    };
    // Worked cases: configurado false opens page 1, the capital page; true stays on page 0; the
    // string "false" is not a boolean false, so it does not count as a missing base and the page
    // stays 0.
    const Caso casos[] = {{Json{{"configurado", false}, {"faltante", 0}}, 1},
                          {Json{{"configurado", true}, {"faltante", 0}}, 0},
                          {Json{{"configurado", "false"}}, 0}};
    // With the mark already set, the tour starts only through repetir().
    marcarVisto();
    for (const Caso& c : casos) {
        // Each case re-scripts the capital reply before a new shell reads it.
        responder("GET", "/capital", c.capital);
        OwnerShell* shell = abrir();
        repetir();
        // Checked without waiting, so a replay request shows the tour at once.
        ASSERT_TRUE(mostrando(shell));
        boton(shell, "Omitir tutorial")->click();
        EXPECT_EQ(shell->pagina(), c.pagina) << c.capital.dump();
    }
}

TEST_F(TutorialDuenoTest, EveryStepPointsAtItsTargetOnTheRailAndOnTheBottomBar) {
    marcarVisto();
    struct Diseno {
        int ancho;
        const char* navegacion;
    };
    // 1100 wide lays the destinations out on the rail, 600 wide on the bottom bar; the name is the
    // container's object name.
    for (const Diseno& d : {Diseno{1100, "riel"}, Diseno{600, "barraInferior"}}) {
        SCOPED_TRACE(d.navegacion);
        ventana->resize(d.ancho, 800);
        OwnerShell* shell = abrir();
        // Waits for the shell to take the new width so the matching navigation is laid out.
        ASSERT_TRUE(esperarQue([&] { return shell->width() == d.ancho; }));
        repetir();
        ASSERT_TRUE(mostrando(shell));
        TutorialHost* host = shell->tutorial();
        // Returns a lookup run later, since the page shown changes between steps.
        auto enPagina = [shell](const char* nombre) {
            return [shell, nombre] {
                return shell->paginaActual()->findChild<QWidget*>(QString::fromLatin1(nombre));
            };
        };
        // Captures d by reference; it lives for the whole iteration that uses the lookup.
        auto destino = [shell, &d](int index) {
            return [shell, &d, index] {
                return shell->findChild<QWidget*>(QString::fromLatin1(d.navegacion))
                    ->findChild<QWidget*>(QStringLiteral("icono-destino-%1").arg(index));
            };
        };
        struct Paso {
            QString titulo;
            int pagina; // the page shown while the step is
            std::function<QWidget*()> objetivo;
        };
        // Team tour of eight steps: the welcome on page 0, the capital step on page 1, then page 3
        // for the route and collector steps; the last four stay on page 3 and point at navigation
        // destinations 2, 4, 0 and 5.
        const Paso pasos[] = {{"Bienvenido a Tamarel", 0, {}},
                              {"Registre su base de capital", 1, enPagina("capitalAgregar")},
                              {"Cree una ruta", 3, enPagina("equipoRuta")},
                              {"Agregue a su cobrador", 3, enPagina("equipoCobrador")},
                              {"Clientes y préstamos", 3, destino(2)},
                              {"La caja de cada día", 3, destino(4)},
                              {"El resumen", 3, destino(0)},
                              {"Soporte técnico", 3, destino(5)}};
        for (const Paso& p : pasos) {
            ASSERT_EQ(titulo(shell), p.titulo);
            EXPECT_EQ(shell->pagina(), p.pagina) << p.titulo.toStdString();
            if (p.objetivo) {
                QWidget* w = nullptr;
                // The assignment inside the lambda keeps the found widget for the rectangle check
                // that follows.
                ASSERT_TRUE(esperarQue([&] { return (w = p.objetivo()) && w->isVisible(); }))
                    << p.titulo.toStdString();
                EXPECT_TRUE(esperarQue([&] { return host->objetivo() == rectEn(host, w); }))
                    << p.titulo.toStdString();
            } else {
                // Gives a late target time to appear before checking that the step has none.
                vueltas(20);
                EXPECT_FALSE(host->objetivo().has_value());
            }
            primario(shell)->click();
        }
        EXPECT_FALSE(mostrando(shell));
        // Finishing leaves the owner on page 3, the page of the last steps.
        EXPECT_EQ(shell->pagina(), 3);
    }
    EXPECT_EQ(visto(), std::optional<std::string>("1"));
}

// A step that points at a rail destination rings its label with its icon: the hole around the
// target holds everything the destination paints, chosen or not.
TEST_F(TutorialDuenoTest, TheRingAroundARailDestinationLeavesItsLabelWhole) {
    marcarVisto();
    ventana->resize(1100, 800);
    OwnerShell* shell = abrir();
    ASSERT_TRUE(esperarQue([shell] { return shell->width() == 1100; }));
    QWidget* riel = shell->findChild<QWidget*>(QStringLiteral("riel"));
    ASSERT_TRUE(riel);
    for (int index : {0, 2, 5}) {
        SCOPED_TRACE(index);
        QWidget* objetivo = riel->findChild<QWidget*>(QStringLiteral("icono-destino-%1").arg(index));
        ASSERT_TRUE(objetivo);
        QWidget* destino = objetivo->parentWidget();
        // Grabs the whole destination, whose paint includes its label, in its current chosen or
        // unchosen state.
        const QImage imagen = destino->grab().toImage();
        // The bounding box of the painted pixels across the whole grab.
        const QRect pintado = tintaEn(imagen, imagen.rect());
        ASSERT_FALSE(pintado.isEmpty());
        // The icon's geometry is in its parent's coordinates, the same as the grabbed image, so
        // the check demands every painted pixel inside the target.
        EXPECT_TRUE(objetivo->geometry().contains(pintado))
            << "painted " << pintado.x() << "," << pintado.y() << " " << pintado.width() << "x"
            << pintado.height();
    }
}

TEST_F(TutorialDuenoTest, WorkingAloneNoStepPointsAtTheCollectorOrTheCashBox) {
    responder("GET", "/negocio", Json{{"trabajaSolo", true}});
    // Set on the state as well as in the reply, so the shell knows the mode from the start;
    // restored at the end of the test.
    s->trabajaSolo.set(true);
    OwnerShell* shell = abrir();
    ASSERT_TRUE(esperarQue([shell] { return mostrando(shell); }));
    primario(shell)->click();
    // Two clicks: from the welcome to the capital step, then to the route step.
    primario(shell)->click();
    ASSERT_EQ(titulo(shell), "Cree una ruta");
    EXPECT_EQ(shell->tutorial()->findChild<QLabel*>(QStringLiteral("textoPaso"))->text(),
              "Una ruta agrupa a sus clientes (por ejemplo: Centro, Barrio Norte). Usted la trabaja desde el "
              "celular.");
    // Skips, then replays and walks the whole tour: six steps, none about a collector or the cash
    // box.
    boton(shell, "Omitir tutorial")->click();
    repetir();
    EXPECT_EQ(recorrer(shell), kPasosSolo);
    s->trabajaSolo.set(false);
}

TEST_F(TutorialDuenoTest, AWorkModeLearnedAfterTheTourStartedRebuildsItsSteps) {
    // The work-mode reply is held until soltar(), so the tour starts with the team steps.
    retener("GET", "/negocio", Response::json(Json{{"trabajaSolo", true}}));
    auto* shell = new OwnerShell;
    nav->resetTo(shell);
    ASSERT_TRUE(esperarQue([shell] { return mostrando(shell); }));
    primario(shell)->click();
    ASSERT_EQ(titulo(shell), "Registre su base de capital");
    soltar();
    // Releasing the reply sets the solo mode on the shared state.
    ASSERT_TRUE(esperarQue([this] { return s->trabajaSolo.value(); }));
    // Learning the mode rebuilds the steps and restarts at index 0, not at the step that was
    // showing.
    EXPECT_EQ(shell->tutorial()->indice(), 0);
    EXPECT_EQ(recorrer(shell), kPasosSolo);
    s->trabajaSolo.set(false);
}

TEST_F(TutorialDuenoTest, TheClosingReminderAndTheTourNeverStand) {
    // 23:30 in Bogotá, one cash box still open.
    OwnerShell::setReloj([] { return QDateTime(QDate(2026, 3, 11), QTime(4, 30), Qt::UTC); });
    // One collector whose cash box is still open.
    responder("GET", "/cierres/pendientes", Json::array({Json{{"id", "u-1"}, {"nombre", "Ana"}}}));
    auto recordatorio = [this] { return ventana->findChild<Dialog*>(QStringLiteral("recordatorioCierre")); };

    // The first sign-in: the reminder waits until the tour is over.
    OwnerShell* shell = abrir();
    ASSERT_TRUE(esperarQue([shell] { return mostrando(shell); }));
    vueltas(50);
    // Forces the shell's periodic check, which would raise the reminder if nothing held it back.
    shell->tick();
    vueltas(50);
    EXPECT_FALSE(recordatorio()) << "not over the welcome card";
    boton(shell, "Omitir tutorial")->click();
    // Once the tour is skipped, the held reminder shows.
    ASSERT_TRUE(esperarQue([&] { return recordatorio() && recordatorio()->isVisible(); }));

    // A replay asked while the reminder shows waits until it is answered.
    repetir();
    vueltas(50);
    // The replay is held back: the tour stays inactive while the reminder is up.
    EXPECT_FALSE(shell->tutorial()->activo());
    // Answering "Más tarde" closes the reminder, and the held replay then starts.
    for (QPushButton* b : recordatorio()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Más tarde"))
            clic(b);
    ASSERT_TRUE(esperarQue([shell] { return mostrando(shell); }));
    EXPECT_FALSE(recordatorio());
}

TEST_F(TutorialDuenoTest, SeeingTheTourAgainFromTheSettings) {
    marcarVisto();
    OwnerShell* shell = abrir();
    vueltas(50);
    EXPECT_FALSE(mostrando(shell));
    ponerPantallasCobro();
    // Picking "Configuración" from the user menu pushes the settings page over the shell.
    ASSERT_TRUE(elegir(shell->menuUsuario(), QStringLiteral("Configuración")));
    ASSERT_EQ(nav->depth(), 2);
    auto* ver = nav->top()->findChild<ListRow*>(QStringLiteral("verTutorial"));
    ASSERT_NE(ver, nullptr);
    // Clicks the row's centre, where a click reaches it.
    QTest::mouseClick(ver, Qt::LeftButton, {}, ver->rect().center());
    // The row pops back to the shell and restarts the tour from its first step.
    EXPECT_EQ(nav->top(), shell);
    EXPECT_EQ(nav->depth(), 1);
    ASSERT_TRUE(esperarQue([shell] { return mostrando(shell); }));
    EXPECT_EQ(shell->tutorial()->indice(), 0);
    EXPECT_EQ(titulo(shell), "Bienvenido a Tamarel");
}

} // namespace
