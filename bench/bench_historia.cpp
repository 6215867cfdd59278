// The collector home's reads of the day on a store grown over years, beside the same reads on a
// young store: the day's payments and installments (`cobrosGuardadosHoy`) and the day's list
// (`creditosActivos`). Both stores hold the same 500 active credits with the same rows of today;
// the old one adds closed credits with their installments and payments until it holds 1,000,000
// payments, the young one until it holds 10,000. Both are open at once, warmed up, measured in
// interleaved rounds (the order alternates), and the medians compared: the day's reads must not
// grow with the history.
#include "data/store/local_db.h"
#include "data/store/repository.h"
#include "domain/schedule.h"
#include "mediana.h"
#include "tarea.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <qcorofuture.h>
#include <qcorotask.h>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tamarel;

namespace {

// The repository's clock is pinned to this instant, and kHoy is the same date in the rows' text
// form, so both stores agree on which rows are today's.
const QDateTime kNow(QDate(2025, 3, 10), QTime(15, 0), Qt::UTC);
const std::string kHoy = "2025-03-10";
constexpr int kActivos = 500;
constexpr int kCuotasActivo = 24;
constexpr int kCuotasCerrado = 24;
constexpr int kPagosCerrado = 50;
// Each read runs this many measured rounds per store; kMeta is the goal printed beside the worst
// old-to-young ratio.
constexpr int kRondas = 15;
constexpr double kMeta = 2.0;

using bench::asTask;
using bench::await;

// Members are destroyed in reverse order, so the repository and database close before the
// temporary folder is removed; pagos counts the payment rows the constructor wrote.
struct Store {
    QTemporaryDir dir;
    std::unique_ptr<LocalDb> db;
    std::unique_ptr<Repository> repo;
    std::int64_t pagos = 0;

