// The kit's menus and choosers open inside the window with every entry whole: beside a row's action
// near the window's right edge or bottom, and a combo box's list with all its rows.
#include <QAbstractItemView>
#include <QComboBox>
#include <QSignalSpy>

#include "kit_test.h"
#include "support/async_test.h"
#include "ui/kit/campo_opciones.h"
#include "ui/kit/menu.h"
#include "ui/kit/overlays.h"
#include "ui/kit/widgets.h"

using namespace tamarel;
using tamarel::test::waitUntil;

namespace {

// The edge of a list or menu that opens over the window.
constexpr int kBorde = 1;

// Each case traces a 200×150 menu in a window spanning x 100–700 and y 50–450. An anchor at
// (640,100,40,40) ends at x 680, so the menu starts at 680 − 200 = 480 and sits under it at 140.
// An anchor at y 380 has its bottom at 420, and 420 + 150 > 450, so the menu goes above it at 380
// − 150 = 230. A 200-high anchor at y 150 leaves room neither under it (350 + 150 > 450) nor above
// it (0 < 50), so the menu is pushed up to 450 − 150 = 300.
TEST(LugarEmergente, QuedaDentroDeLaVentanaJuntoAlAncla) {
    const QRect ventana(100, 50, 600, 400);
    const QSize menu(200, 150);
    // donde labels the failure message; ancla is in the same coordinates as ventana; esperado is
    // the top-left corner the placement must give.
    struct Caso {
        const char* donde;
        QRect ancla;
        QPoint esperado;
    };
    const Caso casos[] = {
        {"room everywhere: under the anchor, at its left edge", {200, 100, 40, 40}, {200, 140}},
        {"near the right edge: ends at the anchor's right edge", {640, 100, 40, 40}, {480, 140}},
        {"near the bottom: above the anchor", {200, 380, 40, 40}, {200, 230}},
        {"near the bottom right corner", {650, 400, 40, 40}, {490, 250}},
        {"an anchor wider than the room: inside the left edge", {90, 100, 10, 40}, {100, 140}},
        {"no room under or above: inside the window, at its bottom", {200, 150, 40, 200}, {200, 300}},
    };
    for (const Caso& c : casos) {
        const QRect lugar = lugarEmergente(menu, c.ancla, ventana);
        EXPECT_EQ(lugar.topLeft(), c.esperado) << c.donde;
        EXPECT_EQ(lugar.size(), menu) << c.donde;
        // On top of the exact corner, each case must also leave the whole menu inside the window,
        // with the same size as asked.
        EXPECT_TRUE(ventana.contains(lugar)) << c.donde;
    }
    // Larger than the window: as large as it, inside it.
    EXPECT_EQ(lugarEmergente(QSize(900, 700), QRect(200, 100, 40, 40), ventana), ventana);
}

// A real 640×480 top-level widget at (20,20), shown before each test, so popups get screen
// geometry to be checked against.
class EnVentana : public ::testing::Test {
protected:
    void SetUp() override {
        ventana.resize(640, 480);
        ventana.move(20, 20);
        ventana.show();
        // Popup placement can only be measured once the window is mapped, and an ASSERT here stops
        // the test instead of checking against nothing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    }
    // Any popup left open by a failed check is closed, so it cannot keep the mouse and keyboard
    // for the next test.
    void TearDown() override {
        if (QWidget* p = QApplication::activePopupWidget())
            p->close();
    }
    // The window's rectangle on screen; the popups' geometry() below is compared against it.
    QRect marco() const { return {ventana.mapToGlobal(QPoint(0, 0)), ventana.size()}; }

    QWidget ventana;
};

// Anchors near the right edge, the bottom and the corner of the 640×480 window; the last entry is
// the longest and sets the menu's width.
TEST_F(EnVentana, UnMenuAbreDentroDeLaVentanaConSusEntradasEnteras) {
    struct Caso {
        const char* donde;
        // Window coordinates; they are mapped to global ones before the overlap check.
        QRect ancla; // in the window
    };
    const Caso casos[] = {
        {"near the right edge", {600, 100, 40, 40}},
        {"near the bottom", {100, 440, 40, 40}},
        {"in the bottom right corner", {600, 440, 40, 40}},
    };
    for (const Caso& c : casos) {
        // A new menu for each case, destroyed at the end of its iteration.
        Menu menu(&ventana);
        for (const char* t :
             {"Editar nombre o usuario", "Sueldo", "Cambiar clave", "Desactivar (cierra sus sesiones)"})
            menu.agregar(QString::fromUtf8(t), QString::fromUtf8(t));
        abrirMenu(&menu, &ventana, c.ancla);
        // The test waits for the menu instead of assuming it shows as soon as abrirMenu returns.
        ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); })) << c.donde;
        EXPECT_TRUE(marco().contains(menu.geometry())) << c.donde;
        // A size equal to sizeHint means the menu was moved to fit, not squeezed, so no entry is
        // cut.
        EXPECT_EQ(menu.size(), menu.sizeHint()) << c.donde << ": every entry whole";
        const QRect ancla(ventana.mapToGlobal(c.ancla.topLeft()), c.ancla.size());
        // The anchor is mapped to global coordinates first, because menu.geometry() is global.
        EXPECT_FALSE(menu.geometry().intersects(ancla)) << c.donde << ": beside the anchor, not over it";
        menu.close();
    }
}

