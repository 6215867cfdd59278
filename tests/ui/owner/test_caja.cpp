/*
 * Tests the owner's cash-box screen (CajaScreen) against the scripted fake server that the
 * OwnerTest fixture provides. Helpers build a team list and one day's JSON, and CajaTest::servir
 * registers the default replies for them. CajaTest::abrir then opens a screen and waits until its
 * day is loaded. Each test drives the screen through clicks, key and wheel events, emitted list
 * activations or direct coroutine calls. It then checks the requests the server received (paths,
 * encoded targets, bodies and how many times GET /caja was read) and the rows, panels, layout and
 * snack-bar texts that follow. Replies that are scripted, delayed or held back must be set up
 * before the action they are meant to affect.
 */
#include <QComboBox>
#include <QLabel>
#include <QMap>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "owner_fixture.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/lista.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/widgets.h"
#include "ui/owner/caja_screen.h"
#include "ui/owner/capital_screen.h"
#include "ui/owner/cierres_dueno.h"
#include "ui/owner/owner_shell.h"

using namespace tamarel;
using namespace tamarel::test;
using namespace std::chrono_literals;

namespace {

// The team: one owner and three collectors, one of them inactive. The first active collector's id
// holds a slash and an ampersand, so the tests can check that it is percent-encoded in query
// strings. A screen with no usable collector given is expected to fall back to this one.
Json usuarios() {
    return Json::array({Json{{"id", "u-dueno"}, {"nombre", "Rosa"}, {"rol", "dueno"}, {"activo", true}},
                        Json{{"id", "c/1&x"}, {"nombre", "Andrés"}, {"rol", "cobrador"}, {"activo", true}},
                        Json{{"id", "c-2"}, {"nombre", "Inactivo"}, {"rol", "cobrador"}, {"activo", false}},
                        Json{{"id", "c-3"}, {"nombre", "Luis"}, {"rol", "cobrador"}, {"activo", true}}});
}

// A day of 100.000 that received a base by mistake, cancelled it, and has an adjustment and a
// handover to correct.
Json dia(Json cierre = nullptr) {
    // The movements add up to the closing balance: 100000 + 20000 − 20000 − 5000 − 20000 = 75000.
    // b1 and a1 form the cancelled pair: b1 is flagged corrected and a1 points back to it through
    // referencia_id. a2 has a null note and e1 is a plain handover. With the default null closing
    // the day is open; tests pass a closing object to get a closed day.
    return Json{{"fecha", "2026-03-10"},
                {"saldoInicial", 100000},
                {"saldoFinal", 75000},
                {"movimientos", Json::array({Json{{"id", "b1"},
                                                  {"tipo", "base"},
                                                  {"monto", 20000},
                                                  {"nota", nullptr},
                                                  {"corregido", true},
                                                  {"referencia_id", nullptr}},
                                             Json{{"id", "a1"},
                                                  {"tipo", "ajuste"},
                                                  {"monto", -20000},
                                                  {"nota", "Corrección: error"},
                                                  {"corregido", false},
                                                  {"referencia_id", "b1"}},
                                             Json{{"id", "a2"},
                                                  {"tipo", "ajuste"},
                                                  {"monto", -5000},
                                                  {"nota", nullptr},
                                                  {"corregido", false},
                                                  {"referencia_id", nullptr}},
                                             Json{{"id", "e1"},
                                                  {"tipo", "entrega"},
                                                  {"monto", -20000},
                                                  {"nota", "Entrega"},
                                                  {"corregido", false},
                                                  {"referencia_id", nullptr}}})},
                {"cierre", std::move(cierre)}};
}

// The day with a collector's expense of 9.000 as its last movement, and that expense's record.
Json diaConGasto() {
    // Appends g1 after the four movements of dia(), so tests can reach it with movimientos.back().
    Json d = dia();
    d["movimientos"].push_back(Json{{"id", "g1"},
                                    {"tipo", "gasto"},
                                    {"monto", -9000},
                                    {"nota", "Almuerzo"},
                                    {"corregido", false},
                                    {"referencia_id", "gasto-1"}});
    // g1's referencia_id is the expense id the sheet reads, through GET /gastos/gasto-1.
    return d;
}
// The expense record served for gasto-1. Its category and amount match g1, and anulado_en is null.
Json gastoDelDia() {
    return Json{{"id", "gasto-1"},       {"categoria", "Almuerzo"}, {"monto", 9000},
                {"fecha", "2026-03-10"}, {"cobrador", "Andrés"},    {"nota", nullptr},
                {"anulado_en", nullptr}};
}

// The list row of movement `id`, or none while the list does not show it. The line count the
// list lays the row out with is the row's own.
std::optional<FilaLista> filaDe(CajaScreen* c, const char* id) {
    // An invalid index means the list shows no row with that key, either because the toggle hides
    // it or because the screen left the movement out.
    const QModelIndex i =
        test::filaDe(c->findChild<Lista*>(QStringLiteral("movimientos")), QString::fromLatin1(id));
    if (!i.isValid())
        return std::nullopt;
    // Checking the model's line count against the painted row keeps the row height the list
    // reserves in step with what the painter draws.
    const FilaLista f = pintada(i);
    EXPECT_EQ(i.data(RolLista::lineas).toInt(), f.lineas.size()) << id;
    return f;
}

// Fixture for every test here. Call servir before abrir or before constructing a CajaScreen by
// hand, because the screen starts reading the team and the day as soon as it is opened.
class CajaTest : public OwnerTest {
protected:
    // POST /caja/movimientos and POST /cierres get fixed 201 replies: the closing reports a
    // difference of −5000. The regex route catches every POST with a further path segment under
    // caja/movimientos, gastos, pagos or cierres, such as …/eliminar, …/corregir or …/rehacer, and
    // answers each with a difference of 0.
    void servir(Json d = dia()) {
        responder("GET", "/usuarios", usuarios());
        responder("GET", "/caja", std::move(d));
        responder("POST", "/caja/movimientos", Json{{"id", "n1"}}, 201);
        responder("POST", "/cierres", Json{{"id", "ci-1"}, {"diferencia", -5000}}, 201);
        server->route("POST", "/(caja/movimientos|gastos|pagos|cierres)/.+", [](const Request&) {
            return Response::json(Json{{"diferencia", 0}});
        });
    }
    // The optional id goes to the constructor as the collector asked for. The wait uses EXPECT
    // rather than ASSERT, so the screen is returned even on a timeout, and the caller's later
    // checks report the failure.
    CajaScreen* abrir(std::optional<QString> cobrador = std::nullopt) {
        auto* c = new CajaScreen(std::move(cobrador));
        nav->open(c);
        EXPECT_TRUE(esperarQue([c] { return c->caja().has_value(); }));
        return c;
    }
    // Null while no panel is open, which lets tests wait for a dialog to appear.
    QPushButton* confirmar() { return enPanel<QPushButton>("confirmar"); }
    // Tests compare this count before and after an action to tell whether the day was read again.
    int lecturas() const { return server->count("GET", "/caja"); }
};

// The scripted 500 replaces the team reply registered by servir. The message it carries is
// expected to show as the load error. After the retry the screen is expected to load and to pick
// the first active collector.
TEST_F(CajaTest, AFailedCollectorReadOffersARetry) {
    servir();
    server->script("GET", "/usuarios", ScriptedReply::error(500, "fallo", "No se pudo leer el equipo."));
    auto* c = new CajaScreen;
    nav->open(c);
    EXPECT_EQ(errorDeCarga(c), QStringLiteral("No se pudo leer el equipo."));
    clic(c->findChild<QPushButton*>(QStringLiteral("asyncRetry")));
    ASSERT_TRUE(esperarQue([c] { return c->caja().has_value(); }));
    EXPECT_EQ(c->cobrador(), QStringLiteral("c/1&x"));
}

// Asking for the inactive c-2 must not select it. The selector offers only the two active
// collectors, so neither the owner nor the inactive one appears.
TEST_F(CajaTest, OnlyActiveCollectorsAreOfferedAndTheQueryIsEncoded) {
    servir();
    CajaScreen* c = abrir(QStringLiteral("c-2"));
    EXPECT_EQ(c->cobrador(), QStringLiteral("c/1&x"))
        << "an inactive collector falls back to the first active one";
    auto* selector = c->findChild<QComboBox*>(QStringLiteral("selectorCobrador"));
    ASSERT_EQ(selector->count(), 2);
    EXPECT_EQ(selector->itemText(1), QStringLiteral("Luis"));
    // The collector id in the query is percent-encoded, and the date comes from the day the server
    // returned.
    EXPECT_EQ(server->requests("GET", "/caja").back().target, "/caja?cobradorId=c%2F1%26x&fecha=2026-03-10");
    const int antes = lecturas();
    // Choosing another collector must cost exactly one more read of the day.
    c->elegirCobrador(QStringLiteral("c-3"));
    ASSERT_TRUE(esperarQue([this, antes] { return lecturas() == antes + 1; }));
    EXPECT_EQ(server->requests("GET", "/caja").back().param("cobradorId"), "c-3");

    // A team with only the owner leaves no collector to show. The screen is expected to show the
    // "sinCobradores" label and never build the day's view.
    responder("GET", "/usuarios", Json::array({usuarios()[0]}));
    auto* vacia = new CajaScreen;
    nav->open(vacia);
    ASSERT_TRUE(esperarQue(
        [vacia] { return vacia->findChild<QLabel*>(QStringLiteral("sinCobradores")) != nullptr; }));
    EXPECT_FALSE(vacia->findChild<QWidget*>(QStringLiteral("vistaCaja")));
}

// Opened on one collector, the page reads that day while it reads the team, and shows it once the
// team says the collector is active; an inactive one's day, read all the same, is never shown.
TEST_F(CajaTest, TheChosenCollectorsDayIsReadBesideTheTeam) {
    // Holding back the team reply by 300 ms lets the test see the day's read go out before the
    // team has arrived.
    servir();
    server->delay("GET", "/usuarios", std::chrono::milliseconds(300));
    auto* c = new CajaScreen(QStringLiteral("c-3"));
    nav->open(c);
    ASSERT_TRUE(esperarQue([this] { return lecturas() == 1; }));
    EXPECT_FALSE(c->findChild<QComboBox*>(QStringLiteral("selectorCobrador")))
        << "the day is asked for before the team has answered";
    EXPECT_FALSE(c->caja().has_value()) << "the day waits for the team";
    ASSERT_TRUE(esperarQue([c] { return c->caja().has_value(); }));
    EXPECT_EQ(c->cobrador(), QStringLiteral("c-3"));
    // A single read in total shows that the day fetched early is reused once the team confirms the
    // collector is active.
    EXPECT_EQ(lecturas(), 1) << "the day read early is the one shown";

    // c-2 is inactive, so its early read is thrown away. The screen falls back to the first active
    // collector, and the last request names that collector.
    auto* otra = new CajaScreen(QStringLiteral("c-2"));
    nav->open(otra);
    ASSERT_TRUE(esperarQue([otra] { return otra->caja().has_value(); }));
    EXPECT_EQ(otra->cobrador(), QStringLiteral("c/1&x"));
    EXPECT_EQ(server->requests("GET", "/caja").back().param("cobradorId"), "c/1&x");
}

// By default the pair b1/a1 is hidden. a2 shows with no lines because its note is null. Its amount
// is written with a Unicode minus sign, a no-break space after "$" and a point between thousands,
// and it takes the error tone because it is negative.
TEST_F(CajaTest, CancelledPairsHideBehindTheirToggleAndNullNotesShowNothing) {
    servir();
    CajaScreen* c = abrir();
    EXPECT_FALSE(filaDe(c, "b1"));
    EXPECT_FALSE(filaDe(c, "a1"));
    ASSERT_TRUE(filaDe(c, "a2"));
    EXPECT_TRUE(filaDe(c, "a2")->lineas.isEmpty());
    EXPECT_EQ(filaDe(c, "a2")->valor, QStringLiteral("\u2212$\u00A05.000"));
    EXPECT_EQ(filaDe(c, "a2")->tonoValor, Tone::Error);
    EXPECT_FALSE(filaDe(c, "a2")->tituloTachado);
    // The toggle's text counts the hidden rows (2 here), and it changes to a "hide" text once they
    // are shown.
    auto* ver = c->findChild<QPushButton*>(QStringLiteral("verCancelados"));
    EXPECT_EQ(ver->text(),
              QStringLiteral("Ver 2 movimientos que se cancelan entre sí (errores ya corregidos)"));
    clic(ver);
    ASSERT_TRUE(filaDe(c, "b1"));
    EXPECT_EQ(filaDe(c, "b1")->titulo, QStringLiteral("Base entregada"));
    // A corrected movement keeps its own positive amount in the primary tone. Its title is struck
    // through and it gets a single line reading "corregido". The adjustment that cancels it shows
    // its note instead.
    EXPECT_TRUE(filaDe(c, "b1")->tituloTachado);
    ASSERT_EQ(filaDe(c, "b1")->lineas.size(), 1);
    EXPECT_EQ(filaDe(c, "b1")->lineas[0].texto, QStringLiteral("corregido"));
    EXPECT_EQ(filaDe(c, "b1")->valor, QStringLiteral("+$\u00A020.000"));
    EXPECT_EQ(filaDe(c, "b1")->tonoValor, Tone::Primary);
    EXPECT_EQ(filaDe(c, "a1")->lineas[0].texto, QStringLiteral("Corrección: error"));
    EXPECT_EQ(ver->text(), QStringLiteral("Ocultar los movimientos que se cancelan entre sí"));
    EXPECT_EQ(lecturas(), 1) << "the toggle needs no new request";
}

// Before the toggle the rows shown are a2 and e1, so the last row is e1. Showing the pair puts two
// rows before it, which moves its row number from 1 to 3. The current index must follow the row's
// key, not its position, both when the pair is shown and when it is hidden again.
TEST_F(CajaTest, TheKeyboardsRowStaysOnItsMovementWhenTheCancelledPairsAreToggled) {
    servir();
    CajaScreen* c = abrir();
    auto* lista = c->findChild<Lista*>(QStringLiteral("movimientos"));
    ASSERT_TRUE(lista);
    // The last row shown: after the toggle more rows stand before it.
    const QModelIndex ultima = lista->model()->index(lista->model()->rowCount() - 1, 0);
    const QString clave = ultima.data(RolLista::clave).toString();
    ASSERT_FALSE(clave.isEmpty());
    lista->setCurrentIndex(ultima);
    for (int vez = 0; vez < 2; ++vez) {
        c->alternarCancelados();
        EXPECT_EQ(lista->currentIndex().data(RolLista::clave).toString(), clave) << "toggle " << vez + 1;
    }
}

// The test signs in with the "socio" role before opening the screen. For that role, activating e1
// is expected to open the correction dialog straight away, with the movement named in its title.
TEST_F(CajaTest, ATappedRowRunsItsOwnMovementAndOnlyRowsThatDoSomethingAct) {
    servir();
    entrarComo("socio");
    CajaScreen* c = abrir();
    auto* lista = c->findChild<Lista*>(QStringLiteral("movimientos"));
    ASSERT_TRUE(lista);
    auto indice = [lista](const char* id) { return test::filaDe(lista, QString::fromLatin1(id)); };
    // The cancelled pair is hidden: the second row shown is the day's fourth movement.
    ASSERT_EQ(indice("e1").row(), 1);
    emit lista->activada(indice("e1"));
    ASSERT_TRUE(esperarQue([this] { return enPanel<TextField>("motivo") != nullptr; }));
    EXPECT_EQ(panel()->findChild<QLabel*>()->text(),
              QStringLiteral("Corregir: entregado al dueño de $\u00A020.000"));
    // The panel must be gone before the toggle, or the next checks would run with the dialog still
    // open.
    panel()->dismiss();
    ASSERT_TRUE(esperarQue([this] { return panel() == nullptr; }));
    // Another role cannot touch a corrected movement or an adjustment that corrects one.
    c->alternarCancelados();
    EXPECT_FALSE(lista->actua(indice("b1")));
    EXPECT_FALSE(lista->actua(indice("a1")));
    EXPECT_TRUE(lista->actua(indice("e1")));
}

// The owner deletes a payment through the payment it refers to and a base through the movement
// itself, each id encoded; the day is read again.
TEST_F(CajaTest, DeletingAMovementPostsItsOwnRouteAndReloadsTheDay) {
    // A collection whose referencia_id and a base whose id both hold characters that must be
    // escaped in a path: slash, space, question mark and ampersand.
    Json d = dia();
    d["movimientos"].push_back(Json{{"id", "m/1"},
                                    {"tipo", "cobro"},
                                    {"monto", 12000},
                                    {"nota", nullptr},
                                    {"corregido", false},
                                    {"referencia_id", "p/1 ?"}});
    d["movimientos"].push_back(Json{{"id", "b/2&x"},
                                    {"tipo", "base"},
                                    {"monto", 30000},
                                    {"nota", nullptr},
                                    {"corregido", false},
                                    {"referencia_id", nullptr}});
    servir(d);
    CajaScreen* c = abrir();
    // Per case: the movement's key, the text expected on the sheet's delete entry, the path the
    // server matches, and the target as it goes over the wire.
    struct Caso {
        const char* id;
        const char* eliminar; // the sheet's entry
        const char* ruta;     // decoded, as the server reads it
        const char* enviado;  // as sent
    };
    const Caso casos[] = {
        {"m/1", "Eliminar el pago", "/pagos/p/1 ?/eliminar", "/pagos/p%2F1%20%3F/eliminar"},
        {"b/2&x", "Eliminar", "/caja/movimientos/b/2&x/eliminar", "/caja/movimientos/b%2F2%26x/eliminar"},
    };
    // A collection is deleted through /pagos with its referencia_id, and a base through
    // /caja/movimientos with its own id. Each sends an empty JSON object, reads the day again,
    // closes the panel and shows "Eliminado".
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.id);
        // Clearing requests makes each case's count of its own POST start at zero. `antes` records
        // the reads so far, so the reload can be detected.
        server->clearRequests();
        const int antes = lecturas();
        Lista* lista = nullptr;
        // The list is looked up again on every poll rather than kept from the previous case, whose
        // deletion reloaded the day.
        ASSERT_TRUE(esperarQue([&] {
            lista = c->findChild<Lista*>(QStringLiteral("movimientos"));
            return lista && test::filaDe(lista, QString::fromLatin1(k.id)).isValid();
        }));
        emit lista->activada(test::filaDe(lista, QString::fromLatin1(k.id)));
        ASSERT_TRUE(esperarQue([this] { return enPanel<ListRow>("eliminar") != nullptr; }));
        EXPECT_EQ(enPanel<ListRow>("eliminar")->findChild<QLabel*>(QStringLiteral("rowTitle"))->text(),
                  QString::fromUtf8(k.eliminar));
        QTest::mouseClick(enPanel<ListRow>("eliminar"), Qt::LeftButton);
        ASSERT_TRUE(esperarQue([this] { return confirmar() != nullptr; }));
        clic(confirmar());
        ASSERT_TRUE(esperarQue([&] { return server->count("POST", k.ruta) == 1; }));
        EXPECT_EQ(server->requests("POST", k.ruta)[0].target, k.enviado);
        EXPECT_EQ(server->requests("POST", k.ruta)[0].body, "{}");
        ASSERT_TRUE(esperarQue([&] { return lecturas() == antes + 1 && c->caja().has_value() && !panel(); }));
        EXPECT_TRUE(snacks().contains(QStringLiteral("Eliminado")));
    }
}

