// The own cash box (the server's figure corrected by what the device has not sent, the closing,
// the movements) and the expense sheet.
#include <QLineEdit>
#include <QScrollArea>
#include <QWheelEvent>
#include <nlohmann/json.hpp>

#include "support/async_test.h"
#include "support/tinta.h"
#include "ui/cobrador/espacio_fixture.h"
#include "ui/cobrador/gasto_sheet.h"
#include "ui/cobrador/mi_caja_screen.h"
#include "ui/kit/fecha_cajas.h"
#include "ui/kit/format.h"
#include "ui/kit/lista.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"

namespace tamarel::test {
namespace {

using Json = nlohmann::ordered_json;

class MiCajaTest : public EspacioTest {
protected:
    void SetUp() override {
        EspacioTest::SetUp();
        diaSincronizado();
        jorge = demo->creditoDe("Jorge Iván Restrepo");
    }

    void TearDown() override {
        valoresEnMiles = false;
        EspacioTest::TearDown();
    }

    // Stores the day as serialized JSON under the "caja" meta key and waits for the write, so the
    // screen opened afterwards reads it as the server's figure.
    void caja(Json dia) { test::runTask(s->db->setMeta("caja", dia.dump())); }
    // Builds today's report with an opening balance of 0; a null `cierre` means the day is not
    // closed, which the tests see as "El dueño cierra la caja".
    static Json diaDeHoy(std::int64_t saldoFinal, Json movimientos = Json::array(), Json cierre = nullptr) {
        return Json{{"fecha", kHoy},
                    {"saldoInicial", 0},
                    {"saldoFinal", saldoFinal},
                    {"movimientos", movimientos},
                    {"cierre", cierre}};
    }

    // Waits until the screen has loaded its box, so assertions do not race the asynchronous load;
    // if it times out, the failure is only recorded as an expectation and the screen is still
    // returned.
    MiCajaScreen* abrirCaja() {
        auto* m = abrir(new MiCajaScreen);
        EXPECT_TRUE(esperarQue([m] { return m->caja().has_value(); }));
        return m;
    }

    // The (label, amount, tone) of each row of the list `lista`; none while it is hidden.
    std::vector<std::tuple<QString, QString, QString>> filas(const char* lista) const {
        std::vector<std::tuple<QString, QString, QString>> out;
        auto* l = buscarEnTope<Lista>(lista);
        // A missing or hidden list yields an empty vector instead of failing, so tests can assert
        // "no rows" with empty().
        if (!l || !l->isVisibleTo(nav->top()))
            return out;
        for (int i = 0; i < l->model()->rowCount(); ++i) {
            const FilaLista f = pintada(l->model()->index(i, 0));
            // The tone is reduced to a string so whole rows compare with EXPECT_EQ; any tone other
            // than Primary or Error reads as "normal".
            const QString tono = f.tonoValor == Tone::Primary ? QStringLiteral("primary")
                                 : f.tonoValor == Tone::Error ? QStringLiteral("error")
                                                              : QStringLiteral("normal");
            out.emplace_back(f.titulo, f.valor, tono);
        }
        return out;
    }
    QString texto(const char* nombre) const {
        // A label missing from the top screen gives an empty string, so the comparison fails
        // instead of dereferencing null.
        auto* l = buscarEnTope<QLabel>(nombre);
        return l ? l->text() : QString();
    }

