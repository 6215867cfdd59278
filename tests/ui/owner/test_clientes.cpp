/*
 * Exercises the owner's client screens against a scripted test server: the client list with its
 * search and its route-moving selection mode, the create and edit form, and the client detail with
 * deactivation, reactivation and deletion. The ClientesTest fixture seeds GET /clientes with three
 * clients, one of them inactive and without a route, and GET /rutas with three routes, one of them
 * inactive. FormTest and DetalleTest build on it to open the form or the detail on the navigator.
 * Each test drives widgets by object name, waits for the server to record the expected request,
 * and then checks the target, the JSON body, the texts shown and the busy state.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <stdexcept>

#include "owner_fixture.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/campo_opciones.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/lista.h"
#include "ui/kit/text_field.h"
#include "ui/owner/boton_flotante.h"
#include "ui/owner/cliente_detalle_screen.h"
#include "ui/owner/cliente_form_screen.h"
#include "ui/owner/clientes_screen.h"

using namespace tamarel;
using namespace tamarel::test;
using namespace std::chrono_literals;

namespace {

// Builds a client record shaped as the server sends it. The route defaults to "r-1" and can be
// passed as null for a client with no route. The document is always "123" and the barrio always
// "Belén", which is why list subtitles read "123 · Belén". Phone, address and notes are null.
Json cliente(const char* id, const char* nombre, Json ruta = "r-1", bool activo = true) {
    return Json{{"id", id},
                {"nombre", nombre},
                {"documento", "123"},
                {"telefono", nullptr},
                {"direccion", nullptr},
                {"barrio", "Belén"},
                {"notas", nullptr},
                {"ruta_id", ruta},
                {"activo", activo}};
}

class ClientesTest : public OwnerTest {
protected:
    // The base setup runs first, then the replies are registered, so that they are in place before
    // any screen opens and makes its first read. Route r-1 is the only one with a collector; r-3
    // is inactive.
    void SetUp() override {
        OwnerTest::SetUp();
        // c-3 is built with a null route and activo false, which gives the list one inactive row
        // to check the chip against.
        responder("GET", "/clientes",
                  Json::array({cliente("c-1", "Ana"), cliente("c-2", "Beto"),
                               cliente("c-3", "Caro", nullptr, false)}));
        responder("GET", "/rutas",
                  Json::array({Json{{"id", "r-1"},
                                    {"nombre", "Centro"},
                                    {"activo", true},
                                    {"cobrador_id", "u-1"},
                                    {"cobrador", "Andrés"}},
                               Json{{"id", "r-2"},
                                    {"nombre", "Norte"},
                                    {"activo", true},
                                    {"cobrador_id", nullptr},
                                    {"cobrador", nullptr}},
                               Json{{"id", "r-3"},
                                    {"nombre", "Sur"},
                                    {"activo", false},
                                    {"cobrador_id", nullptr},
                                    {"cobrador", nullptr}}}));
    }

    // Makes a fresh client list the navigator's root and waits until row c-1 exists, which means
    // the first list read has been applied. A timeout only records a failure, and the screen is
    // still returned.
    ClientesScreen* abrirLista() {
        auto* c = new ClientesScreen;
        nav->resetTo(c);
        EXPECT_TRUE(esperarQue([c] { return fila(c, "c-1").isValid(); }));
        return c;
    }
    // Finds the row for a client id in the Lista named "clientes". The index is invalid when the
    // id is absent, and tests use that to prove a client has left the list.
    static QModelIndex fila(QWidget* c, const char* id) {
        return filaDe(c, "clientes", QString::fromLatin1(id));
    }

    // Looks the floating button up by object name. The result is null when the screen has none, so
    // callers check it before they use it.
    QPushButton* flotante(QWidget* screen) {
        return screen->findChild<QPushButton*>(QStringLiteral("botonFlotante"));
    }
};

// Typing a search and pressing Return sends one GET /clientes. The check is the exact target the
// server received.
TEST_F(ClientesTest, SearchGoesOutEncodedWithPlusForSpacesAndBlanksListEverything) {
    ClientesScreen* c = abrirLista();
    auto* campo = c->findChild<TextField*>(QStringLiteral("buscarClientes"));
    ASSERT_TRUE(campo->leadingIcon());
    EXPECT_EQ(campo->leadingIcon()->glyph(), Glyph::search) << "a text field with a search icon";
    struct Caso {
        const char* typed;
        const char* target;
    };
    // Text of only spaces is trimmed to nothing and sends the bare path. Outer spaces are trimmed,
    // the inner space becomes '+', and é and ñ go out as their UTF-8 bytes (é is C3 A9). In the
    // third case '&' and '+' are percent-encoded so the server cannot read them as a separator or
    // as a space.
    const Caso casos[] = {{"   ", "/clientes"},
                          {" José Muñoz ", "/clientes?q=Jos%C3%A9+Mu%C3%B1oz"},
                          {"a&b+c", "/clientes?q=a%26b%2Bc"}};
    for (const auto& caso : casos) {
        // Clearing the log first makes "count == 1" refer only to the request of this case.
        server->clearRequests();
        campo->setText(QString::fromUtf8(caso.typed));
        QTest::keyClick(campo->edit(), Qt::Key_Return);
        ASSERT_TRUE(esperarQue([this] { return server->count("GET", "/clientes") == 1; })) << caso.typed;
        EXPECT_EQ(server->requests("GET", "/clientes").front().target, caso.target);
    }
}

// "Cambiar ruta" and "Cancelar" stand in the middle of the search field's height, in both modes.
TEST_F(ClientesTest, TheSearchRowsButtonsAreCentredOnTheFieldsOutline) {
    // The fixture widgets are laid out before any position is measured; otherwise the geometry
    // would still be unsettled.
    ClientesScreen* c = abrirLista();
    vueltas();
    auto* campo = c->findChild<TextField*>(QStringLiteral("buscarClientes"));
    ASSERT_TRUE(campo);
    // Gives a widget's vertical centre in the screen's coordinates, so buttons and the field are
    // compared on the same axis.
    auto centro = [c](QWidget* w) { return w->mapTo(c, w->rect().center()).y(); };
    // The outline is what the eye sees as the field; the room above it is the label's.
    const int contorno = campo->mapTo(c, QPoint(0, kAireEtiquetaFlotante)).y() +
                         (campo->edit()->parentWidget()->height() - kAireEtiquetaFlotante) / 2;
    // Both modes are checked because the row swaps its button: "cambiarRuta" in normal mode,
    // "cancelarSeleccion" while selecting.
    for (bool seleccion : {false, true}) {
        SCOPED_TRACE(seleccion);
        c->cambiarModo(seleccion);
        vueltas();
        QWidget* boton = c->findChild<QWidget*>(seleccion ? QStringLiteral("cancelarSeleccion")
                                                          : QStringLiteral("cambiarRuta"));
        ASSERT_TRUE(boton && boton->isVisible());
        // One pixel of slack allows for the integer halving in the outline centre.
        EXPECT_NEAR(centro(boton), contorno, 1);
    }
}

// In a small window the floating button covers no row and no scroll bar: the list keeps room for it.
TEST_F(ClientesTest, TheFloatingButtonCoversNoRowAndNoScrollBar) {
    // Thirty rows overflow an 800x600 window, so the list scrolls and its vertical scroll bar is
    // shown.
    Json muchos = Json::array();
    for (int i = 0; i < 30; ++i)
        muchos.push_back(cliente(("c-" + std::to_string(i)).c_str(), "Ana"));
    responder("GET", "/clientes", muchos);
    // The window is resized before the screen opens, so the first layout already has the small
    // size.
    nav->window()->resize(800, 600);
    ClientesScreen* c = abrirLista();
    vueltas();
    auto* area = c->findChild<QScrollArea*>();
    QPushButton* boton = flotante(c);
    ASSERT_TRUE(area && boton && boton->isVisible());
    // The button's rectangle is mapped into screen coordinates, the same space the viewport and
    // the scroll bar are mapped into below.
    const QRect enPantalla(boton->mapTo(c, QPoint(0, 0)), boton->size());
    for (QWidget* w :
         {static_cast<QWidget*>(area->viewport()), static_cast<QWidget*>(area->verticalScrollBar())}) {
        // Each widget must be visible, or a hidden scroll bar would pass the overlap check without
        // proving anything.
        ASSERT_TRUE(w->isVisible()) << w->metaObject()->className();
        EXPECT_FALSE(QRect(w->mapTo(c, QPoint(0, 0)), w->size()).intersects(enPantalla))
            << w->metaObject()->className();
    }
}

// In normal mode the inactive client c-3 carries an "Inactivo" chip and active rows carry none.
// The subtitle joins document and barrio with a middle dot.
TEST_F(ClientesTest, InactiveChipShowsOnlyInTheNormalMode) {
    ClientesScreen* c = abrirLista();
    EXPECT_EQ(pintada(fila(c, "c-3")).etiqueta, QStringLiteral("Inactivo"));
    EXPECT_EQ(pintada(fila(c, "c-1")).etiqueta, QString());
    EXPECT_EQ(pintada(fila(c, "c-1")).lineas.value(0).texto, QStringLiteral("123 · Belén"));
    EXPECT_EQ(pintada(fila(c, "c-3")).marca, FilaLista::Marca::ninguna);
    EXPECT_EQ(pintada(fila(c, "c-1")).inicio, FilaLista::Inicio::avatar);
    EXPECT_TRUE(c->findChild<Lista*>(QStringLiteral("clientes"))->divisores())
        << "thin dividers between rows";
    // In selection mode the chip is dropped and each row shows an unchecked mark instead, while
    // title and subtitle stay the same.
    c->cambiarModo(true);
    EXPECT_EQ(pintada(fila(c, "c-3")).etiqueta, QString());
    EXPECT_EQ(pintada(fila(c, "c-3")).marca, FilaLista::Marca::sinMarcar);
    // A check box row: the name and the subtitle, no avatar.
    EXPECT_EQ(pintada(fila(c, "c-1")).inicio, FilaLista::Inicio::ninguno);
    EXPECT_EQ(pintada(fila(c, "c-1")).titulo, QStringLiteral("Ana"));
    EXPECT_EQ(pintada(fila(c, "c-1")).lineas.value(0).texto, QStringLiteral("123 · Belén"));
}

// In selection mode, Space on the current row and a tap both toggle the mark, and no detail opens.
// In normal mode a tap opens that client's detail.
TEST_F(ClientesTest, ATapOpensTheClientAndInTheSelectionModeChecksIt) {
    ClientesScreen* c = abrirLista();
    c->cambiarModo(true);
    auto* lista = c->findChild<Lista*>(QStringLiteral("clientes"));
    lista->setFocus();
    lista->setCurrentIndex(fila(c, "c-2"));
    QTest::keyClick(lista, Qt::Key_Space);
    EXPECT_EQ(c->seleccion(), QStringList{"c-2"});
    EXPECT_EQ(pintada(fila(c, "c-2")).marca, FilaLista::Marca::marcada);
    // The check state is also exposed through Qt::CheckStateRole, not only drawn.
    EXPECT_EQ(fila(c, "c-2").data(Qt::CheckStateRole).toInt(), Qt::Checked) << "a screen reader hears it";
    // A second toggle on c-2 unchecks it. The navigator top is still the list, so the tap opened
    // nothing.
    tocarFila(c, "clientes", QStringLiteral("c-2"));
    EXPECT_EQ(c->seleccion(), QStringList());
    EXPECT_EQ(pintada(fila(c, "c-2")).marca, FilaLista::Marca::sinMarcar);
    EXPECT_EQ(nav->top(), c);

    c->cambiarModo(false);
    // The detail reads the client's credits when it opens, so an empty credit list is registered
    // before the tap.
    responder("GET", "/creditos", Json::array());
    tocarFila(c, "clientes", QStringLiteral("c-2"));
    ASSERT_TRUE(esperarQue([this] { return qobject_cast<ClienteDetalleScreen*>(nav->top()) != nullptr; }));
    EXPECT_EQ(owner::comoTexto(qobject_cast<ClienteDetalleScreen*>(nav->top())->cliente(), "id"),
              QStringLiteral("c-2"));
}

// "Cambiar ruta" enters selection mode. The floating button stays disabled with a prompt until a
// client is chosen, and then shows the count.
TEST_F(ClientesTest, SelectionKeepsTheOrderChosenAndMovesToNoRoute) {
    ClientesScreen* c = abrirLista();
    clic(c->findChild<QPushButton*>(QStringLiteral("cambiarRuta")));
    EXPECT_EQ(flotante(c)->text(), QStringLiteral("Elija los clientes"));
    EXPECT_FALSE(flotante(c)->isEnabled());
    tocarFila(c, "clientes", QStringLiteral("c-2"));
    tocarFila(c, "clientes", QStringLiteral("c-1"));
    // The selection keeps tap order: c-2 was tapped before c-1, and that order is also the order
    // of "ids" in the request.
    EXPECT_EQ(c->seleccion(), (QStringList{"c-2", "c-1"}));
    EXPECT_EQ(flotante(c)->text(), QStringLiteral("Pasar 2 a otra ruta"));

    responder("POST", "/clientes/mover", Json{{"movidos", 2}});
    clic(flotante(c));
    // The route panel offers "no route" and the active routes. Inactive r-3 must not be offered.
    ASSERT_TRUE(esperarQue([this] { return enPanel<QWidget>("sinRuta") != nullptr; }));
    EXPECT_TRUE(enPanel<QWidget>("ruta-r-2"));
    EXPECT_FALSE(enPanel<QWidget>("ruta-r-3")) << "inactive routes are not offered";
    QTest::mouseClick(enPanel<QWidget>("sinRuta"), Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return server->count("POST", "/clientes/mover") == 1; }));
    // Choosing "sinRuta" sends rutaId as null.
    EXPECT_EQ(server->requests("POST", "/clientes/mover").front().json(),
              (Json{{"ids", {"c-2", "c-1"}}, {"rutaId", nullptr}}));
    // After a successful move the screen leaves selection mode. The snack reports the "movidos"
    // count from the reply.
    ASSERT_TRUE(esperarQue([c] { return !c->seleccionando(); }));
    EXPECT_TRUE(esperarQue(
        [this] { return snacks().contains(QStringLiteral("2 cliente(s) pasados, con sus créditos")); }));
}

// retener holds the move's reply until soltar, which keeps the screen busy long enough to try a
// second move.
TEST_F(ClientesTest, AMoveInFlightCannotLeaveTwiceAndAFailureKeepsTheChoice) {
    ClientesScreen* c = abrirLista();
    c->cambiarModo(true);
    c->alternar(QStringLiteral("c-1"));
    retener("POST", "/clientes/mover", Response::error(409, "x", "No se pudo mover."));
    ejecutar(c, c->mover());
    ASSERT_TRUE(esperarQue([this] { return enPanel<QWidget>("ruta-r-2") != nullptr; }));
    QTest::mouseClick(enPanel<QWidget>("ruta-r-2"), Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return server->count("POST", "/clientes/mover") == 1; }));
    // While the reply is held the screen reports busy and the floating button is off.
    EXPECT_TRUE(c->ocupado());
    EXPECT_FALSE(flotante(c)->isEnabled());
    // Asking for a move again during the held request must open no route panel, so no second POST
    // can start.
    ejecutar(c, c->mover());
    vueltas();
    EXPECT_FALSE(panel()) << "no second route choice while the first move is unanswered";
    soltar();
    ASSERT_TRUE(esperarQue([c] { return !c->ocupado(); }));
    // After release, the only request sent carries the first choice, r-2.
    EXPECT_EQ(server->requests("POST", "/clientes/mover").front().json()["rutaId"], "r-2");
    EXPECT_EQ(server->count("POST", "/clientes/mover"), 1);
    // The 409 reply leaves the selection as it was, so the owner can try again; the server's
    // message is shown.
    EXPECT_EQ(c->seleccion(), QStringList{"c-1"});
    EXPECT_TRUE(esperarQue([this] { return snacks().contains(QStringLiteral("No se pudo mover.")); }));
}

// The count of the reply is read as every server number is: a whole number, 2.0 included; any
// other value is the reply error, never printed as it came. The move happened either way, so the
// list is read again.
TEST_F(ClientesTest, TheMovedCountIsReadByTheServerNumberRule) {
    struct Caso {
        const char* nombre;
        Json respuesta;
        const char* mensaje;
    };
    const QString error = QStringLiteral("La respuesta del servidor no tiene la forma esperada.");
    // "fuera de 64 bits" is 2^64-1, beyond the signed 64-bit range. "2.0" is a whole number
    // written with a point and is accepted; "2.5" is not a whole number and is rejected.
    const Caso casos[] = {
        {"entero", Json{{"movidos", 2}}, "2 cliente(s) pasados, con sus créditos"},
        {"con punto", Json::parse(R"({"movidos": 2.0})"), "2 cliente(s) pasados, con sus créditos"},
        {"sin cifra", Json::object(), nullptr},
        {"nulo", Json{{"movidos", nullptr}}, nullptr},
        {"texto", Json{{"movidos", "dos"}}, nullptr},
        {"fuera de 64 bits", Json::parse(R"({"movidos": 18446744073709551615})"), nullptr},
        {"fracción", Json::parse(R"({"movidos": 2.5})"), nullptr},
    };
    ClientesScreen* c = abrirLista();
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nombre);
        // The route is replaced on each pass, so each case answers with its own body.
        server->route("POST", "/clientes/mover",
                      [r = k.respuesta](const Request&) { return Response::json(r); });
        // The read count is taken before the move, so a later increase proves that this case read
        // the list again.
        const int lecturas = server->count("GET", "/clientes");
        // Selection mode is entered again on every pass, since each finished move, whether it
        // succeeds or fails, leaves it.
        c->cambiarModo(true);
        c->alternar(QStringLiteral("c-1"));
        ejecutar(c, c->mover());
        ASSERT_TRUE(esperarQue([this] { return enPanel<QWidget>("ruta-r-2") != nullptr; }));
        QTest::mouseClick(enPanel<QWidget>("ruta-r-2"), Qt::LeftButton);
        // The wait needs both conditions, not busy and out of selection mode, for every case,
        // including the malformed replies.
        ASSERT_TRUE(esperarQue([c] { return !c->ocupado() && !c->seleccionando(); }));
        const QString esperado = k.mensaje ? QString::fromUtf8(k.mensaje) : error;
        EXPECT_TRUE(esperarQue([&] { return snacks().contains(esperado); }))
            << snacks().join(QStringLiteral(" | ")).toStdString();
        // Any moved-count snack seen so far must start with "2 ", so a malformed value is never
        // printed as a count.
        for (const QString& t : snacks())
            EXPECT_FALSE(t.contains(QStringLiteral("cliente(s) pasados")) &&
                         !t.startsWith(QStringLiteral("2 ")))
                << t.toStdString();
        EXPECT_TRUE(esperarQue([&] { return server->count("GET", "/clientes") > lecturas; }));
        ASSERT_TRUE(esperarQue([c] { return !c->ocupado(); }));
    }
}

// A move whose answer never came may have landed: the choice is let go and the list is read again,
// so the same clients are not sent twice before the owner sees where they are.
TEST_F(ClientesTest, AMoveWithoutAnswerLetsTheChoiceGoAndReadsTheListAgain) {
    // The dropped reply ends the request with no answer at all, unlike the 409 of the held-move
    // test, which keeps the selection.
    ClientesScreen* c = abrirLista();
    c->cambiarModo(true);
    c->alternar(QStringLiteral("c-1"));
    server->script("POST", "/clientes/mover", ScriptedReply::dropped());
    const int lecturas = server->count("GET", "/clientes");
    ejecutar(c, c->mover());
    ASSERT_TRUE(esperarQue([this] { return enPanel<QWidget>("ruta-r-2") != nullptr; }));
    QTest::mouseClick(enPanel<QWidget>("ruta-r-2"), Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return server->count("POST", "/clientes/mover") == 1; }));
    ASSERT_TRUE(esperarQue([c] { return !c->ocupado(); }));
    // Unlike a refused move, the choice is let go here.
    EXPECT_FALSE(c->seleccionando());
    EXPECT_TRUE(esperarQue([this] {
        return snacks().contains(
            QStringLiteral("Sin conexión con el servidor. Revise internet e intente de nuevo."));
    }));
    // The list read count must grow past the snapshot: the list is read again to show where the
    // clients ended up.
    EXPECT_TRUE(esperarQue([&] { return server->count("GET", "/clientes") > lecturas; }));
}

class FormTest : public ClientesTest {
protected:
    // Opens the form for a new client (nullopt) or for an edit (a record), then waits until the
    // routes have been read. A timeout throws, because gtest's ASSERT macros can only be used in
    // functions returning void.
    ClienteFormScreen* abrirForm(std::optional<Json> c) {
        if (nav->depth() == 0)
            nav->open(new Screen); // the form is pushed over another page, as in the program
        auto* f = new ClienteFormScreen(std::move(c));
        nav->open(f);
        // Until the reply is applied the chooser holds only what the form knew. A message still
        // showing from an earlier form says nothing about this one: wait for this form's read.
        if (!esperarQue([f] { return f->rutasLeidas(); }))
            throw std::runtime_error("the routes never loaded");
        return f;
    }
    // Sets the text of the TextField with that object name. A wrong name gives a null pointer, not
    // a failed check.
    void escribir(QWidget* f, const char* campo, const QString& texto) {
        f->findChild<TextField*>(QString::fromLatin1(campo))->setText(texto);
    }
};

// A dropped first save and a second accepted save must send the same body, including the same
// client id.
TEST_F(FormTest, ANewClientKeepsOneIdAcrossRetriesAndSendsNullsForEmptyFields) {
    ClienteFormScreen* f = abrirForm(std::nullopt);
    // The surrounding spaces are trimmed from the name in the body.
    escribir(f, "nombre", QStringLiteral("  Nora Patiño "));
    escribir(f, "telefono", QStringLiteral("300 111"));
    auto* combo = f->findChild<QComboBox*>(QStringLiteral("ruta"));
    // Three entries: "no route", Centro and Norte. The inactive route Sur is not listed.
    ASSERT_TRUE(esperarQue([combo] { return combo->count() == 3; })) << "Sin ruta, Centro, Norte";
    // A route with a collector shows the route name and the collector's name joined by a middle
    // dot.
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Centro · Andrés"));
    combo->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, so the signal is sent by hand as a user's pick
    // would send it. Index 2 is Norte, route r-2.
    emit combo->activated(2);
    server->script("POST", "/clientes", ScriptedReply::dropped());
    clic(f->findChild<QPushButton*>(QStringLiteral("guardar")));
    // After the dropped reply the form leaves its saving state, so "guardar" can be pressed again.
    ASSERT_TRUE(esperarQue([f] { return !f->guardando(); }));
    responder("POST", "/clientes", Json::object(), 201);
    // Read before the accepted save: the form closes and is deleted once the server says yes.
    const std::string id = f->idNuevo().toStdString();
    clic(f->findChild<QPushButton*>(QStringLiteral("guardar")));
    ASSERT_TRUE(esperarQue([this] { return server->count("POST", "/clientes") == 2; }));
    const auto envios = server->requests("POST", "/clientes");
    const Json esperado{{"id", id},
                        {"nombre", "Nora Patiño"},
                        {"documento", nullptr},
                        {"telefono", "300 111"},
                        {"direccion", nullptr},
                        {"barrio", nullptr},
                        {"notas", nullptr},
                        {"rutaId", "r-2"}};
    // Fields left empty go out as null, not as empty strings.
    EXPECT_EQ(envios[0].json(), esperado);
    EXPECT_EQ(envios[1].json(), esperado) << "the retry reuses the id";
}

// A name made only of spaces counts as empty: a message is shown and no POST is sent.
TEST_F(FormTest, ANameOfSpacesSendsNothing) {
    ClienteFormScreen* f = abrirForm(std::nullopt);
    escribir(f, "nombre", QStringLiteral("   "));
    clic(f->findChild<QPushButton*>(QStringLiteral("guardar")));
    EXPECT_TRUE(
        esperarQue([this] { return snacks().contains(QStringLiteral("El nombre es obligatorio.")); }));
    EXPECT_EQ(server->count("POST", "/clientes"), 0);
}

// A pasted document is refused whole, never cut and sent: "Guardar" waits until the field is fixed.
TEST_F(FormTest, AnOverlongFieldKeepsGuardarOffUntilItIsFixed) {
    ClienteFormScreen* f = abrirForm(std::nullopt);
    escribir(f, "nombre", QStringLiteral("Nora"));
    auto* guardar = f->findChild<QPushButton*>(QStringLiteral("guardar"));
    ASSERT_TRUE(guardar->isEnabled());
    // A 100000-character address is far over the accepted length.
    const QString documento(100'000, QLatin1Char('x'));
    escribir(f, "direccion", documento);
    // The field keeps the whole text; it is not truncated to fit.
    EXPECT_EQ(f->findChild<TextField*>(QStringLiteral("direccion"))->text().size(), documento.size());
    EXPECT_FALSE(guardar->isEnabled());
    // Clicking the disabled button must send nothing.
    clic(guardar);
    escribir(f, "direccion", QStringLiteral("Calle 5"));
    // A short address turns "guardar" back on, and still no POST has been sent.
    EXPECT_TRUE(guardar->isEnabled());
    EXPECT_EQ(server->count("POST", "/clientes"), 0);
}

// Editing a client whose route is inactive, whose route list failed, or whose route is not in the
// list must still send that route id unchanged.
TEST_F(FormTest, AnEditKeepsTheClientsRouteEvenWhenTheListCannotShowIt) {
    struct Caso {
        const char* nombre;
        std::function<void()> rutas;
        const char* ruta;
        const char* id;
        const char* destino; // the PATCH's path as sent, the id encoded
    };
    // The second case also uses an id with a space, a slash and ñ. The slash becomes %2F so the id
    // stays one path segment, the space becomes %20, and ñ becomes its UTF-8 bytes.
    const Caso casos[] = {
        {"inactive route", [] {}, "r-3", "c-1", "/clientes/c-1"},
        {"route list failed",
         [this] { server->script("GET", "/rutas", ScriptedReply::error(500, "x", "Sin rutas.")); }, "r-1",
         "c 1/ñ", "/clientes/c%201%2F%C3%B1"},
        {"route missing from the list", [] {}, "r-9", "c-1", "/clientes/c-1"},
    };
    for (const auto& c : casos) {
        // This runs the case's route setup, which makes the route read fail for the second case.
        c.rutas();
        server->clearRequests();
        // A new form opens for each case; the form from the previous case closed after its save.
        ClienteFormScreen* f = abrirForm(cliente(c.id, "Ana", c.ruta));
        auto* combo = f->findChild<QComboBox*>(QStringLiteral("ruta"));
        // The chooser's current data is still the stored route id even when no listed route
        // matches it.
        EXPECT_EQ(combo->currentData().toString(), QString::fromLatin1(c.ruta)) << c.nombre;
        // Clearing the document must send null for it.
        escribir(f, "documento", QString());
        // The server logs requests under the unencoded path, while target keeps the bytes as sent.
        const std::string path = std::string("/clientes/") + c.id;
        responder("PATCH", path, Json::object());
        clic(f->findChild<QPushButton*>(QStringLiteral("guardar")));
        ASSERT_TRUE(esperarQue([&] { return server->count("PATCH", path) == 1; })) << c.nombre;
        EXPECT_EQ(server->requests("PATCH", path).front().target, c.destino) << c.nombre;
        const Json body = server->requests("PATCH", path).front().json();
        EXPECT_EQ(body["rutaId"], c.ruta) << c.nombre;
        EXPECT_TRUE(body["documento"].is_null()) << c.nombre;
        // Seven keys: the six text fields and rutaId. An edit sends no id in the body.
        EXPECT_EQ(body.size(), 7u);
        // A successful save closes the form.
        EXPECT_TRUE(esperarQue([this, f] { return nav->top() != f; })) << c.nombre;
    }
}

// A record with texts far longer than any screen shows (a hostile or broken server).
Json clienteLargo() {
    // Each text field becomes 5000 copies of its key's first letter followed by "fin", so any part
    // that was cut off is easy to detect.
    Json c = cliente("c-9", "");
    for (const char* key : {"nombre", "documento", "direccion", "barrio", "notas"})
        c[key] = std::string(5000, key[0]) + "fin";
    return c;
}

// The form shows stored long texts cut with an ellipsis, but a save sends the untouched ones back
// in full.
TEST_F(FormTest, LongStoredTextsShowCutAndGoBackWholeUnlessEdited) {
    const Json largo = clienteLargo();
    ClienteFormScreen* f = abrirForm(largo);
    // Each single-line field holds at most kTextoMostradoMaximo characters and ends with "…".
    for (const char* key : {"nombre", "documento", "direccion", "barrio"}) {
        const QString shown = f->findChild<TextField*>(QString::fromLatin1(key))->text();
        EXPECT_LE(shown.size(), kTextoMostradoMaximo) << key;
        EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << key;
    }
    EXPECT_LE(f->findChild<QPlainTextEdit*>(QStringLiteral("notas"))->toPlainText().size(),
              kTextoMostradoMaximo);

    // Only the barrio is edited, so it is the only field whose value changes.
    escribir(f, "barrio", QStringLiteral("Centro"));
    responder("PATCH", "/clientes/c-9", Json::object());
    clic(f->findChild<QPushButton*>(QStringLiteral("guardar")));
    ASSERT_TRUE(esperarQue([this] { return server->count("PATCH", "/clientes/c-9") == 1; }));
    const Json body = server->requests("PATCH", "/clientes/c-9").front().json();
    // Untouched fields go back exactly as stored, not as the cut text that was shown.
    for (const char* key : {"nombre", "documento", "direccion", "notas"})
        EXPECT_EQ(body[key], largo[key]) << key << ": untouched, sent back whole";
    EXPECT_EQ(body["barrio"], "Centro");
}

// The list row and the detail both cut long texts for display, while the detail's record keeps the
// full values.
TEST_F(ClientesTest, LongStoredTextsReachTheListAndTheDetailCut) {
    responder("GET", "/clientes", Json::array({clienteLargo()}));
    // The list is opened by hand because abrirLista waits for a c-1 row, which this reply does not
    // contain.
    auto* c = new ClientesScreen;
    nav->resetTo(c);
    ASSERT_TRUE(esperarQue([c] { return fila(c, "c-9").isValid(); }));
    EXPECT_LE(pintada(fila(c, "c-9")).titulo.size(), kTextoMostradoMaximo);
    EXPECT_LE(pintada(fila(c, "c-9")).lineas.value(0).texto.size(), kTextoMostradoMaximo);

    responder("GET", "/creditos", Json::array());
    auto* d = new ClienteDetalleScreen(clienteLargo());
    nav->open(d);
    vueltas();
    EXPECT_LE(d->appBar()->title().size(), kTextoMostradoMaximo);
    // Every label in the detail is cut, not only the app bar title.
    for (QLabel* l : d->findChildren<QLabel*>())
        EXPECT_LE(l->text().size(), kTextoMostradoMaximo) << l->text().left(20).toStdString();
    EXPECT_EQ(d->cliente(), clienteLargo()) << "the record keeps the whole texts";
}

// The route chooser and the notes box carry their own labels, so no separate QLabel may show the
// same text.
TEST_F(FormTest, TheRouteAndTheNotesFloatTheirLabelsInTheOutlineAsTheOtherFields) {
    ClienteFormScreen* f = abrirForm(cliente("c-1", "Ana"));
    auto* ruta = f->findChild<CampoOpciones*>(QStringLiteral("ruta"));
    ASSERT_TRUE(ruta);
    EXPECT_EQ(ruta->etiqueta(), QStringLiteral("Ruta"));
    auto* notas = f->findChild<CampoNotas*>();
    ASSERT_TRUE(notas);
    EXPECT_EQ(notas->etiqueta(), QStringLiteral("Notas (referencias, negocio, etc.)"));
    // The notes editor inside CampoNotas keeps the object name "notas", which other tests use to
    // find it.
    EXPECT_EQ(notas->editor()->objectName(), QStringLiteral("notas"));
    for (QLabel* l : f->findChildren<QLabel*>())
        EXPECT_TRUE(l->text() != ruta->etiqueta() && l->text() != notas->etiqueta())
            << "a label above the box";
}

class DetalleTest : public ClientesTest {
protected:
    // Registers an empty credit list before opening, since the detail reads credits on open, then
    // lays the screen out once.
    ClienteDetalleScreen* abrirDetalle(Json c) {
        responder("GET", "/creditos", Json::array());
        auto* d = new ClienteDetalleScreen(std::move(c));
        nav->open(d);
        vueltas();
        return d;
    }
};

// The delete button turns on only for ELIMINAR in capitals. Surrounding spaces are accepted;
// lowercase, a trailing period and empty text are refused.
TEST_F(DetalleTest, DeleteIsEnabledOnlyForTheExactWord) {
    ClienteDetalleScreen* d = abrirDetalle(cliente("c 1/ñ", "Ana"));
    ejecutar(d, d->eliminar());
    ASSERT_TRUE(esperarQue([this] { return enPanel<TextField>("confirmacion") != nullptr; }));
    auto* campo = enPanel<TextField>("confirmacion");
    auto* boton = enPanel<QPushButton>("confirmarEliminar");
    for (const auto& [texto, activo] : {std::pair{"eliminar", false}, std::pair{"ELIMINAR.", false},
                                        std::pair{"  ELIMINAR ", true}, std::pair{"", false}}) {
        campo->setText(QString::fromLatin1(texto));
        EXPECT_EQ(boton->isEnabled(), activo) << texto;
    }
    campo->setText(QStringLiteral("ELIMINAR"));
    // The reply is registered under the unencoded path. The check below shows that the request
    // went out with the id percent-encoded.
    responder("POST", "/clientes/c 1/ñ/eliminar", Json::object());
    clic(boton);
    ASSERT_TRUE(esperarQue([this] { return server->count("POST", "/clientes/c 1/ñ/eliminar") == 1; }));
    EXPECT_EQ(server->requests("POST", "/clientes/c 1/ñ/eliminar").front().target,
              "/clientes/c%201%2F%C3%B1/eliminar");
    // The body carries the confirmation word typed in the panel.
    EXPECT_EQ(server->requests("POST", "/clientes/c 1/ñ/eliminar").front().json(),
              (Json{{"confirmacion", "ELIMINAR"}}));
}

// Deleting the client opened from the list: the confirmation shows, the detail goes, and the list is
// read again without the client.
TEST_F(ClientesTest, ADeletedClientLeavesTheDetailAndTheListReloadsWithoutIt) {
    ClientesScreen* c = abrirLista();
    responder("GET", "/creditos", Json::array());
    tocarFila(c, "clientes", QStringLiteral("c-1"));
    ASSERT_TRUE(esperarQue([this] { return qobject_cast<ClienteDetalleScreen*>(nav->top()) != nullptr; }));
    auto* d = qobject_cast<ClienteDetalleScreen*>(nav->top());
    responder("POST", "/clientes/c-1/eliminar", Json::object());
    // The second list reply no longer has c-1, so the reread after the delete shows it gone.
    responder("GET", "/clientes",
              Json::array({cliente("c-2", "Beto"), cliente("c-3", "Caro", nullptr, false)}));
    // The count is taken just before the delete, so exactly one reread can be checked against it.
    const int lecturas = server->count("GET", "/clientes");
    ejecutar(d, d->eliminar());
    ASSERT_TRUE(esperarQue([this] { return enPanel<TextField>("confirmacion") != nullptr; }));
    enPanel<TextField>("confirmacion")->setText(QStringLiteral("ELIMINAR"));
    clic(enPanel<QPushButton>("confirmarEliminar"));
    // The wait ends back on the list, with c-2 present and c-1 gone.
    ASSERT_TRUE(
        esperarQue([&] { return nav->top() == c && fila(c, "c-2").isValid() && !fila(c, "c-1").isValid(); }));
    EXPECT_TRUE(snacks().contains(QStringLiteral("Cliente eliminado")));
    EXPECT_EQ(server->count("GET", "/clientes"), lecturas + 1);
}

// Only the owner role gets the delete entry, and a direct call to eliminar also opens nothing for
// any other role or when no one is signed in.
TEST_F(DetalleTest, OnlyTheOwnerSeesDeleteAndANoRoleUserSeesNone) {
    struct Caso {
        const char* usuario; // empty: nobody signed in
        bool eliminar;
    };
    for (const auto& c :
         {Caso{"dueno", true}, Caso{"cobrador", false}, Caso{"socio", false}, Caso{"", false}}) {
        // An empty name stands for no session, so the user is reset instead of signing in.
        if (*c.usuario)
            entrarComo(c.usuario);
        else
            s->usuario.reset();
        ClienteDetalleScreen* d = abrirDetalle(cliente("c-1", "Ana"));
        EXPECT_EQ(entradas(d->menu()).contains(QStringLiteral("Eliminar cliente")), c.eliminar) << c.usuario;
        // The screen's own guard is tested, not only the hidden menu entry: calling eliminar
        // directly must open no panel for non-owners.
        ejecutar(d, d->eliminar());
        vueltas();
        if (!c.eliminar)
            EXPECT_FALSE(panel()) << c.usuario;
        else if (panel())
            panel()->dismiss();
        vueltas();
    }
}

TEST_F(DetalleTest, ReactivatingBringsBackTheNewCreditButtonInPlace) {
    ClienteDetalleScreen* d = abrirDetalle(cliente("c-3", "Caro", nullptr, false));
    EXPECT_TRUE(d->findChild<QWidget*>(QStringLiteral("clienteDesactivado")));
    // isVisibleTo(d) checks the button is hidden within the screen, whether or not the window is
    // shown.
    EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("nuevoCredito"))->isVisibleTo(d));
    // The PATCH reply is the updated record, which the screen takes as its new client.
    responder("PATCH", "/clientes/c-3", cliente("c-3", "Caro", nullptr, true));
    clic(d->findChild<QPushButton*>(QStringLiteral("reactivar")));
    ASSERT_TRUE(esperarQue([d] { return owner::booleano(d->cliente(), "activo") == true; }));
    // Reactivating sends only activo true.
    EXPECT_EQ(server->requests("PATCH", "/clientes/c-3").front().json(), (Json{{"activo", true}}));
    EXPECT_FALSE(d->findChild<QWidget*>(QStringLiteral("clienteDesactivado")));
    EXPECT_TRUE(d->findChild<QPushButton*>(QStringLiteral("nuevoCredito"))->isVisibleTo(d));
}

// While a deactivation or a delete waits for the server, the screen is busy: edit and new credit
// are off and editing opens no form; all come back after the reply.
TEST_F(DetalleTest, WhileTheClientsStateChangesNothingStartsFromIt) {
    // Each step confirms the dialog that the action opens.
    auto confirmarCon = [this](const QString& boton) {
        ASSERT_TRUE(esperarQue([this] { return panel() != nullptr; }));
        // Only the delete dialog has a confirmation field, so the word is typed only when that
        // field exists.
        if (auto* campo = enPanel<TextField>("confirmacion"))
            campo->setText(QStringLiteral("ELIMINAR"));
        for (QPushButton* b : panel()->findChildren<QPushButton*>())
            if (b->text() == boton)
                clic(b);
    };
    struct Caso {
        const char* nombre;
        const char* metodo;
        const char* ruta;
        std::function<void(ClienteDetalleScreen*)> iniciar;
    };
    const Caso casos[] = {{"deactivation", "PATCH", "/clientes/c-1",
                           [&](ClienteDetalleScreen* d) {
                               ejecutar(d, d->cambiarActivo(false));
                               confirmarCon(QStringLiteral("Desactivar"));
                           }},
                          {"delete", "POST", "/clientes/c-1/eliminar", [&](ClienteDetalleScreen* d) {
                               ejecutar(d, d->eliminar());
                               confirmarCon(QStringLiteral("Eliminar cliente"));
                           }}};
    for (const Caso& c : casos) {
        ClienteDetalleScreen* d = abrirDetalle(cliente("c-1", "Ana"));
        // The handler waits on a shared atomic flag that the test sets. The shared pointer keeps
        // the flag alive inside the route's copy of the lambda.
        auto suelto = std::make_shared<std::atomic<bool>>(false);
        server->route(c.metodo, c.ruta, [suelto](const Request&) {
            // Waits at most 6000 × 10 ms, sixty seconds, then answers 409 even if the flag was
            // never set.
            for (int i = 0; i < 6000 && !*suelto; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return Response::error(409, "x", "No se pudo.");
        });
        server->clearRequests();
        c.iniciar(d);
        ASSERT_TRUE(esperarQue([&] { return server->count(c.metodo, c.ruta) == 1; })) << c.nombre;
        EXPECT_TRUE(d->ocupado()) << c.nombre;
        EXPECT_FALSE(d->findChild<QToolButton*>(QStringLiteral("editarCliente"))->isEnabled()) << c.nombre;
        EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("nuevoCredito"))->isEnabled()) << c.nombre;
        // Asking to edit while busy must leave the detail on top.
        ejecutar(d, d->editar());
        vueltas();
        EXPECT_EQ(nav->top(), d) << c.nombre << ": no form opens meanwhile";
        *suelto = true;
        ASSERT_TRUE(esperarQue([d] { return !d->ocupado(); })) << c.nombre;
        EXPECT_TRUE(d->findChild<QToolButton*>(QStringLiteral("editarCliente"))->isEnabled()) << c.nombre;
        EXPECT_TRUE(d->findChild<QPushButton*>(QStringLiteral("nuevoCredito"))->isEnabled()) << c.nombre;
    }
}

// A name containing markup shows literally, and every label is plain text. A refused deactivation
// keeps the record active and clears the busy state.
TEST_F(DetalleTest, ARefusedDeactivationKeepsTheRecordAndItsTextsArePlain) {
    ClienteDetalleScreen* d = abrirDetalle(cliente("c-1", "<b>Ana</b>"));
    EXPECT_EQ(d->appBar()->title(), QStringLiteral("<b>Ana</b>"));
    for (QLabel* l : d->findChildren<QLabel*>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
    // The 409 reply carries the server's message, which the snack shows.
    responder("PATCH", "/clientes/c-1",
              Json{{"error", "credito-activo"}, {"message", "Tiene un crédito activo."}}, 409);
    ejecutar(d, d->cambiarActivo(false));
    ASSERT_TRUE(esperarQue([this] { return panel() != nullptr; }));
    for (QPushButton* b : panel()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Desactivar"))
            clic(b);
    EXPECT_TRUE(esperarQue([this] { return snacks().contains(QStringLiteral("Tiene un crédito activo.")); }));
    // The refusal leaves the stored record active.
    EXPECT_EQ(owner::booleano(d->cliente(), "activo"), true);
    EXPECT_FALSE(d->ocupado());
}

// A credit whose row would show a figure the server did not send is left out alone; the rest show.
// At 800x600 a client with a few credits fits: the credits take only their rows' height, so the page
// has nothing to scroll and the rows stand right under their title.
TEST_F(DetalleTest, AFewCreditsTakeTheirRowsHeightAndThePageDoesNotScroll) {
    // Two identical active credits, differing only by id.
    Json creditos = Json::array();
    for (const char* id : {"k-1", "k-2"})
        creditos.push_back(Json{{"id", id},
                                {"estado", "activo"},
                                {"metodo", "flat"},
                                {"capital", 100000},
                                {"total", 120000},
                                {"tasa_bps", 2000},
                                {"num_cuotas", 24},
                                {"frecuencia", "daily"},
                                {"fecha_inicio", "2026-03-01"}});
    // An 800x600 window leaves room for two credit rows without scrolling.
    nav->window()->resize(800, 600);
    auto* d = new ClienteDetalleScreen(cliente("c-1", "Ana"));
    responder("GET", "/creditos", creditos);
    nav->open(d);
    ASSERT_TRUE(esperarQue([d] { return filaDe(d, "creditos", QStringLiteral("k-2")).isValid(); }));
    vueltas();
    auto comprobar = [d] {
        auto* lista = d->findChild<Lista*>(QStringLiteral("creditos"));
        auto* caja = d->findChild<QWidget*>(QStringLiteral("creditosCliente"));
        auto* area = d->findChild<QScrollArea*>(QStringLiteral("paginaCliente"));
        ASSERT_TRUE(lista && caja && area);
        // The list is exactly two rows high, each row of PintorFila::altura(1).
        EXPECT_EQ(lista->height(), 2 * PintorFila::altura(1));
        EXPECT_EQ(lista->mapTo(caja, QPoint(0, 0)).y(), 0) << "the rows stand right under their title";
        // A scroll bar maximum of 0 means the page has nothing to scroll.
        EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
    };
    comprobar();
    // A changed record rebuilds the page around the same credits, as an edit does.
    Json cambiado = cliente("c-1", "Ana");
    cambiado["telefono"] = "3001234567";
    responder("PATCH", "/clientes/c-1", cambiado);
    // The PATCH reply returns the changed record, so the page is rebuilt around it.
    ejecutar(d, d->cambiarActivo(true));
    ASSERT_TRUE(esperarQue([d] { return owner::comoTexto(d->cliente(), "telefono") == "3001234567"; }));
    vueltas();
    SCOPED_TRACE("rebuilt");
    comprobar();
}

TEST_F(DetalleTest, ACreditWhoseFigureCannotBeReadIsLeftOutOfTheListAlone) {
    // Fields shared by every credit case; each case then replaces or drops one key.
    const Json base{
        {"estado", "activo"}, {"metodo", "flat"}, {"capital", 100000},     {"total", 120000},
        {"tasa_bps", 2000},   {"num_cuotas", 24}, {"frecuencia", "daily"}, {"fecha_inicio", "2026-03-01"}};
    struct Caso {
        const char* id;
        const char* clave;
        std::optional<Json> valor; // none: the key is dropped
        const char* titulo;        // none: the row is left out
    };
    // Titles show the capital and the total as pesos, with a non-breaking space and dot thousands
    // separators: 100000 reads "$ 100.000". Whole values written with a point, such as 5000.0, are
    // shown. A fraction, a text, a missing key, or a total like 1e300 hides that row; a null rate
    // still shows.
    const Caso casos[] = {
        {"k-entero", "capital", Json(100000), "$\u00A0100.000 → $\u00A0120.000"},
        {"k-con-punto", "capital", Json(5000.0), "$\u00A05.000 → $\u00A0120.000"},
        {"k-fraccion", "capital", Json(2500.5), nullptr},
        {"k-texto", "capital", Json("4 000"), nullptr},
        {"k-sin-capital", "capital", std::nullopt, nullptr},
        {"k-total-enorme", "total", Json(1e300), nullptr},
        {"k-sin-total", "total", std::nullopt, nullptr},
        {"k-tasa-nula", "tasa_bps", Json(nullptr), "$\u00A0100.000 → $\u00A0120.000"},
        {"k-tasa-fraccion", "tasa_bps", Json(0.5), nullptr},
        {"k-cuotas-texto", "num_cuotas", Json("24"), nullptr},
    };
    Json creditos = Json::array();
    for (const Caso& c : casos) {
        Json k{{"id", c.id}};
        // The id is set first and the base keys are merged in, then the case's key is replaced or
        // dropped.
        k.update(base);
        if (c.valor)
            k[c.clave] = *c.valor;
        else
            k.erase(c.clave);
        creditos.push_back(k);
    }
    // An interest-only credit shows no total: it needs none.
    Json quieto{{"id", "k-quieto"}};
    quieto.update(base);
    quieto["metodo"] = "quieto";
    quieto.erase("total");
    quieto["num_cuotas"] = nullptr;
    creditos.push_back(quieto);

    auto* d = new ClienteDetalleScreen(cliente("c-1", "Ana"));
    responder("GET", "/creditos", creditos);
    nav->open(d);
    // A k-entero row means the credit reply has been applied, so absent rows below are real
    // omissions.
    ASSERT_TRUE(esperarQue([d] { return filaDe(d, "creditos", QStringLiteral("k-entero")).isValid(); }));
    for (const Caso& c : casos) {
        const QModelIndex fila = filaDe(d, "creditos", QString::fromLatin1(c.id));
        // A row exists exactly when the case expects a title; the other credits stay listed.
        EXPECT_EQ(fila.isValid(), c.titulo != nullptr) << c.id;
        if (fila.isValid() && c.titulo) {
            EXPECT_EQ(pintada(fila).titulo, QString::fromUtf8(c.titulo)) << c.id;
        }
    }
    const QModelIndex q = filaDe(d, "creditos", QStringLiteral("k-quieto"));
    ASSERT_TRUE(q.isValid());
    EXPECT_EQ(pintada(q).titulo, QStringLiteral("$\u00A0100.000"));
}

} // namespace
