/*
 * Checks the owner's team screen against the fake server of the owner fixture. `SetUp` serves
 * three users and four routes and answers every route or user write with a canned body. Each test
 * opens a fresh `EquipoScreen` through `nav` and waits for its data. It then reads the painted
 * rows of the two `Lista` widgets and opens their menus and choosers by real mouse clicks. It
 * fills the modal panel that opens and finally compares the exact writes the server recorded
 * (method, raw encoded target, body) and the snack messages shown. Looping tests clear the
 * recorded requests before each case and pop the screen after it.
 */
#include "support/async_test.h"
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "owner_fixture.h"
#include "ui/kit/campo_opciones.h"
#include "ui/kit/format.h"
#include "ui/kit/lista.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/widgets.h"
#include "ui/owner/equipo_screen.h"

using namespace tamarel;
using namespace tamarel::test;

namespace {

// Three users: the owner, an active collector and an inactive one. The active collector's id holds
// a space, a slash and an ñ, so expected targets show its percent-encoded form (`u%201%2F%C3%B1`).
// His name holds tag-like text that must come back literally, as `Luis <b>Ríos</b>`. Only he has a
// salary, 1300000 paid quincenal.
Json usuarios() {
    return Json::array({Json{{"id", "u-dueno"},
                             {"nombre", "Rosa"},
                             {"usuario", "dueno"},
                             {"rol", "dueno"},
                             {"activo", true},
                             {"sueldo", nullptr},
                             {"sueldo_frecuencia", nullptr}},
                        Json{{"id", "u 1/ñ"},
                             {"nombre", "Luis <b>Ríos</b>"},
                             {"usuario", "luis"},
                             {"rol", "cobrador"},
                             {"activo", true},
                             {"sueldo", 1300000},
                             {"sueldo_frecuencia", "quincenal"}},
                        Json{{"id", "u-3"},
                             {"nombre", "Pedro"},
                             {"usuario", "pedro"},
                             {"rol", "cobrador"},
                             {"activo", false},
                             {"sueldo", nullptr},
                             {"sueldo_frecuencia", nullptr}}});
}

// Four routes served with the inactive one first, so the expected order r 1/ñ, r-2, r-4, r-3 shows
// active routes first in served order, then inactive ones. r-4's collector is the inactive u-3.
// r-2 is the only active route with no collector, which makes it the default pick in the
// new-collector dialog.
Json rutas() {
    return Json::array(
        {Json{{"id", "r-3"}, {"nombre", "Sur"}, {"activo", false}, {"cobrador_id", nullptr}},
         Json{{"id", "r 1/ñ"}, {"nombre", "Centro"}, {"activo", true}, {"cobrador_id", "u 1/ñ"}},
         Json{{"id", "r-2"}, {"nombre", "Norte"}, {"activo", true}, {"cobrador_id", nullptr}},
         Json{{"id", "r-4"}, {"nombre", "Oriente"}, {"activo", true}, {"cobrador_id", "u-3"}}});
}

// Fixture shared by every test here; the helpers below act on the server, `nav` and modal panel
// state that `OwnerTest` provides.
class EquipoTest : public OwnerTest {
protected:
    // The base setup must run first so `server` exists. The patterns `/rutas(/.*)?` and
    // `/usuarios(/.*)?` match both the collection and any sub-path, so every POST or PATCH
    // succeeds unless a test scripts an error. User writes answer with id `u-nuevo`, the id the
    // new-collector test later expects in `PATCH /usuarios/u-nuevo`. Tests replace the GET answers
    // with `responder` before calling `abrir`.
    void SetUp() override {
        OwnerTest::SetUp();
        responder("GET", "/usuarios", usuarios());
        responder("GET", "/rutas", rutas());
        for (const char* metodo : {"POST", "PATCH"}) {
            server->route(metodo, "/rutas(/.*)?",
                          [](const Request&) { return Response::json(Json::object()); });
            server->route(metodo, "/usuarios(/.*)?", [](const Request&) {
                return Response::json(Json{{"id", "u-nuevo"}});
            });
        }
    }

