// The collector home's guided tour: shown once per user, marked seen when ended or skipped, shown
// again on a replay request, its steps pointing at the home's own elements.
#include <QLabel>
#include <QPushButton>

#include "ui/cobrador/home_screen.h"
#include "ui/cobrador/pantallas_cobro.h"
#include "ui/cobrador/tutorial_cobro.h"
#include "ui/cobro_fixture.h"
#include "ui/kit/tutorial.h"
#include "ui/kit/widgets.h"

namespace tamarel::test {
namespace {

class TutorialCobroTest : public CobroTest {
protected:
    // Resets the navigator to a new home and takes it from the top, then waits until no sync run
    // is going on before handing it back, so each check starts after the sign-in's sync has
    // settled.
    HomeScreen* abrirHome() {
        nav->resetTo(new HomeScreen);
        auto* home = qobject_cast<HomeScreen*>(nav->top());
        esperarQue([this] { return !s->sync->running(); });
        return home;
    }
    // Looks only among the home's direct children, so a tour host nested deeper is not found;
    // gives null when the home has none.
    TutorialHost* host(HomeScreen* home) const {
        return home->findChild<TutorialHost*>(QString(), Qt::FindDirectChildrenOnly);
    }
    // A missing host counts as not showing, so this can be polled before the home has built its
    // tour.
    bool mostrando(HomeScreen* home) const {
        TutorialHost* h = host(home);
        return h && h->activo() && h->isVisible();
    }
    // Searches the host's card for a visible button with exactly this text and gives null when
    // none matches; hidden buttons of other steps are skipped.
    QPushButton* botonTutorial(HomeScreen* home, const QString& texto) const {
        for (QPushButton* b : host(home)->tarjeta()->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == texto)
                return b;
        return nullptr;
    }
    QString titulo(HomeScreen* home) const { return host(home)->findChild<QLabel*>("tituloPaso")->text(); }
    // The seen mark lives in the store's meta under "tutorial_" plus the collector's id; it is
    // empty until the tour is ended or skipped.
    std::optional<std::string> visto() {
        return esperar(s->db->getMeta(std::string("tutorial_") + DiaDemo::kCobradorId));
    }
};

TEST_F(TutorialCobroTest, SeMuestraLaPrimeraVezYOmitirloLoMarcaVisto) {
    sesionCobrador();
    HomeScreen* home = abrirHome();
    ASSERT_TRUE(esperarQue([&] { return mostrando(home); }));
    EXPECT_EQ(titulo(home), "Bienvenido a Tamarel");
    EXPECT_FALSE(visto().has_value());
    // A resize lets the home raise its floating button; the tour stays above it.
    ventana->resize(400, 820);
    // The point at the centre of the "Nuevo" target must belong to the host or one of its
    // descendants, which means the tour is drawn over the floating button.
    QWidget* nuevo = home->objetivosTutorial().nuevo;
    EXPECT_TRUE(esperarQue([&] {
        QWidget* arriba = home->childAt(nuevo->mapTo(home, nuevo->rect().center()));
        return arriba == host(home) || host(home)->isAncestorOf(arriba);
    }));
    botonTutorial(home, "Omitir tutorial")->click();
    EXPECT_FALSE(mostrando(home));
    // The mark "1" is written asynchronously, so it is polled rather than read once.
    EXPECT_TRUE(esperarQue([&] { return visto() == std::optional<std::string>("1"); }));

    // The same user is not shown it again.
    home = abrirHome();
    // Fifty turns give the home every chance to raise the tour, so the negative check that follows
    // is meaningful.
    vueltas(50);
    EXPECT_FALSE(mostrando(home));
}

TEST_F(TutorialCobroTest, LosPasosSenalanLosElementosDelHome) {
    sesionCobrador();
    HomeScreen* home = abrirHome();
    ASSERT_TRUE(esperarQue([&] { return mostrando(home); }));
    // Step 0 is the welcome and "Empezar" moves to step 1. Three "Siguiente" presses then reach
    // step 4, "Mi caja", and two more reach step 6, "Soporte técnico", the last of the seven.
    botonTutorial(home, "Empezar")->click();
    EXPECT_EQ(titulo(home), "Su día de cobro");
    for (int i = 0; i < 3; ++i)
        botonTutorial(home, "Siguiente")->click();
    EXPECT_EQ(titulo(home), "Mi caja");
    QWidget* caja = home->objetivosTutorial().caja;
    // The host reports its target in the home's coordinates: the box's top-left corner is mapped
    // into the home, and the box keeps its own size.
    const QRectF esperado(QPointF(caja->mapTo(home, QPoint(0, 0))), QSizeF(caja->size()));
    EXPECT_TRUE(esperarQue([&] { return host(home)->objetivo() == esperado; }));
    botonTutorial(home, "Siguiente")->click();
    botonTutorial(home, "Siguiente")->click();
    EXPECT_EQ(titulo(home), "Soporte técnico");
    botonTutorial(home, "Terminar")->click();
    EXPECT_FALSE(mostrando(home));
    EXPECT_TRUE(esperarQue([&] { return visto() == std::optional<std::string>("1"); }));
}

TEST_F(TutorialCobroTest, UnPedidoDeRepeticionLoMuestraDesdeElPrincipio) {
    sesionCobrador();
    // With the tour already marked seen, only the replay request can bring it back.
    esperar(s->db->setMeta(std::string("tutorial_") + DiaDemo::kCobradorId, "1"));
    HomeScreen* home = abrirHome();
    vueltas(50);
    EXPECT_FALSE(mostrando(home));
    // The ASSERT runs without turning the loop, so the home reacts to the request counter at once,
    // restarting at step 0.
    s->pedidosTutorial.set(s->pedidosTutorial.value() + 1);
    ASSERT_TRUE(mostrando(home));
    EXPECT_EQ(host(home)->indice(), 0);
    EXPECT_EQ(titulo(home), "Bienvenido a Tamarel");
}

TEST_F(TutorialCobroTest, VerElTutorialOtraVezDesdeConfiguracion) {
    sesionCobrador();
    esperar(s->db->setMeta(std::string("tutorial_") + DiaDemo::kCobradorId, "1"));
    HomeScreen* home = abrirHome();
    // The stack holds home, profile and support (depth 3). Popping leaves the profile on top,
    // where the "verTutorial" row is; clicking it must return to the home alone, at depth 1.
    nav->open(pantallasCobro().perfil());
    nav->open(pantallasCobro().soporte());
    ASSERT_EQ(nav->depth(), 3);
    nav->pop();
    auto* ver = nav->top()->findChild<ListRow*>("verTutorial");
    ASSERT_NE(ver, nullptr);
    QTest::mouseClick(ver, Qt::LeftButton, {}, ver->rect().center());
    EXPECT_EQ(nav->top(), home);
    EXPECT_EQ(nav->depth(), 1);
    ASSERT_TRUE(esperarQue([&] { return mostrando(home); }));
    EXPECT_EQ(host(home)->indice(), 0);
}

// Empty targets are enough here because only the texts and titles depend on the role (false for
// the collector, true for the owner). Steps 3 and 4 change, and step 0 points at nothing.
TEST(PasosTutorialCobro, ElRolCambiaLosPasosDeNuevoYCaja) {
    const HomeScreen::ObjetivosTutorial nada;
    const auto cobrador = pasosTutorialCobro(nada, false);
    const auto dueno = pasosTutorialCobro(nada, true);
    ASSERT_EQ(cobrador.size(), 7u);
    ASSERT_EQ(dueno.size(), 7u);
    EXPECT_FALSE(cobrador[0].objetivo);
    EXPECT_EQ(cobrador[3].texto,
              "Con «Nuevo» crea clientes, presta y registra gastos. Cada préstamo sale de la base "
              "de capital del dueño.");
    EXPECT_EQ(dueno[3].texto,
              "Con «Nuevo» crea clientes, presta y registra gastos. Cada préstamo sale de su capital "
              "y cada cobro vuelve a él.");
    EXPECT_EQ(cobrador[4].titulo, "Mi caja");
    EXPECT_EQ(dueno[4].titulo, "Resumen");
}

} // namespace
} // namespace tamarel::test
