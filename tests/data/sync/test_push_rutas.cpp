// The push sends a stored row only to the collection its kind belongs to: a row planted in the
// store with any other path is set aside in "error" and never reaches the server.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <SQLiteCpp/Statement.h>
#include <qcorofuture.h>
#include <qcorotask.h>

#include "data/api/api_client.h"
#include "data/store/local_db.h"
#include "data/store/outbox_rutas.h"
#include "data/sync/sync_service.h"
#include "platform/secure_storage_memory.h"
#include "servidor_local/servidor_local.h"
#include "support/async_test.h"
#include "support/fake_sync_routes.h"

using namespace tamarel;
using namespace tamarel::test;

namespace {

TEST(RutaDeOutbox, SoloLasCuatroParejasDelRepositorio) {
    struct Caso {
        const char* tipo;
        const char* ruta;
        bool enviable;
    };
    const Caso casos[] = {
        {"cliente", "/clientes", true},
        {"gasto", "/gastos", true},
        {"credito", "/creditos", true},
        {"pago", "/pagos", true},
        {"pago", "/clientes", false},
        {"cliente", "/usuarios", false},
        {"pago", "/pagos/", false},
        {"pago", "/pagos?x=1", false},
        {"pago", "/pagos/../usuarios", false},
        {"pago", "https://otro.example/pagos", false},
        {"pago", "//otro.example/pagos", false},
        {"pago", "", false},
        {"usuario", "/usuarios", false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(rutaDeOutbox(c.tipo, c.ruta), c.enviable) << c.tipo << " " << c.ruta;
}

class PushRutasTest : public testing::Test {
protected:
    void SetUp() override {
        qtTestApp();
        ASSERT_TRUE(dir.isValid());
        server.addUser({"u-cob", "n1", "cobrador", "cobrador", "clave"});
        db = runTask(LocalDb::open(dir.path()));
        api = std::make_unique<ApiClient>(storage, server.baseUrlQ());
        sync = std::make_unique<SyncService>(*db, *api);
        runTask(api->login("cobrador", "clave"));
    }

    void encolar(std::string id, std::string tipo, std::string ruta, std::string creado) {
        test::runTask(db->run([=](SQLite::Database& d) {
            SQLite::Statement st(d, "INSERT INTO outbox (id, tipo, ruta, payload, creado_en) "
                                    "VALUES (?, ?, ?, '{\"id\":\"x\"}', ?)");
            st.bind(1, id);
            st.bind(2, tipo);
            st.bind(3, ruta);
            st.bind(4, creado);
            st.exec();
        }));
    }
    std::tuple<std::string, std::string, int> fila(std::string id) {
        return test::runTask(db->run([id](SQLite::Database& d) {
            SQLite::Statement st(
                d, "SELECT estado, COALESCE(ultimo_error, '-'), intentos FROM outbox WHERE id = ?");
            st.bind(1, id);
            EXPECT_TRUE(st.executeStep()) << id;
            return std::make_tuple(st.getColumn(0).getString(), st.getColumn(1).getString(),
                                   st.getColumn(2).getInt());
        }));
    }

    QTemporaryDir dir;
    FakeServer server;
    FakeSyncRoutes rutas{server};
    std::shared_ptr<platform::MemorySecureStorage> storage =
        std::make_shared<platform::MemorySecureStorage>();
    std::unique_ptr<LocalDb> db;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<SyncService> sync;
};

TEST_F(PushRutasTest, UnaFilaConOtraRutaNoSeEnviaYLasDemasSi) {
    encolar("a1", "cliente", "/usuarios", "2024-05-01T10:00:00.000Z");
    encolar("a2", "pago", "/clientes", "2024-05-01T10:00:01.000Z");
    encolar("g1", "gasto", "/gastos", "2024-05-01T10:00:02.000Z");
    server.clearRequests();
    test::runTask(sync->sync());

    for (const char* id : {"a1", "a2"})
        EXPECT_EQ(fila(id),
                  std::make_tuple(std::string("error"),
                                  std::string("Esta operación no la registró Tamarel y no se envió."), 1))
            << id;
    std::vector<std::string> posts;
    for (const RecordedRequest& r : server.requests())
        if (r.method == "POST")
            posts.push_back(r.path);
    EXPECT_EQ(posts, std::vector<std::string>{"/gastos"});
    EXPECT_EQ(sync->state(), SyncState::idle);
    EXPECT_EQ(sync->errorCount(), 2);
    EXPECT_EQ(sync->pendingCount(), 0);
}

} // namespace
