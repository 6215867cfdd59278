// The settings screen against the fake server: each operation, the owner-only sections by role,
// and the faults a careless version had (late replies, half-done operations, overlapping ones).
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "data/api/api_client.h"
#include "support/async_test.h"
#include "support/fake_perfil_routes.h"
#include "ui/cobro_fixture.h"
#include "ui/editar_persona.h"
#include "ui/forma_de_trabajo.h"
#include "ui/kit/async_view.h"
#include "ui/kit/format.h"
#include "ui/kit/overlays.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/login_screen.h"
#include "ui/perfil_screen.h"

namespace tamarel::test {
namespace {

// Adds fake profile routes on the fixture's server, plus helpers that drive the page through real
// clicks and typed keys; every helper that waits polls with esperarQue instead of sleeping a fixed
// time.
class PerfilTest : public CobroTest {
protected:
    // The routes are built only after the base SetUp, because they attach to *server. Resetting to
    // a single plain Screen makes each opened page the second entry, so depth 2 means "on the
    // profile page" and depth 1 means the stack is back to one root.
    void SetUp() override {
        CobroTest::SetUp();
        rutas = std::make_unique<FakePerfilRoutes>(*server);
        rutas->setPerfil(DiaDemo::kDuenoId, {{"id", DiaDemo::kDuenoId},
                                             {"nombre", "Marta Gómez"},
                                             {"usuario", "dueno"},
                                             {"rol", "dueno"},
                                             {"negocio", "Inversiones Demo"}});
        nav->resetTo(new Screen);
    }

    // Signs in through the real api against the fake server and keeps the returned user in the
    // session; runTask blocks until the login task finishes.
    void sesionDueno() {
        s->usuario = test::runTask(
            s->api->login(QString::fromLatin1(DiaDemo::kDueno), QString::fromLatin1(DiaDemo::kClave)));
    }

    // Pushes a fresh page and waits until its "perfil" view leaves Cargando, which means either
    // Listo or Error. On a timeout the EXPECT records a failure, but the page is still returned.
    PerfilScreen* abrir() {
        auto* p = new PerfilScreen;
        nav->open(p);
        auto* vista = p->findChild<AsyncViewBase*>(QStringLiteral("perfil"));
        EXPECT_TRUE(esperarQue([vista] { return vista->estado() != AsyncViewBase::Estado::Cargando; }));
        return p;
    }

    // A visible text anywhere in the window: a snack bar, a dialog's title or text.
    bool hayTexto(const QString& texto) {
        // Polls because snack bars and dialogs only appear after the event loop turns. A label
        // counts only if it is visible and its whole text matches exactly.
        return esperarQue([this, texto] {
            for (QLabel* l : ventana->findChildren<QLabel*>())
                if (l->isVisible() && l->text() == texto)
                    return true;
            return false;
        });
    }

