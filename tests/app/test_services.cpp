#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <qcorofuture.h>
#include <qcorotask.h>

#include "app_main.h"
#include "arranque.h"
#include "data/store/local_db.h"
#include "data/sync/sync_service.h"
#include "platform/secure_storage_memory.h"
#include "services.h"
#include "servidor_local/servidor_local.h"
#include "support/async_test.h"
#include "support/fake_sync_routes.h"
#include "ui/kit/format.h"
#include "ui/kit/screen.h"

using namespace tamarel;
using namespace tamarel::test;

namespace {

class ServicesTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        server.addUser({"u-cob", "n1", "cobrador", "cobrador", "clave"});
        server.addUser({"u-due", "n1", "dueno", "dueno", "clave"});
    }

    // Writes meta rows into the store that a later start opens.
    void sembrar(const std::vector<std::pair<std::string, std::string>>& filas) {
        std::unique_ptr<LocalDb> db = test::runTask(LocalDb::open(dir.path()));
        for (const auto& [clave, valor] : filas)
            test::runTask(db->setMeta(clave, valor));
    }
    std::unique_ptr<Services> arrancar() {
        return test::runTask(Services::build({dir.path(), server.baseUrlQ(), storage}));
    }
    std::int64_t numero(Services& s, std::string sql) {
        return test::runTask(s.db->run([sql](SQLite::Database& d) {
            SQLite::Statement st(d, sql);
            st.executeStep();
            return st.getColumn(0).getInt64();
        }));
    }
    void ejecutar(Services& s, std::string sql) {
        test::runTask(s.db->run([sql](SQLite::Database& d) { d.exec(sql); }));
    }

    QTemporaryDir dir;
    FakeServer server;
    FakeSyncRoutes rutas{server};
    std::shared_ptr<platform::MemorySecureStorage> storage =
        std::make_shared<platform::MemorySecureStorage>();
};

struct Ajustes {
    std::optional<std::string> tema, miles, trabajaSolo;
    ThemeMode temaEsperado;
    bool milesEsperado, soloEsperado;
};

class InitAjustes : public ServicesTest, public testing::WithParamInterface<Ajustes> {};

TEST_P(InitAjustes, RestoresTheSettingsExactlyAsStored) {
    const Ajustes& a = GetParam();
    std::vector<std::pair<std::string, std::string>> filas;
    if (a.tema)
        filas.emplace_back("tema", *a.tema);
    if (a.miles)
        filas.emplace_back("miles", *a.miles);
    if (a.trabajaSolo)
        filas.emplace_back("trabaja_solo", *a.trabajaSolo);
    sembrar(filas);
    valoresEnMiles = !a.milesEsperado;
    auto s = arrancar();
    EXPECT_EQ(s->tema.value(), a.temaEsperado);
    EXPECT_EQ(s->miles.value(), a.milesEsperado);
    EXPECT_EQ(valoresEnMiles, a.milesEsperado);
    EXPECT_EQ(s->trabajaSolo.value(), a.soloEsperado);
    EXPECT_EQ(s->pedidosTutorial.value(), 0);
}

void PrintTo(const Ajustes& a, std::ostream* os) {
    *os << a.tema.value_or("<none>") << "/" << a.miles.value_or("<none>") << "/"
        << a.trabajaSolo.value_or("<none>");
}

INSTANTIATE_TEST_SUITE_P(Tabla, InitAjustes,
                         testing::Values(Ajustes{{}, {}, {}, ThemeMode::Light, false, false},
                                         Ajustes{"dark", "1", "1", ThemeMode::Dark, true, true},
                                         Ajustes{"system", "0", "0", ThemeMode::System, false, false},
                                         Ajustes{"light", "1", "0", ThemeMode::Light, true, false},
                                         Ajustes{"DARK", "true", "si", ThemeMode::Light, false, false},
                                         Ajustes{"System", " 1", "1 ", ThemeMode::Light, false, false},
                                         Ajustes{"", "", "", ThemeMode::Light, false, false}));