// The longest run of pixels, along any line of `r`, that stand out from the row's background.
int trazoMasLargo(const QImage& imagen, const QRect& r) {
    // The reference colour is taken one pixel inside the rectangle's top-left corner. Each pixel
    // row is scanned left to right. A pixel whose summed RGB difference from that colour is over
    // 90 extends the current run, and any other pixel resets the run to zero. The result is the
    // longest run found, so a strike line across a 110-pixel title gives about 110, while the
    // separate letters give only short runs.
    const QColor fondo = imagen.pixelColor(r.left() + 1, r.top() + 1);
    int mas = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        int seguidos = 0;
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = imagen.pixelColor(x, y);
            const int d = std::abs(c.red() - fondo.red()) + std::abs(c.green() - fondo.green()) +
                          std::abs(c.blue() - fondo.blue());
            seguidos = d > 90 ? seguidos + 1 : 0;
            mas = std::max(mas, seguidos);
        }
    }
    return mas;
}

// The closing balance isn't checked here. The corrected b1 must be shown, so the toggle comes
// first. The rows' rectangles are mapped from the viewport into window coordinates so that they
// line up with the grabbed image.
TEST_F(CajaTest, ACorrectedMovementIsStruckThroughAcrossItsTitle) {
    servir();
    CajaScreen* c = abrir();
    c->alternarCancelados();
    auto* lista = c->findChild<Lista*>(QStringLiteral("movimientos"));
    ASSERT_TRUE(esperarQue([lista] { return lista->isVisible() && lista->viewport()->height() > 0; }));
    // The whole window, as it reaches the screen: the list is painted away from the origin.
    const QImage imagen = ventana->grab().toImage();
    auto enVentana = [lista, this](const char* id) {
        const QRect r = lista->visualRect(test::filaDe(lista, QString::fromLatin1(id)));
        return QRect(lista->viewport()->mapTo(ventana.get(), r.topLeft()), r.size());
    };
    const QRect corregido = enVentana("b1");
    const QRect vigente = enVentana("e1");
    // "Base entregada" is about 110 pixels wide; the strokes of a letter are a few pixels long.
    EXPECT_GE(trazoMasLargo(imagen, corregido), 80) << "a line through the whole title";
    EXPECT_LT(trazoMasLargo(imagen, vigente), 40) << "and none through a movement that stands";
}

