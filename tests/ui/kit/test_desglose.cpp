/*
 * Tests the cash-box closing breakdown from server data to the closing dialog.
 * movimientosParaDesglose reads movements from JSON, movimientosQueSeCancelan finds pairs that
 * undo each other by index, desgloseCaja drops those pairs and sums the rest into labelled rows in
 * a fixed order, DesgloseCaja paints those rows, and cierreCajaDialog asks for the counted cash
 * and resolves to it or to nothing. The global valoresEnMiles and the Theme singleton are shared
 * by every test, so each test that changes them sets them back to false and to Light.
 */
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <qcorotask.h>

#include "kit_test.h"
#include "support/async_test.h"
#include "ui/kit/desglose.h"
#include "ui/kit/format.h"
#include "ui/kit/overlays.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/widgets.h"

using namespace tamarel;
using Fila = FilaDesglose;

namespace {

// Builds a movement as id, type, amount in pesos and optional reference, in that aggregate order;
// signs are part of the amount, so outflows are negative.
MovimientoDesglose mov(const char* id, const char* tipo, std::int64_t monto,
                       std::optional<std::string> ref = {}) {
    return {id, tipo, monto, std::move(ref)};
}

// A charge and an annulment with the same reference P and opposite amounts (+50000, -50000) pair
// up, so only the opening row is left. A category with nothing left gets no row.
TEST(Cancelan, cobroYSuAnulacionSalenDelDesglose) {
    const std::vector<MovimientoDesglose> movs = {mov("a", "cobro", 50000, "P"),
                                                  mov("b", "anulacion", -50000, "P")};
    EXPECT_EQ(movimientosQueSeCancelan(movs), (std::set<std::size_t>{0, 1}));
    EXPECT_EQ(desgloseCaja(10000, movs), (std::vector<Fila>{{QStringLiteral("Empezó el día con"), 10000}}));
}

// An adjustment names another movement by its id (B), not by a shared reference. Only x (-20000)
// is the exact opposite of B (20000), so y (-15000) stays and is the whole "Ajustes y
// correcciones" row.
TEST(Cancelan, ajusteCancelaSoloConElMontoOpuesto) {
    const std::vector<MovimientoDesglose> movs = {mov("B", "base", 20000), mov("x", "ajuste", -20000, "B"),
                                                  mov("y", "ajuste", -15000, "B")};
    EXPECT_EQ(movimientosQueSeCancelan(movs), (std::set<std::size_t>{0, 1}));
    EXPECT_EQ(desgloseCaja(0, movs), (std::vector<Fila>{{QStringLiteral("Empezó el día con"), 0},
                                                        {QStringLiteral("Ajustes y correcciones"), -15000}}));
}

// Here g1 (-8000) is not the opposite of 5000, so the pairing fails and all three remain.
TEST(Cancelan, anulacionSoloPruebaElPrimerCandidato) {
    // The first free movement with the same reference has another amount: no pair, even though
    // a later one would match.
    const std::vector<MovimientoDesglose> movs = {
        mov("g1", "gasto", -8000, "G"), mov("g2", "gasto", -5000, "G"), mov("n", "anulacion", 5000, "G")};
    EXPECT_TRUE(movimientosQueSeCancelan(movs).empty());
}

// n1 takes c1, leaving n2 with no free partner. n2 then shows up as its own "Anulaciones" row of
// -30000, the last row.
TEST(Cancelan, unMovimientoYaEmparejadoNoSeVuelveAUsar) {
    const std::vector<MovimientoDesglose> movs = {mov("c1", "cobro", 30000, "P"),
                                                  mov("n1", "anulacion", -30000, "P"),
                                                  mov("n2", "anulacion", -30000, "P")};
    EXPECT_EQ(movimientosQueSeCancelan(movs), (std::set<std::size_t>{0, 1}));
    EXPECT_EQ(desgloseCaja(0, movs).back(), (Fila{QStringLiteral("Anulaciones"), -30000}));
}

// Both B entries share an id, and the adjustment pairs with index 1 (20000), not index 0 (10000).
// If the first B were taken, the amounts would not match and there would be no pair at all.
TEST(Cancelan, idRepetidoApuntaAlUltimo) {
    const std::vector<MovimientoDesglose> movs = {mov("B", "base", 10000), mov("B", "base", 20000),
                                                  mov("x", "ajuste", -20000, "B")};
    EXPECT_EQ(movimientosQueSeCancelan(movs), (std::set<std::size_t>{1, 2}));
}

// Worked sums: cobros 45000+30000 = 75000. Gastos -12000+12000-12000 = -12000. The unknown type
// "otro" (700) joins "ajuste" (300) for 1000. desembolso maps to "Préstamos entregados" and
// entrega to "Entregado al dueño". The rows come out in this order, whatever the input order.
TEST(Desglose, filasEnElOrdenFijoYTiposDesconocidosComoAjuste) {
    const std::vector<MovimientoDesglose> movs = {
        mov("1", "otro", 700),           mov("2", "ajuste", 300),        mov("3", "entrega", -50000),
        mov("4", "gasto", -12000, "G1"), mov("5", "cobro", 45000, "P1"), mov("6", "desembolso", -150000),
        mov("7", "base", 200000),        mov("8", "cobro", 30000, "P2"), mov("9", "gasto", 12000),
        mov("10", "gasto", -12000),
    };
    EXPECT_EQ(desgloseCaja(80000, movs), (std::vector<Fila>{
                                             {QStringLiteral("Empezó el día con"), 80000},
                                             {QStringLiteral("Base recibida"), 200000},
                                             {QStringLiteral("Cobros en efectivo"), 75000},
                                             {QStringLiteral("Préstamos entregados"), -150000},
                                             {QStringLiteral("Gastos"), -12000},
                                             {QStringLiteral("Entregado al dueño"), -50000},
                                             {QStringLiteral("Ajustes y correcciones"), 1000},
                                         }));
    // With no movements, only the opening row remains, even when the opening amount is 0.
    EXPECT_EQ(desgloseCaja(0, {}), (std::vector<Fila>{{QStringLiteral("Empezó el día con"), 0}}));
}

// A null or missing referencia_id both give nullopt, and an extra "nota" field is ignored.
TEST(Desglose, desdeElJsonDelServidor) {
    const auto json = nlohmann::ordered_json::parse(R"([
        {"id": "a", "tipo": "cobro", "monto": 50000, "referencia_id": "P", "nota": null},
        {"id": "b", "tipo": "anulacion", "monto": -50000, "referencia_id": "P"},
        {"id": "c", "tipo": "base", "monto": 20000, "referencia_id": null}
    ])");
    const auto movs = movimientosParaDesglose(json);
    ASSERT_EQ(movs.size(), 3u);
    EXPECT_EQ(movs[0].referenciaId, std::optional<std::string>("P"));
    EXPECT_EQ(movs[2].referenciaId, std::nullopt);
    // a and b cancel, so the only row after the opening one is the base of 20000.
    EXPECT_EQ(desgloseCaja(0, movs).back(), (Fila{QStringLiteral("Base recibida"), 20000}));
    // A null JSON value (not an array) yields no movements rather than an error.
    EXPECT_TRUE(movimientosParaDesglose(nlohmann::ordered_json()).empty());
    // A movement without a whole amount or a text type keeps its place and is left out.
    const auto ilegibles = movimientosParaDesglose(
        nlohmann::ordered_json::parse(R"([{"id": "a", "tipo": "cobro"}, {"id": "b", "monto": 5}, 7])"));
    ASSERT_EQ(ilegibles.size(), 3u);
    for (const MovimientoDesglose& m : ilegibles)
        EXPECT_FALSE(m.legible);
    // Unreadable movements add nothing, so the breakdown is just the opening row.
    EXPECT_EQ(desgloseCaja(0, ilegibles), (std::vector<Fila>{{QStringLiteral("Empezó el día con"), 0}}));
}

