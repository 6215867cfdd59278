/*
 * Tests the owner's capital screen against a scripted fake server. CapitalTest serves canned
 * replies for the four reads the screen loads and for the writes it sends, opens a CapitalScreen
 * through the navigator and waits for its data; its helpers then find lists, painted rows and
 * labels, and click a row's action button. Each test drives the screen's dialogs and checks what
 * was painted, which snack messages appeared, which controls were enabled, and the exact requests
 * the server received. The scripted server can drop, delay, hold or refuse one reply, so retries
 * and busy states can be observed.
 */
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "owner_fixture.h"
#include "ui/kit/async_view.h"
#include "ui/kit/format.h"
#include "ui/kit/lista.h"
#include "ui/kit/pesos_field.h"
#include "ui/owner/capital_screen.h"
#include "ui/owner/cierres_dueno.h"

using namespace tamarel;
using namespace tamarel::test;
using namespace std::chrono_literals;

namespace {

// A configured /capital reply. The defaults give a positive available balance and no shortfall,
// and every other figure is fixed, so only the two parameters vary between tests.
Json estadoConBase(std::int64_t disponible = 2500000, std::int64_t faltante = 0) {
    return Json{{"configurado", true}, {"disponible", disponible}, {"faltante", faltante},
                {"aportes", 6000000},  {"prestado", 4620000},      {"cobrado", 2409000},
                {"gastos", 20000},     {"sueldos", 650000},        {"retiros", 0}};
}

// A /capital/cierre reply whose expected cash is `esperado`, with nothing collected by other means
// and nothing held by collectors, plus the list of past closings to show.
Json cierreDe(std::int64_t esperado, Json cierres = Json::array()) {
    return Json{{"esperado", esperado},
                {"cobradoOtrosMedios", 0},
                {"capital",
                 {{"aportes", 6000000},
                  {"prestado", 4620000},
                  {"cobrado", 2409000},
                  {"gastos", 20000},
                  {"sueldos", 650000},
                  {"retiros", 0}}},
                {"enCobradores", 0},
                {"cierres", std::move(cierres)}};
}

// Fixture for the capital screen. `servir` must run before `abrir`, because the screen starts
// reading as soon as it is opened.
class CapitalTest : public OwnerTest {
protected:
    // Registers every route the screen uses. A second call serves the new values to later reads,
    // so a screen opened afterwards sees the new state.
    void servir(Json estado, Json historial = Json::array(), Json sueldos = Json::array(),
                Json cierre = cierreDe(1500000)) {
        responder("GET", "/capital", std::move(estado));
        responder("GET", "/capital/movimientos", std::move(historial));
        responder("GET", "/sueldos", std::move(sueldos));
        responder("GET", "/capital/cierre", std::move(cierre));
        responder("POST", "/capital/movimientos", Json::object(), 201);
        responder("POST", "/sueldos", Json::object(), 201);
        // The closing write answers with a difference of -1000, which the save in the last test
        // reports as a 1.000 shortfall.
        responder("POST", "/capital/cierres", Json{{"diferencia", -1000}}, 201);
        // The pattern matches any id, slashes included, so ids that need percent-encoding still
        // reach these delete routes; they answer with an empty response.
        server->route("POST", "/capital/(movimientos|cierres)/.*/eliminar",
                      [](const Request&) { return Response::empty(); });
    }
    // Resets the change counter, hands the screen a callback that counts its notifications to the
    // shell, and waits until the first load has data. EXPECT is used because gtest's ASSERT cannot
    // return a value from this function.
    CapitalScreen* abrir() {
        cambios = 0;
        auto* c = new CapitalScreen([this] { ++cambios; });
        nav->open(c);
        EXPECT_TRUE(esperarQue([c] { return c->datos().has_value(); }));
        return c;
    }
    // The button with this object name in the open panel; the closing dialog passes
    // "guardarCierre".
    QPushButton* confirmar(const char* nombre = "confirmar") { return enPanel<QPushButton>(nombre); }
    // Finds a list by its object name; yields null when the screen has no such list.
    static Lista* lista(CapitalScreen* c, const char* nombre) {
        return c->findChild<Lista*>(QString::fromLatin1(nombre));
    }
    // The row of `nombre` whose key is `clave`; its index is invalid when there is none.
    static QModelIndex indice(CapitalScreen* c, const char* nombre, const QString& clave) {
        return filaDe(lista(c, nombre), clave);
    }
    // The row data the list paints for that key, read through `pintada`.
    static FilaLista fila(CapitalScreen* c, const char* nombre, const QString& clave) {
        return pintada(indice(c, nombre, clave));
    }
    // The first label whose text equals `texto` exactly. The text is decoded as UTF-8 because the
    // headings carry accents.
    static QLabel* etiqueta(CapitalScreen* c, const char* texto) {
        for (QLabel* l : c->findChildren<QLabel*>())
            if (l->text() == QString::fromUtf8(texto))
                return l;
        return nullptr;
    }
    // Row titles in model order. A missing list gives an empty result rather than a crash.
    static QStringList titulos(CapitalScreen* c, const char* nombre) {
        QStringList t;
        Lista* l = lista(c, nombre);
        for (int i = 0; l && i < l->model()->rowCount(); ++i)
            t << l->model()->index(i, 0).data(RolLista::fila).value<FilaLista>().titulo;
        return t;
    }
    // Clicks the row's own action button, as the owner would.
    void accionar(CapitalScreen* c, const char* nombre, const QString& clave) {
        Lista* l = lista(c, nombre);
        const QModelIndex i = indice(c, nombre, clave);
        ASSERT_TRUE(i.isValid()) << clave.toStdString();
        // The action rect is in viewport coordinates, so the row is scrolled into view first;
        // otherwise the click could land off the row.
        l->scrollTo(i);
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->rectAccion(i).center());
    }
    // How many times the screen told the shell that the data changed.
    int cambios = 0;
};

