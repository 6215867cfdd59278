// A scrolling page stays where the user left it when the focus moves by itself, and follows the
// focus that Tab moves.
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "kit_test.h"
#include "ui/kit/widgets.h"

using namespace tamarel;

namespace {

TEST(PaginaDesplazable, LaPaginaQuedaDondeLaDejoElUsuarioYSigueAlTab) {
    QWidget ventana;
    ventana.resize(480, 300);
    auto* col = new QVBoxLayout(&ventana);
    col->setContentsMargins(0, 0, 0, 0);
    Scroll scroll = makeScroll(&ventana);
    col->addWidget(scroll.area);
    scroll.column->addSpacing(200);
    QPushButton* exportar = makeButton(QStringLiteral("Exportar todo"));
    scroll.column->addWidget(exportar);
    scroll.column->addSpacing(900);
    QPushButton* abajo = makeButton(QStringLiteral("Ver el tutorial otra vez"));
    scroll.column->addWidget(abajo);
    scroll.column->addSpacing(400);
    ventana.show();
    ventana.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
    QScrollBar* barra = scroll.area->verticalScrollBar();
    barra->setValue(150);

    // A click on the button, which its screen then disables while it works: the focus moves on
    // to the button far below, the page does not.
    QTest::mouseClick(exportar, Qt::LeftButton);
    ASSERT_TRUE(exportar->hasFocus());
    exportar->setEnabled(false);
    QApplication::processEvents();
    EXPECT_TRUE(abajo->hasFocus());
    EXPECT_EQ(barra->value(), 150);

    // Tab brings the focus it moves into view.
    exportar->setEnabled(true);
    exportar->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(exportar, Qt::Key_Tab);
    QApplication::processEvents();
    ASSERT_TRUE(abajo->hasFocus());
    const QRect visto(abajo->mapTo(scroll.area->viewport(), QPoint(0, 0)), abajo->size());
    EXPECT_TRUE(scroll.area->viewport()->rect().contains(visto)) << "at " << barra->value();
}

} // namespace

TAMAREL_KIT_TEST_MAIN()