TEST_F(CajaTest, APastDayHasNoActionsButItsClosingCanBeRedone) {
    // The closing here has an expected amount of 80000 against the day's 75000 and a difference of
    // −5000, and cerrado_por is null.
    servir(dia(Json{{"id", "ci 7"},
                    {"esperado", 80000},
                    {"contado", 75000},
                    {"diferencia", -5000},
                    {"cerrado_por", nullptr}}));
    CajaScreen* c = abrir();
    // servir answers every GET /caja with the same closed day, so only the choice of a past date
    // makes this day count as past.
    c->elegirDia(QStringLiteral("2026-03-09"));
    ASSERT_TRUE(esperarQue([this] { return lecturas() == 2; }));
    ASSERT_TRUE(esperarQue([c] {
        return c->findChild<AsyncViewBase*>(QStringLiteral("vistaCaja"))->estado() ==
               AsyncViewBase::Estado::Listo;
    }));
    // The day before's content goes once the event loop has deleted it.
    for (const char* b : {"nuevo-base", "nuevo-entrega", "nuevo-ajuste", "cerrarDia"})
        EXPECT_TRUE(esperarQue([c, b] { return !c->findChild<QWidget*>(QString::fromLatin1(b)); })) << b;
    // With cerrado_por null, no "closed by" line is shown. Because 75000 differs from the 80000
    // expected when closing, the notice offering to redo the closing appears.
    ASSERT_TRUE(c->findChild<QWidget*>(QStringLiteral("cierreCard")));
    EXPECT_FALSE(c->findChild<QWidget*>(QStringLiteral("cerradoPor")));
    EXPECT_TRUE(c->findChild<QWidget*>(QStringLiteral("avisoRehacer"))) << "75.000 now, 80.000 when closed";
    EXPECT_EQ(c->findChild<QLabel*>(QStringLiteral("resultado"))->text(),
              QStringLiteral("Faltaron $\u00A05.000"));

    // Redoing asks for the counted amount first and then for a motive in a second panel.
    clic(c->findChild<QPushButton*>(QStringLiteral("rehacer")));
    ASSERT_TRUE(esperarQue([this] { return enPanel<PesosField>("pesosField") != nullptr; }));
    enPanel<PesosField>("pesosField")->setText(QStringLiteral("75000"));
    clic(enPanel<QPushButton>("confirmarCierre"));
    ASSERT_TRUE(esperarQue([this] { return enPanel<TextField>("askTextField") != nullptr; }));
    enPanel<TextField>("askTextField")->setText(QStringLiteral("Faltaba un cobro"));
    // Presses every button labelled "Aceptar" in the motive panel.
    for (QPushButton* b : panel()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Aceptar"))
            clic(b);
    // The redo path is answered by the regex route with a difference of 0, hence the "cuadró
    // exacto" confirmation.
    ASSERT_TRUE(
        esperarQue([this] { return snacks().contains(QStringLiteral("Cierre rehecho: cuadró exacto")); }));
    const auto envio = server->requests("POST", "/cierres/ci 7/rehacer");
    ASSERT_EQ(envio.size(), 1u);
    // The space in the closing id is sent as %20. The body carries only the count and the typed
    // motive.
    EXPECT_EQ(envio[0].target, "/cierres/ci%207/rehacer");
    EXPECT_EQ(envio[0].json(), (Json{{"contado", 75000}, {"motivo", "Faltaba un cobro"}}));
}

TEST_F(CajaTest, AnotherDayReplacesTheShownOneAfterTheCancelledPairsWereShown) {
    // The day is served already closed, with a difference of 0.
    servir(dia(Json{{"id", "ci-1"}, {"esperado", 75000}, {"contado", 75000}, {"diferencia", 0}}));
    CajaScreen* c = abrir();
    clic(c->findChild<QPushButton*>(QStringLiteral("verCancelados")));
    ASSERT_TRUE(c->mostrandoCancelados());
    c->elegirDia(QStringLiteral("2026-03-09"));
    ASSERT_TRUE(esperarQue([this, c] {
        return lecturas() == 2 && c->findChild<AsyncViewBase*>(QStringLiteral("vistaCaja"))->estado() ==
                                      AsyncViewBase::Estado::Listo;
    }));
    // Exactly one totals card and one closing card must remain. Duplicates would mean the earlier
    // day's content stayed on screen after the expanded cancelled pairs were replaced.
    EXPECT_TRUE(esperarQue([c] {
        return c->findChildren<QWidget*>(QStringLiteral("cuentasDelDia")).size() == 1 &&
               c->findChildren<QWidget*>(QStringLiteral("cierreCard")).size() == 1;
    })) << "the day before leaves the screen";
    EXPECT_TRUE(esperarQue([c] { return !c->findChild<QWidget*>(QStringLiteral("nuevo-base")); }))
        << "a past day offers no hand-over";
}

// Key events need the window to be active, so the test waits for that before pressing F5 on a
// button inside the screen. F5 is expected to cause the second read.
TEST_F(CajaTest, F5AndTheWheelAtTheTopReloadTheDay) {
    servir();
    CajaScreen* c = abrir();
    ventana->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ventana.get()));
    auto* base = c->findChild<QPushButton*>(QStringLiteral("nuevo-base"));
    base->setFocus();
    QTest::keyClick(base, Qt::Key_F5);
    ASSERT_TRUE(esperarQue([this] { return lecturas() == 2; }));
    auto* vista = c->findChild<AsyncViewBase*>(QStringLiteral("vistaCaja"));
    ASSERT_TRUE(esperarQue([vista] { return vista->estado() == AsyncViewBase::Estado::Listo; }));
    auto* pagina = vista->findChild<QScrollArea*>();
    ASSERT_TRUE(pagina);
    // The wheel test needs the page already at its top. Scrolling up from there is what triggers
    // the reload.
    ASSERT_EQ(pagina->verticalScrollBar()->value(), 0);
    const QPointF en(10, 10);
    // An angle delta of +120 on the y axis is one wheel notch upwards. The pixel delta is left
    // empty and the direction is not inverted.
    QWheelEvent arriba(en, pagina->viewport()->mapToGlobal(en), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pagina->viewport(), &arriba);
    EXPECT_TRUE(esperarQue([this] { return lecturas() == 3; })) << "pulling the page down past its top";
    EXPECT_TRUE(esperarQue([vista] { return vista->estado() == AsyncViewBase::Estado::Listo; }));
}

