// The guided tour: where its card, hole, ring and arrow go, and how the host walks its steps.
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <map>

#include "kit_test.h"
#include "ui/kit/tutorial.h"

namespace tamarel::test {
namespace {

namespace g = geometria_tutorial;

// One card placement case: window size, optional target, card height, and the card rectangle
// expected.
struct Colocacion {
    const char* caso;
    QSizeF area;
    // The hole is this target grown by 6 on each side, e.g. top 600 becomes 594.
    std::optional<QRectF> objetivo; // the target before growing
    double alto;
    QRectF tarjeta;
};

class ColocacionTarjeta : public ::testing::TestWithParam<Colocacion> {};

TEST_P(ColocacionTarjeta, QuedaDondeDebe) {
    const Colocacion& c = GetParam();
    std::optional<QRectF> h;
    if (c.objetivo)
        h = g::hueco(*c.objetivo);
    // Worked case: a 400×800 window, target top 600, hole top 594, card 230 tall ends 70 above it
    // at 524, so its top is 294 and its x is 16.
    EXPECT_EQ(g::tarjeta(c.area, h, c.alto), c.tarjeta) << c.caso;
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ColocacionTarjeta,
    ::testing::Values(
        Colocacion{"sin objetivo, centrada", {1280, 800}, std::nullopt, 230, {450, 285, 380, 230}},
        Colocacion{"objetivo abajo: tarjeta 70 encima",
                   {400, 800},
                   QRectF(150, 600, 100, 40),
                   230,
                   {16, 294, 368, 230}},
        Colocacion{"objetivo arriba: tarjeta 70 debajo",
                   {1280, 800},
                   QRectF(600, 100, 80, 40),
                   230,
                   {450, 216, 380, 230}},
        Colocacion{"pequeño junto al borde izquierdo: al lado",
                   {1280, 800},
                   QRectF(10, 300, 40, 40),
                   230,
                   {136, 205, 380, 230}},
        Colocacion{
            "junto al borde derecho", {1280, 800}, QRectF(1200, 100, 60, 40), 230, {884, 216, 380, 230}},
        Colocacion{"abajo en una ventana baja: no sale por arriba",
                   {400, 400},
                   QRectF(150, 300, 100, 60),
                   230,
                   {16, 16, 368, 230}},
        Colocacion{"esquina inferior derecha de una ventana estrecha",
                   {300, 500},
                   QRectF(250, 460, 40, 30),
                   230,
                   {16, 154, 268, 230}},
        Colocacion{"más alta de lo supuesto, centrada", {300, 400}, std::nullopt, 300, {16, 50, 268, 300}},
        Colocacion{"más alta de lo supuesto sobre un objetivo abajo: entera en la ventana",
                   {300, 400},
                   QRectF(100, 300, 50, 30),
                   300,
                   {16, 16, 268, 300}},
        Colocacion{"más alta de lo supuesto bajo un objetivo arriba: no sale por abajo",
                   {300, 400},
                   QRectF(120, 40, 60, 30),
                   300,
                   {16, 84, 268, 300}}));

TEST(GeometriaTutorial, AnchoDeLaTarjeta) {
    // 300−2·16 = 268; in a wide window the width stops at 380.
    EXPECT_EQ(g::anchoTarjeta(1280), 380);
    // Under the hole it would start at 146 and end at 446, past 400, so it is moved up to
    // 400−16−300 = 84.
    EXPECT_EQ(g::anchoTarjeta(300), 268);
}

TEST(GeometriaTutorial, PuntoMasCercanoDeUnRectangulo) {
    const QRectF r(0, 0, 100, 50);
    // A point outside is clamped onto the rectangle's edges.
    EXPECT_EQ(g::puntoMasCercano(r, {150, 25}), QPointF(100, 25));
    EXPECT_EQ(g::puntoMasCercano(r, {-10, -10}), QPointF(0, 0));
    // Inside: the middle of the top edge.
    EXPECT_EQ(g::puntoMasCercano(r, {30, 25}), QPointF(50, 0));
}

TEST(GeometriaTutorial, AnilloYFlecha) {
    // The ring is the rectangle grown by 2 at pulse 0 and by 5 at pulse 1.
    EXPECT_EQ(g::anillo(QRectF(10, 10, 20, 20), 1), QRectF(5, 5, 30, 30));
    EXPECT_EQ(g::anillo(QRectF(10, 10, 20, 20), 0), QRectF(8, 8, 24, 24));

    // A card under a target: from the card's top edge up to the target grown by 8.
    const g::Flecha f = g::flecha(QRectF(0, 100, 100, 50), QRectF(40, 0, 20, 20), 0);
    // The arrow starts at the middle of the card's top edge and ends 8 below the target's bottom
    // (20+8 = 28).
    EXPECT_EQ(f.inicio, QPointF(50, 100));
    EXPECT_EQ(f.fin, QPointF(50, 28));
    // The expected control point sits half way down, (100+28)/2 = 64, and 12.96 to the side, which
    // is 0.18 of the 72-long arrow; the two barbs are checked to 1e-3.
    EXPECT_NEAR(f.control.x(), 62.96, 1e-9);
    EXPECT_NEAR(f.control.y(), 64, 1e-9);
    EXPECT_NEAR(f.punta1.x(), 62.8565, 1e-3);
    EXPECT_NEAR(f.punta1.y(), 40.5980, 1e-3);
    EXPECT_NEAR(f.punta2.x(), 48.1234, 1e-3);
    EXPECT_NEAR(f.punta2.y(), 45.9019, 1e-3);
}

TEST(EtiquetaPaso, LaIntroduccionNoSeCuenta) {
    // Index 0 is the introduction and is not counted, so of 7 steps the rest are numbered 1 to 6.
    EXPECT_EQ(TutorialHost::etiquetaPaso(0, 7), "Primeros pasos");
    EXPECT_EQ(TutorialHost::etiquetaPaso(1, 7), "Paso 1 de 6");
    EXPECT_EQ(TutorialHost::etiquetaPaso(6, 7), "Paso 6 de 6");
}

// ---- The host over a page

class HostTest : public ::testing::Test {
protected:
    // A 480×800 page with A near the top left and B in the lower half, so tests cover targets in
    // both halves; the host covers the page and counts how often the guide ends.
    void SetUp() override {
        pagina.resize(480, 800);
        a = new QPushButton(QStringLiteral("A"), &pagina);
        a->setGeometry(20, 40, 80, 40);
        b = new QPushButton(QStringLiteral("B"), &pagina);
        b->setGeometry(300, 600, 120, 40);
        host = new TutorialHost(&pagina, [this] { ++terminados; });
        pagina.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&pagina));
    }