// With `configurado` false, the state carries only three keys.
TEST_F(CapitalTest, WithoutABaseOnlyTheFirstStepTheSalariesAndTheMovementsShow) {
    servir(Json{{"configurado", false}, {"disponible", 0}, {"faltante", 0}});
    CapitalScreen* c = abrir();
    EXPECT_TRUE(c->findChild<QWidget*>(QStringLiteral("primerPaso")));
    EXPECT_TRUE(c->findChild<QPushButton*>(QStringLiteral("registrarBase")));
    // None of the parts that need a base may exist yet.
    for (const char* ausente : {"tarjetaBase", "cierresDueno", "cifra-aportes", "hacerCierre"})
        EXPECT_FALSE(c->findChild<QWidget*>(QString::fromLatin1(ausente))) << ausente;
    // An empty list paints a single placeholder row, and its text is the row's title.
    EXPECT_EQ(titulos(c, "sueldos"),
              (QStringList{QStringLiteral("Todavía no tiene cobradores. Agréguelos en Equipo.")}));
    EXPECT_EQ(titulos(c, "historial"), (QStringList{QStringLiteral("Sin movimientos todavía.")}));
    for (const char* titulo : {"Sueldos de los cobradores", "Movimientos de la base"})
        EXPECT_TRUE(etiqueta(c, titulo)) << titulo;
    clic(c->findChild<QPushButton*>(QStringLiteral("registrarBase")));
    ASSERT_TRUE(esperarQue([this] { return panel() != nullptr; }));
    // The first label in the panel is its title.
    EXPECT_EQ(panel()->findChild<QLabel*>()->text(), QStringLiteral("Base de capital inicial"));
}

// The negative balance uses the minus sign U+2212 and a non-breaking space after the peso sign.
TEST_F(CapitalTest, ANegativeBaseAndAShortfallAskForTheMissingMoney) {
    servir(estadoConBase(-100000, 120000));
    CapitalScreen* c = abrir();
    auto* tarjeta = c->findChild<QWidget*>(QStringLiteral("tarjetaBase"));
    // A card that is short of money uses the error variant.
    EXPECT_EQ(tarjeta->property("variant").toString(), QStringLiteral("error"));
    EXPECT_EQ(c->findChild<QLabel*>(QStringLiteral("disponible"))->text(),
              QStringLiteral("\u2212$\u00A0100.000"));
    auto* agregar = c->findChild<QPushButton*>(QStringLiteral("agregarFaltante"));
    ASSERT_TRUE(agregar);
    EXPECT_EQ(agregar->text(), QStringLiteral("Agregar $\u00A0120.000"));
    clic(agregar);
    ASSERT_TRUE(esperarQue([this] { return enPanel<PesosField>("valor") != nullptr; }));
    EXPECT_EQ(panel()->findChild<QLabel*>()->text(), QStringLiteral("Agregar base"));
    // The dialog is prefilled with the shortfall as plain digits, without separators.
    EXPECT_EQ(enPanel<PesosField>("valor")->text(), QStringLiteral("120000"));

    // The new state is served before the dialog closes, so the second screen reads a zero balance
    // with no shortfall.
    servir(estadoConBase(0, 0));
    panel()->dismiss();
    CapitalScreen* otra = abrir();
    EXPECT_FALSE(otra->findChild<QWidget*>(QStringLiteral("avisoFaltante")));
    // A zero balance is not an error: the card goes back to the primary variant and the shortfall
    // notice is absent.
    EXPECT_EQ(otra->findChild<QWidget*>(QStringLiteral("tarjetaBase"))->property("variant").toString(),
              QStringLiteral("primary"));
}