// With "u1" current, entry 1 must start checked. Choosing it again sends nothing; entry 2 sends
// "u2"; entry 0 sends its empty data as an empty string. avisos records every callback value.
TEST_F(EnVentana, UnElectorMarcaLaOpcionActualYSoloAvisaDeOtra) {
    const QVector<OpcionElector> opciones{{QStringLiteral("Sin cobrador (usted)"), QString()},
                                          {QStringLiteral("Ana"), QStringLiteral("u1")},
                                          {QStringLiteral("Beto"), QStringLiteral("u2")}};
    struct Caso {
        int elige;
        std::vector<QString> avisos;
    };
    for (const Caso& c : {Caso{1, {}}, Caso{2, {QStringLiteral("u2")}}, Caso{0, {QString()}}}) {
        std::vector<QString> avisos;
        // QPointer becomes null when the chooser is destroyed, which is how the end of the loop
        // sees it go away.
        QPointer<Menu> elector =
            abrirElector(&ventana, QRect(560, 200, 180, 40), opciones, QStringLiteral("u1"),
                         [&](const QVariant& v) { avisos.push_back(v.toString()); });
        ASSERT_TRUE(waitUntil([&] { return elector->isVisible(); }));
        EXPECT_TRUE(marco().contains(elector->geometry()));
        EXPECT_GE(elector->width(), 180);
        const QList<QAction*> entradas = elector->actions();
        ASSERT_EQ(entradas.size(), 3);
        EXPECT_TRUE(entradas[1]->isChecked());
        EXPECT_FALSE(entradas[0]->isChecked());
        // The click lands at the centre of the chosen entry's own rectangle.
        QTest::mouseClick(elector, Qt::LeftButton, {}, elector->actionGeometry(entradas[c.elige]).center());
        EXPECT_EQ(avisos, c.avisos) << "chose " << c.elige;
        EXPECT_TRUE(waitUntil([&] { return elector.isNull(); })) << "the chooser goes away when it closes";
    }
}

// The rows of an open combo box's list fill it inside its edge, a line of the outline colour: no
// band of another colour above or below them.
testing::AssertionResult filasDeBordeABorde(QComboBox& combo) {
    QAbstractItemView* vista = combo.view();
    QWidget* lista = vista->window();
    // The first row's top, mapped from the viewport into the popup window. With kBorde = 1, rows
    // must start at y 1 and end at height − 2, so a 100-high list holds its rows in y 1–98.
    const int arriba =
        vista->viewport()->mapTo(lista, vista->visualRect(vista->model()->index(0, 0)).topLeft()).y();
    const int abajo =
        vista->viewport()
            ->mapTo(lista, vista->visualRect(vista->model()->index(combo.count() - 1, 0)).bottomLeft())
            .y();
    if (arriba != kBorde || abajo != lista->height() - 1 - kBorde)
        return testing::AssertionFailure()
               << "rows from " << arriba << " to " << abajo << " in a list " << lista->height() << " high";
    // The popup is rendered to an image. The middle column must show the outline colour at the
    // first and last pixel rows.
    const QImage imagen = lista->grab().toImage();
    for (const int y : {0, lista->height() - 1})
        if (imagen.pixelColor(lista->width() / 2, y) != Theme::colors().outlineVariant)
            return testing::AssertionFailure() << "no edge at " << y;
    // The pixel right inside the top edge must already be the list's surface, so no band of
    // another colour sits above the first row.
    if (imagen.pixelColor(lista->width() / 2, kBorde) != Theme::colors().surfaceContainer)
        return testing::AssertionFailure() << "the first row is not on the list's colour";
    return testing::AssertionSuccess();
}