TEST_F(CajaTest, TheDayLinesUpUnderItsSelectorAndNoButtonIsLeftAloneOnARow) {
    // A day long enough to scroll.
    Json largo = dia();
    // Twelve extra +1000 adjustments make the day tall enough to scroll at both window sizes.
    for (int i = 0; i < 12; ++i)
        largo["movimientos"].push_back(Json{{"id", "x" + std::to_string(i)},
                                            {"tipo", "ajuste"},
                                            {"monto", 1000},
                                            {"nota", nullptr},
                                            {"corregido", false},
                                            {"referencia_id", nullptr}});
    servir(largo);
    // Each window size opens a fresh screen, and the screen is popped at the end of the loop so
    // that the next size starts clean.
    for (const QSize tam : {QSize(800, 600), QSize(1280, 800)}) {
        SCOPED_TRACE(tam.width());
        ventana->resize(tam);
        CajaScreen* c = abrir();
        vueltas();
        // Returns −1 for a missing widget, so a lookup that fails breaks the comparison instead of
        // dereferencing null.
        auto x = [this](const QWidget* w) { return w ? w->mapTo(ventana.get(), QPoint(0, 0)).x() : -1; };
        auto* selector = c->findChild<QWidget*>(QStringLiteral("selectorCobrador"));
        // The column's left edge is taken from the first label beside the collector selector.
        const int borde = x(selector->parentWidget()->findChild<QLabel*>());
        EXPECT_EQ(x(c->findChild<QWidget*>(QStringLiteral("cuentasDelDia"))), borde);
        EXPECT_EQ(x(c->findChild<QWidget*>(QStringLiteral("nuevo-base"))), borde);
        // The list itself starts kSangria pixels before the column's edge, so the contents of its
        // rows line up with the cards.
        EXPECT_EQ(x(c->findChild<QWidget*>(QStringLiteral("movimientos"))) + PintorFila::kSangria, borde)
            << "the rows' insides start at the column's edge";
        // Keyed by each action button's top y in window coordinates, counting how many buttons
        // share that line.
        QMap<int, int> porFila;
        for (const char* b : {"nuevo-base", "nuevo-entrega", "nuevo-ajuste", "cerrarDia"})
            ++porFila[c->findChild<QWidget*>(QString::fromLatin1(b))->mapTo(ventana.get(), QPoint(0, 0)).y()];
        // Iterating a QMap yields its values, so the minimum is the smallest number of buttons on
        // any line. It must be at least 2, meaning no button sits alone.
        EXPECT_GE(*std::min_element(porFila.begin(), porFila.end()), 2) << porFila.size() << " rows";
        const int derecha = x(c->findChild<QWidget*>(QStringLiteral("cuentasDelDia"))) +
                            c->findChild<QWidget*>(QStringLiteral("cuentasDelDia"))->width();
        auto* cerrar = c->findChild<QWidget*>(QStringLiteral("cerrarDia"));
        EXPECT_EQ(x(cerrar) + cerrar->width(), derecha) << "the buttons fill the column";
        QWidget* columna = selector->parentWidget();
        // The cards end Space::l short of the right edge of the selector's column.
        EXPECT_EQ(derecha, x(columna) + columna->width() - Space::l)
            << "the cards are as wide as the selector's column";
        auto* pagina = c->findChild<QScrollArea*>(QStringLiteral("paginaCaja"));
        QScrollBar* barra = pagina->verticalScrollBar();
        ASSERT_TRUE(barra->isVisible());
        QWidget* cuerpo = c->findChild<QWidget*>(QStringLiteral("vistaCobradores"));
        // The scroll bar's right edge must meet the right edge of the whole body, so the bar sits
        // outside the centred column.
        EXPECT_EQ(x(barra) + barra->width(), x(cuerpo) + cuerpo->width())
            << "the scroll bar lies at the page's edge, out of the column";
        nav->pop();
    }
    // A day that fits the window does not scroll.
    Json vacio = dia();
    // With no movements, a closing balance of 100000 matches the opening balance.
    vacio["movimientos"] = Json::array();
    vacio["saldoFinal"] = 100000;
    // This replaces the day reply that servir registered earlier in the test.
    responder("GET", "/caja", vacio);
    ventana->resize(700, 520);
    CajaScreen* c = abrir();
    vueltas();
    auto* pagina = c->findChild<QScrollArea*>(QStringLiteral("paginaCaja"));
    ASSERT_TRUE(pagina);
    // A maximum of 0 means the page has nothing to scroll.
    EXPECT_EQ(pagina->verticalScrollBar()->maximum(), 0);
}

