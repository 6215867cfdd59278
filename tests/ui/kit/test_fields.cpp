/*
 * Exercises the kit's input fields inside a test window: how the money field filters keys in each
 * mode, how it refuses amounts that overflow, the text field's length limit and its message order,
 * where the prefix, suffix and support line are placed, the notes field's floating label, the
 * signed-amount choice, and the responsive tile grid. Money tests switch the global valoresEnMiles
 * flag directly, and the fixture's TearDown sets it back to false. Fields made in loops are added
 * to the window, checked, and deleted by hand, so each case starts with a fresh field.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "kit_test.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/kit_avisos.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/responsive_wrap.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"

using namespace tamarel;

namespace {

// Hosts each test in a test::Ventana and resets the global thousands mode afterwards, because a
// leftover true would change every later money text.
class Campos : public ::testing::Test {
protected:
    // gtest runs TearDown even after a failed ASSERT, so the reset also covers a test that stops
    // early.
    void TearDown() override { valoresEnMiles = false; }
    // Window whose layout receives the fields that must be shown or focused.
    test::Ventana v;
};

// Each case types into a fresh PesosField and checks three things: the text kept, the amount read,
// and the "mil" suffix. In thousands mode the comma is the decimal mark with at most three digits
// after it, so "12,3456" keeps "12,345", which is 12345 pesos. A second comma is dropped, so
// "1,2,3" keeps "1,23", read as 1230. A typed dot is dropped, so "1.5" becomes "15", which is
// 15000. In whole pesos only digits stay: "1.5a0" gives "150", and "-25,000" loses its minus and
// comma.
TEST_F(Campos, pesosFieldFiltraLoTecleadoSegunElModo) {
    struct Case {
        bool miles;
        const char* tecleado;
        const char* queda;
        std::int64_t monto;
    };
    const Case cases[] = {
        {true, "12,345", "12,345", 12345}, {true, "12,3456", "12,345", 12345},
        {true, "1,2,3", "1,23", 1230},     {true, "1.5", "15", 15000},
        {false, "1.5a0", "150", 150},      {false, "-25,000", "25000", 25000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tecleado);
        valoresEnMiles = c.miles;
        auto* campo = new PesosField(QStringLiteral("Monto"), true);
        v.window.layout()->addWidget(campo);
        // Keys are sent only once the edit has focus, otherwise keyClicks could land nowhere.
        ASSERT_TRUE(test::waitUntil([&] { return campo->edit()->hasFocus(); }));
        QTest::keyClicks(campo->edit(), QString::fromUtf8(c.tecleado));
        EXPECT_EQ(campo->text(), QString::fromUtf8(c.queda));
        EXPECT_EQ(campo->monto(), c.monto);
        // The suffix is found by its visible "mil" text among the field's labels; it must show
        // only in thousands mode.
        bool sufijo = false;
        for (QLabel* l : campo->findChildren<QLabel*>())
            sufijo |= l->isVisible() && l->text() == QStringLiteral("mil");
        EXPECT_EQ(sufijo, c.miles);
        // Deleting the field also takes it out of the layout before the next case adds its own.
        delete campo;
    }
}

// setMonto writes the edit text in the current mode (1500 shows as "1,5" in thousands) but does
// not emit edited.
TEST_F(Campos, setMontoEscribeElTextoDeEdicionSinAvisarComoEdicion) {
    valoresEnMiles = true;
    PesosField campo(QStringLiteral("Monto"));
    QStringList editados;
    QObject::connect(&campo, &TextField::edited, [&](const QString& t) { editados << t; });
    campo.setMonto(1500);
    EXPECT_EQ(campo.text(), QStringLiteral("1,5"));
    EXPECT_TRUE(editados.isEmpty());
    // A typed change is reported with what the filters kept.
    campo.edit()->setCursorPosition(3);
    // With the cursor at 3, after "1,5", typing "5" gives "1,55", and edited carries that one
    // filtered text.
    QTest::keyClicks(campo.edit(), QStringLiteral("5"));
    EXPECT_EQ(editados, QStringList{QStringLiteral("1,55")});
}

// An amount that does not fit is kept as typed and refused: the field says so and is not valid.
TEST_F(Campos, unMontoQueNoCabeSeRechazaConSuMensaje) {
    struct Case {
        bool miles;
        const char* tecleado;
        bool valido;
    };
    // In whole pesos the largest int64 still fits, while twenty nines do not. In thousands each
    // digit group is multiplied by 1000: fifteen nines give 999999999999999000, which fits, but
    // sixteen nines pass the int64 range. "9223372036854775,808" is one past the maximum.
    const Case cases[] = {
        {false, "9223372036854775807", true},  {false, "99999999999999999999", false},
        {true, "999999999999999", true},       {true, "9999999999999999", false},
        {true, "9223372036854775,808", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tecleado);
        valoresEnMiles = c.miles;
        PesosField campo(QStringLiteral("Monto"));
        QTest::keyClicks(campo.edit(), QString::fromUtf8(c.tecleado));
        // A refused amount is not trimmed or rewritten: the edit keeps exactly what was typed.
        EXPECT_EQ(campo.text(), QString::fromUtf8(c.tecleado));
        EXPECT_EQ(campo.valido(), c.valido);
        EXPECT_EQ(campo.problema(), c.valido ? QString() : QStringLiteral("El monto es demasiado grande."));
        // montoLeido has a value exactly when the field is valid.
        EXPECT_EQ(campo.montoLeido().has_value(), c.valido);
        // isVisibleTo is used because this field is never shown on screen, so plain isVisible
        // would be false for every label.
        bool mensaje = false;
        for (QLabel* l : campo.findChildren<QLabel*>())
            mensaje |= l->isVisibleTo(&campo) && l->text() == QStringLiteral("El monto es demasiado grande.");
        EXPECT_EQ(mensaje, !c.valido);
    }
    // The same digits fit in whole pesos and not in thousands: the field follows the mode.
    valoresEnMiles = false;
    PesosField campo(QStringLiteral("Monto"));
    // Sixteen nines fit as whole pesos; once the mode switches and KitAvisos emits reconstruir,
    // the same text no longer fits, so the field's validity follows the mode.
    campo.setText(QStringLiteral("9999999999999999"));
    EXPECT_TRUE(campo.valido());
    valoresEnMiles = true;
    emit KitAvisos::instance().reconstruir();
    EXPECT_FALSE(campo.valido());
}

// A pasted text longer than the field takes is kept whole, never cut, and refused with a message.
TEST_F(Campos, unTextoDemasiadoLargoSeRechazaSinCortarlo) {
    TextField campo(QStringLiteral("Notas"));
    std::vector<bool> validez;
    // Records each validezCambio so the test can check it fires only on changes: false for the
    // long paste, true at kTextoEscritoMaximo characters, false again when the limit drops to 10.
    QObject::connect(&campo, &TextField::validezCambio, [&](bool v) { validez.push_back(v); });
    // 100 * 1024 is 102400 characters, which the message quotes with dot grouping as "102.400"
    // against the stated limit of "1.000".
    const QString documento = QStringLiteral("x").repeated(100 * 1024);
    // The text goes in through the edit, as a paste would, rather than through setText.
    campo.edit()->insert(documento);
    EXPECT_EQ(campo.text().size(), documento.size());
    EXPECT_FALSE(campo.valido());
    EXPECT_EQ(campo.problema(),
              QStringLiteral("El texto es demasiado largo: escriba hasta 1.000 caracteres (tiene 102.400)."));
    campo.setText(QStringLiteral("x").repeated(kTextoEscritoMaximo));
    EXPECT_TRUE(campo.valido());
    campo.setLongitudMaxima(10);
    EXPECT_FALSE(campo.valido());
    EXPECT_EQ(validez, (std::vector<bool>{false, true, false}));
    // A message of the screen's own waits behind the field's refusal.
    campo.setErrorText(QStringLiteral("Escriba un nombre."));
    // "Ana" fits the limit of 10, so the length refusal clears and the screen's own message, set
    // just before, takes its place.
    campo.setText(QStringLiteral("Ana"));
    bool propio = false;
    for (QLabel* l : campo.findChildren<QLabel*>())
        propio |= l->text() == QStringLiteral("Escriba un nombre.");
    EXPECT_TRUE(propio);
}

// The prefix, the suffix and the line below are made only once they have a text, and then stand
// where they always stood: the prefix after a leading icon and before the text, the suffix after
// it, the line under the box.
TEST_F(Campos, prefijoSufijoYLineaSeHacenAlTenerTextoYEnSuSitio) {
    auto* campo = new TextField(QStringLiteral("Tasa"));
    v.window.layout()->addWidget(campo);
    // A fresh field has no QLabel children, and setting an empty prefix or support text does not
    // create any.
    EXPECT_TRUE(campo->findChildren<QLabel*>().isEmpty());
    campo->setPrefix(QString());
    campo->setSupportText(QString());
    EXPECT_TRUE(campo->findChildren<QLabel*>().isEmpty());

    campo->setSuffix(QStringLiteral("%"));
    campo->setLeadingIcon(Glyph::search);
    campo->setPrefix(QStringLiteral("$ "));
    campo->setSupportText(QStringLiteral("Entre 0 y 30"));
    campo->setText(QStringLiteral("12"));
    ASSERT_TRUE(test::waitUntil([&] { return campo->isVisible(); }));
    // Lets the layout settle after the window shows, before any geometry is read.
    QApplication::processEvents();
    QLabel* prefijo = nullptr;
    QLabel* sufijo = nullptr;
    QLabel* linea = nullptr;
    for (QLabel* l : campo->findChildren<QLabel*>()) {
        if (l->text() == QStringLiteral("$ "))
            prefijo = l;
        else if (l->text() == QStringLiteral("%"))
            sufijo = l;
        else if (l->text() == QStringLiteral("Entre 0 y 30"))
            linea = l;
    }
    ASSERT_TRUE(prefijo && sufijo && linea);
    EXPECT_TRUE(prefijo->isVisible() && sufijo->isVisible() && linea->isVisible());
    const QRect editor = campo->edit()->geometry();
    EXPECT_LT(campo->leadingIcon()->geometry().right(), prefijo->geometry().left());
    EXPECT_LE(prefijo->geometry().right(), editor.left());
    EXPECT_LE(editor.right(), sufijo->geometry().left());
    // 56 is the box height: the support line starts at or below it, and the size hint grows by the
    // line's height.
    EXPECT_GE(linea->mapTo(campo, QPoint()).y(), 56);
    EXPECT_GE(campo->sizeHint().height(), 56 + linea->sizeHint().height());

    campo->setSupportText(QString());
    // Clearing the support text hides the line rather than deleting it, so the pointer stays
    // valid, and the hint falls back to exactly 56.
    EXPECT_FALSE(linea->isVisibleTo(campo));
    EXPECT_EQ(campo->sizeHint().height(), 56);
    delete campo;
}

// A note field floats its label as a text field does, and starts its text at the same inset.
TEST_F(Campos, lasNotasFlotanSuEtiquetaYEmpiezanDondeLosCampos) {
    auto* campo = new TextField(QStringLiteral("Barrio"));
    auto* notas = new CampoNotas(QStringLiteral("Notas (referencias, negocio, etc.)"), 2);
    v.window.layout()->addWidget(campo);
    v.window.layout()->addWidget(notas);
    QApplication::processEvents();
    EXPECT_EQ(notas->editor()->accessibleName(), notas->etiqueta());
    EXPECT_FALSE(notas->flotante()) << "empty and not focused, the label stands on the first line";
    notas->editor()->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(notas->flotante());
    // Focus moving to another field while the notes are still empty drops the label back to the
    // first line.
    campo->focusEdit();
    EXPECT_FALSE(notas->flotante());
    // Text alone keeps the label floated, even without focus.
    notas->editor()->setPlainText(QStringLiteral("Tienda de la esquina"));
    EXPECT_TRUE(notas->flotante());
    // The notes editor starts at the same x offset inside its widget as the line edit does inside
    // the text field.
    EXPECT_EQ(notas->editor()->mapTo(notas, QPoint(0, 0)).x(), campo->edit()->mapTo(campo, QPoint(0, 0)).x());
    EXPECT_GE(notas->editor()->height(), 2 * QFontMetrics(notas->editor()->font()).lineSpacing());
}

TEST_F(Campos, montoConSignoAvisaElSignoElegido) {
    MontoConSigno m(QStringLiteral("Diferencia"), false);
    std::vector<bool> elegidos;
    // signo is emitted only when the choice changes: clicking "Falta" twice and then "Sobra"
    // records just true, then false.
    QObject::connect(&m, &MontoConSigno::signo, [&](bool f) { elegidos.push_back(f); });
    // The choice is looked up by its object name; button(false) is "Sobra dinero" and button(true)
    // is "Falta dinero".
    auto* choice = m.findChild<SegmentedChoice*>(QStringLiteral("signo"));
    QPushButton* sobra = choice->button(false);
    QPushButton* falta = choice->button(true);
    EXPECT_EQ(sobra->text(), QStringLiteral("Sobra dinero"));
    EXPECT_EQ(falta->text(), QStringLiteral("Falta dinero"));
    EXPECT_TRUE(sobra->isChecked());
    falta->click();
    falta->click();
    sobra->click();
    EXPECT_EQ(elegidos, (std::vector<bool>{true, false}));
    EXPECT_TRUE(sobra->isChecked());
    EXPECT_FALSE(falta->isChecked());
}

// With tiles 220 wide, the column count rises at each multiple of 220 (439 gives 1, 440 gives 2,
// 660 gives 3) and stays at 4 from 880 up, 3000 included.
TEST(Mosaico, columnasSegunElAncho) {
    const std::pair<qreal, int> cases[] = {{100, 1}, {439, 1}, {440, 2}, {659, 2},
                                           {660, 3}, {880, 4}, {3000, 4}};
    for (const auto& [ancho, n] : cases)
        EXPECT_EQ(ResponsiveWrap::columnas(ancho, 220), n) << ancho;
}

// Three tiles with a minimum height of 50 in a wrap 452 wide: two columns of 220 with a 12 gap
// fill 452 exactly. The third tile wraps to y 62 (50 plus 12), so the height for that width is
// 112.
TEST(Mosaico, baldosasDelMismoAnchoConDoceDeSeparacion) {
    QList<QWidget*> tiles;
    for (int i = 0; i < 3; ++i) {
        auto* t = new QWidget;
        t->setMinimumHeight(50);
        tiles.append(t);
    }
    ResponsiveWrap wrap(tiles, 220);
    wrap.resize(452, 400);
    wrap.show();
    QApplication::processEvents();
    EXPECT_EQ(tiles[0]->geometry(), QRect(0, 0, 220, 50));
    EXPECT_EQ(tiles[1]->geometry(), QRect(232, 0, 220, 50));
    EXPECT_EQ(tiles[2]->geometry(), QRect(0, 62, 220, 50));
    EXPECT_EQ(wrap.heightForWidth(452), 112);
}

} // namespace

TAMAREL_KIT_TEST_MAIN()
