// Sign-in: the form's refusals, the device changing hands only when nothing is pending, the first
// sync before a collector's workspace, and an owner reaching the console.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "cobro_fixture.h"
#include "support/async_test.h"
#include "ui/cobrador/home_screen.h"
#include "ui/enlaces.h"
#include "ui/kit/icons.h"
#include "ui/kit/text_field.h"
#include "ui/login_screen.h"
#include "ui/owner/owner_shell.h"

namespace tamarel::test {
namespace {

// Tests LoginScreen on the shared CobroTest fixture, with its scripted server and demo day.
// abrir() replaces the stack with a fresh form and returns it through a QPointer. entrar() types
// into the "usuario" and "clave" fields and clicks "entrar" once it is laid out. errorTras() waits
// until the attempt stops loading and returns the visible error text. pendienteDeOtro() leaves a
// device used by another user: meta "usuario_id" set to "u-anterior", one outbox row in the given
// state and one local client. filas() counts rows, to see what a sign-in kept or wiped.
class LoginTest : public CobroTest {
protected:
    // Held weakly: a fault that closes the form shows as a failed check, not as a crash.
    QPointer<LoginScreen> abrir(std::optional<QString> mensaje = std::nullopt) {
        // The optional message is the notice the form shows while signing in.
        nav->resetTo(new LoginScreen(mensaje));
        QPointer<LoginScreen> login(qobject_cast<LoginScreen*>(nav->top()));
        // An EXPECT, so a null pointer is still returned and the checks that use it fail.
        EXPECT_FALSE(login.isNull());
        return login;
    }

    void entrar(const QString& usuario, const QString& clave) {
        auto* u = buscarEnTope<TextField>("usuario");
        auto* c = buscarEnTope<TextField>("clave");
        u->setText(usuario);
        c->setText(clave);
        // A click lands only on a laid-out button.
        auto* boton = buscarEnTope<QPushButton>("entrar");
        // Waits for the button to be visible with a non-empty size before clicking.
        EXPECT_TRUE(esperarQue([boton] { return boton->isVisible() && !boton->size().isEmpty(); }));
        QTest::mouseClick(boton, Qt::LeftButton);
    }

    // Waits for the attempt on `login` to end with an error text, and gives it.
    QString errorTras(const QPointer<LoginScreen>& login) {
        // Ends either when the form is gone or when it stops loading.
        const bool termino = esperarQue([login] { return !login || !login->cargando(); });
        if (!login) {
            ADD_FAILURE() << "the sign-in screen was closed";
            return QString();
        }
        EXPECT_TRUE(termino) << "the attempt never ended";
        auto* error = login->findChild<QLabel*>(QStringLiteral("error"));
        // A hidden label gives an empty string, so a test expecting a message fails instead of
        // reading stale text.
        return error->isVisible() ? error->text() : QString();
    }

    void pendienteDeOtro(const char* estado) {
        test::runTask(s->db->setMeta("usuario_id", "u-anterior"));
        // The state is copied into a std::string the lambda owns and bound as the statement's
        // parameter.
        test::runTask(s->db->run([estado = std::string(estado)](SQLite::Database& db) {
            SQLite::Statement q(db, "INSERT INTO outbox (id, tipo, ruta, payload, creado_en, estado) VALUES "
                                    "('o-1', 'pago', '/pagos', '{}', '2026-03-09T17:00:00.000Z', ?)");
            q.bind(1, estado);
            q.exec();
            // A client the server does not have: whether it survives shows whether the local data
            // was wiped.
            db.exec("INSERT INTO clientes (id, nombre, activo) VALUES ('c-viejo', 'Cliente viejo', 1)");
        }));
    }