    // The credit of the demo client, looked up once in SetUp and passed to every registrarPago.
    std::string jorge;
};

TEST_F(MiCajaTest, LaCifraIncluyeLoQueElCelularNoHaEnviado) {
    caja(diaDeHoy(50000));
    test::runTask(s->repo->registrarPago(jorge, kHoy, "efectivo", 20000, DiaDemo::kCobradorId));
    test::runTask(s->repo->registrarGasto("Gasolina", kHoy, 5000, std::nullopt, DiaDemo::kCobradorId));
    // Not cash: left out of the box.
    test::runTask(s->repo->registrarPago(jorge, kHoy, "nequi", 1000, DiaDemo::kCobradorId));
    abrirCaja();
    // 65.000 = the server's 50.000 + the unsent cash payment 20.000 − the unsent expense 5.000;
    // the 1.000 by nequi changes nothing. The "Incluye" line carries the net 15.000 still on the
    // device.
    EXPECT_EQ(texto("figura"), QStringLiteral("$\u00A065.000"));
    EXPECT_EQ(texto("incluye"), QStringLiteral("Incluye $\u00A015.000 cobrados sin sincronizar"));
    using F = std::tuple<QString, QString, QString>;
    // The incoming cash row is signed + in primary tone and the expense row − in error tone; the
    // nequi payment has no row.
    EXPECT_EQ(filas("locales"), (std::vector<F>{{QStringLiteral("Cobro en efectivo"),
                                                 QStringLiteral("+$\u00A020.000"), QStringLiteral("primary")},
                                                {QStringLiteral("Gasto: Gasolina"),
                                                 QStringLiteral("−$\u00A05.000"), QStringLiteral("error")}}));
    EXPECT_EQ(texto("cierreTitulo"), QStringLiteral("El dueño cierra la caja"));
}

// The page keeps one column edge: the cards, the headings over the lists (in the pages' one heading
// style) and the rows' marks start on it.
TEST_F(MiCajaTest, EncabezadosYFilasEnElBordeDeLaColumna) {
    // The base movement and the cash payment make both the server list and the unsent list
    // non-empty, so each has a first row whose mark can be measured.
    caja(diaDeHoy(50000, Json::array({Json{{"tipo", "base"}, {"monto", 50000}}})));
    test::runTask(s->repo->registrarPago(jorge, kHoy, "efectivo", 20000, DiaDemo::kCobradorId));
    abrirCaja();
    auto* columna = buscarEnTope<QWidget>("scrollContent");
    // Maps a widget's origin into the scroll content, so every nested margin between them is
    // counted.
    auto x = [columna](QWidget* w) { return w->mapTo(columna, QPoint(0, 0)).x(); };
    // The left edge of the "deberiaTener" card is taken as the column edge.
    const int borde = x(buscarEnTope<QWidget>("deberiaTener"));
    QLabel* muestra =
        makeLabel(QStringLiteral("Movimientos del día"), TextStyle::TitleMedium, Tone::Normal, columna);
    // Polishing applies the style sheet before the font is read; without it the default font would
    // be compared.
    muestra->ensurePolished();
    for (const char* titulo : {"En el celular, sin sincronizar", "Movimientos de hoy"}) {
        SCOPED_TRACE(titulo);
        QLabel* l = etiquetaCon(columna, QString::fromUtf8(titulo));
        ASSERT_TRUE(l);
        l->ensurePolished();
        EXPECT_EQ(l->font(), muestra->font()) << "the heading style of the pages";
        // The text, not the label's box, must start on the edge, hence the label's left content
        // margin is added.
        EXPECT_EQ(x(l) + l->contentsMargins().left(), borde);
    }
    // The sample exists only for the font comparison and is deleted before the lists are measured.
    delete muestra;
    for (const char* nombre : {"locales", "movimientos"}) {
        SCOPED_TRACE(nombre);
        auto* l = buscarEnTope<Lista>(nombre);
        ASSERT_TRUE(l);
        const std::optional<int> marca =
            inicioDeTinta(l->viewport(), l->visualRect(l->model()->index(0, 0)), columna);
        ASSERT_TRUE(marca);
        // A mark's glyph keeps a little room of its own inside its square.
        EXPECT_NEAR(*marca, borde, 3) << "the row's mark";
    }
}

TEST_F(MiCajaTest, LoQueSaleYEntraPorIgualNoDaLineaDeIncluye) {
    caja(diaDeHoy(50000));
    test::runTask(s->repo->registrarPago(jorge, kHoy, "efectivo", 5000, DiaDemo::kCobradorId));
    test::runTask(s->repo->registrarGasto("Comida", kHoy, 5000, std::nullopt, DiaDemo::kCobradorId));
    abrirCaja();
    // A 5.000 payment and a 5.000 expense net to zero: the figure stays 50.000, no "Incluye" line
    // shows, yet both rows still list.
    EXPECT_EQ(texto("figura"), QStringLiteral("$\u00A050.000"));
    EXPECT_FALSE(buscarEnTope<QLabel>("incluye")->isVisibleTo(nav->top()));
    EXPECT_EQ(filas("locales").size(), 2u);
}

TEST_F(MiCajaTest, DiaCerradoYMovimientosDelServidor) {
    caja(
        diaDeHoy(47000,
                 Json::array({Json{{"tipo", "base"}, {"monto", 50000}}, Json{{"tipo", "cobro"}, {"monto", 0}},
                              Json{{"tipo", "traslado"}, {"monto", -3000}}}),
                 Json{{"diferencia", -3000}, {"esperado", 50000}, {"contado", 47000}}));
    abrirCaja();
    // A difference of −3.000 gives "faltaron"; esperado and contado fill the second line.
    EXPECT_EQ(texto("cierreTitulo"), QStringLiteral("Caja cerrada: faltaron $\u00A03.000"));
    EXPECT_EQ(texto("cierreTexto"), QStringLiteral("Debía tener $\u00A050.000 · contó $\u00A047.000"));
    using F = std::tuple<QString, QString, QString>;
    // Movements map by tipo: base to "Base recibida", cobro to "Cobro en efectivo", traslado to
    // "Ajuste". A zero amount shows as −$ 0 in error tone, so only positive amounts are signed +.
    EXPECT_EQ(
        filas("movimientos"),
        (std::vector<F>{
            {QStringLiteral("Base recibida"), QStringLiteral("+$\u00A050.000"), QStringLiteral("primary")},
            {QStringLiteral("Cobro en efectivo"), QStringLiteral("−$\u00A00"), QStringLiteral("error")},
            {QStringLiteral("Ajuste"), QStringLiteral("−$\u00A03.000"), QStringLiteral("error")}}));
    // Nothing was recorded on the device, so the unsent list is hidden.
    EXPECT_TRUE(filas("locales").empty());
}

// The server may write a whole amount with a point (5000.0): it is that amount. The most negative
// amount is shown whole.
struct MontoDelServidor {
    // Written both as the only movement and as the closing's difference.
    Json monto;
    const char* fila;
    const char* tono;
    const char* cierre; // the closing's title with this amount as its difference
};

class MontosDelServidor : public MiCajaTest, public ::testing::WithParamInterface<MontoDelServidor> {};

TEST_P(MontosDelServidor, SeMuestranComoElServidorLosMando) {
    const MontoDelServidor& c = GetParam();
    // esperado is written as 50000.0, so the closing text also checks that a whole amount with a
    // point reads as 50.000.
    caja(diaDeHoy(0, Json::array({Json{{"tipo", "cobro"}, {"monto", c.monto}}}),
                  Json{{"diferencia", c.monto}, {"esperado", 50000.0}, {"contado", 47000}}));
    abrirCaja();
    using F = std::tuple<QString, QString, QString>;
    EXPECT_EQ(filas("movimientos"),
              (std::vector<F>{{QStringLiteral("Cobro en efectivo"), QString::fromUtf8(c.fila),
                               QString::fromLatin1(c.tono)}}));
    EXPECT_EQ(texto("cierreTitulo"), QString::fromUtf8(c.cierre));
    EXPECT_EQ(texto("cierreTexto"), QStringLiteral("Debía tener $\u00A050.000 · contó $\u00A047.000"));
}

// 5000 and 5000.0 read alike; 0.0 shows as −$ 0 and closes as "cuadró exacto". The last case is
// the smallest 64-bit integer, written as −9223372036854775807 − 1 because 9223372036854775808
// does not fit a long long literal; its full magnitude must be printed.
INSTANTIATE_TEST_SUITE_P(
    Casos, MontosDelServidor,
    ::testing::Values(
        MontoDelServidor{5000, "+$\u00A05.000", "primary", "Caja cerrada: sobraron $\u00A05.000"},
        MontoDelServidor{5000.0, "+$\u00A05.000", "primary", "Caja cerrada: sobraron $\u00A05.000"},
        MontoDelServidor{-3000.0, "−$\u00A03.000", "error", "Caja cerrada: faltaron $\u00A03.000"},
        MontoDelServidor{0.0, "−$\u00A00", "error", "Caja cerrada: cuadró exacto"},
        MontoDelServidor{-9223372036854775807LL - 1, "−$\u00A09.223.372.036.854.775.808", "error",
                         "Caja cerrada: faltaron $\u00A09.223.372.036.854.775.808"}));

// A movement whose amount is not a whole number of pesos is left out alone; the rest of the day
// shows.
TEST_F(MiCajaTest, UnMovimientoIlegibleQuedaFueraSolo) {
    // A fraction, a double beyond 64 bits, a numeric string, null and a boolean: each drops only
    // its own movement, while the base row and the 50.000 figure remain.
    for (const Json& monto : {Json(2500.5), Json(1e300), Json("5000"), Json(nullptr), Json(true)}) {
        SCOPED_TRACE(monto.dump());
        caja(diaDeHoy(50000, Json::array({Json{{"tipo", "cobro"}, {"monto", monto}},
                                          Json{{"tipo", "base"}, {"monto", 50000}}})));
        // Each pass rewrites the stored day and opens a fresh screen over it.
        abrirCaja();
        using F = std::tuple<QString, QString, QString>;
        EXPECT_EQ(filas("movimientos"),
                  (std::vector<F>{{QStringLiteral("Base recibida"), QStringLiteral("+$\u00A050.000"),
                                   QStringLiteral("primary")}}));
        EXPECT_EQ(texto("figura"), QStringLiteral("$\u00A050.000"));
    }
}

// A day that cannot be read (its figure or its closing) ends in the error with "Reintentar", never
// in a spinner nor in "Cuadró exacto"; the unsent entries still show, and retrying reads it again.
TEST_F(MiCajaTest, UnDiaIlegibleMuestraElErrorConReintentarYLoPendiente) {
    const Json cierreSinDiferencia{{"esperado", 50000}, {"contado", 45000}};
    // Three unreadable days: a fractional saldoFinal, a closing without diferencia, and a
    // fractional diferencia.
    const Json dias[] = {
        diaDeHoy(0) /* saldoFinal replaced below */,
        diaDeHoy(45000, Json::array(), cierreSinDiferencia),
        diaDeHoy(45000, Json::array(),
                 Json{{"diferencia", -5000.5}, {"esperado", 50000}, {"contado", 45000}}),
    };
    // One unsent expense, so the pending list must still show its row while the day itself fails.
    test::runTask(s->repo->registrarGasto("Recargas", kHoy, 2000, std::nullopt, DiaDemo::kCobradorId));
    for (std::size_t i = 0; i < std::size(dias); ++i) {
        Json dia = dias[i];
        if (i == 0)
            dia["saldoFinal"] = 2500.5;
        SCOPED_TRACE(dia.dump());
        caja(dia);
        abrirCaja();
        EXPECT_EQ(texto("fallaTexto"),
                  QStringLiteral("La respuesta del servidor no tiene la forma esperada."));
        auto* reintentar = buscarEnTope<QPushButton>("reintentar");
        ASSERT_TRUE(reintentar);
        EXPECT_TRUE(reintentar->isVisibleTo(nav->top()));
        EXPECT_EQ(reintentar->text(), QStringLiteral("Reintentar"));
        // The figure card, the closing card and the spinner are all hidden while the error shows.
        EXPECT_FALSE(buscarEnTope<QWidget>("deberiaTener")->isVisibleTo(nav->top()));
        EXPECT_FALSE(buscarEnTope<QWidget>("cierre")->isVisibleTo(nav->top()));
        EXPECT_FALSE(buscarEnTope<QWidget>("espera")->isVisibleTo(nav->top()));
        EXPECT_EQ(filas("locales").size(), 1u);

        // A readable day replaces the bad one before retrying. 45.000 − the 2.000 expense =
        // 43.000, which shows that the retry read the store again and reapplied the unsent entry.
        caja(diaDeHoy(45000));
        reintentar->click();
        EXPECT_TRUE(esperarQue([this] { return texto("figura") == QStringLiteral("$\u00A043.000"); }));
        EXPECT_FALSE(buscarEnTope<QWidget>("falla")->isVisibleTo(nav->top()));
    }
}

TEST_F(MiCajaTest, SinReporteDeHoyPideSincronizarYMuestraLoPendiente) {
    Json ayer = diaDeHoy(90000, Json::array({Json{{"tipo", "cobro"}, {"monto", 10000}}}),
                         Json{{"diferencia", 0}, {"esperado", 1}, {"contado", 1}});
    // The stored report is for another date, so its figure, movements and closing are not shown as
    // today's.
    ayer["fecha"] = "2026-03-09";
    caja(ayer);
    test::runTask(s->repo->registrarGasto("Recargas", kHoy, 2000, std::nullopt, DiaDemo::kCobradorId));
    abrirCaja();
    EXPECT_EQ(texto("figura"), QStringLiteral("Sincronice para ver"));
    // Without today's figure the screen asks for a sync but still reports the unsent 2.000
    // expense, in the "gastados/prestados" wording used for an outgoing net.
    EXPECT_EQ(texto("incluye"), QStringLiteral("Incluye $\u00A02.000 gastados/prestados sin sincronizar"));
    EXPECT_EQ(texto("cierreTitulo"), QStringLiteral("El dueño cierra la caja"));
    EXPECT_EQ(texto("sinMovimientos"), QStringLiteral("Sin movimientos sincronizados."));
    EXPECT_EQ(filas("locales").size(), 1u);
}

TEST_F(MiCajaTest, CadaReporteDelSyncRecargaLaCaja) {
    caja(diaDeHoy(50000));
    abrirCaja();
    EXPECT_EQ(texto("figura"), QStringLiteral("$\u00A050.000"));
    test::runTask(s->repo->registrarPago(jorge, kHoy, "efectivo", 7000, DiaDemo::kCobradorId));
    // No reopening: after a new local payment and refreshCounts, the open screen must reload to
    // 50.000 + 7.000 = 57.000.
    test::runTask(s->sync->refreshCounts());
    EXPECT_TRUE(esperarQue([this] { return texto("figura") == QStringLiteral("$\u00A057.000"); }));
}

TEST_F(MiCajaTest, GirarLaRuedaArribaDelTodoSincronizaYTraeLaCajaDelServidor) {
    // Removes the stored day so the screen starts without a server figure.
    sql("DELETE FROM meta WHERE key = 'caja'");
    abrirCaja();
    EXPECT_EQ(texto("figura"), QStringLiteral("Sincronice para ver"));
    const int antes = server->count("GET", "/sync");
    // The scroll area is found under an empty name; the wheel event goes to its viewport.
    QWidget* vista = buscarEnTope<QScrollArea>("")->viewport();
    // A vertical angle delta of +120 is one wheel notch upward; the page is already at the top.
    QWheelEvent rueda(QPointF(10, 10), vista->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(vista, &rueda);
    // Exactly one GET /sync beyond those counted before the wheel.
    EXPECT_TRUE(esperarQue([this, antes] { return server->count("GET", "/sync") == antes + 1; }));
    // Any figure in pesos shows that the box came back from the server instead of "Sincronice para
    // ver".
    EXPECT_TRUE(esperarQue([this] { return texto("figura").startsWith(QStringLiteral("$\u00A0")); }));
}

TEST_F(MiCajaTest, ElIndicadorDeTirarHaciaAbajoDuraLoQueDuraLaSincronizacion) {
    MiCajaScreen* m = abrirCaja();
    auto* indicador = buscarEnTope<QWidget>("indicadorSync");
    ASSERT_NE(indicador, nullptr);
    EXPECT_FALSE(indicador->isVisible());
    // A 500 ms delay on /sync keeps the sync running long enough to see the indicator.
    server->delay("GET", "/sync", std::chrono::milliseconds(500));
    QWidget* vista = buscarEnTope<QScrollArea>("")->viewport();
    QWheelEvent rueda(QPointF(10, 10), vista->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(vista, &rueda);
    ASSERT_TRUE(esperarQue([this] { return s->sync->running(); }));
    EXPECT_TRUE(indicador->isVisible());
    EXPECT_TRUE(m->refrescando());
    ASSERT_TRUE(esperarQue([this] { return !s->sync->running(); }));
    EXPECT_TRUE(esperarQue([indicador] { return !indicador->isVisible(); }));
    EXPECT_FALSE(m->refrescando());
    // The delay is cleared so later requests answer at once.
    server->delay("GET", "/sync", std::chrono::milliseconds(0));
}

class GastoTest : public MiCajaTest {
protected:
    // Opens the box, clicks "registrarGasto" and waits for the sheet to appear as a child of the
    // window; it returns null if the sheet never appears.
    GastoSheet* hoja() {
        abrirCaja();
        QTest::mouseClick(buscarEnTope<QPushButton>("registrarGasto"), Qt::LeftButton);
        EXPECT_TRUE(esperarQue([this] { return ventana->findChild<GastoSheet*>() != nullptr; }));
        return ventana->findChild<GastoSheet*>();
    }
    void guardar(GastoSheet* g) {
        QTest::mouseClick(g->findChild<QPushButton*>(QStringLiteral("guardarGasto")), Qt::LeftButton);
    }
};

TEST_F(GastoTest, SinCategoriaOSinMontoNoSeGuardaNada) {
    GastoSheet* g = hoja();
    // An amount with no category is refused with a snackbar, and the sheet stays open.
    QTest::keyClicks(g->findChild<TextField*>(QStringLiteral("monto"))->edit(), QStringLiteral("5000"));
    guardar(g);
    EXPECT_TRUE(haySnack(QStringLiteral("Elija la categoría del gasto.")));
    EXPECT_NE(ventana->findChild<GastoSheet*>(), nullptr);

    QTest::mouseClick(g->findChild<QPushButton*>(QStringLiteral("categoria-Comida")), Qt::LeftButton);
    // A second click on the same category leaves it selected instead of toggling it off.
    QTest::mouseClick(g->findChild<QPushButton*>(QStringLiteral("categoria-Comida")), Qt::LeftButton);
    EXPECT_EQ(g->categoria(), QStringLiteral("Comida"));
    EXPECT_TRUE(g->findChild<QPushButton*>(QStringLiteral("categoria-Comida"))->isChecked());
    g->findChild<TextField*>(QStringLiteral("monto"))->setText(QString());
    guardar(g);
    EXPECT_TRUE(haySnack(QStringLiteral("El monto debe ser mayor que cero.")));
    // Waits for any save in flight to end before checking that the sheet is still open and the
    // outbox is empty.
    ASSERT_TRUE(esperarQue([g] { return !g->guardando(); }));
    EXPECT_NE(ventana->findChild<GastoSheet*>(), nullptr);
    EXPECT_TRUE(outbox("gasto").empty());
}

TEST_F(GastoTest, EnMilesSeGuardaElMontoEnPesosYUnaNotaEnBlancoNoViaja) {
    valoresEnMiles = true;
    GastoSheet* g = hoja();
    QTest::mouseClick(g->findChild<QPushButton*>(QStringLiteral("categoria-Almuerzo")), Qt::LeftButton);
    // In thousands mode "12,5" is 12,5 thousand: the snackbar repeats it as typed, and the payload
    // carries 12.500 pesos.
    QTest::keyClicks(g->findChild<TextField*>(QStringLiteral("monto"))->edit(), QStringLiteral("12,5"));
    // A note of only spaces is left out of the payload.
    QTest::keyClicks(g->findChild<TextField*>(QStringLiteral("nota"))->edit(), QStringLiteral("   "));
    // POST /gastos answers 503, yet the sheet still closes and the expense stays in the outbox.
    server->script("POST", "/gastos", ScriptedReply::error(503, "x", "En mantenimiento"));
    guardar(g);
    ASSERT_TRUE(esperarQue([this] { return ventana->findChild<GastoSheet*>() == nullptr; }));
    EXPECT_TRUE(haySnack(QStringLiteral("Gasto de $\u00A012,5 registrado")));
    ASSERT_TRUE(esperarQue([this] { return !s->sync->running(); }));
    const auto gastos = outbox("gasto");
    ASSERT_EQ(gastos.size(), 1u);
    const Json payload = Json::parse(gastos.front().payload);
    EXPECT_EQ(payload["monto"], 12500);
    EXPECT_EQ(payload["categoria"], "Almuerzo");
    EXPECT_EQ(payload["fecha"], kHoy);
    EXPECT_FALSE(payload.contains("nota"));
    // The box below reloads once the sheet is gone.
    EXPECT_TRUE(esperarQue([this] { return filas("locales").size() == 1u; }));
}

TEST_F(GastoTest, ElGastoQuedaEnElDiaElegido) {
    GastoSheet* g = hoja();
    QTest::mouseClick(g->findChild<QPushButton*>(QStringLiteral("categoria-Gasolina")), Qt::LeftButton);
    QTest::keyClicks(g->findChild<TextField*>(QStringLiteral("monto"))->edit(), QStringLiteral("8000"));
    auto* fecha = g->findChild<FechaCampo*>(QStringLiteral("fecha"));
    ASSERT_NE(fecha, nullptr);
    // The date field starts on today.
    EXPECT_EQ(fecha->fecha(), QString::fromLatin1(kHoy));
    // The signal is emitted directly to pick another day without driving the date picker.
    emit fecha->changed(QStringLiteral("2026-03-07"));
    EXPECT_EQ(fecha->fecha(), QStringLiteral("2026-03-07"));
    server->script("POST", "/gastos", ScriptedReply::error(503, "x", "En mantenimiento"));
    guardar(g);
    ASSERT_TRUE(esperarQue([this] { return ventana->findChild<GastoSheet*>() == nullptr; }));
    ASSERT_TRUE(esperarQue([this] { return !s->sync->running(); }));
    const auto gastos = outbox("gasto");
    ASSERT_EQ(gastos.size(), 1u);
    EXPECT_EQ(Json::parse(gastos.front().payload)["fecha"], "2026-03-07");
}

} // namespace
} // namespace tamarel::test