TEST_F(ServicesTest, AFirstStartHasNobodySignedInAndShowsTheSignIn) {
    auto s = arrancar();
    EXPECT_FALSE(s->usuario);
    EXPECT_EQ(primeraPantalla(s->usuario), PrimeraPantalla::ingreso);
    EXPECT_EQ(s->sync->pendingCount(), 0);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ServicesTest, AStoredSessionIsRestoredWithoutAskingTheServer) {
    for (const auto& [rol, pantalla] :
         {std::pair{"cobrador", PrimeraPantalla::cobrador}, std::pair{"dueno", PrimeraPantalla::dueno}}) {
        storage->entries["tm_user"] =
            QString::fromStdString(SessionUser{"u1", "n1", rol, "ana"}.toJson().dump());
        storage->entries["tm_refresh_token"] = "r";
        auto s = arrancar();
        ASSERT_TRUE(s->usuario);
        EXPECT_EQ(s->usuario->rol, rol);
        EXPECT_EQ(primeraPantalla(s->usuario), pantalla);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ServicesTest, InitReadsTheQueueCountsBeforeTheFirstScreen) {
    sembrar({{"ultima_sync", "2024-05-01T08:00:00.000"}});
    {
        std::unique_ptr<LocalDb> db = test::runTask(LocalDb::open(dir.path()));
        test::runTask(db->run([](SQLite::Database& d) {
            d.exec("INSERT INTO outbox (id, tipo, ruta, payload, creado_en) VALUES ('a', 'pago', '/pagos', "
                   "'{}', '1')");
        }));
    }
    auto s = arrancar();
    EXPECT_EQ(s->sync->pendingCount(), 1);
    EXPECT_TRUE(s->sync->lastSync());
}

TEST_F(ServicesTest, SettingsChangesAreStoredAndSurviveARestart) {
    {
        auto s = arrancar();
        int reconstrucciones = 0;
        s->reconstruirApp = [&] { ++reconstrucciones; };
        int avisosMiles = 0;
        QObject::connect(&s->miles, &Notifier::changed, [&] {
            EXPECT_TRUE(valoresEnMiles); // the flag is set before the listeners run
            ++avisosMiles;
        });
        test::runTask(s->cambiarMiles(true));
        test::runTask(s->cambiarTema(ThemeMode::Dark));
        test::runTask(s->guardarModo(true));
        EXPECT_EQ(reconstrucciones, 1);
        EXPECT_EQ(avisosMiles, 1);
        EXPECT_EQ(test::runTask(s->db->getMeta("tema")), "dark");
    }
    valoresEnMiles = false;
    auto s = arrancar();
    EXPECT_TRUE(s->miles.value());
    EXPECT_TRUE(valoresEnMiles);
    EXPECT_EQ(s->tema.value(), ThemeMode::Dark);
    EXPECT_TRUE(s->trabajaSolo.value());
}

TEST_F(ServicesTest, ThePullsWorksAloneReachesItsNotifier) {
    auto s = arrancar();
    s->usuario = test::runTask(s->api->login("dueno", "clave"));
    rutas.setPull({{"negocio", {{"trabajaSolo", true}}}});
    test::runTask(s->sync->sync());
    EXPECT_TRUE(s->trabajaSolo.value());
}

TEST_F(ServicesTest, SignOutAfterADeletedAccountWipesOnce) {
    auto s = arrancar();
    test::runTask(s->cambiarTema(ThemeMode::Dark));
    test::runTask(s->cambiarMiles(true));
    s->usuario = test::runTask(s->api->login("cobrador", "clave"));
    ejecutar(*s, "INSERT INTO rutas (id, nombre, activo) VALUES ('r1', 'Centro', 1)");
    ejecutar(*s, "INSERT INTO meta (key, value) VALUES ('tutorial_u-cob', '1')");
    server.deleteAccount("cobrador");
    server.expireAccessTokens();
    test::runTask(s->sync->sync());
    ASSERT_EQ(s->sync->state(), SyncState::sessionExpired);
    ASSERT_TRUE(s->api->accountDeleted);
    s->sync->startPeriodic();

    EXPECT_TRUE(test::runTask(s->cerrarSesion()));
    EXPECT_FALSE(s->usuario);
    EXPECT_FALSE(s->api->accountDeleted);
    EXPECT_FALSE(s->sync->periodicActive());
    EXPECT_EQ(numero(*s, "SELECT COUNT(*) FROM rutas"), 0);
    EXPECT_EQ(test::runTask(s->db->getMeta("tema")), "dark");
    EXPECT_EQ(test::runTask(s->db->getMeta("miles")), "1");
    EXPECT_EQ(test::runTask(s->db->getMeta("tutorial_u-cob")), "1");
    EXPECT_TRUE(storage->entries.isEmpty());
    EXPECT_EQ(s->tema.value(), ThemeMode::Dark); // the notifiers keep their values

    ejecutar(*s, "INSERT INTO rutas (id, nombre, activo) VALUES ('r2', 'Norte', 1)");
    EXPECT_FALSE(test::runTask(s->cerrarSesion()));
    EXPECT_EQ(numero(*s, "SELECT COUNT(*) FROM rutas"), 1);
}

// A keyring that refuses every delete.
class KeyringSinBorrado : public platform::MemorySecureStorage {
public:
    QCoro::Task<> remove(QString) override {
        throw platform::SecureStorageError("el llavero no borra");
        co_return;
    }
};

TEST_F(ServicesTest, SignOutCompletesWhenTheKeyringRefusesToDelete) {
    auto llavero = std::make_shared<KeyringSinBorrado>();
    auto s = test::runTask(Services::build({dir.path(), server.baseUrlQ(), llavero}));
    s->usuario = test::runTask(s->api->login("cobrador", "clave"));
    ejecutar(*s, "INSERT INTO rutas (id, nombre, activo) VALUES ('r1', 'Centro', 1)");
    s->sync->startPeriodic();
    QSignalSpy avisos(s->sync.get(), &SyncService::changed);

    EXPECT_TRUE(test::runTask(s->cerrarSesion(true)));
    EXPECT_FALSE(s->usuario);
    EXPECT_FALSE(s->sync->periodicActive());
    EXPECT_EQ(numero(*s, "SELECT COUNT(*) FROM rutas"), 0);
    EXPECT_GE(avisos.count(), 1);
    // The next start finds no session to restore.
    s.reset();
    auto siguiente = test::runTask(Services::build({dir.path(), server.baseUrlQ(), llavero}));
    EXPECT_FALSE(siguiente->usuario);
}

TEST_F(ServicesTest, SignOutAskedToWipeWithoutASessionWipes) {
    auto s = arrancar();
    ejecutar(
        *s,
        "INSERT INTO outbox (id, tipo, ruta, payload, creado_en) VALUES ('a', 'pago', '/pagos', '{}', '1')");
    test::runTask(s->sync->refreshCounts());
    ASSERT_EQ(s->sync->pendingCount(), 1);
    EXPECT_TRUE(test::runTask(s->cerrarSesion(true)));
    EXPECT_EQ(numero(*s, "SELECT COUNT(*) FROM outbox"), 0);
    EXPECT_EQ(s->sync->pendingCount(), 0);
    EXPECT_EQ(server.count("POST", "/auth/logout"), 0);
}

TEST_F(ServicesTest, AWipeWaitsForThePullInFlight) {
    auto s = arrancar();
    s->usuario = test::runTask(s->api->login("cobrador", "clave"));
    rutas.setPull({{"hasta", 8},
                   {"rutas", {{{"id", "r1"}, {"nombre", "Centro"}, {"activo", true}}}},
                   {"rutasActuales", {"r1"}}});
    server.delay("GET", "/sync", std::chrono::milliseconds(300));
    QFuture<void> enCurso = s->sync->sync();
    EXPECT_TRUE(test::runTask(s->cerrarSesion(true)));
    EXPECT_TRUE(enCurso.isFinished());
    EXPECT_EQ(numero(*s, "SELECT COUNT(*) FROM rutas"), 0);
    EXPECT_FALSE(test::runTask(s->db->getMeta("cursor")));
}

TEST(EnLaCalle, IsTrueExactlyForCollectorsOnTheDesktop) {
    EXPECT_FALSE(Services::esTelefono());
    EXPECT_TRUE(Services::enLaCalle({"u", "n", "cobrador", "ana"}));
    EXPECT_FALSE(Services::enLaCalle({"u", "n", "dueno", "ana"}));
}

// Screens that only say which they are.
Screen* marcada(const QString& nombre) {
    auto* s = new Screen;
    s->setObjectName(nombre);
    return s;
}

Pantallas pantallasDePrueba(std::function<QCoro::Task<bool>()> instalar) {
    Pantallas p;
    p.ingreso = [] { return marcada("ingreso"); };
    p.cobrador = [] { return marcada("cobrador"); };
    p.dueno = [] { return marcada("dueno"); };
    p.actualizando = [](Screen* siguiente) {
        Screen* s = marcada("actualizando");
        siguiente->setParent(s);
        siguiente->setObjectName("siguiente:" + siguiente->objectName());
        return s;
    };
    p.instalarAlArrancar = std::move(instalar);
    return p;
}

QCoro::Task<bool> siempre(bool valor) {
    co_return valor;
}

TEST(Arranque, ChoosesTheFirstScreenAndPutsTheUpdateInFront) {
    struct Caso {
        std::optional<SessionUser> usuario;
        std::function<QCoro::Task<bool>()> instalar;
        QString primera;
        QString siguiente;
    };
    const SessionUser cobrador{"u", "n", "cobrador", "ana"};
    const SessionUser dueno{"u", "n", "dueno", "beto"};
    auto falla = []() -> QCoro::Task<bool> {
        throw std::runtime_error("meta ilegible");
        co_return true;
    };
    const std::vector<Caso> casos = {
        {std::nullopt, [] { return siempre(false); }, "ingreso", ""},
        {cobrador, [] { return siempre(false); }, "cobrador", ""},
        {dueno, [] { return siempre(false); }, "dueno", ""},
        {dueno, nullptr, "dueno", ""},
        {dueno, falla, "dueno", ""},
        {std::nullopt, [] { return siempre(true); }, "actualizando", "siguiente:ingreso"},
        {cobrador, [] { return siempre(true); }, "actualizando", "siguiente:cobrador"},
        {dueno, [] { return siempre(true); }, "actualizando", "siguiente:dueno"},
    };
    for (const Caso& c : casos) {
        const Pantallas p = pantallasDePrueba(c.instalar);
        const Arranque a = test::runTask(elegirArranque(c.usuario, p.instalarAlArrancar));
        std::unique_ptr<Screen> inicio(construirInicio(a, p));
        EXPECT_EQ(inicio->objectName(), c.primera);
        if (!c.siguiente.isEmpty()) {
            EXPECT_TRUE(inicio->findChild<Screen*>(c.siguiente)) << c.siguiente.toStdString();
        }
    }
}

// What the start shows is Spanish and says what to do, however far the start got.
TEST_F(ServicesTest, AStoreThatFailsAtStartIsExplainedInSpanish) {
    const std::string kDanado =
        "El archivo de datos de este equipo está dañado y no se puede leer. Lo que ya se sincronizó está a "
        "salvo en el servidor. No lo borre: puede tener pagos sin enviar. Comuníquese con soporte técnico.";
    const std::string kSinAcceso =
        "No se pudo abrir el archivo de datos de este equipo. Revise que su usuario pueda escribir en la "
        "carpeta de Tamarel y que el disco esté conectado, y abra Tamarel de nuevo.";
    // The store opens, with its schema whole; the table's own page is garbage.
    const auto danarTabla = [this](const char* tabla) {
        return [this, tabla](const QString& carpeta) {
            sembrar({{"tema", "dark"}});
            const std::string archivo = QDir(carpeta).filePath("tamarel.db").toStdString();
            qint64 inicio = 0;
            {
                SQLite::Database raw(archivo, SQLite::OPEN_READONLY);
                SQLite::Statement q(raw, "SELECT rootpage FROM sqlite_schema WHERE name = ?");
                q.bind(1, std::string(tabla));
                ASSERT_TRUE(q.executeStep());
                const int pagina = q.getColumn(0).getInt();
                const int tamano = raw.execAndGet("PRAGMA page_size").getInt();
                ASSERT_GT(pagina, 1);
                inicio = qint64(pagina - 1) * tamano;
            }
            QFile f(QString::fromStdString(archivo));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(inicio);
            f.write(QByteArray(512, '\x7f'));
        };
    };
    struct Caso {
        const char* que;
        std::function<void(const QString& carpeta)> preparar;
        std::string mensaje;
    };
    const Caso casos[] = {
        {"the outbox's page is damaged", danarTabla("outbox"), kDanado},
        {"the settings' page is damaged", danarTabla("meta"), kDanado},
        {"a file stands where the data folder goes",
         [](const QString& carpeta) {
             QFile f(carpeta);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         kSinAcceso},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        QDir(dir.path()).removeRecursively();
        QFile::remove(dir.path());
        c.preparar(dir.path());
        std::exception_ptr fallo;
        try {
            arrancar();
            ADD_FAILURE() << "the registry was built";
        } catch (...) {
            fallo = std::current_exception();
        }
        EXPECT_EQ(textoDelFalloDeInicio(fallo).toStdString(),
                  "No se pudo abrir la base de datos local.\n\n" + c.mensaje);
    }
    QFile::remove(dir.path());
    QDir().mkpath(dir.path());
}

TEST(FalloDeInicioTexto, NeverShowsALibrarysWords) {
    const std::string kReintente =
        "Tamarel no pudo iniciar.\n\nCierre Tamarel y ábralo de nuevo; si sigue igual, "
        "comuníquese con soporte técnico.";
    const std::pair<std::exception_ptr, std::string> casos[] = {
        {std::make_exception_ptr(FalloDeInicio("Esta versión no puede conectarse.")),
         "Tamarel no pudo iniciar.\n\nEsta versión no puede conectarse."},
        {std::make_exception_ptr(SchemaMismatchError()),
         std::string("No se pudo abrir la base de datos local.\n\n") + SchemaMismatchError().what()},
        {std::make_exception_ptr(std::runtime_error("database disk image is malformed")), kReintente},
        {std::make_exception_ptr(std::logic_error("bad_function_call")), kReintente},
        {std::make_exception_ptr(42), kReintente},
    };
    for (const auto& [fallo, texto] : casos)
        EXPECT_EQ(textoDelFalloDeInicio(fallo).toStdString(), texto);
}

TEST_F(ServicesTest, AServerInTheClearOnAnotherMachineIsRefusedBeforeAnythingOpens) {
    try {
        runTask(Services::build({dir.path(), QStringLiteral("http://192.168.1.20:8787"), storage}));
        ADD_FAILURE() << "the registry was built";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Esta versión de Tamarel no puede conectarse a http://192.168.1.20:8787: el "
                               "servidor debe usar una dirección segura (https). Instale la versión de "
                               "Tamarel de su negocio o comuníquese con soporte técnico.");
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("tamarel.db")));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