    int filas(const char* tabla) {
        return test::runTask(s->db->run([sql = std::string("SELECT COUNT(*) FROM ") + tabla](
                                            SQLite::Database& db) { return db.execAndGet(sql).getInt(); }));
    }
};

TEST_F(LoginTest, SinUsuarioOSinClaveNoPregunta) {
    struct Caso {
        QString usuario, clave;
    };
    // An empty user, a user of blanks and an empty password: none reaches the server.
    for (const Caso& c :
         {Caso{QString(), QStringLiteral("x")}, Caso{QStringLiteral("   "), QStringLiteral("x")},
          Caso{QStringLiteral("cobrador"), QString()}}) {
        QPointer<LoginScreen> login = abrir();
        entrar(c.usuario, c.clave);
        EXPECT_EQ(errorTras(login), QStringLiteral("Escriba su usuario y su clave."));
    }
    EXPECT_EQ(server->count("POST", "/auth/login"), 0);

    // A password of blanks is a password: it goes to the server.
    QPointer<LoginScreen> login = abrir();
    // Blanks are kept as the password and sent; the server refuses them and the button is enabled
    // again.
    entrar(QStringLiteral("cobrador"), QStringLiteral("   "));
    EXPECT_EQ(errorTras(login), QStringLiteral("Usuario o clave incorrectos."));
    EXPECT_EQ(server->count("POST", "/auth/login"), 1);
    EXPECT_TRUE(buscarEnTope<QPushButton>("entrar")->isEnabled());
}

TEST_F(LoginTest, ElFormularioLlevaSusIconosYNoSaltaCuandoApareceElError) {
    LoginScreen* login = abrir();
    auto* boton = buscarEnTope<QPushButton>("entrar");
    ASSERT_TRUE(esperarQue([boton] { return boton->isVisible(); }));
    vueltas();
    // The button's laid-out height is 52.
    EXPECT_EQ(boton->height(), 52);
    for (const char* campo : {"usuario", "clave"}) {
        IconView* icono = buscarEnTope<TextField>(campo)->leadingIcon();
        ASSERT_NE(icono, nullptr) << campo;
        EXPECT_TRUE(icono->isVisible()) << campo;
    }
    // Its position before the error appears; the error must not move it.
    const QPoint antes = boton->mapTo(ventana.get(), QPoint(0, 0));
    entrar(QString(), QString());
    EXPECT_EQ(errorTras(login), QStringLiteral("Escriba su usuario y su clave."));
    vueltas();
    EXPECT_EQ(boton->mapTo(ventana.get(), QPoint(0, 0)), antes);
}

TEST_F(LoginTest, SinConexionLoDiceYVuelveAHabilitar) {
    // The connection is dropped, so the form reports having no internet.
    server->script("POST", "/auth/login", ScriptedReply::dropped());
    QPointer<LoginScreen> login = abrir();
    entrar(QStringLiteral("cobrador"), QString::fromLatin1(DiaDemo::kClave));
    EXPECT_EQ(errorTras(login),
              QStringLiteral("No hay conexión. Para entrar la primera vez necesita internet."));
    EXPECT_TRUE(buscarEnTope<QPushButton>("entrar")->isEnabled());
}

TEST_F(LoginTest, UnaRespuestaDeFormaInesperadaSeAvisaSinEscapar) {
    // A reply lacking the expected fields must give a message, not an escaped error, and the form
    // must stay.
    server->script("POST", "/auth/login", ScriptedReply::json(Json{{"hola", 1}}));
    QPointer<LoginScreen> login = abrir();
    entrar(QStringLiteral("cobrador"), QString::fromLatin1(DiaDemo::kClave));
    ASSERT_TRUE(esperarQue([login] { return !login || !login->cargando(); }));
    ASSERT_FALSE(login.isNull());
    EXPECT_TRUE(esperarQue([this] {
        for (QLabel* l : ventana->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("La respuesta del servidor no tiene la forma esperada."))
                return true;
        return false;
    }));
    EXPECT_EQ(nav->top(), login.data());
}

TEST_F(LoginTest, ElCobradorEntraDespuesDeLaPrimeraSincronizacion) {
    // The sync is held 200 ms so the test can see the form still waiting.
    server->delay("GET", "/sync", std::chrono::milliseconds(200));
    QPointer<LoginScreen> login = abrir(QStringLiteral("Aviso de salida"));
    // The name, typed with blanks and capitals, ends up stored as "cobrador".
    entrar(QStringLiteral("  COBRADOR "), QString::fromLatin1(DiaDemo::kClave));
    ASSERT_TRUE(esperarQue([this] { return server->count("GET", "/sync") == 1; }));
    ASSERT_FALSE(login.isNull()) << "the form must stay while the first sync runs";
    EXPECT_EQ(nav->top(), login.data()) << "still waiting for the first sync";
    EXPECT_TRUE(login->cargando());
    EXPECT_TRUE(buscarEnTope<QWidget>("aviso")->isVisible()) << "the notice stays while signing in";
    ASSERT_TRUE(esperarQue([this] { return qobject_cast<HomeScreen*>(nav->top()) != nullptr; }));
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(s->usuario->usuario, QStringLiteral("cobrador"));
    EXPECT_EQ(test::runTask(s->db->getMeta("usuario_id")), std::optional<std::string>(DiaDemo::kCobradorId));
    // Eight active credits come from the demo day's first sync.
    EXPECT_EQ(test::runTask(s->repo->creditosActivos()).items.size(), 8u);
}

TEST_F(LoginTest, OtroUsuarioConPagosPendientesNoEntra) {
    // A pending row of another user blocks the change of hands: the meta, the rows, the session,
    // the stored refresh token and the sync all stay untouched.
    pendienteDeOtro("pendiente");
    QPointer<LoginScreen> login = abrir();
    entrar(QStringLiteral("cobrador"), QString::fromLatin1(DiaDemo::kClave));
    EXPECT_EQ(errorTras(login),
              QStringLiteral("Este celular tiene pagos de otro usuario sin sincronizar. Ese "
                             "usuario debe entrar y sincronizar primero."));
    EXPECT_EQ(nav->top(), login.data());
    EXPECT_EQ(test::runTask(s->db->getMeta("usuario_id")), std::optional<std::string>("u-anterior"));
    EXPECT_EQ(filas("outbox"), 1);
    EXPECT_EQ(filas("clientes"), 1);
    EXPECT_FALSE(s->usuario.has_value());
    EXPECT_FALSE(s->api->hasAccessToken());
    EXPECT_FALSE(storage->entries.contains(QStringLiteral("tm_refresh_token")));
    EXPECT_EQ(server->count("GET", "/sync"), 0);
}

TEST_F(LoginTest, OtroUsuarioConSoloRechazadosBorraYEntra) {
    // Only rejected rows are left, so the device is wiped and the new user enters with just the
    // server's data.
    pendienteDeOtro("error");
    abrir();
    entrar(QStringLiteral("cobrador"), QString::fromLatin1(DiaDemo::kClave));
    ASSERT_TRUE(esperarQue([this] { return qobject_cast<HomeScreen*>(nav->top()) != nullptr; }));
    EXPECT_EQ(filas("outbox"), 0);
    EXPECT_EQ(test::runTask(s->db->getMeta("usuario_id")), std::optional<std::string>(DiaDemo::kCobradorId));
    EXPECT_EQ(filas("clientes"), demo->clientes()) << "only the server's clients are left";
}

TEST_F(LoginTest, ElMismoUsuarioConservaSusDatos) {
    test::runTask(s->db->setMeta("usuario_id", DiaDemo::kCobradorId));
    pendienteDeOtro("pendiente");
    // pendienteDeOtro set the meta to "u-anterior", so it is set back to the collector who signs
    // in.
    test::runTask(s->db->setMeta("usuario_id", DiaDemo::kCobradorId));
    // Dropping payment posts keeps the pending row from being sent, so it is still counted
    // afterwards.
    server->script("POST", "/pagos", ScriptedReply::dropped());
    abrir();
    entrar(QStringLiteral("cobrador"), QString::fromLatin1(DiaDemo::kClave));
    ASSERT_TRUE(esperarQue([this] { return qobject_cast<HomeScreen*>(nav->top()) != nullptr; }));
    EXPECT_EQ(filas("outbox"), 1);
    EXPECT_EQ(filas("clientes"), 1) << "nothing was wiped";
}

TEST_F(LoginTest, ElDuenoEntraASuConsola) {
    abrir();
    entrar(QString::fromLatin1(DiaDemo::kDueno), QString::fromLatin1(DiaDemo::kClave));
    EXPECT_TRUE(esperarQue([this] { return qobject_cast<OwnerShell*>(nav->top()) != nullptr; }));
    EXPECT_EQ(s->usuario->rol, QStringLiteral("dueno"));
}

TEST_F(LoginTest, ElDuenoAbreSuConsolaSinSincronizar) {
    // The real factory is saved and put back before the ASSERT, so a failure does not leave the
    // stub for later tests.
    const auto programa = enlaces().espacioDueno;
    enlaces().espacioDueno = [] {
        auto* shell = new Screen;
        shell->setObjectName(QStringLiteral("ownerShell"));
        return shell;
    };
    abrir();
    entrar(QString::fromLatin1(DiaDemo::kDueno), QString::fromLatin1(DiaDemo::kClave));
    const bool abierto =
        esperarQue([this] { return nav->top() && nav->top()->objectName() == QStringLiteral("ownerShell"); });
    enlaces().espacioDueno = programa;
    ASSERT_TRUE(abierto);
    // An owner reaches the console with no sync run.
    EXPECT_EQ(server->count("GET", "/sync"), 0);
    EXPECT_EQ(s->usuario->rol, QStringLiteral("dueno"));
}

TEST_F(LoginTest, UnaPantallaCerradaMientrasEsperaIgnoraLaRespuesta) {
    // The sign-in reply is held 200 ms so the form can be replaced while it waits.
    server->delay("POST", "/auth/login", std::chrono::milliseconds(200));
    abrir();
    entrar(QStringLiteral("cobrador"), QString::fromLatin1(DiaDemo::kClave));
    auto* otra = new Screen;
    otra->setObjectName(QStringLiteral("otra"));
    nav->resetTo(otra);
    ASSERT_TRUE(esperarQue([this] { return server->count("POST", "/auth/login") == 1; }));
    // The sign-in itself ends in the background; the page that replaced the form stays.
    ASSERT_TRUE(esperarQue([this] { return s->usuario.has_value() && !s->sync->running(); }));
    // A late effect of the closed form would replace the page: give it time to show.
    EXPECT_FALSE(esperarQue([this, otra] { return nav->top() != otra || nav->depth() != 1; }, 500));
    EXPECT_EQ(nav->top(), otra);
    EXPECT_EQ(nav->depth(), 1);
}

} // namespace
} // namespace tamarel::test
