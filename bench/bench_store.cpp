// The collector's list on a store of realistic size: 5,000 active credits of 24 installments and
// 10 payments each. Prints the list time against a plain read of the same rows.
#include "data/store/local_db.h"
#include "data/store/repository.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>

#include <qcorofuture.h>
#include <qcorotask.h>

#include <SQLiteCpp/Statement.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>

using namespace tamarel;

namespace {

constexpr int kCredits = 5000;
constexpr int kInstallments = 24;
constexpr int kPayments = 10;

const QDateTime kNow(QDate(2025, 3, 10), QTime(15, 0), Qt::UTC);

template <typename T> T await(QCoro::Task<T> task) {
    std::optional<T> out;
    std::exception_ptr error;
    QCoro::waitFor([](QCoro::Task<T> t, std::optional<T>& o, std::exception_ptr& e) -> QCoro::Task<void> {
        try {
            o.emplace(co_await std::move(t));
        } catch (...) {
            e = std::current_exception();
        }
    }(std::move(task), out, error));
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*out);
}

template <typename T> QCoro::Task<T> asTask(QFuture<T> future) {
    co_return co_await future;
}

struct Store {
    QTemporaryDir dir;
    std::unique_ptr<LocalDb> db;
    std::unique_ptr<Repository> repo;
    std::vector<std::string> ids;

    Store() {
        db = await(LocalDb::open(dir.path()));
        repo = std::make_unique<Repository>(*db, [] { return kNow; });
        ids = await(asTask(db->transaction([](SQLite::Database& d) {
            std::vector<std::string> out;
            SQLite::Statement cliente(
                d, "INSERT INTO clientes (id, nombre, direccion, barrio, telefono, activo) "
                   "VALUES (?, ?, 'Calle 1', 'Centro', '300', 1)");
            SQLite::Statement credito(
                d, "INSERT INTO creditos (id, cliente_id, capital, metodo, tasa_bps, num_cuotas, "
                   "frecuencia, fecha_inicio, total, interes_total, estado, dias_cobro, "
                   "salta_festivos) VALUES (?, ?, 200000, 'flat', 2000, 24, 'daily', ?, 240000, "
                   "40000, 'activo', '1,2,3,4,5,6', 0)");
            SQLite::Statement cuota(d, "INSERT INTO cuotas VALUES (?, ?, ?, 8334, 1666, 10000)");
            SQLite::Statement pago(
                d, "INSERT INTO pagos (id, credito_id, monto, medio, pagado_en, fecha, sincronizado) "
                   "VALUES (?, ?, 10000, 'efectivo', ?, ?, 1)");
            const QDate today = kNow.date();
            for (int i = 0; i < kCredits; ++i) {
                const std::string n = std::to_string(i);
                const QDate start = today.addDays(-(i % 40));
                cliente.reset();
                cliente.bind(1, "c" + n);
                cliente.bind(2, "Cliente " + std::to_string((i * 7919) % kCredits));
                cliente.exec();
                credito.reset();
                credito.bind(1, "k" + n);
                credito.bind(2, "c" + n);
                credito.bind(3, start.toString(Qt::ISODate).toStdString());
                credito.exec();
                for (int k = 1; k <= kInstallments; ++k) {
                    cuota.reset();
                    cuota.bind(1, "k" + n);
                    cuota.bind(2, k);
                    cuota.bind(3, start.addDays(k).toString(Qt::ISODate).toStdString());
                    cuota.exec();
                }
                for (int p = 0; p < kPayments; ++p) {
                    const std::string fecha = start.addDays(p).toString(Qt::ISODate).toStdString();
                    pago.reset();
                    pago.bind(1, "p" + n + "-" + std::to_string(p));
                    pago.bind(2, "k" + n);
                    pago.bind(3, fecha + "T15:00:00.000Z");
                    pago.bind(4, fecha);
                    pago.exec();
                }
                out.push_back("k" + n);
            }
            return out;
        })));
    }
};

std::unique_ptr<Store> gStore;

// Built at first use, so that listing or filtering benchmarks does not fill a store.
Store& store() {
    if (!gStore) {
        gStore = std::make_unique<Store>();
    }
    return *gStore;
}

// The same rows that the list reads, without computing any status.
std::int64_t plainRead(SQLite::Database& d) {
    std::int64_t sum = 0;
    const char* queries[] = {
        "SELECT k.id, k.cliente_id, k.capital, k.total, k.metodo, k.tasa_bps, k.fecha_inicio, c.nombre, "
        "c.direccion, "
        "c.barrio, c.telefono, (SELECT max(q.fecha) FROM cuotas q WHERE q.credito_id = k.id), "
        "k.unidad_redondeo, "
        "k.congelado_desde, k.num_cuotas, k.frecuencia, k.dias_cobro, k.salta_festivos FROM creditos k "
        "JOIN clientes c ON c.id = k.cliente_id WHERE k.estado = 'activo' ORDER BY c.nombre",
        "SELECT credito_id, numero, fecha, capital, interes, valor FROM cuotas WHERE credito_id IN "
        "(SELECT id FROM creditos WHERE estado = 'activo') ORDER BY credito_id, numero",
        "SELECT credito_id, id, monto, fecha, anulado FROM pagos WHERE credito_id IN "
        "(SELECT id FROM creditos WHERE estado = 'activo') ORDER BY rowid",
        "SELECT credito_id, fecha, delta, orden, tipo FROM ajustes WHERE credito_id IN "
        "(SELECT id FROM creditos WHERE estado = 'activo') ORDER BY rowid",
    };
    for (const char* sql : queries) {
        SQLite::Statement q(d, sql);
        while (q.executeStep()) {
            for (int c = 0; c < q.getColumnCount(); ++c) {
                const SQLite::Column col = q.getColumn(c);
                sum += col.isInteger() ? col.getInt64() : static_cast<std::int64_t>(col.getString().size());
            }
        }
    }
    return sum;
}

void BM_CreditosActivos(benchmark::State& state) {
    Store& s = store();
    for (auto _ : state) {
        CreditosActivos list = await(s.repo->creditosActivos());
        benchmark::DoNotOptimize(list.items.data());
        if (list.items.size() != kCredits) {
            state.SkipWithError("the list lost credits");
        }
    }
}
BENCHMARK(BM_CreditosActivos)->Unit(benchmark::kMillisecond);

void BM_LecturaSimple(benchmark::State& state) {
    Store& s = store();
    for (auto _ : state) {
        benchmark::DoNotOptimize(await(asTask(s.db->run(plainRead))));
    }
}
BENCHMARK(BM_LecturaSimple)->Unit(benchmark::kMillisecond);

void BM_RegistrarPago(benchmark::State& state) {
    Store& s = store();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& id = s.ids[(i++ * 7919) % s.ids.size()];
        benchmark::DoNotOptimize(await(s.repo->registrarPago(id, "2025-03-10", "efectivo", 1, "u1")));
    }
}
BENCHMARK(BM_RegistrarPago)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration so that main can print the ratio of this run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                perIteration[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perIteration;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto list = reporter.perIteration.find("BM_CreditosActivos");
    const auto plain = reporter.perIteration.find("BM_LecturaSimple");
    if (list != reporter.perIteration.end() && plain != reporter.perIteration.end() && plain->second > 0) {
        std::printf("creditosActivos / lectura simple de las mismas filas: %.1f\n",
                    list->second / plain->second);
    }
    // The store's worker must stop while the application object still exists.
    gStore.reset();
    benchmark::Shutdown();
    return 0;
}