// The sign of the difference picks the wording: 0 means exact, negative means missing, positive
// means extra. pasado switches to past tense. The amount is shown without its sign, as "$", a
// no-break space, then dot-grouped thousands.
TEST(Cierre, resultadoEnPresenteYPasado) {
    struct Case {
        std::int64_t d;
        bool pasado;
        const char* texto;
    };
    const Case cases[] = {
        {0, false, "Cuadra exacto"},           {0, true, "Cuadró exacto"},
        {-5000, false, "Faltan $\u00A05.000"}, {-5000, true, "Faltaron $\u00A05.000"},
        {2000, false, "Sobran $\u00A02.000"},  {2000, true, "Sobraron $\u00A02.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resultadoCierre(c.d, c.pasado), QString::fromUtf8(c.texto));
    // With valoresEnMiles set, 5000 pesos is written as 5. The flag is global, so it is reset
    // right away to keep later tests in pesos.
    valoresEnMiles = true;
    EXPECT_EQ(resultadoCierre(-5000), QStringLiteral("Faltan $\u00A05"));
    valoresEnMiles = false;
}

// The accessible text has one "label: amount" line per row, then the total line. The first row and
// the total are plain amounts with a hyphen for negatives. Middle rows carry an explicit sign: "+"
// even for 0, and U+2212 for negatives. The total -13000 is passed in by the caller, here equal to
// -1000+0-12000.
TEST(Cierre, filasDelDibujoConSignoYTotal) {
    DesgloseCaja d({{QStringLiteral("Empezó el día con"), -1000},
                    {QStringLiteral("Cobros"), 0},
                    {QStringLiteral("Gastos"), -12000}},
                   -13000, QStringLiteral("Debería tener"));
    EXPECT_EQ(d.accessibleDescription().split(QLatin1Char('\n')),
              (QStringList{QStringLiteral("Empezó el día con: $\u00A0-1.000"),
                           QStringLiteral("Cobros: +$\u00A00"), QStringLiteral("Gastos: \u2212$\u00A012.000"),
                           QStringLiteral("Debería tener: $\u00A0-13.000")}));
}

// The painted breakdown looks as the grid of plain labels it stands for, in both schemes, on a
// card wide enough and on one so narrow that the row names wrap.
TEST(Cierre, elDibujoSeVeComoSuRejillaDeEtiquetas) {
    // The grid here mirrors the painted layout: spacing Space::m and Space::s, column stretch 3:2,
    // wrapped names in column 0, right-aligned amounts in column 1, a divider across both columns,
    // and a Total-styled last row.
    test::Ventana v;
    const std::vector<Fila> filas{{QStringLiteral("Empezó el día con"), 80000},
                                  {QStringLiteral("Cobros en efectivo"), 95000},
                                  {QStringLiteral("Préstamos entregados"), -12000}};
    auto* dibujo = new DesgloseCaja(filas, 163000, QStringLiteral("Debería tener ahora"));
    auto* rejilla = new QWidget;
    auto* grid = new QGridLayout(rejilla);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(Space::m);
    grid->setVerticalSpacing(Space::s);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    int fila = 0;
    // The lambda reads fila by reference, so it writes to whatever row the caller is on when it is
    // called.
    auto monto = [&](const QString& t, TextStyle estilo, Tone tono) {
        QLabel* l = makeLabel(t, estilo, tono);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, fila, 1);
    };
    for (std::size_t i = 0; i < filas.size(); ++i, ++fila) {
        QLabel* l = makeLabel(filas[i].etiqueta);
        l->setWordWrap(true);
        grid->addWidget(l, fila, 0);
        // The first row is plain and Normal toned. Later rows are signed, with Error for negatives
        // and Primary for zero or more. This matches the signs checked in
        // filasDelDibujoConSignoYTotal.
        monto(i == 0 ? pesos(filas[i].monto) : pesosConSigno(filas[i].monto), TextStyle::LabelLarge,
              i == 0 ? Tone::Normal : (filas[i].monto < 0 ? Tone::Error : Tone::Primary));
    }
    // fila++ moves the total onto the row below the divider.
    grid->addWidget(makeDivider(), fila++, 0, 1, 2);
    grid->addWidget(makeLabel(QStringLiteral("Debería tener ahora"), TextStyle::Total), fila, 0);
    monto(pesos(163000), TextStyle::Total, Tone::Normal);
    // The cast gives the initializer list a single element type, QWidget*.
    for (QWidget* w : {static_cast<QWidget*>(dibujo), rejilla}) {
        v.window.layout()->addWidget(w);
        w->show();
    }
    // Layout requests are handled in the event loop, so size hints are compared only after it has
    // run.
    QApplication::processEvents();
    EXPECT_EQ(dibujo->sizeHint(), rejilla->sizeHint());
    EXPECT_EQ(dibujo->minimumSizeHint(), rejilla->minimumSizeHint());
    for (ThemeMode modo : {ThemeMode::Light, ThemeMode::Dark}) {
        Theme::instance().setMode(modo);
        // At 150 pixels the row names wrap, so heightForWidth must count the extra lines the same
        // way the grid does.
        for (int ancho : {360, 150}) {
            SCOPED_TRACE(themeModeName(modo).toStdString() + " " + std::to_string(ancho));
            EXPECT_EQ(dibujo->heightForWidth(ancho), rejilla->heightForWidth(ancho));
            for (QWidget* w : {static_cast<QWidget*>(dibujo), rejilla})
                w->setFixedSize(ancho, rejilla->heightForWidth(ancho));
            QApplication::processEvents();
            EXPECT_EQ(dibujo->grab().toImage(), rejilla->grab().toImage());
        }
    }
    // The theme is a shared singleton and is put back to Light for the tests that follow.
    Theme::instance().setMode(ThemeMode::Light);
}

// Each test gets a fresh window to parent the dialog, so find never sees a dialog left over from
// another test.
class CierreDialogo : public ::testing::Test {
protected:
    test::Ventana v;
};

// A single disbursement leaves the balance at -30000. The note names that amount, and nothing can
// be confirmed until a count is typed.
TEST_F(CierreDialogo, saldoNegativoAvisaYContarCeroSobra) {
    auto task = cierreCajaDialog(&v.window, desgloseCaja(0, {mov("d", "desembolso", -30000)}), -30000);
    auto* nota = v.find<QLabel>(QStringLiteral("notaNegativo"));
    ASSERT_NE(nota, nullptr);
    EXPECT_TRUE(nota->text().startsWith(
        QStringLiteral("La caja quedó en negativo: salieron $\u00A030.000 más de lo que entró.")));
    auto* boton = v.find<QPushButton>(QStringLiteral("confirmarCierre"));
    auto* caja = v.find<QWidget>(QStringLiteral("comparacion"));
    EXPECT_FALSE(boton->isEnabled());
    EXPECT_FALSE(caja->isVisible());

    auto* campo = v.find<PesosField>(QStringLiteral("pesosField"));
    // Keys are sent only once the dialog has put the focus in the count field.
    ASSERT_TRUE(test::waitUntil([&] { return campo->edit()->hasFocus(); }));
    QTest::keyClicks(campo->edit(), QStringLiteral("0"));
    EXPECT_TRUE(boton->isEnabled());
    EXPECT_TRUE(caja->isVisible());
    // Counting 0 against -30000 gives 0 - (-30000) = +30000 extra. Any difference other than 0
    // adds the request to check before closing.
    EXPECT_EQ(v.find<QLabel>(QStringLiteral("comparacionTexto"))->text(),
              QStringLiteral("Sobran $\u00A030.000. Revise antes de cerrar."));

    // Clearing the field takes the comparison away again.
    campo->edit()->clear();
    EXPECT_FALSE(boton->isEnabled());
    EXPECT_FALSE(caja->isVisible());
    QTest::keyClicks(campo->edit(), QStringLiteral("0"));
    // Enter in the field does not confirm.
    QTest::keyClick(campo->edit(), Qt::Key_Return);
    // A timeout with the task still pending shows that Return left the dialog open.
    EXPECT_FALSE(test::waitUntil([&] { return task.isReady(); }, 300)) << "Enter confirmed the closing";
    boton->click();
    // The dialog resolves to the counted amount, not to the difference.
    EXPECT_EQ(test::runTask(task), std::optional<std::int64_t>(0));
}

TEST_F(CierreDialogo, cuadraExactoYCancelarNoDaNada) {
    auto task = cierreCajaDialog(&v.window, {{QStringLiteral("Empezó el día con"), 5000}}, 5000);
    auto* campo = v.find<PesosField>(QStringLiteral("pesosField"));
    campo->setText(QStringLiteral("5000"));
    EXPECT_EQ(v.find<QLabel>(QStringLiteral("comparacionTexto"))->text(), QStringLiteral("Cuadra exacto"));
    // An exact count marks the comparison box with the "primary" variant, and cancelling resolves
    // to nullopt.
    EXPECT_EQ(v.find<QWidget>(QStringLiteral("comparacion"))->property("variant").toString(),
              QStringLiteral("primary"));
    for (QPushButton* b : v.window.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Cancelar"))
            b->click();
    EXPECT_EQ(test::runTask(task), std::nullopt);
}

// A count the field refuses is named under the field alone: no comparison, nothing to confirm.
TEST_F(CierreDialogo, unConteoQueElCampoRechazaNoSeCompara) {
    auto task = cierreCajaDialog(&v.window, {{QStringLiteral("Empezó el día con"), 5000}}, 5000);
    auto* campo = v.find<PesosField>(QStringLiteral("pesosField"));
    auto* boton = v.find<QPushButton>(QStringLiteral("confirmarCierre"));
    auto* caja = v.find<QWidget>(QStringLiteral("comparacion"));
    // Twenty digits exceed INT64_MAX, which has nineteen. The second text is worth 5000 once its
    // zeros are dropped, yet the field still refuses it.
    for (const QString& texto : {QStringLiteral("99999999999999999999"),
                                 QStringLiteral("0").repeated(1000) + QStringLiteral("5000")}) {
        campo->setText(texto);
        EXPECT_FALSE(campo->valido());
        EXPECT_FALSE(caja->isVisible());
        EXPECT_FALSE(boton->isEnabled());
    }
    // After the refusals, a plain count still works and resolves to 5000.
    campo->setText(QStringLiteral("5000"));
    EXPECT_TRUE(caja->isVisible());
    EXPECT_EQ(v.find<QLabel>(QStringLiteral("comparacionTexto"))->text(), QStringLiteral("Cuadra exacto"));
    boton->click();
    EXPECT_EQ(test::runTask(task), std::optional<std::int64_t>(5000));
}

// The difference is the count minus the balance held in 64 bits; one beyond them is said, never
// shown at the range's end, and leaves nothing to confirm.
TEST_F(CierreDialogo, unaDiferenciaQueNoCabeSeDiceYNoSeConfirma) {
    struct Caso {
        std::int64_t saldo;
        const char* contado;
        const char* texto; // none: the difference does not fit
    };
    const QString demasiado = QStringLiteral("La diferencia es demasiado grande.");
    // Worked cases: 9223372036854775807 - (-5) and 0 - INT64_MIN both pass INT64_MAX, so only the
    // message is shown. 9223372036854775807 - 5 = ...802 fits. 0 - INT64_MAX = -INT64_MAX fits.
    const Caso casos[] = {
        {-5, "9223372036854775807", nullptr},
        // No count can be told against the most negative balance.
        {INT64_MIN, "0", nullptr},
        {5, "9223372036854775807", "Sobran $\u00A09.223.372.036.854.775.802. Revise antes de cerrar."},
        {INT64_MAX, "0", "Faltan $\u00A09.223.372.036.854.775.807. Revise antes de cerrar."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.saldo) + " " + c.contado);
        auto task = cierreCajaDialog(&v.window, {{QStringLiteral("Empezó el día con"), c.saldo}}, c.saldo);
        auto* campo = v.find<PesosField>(QStringLiteral("pesosField"));
        campo->setText(QString::fromLatin1(c.contado));
        EXPECT_TRUE(campo->valido());
        EXPECT_TRUE(v.find<QWidget>(QStringLiteral("comparacion"))->isVisible());
        EXPECT_EQ(v.find<QLabel>(QStringLiteral("comparacionTexto"))->text(),
                  c.texto ? QString::fromUtf8(c.texto) : demasiado);
        // None of these differences is 0, so the box always takes the "error" variant.
        EXPECT_EQ(v.find<QWidget>(QStringLiteral("comparacion"))->property("variant").toString(),
                  QStringLiteral("error"));
        EXPECT_EQ(v.find<QPushButton>(QStringLiteral("confirmarCierre"))->isEnabled(), c.texto != nullptr);
        // Each dialog is dismissed, and the loop waits until it is gone, so the next round's find
        // reaches the new dialog.
        v.find<Dialog>(QStringLiteral("cierreCaja"))->dismiss();
        EXPECT_EQ(test::runTask(task), std::nullopt);
        ASSERT_TRUE(test::waitUntil([&] { return !v.find(QStringLiteral("cierreCaja")); }));
    }

    // A count that fits takes the message away and is confirmed.
    auto task = cierreCajaDialog(&v.window, {{QStringLiteral("Empezó el día con"), -5}}, -5);
    auto* campo = v.find<PesosField>(QStringLiteral("pesosField"));
    auto* boton = v.find<QPushButton>(QStringLiteral("confirmarCierre"));
    // This count would overflow against -5, so confirming stays off until a count that fits
    // replaces it.
    campo->setText(QStringLiteral("9223372036854775807"));
    EXPECT_FALSE(boton->isEnabled());
    campo->setText(QStringLiteral("1"));
    // A count of 1 against a balance of -5 gives 1 - (-5) = 6 extra, and the dialog resolves to
    // the count, 1.
    EXPECT_EQ(v.find<QLabel>(QStringLiteral("comparacionTexto"))->text(),
              QStringLiteral("Sobran $\u00A06. Revise antes de cerrar."));
    ASSERT_TRUE(boton->isEnabled());
    boton->click();
    EXPECT_EQ(test::runTask(task), std::optional<std::int64_t>(1));
}

// In thousands mode the typed 150 is read as 150000 pesos. That matches the balance exactly, and
// the result is handed back in pesos.
TEST_F(CierreDialogo, enMilesElConteoSeDevuelveEnPesos) {
    valoresEnMiles = true;
    auto task = cierreCajaDialog(&v.window, {{QStringLiteral("Empezó el día con"), 150000}}, 150000);
    auto* campo = v.find<PesosField>(QStringLiteral("pesosField"));
    ASSERT_NE(campo, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return campo->edit()->hasFocus(); }));
    QTest::keyClicks(campo->edit(), QStringLiteral("150"));
    const QString comparacion = v.find<QLabel>(QStringLiteral("comparacionTexto"))->text();
    v.find<QPushButton>(QStringLiteral("confirmarCierre"))->click();
    const std::optional<std::int64_t> contado = test::runTask(task);
    // The global flag is reset as soon as the task is done, before the checks.
    valoresEnMiles = false;
    EXPECT_EQ(comparacion, QStringLiteral("Cuadra exacto"));
    EXPECT_EQ(contado, std::optional<std::int64_t>(150000)) << "150 typed in thousands is 150.000 pesos";
}

} // namespace

TAMAREL_KIT_TEST_MAIN()