    // Finds a button on the host's card by its text; null when the card has no such button.
    QPushButton* boton(const QString& texto) const { return tamarel::test::boton(host->tarjeta(), texto); }
    // Reads a named label of the host; it must exist, or the call dereferences null.
    QString texto(const char* nombre) const { return host->findChild<QLabel*>(nombre)->text(); }

    QWidget pagina;
    QPushButton* a;
    QPushButton* b;
    TutorialHost* host;
    // How many times the host reported that the guide ended.
    int terminados = 0;
};

TEST_F(HostTest, SinObjetivoLaTarjetaVaCentradaSinHueco) {
    host->setPasos(std::vector<PasoTutorial>{{{}, QStringLiteral("Hola"), QStringLiteral("Texto"), {}}});
    EXPECT_TRUE(host->isVisible());
    QTest::qWait(0);
    // A step without a target must never get one, even after 300 ms of measuring.
    EXPECT_FALSE(waitUntil([this] { return host->objetivo().has_value(); }, 300));
    const QRectF t = host->rectTarjeta();
    // The page is 480 wide, so the card takes its 380 maximum and centres at (240, 400).
    EXPECT_EQ(t.width(), 380);
    EXPECT_NEAR(t.center().x(), 240, 1);
    EXPECT_NEAR(t.center().y(), 400, 1);
    // A single step: "Empezar" ends the guide.
    EXPECT_EQ(texto("etiquetaPaso"), "Primeros pasos");
    ASSERT_NE(boton("Empezar"), nullptr);
    boton("Empezar")->click();
    EXPECT_EQ(terminados, 1);
}