TEST_F(CajaTest, TheNewMovementDialogWaitsForAnAmountAndSendsItsSign) {
    servir();
    CajaScreen* c = abrir();
    clic(c->findChild<QPushButton*>(QStringLiteral("nuevo-ajuste")));
    ASSERT_TRUE(esperarQue([this] { return enPanel<PesosField>("monto") != nullptr; }));
    // An empty amount and an amount of 0 both leave confirm disabled.
    EXPECT_FALSE(confirmar()->isEnabled());
    enPanel<PesosField>("monto")->setText(QStringLiteral("0"));
    EXPECT_FALSE(confirmar()->isEnabled());
    enPanel<PesosField>("monto")->setText(QStringLiteral("3000"));
    // The preview starts from the day's closing balance: 75000 + 3000 = 78000. After the sign
    // choice flips the amount to a shortfall it becomes 75000 − 3000 = 72000.
    EXPECT_EQ(enPanel<QLabel>("pasaDe")->text(),
              QStringLiteral("La caja del cobrador pasa de $\u00A075.000 a $\u00A078.000."));
    enPanel<MontoConSigno>("montoConSigno")->findChild<SegmentedChoice*>()->button(true)->click();
    EXPECT_EQ(enPanel<QLabel>("pasaDe")->text(),
              QStringLiteral("La caja del cobrador pasa de $\u00A075.000 a $\u00A072.000."));
    enPanel<TextField>("nota")->setText(QStringLiteral(" Billete roto "));
    clic(confirmar());
    ASSERT_TRUE(esperarQue([this] { return snacks().contains(QStringLiteral("Movimiento guardado")); }));
    // The body carries the signed amount −3000 and the trimmed note. The collector id in the JSON
    // body is left unencoded.
    EXPECT_EQ(
        server->requests("POST", "/caja/movimientos")[0].json(),
        (Json{{"cobradorId", "c/1&x"}, {"tipo", "ajuste"}, {"monto", -3000}, {"nota", "Billete roto"}}));
    // Saving is followed by another read of the day.
    EXPECT_TRUE(esperarQue([this] { return lecturas() == 2; }));
}

// The dropped POST gives no reply. The 300 ms delay on the day read keeps the screen visibly busy
// while it reloads, before anything else can be sent.
TEST_F(CajaTest, AfterALostReplyTheDayLoadsAgainBeforeAnythingElseIsSent) {
    servir();
    CajaScreen* c = abrir();
    clic(c->findChild<QPushButton*>(QStringLiteral("nuevo-base")));
    ASSERT_TRUE(esperarQue([this] { return enPanel<PesosField>("monto") != nullptr; }));
    enPanel<PesosField>("monto")->setText(QStringLiteral("50000"));
    server->script("POST", "/caja/movimientos", ScriptedReply::dropped());
    server->delay("GET", "/caja", 300ms);
    clic(confirmar());
    ASSERT_TRUE(esperarQue([this] { return lecturas() == 2; }));
    // The dialog closes instead of staying open to be confirmed a second time, and the view shows
    // its loading state until the delayed read arrives.
    EXPECT_TRUE(esperarQue([this] { return panel() == nullptr; }))
        << "the dialog does not invite a second send";
    EXPECT_TRUE(c->ocupado());
    EXPECT_EQ(c->findChild<AsyncViewBase*>(QStringLiteral("vistaCaja"))->estado(),
              AsyncViewBase::Estado::Cargando);
    ASSERT_TRUE(esperarQue([c] { return !c->ocupado(); }));
    EXPECT_EQ(c->findChild<AsyncViewBase*>(QStringLiteral("vistaCaja"))->estado(),
              AsyncViewBase::Estado::Listo);
    EXPECT_TRUE(c->findChild<QPushButton*>(QStringLiteral("nuevo-base"))->isEnabled());
    // Once the read lands, the screen is idle and its buttons are enabled again, and the lost POST
    // was sent only once.
    EXPECT_EQ(server->count("POST", "/caja/movimientos"), 1);
}

