// One sync run pushing 1,000 queued entries to the fake server on loopback, beside the same 1,000
// POSTs sent one after another by a bare client loop. Each side gets its own fresh server and store
// in every round, the sides take turns going first, the first round warms up and is dropped, and the
// medians of the other rounds are compared. The ratio is the cost of the store work and the
// bookkeeping around each push.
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

#include <algorithm>
#include <cstdio>
#include <vector>

#include "data/api/api_client.h"
#include "data/store/local_db.h"
#include "data/sync/sync_service.h"
#include "mediana.h"
#include "platform/secure_storage_memory.h"
#include "servidor_local/servidor_local.h"
#include "support/fake_sync_routes.h"

using namespace tamarel;

namespace {

constexpr int kEntradas = 1000;
constexpr int kRondas = 7; // measured, after one warm-up round
constexpr double kMeta = 1.3;

Json cuerpo(const std::string& id, int i) {
    return Json{{"id", id}, {"nombre", "Cliente " + std::to_string(i)}};
}

QCoro::Task<> llenar(LocalDb& db, int n) {
    QFuture<void> f = db.transaction([n](SQLite::Database& d) {
        SQLite::Statement st(d,
                             "INSERT INTO outbox (id, tipo, ruta, payload, creado_en) VALUES (?, 'cliente', "
                             "'/clientes', ?, ?)");
        for (int i = 0; i < n; ++i) {
            const std::string id = "s-" + std::to_string(i);
            st.bind(1, id);
            st.bind(2, cuerpo(id, i).dump());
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
        const QByteArray datos = QByteArray::fromStdString(cuerpo("b-" + std::to_string(i), i).dump());
        QNetworkReply* reply = http.post(request, datos);
        co_await qCoro(reply).waitForFinished();
        reply->deleteLater();
    }
}

QCoro::Task<> correrSync(SyncService& sync) {
    QFuture<void> f = sync.sync();
    co_await f;
}

void nuevoServidor(test::FakeServer& server) {
    server.addUser({"u-cob", "n1", "cobrador", "cobrador", "clave"});
}

// Milliseconds of one sync run over a fresh server and store; negative when it did not push all.
double medirSync() {
    QTemporaryDir dir;
    test::FakeServer server;
    test::FakeSyncRoutes rutas(server);
    nuevoServidor(server);
    auto storage = std::make_shared<platform::MemorySecureStorage>();
    std::unique_ptr<LocalDb> db = QCoro::waitFor(LocalDb::open(dir.path()));
    ApiClient api(storage, server.baseUrlQ());
    QCoro::waitFor(api.login("cobrador", "clave"));
    SyncService sync(*db, api);
    QCoro::waitFor(llenar(*db, kEntradas));

    QElapsedTimer reloj;
    reloj.start();
    QCoro::waitFor(correrSync(sync));
    const double ms = reloj.nsecsElapsed() / 1e6;
    const bool completo = sync.state() == SyncState::idle && sync.pendingCount() == 0 &&
                          server.count("POST", "/clientes") == kEntradas;
    return completo ? ms : -1;
}

// Milliseconds of the same POSTs in a bare loop over a fresh server.
double medirDesnudo() {
    test::FakeServer server;
    test::FakeSyncRoutes rutas(server);
    nuevoServidor(server);
    QNetworkAccessManager http;
    const QByteArray token = QByteArray::fromStdString(server.issueTokens("cobrador").first);
    QElapsedTimer reloj;
    reloj.start();
    QCoro::waitFor(bucleDesnudo(http, server.baseUrlQ(), token, kEntradas));
    const double ms = reloj.nsecsElapsed() / 1e6;
    return server.count("POST", "/clientes") == kEntradas ? ms : -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<double> sync;
    std::vector<double> desnudo;
    for (int ronda = 0; ronda <= kRondas; ++ronda) {
        double tSync = 0;
        double tDesnudo = 0;
        if (ronda % 2 == 0) {
            tSync = medirSync();
            tDesnudo = medirDesnudo();
        } else {
            tDesnudo = medirDesnudo();
            tSync = medirSync();
        }
        if (tSync < 0 || tDesnudo < 0) {
            std::printf("round %d: a side did not push every entry\n", ronda);
            return 1;
        }
        std::printf("round %d%s: sync %.1f ms, bare loop %.1f ms\n", ronda, ronda == 0 ? " (warm-up)" : "",
                    tSync, tDesnudo);
        if (ronda > 0) {
            sync.push_back(tSync);
            desnudo.push_back(tDesnudo);
        }
    }
    const double mSync = bench::mediana(sync);
    const double mDesnudo = bench::mediana(desnudo);
    std::printf("sync push of %d entries: median %.1f ms vs bare loop %.1f ms\n", kEntradas, mSync, mDesnudo);
    std::printf("bench_sync: ratio %.2fx (goal <= %.1fx)\n", mSync / mDesnudo, kMeta);
    return 0;
}
