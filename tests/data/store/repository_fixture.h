/*
 * Fixture for Repository tests. SetUp opens a fresh LocalDb in the StoreTest temporary folder and
 * builds a Repository whose clock reads the `now` member. The helpers run raw SQL on the store's
 * worker through onDb to set up routes, clients, credits with their installments, payments and the
 * capital meta entry. Tests can then call repository methods on those rows and read the results
 * back with count, text and payloadOf.
 */
#pragma once

#include "data/store/repository.h"
#include "store_fixture.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <SQLiteCpp/Statement.h>

#include "support/async_test.h"
#include <cstdint>
#include <memory>
#include <string>

namespace tamarel::testing {

// A repository on a fresh store whose clock stands at 2025-03-10T15:00:00Z (10:00 in Bogotá,
// a Monday), with helpers that write stored rows directly.
class RepositoryTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        db = openDb();
        // The clock lambda reads `now` on each call, so a test that moves `now` after SetUp
        // changes what the repository sees as the present.
        repo = std::make_unique<Repository>(*db, [this] { return now; });
    }

    // The SQL is copied into the closure so it outlives the caller while it waits for the worker.
    void exec(const std::string& sql) {
        onDb(*db, [sql](SQLite::Database& d) { d.exec(sql); });
    }
    std::int64_t count(const std::string& sql) {
        return onDb(*db, [sql](SQLite::Database& d) { return d.execAndGet(sql).getInt64(); });
    }
    std::string text(const std::string& sql) {
        return onDb(*db, [sql](SQLite::Database& d) { return d.execAndGet(sql).getString(); });
    }
    // Returns an empty string when no outbox row has that id.
    std::string payloadOf(const std::string& id) {
        return onDb(*db, [id](SQLite::Database& d) {
            SQLite::Statement q(d, "SELECT payload FROM outbox WHERE id = ?");
            q.bind(1, id);
            return q.executeStep() ? q.getColumn(0).getString() : std::string();
        });
    }

    // `rutaSql` is inserted as a raw SQL fragment, so a route id must arrive already quoted, as
    // "'r1'". The default "NULL" leaves the client without a route.
    void cliente(const std::string& id, const std::string& nombre, const std::string& rutaSql = "NULL") {
        exec("INSERT INTO clientes (id, ruta_id, nombre, activo) VALUES ('" + id + "', " + rutaSql + ", '" +
             nombre + "', 1)");
    }
    // A credit with `n` daily installments of `valor` (all capital) starting the day after `inicio`.
    void credito(const std::string& id, const std::string& clienteId, const std::string& inicio, int n,
                 std::int64_t valor, const std::string& estado = "activo") {
        // Capital and total are both n × valor with no interest. For example, n = 3 and valor =
        // 1000 give capital 3000, total 3000 and interes_total 0.
        exec("INSERT INTO creditos (id, cliente_id, capital, metodo, tasa_bps, num_cuotas, frecuencia, "
             "fecha_inicio, "
             "total, interes_total, estado) VALUES ('" +
             id + "', '" + clienteId + "', " + std::to_string(n * valor) + ", 'flat', 0, " +
             std::to_string(n) + ", 'daily', '" + inicio + "', " + std::to_string(n * valor) + ", 0, '" +
             estado + "')");
        const QDate start = QDate::fromString(QString::fromStdString(inicio), Qt::ISODate);
        for (int k = 1; k <= n; ++k) {
            // The columns go in table order (credito_id, numero, fecha, capital, interes, valor).
            // Installment k falls k days after `inicio`, so the first is due the following day.
            exec("INSERT INTO cuotas VALUES ('" + id + "', " + std::to_string(k) + ", '" +
                 start.addDays(k).toString(Qt::ISODate).toStdString() + "', " + std::to_string(valor) +
                 ", 0, " + std::to_string(valor) + ")");
        }
    }
    void pago(const std::string& id, const std::string& creditoId, std::int64_t monto,
              const std::string& fecha, int anulado = 0) {
        // pagado_en is 15:00 UTC on the payment's day, the same hour as the fixture's clock.
        exec("INSERT INTO pagos (id, credito_id, monto, medio, pagado_en, fecha, anulado) VALUES ('" + id +
             "', '" + creditoId + "', " + std::to_string(monto) + ", 'efectivo', '" + fecha +
             "T15:00:00.000Z', '" + fecha + "', " + std::to_string(anulado) + ")");
    }
    // The capital settings are stored as a JSON string under the "capital" meta key.
    void capital(const std::string& json) { test::runTask(db->setMeta("capital", json)); }

    QDateTime now = QDateTime(QDate(2025, 3, 10), QTime(15, 0), Qt::UTC);
    std::unique_ptr<LocalDb> db;
    std::unique_ptr<Repository> repo;
};

} // namespace tamarel::testing
