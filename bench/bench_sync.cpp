// One sync run pushing 1,000 queued entries to the fake server on loopback, beside the same
// 1,000 POSTs sent one after another by a bare client loop. The ratio is the cost of the store
// work and the bookkeeping around each push.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <SQLiteCpp/Statement.h>
#include <qcorofuture.h>
#include <qcoronetworkreply.h>
#include <qcorotask.h>

#include "data/api/api_client.h"
#include "data/store/local_db.h"
#include "data/sync/sync_service.h"
#include "platform/secure_storage_memory.h"
#include "support/fake_server.h"
#include "support/fake_sync_routes.h"

using namespace tamarel;

namespace {

constexpr int kEntradas = 1000;

QCoro::Task<> llenar(LocalDb& db, int n) {
    QFuture<void> f = db.transaction([n](SQLite::Database& d) {
        SQLite::Statement st(d,
                             "INSERT INTO outbox (id, tipo, ruta, payload, creado_en) VALUES (?, 'cliente', "
                             "'/clientes', ?, ?)");
        for (int i = 0; i < n; ++i) {
            const std::string id = "s-" + std::to_string(i);
            st.bind(1, id);
            st.bind(2, Json{{"id", id}, {"nombre", "Cliente " + std::to_string(i)}}.dump());
            st.bind(3, "2024-05-01T10:00:00." + std::to_string(100000 + i) + "Z");
            st.exec();
            st.reset();
        }
    });
    co_await f;
}

QCoro::Task<> bucleDesnudo(QNetworkAccessManager& http, QString base, QByteArray token, int n) {
    for (int i = 0; i < n; ++i) {
        QNetworkRequest request(QUrl(base + "/clientes"));
        request.setRawHeader("content-type", "application/json; charset=utf-8");
        request.setRawHeader("authorization", "Bearer " + token);
        const std::string id = "b-" + std::to_string(i);
        const QByteArray cuerpo =
            QByteArray::fromStdString(Json{{"id", id}, {"nombre", "Cliente " + std::to_string(i)}}.dump());
        QNetworkReply* reply = http.post(request, cuerpo);
        co_await qCoro(reply).waitForFinished();
        reply->deleteLater();
    }
}

QCoro::Task<> correrSync(SyncService& sync) {
    QFuture<void> f = sync.sync();
    co_await f;
}

void BM_SyncPushVsBareLoop(benchmark::State& state) {
    double totalSync = 0;
    double totalDesnudo = 0;
    bool completo = true;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        test::FakeServer server;
        test::FakeSyncRoutes rutas(server);
        server.addUser({"u-cob", "n1", "cobrador", "cobrador", "clave"});
        auto storage = std::make_shared<platform::MemorySecureStorage>();
        std::unique_ptr<LocalDb> db = QCoro::waitFor(LocalDb::open(dir.path()));
        ApiClient api(storage, server.baseUrlQ());
        QCoro::waitFor(api.login("cobrador", "clave"));
        SyncService sync(*db, api);
        QCoro::waitFor(llenar(*db, kEntradas));
        QNetworkAccessManager http;
        const QByteArray token = QByteArray::fromStdString(server.issueTokens("cobrador").first);
        state.ResumeTiming();

        QElapsedTimer reloj;
        reloj.start();
        QCoro::waitFor(correrSync(sync));
        const double tSync = reloj.nsecsElapsed() / 1e6;

        state.PauseTiming();
        completo = completo && sync.state() == SyncState::idle && sync.pendingCount() == 0 &&
                   server.count("POST", "/clientes") == kEntradas;
        reloj.restart();
        QCoro::waitFor(bucleDesnudo(http, server.baseUrlQ(), token, kEntradas));
        const double tDesnudo = reloj.nsecsElapsed() / 1e6;
        state.ResumeTiming();

        totalSync += tSync;
        totalDesnudo += tDesnudo;
    }
    if (!completo)
        state.SkipWithError("the sync run did not push every entry");
    state.counters["sync_ms"] = benchmark::Counter(totalSync, benchmark::Counter::kAvgIterations);
    state.counters["bare_ms"] = benchmark::Counter(totalDesnudo, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = totalDesnudo > 0 ? totalSync / totalDesnudo : 0;
}

BENCHMARK(BM_SyncPushVsBareLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
