#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <qcorotask.h>

#include "errors.h"
#include "kit_test.h"
#include "support/async_test.h"
#include "ui/kit/messages.h"
#include "ui/kit/overlays.h"
#include "ui/kit/screen.h"
#include "ui/kit/text_field.h"

using namespace tamarel;
using tamarel::test::boton;

namespace {

class Capas : public ::testing::Test {
protected:
    test::Ventana v;
};

TEST_F(Capas, escapeYClicAfueraCierranSinValor) {
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "clic afuera");
        auto* d = new Dialog(QStringLiteral("Pregunta"));
        d->addAction(QStringLiteral("Aceptar"), ButtonVariant::Filled, [d] { d->accept(7); });
        auto task = showModal(&v.window, d);
        auto* capa = v.find<QWidget>(QStringLiteral("overlayLayer"));
        ASSERT_NE(capa, nullptr);
        if (escape) {
            ASSERT_TRUE(test::waitUntil(
                [&] { return d->isAncestorOf(QApplication::focusWidget()) || d->hasFocus(); }));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(capa, Qt::LeftButton, {}, QPoint(5, 5));
        }
        EXPECT_EQ(test::runTask(task), std::nullopt);
        EXPECT_TRUE(
            test::waitUntil([&] { return v.find<QWidget>(QStringLiteral("overlayLayer")) == nullptr; }));
    }
}

TEST_F(Capas, tabNoSaleDelDialogo) {
    auto* fondo = makeButton(QStringLiteral("Detrás"));
    v.window.layout()->addWidget(fondo);
    auto* d = new Dialog(QStringLiteral("Pregunta"));
    d->content()->addWidget(new TextField(QStringLiteral("Nombre")));
    d->addCancel();
    d->addAction(QStringLiteral("Aceptar"), ButtonVariant::Filled, [] {});
    auto task = showModal(&v.window, d);
    ASSERT_TRUE(
        test::waitUntil([&] { return d->isAncestorOf(QApplication::focusWidget()) || d->hasFocus(); }));
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(d->isAncestorOf(QApplication::focusWidget())) << i;
    }
    d->dismiss();
    test::runTask(task);
}

TEST_F(Capas, ejecutarMuestraElErrorDeLaAccion) {
    ejecutar(&v.window, []() -> QCoro::Task<> {
        throw ArgumentError("El monto supera el saldo.");
        co_return;
    }());
    auto* l = v.find<QLabel>(QStringLiteral("snackText"));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->text(), QStringLiteral("El monto supera el saldo."));
    EXPECT_EQ(v.find<QWidget>(QStringLiteral("snack"))->property("variant").toString(),
              QStringLiteral("error"))
        << "a failure is never shown as a success";
}