// Each salary and movement case differs in one key, so each expected line ties one server field to
// its text.
TEST_F(CapitalTest, SalaryAndMovementRowsSayWhatTheServerSent) {
    const Json sueldos = Json::array({Json{{"id", "u1"},
                                           {"nombre", "Andrés"},
                                           {"sueldo", 1300000},
                                           {"sueldo_frecuencia", "mensual"},
                                           {"ultimo_pago", nullptr},
                                           {"proximo", nullptr},
                                           {"pendiente", true}},
                                      Json{{"id", "u2"},
                                           {"nombre", "Luis"},
                                           {"sueldo", 650000},
                                           {"sueldo_frecuencia", "quincenal"},
                                           {"ultimo_pago", "2026-02-22"},
                                           {"proximo", "2026-03-09"},
                                           {"pendiente", false}},
                                      Json{{"id", "u3"},
                                           {"nombre", "Marta"},
                                           {"sueldo", nullptr},
                                           {"sueldo_frecuencia", "mensual"},
                                           {"ultimo_pago", nullptr},
                                           {"proximo", nullptr},
                                           {"pendiente", false}}});
    const Json historial = Json::array({Json{{"id", "m1"},
                                             {"tipo", "prestamo"},
                                             {"monto", -300000},
                                             {"fecha", "2026-03-08"},
                                             {"usuario", "Andrés"},
                                             {"nota", "Ana <b>Gómez</b>"},
                                             {"borrable", false}},
                                        Json{{"id", "m2"},
                                             {"tipo", "retiro"},
                                             {"monto", -50000},
                                             {"fecha", "2026-03-07"},
                                             {"usuario", nullptr},
                                             {"nota", nullptr},
                                             {"borrable", true}}});
    // The default closing is served alongside these lists.
    servir(estadoConBase(), historial, sueldos);
    CapitalScreen* c = abrir();
    auto linea = [c](const char* id) {
        return fila(c, "sueldos", QString::fromLatin1(id)).lineas.value(0).texto;
    };
    // A null last payment reads "sin pagos aún", and a null next date adds nothing.
    EXPECT_EQ(linea("u1"), QStringLiteral("$\u00A01.300.000 mensual · sin pagos aún"));
    EXPECT_EQ(linea("u2"), QStringLiteral("$\u00A0650.000 quincenal · último pago 22 feb · próximo 9 mar"));
    // A null salary replaces the whole line with a hint to set it up in the team screen.
    EXPECT_EQ(linea("u3"), QStringLiteral("Sin sueldo configurado (Equipo → Sueldo)"));
    // `pendiente` true gives the "Por pagar" tag; false gives no tag, while the row still offers a
    // tonal "Pagar" button.
    EXPECT_EQ(fila(c, "sueldos", QStringLiteral("u1")).etiqueta, QStringLiteral("Por pagar"));
    EXPECT_TRUE(fila(c, "sueldos", QStringLiteral("u2")).etiqueta.isEmpty());
    EXPECT_EQ(fila(c, "sueldos", QStringLiteral("u2")).accion, QStringLiteral("Pagar"));
    EXPECT_TRUE(fila(c, "sueldos", QStringLiteral("u2")).accionTonal) << "a tonal button";

    const FilaLista prestamo = fila(c, "historial", QStringLiteral("m1"));
    // The note goes into the loan's title verbatim, tags included.
    EXPECT_EQ(prestamo.titulo, QStringLiteral("Préstamo a Ana <b>Gómez</b>"));
    // The line is the short day and month, then the user who lent.
    EXPECT_EQ(prestamo.lineas.value(0).texto, QStringLiteral("8 mar · prestó Andrés"));
    EXPECT_EQ(prestamo.valor, QStringLiteral("\u2212$\u00A0300.000"));
    EXPECT_EQ(prestamo.tonoValor, Tone::Error);
    // `borrable` false leaves the row without an action, so a loan cannot be removed from this
    // list.
    EXPECT_TRUE(prestamo.accion.isEmpty()) << "a loan is not deleted here";
    const FilaLista retiro = fila(c, "historial", QStringLiteral("m2"));
    // With no user and no note, the line is the date alone.
    EXPECT_EQ(retiro.lineas.value(0).texto, QStringLiteral("7 mar"));
    EXPECT_EQ(retiro.accion, QStringLiteral("Eliminar"));
}

// The page reads as one column: its headings in one style at one edge, where the cards, the
// rows' marks and the closings' start too, and every amount at one right edge whatever the row
// holds after it.
TEST_F(CapitalTest, HeadingsRowsAndAmountsShareThePagesEdges) {
    // A loan without a button and a deletable addition make the rows that the amount edge is
    // compared across.
    const Json historial = Json::array({Json{{"id", "m1"},
                                             {"tipo", "prestamo"},
                                             {"monto", -300000},
                                             {"fecha", "2026-03-08"},
                                             {"usuario", "Andrés"},
                                             {"nota", "Ana"},
                                             {"borrable", false}},
                                        Json{{"id", "m2"},
                                             {"tipo", "aporte"},
                                             {"monto", 5000},
                                             {"fecha", "2026-03-07"},
                                             {"nota", nullptr},
                                             {"borrable", true}}});
    const Json sueldos =
        Json::array({Json{{"id", "u1"}, {"nombre", "Andrés"}, {"sueldo", 1300000}, {"pendiente", true}}});
    const Json cierres = Json::array({Json{{"id", "c1"},
                                           {"fecha", "2026-03-01"},
                                           {"esperado", 100000},
                                           {"contado", 99000},
                                           {"diferencia", -1000}}});
    servir(estadoConBase(), historial, sueldos, cierreDe(1500000, cierres));
    CapitalScreen* c = abrir();
    // The column is the base card's parent. Every x below is measured in its coordinates, with the
    // card's left edge as the reference.
    QWidget* columna = c->findChild<QWidget*>(QStringLiteral("tarjetaBase"))->parentWidget();
    auto x = [columna](QWidget* w) { return w->mapTo(columna, QPoint(0, 0)).x(); };
    const int borde = x(c->findChild<QWidget*>(QStringLiteral("tarjetaBase")));

    // `estilo` starts as the default font and takes the first heading's font; each later heading
    // must match it.
    QFont estilo;
    for (const char* titulo : {"Cierres de caja", "Sueldos de los cobradores", "Movimientos de la base"}) {
        SCOPED_TRACE(titulo);
        QLabel* l = etiqueta(c, titulo);
        ASSERT_TRUE(l);
        // Polishing applies the style sheet first, so font() returns the font that is actually
        // drawn.
        l->ensurePolished();
        if (estilo == QFont())
            estilo = l->font();
        EXPECT_EQ(l->font(), estilo) << "one heading style";
        EXPECT_EQ(x(l), borde);
    }
    for (const char* nombre : {"cierres", "sueldos", "historial"}) {
        SCOPED_TRACE(nombre);
        Lista* l = lista(c, nombre);
        ASSERT_TRUE(l);
        const QImage imagen = l->viewport()->grab().toImage();
        // `tintaEn` gives the drawn area inside the first row's rect of the grabbed viewport; its
        // left side is where the row's mark is drawn.
        const QRect tinta = tintaEn(imagen, l->visualRect(l->model()->index(0, 0)));
        // A mark's glyph keeps a little room of its own inside its square (up to a quarter of it);
        // a row inset from the edge starts 20 pixels or more past it.
        EXPECT_NEAR(l->viewport()->mapTo(columna, tinta.topLeft()).x(), borde, 7) << "the row's mark";
    }

    Lista* movs = lista(c, "historial");
    const QImage imagen = movs->viewport()->grab().toImage();
    const QModelIndex conBoton = indice(c, "historial", QStringLiteral("m2"));
    const QModelIndex sinBoton = indice(c, "historial", QStringLiteral("m1"));
    // The row with a button is cut just before the button, so the right edge of its drawing is the
    // end of its amount. That edge must match the row without a button within one pixel.
    QRect antesDelBoton = movs->visualRect(conBoton);
    antesDelBoton.setRight(movs->rectAccion(conBoton).left() - 1);
    EXPECT_NEAR(tintaEn(imagen, antesDelBoton).right(), tintaEn(imagen, movs->visualRect(sinBoton)).right(),
                1)
        << "the amounts end at one edge";
    Lista* deCierres = lista(c, "cierres");
    // Equal action rects mean a closing's delete button has the same size as a movement's.
    EXPECT_EQ(deCierres->rectAccion(deCierres->model()->index(0, 0)).size(),
              movs->rectAccion(conBoton).size())
        << "a closing is deleted with the movements' button";
}

