/*
 * These tests check the Navigator's stack of Screens. Each one starts from a window whose
 * navigator has opened "inicio" as its first page. push and pushFor return tasks that finish with
 * the value given to cerrar. Every other way of leaving the page (back button, pop, replace,
 * popUntilFirst, deletion) finishes them with nothing. The tests also cover the first page, which
 * never closes and never shows a back button, the key that recargar raises, and painting: a page
 * paints itself, not what lies under it.
 */
#include <QHash>
#include <QImage>
#include <QToolButton>
#include <qcorotask.h>

#include "kit_test.h"
#include "support/async_test.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/navigator.h"
#include "ui/kit/screen.h"
#include "ui/kit/theme.h"

using namespace tamarel;

namespace {

// The name is used both as object name and as title, so each page can be told apart.
Screen* pagina(const QString& nombre) {
    auto* s = new Screen;
    s->setObjectName(nombre);
    s->appBar()->setTitle(nombre);
    return s;
}

class Navegacion : public ::testing::Test {
protected:
    test::Ventana v;
    Screen* inicio = nullptr;
    void SetUp() override {
        inicio = pagina(QStringLiteral("inicio"));
        // Opening on the fixture's empty stack makes inicio the first page, at depth 1.
        v.nav->open(inicio);
    }
};

// The task stays pending while detalle is on top. cerrar completes it with "guardado" and pops
// back to inicio.
TEST_F(Navegacion, pushEsperaElValorConElQueSeCierra) {
    Screen* detalle = pagina(QStringLiteral("detalle"));
    auto task = v.nav->pushFor<QString>(detalle);
    EXPECT_EQ(v.nav->top(), detalle);
    EXPECT_EQ(v.nav->depth(), 2);
    EXPECT_FALSE(task.isReady());
    detalle->cerrar(QStringLiteral("guardado"));
    EXPECT_EQ(test::runTask(task), std::optional<QString>(QStringLiteral("guardado")));
    EXPECT_EQ(v.nav->top(), inicio);
}

// Five ways out, each expected to end the push task with nullopt. popUntilFirst after each one
// brings the stack back to depth 1 for the next case.
TEST_F(Navegacion, salirSinValorDaNada) {
    struct Case {
        const char* como;
        std::function<void(Navigator*, Screen*)> salir;
    };
    const Case cases[] = {
        {"botón volver",
         [](Navigator*, Screen* s) { s->findChild<QToolButton*>(QStringLiteral("back"))->click(); }},
        {"pop", [](Navigator* n, Screen*) { n->pop(); }},
        {"replace", [](Navigator* n, Screen*) { n->replace(pagina(QStringLiteral("otra"))); }},
        {"popUntilFirst", [](Navigator* n, Screen*) { n->popUntilFirst(); }},
        {"destruida", [](Navigator*, Screen* s) { delete s; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.como);
        Screen* s = pagina(QStringLiteral("detalle"));
        auto task = v.nav->push(s);
        // The test leaves only once the page is shown.
        ASSERT_TRUE(test::waitUntil([&] { return s->isVisible(); }));
        c.salir(v.nav, s);
        EXPECT_EQ(test::runTask(task), std::nullopt);
        // After "replace" the top is "otra" at depth 2, so this also clears it.
        v.nav->popUntilFirst();
        EXPECT_EQ(v.nav->depth(), 1);
    }
}

// Three pushes over inicio give depth 4. One popUntilFirst must complete all three tasks empty,
// checked here out of push order.
TEST_F(Navegacion, popUntilFirstDejaSoloLaPrimera) {
    auto t1 = v.nav->push(pagina(QStringLiteral("a")));
    auto t2 = v.nav->push(pagina(QStringLiteral("b")));
    auto t3 = v.nav->push(pagina(QStringLiteral("c")));
    EXPECT_EQ(v.nav->depth(), 4);
    v.nav->popUntilFirst();
    EXPECT_EQ(v.nav->depth(), 1);
    EXPECT_EQ(v.nav->top(), inicio);
    EXPECT_EQ(test::runTask(t1), std::nullopt);
    EXPECT_EQ(test::runTask(t3), std::nullopt);
    EXPECT_EQ(test::runTask(t2), std::nullopt);
}

TEST_F(Navegacion, laPrimeraPaginaNoSeCierraNiMuestraVolver) {
    // Neither cerrar nor pop removes the first page.
    inicio->cerrar(1);
    v.nav->pop();
    EXPECT_EQ(v.nav->top(), inicio);
    EXPECT_FALSE(inicio->findChild<QToolButton*>(QStringLiteral("back"))->isVisible());
    Screen* s = pagina(QStringLiteral("detalle"));
    // open on a stack that already holds inicio puts s above it, which is why s shows its back
    // button.
    v.nav->open(s);
    ASSERT_TRUE(test::waitUntil([&] { return s->isVisible(); }));
    EXPECT_TRUE(s->findChild<QToolButton*>(QStringLiteral("back"))->isVisible());
    // Replacing the first page leaves a first page without a back button.
    v.nav->popUntilFirst();
    Screen* nueva = pagina(QStringLiteral("nueva"));
    v.nav->replace(nueva);
    ASSERT_TRUE(test::waitUntil([&] { return nueva->isVisible(); }));
    EXPECT_TRUE(v.nav->isFirst(nueva));
    EXPECT_FALSE(nueva->findChild<QToolButton*>(QStringLiteral("back"))->isVisible());
}

// vista starts at −1, so a missing signal would show. Two reloads must emit and hold 2.
TEST_F(Navegacion, recargarSubeLaClave) {
    int vista = -1;
    QObject::connect(inicio, &Screen::claveCambiada, [&](int k) { vista = k; });
    inicio->recargar();
    inicio->recargar();
    EXPECT_EQ(vista, 2);
    EXPECT_EQ(inicio->clave(), 2);
}

// A page covers the navigator and the window: repainting it paints nothing beneath it, and what
// it paints is its own surface, in either scheme.
TEST_F(Navegacion, unaPaginaSePintaSolaConSuSuperficie) {
    // Counts Paint events per object through an application-wide filter. Returning false lets each
    // event through.
    struct Pinturas : QObject {
        QHash<QObject*, int> cuenta;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                ++cuenta[o];
            return false;
        }
    } pinturas;
    ASSERT_TRUE(test::waitUntil([&] { return inicio->isVisible(); }));
    // Paints already pending run before the filter goes in, so only the repaint below is counted.
    QCoreApplication::processEvents();
    // repaint() paints at once, so the filter sees exactly that one pass.
    qApp->installEventFilter(&pinturas);
    inicio->repaint();
    qApp->removeEventFilter(&pinturas);
    // One paint for the page and none for the navigator or the window under it.
    EXPECT_EQ(pinturas.cuenta.value(inicio), 1);
    EXPECT_EQ(pinturas.cuenta.value(v.nav), 0);
    EXPECT_EQ(pinturas.cuenta.value(&v.window), 0);

    for (const ThemeMode modo : {ThemeMode::Light, ThemeMode::Dark}) {
        Theme::instance().setMode(modo);
        QCoreApplication::processEvents();
        const QImage cuadro = inicio->grab().toImage();
        // Four pixels above the page's bottom, in the middle, a point expected to show the page's
        // own surface.
        const QPoint bajoLaBarra(inicio->width() / 2, inicio->height() - 4);
        EXPECT_EQ(cuadro.pixelColor(bajoLaBarra), Theme::color(&ColorRoles::surface))
            << (modo == ThemeMode::Dark ? "dark" : "light");
    }
    // The theme is shared, so it goes back to Light.
    Theme::instance().setMode(ThemeMode::Light);
}

} // namespace

TAMAREL_KIT_TEST_MAIN()
