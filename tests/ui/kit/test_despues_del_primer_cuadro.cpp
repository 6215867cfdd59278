// Work that the first frame does not need waits until the window has drawn it.
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QWidget>

#include "kit_test.h"
#include "ui/kit/primer_cuadro.h"

using namespace tamarel;

namespace {

class Pintada : public QWidget {
public:
    using QWidget::QWidget;
    int pintadas = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++pintadas; }
};

TEST(PrimerCuadro, CorreUnaVezJustoDespuesDelPrimerCuadro) {
    QWidget ventana;
    ventana.resize(240, 120);
    auto* hoja = new Pintada(&ventana);
    hoja->resize(100, 50);
    int corridas = 0;
    int pintadasAlCorrer = -1;
    despuesDelPrimerCuadro(hoja, [&] {
        ++corridas;
        pintadasAlCorrer = hoja->pintadas;
    });
    QApplication::processEvents();
    EXPECT_EQ(corridas, 0) << "ran before the window was shown";

    ventana.show();
    // Well before the latest time a window that never comes on view gets.
    ASSERT_TRUE(test::waitUntil([&] { return corridas == 1; }, 800));
    EXPECT_GT(pintadasAlCorrer, 0) << "ran before the frame was drawn";

    // Already on view: on the next turn of the loop, not inside the call.
    int otra = 0;
    despuesDelPrimerCuadro(hoja, [&] { ++otra; });
    EXPECT_EQ(otra, 0);
    ASSERT_TRUE(test::waitUntil([&] { return otra == 1; }, 800));

    // A widget that goes first takes its work with it.
    int nunca = 0;
    auto* breve = new QWidget(&ventana);
    despuesDelPrimerCuadro(breve, [&] { ++nunca; });
    delete breve;
    test::waitUntil([] { return false; }, 1300);
    EXPECT_EQ(nunca, 0);
    EXPECT_EQ(corridas, 1);
    EXPECT_EQ(otra, 1);
}

// A window that never comes on view (one started minimised) still gets its work done.
TEST(PrimerCuadro, SinCuadroCorreAlSegundo) {
    QWidget oculta;
    int corridas = 0;
    QElapsedTimer reloj;
    reloj.start();
    despuesDelPrimerCuadro(&oculta, [&] { ++corridas; });
    ASSERT_TRUE(test::waitUntil([&] { return corridas == 1; }, 10000));
    EXPECT_GE(reloj.elapsed(), 900);
}

} // namespace

TAMAREL_KIT_TEST_MAIN()