TEST_F(CapitalTest, ASalaryIsPaidOnceWithOneIdEvenAfterALostReply) {
    // The id has a space and a slash, to check that it goes into the body untouched. The salary is
    // null, so the payment field starts empty.
    servir(
        estadoConBase(), Json::array(),
        Json::array({Json{{"id", "u 1/x"}, {"nombre", "Marta"}, {"sueldo", nullptr}, {"pendiente", false}}}));
    CapitalScreen* c = abrir();
    accionar(c, "sueldos", QStringLiteral("u 1/x"));
    ASSERT_TRUE(esperarQue([this] { return enPanel<PesosField>("valor") != nullptr; }));
    // Both an empty amount and a zero amount keep the confirm button disabled.
    EXPECT_FALSE(confirmar()->isEnabled()) << "no salary is set, so nothing is typed yet";
    enPanel<PesosField>("valor")->setText(QStringLiteral("0"));
    EXPECT_FALSE(confirmar()->isEnabled());
    enPanel<PesosField>("valor")->setText(QStringLiteral("650000"));
    enPanel<TextField>("nota")->setText(QStringLiteral("  primera quincena "));
    ASSERT_TRUE(confirmar()->isEnabled());

    // A dropped reply still counts as a received request, but no answer arrives. The dialog then
    // offers the retry with its input kept, and the screen is no longer busy.
    server->script("POST", "/sueldos", ScriptedReply::dropped());
    clic(confirmar());
    ASSERT_TRUE(
        esperarQue([this] { return server->count("POST", "/sueldos") == 1 && confirmar()->isEnabled(); }));
    EXPECT_EQ(enPanel<PesosField>("valor")->text(), QStringLiteral("650000"))
        << "the input stays after the failure";
    EXPECT_FALSE(c->ocupado());

    // The 300 ms delay keeps the second send in flight long enough to watch the busy state.
    server->script("POST", "/sueldos", ScriptedReply::delayed(300ms));
    QPushButton* si = confirmar();
    clic(si);
    ASSERT_TRUE(esperarQue([this] { return server->count("POST", "/sueldos") == 2; }));
    EXPECT_FALSE(si->isEnabled());
    EXPECT_TRUE(c->ocupado());
    EXPECT_FALSE(c->findChild<QPushButton*>(QStringLiteral("agregarBase"))->isEnabled())
        << "the page's actions wait for the write";
    // This click on the disabled button must not send again; the two-send count below proves it.
    QTest::mouseClick(si, Qt::LeftButton);
    ASSERT_TRUE(
        esperarQue([this] { return snacks().contains(QStringLiteral("Sueldo pagado: $\u00A0650.000")); }));
    const auto envios = server->requests("POST", "/sueldos");
    ASSERT_EQ(envios.size(), 2u);
    // The retry reuses the first send's id, so the server can tell it is the same payment.
    EXPECT_EQ(envios[0].json()["id"], envios[1].json()["id"]);
    Json esperado{{"id", envios[0].json()["id"]},
                  {"cobradorId", "u 1/x"},
                  {"monto", 650000},
                  {"nota", "primera quincena"}};
    // The body carries the collector's id unencoded, the amount as an integer and the note
    // trimmed.
    EXPECT_EQ(envios[1].json(), esperado);
    // A successful payment reads /capital again, so the second read is counted, and the shell is
    // told once.
    EXPECT_TRUE(esperarQue([this] { return server->count("GET", "/capital") == 2; }));
    EXPECT_EQ(cambios, 1) << "the shell hears of the change";
}