TEST_F(HostTest, LosBotonesRecorrenLosPasos) {
    int entradasA = 0;
    // Step 1's entry callback counts entries, so going back to it is seen as a second entry.
    host->setPasos(std::vector<PasoTutorial>{
        {{}, QStringLiteral("Intro"), QStringLiteral("x"), {}},
        {objetivoDe(a), QStringLiteral("Paso A"), QStringLiteral("x"), [&] { ++entradasA; }},
        {objetivoDe(b), QStringLiteral("Paso B"), QStringLiteral("x"), {}}});
    // The back button is hidden on the first step and shown from the second on.
    EXPECT_FALSE(host->findChild<QToolButton*>("atrasTutorial")->isVisible());
    boton("Empezar")->click();
    EXPECT_EQ(texto("tituloPaso"), "Paso A");
    EXPECT_EQ(texto("etiquetaPaso"), "Paso 1 de 2");
    EXPECT_TRUE(host->findChild<QToolButton*>("atrasTutorial")->isVisible());
    ASSERT_TRUE(waitUntil([this] { return host->objetivo() == QRectF(a->geometry()); }));
    boton("Siguiente")->click();
    EXPECT_EQ(texto("tituloPaso"), "Paso B");
    ASSERT_NE(boton("Terminar"), nullptr);
    host->findChild<QToolButton*>("atrasTutorial")->click();
    EXPECT_EQ(texto("tituloPaso"), "Paso A");
    EXPECT_EQ(entradasA, 2);
    boton("Omitir tutorial")->click();
    EXPECT_EQ(terminados, 1);
    // Clearing the steps hides the host.
    host->setPasos(std::nullopt);
    EXPECT_FALSE(host->isVisible());
}

TEST_F(HostTest, UnaMedicionPendienteNoMueveElHuecoDelPasoSiguiente) {
    host->setPasos(
        std::vector<PasoTutorial>{{{}, QStringLiteral("Intro"), QStringLiteral("x"), {}},
                                  {objetivoDe(a), QStringLiteral("Paso A"), QStringLiteral("x"), {}},
                                  {objetivoDe(b), QStringLiteral("Paso B"), QStringLiteral("x"), {}}});
    // Two clicks with no wait in between, so A's measurement can still be pending when B's step
    // begins.
    boton("Empezar")->click();
    boton("Siguiente")->click();
    EXPECT_EQ(host->indice(), 2);
    bool vioA = false;
    // Records whether A's rectangle is ever seen as the target while on step 2, during the first
    // measurement and for 200 ms after it.
    ASSERT_TRUE(waitUntil([&] {
        vioA = vioA || host->objetivo() == QRectF(a->geometry());
        return host->objetivo().has_value();
    }));
    QTest::qWait(200);
    vioA = vioA || host->objetivo() == QRectF(a->geometry());
    EXPECT_FALSE(vioA);
    EXPECT_EQ(host->objetivo(), QRectF(300, 600, 120, 40));
}

TEST_F(HostTest, UnObjetivoQueApareceDespuesSeEncuentra) {
    // B is hidden when its step starts, so the card has no target and is centred at 400 until B
    // appears.
    b->hide();
    host->setPasos(
        std::vector<PasoTutorial>{{objetivoDe(b), QStringLiteral("Paso B"), QStringLiteral("x"), {}}});
    QTest::qWait(200);
    EXPECT_FALSE(host->objetivo().has_value());
    EXPECT_NEAR(host->rectTarjeta().center().y(), 400, 1);
    b->show();
    ASSERT_TRUE(waitUntil([this] { return host->objetivo() == QRectF(300, 600, 120, 40); }));
    // Lower half: the card goes above the grown target.
    EXPECT_LT(host->rectTarjeta().bottom(), 594 - 60);
}

TEST_F(HostTest, LaPaginaDebajoNoSePuedeTocar) {
    host->setPasos(
        std::vector<PasoTutorial>{{objetivoDe(b), QStringLiteral("Paso B"), QStringLiteral("x"), {}}});
    // The widget under B's centre must belong to the host, so clicks go to the host and not to the
    // page.
    QWidget* bajoElPunto = pagina.childAt(b->geometry().center());
    EXPECT_TRUE(bajoElPunto == host || host->isAncestorOf(bajoElPunto));
}

