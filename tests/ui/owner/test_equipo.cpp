#include "support/async_test.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "owner_fixture.h"
#include "ui/kit/format.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/widgets.h"
#include "ui/owner/equipo_screen.h"

using namespace tamarel;
using namespace tamarel::test;

namespace {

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

Json rutas() {
    return Json::array(
        {Json{{"id", "r-3"}, {"nombre", "Sur"}, {"activo", false}, {"cobrador_id", nullptr}},
         Json{{"id", "r 1/ñ"}, {"nombre", "Centro"}, {"activo", true}, {"cobrador_id", "u 1/ñ"}},
         Json{{"id", "r-2"}, {"nombre", "Norte"}, {"activo", true}, {"cobrador_id", nullptr}},
         Json{{"id", "r-4"}, {"nombre", "Oriente"}, {"activo", true}, {"cobrador_id", "u-3"}}});
}

class EquipoTest : public OwnerTest {
protected:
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

    EquipoScreen* abrir() {
        auto* e = new EquipoScreen;
        nav->open(e);
        EXPECT_TRUE(esperarQue([e] { return e->datos().has_value(); }));
        return e;
    }
    template <class T = QWidget> T* en(EquipoScreen* e, const QString& fila, const char* nombre) {
        QWidget* c = e->vista()->contenido();
        QWidget* f = c ? c->findChild<QWidget*>(fila) : nullptr;
        return f ? f->findChild<T*>(QString::fromLatin1(nombre)) : nullptr;
    }
    QMenu* menu(EquipoScreen* e, const QString& fila, const char* nombre) {
        return en<QMenu>(e, fila, nombre);
    }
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
        for (const auto& r : server->requests())
            if (r.method != "GET" && r.path.rfind("/auth", 0) != 0)
                w.push_back(r.method + " " + r.target + " " + r.body);
        return w;
    }
    int lecturas() const { return server->count("GET", "/usuarios"); }
};

TEST_F(EquipoTest, ListsActiveRoutesFirstWithChoosersAndTheCollectorsWithTheirSalary) {
    EquipoScreen* e = abrir();
    QWidget* c = e->vista()->contenido();
    QStringList orden;
    for (QWidget* w : c->findChildren<QWidget*>())
        if (w->objectName().startsWith(QStringLiteral("ruta-")))
            orden << w->objectName();
    EXPECT_EQ(orden, (QStringList{"ruta-r 1/ñ", "ruta-r-2", "ruta-r-4", "ruta-r-3"}));

    auto* centro = en<QComboBox>(e, QStringLiteral("ruta-r 1/ñ"), "cobradorRuta");
    ASSERT_TRUE(centro);
    EXPECT_EQ(centro->count(), 2) << "only active collectors are offered";
    EXPECT_EQ(centro->itemText(0), QStringLiteral("Sin cobrador (usted)"));
    EXPECT_EQ(centro->currentText(), QStringLiteral("Luis <b>Ríos</b>"));
    EXPECT_EQ(en<QComboBox>(e, QStringLiteral("ruta-r-4"), "cobradorRuta")->currentIndex(), 0)
        << "a route whose collector is inactive shows the owner";
    EXPECT_FALSE(en<QComboBox>(e, QStringLiteral("ruta-r-3"), "cobradorRuta"));
    EXPECT_EQ(en<QLabel>(e, QStringLiteral("ruta-r-3"), "subtitulo")->text(), QStringLiteral("Desactivada"));
    EXPECT_EQ(entradas(menu(e, QStringLiteral("ruta-r-3"), "menuRuta")),
              (QStringList{"Renombrar", "Activar ruta", "Eliminar ruta"}));
    EXPECT_EQ(entradas(menu(e, QStringLiteral("ruta-r-2"), "menuRuta")),
              (QStringList{"Renombrar", "Desactivar ruta", "Eliminar ruta"}));

    auto* luis = en<QLabel>(e, QStringLiteral("usuario-u 1/ñ"), "titulo");
    EXPECT_EQ(luis->textFormat(), Qt::PlainText);
    EXPECT_EQ(en<QLabel>(e, QStringLiteral("usuario-u 1/ñ"), "subtitulo")->text(),
              QStringLiteral("luis · sueldo ") + pesos(1300000) + QStringLiteral(" quincenal"));
    EXPECT_EQ(en<QLabel>(e, QStringLiteral("usuario-u-3"), "subtitulo")->text(),
              QStringLiteral("pedro · inactivo"));
    EXPECT_EQ(entradas(menu(e, QStringLiteral("usuario-u-3"), "menuCobrador")),
              (QStringList{"Editar nombre o usuario", "Sueldo", "Cambiar clave", "Activar"}));
    EXPECT_FALSE(c->findChild<QWidget*>(QStringLiteral("usuario-u-dueno")));
    EXPECT_TRUE(c->findChild<QPushButton*>(QStringLiteral("equipoCobrador")));
}