    explicit Store(std::int64_t totalPagos) {
        db = await(LocalDb::open(dir.path()));
        repo = std::make_unique<Repository>(*db, [] { return kNow; });
        // All rows go in one transaction through statements prepared once and reset before each
        // row. The 500 active credits write 6,000 payments (each block of ten writes 8, 8, 10, 10,
        // 12, 12, 14, 14, 16, 16), so the young store adds 4,000 history payments, 80 closed
        // credits of 50, and the old one 994,000 in 19,880 credits.
        pagos = await(asTask(db->transaction([totalPagos](SQLite::Database& d) {
            SQLite::Statement cliente(
                d, "INSERT INTO clientes (id, nombre, direccion, barrio, telefono, activo) "
                   "VALUES (?, ?, 'Calle 1 # 2-3', 'Centro', '3001234567', 1)");
            SQLite::Statement credito(
                d, "INSERT INTO creditos (id, cliente_id, capital, metodo, tasa_bps, num_cuotas, frecuencia, "
                   "fecha_inicio, total, interes_total, estado, unidad_redondeo, dias_cobro, salta_festivos) "
                   "VALUES (?, ?, ?, 'flat', 2000, ?, 'daily', ?, ?, ?, ?, 100, '1,2,3,4,5,6', 0)");
            // With no column list, the six values must follow the cuotas table's own column order.
            SQLite::Statement cuota(d, "INSERT INTO cuotas VALUES (?, ?, ?, ?, ?, ?)");
            SQLite::Statement pago(d, "INSERT INTO pagos (id, credito_id, monto, medio, pagado_en, fecha, "
                                      "sincronizado) VALUES (?, ?, ?, 'efectivo', ?, ?, 1)");
            std::int64_t escritos = 0;
            // One credit of `cuotas` daily installments from `inicio`, paid `pagos` times, `porDia` a day.
            auto escribir = [&](const std::string& id, const std::string& inicio, int cuotas, int pagos,
                                int porDia, const char* estado) {
                const std::int64_t capital = 240000;
                // The plan is the real schedule for these terms; total is the sum of its
                // installment values, and the interest stored is total minus the fixed capital.
                const std::vector<Installment> plan =
                    buildSchedule(
                        {capital, "flat", 2000, cuotas, "daily", inicio, {1, 2, 3, 4, 5, 6}, false, 100})
                        .installments;
                std::int64_t total = 0;
                for (const Installment& q : plan) {
                    total += q.valor;
                }
                cliente.reset();
                cliente.bind(1, "c-" + id);
                cliente.bind(2, "Cliente " + id);
                cliente.exec();
                credito.reset();
                credito.bind(1, id);
                credito.bind(2, "c-" + id);
                credito.bind(3, capital);
                credito.bind(4, cuotas);
                credito.bind(5, inicio);
                credito.bind(6, total);
                credito.bind(7, total - capital);
                credito.bind(8, estado);
                credito.exec();
                for (const Installment& q : plan) {
                    cuota.reset();
                    cuota.bind(1, id);
                    cuota.bind(2, q.numero);
                    cuota.bind(3, q.fecha);
                    cuota.bind(4, q.capital);
                    cuota.bind(5, q.interes);
                    cuota.bind(6, q.valor);
                    cuota.exec();
                }
                for (int p = 0; p < pagos; ++p) {
                    // Payments start the day after inicio, porDia to a day. Active credit 0 starts
                    // eight days back and pays 8 times, the last today; credit 1 starts nine back
                    // and pays 8, the last yesterday.
                    const std::string fecha = addDays(inicio, 1 + p / porDia);
                    pago.reset();
                    pago.bind(1, "p-" + id + "-" + std::to_string(p));
                    pago.bind(2, id);
                    // Each amount is total split evenly and floored to hundreds; pagos is never
                    // zero here, since active credits pay at least 7 times and a closed credit is
                    // written only while payments remain.
                    pago.bind(3, std::int64_t{total / pagos / 100 * 100});
                    pago.bind(4, fecha + (p % 2 ? "T21:00:00.000Z" : "T14:00:00.000Z"));
                    pago.bind(5, fecha);
                    pago.exec();
                    ++escritos;
                }
            };
            // The day's work: the same in both stores. Half of them were paid today already.
            for (int i = 0; i < kActivos; ++i) {
                const int dias = 8 + i % 10;
                escribir("a" + std::to_string(i), addDays(kHoy, -dias), kCuotasActivo, dias - i % 2, 1,
                         "activo");
            }
            // The history: closed credits, spread over the three years before them.
            for (int i = 0; escritos < totalPagos; ++i) {
                // Closed credits start 60 to 1,059 days back and pay two a day, so their last
                // payment is at least 35 days old and no history touches today's figures.
                const char* estado = i % 3 == 0 ? "renovado" : "pagado";
                escribir("h" + std::to_string(i), addDays(kHoy, -60 - (i * 7) % 1000), kCuotasCerrado,
                         static_cast<int>(std::min<std::int64_t>(kPagosCerrado, totalPagos - escritos)), 2,
                         estado);
            }
            return escritos;
        })));
        // The truncating checkpoint copies the write-ahead log into the main file and empties it,
        // so both stores start their reads without a pending log.
        await(asTask(db->run([](SQLite::Database& d) { return d.exec("PRAGMA wal_checkpoint(TRUNCATE)"); })));
    }
};

struct Lectura {
    const char* nombre;
    std::int64_t (*leer)(Store&);
};

std::int64_t cobrosDelDia(Store& s) {
    const CobrosGuardadosHoy hoy = await(s.repo->cobrosGuardadosHoy());
    return hoy.cobrado + hoy.esperado;
}

std::int64_t listaDelDia(Store& s) {
    const CreditosActivos lista = await(s.repo->creditosActivos());
    // A read that dropped credits could look fast, so a short list ends the run with status 1.
    if (lista.items.size() != kActivos) {
        std::fprintf(stderr, "the list lost credits: %zu of %d\n", lista.items.size(), kActivos);
        std::exit(1);
    }
    return static_cast<std::int64_t>(lista.items.size());
}

double ms(Store& s, const Lectura& l) {
    QElapsedTimer clock;
    clock.start();
    // The volatile store keeps the result written, so the timed call is not dropped as unused.
    volatile std::int64_t r = l.leer(s);
    (void)r;
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Both stores stay open for the whole run, so each read is timed while the other store is open
    // too.
    Store joven(10'000);
    Store vieja(1'000'000);
    for (Store* s : {&joven, &vieja}) {
        std::printf(
            "almacén de %lld pagos: archivo %.1f MB\n", static_cast<long long>(s->pagos),
            static_cast<double>(QFileInfo(s->db->path()).size() + QFileInfo(s->db->path() + "-wal").size()) /
                (1024.0 * 1024.0));
    }
    const Lectura lecturas[] = {{"cobrosGuardadosHoy", cobrosDelDia}, {"creditosActivos", listaDelDia}};
    // The day's sum must match before any timing, since both stores hold the same day's rows.
    if (cobrosDelDia(joven) != cobrosDelDia(vieja)) {
        std::fprintf(stderr, "the two stores disagree on the day\n");
        return 1;
    }
    double peor = 0;
    for (const Lectura& l : lecturas) {
        // Three untimed calls per store warm the caches before the rounds.
        for (int k = 0; k < 3; ++k) {
            ms(joven, l);
            ms(vieja, l);
        }
        std::vector<double> tJoven;
        std::vector<double> tVieja;
        for (int r = 0; r < kRondas; ++r) {
            // The store that runs first alternates; with 15 rounds the young one goes first 8
            // times and the old one 7.
            if (r % 2 == 0) {
                tJoven.push_back(ms(joven, l));
                tVieja.push_back(ms(vieja, l));
            } else {
                tVieja.push_back(ms(vieja, l));
                tJoven.push_back(ms(joven, l));
            }
        }
        const double j = bench::mediana(tJoven);
        const double v = bench::mediana(tVieja);
        std::printf("%-20s %lld pagos %8.2f ms, %lld pagos %8.2f ms, razón %.2f\n", l.nombre,
                    static_cast<long long>(joven.pagos), j, static_cast<long long>(vieja.pagos), v, v / j);
        std::fflush(stdout);
        peor = std::max(peor, v / j);
    }
    std::printf("bench_historia: lecturas del día a 1000000 pagos / a 10000 pagos %.2f (meta <= %.1f)\n",
                peor, kMeta);
    return 0;
}