// a2 is a −5000 adjustment: typing 3000 keeps its shortfall sign and sends −3000. e1, a handover,
// sends 15000 as typed. Leaving e1's amount empty sends only the motive and ends as a
// cancellation. In every case the motive "  Era menos " is sent trimmed.
TEST_F(CajaTest, CorrectionsSendTheTypedAmountWithItsSignOrOnlyTheMotive) {
    struct Caso {
        const char* id;
        QString titulo;
        const char* monto;
        const char* path;
        Json body;
        QString ok;
    };
    const Caso casos[] = {
        {"a2", QStringLiteral("Corregir: ajuste de $\u00A0-5.000"), "3000", "/caja/movimientos/a2/corregir",
         Json{{"motivo", "Era menos"}, {"montoNuevo", -3000}}, QStringLiteral("Movimiento corregido")},
        {"e1", QStringLiteral("Corregir: entregado al dueño de $\u00A020.000"), "15000",
         "/caja/movimientos/e1/corregir", Json{{"motivo", "Era menos"}, {"montoNuevo", 15000}},
         QStringLiteral("Movimiento corregido")},
        {"e1", QStringLiteral("Corregir: entregado al dueño de $\u00A020.000"), "",
         "/caja/movimientos/e1/corregir", Json{{"motivo", "Era menos"}},
         QStringLiteral("Movimiento cancelado")},
    };
    servir();
    CajaScreen* c = abrir();
    for (const auto& k : casos) {
        SCOPED_TRACE(k.path + std::string(" ") + k.monto);
        server->clearRequests();
        Json m;
        // The movement is taken from the day the screen currently holds, which the previous case
        // reloaded.
        for (const Json& x : (*c->caja())["movimientos"])
            if (x["id"] == k.id)
                m = x;
        // ejecutar runs the screen's correction coroutine directly instead of tapping its row.
        ejecutar(c, c->corregir(m));
        ASSERT_TRUE(esperarQue([this] { return enPanel<TextField>("motivo") != nullptr; }));
        EXPECT_EQ(panel()->findChild<QLabel*>()->text(), k.titulo);
        // Not every correction dialog has a sign control. Where one is present, it must open on
        // the shortfall side.
        if (auto* signo = enPanel<MontoConSigno>("montoConSigno")) {
            EXPECT_TRUE(signo->falta()) << "a shortfall opens as a shortfall";
        }
        enPanel<PesosField>("montoCorrecto")->setText(QString::fromLatin1(k.monto));
        EXPECT_FALSE(confirmar()->isEnabled()) << "the motive is required";
        enPanel<TextField>("motivo")->setText(QStringLiteral("  Era menos "));
        ASSERT_TRUE(confirmar()->isEnabled());
        clic(confirmar());
        ASSERT_TRUE(
            esperarQue([this, &k] { return server->count("POST", k.path) == 1 && panel() == nullptr; }));
        EXPECT_EQ(server->requests("POST", k.path)[0].json(), k.body);
        EXPECT_TRUE(esperarQue([this, &k] { return snacks().contains(k.ok); }));
        // The next case must not start before the reload that follows this correction has
        // finished.
        ASSERT_TRUE(esperarQue([c] { return c->caja().has_value() && !c->ocupado(); }));
    }
}

TEST_F(CajaTest, TheDayIsClosedOnceWithTheCountedAmount) {
    servir();
    // The 300 ms delay keeps the closing request in flight while the test checks the busy state
    // and clicks again.
    server->script("POST", "/cierres", ScriptedReply::delayed(300ms, Json{{"diferencia", -5000}}));
    CajaScreen* c = abrir();
    auto* cerrar = c->findChild<QPushButton*>(QStringLiteral("cerrarDia"));
    clic(cerrar);
    ASSERT_TRUE(esperarQue([this] { return enPanel<PesosField>("pesosField") != nullptr; }));
    enPanel<PesosField>("pesosField")->setText(QStringLiteral("70000"));
    clic(enPanel<QPushButton>("confirmarCierre"));
    ASSERT_TRUE(esperarQue([this] { return server->count("POST", "/cierres") == 1; }));
    // While the POST is pending the screen is busy and the close button is disabled, so the extra
    // click below sends nothing.
    EXPECT_TRUE(c->ocupado());
    EXPECT_FALSE(cerrar->isEnabled());
    QTest::mouseClick(cerrar, Qt::LeftButton);
    ASSERT_TRUE(esperarQue(
        [this] { return snacks().contains(QStringLiteral("Caja cerrada: faltaron $\u00A05.000")); }));
    // The body holds the collector's id, the date of the day shown and the counted amount.
    EXPECT_EQ(server->requests("POST", "/cierres")[0].json(),
              (Json{{"cobradorId", "c/1&x"}, {"fecha", "2026-03-10"}, {"contado", 70000}}));
    ASSERT_TRUE(esperarQue([c] { return !c->ocupado(); }));
    EXPECT_EQ(server->count("POST", "/cierres"), 1);
}

// The closing's difference as the server sends it: a whole amount written with a point is that
// amount; none, or one that is not whole, is never told as an exact closing.
TEST_F(CajaTest, TheClosingsConfirmationReadsTheDifferenceByTheAmountRule) {
    struct Caso {
        Json respuesta;
        const char* aviso;
    };
    // −5000.0 is a whole amount written with a decimal point and is read as −5000. A missing
    // difference, 0.5 and the string "0" all end in the shape error.
    const Caso casos[] = {
        {Json{{"diferencia", -5000.0}}, "Caja cerrada: faltaron $\u00A05.000"},
        {Json::object(), "La respuesta del servidor no tiene la forma esperada."},
        {Json{{"diferencia", 0.5}}, "La respuesta del servidor no tiene la forma esperada."},
        {Json{{"diferencia", "0"}}, "La respuesta del servidor no tiene la forma esperada."},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.respuesta.dump());
        // Each case's words are its own, not those of a snack bar still shown.
        ASSERT_TRUE(esperarQue([this] { return snacks().isEmpty(); }));
        // Each case calls servir again and then scripts its own reply to POST /cierres.
        servir();
        server->script("POST", "/cierres", ScriptedReply::json(caso.respuesta));
        CajaScreen* c = abrir();
        clic(c->findChild<QPushButton*>(QStringLiteral("cerrarDia")));
        ASSERT_TRUE(esperarQue([this] { return enPanel<PesosField>("pesosField") != nullptr; }));
        enPanel<PesosField>("pesosField")->setText(QStringLiteral("70000"));
        clic(enPanel<QPushButton>("confirmarCierre"));
        ASSERT_TRUE(esperarQue([this, &caso] { return snacks().contains(QString::fromUtf8(caso.aviso)); }));
        // None of the cases may be reported as an exact closing.
        EXPECT_FALSE(snacks().contains(QStringLiteral("Caja cerrada: cuadró exacto")));
        ASSERT_TRUE(esperarQue([c] { return !c->ocupado(); }));
    }
}