// The pulse repaints the tour's own layer only: a page child, the target in the hole included, is
// not painted again while the ring pulses.
TEST_F(HostTest, ElPulsoNoVuelveAPintarLaPagina) {
    // Counts paint events per watched object and lets every event through.
    struct Contador : QObject {
        std::map<QObject*, int> pintadas;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                ++pintadas[o];
            return false;
        }
    } contador;
    // Animations are turned on so the ring pulses; the filters are installed only after 100 ms so
    // the first paints of the step are not counted.
    Theme::setAnimationsEnabled(true);
    host->setPasos(
        std::vector<PasoTutorial>{{objetivoDe(b), QStringLiteral("Paso B"), QStringLiteral("x"), {}}});
    ASSERT_TRUE(waitUntil([this] { return host->objetivo().has_value(); }));
    QWidget* capa = host->findChild<QWidget*>(QStringLiteral("pulsoTutorial"));
    QTest::qWait(100);
    for (QObject* o : {static_cast<QObject*>(a), static_cast<QObject*>(b)})
        o->installEventFilter(&contador);
    if (capa)
        capa->installEventFilter(&contador);
    QTest::qWait(1000);
    // Turned off before the assertions, because a failed ASSERT would return before this line and
    // leave animations on for later tests.
    Theme::setAnimationsEnabled(false);
    EXPECT_LE(contador.pintadas[a], 1) << "a page child away from the target";
    EXPECT_LE(contador.pintadas[b], 1) << "the target in the hole";
    ASSERT_NE(capa, nullptr);
    // At least 3 repaints of the pulse layer in one second show it is animating; at most 1 repaint
    // is allowed for each page button.
    EXPECT_GE(contador.pintadas[capa], 3) << "the ring no longer pulses";
}

// Nothing of the page answers the keyboard while the guide shows: Tab goes round the card, Space
// on the highlighted element does not reach it, focus set on the page goes back to the card, and
// the page's shortcuts wait.
TEST_F(HostTest, ElTecladoSeQuedaEnLaTarjeta) {
    int clics = 0, atajos = 0;
    // clics counts only B's clicks, so Space reaching the highlighted target shows as a non-zero
    // count.
    QObject::connect(b, &QPushButton::clicked, [&] { ++clics; });
    auto* atajo = new QShortcut(QKeySequence(Qt::Key_F5), &pagina);
    QObject::connect(atajo, &QShortcut::activated, [&] { ++atajos; });
    host->setPasos(
        std::vector<PasoTutorial>{{{}, QStringLiteral("Intro"), QStringLiteral("x"), {}},
                                  {objetivoDe(b), QStringLiteral("Paso B"), QStringLiteral("x"), {}}});
    boton("Empezar")->click();
    ASSERT_TRUE(waitUntil([this] { return host->objetivo().has_value(); }));
    pagina.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pagina));
    boton("Terminar")->setFocus();
    // Six Tabs forward and six back, with Space after each, must leave focus on the card each
    // time.
    for (bool adelante : {true, false})
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), adelante ? Qt::Key_Tab : Qt::Key_Backtab);
            EXPECT_TRUE(host->tarjeta()->isAncestorOf(QApplication::focusWidget()))
                << (adelante ? "Tab " : "Shift+Tab ") << i;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        }
    EXPECT_EQ(clics, 0);
    // Focus given to the page directly has to end up back on the card.
    b->setFocus();
    EXPECT_TRUE(waitUntil([this] { return host->tarjeta()->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    EXPECT_EQ(atajos, 0);
    host->setPasos(std::nullopt);
    // Once the steps are cleared, the same F5 reaches the page's shortcut.
    QTest::keyClick(&pagina, Qt::Key_F5);
    EXPECT_EQ(atajos, 1) << "the page's shortcut after the guide";
}

TEST_F(HostTest, EnUnaVentanaPequenaLaTarjetaYSusBotonesCaben) {
    // A 300×260 page and a long body text, repeated 8 times, test the clamping to the window
    // together with the card's own layout.
    pagina.resize(300, 260);
    const QString largo =
        QStringLiteral("Un texto largo que explica con calma cómo se trabaja. ").repeated(8);
    host->setPasos(std::vector<PasoTutorial>{{{}, QStringLiteral("Intro"), largo, {}},
                                             {objetivoDe(a), QStringLiteral("Paso A"), largo, {}}});
    boton("Empezar")->click();
    ASSERT_TRUE(waitUntil([this] { return host->objetivo().has_value(); }));
    const QRect ventana = pagina.rect();
    EXPECT_TRUE(ventana.contains(host->rectTarjeta().toRect()))
        << host->rectTarjeta().top() << " " << host->rectTarjeta().bottom();
    for (QPushButton* b : {boton("Terminar"), boton("Omitir tutorial")}) {
        ASSERT_NE(b, nullptr);
        // Each button's rectangle is mapped to the page, so all of it, not only the card, must lie
        // inside the window.
        const QRect r(b->mapTo(&pagina, QPoint(0, 0)), b->size());
        EXPECT_TRUE(ventana.contains(r)) << b->text().toStdString();
    }
}

} // namespace
} // namespace tamarel::test

TAMAREL_KIT_TEST_MAIN()
