/*
 * These tests check the kit's overlays over a test window: Dialogs and BottomSheets shown with
 * showModal on an "overlayLayer", the confirmar and askText prompts, and snack bars from showOk,
 * showError, showSnack and ejecutar. Each modal returns a coroutine task that the test completes
 * with runTask. Escape, a click outside or Cancelar give nullopt or false, while action buttons
 * give a value. Other tests check that focus stays in the panel on top, that an invalid field
 * holds the actions, how a dialog is laid out and how much of its buttons shows, and where a snack
 * bar stands above a bottom action or a sheet.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <qcorotask.h>

#include "errors.h"
#include "kit_test.h"
#include "support/async_test.h"
#include "ui/kit/icons.h"
#include "ui/kit/messages.h"
#include "ui/kit/overlays.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/screen.h"
#include "ui/kit/text_field.h"

using namespace tamarel;
using tamarel::test::boton;

namespace {

class Capas : public ::testing::Test {
protected:
    test::Ventana v;
};

// Both ways out must end the task with nothing, since accept(7) is never reached. The overlay
// layer must then be removed.
TEST_F(Capas, escapeYClicAfueraCierranSinValor) {
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "clic afuera");
        auto* d = new Dialog(QStringLiteral("Pregunta"));
        d->addAction(QStringLiteral("Aceptar"), ButtonVariant::Filled, [d] { d->accept(7); });
        auto task = showModal(&v.window, d);
        auto* capa = v.find<QWidget>(QStringLiteral("overlayLayer"));
        ASSERT_NE(capa, nullptr);
        if (escape) {
            // Escape is sent to the focused widget, so the test first waits until focus is inside
            // the dialog.
            ASSERT_TRUE(test::waitUntil(
                [&] { return d->isAncestorOf(QApplication::focusWidget()) || d->hasFocus(); }));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            // A point at the layer's top-left corner, where the test expects no dialog.
            QTest::mouseClick(capa, Qt::LeftButton, {}, QPoint(5, 5));
        }
        EXPECT_EQ(test::runTask(task), std::nullopt);
        EXPECT_TRUE(
            test::waitUntil([&] { return v.find<QWidget>(QStringLiteral("overlayLayer")) == nullptr; }));
    }
}

// The window can give the focus back to the page under the scrim (it does so when it turns active
// again after a file dialog): the keyboard returns to the panel on top, where Tab shows its actions
// and Escape closes it with nothing, as a question answered no.
TEST_F(Capas, elTecladoVuelveAlPanelDeArriba) {
    auto* fondo = makeButton(QStringLiteral("Elegir Excel"));
    v.window.layout()->addWidget(fondo);
    fondo->show();
    // The button behind has the focus before the confirmation opens.
    fondo->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(fondo->hasFocus());
    auto task = confirmar(&v.window, QStringLiteral("Importar clientes"),
                          QStringLiteral("3 cliente(s) nuevos"), QStringLiteral("Importar 3 cliente(s)"));
    auto* d = v.find<Dialog>(QStringLiteral("dialog"));
    ASSERT_NE(d, nullptr);
    // Restoring focus to the page as the window does; right after the call the button must not
    // hold it.
    fondo->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_FALSE(fondo->hasFocus());
    ASSERT_TRUE(test::waitUntil([&] {
        return d->isAncestorOf(QApplication::focusWidget()) || d->hasFocus();
    })) << "the page under the scrim kept the keyboard";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(d->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Escape answers the confirmation with false.
    EXPECT_FALSE(test::runTask(task));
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
    // Six Tabs go round the field, Cancelar and Aceptar more than once. Focus must never reach the
    // button behind.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(d->isAncestorOf(QApplication::focusWidget())) << i;
    }
    d->dismiss();
    test::runTask(task);
}

TEST_F(Capas, ejecutarMuestraElErrorDeLaAccion) {
    // co_return makes the lambda a coroutine, so the throw is stored in the task that ejecutar
    // receives.
    ejecutar(&v.window, []() -> QCoro::Task<> {
        throw ArgumentError("El monto supera el saldo.");
        co_return;
    }());
    auto* l = v.find<QLabel>(QStringLiteral("snackText"));
    ASSERT_NE(l, nullptr);
    // The exception's own message is what the snack bar shows.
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
    // A click outside and Escape are both sent.
    QTest::mouseClick(v.find<QWidget>(QStringLiteral("overlayLayer")), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(d, Qt::Key_Escape);
    // waitUntil with a 300 ms limit gives false when the task is still pending, as it must be
    // here.
    EXPECT_FALSE(test::waitUntil([&] { return task.isReady(); }, 300)) << "closed without its buttons";
    boton(d, QStringLiteral("Instalar"))->click();
    EXPECT_EQ(test::runTask(task), std::optional<QVariant>(QStringLiteral("instalar")));
}

// Enter in askText's field accepts nothing, not even a text that is long enough: only "Aceptar" does.
TEST_F(Capas, askTextRecortaYExigeElMinimoYEnterNoAcepta) {
    // minLength is 3. " ab " trims to "ab", length 2, so Aceptar is refused. The cursor then goes
    // to 3, between "b" and the trailing space, and "c" makes " abc ", which trims to "abc" and is
    // accepted.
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
    // Both the main Return key and the keypad Enter key are tried.
    for (Qt::Key tecla : {Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(campo->edit(), tecla);
    EXPECT_FALSE(test::waitUntil([&] { return task.isReady(); }, 300)) << "Enter accepted";
    boton(&v.window, QStringLiteral("Aceptar"))->click();
    EXPECT_EQ(test::runTask(task), std::optional<QString>(QStringLiteral("abc")));
}

// A field that cannot take its text holds every action but the cancel, whatever the screen's own
// check says, and gives them back as the screen left them once the text is taken.
TEST_F(Capas, unCampoInvalidoDeshabilitaLasAccionesDelDialogo) {
    // The field takes at most 5 characters. "demasiado" (9) holds Borrar and Guardar but never
    // Cancelar.
    auto* d = new Dialog(QStringLiteral("Nota"));
    auto* campo = new TextField(QStringLiteral("Nota"));
    campo->setLongitudMaxima(5);
    d->content()->addWidget(campo);
    QPushButton* cancelar = d->addCancel();
    QPushButton* otra = d->addAction(QStringLiteral("Borrar"), ButtonVariant::Text, [] {});
    QPushButton* guardar = d->addAction(QStringLiteral("Guardar"), ButtonVariant::Filled, [] {});
    auto task = showModal(&v.window, d);
    campo->setText(QStringLiteral("demasiado"));
    // The screen enables Guardar, yet the invalid field keeps it off.
    guardar->setEnabled(true); // the screen's own check passes
    EXPECT_FALSE(guardar->isEnabled());
    EXPECT_FALSE(otra->isEnabled());
    EXPECT_TRUE(cancelar->isEnabled());
    // "bien" (4) fits, so Guardar comes back.
    campo->setText(QStringLiteral("bien"));
    EXPECT_TRUE(guardar->isEnabled());
    // From here the screen has Guardar off. "largo!" (6) holds the dialog, and "ok" releases it,
    // but Guardar stays off as the screen left it.
    guardar->setEnabled(false); // the screen's own check fails: the field does not override it
    campo->setText(QStringLiteral("largo!"));
    campo->setText(QStringLiteral("ok"));
    EXPECT_FALSE(guardar->isEnabled());
    EXPECT_TRUE(otra->isEnabled());
    // A hidden field does not hold the dialog.
    campo->setText(QStringLiteral("demasiado"));
    EXPECT_FALSE(otra->isEnabled());
    campo->hide();
    // revisarCampos re-evaluates after the hide, and the hidden field no longer counts.
    d->revisarCampos();
    EXPECT_TRUE(otra->isEnabled());
    d->dismiss();
    test::runTask(task);
}

// A dialog grows with its content while the window has room, with no scroll bar and nothing cut;
// its messages wrap inside it; an error line leaves its top edge where it was. In a window too
// short for it, its content scrolls.
TEST_F(Capas, unDialogoCreceConSuContenidoYNoSeMueve) {
    // A 480×800 window fits the dialog. A 480×330 window does not, so the content must scroll
    // there.
    struct Caso {
        const char* nombre;
        int ancho, alto;
        bool cabe;
    };
    const Caso casos[] = {{"a tall window", 480, 800, true}, {"a short window", 480, 330, false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        v.window.resize(c.ancho, c.alto);
        auto* d = new Dialog(QStringLiteral("Agregar base"));
        d->setContentWidth(360);
        auto* valor = new PesosField(QStringLiteral("Valor"));
        auto* nota = new TextField(QStringLiteral("Nota (opcional)"));
        auto* fecha = makeButton(QStringLiteral("Fecha: hoy"), ButtonVariant::Outlined);
        fecha->setProperty("variant", QStringLiteral("field"));
        for (QWidget* w :
             {static_cast<QWidget*>(valor), static_cast<QWidget*>(nota), static_cast<QWidget*>(fecha)})
            d->content()->addWidget(w);
        d->addCancel();
        d->addAction(QStringLiteral("Agregar"), ButtonVariant::Filled, [] {});
        auto task = showModal(&v.window, d);
        auto* scroll = d->findChild<QScrollArea*>();
        // A widget is whole when its rectangle, mapped into the scroll area's viewport, lies
        // inside it.
        auto entero = [&](QWidget* w) {
            const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
            return scroll->viewport()->rect().contains(r);
        };
        // In the short window the wait returns at once, because fecha is not expected to be whole
        // there.
        ASSERT_TRUE(test::waitUntil([&] { return entero(fecha) || !c.cabe; }));
        QTest::qWait(50);
        const int arriba = d->geometry().top();

        // An overlong amount and a note 250 characters past kTextoEscritoMaximo, to bring out
        // error lines.
        valor->setText(QStringLiteral("99999999999999999999"));
        nota->setText(QStringLiteral("x").repeated(kTextoEscritoMaximo + 250));
        QTest::qWait(50);
        QApplication::processEvents();
        QLabel* linea = nullptr;
        // The last label whose text starts with the too-long message is the one checked.
        for (QLabel* l : nota->findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("El texto es demasiado largo")))
                linea = l;
        ASSERT_TRUE(linea);
        // The line's right end, mapped into the dialog, must not pass the dialog's width.
        EXPECT_LE(linea->mapTo(d, QPoint(linea->width(), 0)).x(), d->width()) << "the message inside";
        // A height below heightForWidth would cut the wrapped message.
        EXPECT_GE(linea->height(), linea->heightForWidth(linea->width())) << "the message whole";
        if (c.cabe) {
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
            for (QWidget* w :
                 {static_cast<QWidget*>(valor), static_cast<QWidget*>(nota), static_cast<QWidget*>(fecha)})
                EXPECT_TRUE(entero(w)) << w->metaObject()->className();
            // The error line must grow the dialog downward and leave its top where it was.
            EXPECT_EQ(d->geometry().top(), arriba) << "an error line does not move the dialog up";
        } else {
            // In the short window the dialog still ends inside it, and its content scrolls
            // instead.
            EXPECT_LE(d->geometry().bottom(), v.window.height());
            EXPECT_TRUE(scroll->verticalScrollBar()->isVisible()) << "its content scrolls";
        }
        d->dismiss();
        test::runTask(task);
    }
}

// A question of one short line shows its buttons whole, in the kit's confirmation and in a dialog
// that holds one paragraph, in a window of a desktop's size and in a small one.
TEST_F(Capas, unaPreguntaCortaMuestraSusBotonesEnteros) {
    struct Caso {
        const char* nombre;
        // Each case opens its question and gives a task that says whether it was accepted.
        std::function<QCoro::Task<bool>(QWidget*)> abrir;
    };
    const Caso casos[] = {
        {"confirmar",
         [](QWidget* w) {
             return confirmar(w, QStringLiteral("¿Eliminar este movimiento?"),
                              QStringLiteral("No cambia ninguna plata."), QStringLiteral("Eliminar"));
         }},
        {"un dialogo de un parrafo",
         [](QWidget* w) -> QCoro::Task<bool> {
             auto* d = new Dialog(QStringLiteral("¿Eliminar este movimiento?"));
             d->setContentWidth(400);
             QLabel* texto = makeLabel(
                 QStringLiteral("Gasto: Gasolina de $ 12.000. Úselo solo si lo registró por error."));
             texto->setWordWrap(true);
             d->content()->addWidget(texto);
             d->addCancel();
             d->addAction(QStringLiteral("Eliminar"), ButtonVariant::Danger, [d] { d->accept(true); });
             const auto r = co_await showModal(w, d);
             co_return r.has_value();
         }},
    };
    // Each question is checked in a 1280×800 window and in an 800×600 one.
    for (const QSize ventana : {QSize(1280, 800), QSize(800, 600)}) {
        v.window.resize(ventana);
        for (const Caso& c : casos) {
            SCOPED_TRACE(testing::Message() << c.nombre << " " << ventana.width() << "x" << ventana.height());
            auto task = c.abrir(&v.window);
            Dialog* d = nullptr;
            // d is assigned inside the wait, so it holds the dialog found.
            ASSERT_TRUE(test::waitUntil([&] { return (d = v.window.findChild<Dialog*>()) != nullptr; }));
            QTest::qWait(50);
            QApplication::processEvents();
            for (const QString& texto : {QStringLiteral("Cancelar"), QStringLiteral("Eliminar")}) {
                QPushButton* b = boton(d, texto);
                ASSERT_NE(b, nullptr);
                // What of the button shows, cut by the boxes around it.
                const QRect visto = b->visibleRegion().boundingRect();
                // A button cut by the boxes around it shows a smaller visible region than its
                // rect. The message gives the visible height against the full height.
                EXPECT_EQ(visto, b->rect()) << texto.toStdString() << ": " << visto.height() << " of "
                                            << b->height() << " px high show";
            }
            d->dismiss();
            test::runTask(task);
            // The dialog must be gone before the next case, so findChild finds the new one.
            ASSERT_TRUE(test::waitUntil([&] { return v.window.findChild<Dialog*>() == nullptr; }));
        }
    }
}

// Escape typed into the field itself cancels the prompt.
TEST_F(Capas, escapeEnElCampoDeAskTextCancela) {
    auto task = askText(&v.window, QStringLiteral("Nombre"), QStringLiteral("Renombrar ruta"),
                        {.initial = QStringLiteral("Centro")});
    auto* campo = v.find<TextField>(QStringLiteral("askTextField"));
    ASSERT_TRUE(test::waitUntil([&] { return campo->edit()->hasFocus(); }));
    QTest::keyClick(campo->edit(), Qt::Key_Escape);
    EXPECT_EQ(test::runTask(task), std::nullopt);
}

// The initial text shows even though it is shorter than minLength; hidden puts the field in
// Password echo mode.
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
    // A click outside answers no.
    QTest::mouseClick(v.find<QWidget>(QStringLiteral("overlayLayer")), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(test::runTask(task));
    auto task2 = confirmar(&v.window, QStringLiteral("¿Borrar?"), QStringLiteral("No se puede deshacer."));
    // With no button text given, the confirming button is Aceptar, and it answers yes.
    boton(&v.window, QStringLiteral("Aceptar"))->click();
    EXPECT_TRUE(test::runTask(task2));
}

// Text given as markup must show as written: every label is in PlainText format, and one shows
// "<b>Ana</b>" literally.
TEST_F(Capas, textoDelUsuarioSeMuestraComoTextoPlano) {
    auto task = confirmar(&v.window, QStringLiteral("<b>Ana</b>"), QStringLiteral("<img src=x>"));
    for (QLabel* l : v.window.findChildren<QLabel*>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
    EXPECT_NE(v.label(QStringLiteral("<b>Ana</b>")), nullptr);
    boton(&v.window, QStringLiteral("Cancelar"))->click();
    test::runTask(task);
}

// Two bars are queued. The first is an ok bar with no variant, and the second, an error bar,
// appears only after at least kSnackMs − 50 ms. It then leaves after about as long again. The 50
// ms slack tolerates the timer firing a little early.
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
    // The offline error is shown with this fixed message.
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
    // The page's main action, along its bottom edge.
    auto* boton = makeButton(QStringLiteral("Registrar pago"), ButtonVariant::Filled, pagina);
    pagina->setBottomAction(boton);
    v.nav->open(pagina);
    QApplication::processEvents();
    // The button is set 56 px above the page's bottom, 40 high and 16 px in from each side, after
    // the first layout pass.
    boton->setGeometry(16, pagina->height() - 56, pagina->width() - 32, 40);
    auto* otra = new Screen;
    v.nav->open(otra);

    auto snack = [&] { return v.find<QWidget>(QStringLiteral("snack")); };
    auto arribaDelBoton = [&] { return boton->mapTo(&v.window, QPoint(0, 0)).y(); };
    showOk(&v.window, QStringLiteral("Pago de $\u00A012.000 registrado"));
    ASSERT_NE(snack(), nullptr);
    // QRect::bottom() is top + height − 1, so bottom() + 1 is the pixel row just under the bar.
    // With no bottom action it stands Space::l above the window's bottom.
    EXPECT_EQ(snack()->geometry().bottom() + 1, v.window.height() - Space::l) << "a page without one";
    // Back on the page with the button, while the bar still shows.
    v.nav->pop();
    // Back on the page with the button, the bar rests Space::s above the button.
    EXPECT_EQ(snack()->geometry().bottom() + 1, arribaDelBoton() - Space::s);
    // The button moves or goes: the bar follows.
    boton->move(boton->x(), boton->y() - 100);
    // After the button moves up 100 px, the bar is expected to move with it.
    EXPECT_EQ(snack()->geometry().bottom() + 1, arribaDelBoton() - Space::s);
    boton->hide();
    // Once the button is hidden, the bar is expected back at the window's bottom spacing.
    EXPECT_EQ(snack()->geometry().bottom() + 1, v.window.height() - Space::l);
}

// A bar over a bottom sheet stands above the sheet, clear of its form, whether the sheet was open
// first or opens while the bar shows; once the sheet goes it returns to the bottom.
TEST_F(Capas, elSnackBarSobreUnaHojaQuedaEncimaDeLaHoja) {
    // Each order is tried: sheet then bar, and bar then sheet. The bar must end Space::s above the
    // sheet's top, mapped into the window.
    auto snack = [&] { return v.find<QWidget>(QStringLiteral("snack")); };
    auto abrirHoja = [&] {
        auto* hoja = new BottomSheet;
        for (int i = 0; i < 4; ++i)
            hoja->content()->addWidget(new TextField(QStringLiteral("Campo")));
        auto tarea = showModal(&v.window, hoja);
        QApplication::processEvents();
        // The sheet and its task are returned together; the task is moved out.
        return std::pair{hoja, std::move(tarea)};
    };
    for (bool hojaPrimero : {true, false}) {
        SCOPED_TRACE(hojaPrimero ? "the sheet first" : "the bar first");
        if (!hojaPrimero)
            showSnack(&v.window, QStringLiteral("Elija la categoría del gasto."), true);
        auto [hoja, tarea] = abrirHoja();
        if (hojaPrimero)
            showSnack(&v.window, QStringLiteral("Elija la categoría del gasto."), true);
        ASSERT_TRUE(test::waitUntil([&] {
            return snack() &&
                   snack()->geometry().bottom() + 1 == hoja->mapTo(&v.window, QPoint(0, 0)).y() - Space::s;
        })) << snack()->geometry().bottom()
            << " over a sheet at " << hoja->geometry().top();
        EXPECT_TRUE(snack()->isVisible());
        // When the sheet goes, the bar must return to Space::l above the window's bottom, then
        // leave within 6 s.
        hoja->dismiss();
        test::runTask(tarea);
        ASSERT_TRUE(test::waitUntil(
            [&] { return snack()->geometry().bottom() + 1 == v.window.height() - Space::l; }));
        ASSERT_TRUE(test::waitUntil([&] { return snack() == nullptr; }, 6000));
    }
}

// A sheet's choices start where its heading and its fields do: the icon of each at the sheet's
// edge, the row's own inset in the margin; choosing one closes the sheet with its value.
TEST_F(Capas, lasOpcionesDeUnaHojaEmpiezanEnElBordeDeSuTitulo) {
    auto* hoja = new BottomSheet;
    hoja->setTitulo(QStringLiteral("Base entregada de $ 40.000"));
    ListRow* corregir =
        hoja->agregarOpcion(QStringLiteral("corregir"), Glyph::edit, QStringLiteral("Corregir el monto"));
    ListRow* eliminar =
        hoja->agregarOpcion(QStringLiteral("eliminar"), Glyph::del, QStringLiteral("Eliminar"),
                            QStringLiteral("Desaparece de la caja, con su corrección si la tiene."), true);
    auto* campo = new TextField(QStringLiteral("Nota"));
    hoja->content()->addWidget(campo);
    auto tarea = showModalFor<QString>(&v.window, hoja);
    // A nonzero row width means the sheet has been laid out, so positions can be measured.
    ASSERT_TRUE(test::waitUntil([&] { return hoja->isVisible() && corregir->width() > 0; }));
    QApplication::processEvents();
    // Each widget's left edge, in the sheet's coordinates.
    auto x = [hoja](QWidget* w) { return w->mapTo(hoja, QPoint(0, 0)).x(); };
    // The title's left edge is the line every field and choice icon must share.
    const int borde = x(hoja->findChild<QLabel*>(QStringLiteral("tituloHoja")));
    EXPECT_EQ(x(campo), borde) << "a field of the sheet";
    for (ListRow* fila : {corregir, eliminar}) {
        SCOPED_TRACE(fila->findChild<QLabel*>(QStringLiteral("rowTitle"))->text().toStdString());
        auto* icono = fila->findChild<IconView*>();
        ASSERT_TRUE(icono);
        EXPECT_EQ(x(icono), borde) << "the choice's icon";
        // The row starts kSangria left of that line, so its own inset brings its icon back onto
        // it.
        EXPECT_EQ(x(fila), borde - ListRow::kSangria) << "the row's inset in the margin";
    }
    // A click on the row closes the sheet with that choice's key.
    QTest::mouseClick(eliminar, Qt::LeftButton);
    EXPECT_EQ(test::runTask(tarea), std::optional<QString>(QStringLiteral("eliminar")));
}

} // namespace

TAMAREL_KIT_TEST_MAIN()