// The day is the page's one record: a closing without its difference, or a figure that is not
// whole, refuses the page with "Reintentar"; a movement that is not whole is left out alone.
TEST_F(CajaTest, ADayThatCannotBeReadEndsInTheErrorAndABadMovementIsLeftOut) {
    // One day has a closing that lacks its difference. The other has a closing balance of 75000.5.
    // Each is expected to refuse the whole page with the shape error and a retry button, and to
    // build no closing card.
    Json sinDiferencia = dia(Json{{"id", "ci-1"}, {"esperado", 75000}, {"contado", 75000}});
    Json saldoPartido = dia();
    saldoPartido["saldoFinal"] = 75000.5;
    for (const Json& d : {sinDiferencia, saldoPartido}) {
        servir(d);
        auto* c = new CajaScreen;
        nav->open(c);
        EXPECT_EQ(errorDeCarga(c), QStringLiteral("La respuesta del servidor no tiene la forma esperada."));
        EXPECT_TRUE(c->findChild<QPushButton*>(QStringLiteral("asyncRetry")));
        EXPECT_FALSE(c->findChild<QWidget*>(QStringLiteral("cierreCard")));
    }

    Json conMalo = dia();
    // x1 is not whole. x2 is whole but lies beyond the range of a 64-bit integer. x3 is whole
    // though written as 4000.0. The test expects x1 and x2 to be dropped while x3 is kept.
    conMalo["movimientos"].push_back(Json{{"id", "x1"}, {"tipo", "cobro"}, {"monto", 2500.5}});
    conMalo["movimientos"].push_back(Json{{"id", "x2"}, {"tipo", "cobro"}, {"monto", 1e300}});
    conMalo["movimientos"].push_back(Json{{"id", "x3"}, {"tipo", "cobro"}, {"monto", 4000.0}});
    servir(conMalo);
    CajaScreen* c = abrir();
    EXPECT_FALSE(filaDe(c, "x1"));
    EXPECT_FALSE(filaDe(c, "x2"));
    ASSERT_TRUE(filaDe(c, "x3"));
    EXPECT_EQ(filaDe(c, "x3")->valor, QStringLiteral("+$\u00A04.000"));
    // e1 still shows, so one bad movement leaves the rest of the day standing.
    EXPECT_TRUE(filaDe(c, "e1"));
}

// For both a new closing and a redo, a 409 refusal is expected to reopen the count dialog with the
// amount already typed and the screen no longer busy. For the redo, the motive typed before is
// filled in again. The second attempt, answered by the default reply, must send exactly the
// expected body.
TEST_F(CajaTest, ARefusedClosingOpensAgainWithWhatTheOwnerTyped) {
    struct Caso {
        const char* nombre;
        const char* boton;
        const char* path;
        Json body;
    };
    const Caso casos[] = {
        {"cerrar", "cerrarDia", "/cierres",
         Json{{"cobradorId", "c/1&x"}, {"fecha", "2026-03-10"}, {"contado", 70000}}},
        {"rehacer", "rehacer", "/cierres/ci-1/rehacer",
         Json{{"contado", 70000}, {"motivo", "Faltaba un cobro"}}},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nombre);
        // The redo case needs a closed day so that its "rehacer" button exists. The plain closing
        // needs an open one.
        servir(std::string(k.nombre) == "rehacer"
                   ? dia(Json{{"id", "ci-1"}, {"esperado", 75000}, {"contado", 75000}, {"diferencia", 0}})
                   : dia());
        server->clearRequests();
        // Only the first POST gets this error; the test expects the second one to succeed.
        server->script("POST", k.path,
                       ScriptedReply::error(409, "caja-cerrada", "La caja de ese día ya está cerrada."));
        CajaScreen* c = abrir();
        clic(c->findChild<QPushButton*>(QString::fromLatin1(k.boton)));
        ASSERT_TRUE(esperarQue([this] { return enPanel<PesosField>("pesosField") != nullptr; }));
        enPanel<PesosField>("pesosField")->setText(QStringLiteral("70000"));
        clic(enPanel<QPushButton>("confirmarCierre"));
        // Presses every "Aceptar" button in the motive panel that is currently open.
        auto aceptarMotivo = [this] {
            for (QPushButton* b : panel()->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("Aceptar"))
                    clic(b);
        };
        if (k.body.contains("motivo")) {
            ASSERT_TRUE(esperarQue([this] { return enPanel<TextField>("askTextField") != nullptr; }));
            enPanel<TextField>("askTextField")->setText(QStringLiteral("Faltaba un cobro"));
            aceptarMotivo();
        }
        ASSERT_TRUE(esperarQue(
            [this] { return snacks().contains(QStringLiteral("La caja de ese día ya está cerrada.")); }));
        ASSERT_TRUE(esperarQue([this] { return enPanel<PesosField>("pesosField") != nullptr; }));
        EXPECT_EQ(enPanel<PesosField>("pesosField")->text(), QStringLiteral("70000"));
        EXPECT_FALSE(c->ocupado());
        clic(enPanel<QPushButton>("confirmarCierre"));
        if (k.body.contains("motivo")) {
            ASSERT_TRUE(esperarQue([this] { return enPanel<TextField>("askTextField") != nullptr; }));
            EXPECT_EQ(enPanel<TextField>("askTextField")->text(), QStringLiteral("Faltaba un cobro"));
            aceptarMotivo();
        }
        ASSERT_TRUE(
            esperarQue([this, &k] { return server->count("POST", k.path) == 2 && panel() == nullptr; }));
        EXPECT_EQ(server->requests("POST", k.path)[1].json(), k.body);
        ASSERT_TRUE(esperarQue([c] { return !c->ocupado(); }));
    }
}

TEST_F(CajaTest, TappingAnExpenseTwiceBeforeItsReadAnswersOpensOneSheet) {
    const Json d = diaConGasto();
    servir(d);
    // retener holds back every expense read until soltar, so both taps happen while the first read
    // is still unanswered.
    retener("GET", "/gastos/.*", Response::json(gastoDelDia()));
    CajaScreen* c = abrir();
    const Json gasto = d["movimientos"].back();
    ejecutar(c, c->tocar(gasto));
    ejecutar(c, c->tocar(gasto));
    ASSERT_TRUE(esperarQue([this] { return server->count("GET", "/gastos/gasto-1") >= 1; }));
    soltar();
    ASSERT_TRUE(esperarQue([this] { return enPanel<QWidget>("editar") != nullptr; }));
    // A single read and a single expense sheet mean the second tap waited for the first instead of
    // starting its own.
    EXPECT_EQ(server->count("GET", "/gastos/gasto-1"), 1) << "the second tap waits for the first";
    EXPECT_EQ(ventana->findChildren<ModalPanel*>(QStringLiteral("hojaGasto")).size(), 1);
    panel()->dismiss();
}