    // Opens a new screen and polls until `datos()` holds a value. The check is EXPECT, not ASSERT,
    // so the screen is returned even when loading timed out.
    EquipoScreen* abrir() {
        auto* e = new EquipoScreen;
        nav->open(e);
        EXPECT_TRUE(esperarQue([e] { return e->datos().has_value(); }));
        return e;
    }
    // The route's or the collector's row, by the record's id.
    static FilaLista lo(Lista* l, const QString& id) { return pintada(filaDe(l, id)); }
    // Reads the `RolLista::clave` role of column 0 for each model row, in display order. A null
    // list yields an empty list, because `l` is tested inside the loop condition.
    static QStringList claves(Lista* l) {
        QStringList c;
        for (int i = 0; l && i < l->model()->rowCount(); ++i)
            c << l->model()->index(i, 0).data(RolLista::clave).toString();
        return c;
    }
    // Clicks the row's menu button or its chooser and gives the popup that opens.
    QMenu* abrirEn(Lista* l, const QString& id, bool elector = false) {
        const QModelIndex i = filaDe(l, id);
        // An empty rect means the row has no such control, for example a collector row seen by the
        // socio role. The helper then returns null without clicking.
        const QRect r = elector ? l->rectElector(i) : l->rectAccion(i);
        if (r.isEmpty())
            return nullptr;
        l->scrollTo(i);
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
        QMenu* m = nullptr;
        // Polls until the active popup is a `QMenu`. The poll result is ignored, so on timeout `m`
        // stays null and callers see null.
        esperarQue([&] { return (m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; });
        return m;
    }
    QMenu* menu(EquipoScreen* e, const QString& id, const char* nombre) {
        // The list is chosen from the expected menu name: `menuRuta` means routes, any other name
        // means collectors.
        Lista* l =
            QLatin1String(nombre) == QLatin1String("menuRuta") ? e->listaRutas() : e->listaCobradores();
        QMenu* m = abrirEn(l, id);
        // Verifies that the popup that opened is the named menu. A null menu passes, so `tocar`
        // and `entradasDe` can report the failure themselves.
        EXPECT_TRUE(!m || m->objectName() == QLatin1String(nombre));
        return m;
    }
    // The entries of the menu that opens, and the menu closed again.
    QStringList entradasDe(EquipoScreen* e, const QString& id, const char* nombre) {
        QMenu* m = menu(e, id, nombre);
        if (!m)
            return {};
        QStringList t = entradas(m);
        // Closed so the next step does not start while this popup is still open and taking the
        // mouse.
        m->close();
        return t;
    }
    // Clicks an entry where the menu shows it.
    static bool tocar(QMenu* m, const QString& texto) {
        if (!m)
            return false;
        for (QAction* a : m->actions())
            if (a->text() == texto) {
                // Clicks at the centre of the entry's geometry, as a user would, instead of
                // triggering the action directly. A null menu or no entry with exactly this text
                // gives false, so callers wrap the call in ASSERT_TRUE.
                QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
                return true;
            }
        return false;
    }
    // Finds a visible button with exactly this text inside the current modal panel. It gives null
    // when no panel is open or no button matches.
    QPushButton* botonPanel(const QString& texto) const {
        if (ModalPanel* p = panel())
            for (QPushButton* b : p->findChildren<QPushButton*>())
                if (b->isVisible() && b->text() == texto)
                    return b;
        return nullptr;
    }
    // The writes sent, as method, raw target and body.
    std::vector<std::string> escrituras() const {
        std::vector<std::string> w;
        // `rfind` from position 0 is a prefix test, so login traffic under `/auth` and every GET
        // are left out. The raw `target` is used, so expectations carry the percent-encoded ids.
        for (const auto& r : server->requests())
            if (r.method != "GET" && r.path.rfind("/auth", 0) != 0)
                w.push_back(r.method + " " + r.target + " " + r.body);
        return w;
    }
    // The number of list reloads; the new-collector test uses a rise in it to tell the list was
    // fetched again after a user was created.
    int lecturas() const { return server->count("GET", "/usuarios"); }
};

TEST_F(EquipoTest, ListsActiveRoutesFirstWithChoosersAndTheCollectorsWithTheirSalary) {
    EquipoScreen* e = abrir();
    QWidget* c = e->vista()->contenido();
    Lista* rutas = e->listaRutas();
    ASSERT_TRUE(rutas);
    // Active routes come first, in the order served; the inactive r-3 moves to the end.
    EXPECT_EQ(claves(rutas), (QStringList{"r 1/ñ", "r-2", "r-4", "r-3"}));
    EXPECT_EQ(lo(rutas, QStringLiteral("r 1/ñ")).elector, QStringLiteral("Luis <b>Ríos</b>"));
    // r-4's stored collector is the inactive u-3, so its chooser falls back to the owner label.
    EXPECT_EQ(lo(rutas, QStringLiteral("r-4")).elector, QStringLiteral("Sin cobrador (usted)"))
        << "a route whose collector is inactive shows the owner";
    // An inactive route gets no chooser; instead its first line reads `Desactivada` and the row is
    // drawn dimmed.
    EXPECT_TRUE(lo(rutas, QStringLiteral("r-3")).elector.isEmpty());
    EXPECT_EQ(lo(rutas, QStringLiteral("r-3")).lineas.value(0).texto, QStringLiteral("Desactivada"));
    EXPECT_TRUE(lo(rutas, QStringLiteral("r-3")).apagada);

    QMenu* elector = abrirEn(rutas, QStringLiteral("r 1/ñ"), true);
    ASSERT_TRUE(elector);
    // Pedro is left out because he is inactive. The entry at index 1 is checked because it matches
    // the route's current collector.
    EXPECT_EQ(entradas(elector), (QStringList{"Sin cobrador (usted)", "Luis <b>Ríos</b>"}))
        << "only active collectors are offered";
    EXPECT_TRUE(elector->actions().at(1)->isChecked());
    elector->close();
    // The menu's middle entry follows the route's state: Activar for r-3, which is inactive, and
    // Desactivar for r-2, which is active.
    EXPECT_EQ(entradasDe(e, QStringLiteral("r-3"), "menuRuta"),
              (QStringList{"Renombrar", "Activar ruta", "Eliminar ruta"}));
    EXPECT_EQ(entradasDe(e, QStringLiteral("r-2"), "menuRuta"),
              (QStringList{"Renombrar", "Desactivar ruta", "Eliminar ruta"}));

    Lista* cobradores = e->listaCobradores();
    ASSERT_TRUE(cobradores);
    // The user with role dueno never gets a row.
    EXPECT_EQ(claves(cobradores), (QStringList{"u 1/ñ", "u-3"})) << "the owner is not listed";
    EXPECT_EQ(lo(cobradores, QStringLiteral("u 1/ñ")).lineas.value(0).texto,
              QStringLiteral("luis · sueldo ") + pesos(1300000) + QStringLiteral(" quincenal"));
    EXPECT_EQ(lo(cobradores, QStringLiteral("u-3")).lineas.value(0).texto,
              QStringLiteral("pedro · inactivo"));
    EXPECT_TRUE(lo(cobradores, QStringLiteral("u-3")).apagada);
    // An inactive collector's menu offers Activar in place of a deactivate entry.
    EXPECT_EQ(entradasDe(e, QStringLiteral("u-3"), "menuCobrador"),
              (QStringList{"Editar nombre o usuario", "Sueldo", "Cambiar clave", "Activar"}));
    // The owner can add collectors; `OtherRolesAndWorkingAloneSeeLess` checks that this button is
    // absent for other roles.
    EXPECT_TRUE(c->findChild<QPushButton*>(QStringLiteral("equipoCobrador")));
}

// A salary that is there but cannot be read is no "no salary": its collector's row is left out
// alone, so neither the subtitle nor the salary dialog (opened from the row) can say there is none.
TEST_F(EquipoTest, ASalaryThatCannotBeReadLeavesItsCollectorOutAlone) {
    struct Caso {
        const char* id;
        std::optional<Json> sueldo; // none: the key is missing
        const char* subtitulo;      // none: the row is left out
    };
    // Integers and whole floats show the same formatted salary. Null and a missing key show only
    // the login name. A fraction, a huge float, a string and an integer parsed past the signed
    // 64-bit range each drop just their own row. No user carries `sueldo_frecuencia`, so `mensual`
    // in the expected subtitles is the screen's default.
    const Caso casos[] = {
        {"u-entero", Json(1300000), "u-entero · sueldo $\u00A01.300.000 mensual"},
        {"u-con-punto", Json(1300000.0), "u-con-punto · sueldo $\u00A01.300.000 mensual"},
        {"u-nulo", Json(nullptr), "u-nulo"},
        {"u-sin-clave", std::nullopt, "u-sin-clave"},
        {"u-fraccion", Json(2500.5), nullptr},
        {"u-enorme", Json(1e300), nullptr},
        {"u-texto", Json("4 000"), nullptr},
        {"u-mas-de-64-bits", Json::parse("9223372036854775808"), nullptr},
    };
    Json lista = Json::array();
    for (const Caso& c : casos) {
        Json u{{"id", c.id}, {"nombre", c.id}, {"usuario", c.id}, {"rol", "cobrador"}, {"activo", true}};
        if (c.sueldo)
            u["sueldo"] = *c.sueldo;
        lista.push_back(u);
    }
    // Replaces the fixture's user list before the screen is opened, so only these eight users are
    // read.
    responder("GET", "/usuarios", lista);
    EquipoScreen* e = abrir();
    Lista* cobradores = e->listaCobradores();
    ASSERT_TRUE(cobradores);
    QStringList mostrados;
    for (const Caso& c : casos) {
        if (!c.subtitulo)
            continue;
        mostrados << QString::fromLatin1(c.id);
        EXPECT_EQ(lo(cobradores, QString::fromLatin1(c.id)).lineas.value(0).texto,
                  QString::fromUtf8(c.subtitulo))
            << c.id;
    }
    EXPECT_EQ(claves(cobradores), mostrados);
    // The widget named `ayudaCobradores` must stay absent even though some rows were dropped.
    EXPECT_FALSE(e->vista()->contenido()->findChild<QWidget*>(QStringLiteral("ayudaCobradores")));
}

// The rows' marks start where the headings above them do, on the page's one edge.
TEST_F(EquipoTest, TheRowsStartAtTheHeadingsEdge) {
    EquipoScreen* e = abrir();
    for (const auto& [titulo, nombre] :
         {std::pair{"Rutas", "rutas"}, std::pair{"Cobradores", "cobradores"}}) {
        SCOPED_TRACE(nombre);
        QLabel* encabezado = nullptr;
        // If several labels carry the heading text, the last one found is used.
        for (QLabel* l : e->findChildren<QLabel*>())
            if (l->text() == QString::fromLatin1(titulo))
                encabezado = l;
        auto* lista = e->findChild<Lista*>(QString::fromLatin1(nombre));
        ASSERT_TRUE(encabezado && lista);
        QWidget* pagina = encabezado->parentWidget();
        const QImage imagen = lista->viewport()->grab().toImage();
        // `tintaEn` gives the bounds of the drawn pixels inside the first row's rect, taken from a
        // grab of the viewport.
        const QRect tinta = tintaEn(imagen, lista->visualRect(lista->model()->index(0, 0)));
        ASSERT_FALSE(tinta.isEmpty());
        // A mark's glyph keeps a little room of its own inside its square (up to a quarter of it);
        // a row inset from the edge starts 20 pixels or more past it.
        EXPECT_NEAR(lista->viewport()->mapTo(pagina, tinta.topLeft()).x(),
                    encabezado->mapTo(pagina, QPoint(0, 0)).x(), 7);
    }
}

TEST_F(EquipoTest, OtherRolesAndWorkingAloneSeeLess) {
    // As socio, the route menu lacks Eliminar, there is no add-collector button, and collector
    // rows have no action button (an empty rect).
    entrarComo("socio");
    EquipoScreen* e = abrir();
    QWidget* c = e->vista()->contenido();
    EXPECT_EQ(entradasDe(e, QStringLiteral("r-2"), "menuRuta"),
              (QStringList{"Renombrar", "Desactivar ruta"}));
    EXPECT_FALSE(c->findChild<QPushButton*>(QStringLiteral("equipoCobrador")));
    EXPECT_TRUE(
        e->listaCobradores()->rectAccion(filaDe(e->listaCobradores(), QStringLiteral("u-3"))).isEmpty());

    // The mode is saved with `true` and the save is run to completion before a second screen
    // opens. That screen has no route choosers, no collector list and no add button.
    test::runTask(s->guardarModo(true));
    EquipoScreen* solo = abrir();
    QWidget* cs = solo->vista()->contenido();
    EXPECT_TRUE(lo(solo->listaRutas(), QStringLiteral("r-2")).elector.isEmpty());
    EXPECT_FALSE(solo->listaCobradores());
    EXPECT_FALSE(cs->findChild<QPushButton*>(QStringLiteral("equipoCobrador")));
}

TEST_F(EquipoTest, TheRouteChooserReadsWholeAndChoosingWhatItShowsSendsNothing) {
    EquipoScreen* e = abrir();
    Lista* rutas = e->listaRutas();
    // "Sin cobrador (usted)" at the chooser's width of 180 and in a wider one.
    const QModelIndex norte = filaDe(rutas, QStringLiteral("r-2"));
    // The chooser's width equals `EquipoScreen::kAnchoSelector`.
    EXPECT_EQ(rutas->rectElector(norte).width(), EquipoScreen::kAnchoSelector);
    for (int ancho : {EquipoScreen::kAnchoSelector, 260}) {
        FilaLista f = lo(rutas, QStringLiteral("r-2"));
        ASSERT_EQ(f.elector, QStringLiteral("Sin cobrador (usted)"));
        f.anchoElector = ancho;
        // `textosCortados` gives the texts that would be shortened at the row's width. An empty
        // list means the owner label fits whole at the chooser width of 180 and at 260.
        EXPECT_EQ(PintorFila::textosCortados(f, rutas->visualRect(norte).width()), QStringList{}) << ancho;
    }

    struct Caso {
        const char* ruta;
        const char* elige;
    };
    // Each case picks the label the chooser already shows. For r-4 that label is the owner, even
    // though the server stores u-3, and still nothing may be sent.
    for (const Caso& c : {Caso{"r 1/ñ", "Luis <b>Ríos</b>"}, Caso{"r-2", "Sin cobrador (usted)"},
                          Caso{"r-4", "Sin cobrador (usted)"}}) {
        SCOPED_TRACE(c.ruta);
        ASSERT_TRUE(tocar(abrirEn(rutas, QString::fromUtf8(c.ruta), true), QString::fromUtf8(c.elige)));
        // Waits for the chooser popup to close, so `ocupado()` is read after the choice was
        // handled.
        ASSERT_TRUE(esperarQue([] { return QApplication::activePopupWidget() == nullptr; }));
        EXPECT_FALSE(e->ocupado()) << "nothing went out";
    }
    // Another collector is sent, and it is the only write.
    ASSERT_TRUE(tocar(abrirEn(rutas, QStringLiteral("r-2"), true), QStringLiteral("Luis <b>Ríos</b>")));
    ASSERT_TRUE(esperarQue([&] { return !escrituras().empty() && !e->ocupado(); }));
    // Assigning Luis to r-2 is a real change, so it produces exactly one PATCH carrying his raw id
    // in the body.
    EXPECT_EQ(escrituras(), std::vector<std::string>{R"(PATCH /rutas/r-2 {"cobradorId":"u 1/ñ"})"});
}

TEST_F(EquipoTest, EveryCommandSendsItsEncodedPathAndBody) {
    struct Caso {
        const char* nombre;
        std::function<void(EquipoScreen*)> hacer;
        std::string escritura;
        const char* mensaje; // none: no message
    };
    // The one-line questions: Enter in the field sends nothing, only the button does.
    auto escribir = [this](const QString& texto, const QString& boton) {
        ASSERT_TRUE(esperarQue([&] { return enPanel<TextField>("texto") != nullptr; }));
        enPanel<TextField>("texto")->setText(texto);
        QTest::keyClick(enPanel<TextField>("texto")->edit(), Qt::Key_Return);
        vueltas();
        EXPECT_TRUE(escrituras().empty()) << "Enter sent the question";
        ASSERT_TRUE(panel());
        clic(botonPanel(boton));
    };
    auto elegirEn = [this](EquipoScreen* e, const char* fila, const char* nombre, const char* entrada) {
        ASSERT_TRUE(tocar(menu(e, QString::fromUtf8(fila), nombre), QString::fromUtf8(entrada)));
    };
    auto confirmarCon = [this](const char* boton) {
        ASSERT_TRUE(esperarQue([&] { return botonPanel(QString::fromUtf8(boton)) != nullptr; }));
        clic(botonPanel(QString::fromUtf8(boton)));
    };
    const std::vector<Caso> casos = {
        {"new route",
         [&](EquipoScreen* e) {
             clic(e->vista()->contenido()->findChild<QPushButton*>(QStringLiteral("equipoRuta")));
             // Surrounding spaces are trimmed, so the body carries `Barrio Sur`.
             escribir(QStringLiteral("  Barrio Sur "), QStringLiteral("Aceptar"));
         },
         R"(POST /rutas {"nombre":"Barrio Sur"})", nullptr},
        {"rename",
         [&](EquipoScreen* e) {
             elegirEn(e, "r 1/ñ", "menuRuta", "Renombrar");
             ASSERT_TRUE(esperarQue([&] { return enPanel<TextField>("texto") != nullptr; }));
             // The rename field opens holding the route's current name.
             EXPECT_EQ(enPanel<TextField>("texto")->text(), QStringLiteral("Centro"));
             escribir(QStringLiteral("Centro 2"), QStringLiteral("Aceptar"));
         },
         R"(PATCH /rutas/r%201%2F%C3%B1 {"nombre":"Centro 2"})", nullptr},
        {"deactivate route",
         [&](EquipoScreen* e) {
             elegirEn(e, "r 1/ñ", "menuRuta", "Desactivar ruta");
             confirmarCon("Desactivar");
         },
         R"(PATCH /rutas/r%201%2F%C3%B1 {"activo":false})", "Ruta desactivada"},
        {"activate route", [&](EquipoScreen* e) { elegirEn(e, "r-3", "menuRuta", "Activar ruta"); },
         R"(PATCH /rutas/r-3 {"activo":true})", "Ruta activada. Asígnele un cobrador."},
        {"delete route",
         [&](EquipoScreen* e) {
             elegirEn(e, "r-3", "menuRuta", "Eliminar ruta");
             confirmarCon("Eliminar");
         },
         R"(POST /rutas/r-3/eliminar {"confirmacion":"ELIMINAR"})", "Ruta eliminada"},
        {"assign",
         [&](EquipoScreen* e) {
             ASSERT_TRUE(tocar(abrirEn(e->listaRutas(), QStringLiteral("r-2"), true),
                               QStringLiteral("Luis <b>Ríos</b>")));
         },
         R"(PATCH /rutas/r-2 {"cobradorId":"u 1/ñ"})", nullptr},
        {"unassign",
         [&](EquipoScreen* e) {
             ASSERT_TRUE(tocar(abrirEn(e->listaRutas(), QStringLiteral("r 1/ñ"), true),
                               QStringLiteral("Sin cobrador (usted)")));
         },
         R"(PATCH /rutas/r%201%2F%C3%B1 {"cobradorId":null})", nullptr},
        {"salary",
         [&](EquipoScreen* e) {
             elegirEn(e, "u-3", "menuCobrador", "Sueldo");
             ASSERT_TRUE(esperarQue([&] { return enPanel<PesosField>("sueldo") != nullptr; }));
             // A collector with no salary gets no Quitar sueldo button.
             EXPECT_FALSE(botonPanel(QStringLiteral("Quitar sueldo"))) << "nothing to remove";
             enPanel<PesosField>("sueldo")->setText(QStringLiteral("900000"));
             enPanel<SegmentedChoice>("frecuenciaSueldo")->button(QStringLiteral("quincenal"))->click();
             confirmarCon("Guardar");
         },
         R"(PATCH /usuarios/u-3 {"sueldo":900000,"sueldoFrecuencia":"quincenal"})", "Sueldo guardado"},
        {"salary removed",
         [&](EquipoScreen* e) {
             elegirEn(e, "u 1/ñ", "menuCobrador", "Sueldo");
             ASSERT_TRUE(esperarQue([&] { return enPanel<PesosField>("sueldo") != nullptr; }));
             EXPECT_EQ(enPanel<PesosField>("sueldo")->monto(), 1300000);
             // Removing the salary sends `null` for it but keeps the stored frequency, quincenal.
             confirmarCon("Quitar sueldo");
         },
         R"(PATCH /usuarios/u%201%2F%C3%B1 {"sueldo":null,"sueldoFrecuencia":"quincenal"})",
         "Sueldo quitado"},
        {"new password, hidden and as typed",
         [&](EquipoScreen* e) {
             elegirEn(e, "u-3", "menuCobrador", "Cambiar clave");
             ASSERT_TRUE(esperarQue([&] { return enPanel<TextField>("texto") != nullptr; }));
             EXPECT_EQ(enPanel<TextField>("texto")->edit()->echoMode(), QLineEdit::Password);
             // The 8-character minimum counts spaces: `corta78 ` (8 characters) enables Aceptar,
             // `corta78` (7) disables it. The password is sent untrimmed, as typed.
             enPanel<TextField>("texto")->setText(QStringLiteral("corta78 "));
             EXPECT_TRUE(botonPanel(QStringLiteral("Aceptar"))->isEnabled());
             enPanel<TextField>("texto")->setText(QStringLiteral("corta78"));
             EXPECT_FALSE(botonPanel(QStringLiteral("Aceptar"))->isEnabled());
             escribir(QStringLiteral(" clave 123 "), QStringLiteral("Aceptar"));
         },
         R"(PATCH /usuarios/u-3 {"clave":" clave 123 "})",
         "Clave cambiada. Sus sesiones abiertas se cerraron."},
        {"activate collector", [&](EquipoScreen* e) { elegirEn(e, "u-3", "menuCobrador", "Activar"); },
         R"(PATCH /usuarios/u-3 {"activo":true})", nullptr},
        {"deactivate collector",
         [&](EquipoScreen* e) { elegirEn(e, "u 1/ñ", "menuCobrador", "Desactivar (cierra sus sesiones)"); },
         R"(PATCH /usuarios/u%201%2F%C3%B1 {"activo":false})", nullptr},
        {"edit sends only what changed",
         [&](EquipoScreen* e) {
             elegirEn(e, "u-3", "menuCobrador", "Editar nombre o usuario");
             ASSERT_TRUE(esperarQue([&] { return enPanel<TextField>("usuario") != nullptr; }));
             // The login name is trimmed. The name was left unchanged, so only `usuario` appears
             // in the body.
             enPanel<TextField>("usuario")->setText(QStringLiteral(" Pedro.Gil "));
             confirmarCon("Guardar");
         },
         R"(PATCH /usuarios/u-3 {"usuario":"Pedro.Gil"})", "Datos guardados"},
    };
    // Each case starts from cleared requests and a fresh screen. It waits until exactly one write
    // exists and the panel has closed, then pops the screen so the next case starts clean.
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        server->clearRequests();
        EquipoScreen* e = abrir();
        caso.hacer(e);
        ASSERT_TRUE(esperarQue([&] { return escrituras().size() == 1 && panel() == nullptr; }));
        EXPECT_EQ(escrituras()[0], caso.escritura);
        if (caso.mensaje) {
            EXPECT_TRUE(esperarQue([&] { return snacks().contains(QString::fromUtf8(caso.mensaje)); }));
        }
        nav->pop();
    }
}

// The rename field shows a long stored name cut; left as it opened it sends the name whole, never
// the cut one; edited, it sends what was typed.
TEST_F(EquipoTest, ALongRouteNameShowsCutAndGoesBackWholeUnlessEdited) {
    // A 300000-character name. The field must show it shortened by `acotarTexto` while still
    // counting as valid.
    const std::string largo(300'000, 'N');
    Json lista = rutas();
    // Index 1 is the route `r 1/ñ`.
    lista[1]["nombre"] = largo;
    responder("GET", "/rutas", lista);
    // The empty string means "leave the field as it opened"; the second pass types a new name.
    for (const QString& escrito : {QString(), QStringLiteral("Centro 2")}) {
        SCOPED_TRACE(escrito.toStdString());
        server->clearRequests();
        EquipoScreen* e = abrir();
        ASSERT_TRUE(tocar(menu(e, QStringLiteral("r 1/ñ"), "menuRuta"), QStringLiteral("Renombrar")));
        ASSERT_TRUE(esperarQue([&] { return enPanel<TextField>("texto") != nullptr; }));
        TextField* campo = enPanel<TextField>("texto");
        EXPECT_EQ(campo->text(), acotarTexto(QString::fromStdString(largo)));
        EXPECT_TRUE(campo->valido());
        if (!escrito.isEmpty())
            campo->setText(escrito);
        clic(botonPanel(QStringLiteral("Aceptar")));
        // `server->count` and `requests` match on the decoded path, unlike `escrituras`, which
        // reports the raw target.
        ASSERT_TRUE(
            esperarQue([&] { return server->count("PATCH", "/rutas/r 1/ñ") == 1 && panel() == nullptr; }));
        EXPECT_EQ(server->requests("PATCH", "/rutas/r 1/ñ")[0].json()["nombre"],
                  escrito.isEmpty() ? largo : escrito.toStdString());
        nav->pop();
    }
}

TEST_F(EquipoTest, AnEmptySalaryIsRefusedAndNothingIsSent) {
    EquipoScreen* e = abrir();
    ASSERT_TRUE(tocar(menu(e, QStringLiteral("u-3"), "menuCobrador"), QStringLiteral("Sueldo")));
    ASSERT_TRUE(esperarQue([&] { return botonPanel(QStringLiteral("Guardar")) != nullptr; }));
    // Guardar with an empty salary field must show the prompt snack, send nothing and leave the
    // dialog open.
    clic(botonPanel(QStringLiteral("Guardar")));
    ASSERT_TRUE(
        esperarQue([&] { return snacks().contains(QStringLiteral("Escriba el valor del sueldo.")); }));
    EXPECT_TRUE(escrituras().empty());
    EXPECT_TRUE(panel()) << "the dialog stays open";
}

TEST_F(EquipoTest, AFailedAssignmentPutsTheChooserBackToTheServersValue) {
    EquipoScreen* e = abrir();
    // The route fails with a 409 after a 300 ms delay, so the busy state can be observed right
    // after the click.
    server->script("PATCH", "/rutas/r 1/ñ", ScriptedReply::error(409, "x", "No se pudo."));
    server->delay("PATCH", "/rutas/r 1/ñ", std::chrono::milliseconds(300));
    ASSERT_TRUE(tocar(abrirEn(e->listaRutas(), QStringLiteral("r 1/ñ"), true),
                      QStringLiteral("Sin cobrador (usted)")));
    // While the write is pending the screen is busy and its content is disabled.
    EXPECT_TRUE(e->ocupado());
    EXPECT_FALSE(e->vista()->contenido()->isEnabled()) << "no second action while the write is in flight";
    ASSERT_TRUE(esperarQue([&] { return snacks().contains(QStringLiteral("No se pudo.")); }));
    // After the failure the chooser shows the server's value again, Luis, not the owner label that
    // was picked.
    EXPECT_EQ(lo(e->listaRutas(), QStringLiteral("r 1/ñ")).elector, QStringLiteral("Luis <b>Ríos</b>"));
    EXPECT_FALSE(e->ocupado());
    EXPECT_TRUE(e->vista()->contenido()->isEnabled());
}

TEST_F(EquipoTest, TheNewCollectorIsCreatedOnceWhicheverStepFails) {
    // Creating a collector takes up to three writes: POST the user, PATCH its salary, PATCH the
    // chosen route. The scripted error is put on one step per case, and the test expects the retry
    // to succeed. An empty `falla` scripts no error.
    struct Caso {
        const char* nombre;
        std::string falla; // "" none, "usuario", "sueldo", "ruta"
        const char* mensaje;
    };
    const Caso casos[] = {
        {"every step succeeds", "", nullptr},
        {"the user is refused", "usuario", "Ese usuario ya existe."},
        {"the salary fails", "sueldo", "El cobrador quedó creado, pero no se guardó su sueldo: Sueldo raro."},
        {"the route fails", "ruta", "El cobrador quedó creado, pero no se le asignó la ruta: Ruta ocupada."},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        server->clearRequests();
        if (caso.falla == "usuario")
            server->script("POST", "/usuarios",
                           ScriptedReply::error(409, "usuario-ocupado", "Ese usuario ya existe."));
        if (caso.falla == "sueldo")
            server->script("PATCH", "/usuarios/u-nuevo", ScriptedReply::error(400, "x", "Sueldo raro."));
        if (caso.falla == "ruta")
            server->script("PATCH", "/rutas/r-2", ScriptedReply::error(409, "x", "Ruta ocupada."));
        EquipoScreen* e = abrir();
        // Taken after the screen loaded, so any later rise means the list was fetched again during
        // creation.
        const int lecturasAntes = lecturas();
        clic(e->vista()->contenido()->findChild<QPushButton*>(QStringLiteral("equipoCobrador")));
        ASSERT_TRUE(esperarQue([&] { return enPanel<TextField>("clave") != nullptr; }));
        // Norte (r-2) is preselected because it is the only active route without a collector; the
        // free route r-3 is inactive.
        EXPECT_EQ(enPanel<QComboBox>("ruta")->currentText(), QStringLiteral("Norte")) << "the one free route";
        ASSERT_TRUE(qobject_cast<CampoOpciones*>(enPanel<QComboBox>("ruta")))
            << "its label floats in the box";
        EXPECT_EQ(qobject_cast<CampoOpciones*>(enPanel<QComboBox>("ruta"))->etiqueta(),
                  QStringLiteral("Ruta"));
        EXPECT_EQ(enPanel<TextField>("clave")->edit()->echoMode(), QLineEdit::Password);
        enPanel<TextField>("nombre")->setText(QStringLiteral(" Ana Ruiz "));
        enPanel<TextField>("usuario")->setText(QStringLiteral("ana"));
        enPanel<TextField>("clave")->setText(QStringLiteral(" secreta1"));
        enPanel<PesosField>("sueldo")->setText(QStringLiteral("800000"));
        clic(botonPanel(QStringLiteral("Crear")));
        if (caso.mensaje) {
            ASSERT_TRUE(esperarQue([&] { return snacks().contains(QString::fromUtf8(caso.mensaje)); }));
            ASSERT_TRUE(panel()) << "the dialog stays for a retry";
            // Only a refused user means no collector exists. In that case the list is not reloaded
            // and the button stays Crear. After the user is created, a later failure reloads the
            // list and offers Reintentar.
            const bool creado = caso.falla != "usuario";
            EXPECT_EQ(lecturas() > lecturasAntes, creado) << "the list shows a collector that exists";
            QPushButton* otra = botonPanel(creado ? QStringLiteral("Reintentar") : QStringLiteral("Crear"));
            ASSERT_TRUE(esperarQue([&] { return otra && otra->isEnabled(); }));
            clic(otra);
        }
        ASSERT_TRUE(esperarQue([&] { return panel() == nullptr; }));
        ASSERT_TRUE(esperarQue([&] {
            return snacks().contains(QStringLiteral("Cobrador creado. Entréguele su usuario y clave."));
        }));
        // Each step is sent once more only when it was the failing one. The final bodies show the
        // trimmed name, the role cobrador and the default frequency mensual.
        EXPECT_EQ(server->count("POST", "/usuarios"), caso.falla == "usuario" ? 2 : 1);
        EXPECT_EQ(server->requests("POST", "/usuarios").back().body,
                  R"({"nombre":"Ana Ruiz","usuario":"ana","clave":" secreta1","rol":"cobrador"})");
        EXPECT_EQ(server->count("PATCH", "/usuarios/u-nuevo"), caso.falla == "sueldo" ? 2 : 1);
        EXPECT_EQ(server->requests("PATCH", "/usuarios/u-nuevo").back().body,
                  R"({"sueldo":800000,"sueldoFrecuencia":"mensual"})");
        EXPECT_EQ(server->count("PATCH", "/rutas/r-2"), caso.falla == "ruta" ? 2 : 1);
        EXPECT_EQ(server->requests("PATCH", "/rutas/r-2").back().body, R"({"cobradorId":"u-nuevo"})");
        nav->pop();
    }
}

// "Crear" stays off until the name, the login name and a password of 8 characters are there; a
// field the user left without what it needs is marked with its reason, and nothing is sent.
TEST_F(EquipoTest, TheNewCollectorMarksItsRequiredFieldsAndCrearWaitsForThem) {
    EquipoScreen* e = abrir();
    clic(e->vista()->contenido()->findChild<QPushButton*>(QStringLiteral("equipoCobrador")));
    ASSERT_TRUE(esperarQue([&] { return enPanel<TextField>("clave") != nullptr; }));
    TextField* nombre = enPanel<TextField>("nombre");
    TextField* usuario = enPanel<TextField>("usuario");
    TextField* clave = enPanel<TextField>("clave");
    QPushButton* crear = botonPanel(QStringLiteral("Crear"));
    ASSERT_TRUE(crear);
    EXPECT_FALSE(crear->isEnabled()) << "an empty dialog";
    EXPECT_TRUE(nombre->errorText().isEmpty()) << "nothing marked before the user was there";
    struct Paso {
        TextField* campo;
        const char* escrito;
        bool crear;
        QString marca; // the mark of the field just typed in
    };
    // Each step replaces the field's text; an empty step clears it with Backspace. A login name of
    // only spaces counts as empty. A 7-character password is marked until an 8th character is
    // typed, and only then is Crear enabled.
    const Paso pasos[] = {
        {nombre, "A", false, {}},      {nombre, "", false, QStringLiteral("Escriba el nombre.")},
        {nombre, "Ana", false, {}},    {usuario, "  ", false, QStringLiteral("Escriba el usuario.")},
        {usuario, "ana", false, {}},   {clave, "secreta", false, QStringLiteral("Mínimo 8 caracteres")},
        {clave, "secreta1", true, {}},
    };
    for (const Paso& p : pasos) {
        SCOPED_TRACE(p.escrito);
        // Selecting all first makes the typed keys replace the old text instead of appending to
        // it.
        p.campo->edit()->selectAll();
        if (*p.escrito)
            QTest::keyClicks(p.campo->edit(), QString::fromUtf8(p.escrito));
        else
            QTest::keyClick(p.campo->edit(), Qt::Key_Backspace);
        EXPECT_EQ(crear->isEnabled(), p.crear);
        EXPECT_EQ(p.campo->errorText(), p.marca);
    }
    EXPECT_TRUE(escrituras().empty());
}

TEST_F(EquipoTest, AnEmptyOptionalSalarySendsNoSalaryAndNoFreeRouteHidesTheChooser) {
    Json r = rutas();
    // Index 2 is r-2. Giving it a collector leaves no free active route, so the dialog shows no
    // route selector.
    r[2]["cobrador_id"] = "u 1/ñ";
    responder("GET", "/rutas", r);
    EquipoScreen* e = abrir();
    clic(e->vista()->contenido()->findChild<QPushButton*>(QStringLiteral("equipoCobrador")));
    ASSERT_TRUE(esperarQue([&] { return enPanel<TextField>("clave") != nullptr; }));
    EXPECT_FALSE(enPanel<QComboBox>("ruta"));
    enPanel<TextField>("nombre")->setText(QStringLiteral("Ana"));
    enPanel<TextField>("usuario")->setText(QStringLiteral("ana"));
    enPanel<TextField>("clave")->setText(QStringLiteral("secreta12"));
    clic(botonPanel(QStringLiteral("Crear")));
    ASSERT_TRUE(esperarQue([&] { return panel() == nullptr; }));
    // With the salary field left empty and no route, only the user POST is sent.
    EXPECT_EQ(escrituras().size(), 1u);
}

} // namespace
