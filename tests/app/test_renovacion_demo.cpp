// A collector's renewal against the demo business, as `make run` starts them: the store, the sync
// and the repository of the program, the demo on 2026-03-10 over loopback.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <SQLiteCpp/Statement.h>
#include <qcorofuture.h>

#include "data/api/api_client.h"
#include "data/store/local_db.h"
#include "data/store/repository.h"
#include "data/sync/sync_service.h"
#include "platform/secure_storage_memory.h"
#include "rutas.h"
#include "servidor_local/servidor_local.h"
#include "support/async_test.h"

using namespace tamarel;

namespace {

// Each test gets a fresh temporary folder, a fake server holding the demo business, the program's
// local store, an API client with in-memory secure storage, the sync service and a repository with
// a fixed clock, signed in as the demo collector and synced once.
class RenovacionDemoTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        devserver::NegocioOptions options;
        options.hoy = "2026-03-10";
        negocio = devserver::abrirNegocio(server, options);
        db = test::runTask(LocalDb::open(dir.path()));
        api =
            std::make_unique<ApiClient>(std::make_shared<platform::MemorySecureStorage>(), server.baseUrlQ());
        sync = std::make_unique<SyncService>(*db, *api);
        // 15:00 in Bogotá.
        repo = std::make_unique<Repository>(
            *db, [] { return QDateTime(QDate(2026, 3, 10), QTime(20, 0), Qt::UTC); });
        usuario = test::runTask(api->login(QStringLiteral("cobrador"), QStringLiteral("demo1234")));
        // This first sync pulls the demo data into the local store, so the repository can find
        // credit k-02.
        sincronizar();
    }

    // After each sync the service must be back to idle; any other state fails the test at that
    // step.
    void sincronizar() {
        QFuture<void> hecha = sync->sync();
        test::runTask(hecha);
        ASSERT_EQ(sync->state(), SyncState::idle);
    }
    // The day's expected collection over the active credits, worked out by the repository from the
    // local store.
    std::int64_t esperadoHoy() {
        CreditosActivos activos = test::runTask(repo->creditosActivos());
        return test::runTask(repo->resumenHoy(activos.items, activos.sinEstado)).esperado;
    }
    // Reads the state straight from the local table, bypassing the repository; an empty string
    // when the credit is not there.
    std::string estado(const std::string& credito) {
        return test::runTask(db->run([credito](SQLite::Database& d) {
            SQLite::Statement q(d, "SELECT estado FROM creditos WHERE id = ?");
            q.bind(1, credito);
            return q.executeStep() ? q.getColumn(0).getString() : std::string();
        }));
    }

    // Members are destroyed in reverse order, so the repository, sync, client and store go before
    // the server and the temporary folder they use.
    QTemporaryDir dir;
    test::FakeServer server;
    std::shared_ptr<devserver::Negocio> negocio;
    std::unique_ptr<LocalDb> db;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<Repository> repo;
    SessionUser usuario;
};

TEST_F(RenovacionDemoTest, ACreditRenewedOnItsDueDayLeavesTheDaysExpectedAfterEverySync) {
    const std::optional<CreditoItem> viejo = test::runTask(repo->credito("k-02"));
    ASSERT_TRUE(viejo);
    // Adds up every installment of k-02 dated today, in case there is more than one.
    std::int64_t cuotaDeHoy = 0;
    for (const InstallmentStatus& c : viejo->status.installments)
        if (c.installment.fecha == "2026-03-10")
            cuotaDeHoy += c.installment.valor;
    ASSERT_GT(cuotaDeHoy, 0) << "k-02 has an installment due today";
    const std::int64_t antes = esperadoHoy();

    CreditTerms terms;
    // The new capital is the old balance plus 100000, so the renewal covers what was still owed.
    terms.capital = viejo->status.balance + 100000;
    terms.metodo = "flat";
    terms.tasaBps = 2000;
    terms.cuotas = 20;
    terms.frecuencia = "daily";
    terms.fechaInicio = "2026-03-10";
    terms.diasCobro = {1, 2, 3, 4, 5, 6};
    terms.saltaFestivos = true;
    terms.unidadRedondeo = 100;
    // Lending with the old credit's id is what renews k-02 rather than opening a second, separate
    // credit.
    test::runTask(repo->prestar(viejo->clienteId, std::string("k-02"), terms, usuario.id.toStdString()));
    EXPECT_EQ(estado("k-02"), "renovado");
    // Today's expected drops by exactly the old installment: with antes 500000 and cuotaDeHoy
    // 20000 it must read 480000, so the new credit adds nothing for today.
    EXPECT_EQ(esperadoHoy(), antes - cuotaDeHoy);

    // The push, then a pull of everything that changed, then one more.
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        // Each round must leave nothing pending and keep both the renewed state and the reduced
        // expected figure, so a pull cannot bring back the old credit's installment.
        SCOPED_TRACE(vuelta);
        sincronizar();
        EXPECT_EQ(sync->pendingCount(), 0);
        EXPECT_EQ(estado("k-02"), "renovado");
        EXPECT_EQ(esperadoHoy(), antes - cuotaDeHoy);
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