// A movement's sheet and an expense's sheet, both opened from the day, head alike, and their
// choices start at the heading's edge.
TEST_F(CajaTest, TheMovementAndExpenseSheetsShareOneHeading) {
    const Json d = diaConGasto();
    servir(d);
    responder("GET", "/gastos/gasto-1", gastoDelDia());
    CajaScreen* c = abrir();
    // The heading's text, font and position within the sheet, and the left edges of its icons.
    struct Cabeza {
        QString texto;
        QFont fuente;
        QPoint donde;      // in the sheet
        QList<int> iconos; // the choices' icons' left edges, in the sheet
    };
    // Returns nothing if the sheet's title never appears. Otherwise it records the heading, then
    // closes the sheet and waits for it to go before returning.
    auto cabeza = [this](const char* hoja) -> std::optional<Cabeza> {
        if (!esperarQue([this] { return enPanel<QLabel>("tituloHoja") != nullptr; }))
            return std::nullopt;
        EXPECT_EQ(panel()->objectName(), QString::fromLatin1(hoja));
        QLabel* t = enPanel<QLabel>("tituloHoja");
        t->ensurePolished();
        Cabeza h{t->text(), t->font(), t->mapTo(panel(), QPoint(0, 0)), {}};
        for (ListRow* fila : panel()->findChildren<ListRow*>())
            if (auto* icono = fila->findChild<IconView*>())
                h.iconos << icono->mapTo(panel(), QPoint(0, 0)).x();
        panel()->dismiss();
        esperarQue([this] { return panel() == nullptr; });
        // The tap ends once its sheet has closed: one tap at a time.
        vueltas();
        return h;
    };
    // Index 3 is e1, the handover. The last movement is the expense g1.
    ejecutar(c, c->tocar(d["movimientos"][3]));
    const auto movimiento = cabeza("hojaMovimiento");
    ejecutar(c, c->tocar(d["movimientos"].back()));
    const auto gasto = cabeza("hojaGasto");
    ASSERT_TRUE(movimiento);
    ASSERT_TRUE(gasto);
    EXPECT_EQ(movimiento->texto, QStringLiteral("Entregado al dueño de $\u00A020.000"));
    EXPECT_EQ(gasto->texto, QStringLiteral("Almuerzo de $\u00A09.000"));
    EXPECT_EQ(movimiento->fuente, gasto->fuente);
    EXPECT_EQ(movimiento->donde, gasto->donde);
    // In both sheets, every choice's icon must start at the heading's left edge.
    for (const Cabeza* h : {&*movimiento, &*gasto}) {
        SCOPED_TRACE(h->texto.toStdString());
        EXPECT_FALSE(h->iconos.isEmpty());
        for (int x : h->iconos)
            EXPECT_EQ(x, h->donde.x()) << "a choice's icon";
    }
}

// The day's closing and the owner's closing are both expected to keep their geometry while counts
// of very different lengths are typed. For every count that isn't empty, the result's label must
// not be cut and both the result and the field must lie wholly inside the scroll area's viewport.
// An empty count is only checked for geometry.
TEST_F(CajaTest, TheClosingDialogsKeepTheirSizeAndShowTheirWholeResultWhileTheCountIsTyped) {
    struct Caso {
        const char* nombre;
        const char* campo;
        const char* resultado;
        std::function<void(CajaScreen*)> abrir;
    };
    const Json datosDueno{{"esperado", 3404000},
                          {"cobradoOtrosMedios", 520400},
                          {"capital", Json{{"aportes", 6000000},
                                           {"prestado", 4620000},
                                           {"cobrado", 2409000},
                                           {"gastos", 20000},
                                           {"sueldos", 0},
                                           {"retiros", 0}}},
                          {"enCobradores", 365000},
                          {"cierres", Json::array()}};
    const Caso casos[] = {
        {"cierre del día", "pesosField", "comparacion", [](CajaScreen* c) { ejecutar(c, c->cerrarDia()); }},
        {"cierre del dueño", "efectivo", "resultado",
         [&datosDueno](CajaScreen* c) {
             // The coroutine lambda captures nothing and takes the screen and the data as
             // parameters. Parameters are copied into the coroutine frame, while captures would
             // belong to a lambda temporary that is gone once the call returns.
             ejecutar(c, [](QPointer<CajaScreen> c, Json d) -> QCoro::Task<> {
                 auto dialogo = cierreDuenoDialog(c, std::move(d));
                 co_await std::move(dialogo);
             }(c, datosDueno));
         }},
    };
    servir();
    for (const QSize ventanaDe : {QSize(800, 600), QSize(1280, 800)}) {
        ventana->resize(ventanaDe);
        CajaScreen* c = abrir();
        for (const Caso& k : casos) {
            SCOPED_TRACE(std::string(k.nombre) + " en " + std::to_string(ventanaDe.width()));
            k.abrir(c);
            ASSERT_TRUE(esperarQue([this, &k] { return enPanel<PesosField>(k.campo) != nullptr; }));
            vueltas();
            ModalPanel* dialogo = panel();
            const QRect antes = dialogo->geometry();
            auto* campo = enPanel<PesosField>(k.campo);
            auto* resultado = enPanel<QWidget>(k.resultado);
            auto* area = dialogo->findChild<QScrollArea*>();
            // From one digit up to twelve digits, then empty, which covers both the longest result
            // text and the state with no result at all.
            for (const char* contado : {"1", "1000", "999999999999", ""}) {
                SCOPED_TRACE(contado);
                campo->setText(QString::fromLatin1(contado));
                vueltas();
                EXPECT_EQ(dialogo->geometry(), antes) << "the dialog holds its size and place";
                if (!*contado)
                    continue;
                ASSERT_TRUE(resultado->isVisible());
                auto* texto = resultado->findChild<QLabel*>();
                // A label shorter than its heightForWidth at its current width would be clipping
                // its text.
                EXPECT_GE(texto->height(), texto->heightForWidth(texto->width())) << "the text is not cut";
                const QRect enVista(resultado->mapTo(area->viewport(), QPoint(0, 0)), resultado->size());
                EXPECT_TRUE(area->viewport()->rect().contains(enVista))
                    << "the result shows whole while the count is typed";
                EXPECT_TRUE(area->viewport()->rect().contains(
                    QRect(campo->mapTo(area->viewport(), QPoint(0, 0)), campo->size())))
                    << "and so does the field being typed in";
            }
            dialogo->dismiss();
            ASSERT_TRUE(esperarQue([this] { return panel() == nullptr; }));
        }
    }
}

TEST_F(CajaTest, TheShellBuildsTheNamedCollectorsBoxAndTheCapitalPage) {
    servir();
    // The shell's page factory builds a cash-box screen for the named collector. Opened, it must
    // load with that collector selected.
    auto* caja = qobject_cast<CajaScreen*>(paginasDueno().caja(QStringLiteral("c-3")));
    ASSERT_TRUE(caja);
    nav->open(caja);
    ASSERT_TRUE(esperarQue([caja] { return caja->caja().has_value(); }));
    EXPECT_EQ(caja->cobrador(), QStringLiteral("c-3"));
    // The capital page is never opened here, so the unique_ptr owns it and deletes it.
    std::unique_ptr<Screen> capital(paginasDueno().capital([] {}));
    EXPECT_TRUE(qobject_cast<CapitalScreen*>(capital.get()));
}

} // namespace
