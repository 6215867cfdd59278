// A payment is durable once registrarPago returns: a process killed right after it loses nothing.
#include "store_fixture.h"

#include <QFile>
#include <QProcess>

#include <SQLiteCpp/Statement.h>

#include <chrono>

using namespace tamarel;
using tamarel::testing::StoreTest;

namespace {

using DurabilityTest = StoreTest;

TEST_F(DurabilityTest, APaymentSurvivesAKillRightAfterRegistrarPagoReturns) {
    {
        std::unique_ptr<LocalDb> db = openDb();
        onDb(*db, [](SQLite::Database& d) {
            d.exec("INSERT INTO clientes (id, nombre, activo) VALUES ('c1', 'Ana', 1)");
            d.exec("INSERT INTO creditos (id, cliente_id, capital, metodo, tasa_bps, num_cuotas, frecuencia, "
                   "fecha_inicio, total, interes_total, estado) VALUES ('k1', 'c1', 100000, 'flat', 0, 1, "
                   "'daily', '2020-01-01', 100000, 0, 'activo')");
            d.exec("INSERT INTO cuotas VALUES ('k1', 1, '2020-01-02', 100000, 0, 100000)");
        });
    }

    QProcess child;
    child.start(QStringLiteral(TAMAREL_STORE_KILL_HELPER), {dir.path(), QStringLiteral("k1"), "2500"});
    ASSERT_TRUE(child.waitForStarted(30000)) << child.errorString().toStdString();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!child.canReadLine() && child.state() == QProcess::Running &&
           std::chrono::steady_clock::now() < deadline) {
        child.waitForReadyRead(1000);
    }
    ASSERT_TRUE(child.canReadLine()) << child.readAllStandardError().toStdString();
    const std::string pagoId = child.readLine().trimmed().toStdString();
    child.kill(); // SIGKILL: no destructor, no close, no checkpoint
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    // The commit lives in the write-ahead log that the killed process left behind.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("tamarel.db-wal"))));

    std::unique_ptr<LocalDb> db = openDb();
    const auto stored = onDb(*db, [pagoId](SQLite::Database& d) {
        SQLite::Statement pago(d, "SELECT monto FROM pagos WHERE id = ? AND credito_id = 'k1'");
        pago.bind(1, pagoId);
        const std::int64_t monto = pago.executeStep() ? pago.getColumn(0).getInt64() : 0;
        SQLite::Statement outbox(d,
                                 "SELECT count(*) FROM outbox WHERE tipo = 'pago' AND estado = 'pendiente'");
        outbox.executeStep();
        return std::make_pair(monto, outbox.getColumn(0).getInt64());
    });
    EXPECT_EQ(stored.first, 2500);
    EXPECT_EQ(stored.second, 1);
}

} // namespace