// After a reply that never came the fields of the body are held; an answer of the server, even a
// refusal, lets them go, so what was refused can be corrected in place.
TEST_F(CapitalTest, HeldFieldsAfterALostReplyGoFreeWithTheServersRefusal) {
    servir(estadoConBase());
    CapitalScreen* c = abrir();
    clic(c->findChild<QPushButton*>(QStringLiteral("agregarBase")));
    ASSERT_TRUE(esperarQue([this] { return enPanel<PesosField>("valor") != nullptr; }));
    auto* valor = enPanel<PesosField>("valor");
    auto* nota = enPanel<TextField>("nota");
    auto* fecha = enPanel<QWidget>("fecha");
    valor->setText(QStringLiteral("500000"));
    server->script("POST", "/capital/movimientos", ScriptedReply::dropped());
    clic(confirmar());
    // After the dropped reply the amount and note become read-only and the date is disabled, so a
    // retry cannot send anything other than what was sent.
    ASSERT_TRUE(esperarQue(
        [this] { return server->count("POST", "/capital/movimientos") == 1 && confirmar()->isEnabled(); }));
    EXPECT_TRUE(valor->soloLectura());
    EXPECT_TRUE(nota->soloLectura());
    EXPECT_FALSE(fecha->isEnabled());

    // A 409 refusal shows the server's message and keeps the dialog open, with its fields editable
    // again.
    server->script("POST", "/capital/movimientos",
                   ScriptedReply::error(409, "sin-base", "El aporte no se pudo registrar."));
    clic(confirmar());
    ASSERT_TRUE(
        esperarQue([this] { return snacks().contains(QStringLiteral("El aporte no se pudo registrar.")); }));
    ASSERT_TRUE(panel());
    EXPECT_FALSE(valor->soloLectura());
    EXPECT_FALSE(nota->soloLectura());
    EXPECT_TRUE(fecha->isEnabled());
    // Ctrl+A selects the typed amount so that the new keystrokes replace it.
    QTest::keyClick(valor->edit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(valor->edit(), QStringLiteral("400000"));
    clic(confirmar());
    ASSERT_TRUE(
        esperarQue([this] { return snacks().contains(QStringLiteral("Base agregada: $\u00A0400.000")); }));
    const auto envios = server->requests("POST", "/capital/movimientos");
    ASSERT_EQ(envios.size(), 3u);
    EXPECT_EQ(envios[0].json(), envios[1].json()) << "the retry after the lost reply sends what was sent";
    EXPECT_EQ(envios[2].json()["monto"], 400000);
    // Even after the refusal, the corrected send keeps the first send's id.
    EXPECT_EQ(envios[2].json()["id"], envios[0].json()["id"]);
}

TEST_F(CapitalTest, EachActionSendsItsPathAndBodyAndARefusalKeepsTheDialog) {
    // The first addition's id has a slash and a space, for the delete path below. Because two
    // additions are listed, the single-base notice must not appear.
    servir(estadoConBase(), Json::array({Json{{"id", "a/b c"},
                                              {"tipo", "aporte"},
                                              {"monto", 6000000},
                                              {"fecha", "2026-01-01"},
                                              {"borrable", true}},
                                         Json{{"id", "r1"},
                                              {"tipo", "aporte"},
                                              {"monto", 500000},
                                              {"fecha", "2026-02-01"},
                                              {"borrable", true}}}));
    CapitalScreen* c = abrir();
    clic(c->findChild<QPushButton*>(QStringLiteral("retirar")));
    ASSERT_TRUE(esperarQue([this] { return enPanel<PesosField>("valor") != nullptr; }));
    enPanel<PesosField>("valor")->setText(QStringLiteral("250000"));
    // The surrounding spaces must be trimmed from the note that is sent.
    enPanel<TextField>("nota")->setText(QStringLiteral("  Ganancias  "));
    server->script("POST", "/capital/movimientos",
                   ScriptedReply::error(409, "sin-base", "No puede retirar más de lo disponible."));
    clic(confirmar());
    ASSERT_TRUE(esperarQue(
        [this] { return snacks().contains(QStringLiteral("No puede retirar más de lo disponible.")); }));
    ASSERT_TRUE(panel());
    EXPECT_EQ(enPanel<PesosField>("valor")->text(), QStringLiteral("250000"));
    clic(confirmar());
    ASSERT_TRUE(esperarQue(
        [this] { return snacks().contains(QStringLiteral("Retiro registrado: $\u00A0250.000")); }));
    const auto envios = server->requests("POST", "/capital/movimientos");
    ASSERT_EQ(envios.size(), 2u);
    // The successful retry repeats the first id. The withdrawal goes as a positive amount with
    // tipo "retiro" and the date the dialog started with, since the test never sets one.
    EXPECT_EQ(envios[1].json(), (Json{{"id", envios[0].json()["id"]},
                                      {"tipo", "retiro"},
                                      {"monto", 250000},
                                      {"fecha", "2026-03-10"},
                                      {"nota", "Ganancias"}}));

    // The page reloads after the write, so the test waits until the row exists again before
    // clicking it.
    ASSERT_TRUE(esperarQue([c] { return indice(c, "historial", QStringLiteral("a/b c")).isValid(); }));
    accionar(c, "historial", QStringLiteral("a/b c"));
    ASSERT_TRUE(esperarQue([this] { return panel() != nullptr; }));
    EXPECT_FALSE(enPanel<QWidget>("avisoUnicaBase")) << "two additions are listed";
    clic(confirmar());
    // The server counts requests by their decoded path, while `target` keeps the raw request line
    // with the id percent-encoded. The body is an empty JSON object.
    ASSERT_TRUE(
        esperarQue([this] { return server->count("POST", "/capital/movimientos/a/b c/eliminar") == 1; }));
    EXPECT_EQ(server->requests("POST", "/capital/movimientos/a/b c/eliminar")[0].target,
              "/capital/movimientos/a%2Fb%20c/eliminar");
    EXPECT_EQ(server->requests("POST", "/capital/movimientos/a/b c/eliminar")[0].body, "{}");
}

TEST_F(CapitalTest, DeletingAClosingSendsItsEncodedIdAndReadsThePageAgain) {
    servir(estadoConBase(), Json::array(), Json::array(),
           cierreDe(1500000, Json::array({Json{{"id", "ci/1 x"},
                                               {"fecha", "2026-03-01"},
                                               {"esperado", 100000},
                                               {"contado", 99000},
                                               {"en_cuentas", 0},
                                               {"diferencia", -1000},
                                               {"nota", nullptr}}})));
    CapitalScreen* c = abrir();
    // Reads counted so far; deleting must cause exactly one more.
    const int lecturas = server->count("GET", "/capital/cierre");
    ASSERT_TRUE(esperarQue([c] { return indice(c, "cierres", QStringLiteral("ci/1 x")).isValid(); }));
    accionar(c, "cierres", QStringLiteral("ci/1 x"));
    ASSERT_TRUE(esperarQue([this] { return confirmar() != nullptr; }));
    clic(confirmar());
    ASSERT_TRUE(esperarQue([this] { return snacks().contains(QStringLiteral("Cierre eliminado")); }));
    const auto envios = server->requests("POST", "/capital/cierres/ci/1 x/eliminar");
    ASSERT_EQ(envios.size(), 1u);
    EXPECT_EQ(envios[0].target, "/capital/cierres/ci%2F1%20x/eliminar");
    EXPECT_EQ(envios[0].body, "{}");
    EXPECT_TRUE(esperarQue([&] { return server->count("GET", "/capital/cierre") == lecturas + 1; }));
    // After the deletion succeeds, the confirmation panel is closed.
    EXPECT_FALSE(panel());
}

// A reload that lands while a write is in flight builds a page whose actions still wait for it.
TEST_F(CapitalTest, AReloadDuringAWriteKeepsTheActionsDisabled) {
    // A shortfall of 10000 makes the "agregarFaltante" button exist, so it can be checked too.
    servir(estadoConBase(2500000, 10000),
           Json::array({Json{{"id", "r1"},
                             {"tipo", "retiro"},
                             {"monto", -50000},
                             {"fecha", "2026-03-07"},
                             {"borrable", true}}}),
           Json::array({Json{{"id", "u1"}, {"nombre", "Marta"}, {"sueldo", 650000}, {"pendiente", true}}}));
    CapitalScreen* c = abrir();
    clic(c->findChild<QPushButton*>(QStringLiteral("retirar")));
    ASSERT_TRUE(esperarQue([this] { return enPanel<PesosField>("valor") != nullptr; }));
    enPanel<PesosField>("valor")->setText(QStringLiteral("1000"));
    // `retener` holds the withdrawal's reply until `soltar`, which keeps the write in flight
    // across the reload.
    retener("POST", "/capital/movimientos", Response::json(Json::object(), 201));
    clic(confirmar());
    ASSERT_TRUE(esperarQue([c] { return c->ocupado(); }));

    // Triggering the view's refresh action rebuilds the page while the write is pending.
    c->findChild<AsyncViewBase*>(QStringLiteral("vistaCapital"))->refreshAction()->trigger();
    ASSERT_TRUE(esperarQue([this] { return server->count("GET", "/capital") == 2; }));
    // The rebuilt page exists only once the view is ready and its content holds the page's
    // buttons.
    ASSERT_TRUE(esperarQue([c] {
        auto* v = c->findChild<AsyncViewBase*>(QStringLiteral("vistaCapital"));
        return v->estado() == AsyncViewBase::Estado::Listo && v->contenido() &&
               v->contenido()->findChild<QPushButton*>(QStringLiteral("agregarBase"));
    }));
    QWidget* pagina = c->findChild<AsyncViewBase*>(QStringLiteral("vistaCapital"))->contenido();
    for (const char* nombre : {"agregarBase", "retirar", "hacerCierre", "agregarFaltante"}) {
        auto* b = pagina->findChild<QPushButton*>(QString::fromLatin1(nombre));
        ASSERT_TRUE(b) << nombre;
        EXPECT_FALSE(b->isEnabled()) << nombre;
    }
    // The closings block is disabled as a whole, not button by button.
    EXPECT_FALSE(pagina->findChild<QWidget*>(QStringLiteral("cierresDueno"))->isEnabled());
    // Panels open before the row clicks. Processing events lets any panel those clicks queue
    // appear, and the count must not change.
    const int paneles = static_cast<int>(ventana->findChildren<ModalPanel*>().size());
    accionar(c, "historial", QStringLiteral("r1"));
    accionar(c, "sueldos", QStringLiteral("u1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(static_cast<int>(ventana->findChildren<ModalPanel*>().size()), paneles)
        << "a row's action waits for the write too";

    // Releasing the held reply finishes the write, so the rebuilt page's actions are enabled
    // again.
    soltar();
    ASSERT_TRUE(
        esperarQue([this] { return snacks().contains(QStringLiteral("Retiro registrado: $\u00A01.000")); }));
    ASSERT_TRUE(esperarQue([c] {
        QWidget* p = c->findChild<AsyncViewBase*>(QStringLiteral("vistaCapital"))->contenido();
        auto* b = p ? p->findChild<QPushButton*>(QStringLiteral("agregarBase")) : nullptr;
        return b && b->isEnabled();
    }));
}

// The closings list and the confirmation read the difference by the amount rule: -5000.0 is a
// 5.000 shortfall; a closing without a whole difference is left out alone, never "Cuadró exacto".
TEST_F(CapitalTest, ClosingsReadTheirDifferenceByTheAmountRule) {
    // A discarded Json means the closing has no "diferencia" key at all.
    auto cierre = [](const char* id, Json diferencia) {
        Json c{
            {"id", id}, {"fecha", "2026-03-01"}, {"esperado", 100000}, {"contado", 95000}, {"nota", nullptr}};
        if (!diferencia.is_discarded())
            c["diferencia"] = std::move(diferencia);
        return c;
    };
    // Only -5000.0 (a whole amount written with a point) and 0 are readable. The missing key, 0.5
    // and an integer above the signed 64-bit range leave their rows out.
    const Json cierres =
        Json::array({cierre("a", -5000.0), cierre("b", Json(Json::value_t::discarded)), cierre("c", 0.5),
                     cierre("d", Json::parse("18446744073709551615")), cierre("e", 0)});
    servir(estadoConBase(), Json::array(), Json::array(), cierreDe(1500000, cierres));
    CapitalScreen* c = abrir();
    QStringList titulos;
    Lista* filas = lista(c, "cierres");
    for (int i = 0; i < filas->model()->rowCount(); ++i)
        titulos << pintada(filas->model()->index(i, 0)).titulo;
    EXPECT_EQ(titulos, (QStringList{QStringLiteral("1 mar · Faltaron $\u00A05.000"),
                                    QStringLiteral("1 mar · Cuadró exacto")}));

    // The closing reply must also carry a whole difference. A reply without one, or with 2.5,
    // gives the shape error and never reports an exact match.
    for (const Json& respuesta : {Json::object(), Json{{"diferencia", 2.5}}}) {
        SCOPED_TRACE(respuesta.dump());
        // Waiting for the snacks to clear keeps the first pass's message from satisfying the
        // second pass's check.
        ASSERT_TRUE(esperarQue([this] { return snacks().isEmpty(); }));
        server->script("POST", "/capital/cierres", ScriptedReply::json(respuesta, 201));
        clic(c->findChild<QPushButton*>(QStringLiteral("hacerCierre")));
        ASSERT_TRUE(esperarQue([this] { return enPanel<PesosField>("efectivo") != nullptr; }));
        enPanel<PesosField>("efectivo")->setText(QStringLiteral("1500000"));
        clic(confirmar("guardarCierre"));
        ASSERT_TRUE(esperarQue([this] {
            return snacks().contains(QStringLiteral("La respuesta del servidor no tiene la forma esperada."));
        }));
        EXPECT_FALSE(snacks().contains(QStringLiteral("Cierre guardado: Cuadró exacto")));
        // Even when its reply is refused as malformed, the save closes the dialog and the page
        // loads again.
        ASSERT_TRUE(esperarQue([this, c] { return panel() == nullptr && c->datos().has_value(); }));
    }
}

// A salary that is there but cannot be read is not "Sin sueldo configurado": its row is left out
// alone, so the payment dialog never opens empty for it either.
TEST_F(CapitalTest, ASalaryThatCannotBeReadLeavesItsRowOutAlone) {
    // One salary row per case, with the line each one must paint.
    struct Caso {
        const char* id;
        std::optional<Json> sueldo; // none: the key is missing
        const char* linea;          // none: the row is left out
    };
    const Caso casos[] = {
        {"u-entero", Json(650000), "$\u00A0650.000 mensual · sin pagos aún"},
        {"u-con-punto", Json(650000.0), "$\u00A0650.000 mensual · sin pagos aún"},
        {"u-nulo", Json(nullptr), "Sin sueldo configurado (Equipo → Sueldo)"},
        {"u-sin-clave", std::nullopt, "Sin sueldo configurado (Equipo → Sueldo)"},
        {"u-fraccion", Json(2500.5), nullptr},
        {"u-enorme", Json(1e300), nullptr},
        {"u-texto", Json("4 000"), nullptr},
    };
    // Each row differs only in its salary, so any row that is left out is left out because of that
    // value.
    Json sueldos = Json::array();
    for (const Caso& c : casos) {
        Json s{{"id", c.id}, {"nombre", c.id}, {"sueldo_frecuencia", "mensual"}, {"pendiente", false}};
        if (c.sueldo)
            s["sueldo"] = *c.sueldo;
        sueldos.push_back(s);
    }
    servir(estadoConBase(), Json::array(), sueldos);
    CapitalScreen* c = abrir();
    // A row must exist exactly when a line is expected, and then its line must match.
    for (const Caso& k : casos) {
        const QModelIndex i = indice(c, "sueldos", QString::fromLatin1(k.id));
        EXPECT_EQ(i.isValid(), k.linea != nullptr) << k.id;
        if (i.isValid() && k.linea) {
            EXPECT_EQ(pintada(i).lineas.value(0).texto, QString::fromUtf8(k.linea)) << k.id;
        }
    }
}

// The capital state is the page's one record: a figure that is not a whole number of pesos within
// 64 bits refuses it with "Reintentar"; one written with a point is that amount.
TEST_F(CapitalTest, TheStatesFiguresFollowTheAmountRule) {
    Json conPunto = estadoConBase();
    // A whole amount written with a point is read as that amount.
    conPunto["disponible"] = 2500000.0;
    servir(conPunto);
    CapitalScreen* c = abrir();
    EXPECT_EQ(c->findChild<QLabel*>(QStringLiteral("disponible"))->text(),
              QStringLiteral("$\u00A02.500.000"));

    // One past the signed 64-bit maximum, a huge float and a numeric string each make the whole
    // load fail.
    for (const Json& malo : {Json::parse("9223372036854775808"), Json(1e300), Json("2500000")}) {
        SCOPED_TRACE(malo.dump());
        Json estado = estadoConBase();
        estado["disponible"] = malo;
        servir(estado);
        // A fresh screen per case, with a callback that does nothing. `abrir` would wait for data
        // that never loads.
        auto* p = new CapitalScreen([] {});
        nav->open(p);
        EXPECT_EQ(errorDeCarga(p), QStringLiteral("La respuesta del servidor no tiene la forma esperada."));
        EXPECT_FALSE(p->findChild<QLabel*>(QStringLiteral("disponible")));
    }
}

TEST_F(CapitalTest, TheOwnersCountIsCheckedLiveAndSavedWithOneId) {
    Json cierres = Json::array();
    // Twelve closings are served, but the list paints only ten.
    for (int i = 0; i < 12; ++i)
        cierres.push_back(Json{{"id", "c" + std::to_string(i)},
                               {"fecha", "2026-03-01"},
                               {"esperado", 100000},
                               {"contado", 100000},
                               {"en_cuentas", 0},
                               {"diferencia", 0},
                               {"nota", nullptr}});
    servir(estadoConBase(), Json::array(), Json::array(), cierreDe(1500000, cierres));
    CapitalScreen* c = abrir();
    Lista* filas = lista(c, "cierres");
    ASSERT_TRUE(filas);
    EXPECT_EQ(filas->model()->rowCount(), 10);
    EXPECT_EQ(pintada(filas->model()->index(0, 0)).lineas.value(0).texto,
              QStringLiteral("Contó $\u00A0100.000 de $\u00A0100.000"));

    clic(c->findChild<QPushButton*>(QStringLiteral("hacerCierre")));
    ASSERT_TRUE(esperarQue([this] { return enPanel<PesosField>("efectivo") != nullptr; }));
    auto* resultado = enPanel<QWidget>("resultado");
    auto* texto = enPanel<QLabel>("resultadoTexto");
    QPushButton* guardar = confirmar("guardarCierre");
    // An account amount with no cash typed cannot be saved and shows no result.
    enPanel<PesosField>("enCuentas")->setText(QStringLiteral("5000"));
    EXPECT_FALSE(guardar->isEnabled());
    EXPECT_FALSE(resultado->isVisible());
    // The fixture's closing has nothing collected by other means, so that field is absent.
    EXPECT_FALSE(enPanel<QWidget>("otrosMedios")) << "nothing arrived by Nequi or transfer";
    struct Caso {
        const char* efectivo;
        const char* cuentas;
        QString texto;
        bool guardable;
    };
    // Leading zeros make this amount 1007 digits long, and the field refuses it just as it refuses
    // the 20-digit amount.
    const std::string ceros = std::string(1000, '0') + "1500000";
    // Each case types cash plus an account amount, compared with the expected 1500000. For
    // example, 1000000 + 499000 = 1499000 is 1.000 short, 1500000 + 2000 is 2.000 over, and an
    // empty account amount counts as zero.
    const Caso casos[] = {
        {"1500000", "", QStringLiteral("Cuadra exacto"), true},
        {"1000000", "499000",
         QStringLiteral("Faltan $\u00A01.000. Revise si falta registrar un cobro, un préstamo o un gasto."),
         true},
        {"1500000", "2000",
         QStringLiteral("Sobran $\u00A02.000. Revise si falta registrar un cobro, un préstamo o un gasto."),
         true},
        {"9223372036854775807", "1", QStringLiteral("El valor es demasiado grande: revise lo que escribió."),
         false},
        // A field that refuses its amount says so under itself; the result adds nothing.
        {"99999999999999999999", "", QString(), false},
        {ceros.c_str(), "", QString(), false},
    };
    for (const auto& k : casos) {
        SCOPED_TRACE(k.efectivo);
        enPanel<PesosField>("efectivo")->setText(QString::fromLatin1(k.efectivo));
        enPanel<PesosField>("enCuentas")->setText(QString::fromLatin1(k.cuentas));
        EXPECT_EQ(resultado->isVisible(), !k.texto.isEmpty());
        if (!k.texto.isEmpty()) {
            EXPECT_EQ(texto->text(), k.texto);
        }
        EXPECT_EQ(guardar->isEnabled(), k.guardable);
    }
    enPanel<PesosField>("efectivo")->setText(QStringLiteral("1000000"));
    enPanel<PesosField>("enCuentas")->setText(QStringLiteral("499000"));
    enPanel<TextField>("nota")->setText(QStringLiteral(" Nequi al día "));
    // The dropped reply makes the second save a retry, which must repeat the first send's id.
    server->script("POST", "/capital/cierres", ScriptedReply::dropped());
    clic(guardar);
    ASSERT_TRUE(esperarQue(
        [this, guardar] { return server->count("POST", "/capital/cierres") == 1 && guardar->isEnabled(); }));
    clic(guardar);
    ASSERT_TRUE(esperarQue(
        [this] { return snacks().contains(QStringLiteral("Cierre guardado: Faltaron $\u00A01.000")); }));
    const auto envios = server->requests("POST", "/capital/cierres");
    ASSERT_EQ(envios.size(), 2u);
    // Both amounts go as integers, and the note is trimmed.
    EXPECT_EQ(envios[1].json(), (Json{{"id", envios[0].json()["id"]},
                                      {"efectivo", 1000000},
                                      {"enCuentas", 499000},
                                      {"nota", "Nequi al día"}}));
    // Saving reads the closing data again, so the second read is counted.
    EXPECT_TRUE(esperarQue([this] { return server->count("GET", "/capital/cierre") == 2; }));
}

} // namespace