TEST_F(EquipoTest, OtherRolesAndWorkingAloneSeeLess) {
    entrarComo("socio");
    EquipoScreen* e = abrir();
    QWidget* c = e->vista()->contenido();
    EXPECT_EQ(entradas(menu(e, QStringLiteral("ruta-r-2"), "menuRuta")),
              (QStringList{"Renombrar", "Desactivar ruta"}));
    EXPECT_FALSE(c->findChild<QPushButton*>(QStringLiteral("equipoCobrador")));
    EXPECT_FALSE(menu(e, QStringLiteral("usuario-u-3"), "menuCobrador"));

    test::runTask(s->guardarModo(true));
    EquipoScreen* solo = abrir();
    QWidget* cs = solo->vista()->contenido();
    EXPECT_FALSE(cs->findChild<QComboBox*>(QStringLiteral("cobradorRuta")));
    EXPECT_FALSE(cs->findChild<QWidget*>(QStringLiteral("usuario-u-3")));
    EXPECT_FALSE(cs->findChild<QPushButton*>(QStringLiteral("equipoCobrador")));
}

TEST_F(EquipoTest, EveryCommandSendsItsEncodedPathAndBody) {
    struct Caso {
        const char* nombre;
        std::function<void(EquipoScreen*)> hacer;
        std::string escritura;
        const char* mensaje; // none: no message
    };
    auto escribir = [this](const QString& texto, const QString& boton) {
        ASSERT_TRUE(esperarQue([&] { return enPanel<TextField>("texto") != nullptr; }));
        enPanel<TextField>("texto")->setText(texto);
        clic(botonPanel(boton));
    };
    auto elegirEn = [this](EquipoScreen* e, const char* fila, const char* nombre, const char* entrada) {
        ASSERT_TRUE(elegir(menu(e, QString::fromUtf8(fila), nombre), QString::fromUtf8(entrada)));
    };
    auto confirmarCon = [this](const char* boton) {
        ASSERT_TRUE(esperarQue([&] { return botonPanel(QString::fromUtf8(boton)) != nullptr; }));
        clic(botonPanel(QString::fromUtf8(boton)));
    };
    const std::vector<Caso> casos = {
        {"new route",
         [&](EquipoScreen* e) {
             clic(e->vista()->contenido()->findChild<QPushButton*>(QStringLiteral("equipoRuta")));
             escribir(QStringLiteral("  Barrio Sur "), QStringLiteral("Aceptar"));
         },
         R"(POST /rutas {"nombre":"Barrio Sur"})", nullptr},
        {"rename",
         [&](EquipoScreen* e) {
             elegirEn(e, "ruta-r 1/ñ", "menuRuta", "Renombrar");
             ASSERT_TRUE(esperarQue([&] { return enPanel<TextField>("texto") != nullptr; }));
             EXPECT_EQ(enPanel<TextField>("texto")->text(), QStringLiteral("Centro"));
             escribir(QStringLiteral("Centro 2"), QStringLiteral("Aceptar"));
         },
         R"(PATCH /rutas/r%201%2F%C3%B1 {"nombre":"Centro 2"})", nullptr},
        {"deactivate route",
         [&](EquipoScreen* e) {
             elegirEn(e, "ruta-r 1/ñ", "menuRuta", "Desactivar ruta");
             confirmarCon("Desactivar");
         },
         R"(PATCH /rutas/r%201%2F%C3%B1 {"activo":false})", "Ruta desactivada"},
        {"activate route", [&](EquipoScreen* e) { elegirEn(e, "ruta-r-3", "menuRuta", "Activar ruta"); },
         R"(PATCH /rutas/r-3 {"activo":true})", "Ruta activada. Asígnele un cobrador."},
        {"delete route",
         [&](EquipoScreen* e) {
             elegirEn(e, "ruta-r-3", "menuRuta", "Eliminar ruta");
             confirmarCon("Eliminar");
         },
         R"(POST /rutas/r-3/eliminar {"confirmacion":"ELIMINAR"})", "Ruta eliminada"},
        {"assign",
         [&](EquipoScreen* e) {
             auto* c = en<QComboBox>(e, QStringLiteral("ruta-r-2"), "cobradorRuta");
             c->setCurrentIndex(1);
             emit c->activated(1);
         },
         R"(PATCH /rutas/r-2 {"cobradorId":"u 1/ñ"})", nullptr},
        {"unassign",
         [&](EquipoScreen* e) {
             auto* c = en<QComboBox>(e, QStringLiteral("ruta-r 1/ñ"), "cobradorRuta");
             c->setCurrentIndex(0);
             emit c->activated(0);
         },
         R"(PATCH /rutas/r%201%2F%C3%B1 {"cobradorId":null})", nullptr},
        {"salary",
         [&](EquipoScreen* e) {
             elegirEn(e, "usuario-u-3", "menuCobrador", "Sueldo");
             ASSERT_TRUE(esperarQue([&] { return enPanel<PesosField>("sueldo") != nullptr; }));
             EXPECT_FALSE(botonPanel(QStringLiteral("Quitar sueldo"))) << "nothing to remove";
             enPanel<PesosField>("sueldo")->setText(QStringLiteral("900000"));
             enPanel<SegmentedChoice>("frecuenciaSueldo")->button(QStringLiteral("quincenal"))->click();
             confirmarCon("Guardar");
         },
         R"(PATCH /usuarios/u-3 {"sueldo":900000,"sueldoFrecuencia":"quincenal"})", "Sueldo guardado"},
        {"salary removed",
         [&](EquipoScreen* e) {
             elegirEn(e, "usuario-u 1/ñ", "menuCobrador", "Sueldo");
             ASSERT_TRUE(esperarQue([&] { return enPanel<PesosField>("sueldo") != nullptr; }));
             EXPECT_EQ(enPanel<PesosField>("sueldo")->monto(), 1300000);
             confirmarCon("Quitar sueldo");
         },
         R"(PATCH /usuarios/u%201%2F%C3%B1 {"sueldo":null,"sueldoFrecuencia":"quincenal"})",
         "Sueldo quitado"},
        {"new password, hidden and as typed",
         [&](EquipoScreen* e) {
             elegirEn(e, "usuario-u-3", "menuCobrador", "Cambiar clave");
             ASSERT_TRUE(esperarQue([&] { return enPanel<TextField>("texto") != nullptr; }));
             EXPECT_EQ(enPanel<TextField>("texto")->edit()->echoMode(), QLineEdit::Password);
             enPanel<TextField>("texto")->setText(QStringLiteral("corta78 "));
             EXPECT_TRUE(botonPanel(QStringLiteral("Aceptar"))->isEnabled());
             enPanel<TextField>("texto")->setText(QStringLiteral("corta78"));
             EXPECT_FALSE(botonPanel(QStringLiteral("Aceptar"))->isEnabled());
             escribir(QStringLiteral(" clave 123 "), QStringLiteral("Aceptar"));
         },
         R"(PATCH /usuarios/u-3 {"clave":" clave 123 "})",
         "Clave cambiada. Sus sesiones abiertas se cerraron."},
        {"activate collector",
         [&](EquipoScreen* e) { elegirEn(e, "usuario-u-3", "menuCobrador", "Activar"); },
         R"(PATCH /usuarios/u-3 {"activo":true})", nullptr},
        {"deactivate collector",
         [&](EquipoScreen* e) {
             elegirEn(e, "usuario-u 1/ñ", "menuCobrador", "Desactivar (cierra sus sesiones)");
         },
         R"(PATCH /usuarios/u%201%2F%C3%B1 {"activo":false})", nullptr},
        {"edit sends only what changed",
         [&](EquipoScreen* e) {
             elegirEn(e, "usuario-u-3", "menuCobrador", "Editar nombre o usuario");
             ASSERT_TRUE(esperarQue([&] { return enPanel<TextField>("usuario") != nullptr; }));
             enPanel<TextField>("usuario")->setText(QStringLiteral(" Pedro.Gil "));
             confirmarCon("Guardar");
         },
         R"(PATCH /usuarios/u-3 {"usuario":"Pedro.Gil"})", "Datos guardados"},
    };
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

TEST_F(EquipoTest, AnEmptySalaryIsRefusedAndNothingIsSent) {
    EquipoScreen* e = abrir();
    ASSERT_TRUE(elegir(menu(e, QStringLiteral("usuario-u-3"), "menuCobrador"), QStringLiteral("Sueldo")));
    ASSERT_TRUE(esperarQue([&] { return botonPanel(QStringLiteral("Guardar")) != nullptr; }));
    clic(botonPanel(QStringLiteral("Guardar")));
    ASSERT_TRUE(
        esperarQue([&] { return snacks().contains(QStringLiteral("Escriba el valor del sueldo.")); }));
    EXPECT_TRUE(escrituras().empty());
    EXPECT_TRUE(panel()) << "the dialog stays open";
}

TEST_F(EquipoTest, AFailedAssignmentPutsTheChooserBackToTheServersValue) {
    EquipoScreen* e = abrir();
    server->script("PATCH", "/rutas/r 1/ñ", ScriptedReply::error(409, "x", "No se pudo."));
    auto* c = en<QComboBox>(e, QStringLiteral("ruta-r 1/ñ"), "cobradorRuta");
    c->setCurrentIndex(0);
    emit c->activated(0);
    EXPECT_TRUE(e->ocupado());
    EXPECT_FALSE(e->vista()->contenido()->isEnabled()) << "no second action while the write is in flight";
    ASSERT_TRUE(esperarQue([&] { return snacks().contains(QStringLiteral("No se pudo.")); }));
    EXPECT_EQ(c->currentText(), QStringLiteral("Luis <b>Ríos</b>"));
    EXPECT_FALSE(e->ocupado());
    EXPECT_TRUE(e->vista()->contenido()->isEnabled());
}

TEST_F(EquipoTest, TheNewCollectorIsCreatedOnceWhicheverStepFails) {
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
        const int lecturasAntes = lecturas();
        clic(e->vista()->contenido()->findChild<QPushButton*>(QStringLiteral("equipoCobrador")));
        ASSERT_TRUE(esperarQue([&] { return enPanel<TextField>("clave") != nullptr; }));
        EXPECT_EQ(enPanel<QComboBox>("ruta")->currentText(), QStringLiteral("Norte")) << "the one free route";
        EXPECT_EQ(enPanel<TextField>("clave")->edit()->echoMode(), QLineEdit::Password);
        enPanel<TextField>("nombre")->setText(QStringLiteral(" Ana Ruiz "));
        enPanel<TextField>("usuario")->setText(QStringLiteral("ana"));
        enPanel<TextField>("clave")->setText(QStringLiteral(" secreta1"));
        enPanel<PesosField>("sueldo")->setText(QStringLiteral("800000"));
        clic(botonPanel(QStringLiteral("Crear")));
        if (caso.mensaje) {
            ASSERT_TRUE(esperarQue([&] { return snacks().contains(QString::fromUtf8(caso.mensaje)); }));
            ASSERT_TRUE(panel()) << "the dialog stays for a retry";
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

TEST_F(EquipoTest, AnEmptyOptionalSalarySendsNoSalaryAndNoFreeRouteHidesTheChooser) {
    Json r = rutas();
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
    EXPECT_EQ(escrituras().size(), 1u);
}

} // namespace