// Three positions, the last one narrower than "La Floresta Occidental", so the list must grow
// wider than its combo and still stay in the window.
TEST_F(EnVentana, LaListaDeUnComboMuestraTodasSusFilasDentroDeLaVentana) {
    struct Caso {
        const char* donde;
        QRect combo;
    };
    const Caso casos[] = {
        {"in the middle", {100, 150, 180, 44}},
        {"near the bottom", {100, 420, 180, 44}},
        {"near the right edge, narrower than its texts", {560, 150, 80, 44}},
    };
    for (const Caso& c : casos) {
        QComboBox combo(&ventana);
        for (const char* t : {"Asignar después", "Centro", "Barrio Norte", "La Floresta Occidental"})
            combo.addItem(QString::fromUtf8(t));
        // The last one chosen: Qt scrolls its list to centre it.
        combo.setCurrentIndex(combo.count() - 1);
        combo.setGeometry(c.combo);
        combo.show();
        combo.showPopup();
        QAbstractItemView* vista = combo.view();
        QWidget* lista = vista->window();
        // lista is the view's top-level window, the popup container, not the view itself.
        ASSERT_TRUE(waitUntil([&] { return lista->isVisible(); })) << c.donde;
        EXPECT_TRUE(marco().contains(lista->geometry())) << c.donde;
        for (int i = 0; i < combo.count(); ++i) {
            const QRect fila = vista->visualRect(vista->model()->index(i, 0));
            // A one-pixel-wide strip of the row tests its height alone. Its width is checked on
            // the next line against the widest text.
            EXPECT_TRUE(vista->viewport()->rect().contains(QRect(fila.topLeft(), QSize(1, fila.height()))))
                << c.donde << ": row " << i << " whole in height";
            EXPECT_GE(vista->viewport()->width(), vista->sizeHintForColumn(0)) << c.donde << ": row " << i;
        }
        // An empty mask means no mask at all; otherwise the mask must cover the whole popup.
        EXPECT_TRUE(lista->mask().isEmpty() || lista->mask().contains(lista->rect()))
            << c.donde << ": not cut";
        EXPECT_TRUE(filasDeBordeABorde(combo)) << c.donde;
        // The popup is hidden before the combo is destroyed at the end of this iteration.
        combo.hidePopup();
    }
}

// In a dialog too, whose colour is close to the list's: the list is as tall as its rows and its
// edge shows.
TEST_F(EnVentana, LaListaDeUnComboEnUnDialogoTieneSuBordeYLaAlturaDeSusFilas) {
    // The same edge check as above, now for a CampoOpciones inside a modal Dialog.
    auto* d = new Dialog(QStringLiteral("Nuevo cobrador"));
    auto* ruta = new CampoOpciones(QStringLiteral("Ruta"));
    for (const char* t : {"Asignar después", "Barrio Norte"})
        ruta->addItem(QString::fromUtf8(t));
    ruta->setCurrentIndex(1);
    d->content()->addWidget(ruta);
    d->addCancel();
    auto task = showModal(&ventana, d);
    ASSERT_TRUE(waitUntil([&] { return ruta->isVisible(); }));
    QTest::qWait(20);
    // A mouse click opens the list, as a user would, instead of showPopup.
    QTest::mouseClick(ruta, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ruta->view()->window()->isVisible(); }));
    // Pending events run before the rows are measured and the popup is grabbed.
    QApplication::processEvents();
    EXPECT_TRUE(filasDeBordeABorde(*ruta));
    ruta->hidePopup();
    d->dismiss();
    // After dismiss, runTask drives the modal task to its end within the test.
    test::runTask(task);
}

// The chosen row of a combo box's list is marked in the theme's colours, in both themes, not in
// the highlight Qt keeps for text selections.
TEST_F(EnVentana, LaFilaElegidaDeUnComboTomaLosColoresDelTema) {
    for (ThemeMode modo : {ThemeMode::Light, ThemeMode::Dark}) {
        Theme::instance().setMode(modo);
        SCOPED_TRACE(modo == ThemeMode::Dark ? "dark" : "light");
        Desplegable combo(&ventana);
        for (const char* t : {"Sin redondeo", "$ 100", "$ 500", "$ 1.000"})
            combo.addItem(QString::fromUtf8(t));
        combo.setCurrentIndex(1);
        combo.setGeometry(100, 150, 180, 44);
        combo.show();
        combo.showPopup();
        QAbstractItemView* vista = combo.view();
        ASSERT_TRUE(waitUntil([&] { return vista->window()->isVisible(); }));
        QApplication::processEvents();
        QWidget* lista = vista->window();
        const QImage imagen = lista->grab().toImage();
        const ColorRoles& c = Theme::colors();
        // The colour of one row: a pixel three from the list's right side, just inside its
        // one-pixel edge, at the row's centre mapped into the popup.
        auto fondo = [&](int fila) {
            const QRect r = vista->visualRect(vista->model()->index(fila, 0));
            return imagen.pixelColor(lista->width() - 3, vista->viewport()->mapTo(lista, r.center()).y());
        };
        // Row 1 is the current one and must take the theme's secondaryContainer. Row 2 must keep
        // the list's surface.
        EXPECT_EQ(fondo(1), c.secondaryContainer) << "the chosen row";
        EXPECT_EQ(fondo(2), c.surfaceContainer) << "another row";
        combo.hidePopup();
    }
    Theme::instance().setMode(ThemeMode::Light);
}

} // namespace

TAMAREL_KIT_TEST_MAIN()