    // ASSERT_NE leaves only this helper, not the calling test, so a null widget fails the test and
    // the click is skipped.
    void tocar(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    // The visible button with this text (the open dialog's).
    QPushButton* botonDialogo(const QString& texto) {
        // Returns the first visible match in findChildren order, or null, which tocar then reports
        // as a failure.
        for (QPushButton* b : ventana->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == texto)
                return b;
        return nullptr;
    }

    TextField* campo(const char* nombre) {
        TextField* f = nullptr;
        // Waits until the field exists and is visible. After a timeout f may still be null or
        // hidden, and it is returned as is.
        esperarQue([&] { return (f = buscar<TextField>(nombre)) && f->isVisible(); });
        return f;
    }

    void escribir(const char* nombre, const QString& texto) {
        TextField* f = campo(nombre);
        ASSERT_NE(f, nullptr) << nombre;
        // Clearing first makes the keys replace any prefilled value; for example the data dialog
        // opens holding "dueno", and typing " Marta.G " leaves exactly " Marta.G ", spaces
        // included.
        f->edit()->clear();
        QTest::keyClicks(f->edit(), texto);
    }

    // A dialog counts as open while any widget with that object name exists, so "closed" means it
    // was destroyed, not merely hidden.
    bool dialogoAbierto(const char* nombre) { return buscar<QWidget>(nombre) != nullptr; }

    // Opens "Cambiar clave" from the page and types the three passwords; nothing is sent yet.
    void llenarCambioDeClave(PerfilScreen* p, const QString& actual, const QString& nueva,
                             const QString& repetida) {
        // Callers press "Cambiar" themselves, so they can script the server before anything is
        // sent.
        tocar(p->findChild<QWidget*>("cambiarClave"));
        ASSERT_TRUE(esperarQue([this] { return dialogoAbierto("dialogoClave"); }));
        escribir("claveActual", actual);
        escribir("claveNueva", nueva);
        escribir("claveRepetida", repetida);
    }

    // Writes n rows straight into the outbox table with ids "o0", "o1", …, bypassing the sync
    // layer; later tests read them back through pendingCount, e.g. pendientes(2) gives 2.
    void pendientes(int n) {
        for (int i = 0; i < n; ++i)
            test::runTask(s->db->run([i](SQLite::Database& db) {
                db.exec("INSERT INTO outbox (id, tipo, ruta, payload, creado_en) VALUES ('o" +
                        std::to_string(i) + "', 'pago', '/pagos', '{}', '2026-03-10T15:00:00.000Z')");
            }));
    }

    // Created in SetUp for each test; tests use it to set profiles and to count server-side
    // resets.
    std::unique_ptr<FakePerfilRoutes> rutas;
};

// ---- What each role sees

struct Rol {
    // The role string written into the session after login, before the page opens.
    const char* rol;
    // Whether the owner-only sections (edit button, work mode, danger zone) must exist.
    bool dueno;
    bool exporta; // every role but the collector's, an empty one failing closed
};

// Runs the whole fixture once for each Rol value below.
class PerfilPorRol : public PerfilTest, public ::testing::WithParamInterface<Rol> {};

TEST_P(PerfilPorRol, SoloElDuenoTieneSusSecciones) {
    sesionDueno();
    // The login is always as the owner; only the session's rol is replaced, so the page's sections
    // follow the stored role and not the server. "Dueno" with a capital letter is not treated as
    // the owner, so the match is case-sensitive.
    s->usuario->rol = QString::fromLatin1(GetParam().rol);
    PerfilScreen* p = abrir();
    const bool dueno = GetParam().dueno;
    // Owner sections are checked by existence: for other roles they are not built at all, not just
    // hidden.
    EXPECT_EQ(p->findChild<QToolButton*>("editarMisDatos") != nullptr, dueno);
    EXPECT_EQ(p->findChild<FormaDeTrabajo*>() != nullptr, dueno);
    EXPECT_EQ(p->findChild<QWidget*>("zonaPeligro") != nullptr, dueno);
    // The export slot is always built and only toggled visible, which is why isVisible is called
    // on it without a null check.
    EXPECT_EQ(p->findChild<QWidget*>("lugarExportar")->isVisible(), GetParam().exporta);
    if (GetParam().exporta) {
        // Order matters: item 0 of the slot's layout must be the title label and item 1 the
        // exportarSection widget.
        QLayout* lugar = p->findChild<QWidget*>("lugarExportar")->layout();
        auto* titulo = qobject_cast<QLabel*>(lugar->itemAt(0)->widget());
        ASSERT_TRUE(titulo);
        EXPECT_EQ(titulo->text(), "Exportar e importar");
        EXPECT_EQ(lugar->itemAt(1)->widget()->objectName(), "exportarSection");
    }
    // The note is the non-owner's replacement for the edit button, so it exists exactly when dueno
    // is false.
    QLabel* nota = p->findChild<QLabel*>("perfilNota");
    EXPECT_EQ(nota != nullptr, !dueno);
    if (nota) {
        EXPECT_EQ(nota->text(), "Para cambiar su nombre o usuario, pídaselo al dueño.");
    }
}

// "" and "cobrador" export nothing; "Dueno" and "admin" export but get no owner sections.
INSTANTIATE_TEST_SUITE_P(Roles, PerfilPorRol,
                         ::testing::Values(Rol{"dueno", true, true}, Rol{"cobrador", false, false},
                                           Rol{"", false, false}, Rol{"Dueno", false, true},
                                           Rol{"admin", false, true}));

TEST_F(PerfilTest, LaTarjetaMuestraElPerfilDelServidor) {
    sesionCobrador();
    // The name carries markup so the test can check it is shown literally.
    rutas->setPerfil(DiaDemo::kCobradorId, {{"id", DiaDemo::kCobradorId},
                                            {"nombre", "ana <b>Ruiz</b>"},
                                            {"usuario", "cobrador"},
                                            {"rol", "cobrador"},
                                            {"negocio", "Inversiones Demo"}});
    PerfilScreen* p = abrir();
    EXPECT_EQ(p->findChild<QLabel*>("perfilNombre")->text(), "ana <b>Ruiz</b>");
    // PlainText keeps "<b>" as visible characters instead of bold text.
    EXPECT_EQ(p->findChild<QLabel*>("perfilNombre")->textFormat(), Qt::PlainText);
    // The role line is etiquetaRol of the rol, then " · ", then the business name.
    EXPECT_EQ(p->findChild<QLabel*>("perfilRol")->text(), "Cobrador · Inversiones Demo");
    EXPECT_EQ(p->findChild<QLabel*>("perfilUsuario")->text(), "Usuario: cobrador");
}

TEST(EtiquetaRol, NombraLosRolesConocidosYDejaLosDemas) {
    // Known roles get a display name, nullopt gives an empty string, and any other role comes back
    // unchanged.
    EXPECT_EQ(PerfilScreen::etiquetaRol(QStringLiteral("dueno")), "Dueño");
    EXPECT_EQ(PerfilScreen::etiquetaRol(QStringLiteral("cobrador")), "Cobrador");
    EXPECT_EQ(PerfilScreen::etiquetaRol(std::nullopt), "");
    EXPECT_EQ(PerfilScreen::etiquetaRol(QStringLiteral("supervisor")), "supervisor");
}

TEST_F(PerfilTest, SinServidorLaTarjetaOfreceReintentar) {
    sesionDueno();
    // The dropped reply makes the first load fail and the view land in Error. The test then
    // expects the retried GET to succeed.
    server->script("GET", "/usuarios/yo", ScriptedReply::dropped());
    PerfilScreen* p = abrir();
    auto* vista = p->findChild<AsyncViewBase*>(QStringLiteral("perfil"));
    EXPECT_EQ(vista->estado(), AsyncViewBase::Estado::Error);
    QPushButton* reintentar = nullptr;
    // The last visible "Reintentar" button inside the view is kept; if none is found, tocar fails
    // on null.
    for (QPushButton* b : vista->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == "Reintentar")
            reintentar = b;
    tocar(reintentar);
    EXPECT_TRUE(esperarQue([vista] { return vista->estado() == AsyncViewBase::Estado::Listo; }));
}

// ---- Own data

struct Cambio {
    // The name as typed in the dialog, spaces included.
    const char* nombre;
    // The user name as typed.
    const char* usuario;
    const char* cuerpo; // the PATCH body as JSON text
};

class CambiosPersona : public ::testing::TestWithParam<Cambio> {};

// cambiosPersona compares the typed values, trimmed, against the stored persona and returns only
// the fields that differ.
TEST_P(CambiosPersona, SoloVaLoQueCambio) {
    const Json persona = {{"id", "u1"}, {"nombre", "Ana Ruiz"}, {"usuario", "ana.ruiz"}};
    const Json cuerpo =
        cambiosPersona(persona, QString::fromUtf8(GetParam().nombre), QString::fromUtf8(GetParam().usuario));
    EXPECT_EQ(cuerpo.dump(), GetParam().cuerpo);
}

// The user name is compared ignoring case, so "Ana.Ruiz" matches and gives {}, but a changed one
// is sent trimmed with its typed case: " Ana-R " becomes "Ana-R". Both fields empty differ from
// the stored ones, so both go out empty and the server is left to reject them.
INSTANTIATE_TEST_SUITE_P(
    Casos, CambiosPersona,
    ::testing::Values(Cambio{"Ana Ruiz", "ana.ruiz", "{}"}, Cambio{"Ana Ruiz", "Ana.Ruiz", "{}"},
                      Cambio{" Ana Ruiz ", " ana.ruiz", "{}"},
                      Cambio{"Ana María Ruiz", "ana.ruiz", R"({"nombre":"Ana María Ruiz"})"},
                      Cambio{"Ana Ruiz", " Ana-R ", R"({"usuario":"Ana-R"})"},
                      Cambio{"", "", R"({"nombre":"","usuario":""})"}));

// The dialog shows a stored name too long to show cut; left as it opened, the name is not sent.
TEST(CambiosPersona, UnNombreQueSigueCortadoComoSeAbrioNoCambia) {
    // Three times the display limit of 'M' cannot be shown whole; acotarTexto gives the cut form
    // that the dialog would show.
    const std::string largo(3 * kTextoMostradoMaximo, 'M');
    const Json persona = {{"id", "u1"}, {"nombre", largo}, {"usuario", "ana.ruiz"}};
    const QString mostrado = acotarTexto(QString::fromStdString(largo));
    // Passing back the cut form unchanged counts as no change, so the long stored name is never
    // replaced by its cut copy; any other name is sent.
    EXPECT_EQ(cambiosPersona(persona, mostrado, QStringLiteral("ana.ruiz")).dump(), "{}");
    EXPECT_EQ(cambiosPersona(persona, QStringLiteral("Ana Ruiz"), QStringLiteral("ana.ruiz")).dump(),
              R"({"nombre":"Ana Ruiz"})");
}

TEST_F(PerfilTest, EditarMisDatosGuardaElUsuarioEnLaSesion) {
    sesionDueno();
    PerfilScreen* p = abrir();
    tocar(p->findChild<QToolButton*>("editarMisDatos"));
    ASSERT_TRUE(esperarQue([this] { return dialogoAbierto("dialogoPersona"); }));
    // Typed with surrounding spaces and mixed case, to check both the trim and the casing in the
    // body and in the session.
    escribir("campoUsuario", " Marta.G ");
    tocar(botonDialogo("Guardar"));
    EXPECT_TRUE(hayTexto("Datos guardados"));
    const auto patch = server->requests("PATCH", "/usuarios/u-dueno");
    ASSERT_EQ(patch.size(), 1u);
    // The body holds only the usuario field, trimmed, with its typed case.
    EXPECT_EQ(patch[0].json().dump(), R"({"usuario":"Marta.G"})");
    // The session and the stored current user end up as "marta.g" in lowercase, not as typed.
    EXPECT_EQ(s->usuario->usuario, "marta.g");
    EXPECT_EQ(test::runTask(s->api->currentUser())->usuario, "marta.g");
    // A second GET /usuarios/yo is the card reloading after the save; the card then shows the new
    // user name.
    EXPECT_TRUE(esperarQue([this] { return server->count("GET", "/usuarios/yo") == 2; }));
    EXPECT_TRUE(esperarQue([p] {
        auto* u = p->findChild<QLabel*>("perfilUsuario");
        return u && u->text() == "Usuario: marta.g";
    }));
}

TEST_F(PerfilTest, SiLaSesionNoSePuedeGuardarSoloSeMuestraElError) {
    sesionDueno();
    PerfilScreen* p = abrir();
    tocar(p->findChild<QToolButton*>("editarMisDatos"));
    ASSERT_TRUE(esperarQue([this] { return dialogoAbierto("dialogoPersona"); }));
    escribir("campoNombre", "Marta Gomez");
    // Turned on after typing, so only the save's session write fails; the PATCH itself still
    // reaches the server, once.
    storage->rechazarEscrituras = true;
    tocar(botonDialogo("Guardar"));
    ASSERT_TRUE(hayTexto("Ocurrió un error inesperado."));
    ASSERT_TRUE(esperarQue([p] { return !p->ocupado(); }));
    EXPECT_EQ(server->count("PATCH", "/usuarios/u-dueno"), 1);
    // A snack bar queued behind the error would show once the error's has gone.
    ASSERT_TRUE(esperarQue([this] {
        for (QLabel* l : ventana->findChildren<QLabel*>())
            if (l->isVisible() && l->text() == "Ocurrió un error inesperado.")
                return false;
        return true;
    }));
    // Twenty event-loop turns give any queued "Datos guardados" a chance to appear before checking
    // that it did not.
    vueltas(20);
    for (QLabel* l : ventana->findChildren<QLabel*>())
        EXPECT_FALSE(l->isVisible() && l->text() == "Datos guardados");
    // Cleared so that session writes succeed again once this test's checks are done.
    storage->rechazarEscrituras = false;
}

TEST_F(PerfilTest, ElUsuarioNuevoSeGuardaAunqueLaPantallaSeHayaCerrado) {
    sesionDueno();
    PerfilScreen* p = abrir();
    tocar(p->findChild<QToolButton*>("editarMisDatos"));
    ASSERT_TRUE(esperarQue([this] { return dialogoAbierto("dialogoPersona"); }));
    escribir("campoUsuario", "Jefe");
    // The 300 ms delay keeps the reply pending while the dialog closes and the page is popped.
    server->delay("PATCH", "/usuarios/u-dueno", std::chrono::milliseconds(300));
    tocar(botonDialogo("Guardar"));
    ASSERT_TRUE(esperarQue([this] { return !dialogoAbierto("dialogoPersona"); }));
    nav->pop();
    // "Jefe" is saved as "jefe" in the session and the current user even though no page is left to
    // receive the reply.
    EXPECT_TRUE(esperarQue([this] { return s->usuario && s->usuario->usuario == "jefe"; }));
    EXPECT_TRUE(esperarQue([this] {
        const auto u = test::runTask(s->api->currentUser());
        return u && u->usuario == "jefe";
    }));
}

TEST_F(PerfilTest, SinCambiosNoSeEnviaNada) {
    sesionDueno();
    PerfilScreen* p = abrir();
    tocar(p->findChild<QToolButton*>("editarMisDatos"));
    ASSERT_TRUE(esperarQue([this] { return dialogoAbierto("dialogoPersona"); }));
    // "DUENO" differs from the stored "dueno" only in case, so it counts as unchanged: the dialog
    // closes, no PATCH is sent, and the page is not left busy.
    escribir("campoUsuario", "DUENO");
    tocar(botonDialogo("Guardar"));
    ASSERT_TRUE(esperarQue([this] { return !dialogoAbierto("dialogoPersona"); }));
    vueltas(20);
    EXPECT_EQ(server->count("PATCH", "/usuarios/u-dueno"), 0);
    EXPECT_FALSE(p->ocupado());
}

TEST_F(PerfilTest, UnRechazoDelServidorSeMuestraYNoCambiaLaSesion) {
    sesionDueno();
    PerfilScreen* p = abrir();
    tocar(p->findChild<QToolButton*>("editarMisDatos"));
    ASSERT_TRUE(esperarQue([this] { return dialogoAbierto("dialogoPersona"); }));
    // An empty user name is sent as {"usuario":""}; the server's rejection text is shown and the
    // session keeps "dueno".
    escribir("campoUsuario", "");
    tocar(botonDialogo("Guardar"));
    EXPECT_TRUE(hayTexto("Escriba el usuario."));
    EXPECT_EQ(s->usuario->usuario, "dueno");
}

// ---- Password

TEST_F(PerfilTest, CambiarLaClaveEntraDeNuevoConLaNueva) {
    sesionCobrador();
    PerfilScreen* p = abrir();
    tocar(p->findChild<QWidget*>("cambiarClave"));
    ASSERT_TRUE(esperarQue([this] { return dialogoAbierto("dialogoClave"); }));
    // All three password fields must mask their input.
    for (const char* nombre : {"claveActual", "claveNueva", "claveRepetida"})
        EXPECT_EQ(campo(nombre)->edit()->echoMode(), QLineEdit::Password) << nombre;
    escribir("claveActual", "demo1234");
    escribir("claveNueva", "otra-clave-9");
    escribir("claveRepetida", "otra-clave-9");
    tocar(botonDialogo("Cambiar"));
    EXPECT_TRUE(hayTexto("Clave cambiada. Las sesiones en otros equipos se cerraron."));
    const auto post = server->requests("POST", "/usuarios/yo/clave");
    ASSERT_EQ(post.size(), 1u);
    // Only the current and the new password are sent; the repeated one is checked locally and
    // never sent.
    EXPECT_EQ(post[0].json().dump(), R"({"actual":"demo1234","nueva":"otra-clave-9"})");
    // Two logins: the session's first one and the automatic re-login with the new password.
    EXPECT_EQ(server->count("POST", "/auth/login"), 2);
    EXPECT_EQ(s->usuario->usuario, "cobrador");
    // The next sign-in takes the new password only.
    EXPECT_THROW(runTask(s->api->login("cobrador", "demo1234")), ApiException);
    EXPECT_NO_THROW(runTask(s->api->login("cobrador", "otra-clave-9")));
}

TEST_F(PerfilTest, ClavesNuevasDistintasNoSeEnvian) {
    sesionCobrador();
    PerfilScreen* p = abrir();
    // The repeat differs only by a trailing space, so passwords are compared exactly, without
    // trimming, and nothing is sent.
    llenarCambioDeClave(p, "demo1234", "otra-clave-9", "otra-clave-9 ");
    tocar(botonDialogo("Cambiar"));
    EXPECT_TRUE(hayTexto("Las claves nuevas no coinciden."));
    EXPECT_EQ(server->count("POST", "/usuarios/yo/clave"), 0);
}

TEST_F(PerfilTest, UnaClaveActualEquivocadaMuestraElMensajeDelServidor) {
    sesionCobrador();
    PerfilScreen* p = abrir();
    llenarCambioDeClave(p, "no-es", "otra-clave-9", "otra-clave-9");
    tocar(botonDialogo("Cambiar"));
    EXPECT_TRUE(hayTexto("La clave actual no es correcta."));
    // Still 1 login, the session's own: a rejected change does not try to sign in again.
    EXPECT_EQ(server->count("POST", "/auth/login"), 1);
    EXPECT_FALSE(p->ocupado());
}

TEST_F(PerfilTest, SiFallaLaEntradaTrasElCambioSeConfirmaYSePideEntrarDeNuevo) {
    sesionCobrador();
    PerfilScreen* p = abrir();
    llenarCambioDeClave(p, "demo1234", "otra-clave-9", "otra-clave-9");
    // The password change succeeds but the re-login is dropped; the session must then end on the
    // sign-in page as the only page, with the confirmation text.
    server->script("POST", "/auth/login", ScriptedReply::dropped());
    tocar(botonDialogo("Cambiar"));
    ASSERT_TRUE(esperarQue([this] { return qobject_cast<LoginScreen*>(nav->top()) != nullptr; }));
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_TRUE(hayTexto("Su clave se cambió. Inicie sesión de nuevo con la clave nueva."));
    EXPECT_FALSE(s->usuario.has_value());
    EXPECT_EQ(server->count("POST", "/usuarios/yo/clave"), 1);
    // Every label is checked, hidden ones too, so the generic no-connection text must not exist at
    // all.
    for (QLabel* l : ventana->findChildren<QLabel*>())
        EXPECT_NE(l->text(), "Sin conexión con el servidor. Revise internet e intente de nuevo.");
}

// ---- Appearance and help

TEST_F(PerfilTest, ElTemaYLosMilesSiguenASusAvisosYSeGuardan) {
    sesionCobrador();
    PerfilScreen* p = abrir();
    auto* tema = p->findChild<SegmentedChoice*>("tema");
    // A click on "dark" must reach the session value and the stored meta "tema".
    tocar(tema->button(QStringLiteral("dark")));
    EXPECT_TRUE(esperarQue([this] { return s->tema.value() == ThemeMode::Dark; }));
    EXPECT_TRUE(esperarQue(
        [this] { return test::runTask(s->db->getMeta("tema")) == std::optional<std::string>("dark"); }));
    // Changing the theme from outside the page must move the page's selection, showing that the
    // control follows the session's notices.
    test::runTask(s->cambiarTema(ThemeMode::System));
    EXPECT_EQ(tema->selected().toString(), "system");

    auto* miles = p->findChild<Switch*>("miles");
    // The thousands switch works the same way and is stored as "1".
    tocar(miles);
    EXPECT_TRUE(esperarQue([this] { return s->miles.value(); }));
    EXPECT_TRUE(esperarQue(
        [this] { return test::runTask(s->db->getMeta("miles")) == std::optional<std::string>("1"); }));
    test::runTask(s->cambiarMiles(false));
    EXPECT_FALSE(miles->isChecked());
    // Ends on Light so that the theme set here does not carry on.
    test::runTask(s->cambiarTema(ThemeMode::Light));
}

TEST_F(PerfilTest, VerElTutorialOtraVezVuelveALaPrimeraPagina) {
    sesionCobrador();
    PerfilScreen* p = abrir();
    const int antes = s->pedidosTutorial.value();
    tocar(p->findChild<QWidget*>("soporteTecnico"));
    // Support opens a third page above the root and the profile; popping it returns to depth 2.
    ASSERT_TRUE(esperarQue([this] { return nav->depth() == 3; }));
    nav->pop();
    ASSERT_TRUE(esperarQue([this] { return nav->depth() == 2; }));
    // "Ver tutorial" returns at once to the root alone (checked without waiting) and raises the
    // tutorial request count by exactly one.
    tocar(p->findChild<QWidget*>("verTutorial"));
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(s->pedidosTutorial.value(), antes + 1);
}

// ---- Sign-out

TEST_F(PerfilTest, CerrarSesionSiemprePregunta) {
    sesionCobrador();
    PerfilScreen* p = abrir();
    // The question is asked even with nothing pending; "Cancelar" must keep the session and leave
    // the page idle.
    tocar(p->findChild<QWidget*>("cerrarSesion"));
    EXPECT_TRUE(hayTexto("¿Cerrar sesión?"));
    EXPECT_TRUE(hayTexto("Tendrá que escribir su usuario y clave para volver a entrar."));
    tocar(botonDialogo("Cancelar"));
    ASSERT_TRUE(esperarQue([p] { return !p->ocupado(); }));
    EXPECT_TRUE(s->usuario.has_value());

    tocar(p->findChild<QWidget*>("cerrarSesion"));
    ASSERT_TRUE(hayTexto("¿Cerrar sesión?"));
    // Confirming ends on the sign-in page as the only page, with the session cleared.
    tocar(botonDialogo("Cerrar sesión"));
    ASSERT_TRUE(esperarQue([this] { return qobject_cast<LoginScreen*>(nav->top()) != nullptr; }));
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_FALSE(s->usuario.has_value());
}

TEST_F(PerfilTest, CerrarSesionConPendientesLosCuenta) {
    sesionCobrador();
    pendientes(2);
    PerfilScreen* p = abrir();
    tocar(p->findChild<QWidget*>("cerrarSesion"));
    // With pending rows the dialog names their count; 2 rows give "2 operación(es) …".
    EXPECT_TRUE(hayTexto("Hay operaciones sin sincronizar"));
    EXPECT_TRUE(
        hayTexto("2 operación(es) todavía no llegan al servidor. Quedan guardadas en este equipo y se "
                 "enviarán cuando vuelva a entrar."));
    tocar(botonDialogo("Cerrar sesión"));
    ASSERT_TRUE(esperarQue([this] { return qobject_cast<LoginScreen*>(nav->top()) != nullptr; }));
    // Kept for the next session.
    EXPECT_EQ(s->sync->pendingCount(), 2);
}

// ---- Danger zone

struct Confirmacion {
    // The confirmation text as typed.
    const char* escrito;
    // The password as typed; only whether it is empty matters here.
    const char* clave;
    bool valida;
};

class ConfirmacionEscrita : public ::testing::TestWithParam<Confirmacion> {};

TEST_P(ConfirmacionEscrita, PideLaPalabraExactaYUnaClave) {
    // The typed word, trimmed at both ends, must equal the expected word exactly, case and inner
    // spaces included, and the password must not be empty.
    EXPECT_EQ(PerfilScreen::confirmacionValida(QStringLiteral("BORRAR TODO"),
                                               QString::fromUtf8(GetParam().escrito),
                                               QString::fromUtf8(GetParam().clave)),
              GetParam().valida);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ConfirmacionEscrita,
    ::testing::Values(Confirmacion{"BORRAR TODO", "x", true}, Confirmacion{"  BORRAR TODO ", "x", true},
                      Confirmacion{"borrar todo", "x", false}, Confirmacion{"BORRAR  TODO", "x", false},
                      Confirmacion{"BORRAR TODO", "", false}, Confirmacion{"", "x", false}));

TEST_F(PerfilTest, ReiniciarConLaClaveVaciaElEquipoYSeQuedaEnLaPantalla) {
    sesionDueno();
    pendientes(3);
    PerfilScreen* p = abrir();
    tocar(p->findChild<QWidget*>("reiniciarNegocio"));
    ASSERT_TRUE(esperarQue([this] { return dialogoAbierto("dialogoConfirmar"); }));
    EXPECT_TRUE(hayTexto("¿Dejar el negocio como nuevo?"));
    // The password field masks its input, and the confirmation field's label names the word and
    // asks for uppercase input.
    EXPECT_EQ(campo("suClave")->edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(campo("confirmacion")->label(), "Escriba BORRAR TODO para confirmar");
    EXPECT_TRUE(campo("confirmacion")->edit()->inputMethodHints() & Qt::ImhUppercaseOnly);
    QPushButton* si = buscar<QPushButton>("botonConfirmar");
    escribir("confirmacion", "borrar todo");
    escribir("suClave", "demo1234");
    // Lowercase keeps the button disabled even with a password filled in; the padded uppercase
    // word enables it.
    EXPECT_FALSE(si->isEnabled());
    escribir("confirmacion", " BORRAR TODO ");
    EXPECT_TRUE(si->isEnabled());
    tocar(si);
    EXPECT_TRUE(hayTexto("Listo: el negocio quedó como nuevo."));
    const auto post = server->requests("POST", "/negocio/reiniciar");
    ASSERT_EQ(post.size(), 1u);
    // The confirmation is sent trimmed, without the spaces that were typed.
    EXPECT_EQ(post[0].json().dump(), R"({"clave":"demo1234","confirmacion":"BORRAR TODO"})");
    // The three outbox rows are wiped locally after the server's yes, while the page and the
    // session stay.
    EXPECT_EQ(s->sync->pendingCount(), 0);
    EXPECT_EQ(nav->top(), p);
    EXPECT_TRUE(s->usuario.has_value());
}

TEST_F(PerfilTest, ReiniciarConClaveRechazadaNoBorraNada) {
    sesionDueno();
    pendientes(1);
    PerfilScreen* p = abrir();
    tocar(p->findChild<QWidget*>("reiniciarNegocio"));
    ASSERT_TRUE(esperarQue([this] { return dialogoAbierto("dialogoConfirmar"); }));
    escribir("suClave", "no-es");
    escribir("confirmacion", "BORRAR TODO");
    tocar(buscar<QPushButton>("botonConfirmar"));
    EXPECT_TRUE(hayTexto("La clave no es correcta."));
    // Re-reads the counts from the database, so the 1 reflects the outbox table and not a cached
    // number.
    test::runTask(s->sync->refreshCounts());
    EXPECT_EQ(s->sync->pendingCount(), 1);
    // The fake server recorded no reset.
    EXPECT_EQ(rutas->reinicios(), 0);
}

TEST_F(PerfilTest, UnReinicioAceptadoCuyoBorradoLocalFallaLoDiceAsi) {
    sesionDueno();
    PerfilScreen* p = abrir();
    // Without the outbox table the local wipe fails after the server has already reset, and the
    // message must tell both halves apart.
    test::runTask(s->db->run([](SQLite::Database& db) { db.exec("DROP TABLE outbox"); }));
    tocar(p->findChild<QWidget*>("reiniciarNegocio"));
    ASSERT_TRUE(esperarQue([this] { return dialogoAbierto("dialogoConfirmar"); }));
    escribir("suClave", "demo1234");
    escribir("confirmacion", "BORRAR TODO");
    tocar(buscar<QPushButton>("botonConfirmar"));
    EXPECT_TRUE(hayTexto(
        "El negocio quedó como nuevo en el servidor, pero no se pudieron borrar los datos de este equipo."));
    EXPECT_EQ(rutas->reinicios(), 1);
}

TEST_F(PerfilTest, MientrasCorreUnaOperacionLasDemasEstanApagadas) {
    sesionDueno();
    PerfilScreen* p = abrir();
    // The 400 ms delay keeps the reset running long enough to inspect the page while it is busy.
    server->delay("POST", "/negocio/reiniciar", std::chrono::milliseconds(400));
    tocar(p->findChild<QWidget*>("reiniciarNegocio"));
    ASSERT_TRUE(esperarQue([this] { return dialogoAbierto("dialogoConfirmar"); }));
    escribir("suClave", "demo1234");
    escribir("confirmacion", "BORRAR TODO");
    tocar(buscar<QPushButton>("botonConfirmar"));
    ASSERT_TRUE(esperarQue([p] { return p->ocupado(); }));
    // Every action is disabled, back included, so no second operation can overlap this one.
    for (const char* nombre :
         {"eliminarNegocio", "cerrarSesion", "cambiarClave", "reiniciarNegocio", "verTutorial", "back"})
        EXPECT_FALSE(p->findChild<QWidget*>(nombre)->isEnabled()) << nombre;
    EXPECT_FALSE(p->findChild<QToolButton*>("editarMisDatos")->isEnabled());
    EXPECT_FALSE(p->findChild<FormaDeTrabajo*>()->isEnabled());
    // A click that still reaches a row starts nothing.
    QMetaObject::invokeMethod(p->findChild<ListRow*>("cerrarSesion"), "clicked");
    EXPECT_TRUE(hayTexto("Listo: el negocio quedó como nuevo."));
    EXPECT_FALSE(dialogoAbierto("dialogoConfirmar"));
    EXPECT_TRUE(s->usuario.has_value());
    // Once the reset ends, the controls are enabled again.
    EXPECT_TRUE(p->findChild<QWidget*>("cerrarSesion")->isEnabled());
}

TEST_F(PerfilTest, EliminarCierraLaSesionYBorraElEquipo) {
    sesionDueno();
    pendientes(2);
    PerfilScreen* p = abrir();
    tocar(p->findChild<QWidget*>("eliminarNegocio"));
    ASSERT_TRUE(esperarQue([this] { return dialogoAbierto("dialogoConfirmar"); }));
    EXPECT_TRUE(hayTexto("¿Eliminar su cuenta y todo el negocio?"));
    escribir("suClave", "demo1234");
    escribir("confirmacion", "ELIMINAR");
    tocar(buscar<QPushButton>("botonConfirmar"));
    ASSERT_TRUE(esperarQue([this] { return qobject_cast<LoginScreen*>(nav->top()) != nullptr; }));
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_TRUE(hayTexto("Su cuenta y todos los datos del negocio fueron eliminados."));
    const auto post = server->requests("POST", "/negocio/eliminar");
    ASSERT_EQ(post.size(), 1u);
    EXPECT_EQ(post[0].json().dump(), R"({"clave":"demo1234","confirmacion":"ELIMINAR"})");
    EXPECT_FALSE(s->usuario.has_value());
    // The two pending rows are wiped along with the session.
    EXPECT_EQ(s->sync->pendingCount(), 0);
}

// A sign-out or a deletion whose page was closed while the server was asked still ends on the
// sign-in, as the only page.
struct SalidaConPaginaCerrada {
    // Used as the test's name suffix.
    const char* nombre;
    // True: delete the business; false: sign out.
    bool eliminar;
    const char* aviso; // empty: none
};

// Runs the fixture once for each closed-page exit case.
class SalidaSinPagina : public PerfilTest, public ::testing::WithParamInterface<SalidaConPaginaCerrada> {};

TEST_P(SalidaSinPagina, TerminaEnElIngreso) {
    sesionDueno();
    PerfilScreen* p = abrir();
    // Delaying logout lets the page be closed after the logout is requested but before it is
    // answered.
    server->delay("POST", "/auth/logout", std::chrono::milliseconds(400));
    if (GetParam().eliminar) {
        tocar(p->findChild<QWidget*>("eliminarNegocio"));
        ASSERT_TRUE(esperarQue([this] { return dialogoAbierto("dialogoConfirmar"); }));
        EXPECT_TRUE(campo("confirmacion")->edit()->inputMethodHints() & Qt::ImhUppercaseOnly);
        escribir("suClave", "demo1234");
        escribir("confirmacion", "ELIMINAR");
        tocar(buscar<QPushButton>("botonConfirmar"));
    } else {
        tocar(p->findChild<QWidget*>("cerrarSesion"));
        ASSERT_TRUE(hayTexto("¿Cerrar sesión?"));
        tocar(botonDialogo("Cerrar sesión"));
    }
    // Once logout has been requested the page must still be on top, so the pop below closes it
    // while the reply is pending.
    ASSERT_TRUE(esperarQue([this] { return server->count("POST", "/auth/logout") == 1; }));
    ASSERT_EQ(nav->top(), p);
    nav->pop();
    ASSERT_TRUE(esperarQue([this] { return qobject_cast<LoginScreen*>(nav->top()) != nullptr; }));
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_FALSE(s->usuario.has_value());
    // Checks the first character, so an empty aviso skips the message check.
    if (*GetParam().aviso) {
        EXPECT_TRUE(hayTexto(QString::fromUtf8(GetParam().aviso)));
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, SalidaSinPagina,
                         ::testing::Values(SalidaConPaginaCerrada{"cerrarSesion", false, ""},
                                           SalidaConPaginaCerrada{
                                               "eliminar", true,
                                               "Su cuenta y todos los datos del negocio fueron eliminados."}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// What follows the server's yes to a deletion or a new password does not need the page: closed
// while the server was asked, the device is still wiped and the session still ends on the sign-in
// (or signs in again with the new password).
struct PaginaCerradaDuranteElPedido {
    // Used as the test's name suffix.
    const char* nombre;
    // True: delete the business; false: change the password.
    bool eliminar;
    bool entraDeNuevo; // the sign-in with the new password goes through
    const char* aviso; // empty: the sign-in is not shown
};

class SiSinPagina : public PerfilTest, public ::testing::WithParamInterface<PaginaCerradaDuranteElPedido> {};

TEST_P(SiSinPagina, LoQueSigueAlSiDelServidorOcurreIgual) {
    // c is used in the lambdas below through [&]; GetParam's value outlives the test body.
    const auto& c = GetParam();
    sesionDueno();
    pendientes(2);
    PerfilScreen* p = abrir();
    // Only the operation's own request is delayed, so the page can be closed before it is
    // answered.
    server->delay("POST", c.eliminar ? "/negocio/eliminar" : "/usuarios/yo/clave",
                  std::chrono::milliseconds(400));
    // Dropping the re-login forces the "sign in again" path after the password change.
    if (!c.entraDeNuevo)
        server->script("POST", "/auth/login", ScriptedReply::dropped());
    if (c.eliminar) {
        tocar(p->findChild<QWidget*>("eliminarNegocio"));
        ASSERT_TRUE(esperarQue([this] { return dialogoAbierto("dialogoConfirmar"); }));
        escribir("suClave", "demo1234");
        escribir("confirmacion", "ELIMINAR");
        tocar(buscar<QPushButton>("botonConfirmar"));
    } else {
        llenarCambioDeClave(p, "demo1234", "otra-clave-9", "otra-clave-9");
        tocar(botonDialogo("Cambiar"));
    }
    // Both dialog names are checked, so the same wait works for either operation.
    ASSERT_TRUE(esperarQue(
        [this] { return !dialogoAbierto("dialogoConfirmar") && !dialogoAbierto("dialogoClave"); }));
    // The QPointer turns null once the page is deleted, which lets the test prove the page is gone
    // before the 400 ms reply.
    QPointer<PerfilScreen> pagina(p);
    ASSERT_EQ(nav->top(), p);
    nav->pop();
    ASSERT_TRUE(esperarQue([&] { return !pagina; })) << "the page is gone before the server answers";
    const char* ruta = c.eliminar ? "/negocio/eliminar" : "/usuarios/yo/clave";
    ASSERT_TRUE(esperarQue([&] { return server->count("POST", ruta) == 1; }));
    // With an aviso the session must end on the sign-in page alone; without one, the re-login (the
    // second login) must restore the session and no sign-in page may appear.
    if (*c.aviso) {
        ASSERT_TRUE(esperarQue([this] { return qobject_cast<LoginScreen*>(nav->top()) != nullptr; }));
        EXPECT_EQ(nav->depth(), 1);
        EXPECT_TRUE(hayTexto(QString::fromUtf8(c.aviso)));
        EXPECT_FALSE(s->usuario.has_value());
    } else {
        EXPECT_TRUE(esperarQue([this] { return server->count("POST", "/auth/login") == 2; }));
        EXPECT_TRUE(esperarQue([this] { return s->usuario.has_value(); }));
        EXPECT_EQ(qobject_cast<LoginScreen*>(nav->top()), nullptr);
    }
    // The two pending rows must be wiped even though no page received the reply.
    if (c.eliminar) {
        EXPECT_TRUE(esperarQue([this] { return s->sync->pendingCount() == 0; })) << "the device is wiped";
    }
}

// For deletion no login is scripted to fail; for the password change one case drops the re-login
// and one lets it through.
INSTANTIATE_TEST_SUITE_P(
    Casos, SiSinPagina,
    ::testing::Values(
        PaginaCerradaDuranteElPedido{"eliminar", true, true,
                                     "Su cuenta y todos los datos del negocio fueron eliminados."},
        PaginaCerradaDuranteElPedido{"claveSinEntrar", false, false,
                                     "Su clave se cambió. Inicie sesión de nuevo con la clave nueva."},
        PaginaCerradaDuranteElPedido{"claveEntrando", false, true, ""}),
    [](const auto& info) { return std::string(info.param.nombre); });

// ---- Work mode

// Without a connection each operation says so and the page stays as it was, ready to try again.
TEST_F(PerfilTest, SinConexionCadaOperacionLoDiceYLaPaginaSigue) {
    // One operation to run with its request dropped; pedir drives the page up to sending it.
    struct Caso {
        const char* operacion;
        const char* metodo;
        const char* ruta;
        std::function<void(PerfilScreen*)> pedir;
    };
    // ASSERT inside this lambda returns only from the lambda, so the case continues and its later
    // checks then fail.
    auto confirmarCon = [this](const char* palabra) {
        ASSERT_TRUE(esperarQue([this] { return dialogoAbierto("dialogoConfirmar"); }));
        escribir("suClave", "demo1234");
        escribir("confirmacion", palabra);
        tocar(buscar<QPushButton>("botonConfirmar"));
    };
    // The password change, the data edit, the reset and the deletion, each checked against its own
    // route.
    const Caso casos[] = {
        {"clave", "POST", "/usuarios/yo/clave",
         [this](PerfilScreen* p) {
             llenarCambioDeClave(p, "demo1234", "otra-clave-9", "otra-clave-9");
             tocar(botonDialogo("Cambiar"));
         }},
        {"mis datos", "PATCH", "/usuarios/u-dueno",
         [this](PerfilScreen* p) {
             tocar(p->findChild<QToolButton*>("editarMisDatos"));
             ASSERT_TRUE(esperarQue([this] { return dialogoAbierto("dialogoPersona"); }));
             escribir("campoUsuario", "marta.g");
             tocar(botonDialogo("Guardar"));
         }},
        {"reiniciar", "POST", "/negocio/reiniciar",
         [&](PerfilScreen* p) {
             tocar(p->findChild<QWidget*>("reiniciarNegocio"));
             confirmarCon("BORRAR TODO");
         }},
        {"eliminar", "POST", "/negocio/eliminar",
         [&](PerfilScreen* p) {
             tocar(p->findChild<QWidget*>("eliminarNegocio"));
             confirmarCon("ELIMINAR");
         }},
    };
    // One sign-in serves all four cases, since a failed operation must leave the session as it
    // was.
    sesionDueno();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.operacion);
        PerfilScreen* p = abrir();
        // Only this case's route is dropped; the others answer normally.
        server->script(c.metodo, c.ruta, ScriptedReply::dropped());
        c.pedir(p);
        EXPECT_TRUE(hayTexto("Sin conexión con el servidor. Revise internet e intente de nuevo."));
        // Exactly one request: the operation is not retried on its own.
        EXPECT_EQ(server->count(c.metodo, c.ruta), 1);
        ASSERT_TRUE(esperarQue([p] { return !p->ocupado(); }));
        EXPECT_EQ(nav->top(), p);
        EXPECT_TRUE(p->findChild<QWidget*>("cerrarSesion")->isEnabled());
        EXPECT_TRUE(s->usuario.has_value());
        // Clears the recorded requests so the next case's count starts from zero.
        server->clearRequests();
        // The next case's message is its own, not this one still on screen.
        for (QWidget* w : ventana->findChildren<QWidget*>(QStringLiteral("snack")))
            delete w;
        // A fresh root and a few loop turns let the old page go before the next case opens its
        // own.
        nav->resetTo(new Screen);
        vueltas();
    }
}

TEST_F(PerfilTest, ElModoDeTrabajoSeEnviaYSeGuarda) {
    sesionDueno();
    PerfilScreen* p = abrir();
    auto* forma = p->findChild<FormaDeTrabajo*>();
    // "tengoCobradores" is already the current mode, so clicking it sends nothing.
    tocar(p->findChild<QWidget*>("tengoCobradores"));
    vueltas(20);
    EXPECT_EQ(server->count("PATCH", "/negocio/modo"), 0);

    // The delay keeps the request pending so the busy state can be checked.
    server->delay("PATCH", "/negocio/modo", std::chrono::milliseconds(300));
    tocar(p->findChild<QWidget*>("trabajoSolo"));
    // While the mode request runs, both options and the page's other actions are disabled.
    ASSERT_TRUE(esperarQue([forma] { return forma->ocupado(); }));
    EXPECT_FALSE(p->findChild<QWidget*>("trabajoSolo")->isEnabled());
    EXPECT_FALSE(p->findChild<QWidget*>("tengoCobradores")->isEnabled());
    EXPECT_FALSE(p->findChild<QWidget*>("cerrarSesion")->isEnabled());
    EXPECT_FALSE(p->findChild<QWidget*>("reiniciarNegocio")->isEnabled());
    EXPECT_TRUE(hayTexto("Ahora trabaja solo"));
    // The body carries only trabajaSolo; the session value and the "trabaja_solo" meta ("1") are
    // updated after the reply.
    EXPECT_EQ(server->requests("PATCH", "/negocio/modo").at(0).json().dump(), R"({"trabajaSolo":true})");
    EXPECT_TRUE(s->trabajaSolo.value());
    EXPECT_EQ(test::runTask(s->db->getMeta("trabaja_solo")), std::optional<std::string>("1"));
    EXPECT_TRUE(p->findChild<QWidget*>("trabajoSolo")->property("seleccionado").toBool());
    EXPECT_TRUE(p->findChild<QWidget*>("trabajoSolo")->isEnabled());
}

TEST_F(PerfilTest, ElMensajeDelModoSigueLoQueGuardoElServidor) {
    sesionDueno();
    PerfilScreen* p = abrir();
    // The server answers with the opposite of what was asked.
    server->script("PATCH", "/negocio/modo", ScriptedReply::json({{"trabajaSolo", false}}));
    tocar(p->findChild<QWidget*>("trabajoSolo"));
    // The message, the session and the selection all follow the server's answer, not the option
    // that was clicked.
    EXPECT_TRUE(hayTexto("Ahora puede agregar cobradores en Equipo"));
    EXPECT_FALSE(s->trabajaSolo.value());
    EXPECT_TRUE(p->findChild<QWidget*>("tengoCobradores")->property("seleccionado").toBool());
}

TEST_F(PerfilTest, UnModoRechazadoDejaLaSeleccionAnterior) {
    sesionDueno();
    PerfilScreen* p = abrir();
    // A 409 with a message is shown as is; the previous mode stays selected, and the option
    // becomes clickable again once the request ends.
    server->script("PATCH", "/negocio/modo", ScriptedReply::error(409, "modo", "Tiene cobradores activos."));
    tocar(p->findChild<QWidget*>("trabajoSolo"));
    EXPECT_TRUE(hayTexto("Tiene cobradores activos."));
    EXPECT_FALSE(s->trabajaSolo.value());
    EXPECT_TRUE(esperarQue([p] { return p->findChild<QWidget*>("trabajoSolo")->isEnabled(); }));
    EXPECT_TRUE(p->findChild<QWidget*>("tengoCobradores")->property("seleccionado").toBool());
}

} // namespace
} // namespace tamarel::test