TEST_F(Capas, unaVentanaNoDescartableSoloCierraConSusBotones) {
    auto* d = new Dialog(QStringLiteral("Actualización lista"));
    d->setDismissible(false);
    d->addAction(QStringLiteral("Instalar"), ButtonVariant::Filled,
                 [d] { d->accept(QStringLiteral("instalar")); });
    auto task = showModal(&v.window, d);
    QTest::mouseClick(v.find<QWidget>(QStringLiteral("overlayLayer")), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_FALSE(test::waitUntil([&] { return task.isReady(); }, 300)) << "closed without its buttons";
    boton(d, QStringLiteral("Instalar"))->click();
    EXPECT_EQ(test::runTask(task), std::optional<QVariant>(QStringLiteral("instalar")));
}

// Enter in askText's field accepts nothing, not even a text that is long enough: only "Aceptar" does.
TEST_F(Capas, askTextRecortaYExigeElMinimoYEnterNoAcepta) {
    auto task = askText(&v.window, QStringLiteral("Motivo"), QStringLiteral("Anular pago de $\u00A05.000"),
                        {.minLength = 3});
    auto* campo = v.find<TextField>(QStringLiteral("askTextField"));
    ASSERT_NE(campo, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return campo->edit()->hasFocus(); }));
    QTest::keyClicks(campo->edit(), QStringLiteral(" ab "));
    boton(&v.window, QStringLiteral("Aceptar"))->click();
    EXPECT_FALSE(test::waitUntil([&] { return task.isReady(); }, 300)) << "accepted below the minimum";
    campo->edit()->setCursorPosition(3);
    QTest::keyClicks(campo->edit(), QStringLiteral("c"));
    for (Qt::Key tecla : {Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(campo->edit(), tecla);
    EXPECT_FALSE(test::waitUntil([&] { return task.isReady(); }, 300)) << "Enter accepted";
    boton(&v.window, QStringLiteral("Aceptar"))->click();
    EXPECT_EQ(test::runTask(task), std::optional<QString>(QStringLiteral("abc")));
}

// A field that cannot take its text holds every action but the cancel, whatever the screen's own
// check says, and gives them back as the screen left them once the text is taken.
TEST_F(Capas, unCampoInvalidoDeshabilitaLasAccionesDelDialogo) {
    auto* d = new Dialog(QStringLiteral("Nota"));
    auto* campo = new TextField(QStringLiteral("Nota"));
    campo->setLongitudMaxima(5);
    d->content()->addWidget(campo);
    QPushButton* cancelar = d->addCancel();
    QPushButton* otra = d->addAction(QStringLiteral("Borrar"), ButtonVariant::Text, [] {});
    QPushButton* guardar = d->addAction(QStringLiteral("Guardar"), ButtonVariant::Filled, [] {});
    auto task = showModal(&v.window, d);
    campo->setText(QStringLiteral("demasiado"));
    guardar->setEnabled(true); // the screen's own check passes
    EXPECT_FALSE(guardar->isEnabled());
    EXPECT_FALSE(otra->isEnabled());
    EXPECT_TRUE(cancelar->isEnabled());
    campo->setText(QStringLiteral("bien"));
    EXPECT_TRUE(guardar->isEnabled());
    guardar->setEnabled(false); // the screen's own check fails: the field does not override it
    campo->setText(QStringLiteral("largo!"));
    campo->setText(QStringLiteral("ok"));
    EXPECT_FALSE(guardar->isEnabled());
    EXPECT_TRUE(otra->isEnabled());
    // A hidden field does not hold the dialog.
    campo->setText(QStringLiteral("demasiado"));
    EXPECT_FALSE(otra->isEnabled());
    campo->hide();
    d->revisarCampos();
    EXPECT_TRUE(otra->isEnabled());
    d->dismiss();
    test::runTask(task);
}

TEST_F(Capas, escapeEnElCampoDeAskTextCancela) {
    auto task = askText(&v.window, QStringLiteral("Nombre"), QStringLiteral("Renombrar ruta"),
                        {.initial = QStringLiteral("Centro")});
    auto* campo = v.find<TextField>(QStringLiteral("askTextField"));
    ASSERT_TRUE(test::waitUntil([&] { return campo->edit()->hasFocus(); }));
    QTest::keyClick(campo->edit(), Qt::Key_Escape);
    EXPECT_EQ(test::runTask(task), std::nullopt);
}

TEST_F(Capas, askTextConValorInicialYTextoOculto) {
    auto task = askText(&v.window, QStringLiteral("Clave (mínimo 8)"), QStringLiteral("Nueva clave para Ana"),
                        {.initial = QStringLiteral("Centro"), .minLength = 8, .hidden = true});
    auto* campo = v.find<TextField>(QStringLiteral("askTextField"));
    EXPECT_EQ(campo->text(), QStringLiteral("Centro"));
    EXPECT_EQ(campo->edit()->echoMode(), QLineEdit::Password);
    boton(&v.window, QStringLiteral("Cancelar"))->click();
    EXPECT_EQ(test::runTask(task), std::nullopt);
}

TEST_F(Capas, confirmarDescartadoEsNo) {
    auto task = confirmar(&v.window, QStringLiteral("¿Borrar?"), QStringLiteral("No se puede deshacer."));
    QTest::mouseClick(v.find<QWidget>(QStringLiteral("overlayLayer")), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(test::runTask(task));
    auto task2 = confirmar(&v.window, QStringLiteral("¿Borrar?"), QStringLiteral("No se puede deshacer."));
    boton(&v.window, QStringLiteral("Aceptar"))->click();
    EXPECT_TRUE(test::runTask(task2));
}

TEST_F(Capas, textoDelUsuarioSeMuestraComoTextoPlano) {
    auto task = confirmar(&v.window, QStringLiteral("<b>Ana</b>"), QStringLiteral("<img src=x>"));
    for (QLabel* l : v.window.findChildren<QLabel*>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
    EXPECT_NE(v.label(QStringLiteral("<b>Ana</b>")), nullptr);
    boton(&v.window, QStringLiteral("Cancelar"))->click();
    test::runTask(task);
}

TEST_F(Capas, dosSnackBarsUnaTrasOtraCuatroSegundosCadaUna) {
    showOk(&v.window, QStringLiteral("Pago registrado."));
    showError(&v.window, OfflineException());
    auto actual = [&]() -> QString {
        auto* l = v.find<QLabel>(QStringLiteral("snackText"));
        return l && l->isVisible() ? l->text() : QString();
    };
    auto variante = [&] { return v.find<QWidget>(QStringLiteral("snack"))->property("variant").toString(); };
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(actual(), QStringLiteral("Pago registrado."));
    EXPECT_EQ(variante(), QString());
    const QString offline =
        QStringLiteral("Sin conexión con el servidor. Revise internet e intente de nuevo.");
    ASSERT_TRUE(test::waitUntil([&] { return actual() == offline; }, 6000));
    const qint64 primera = t.elapsed();
    EXPECT_GE(primera, kSnackMs - 50);
    EXPECT_EQ(variante(), QStringLiteral("error"));
    ASSERT_TRUE(test::waitUntil([&] { return actual().isEmpty(); }, 6000));
    EXPECT_GE(t.elapsed() - primera, kSnackMs - 50);
}

TEST_F(Capas, elSnackBarQuedaEncimaDelBotonDeAbajoDeLaPagina) {
    // A page with its main action along the bottom edge, as the credit's "Registrar pago".
    auto* pagina = new Screen;
    auto* boton = makeButton(QStringLiteral("Registrar pago"), ButtonVariant::Filled, pagina);
    pagina->setBottomAction(boton);
    v.nav->open(pagina);
    QApplication::processEvents();
    boton->setGeometry(16, pagina->height() - 56, pagina->width() - 32, 40);
    auto* otra = new Screen;
    v.nav->open(otra);

    auto snack = [&] { return v.find<QWidget>(QStringLiteral("snack")); };
    auto arribaDelBoton = [&] { return boton->mapTo(&v.window, QPoint(0, 0)).y(); };
    showOk(&v.window, QStringLiteral("Pago de $\u00A012.000 registrado"));
    ASSERT_NE(snack(), nullptr);
    EXPECT_EQ(snack()->geometry().bottom() + 1, v.window.height() - Space::l) << "a page without one";
    // Back on the page with the button, while the bar still shows.
    v.nav->pop();
    EXPECT_EQ(snack()->geometry().bottom() + 1, arribaDelBoton() - Space::s);
    // The button moves or goes: the bar follows.
    boton->move(boton->x(), boton->y() - 100);
    EXPECT_EQ(snack()->geometry().bottom() + 1, arribaDelBoton() - Space::s);
    boton->hide();
    EXPECT_EQ(snack()->geometry().bottom() + 1, v.window.height() - Space::l);
}

} // namespace

TAMAREL_KIT_TEST_MAIN()
