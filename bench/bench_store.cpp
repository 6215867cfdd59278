// The collector's list (`creditosActivos`) against plain scans of the same rows, on stores of
// 5,000 and 50,000 mixed credits: daily, weekly, biweekly and monthly plans, interest-only, adjusted,
// frozen and matured credits, plus credits that are no longer active. Both sides run on the same
// store through the same worker, warmed up, in interleaved rounds (the order alternates); the
// medians are compared. Also reports the memory the list takes per credit: the peak of the heap
// during the read above what was in use before it, SQLite's own allocations included.
#include "data/store/local_db.h"
#include "data/store/repository.h"
#include "domain/schedule.h"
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

#include <sqlite3.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

using namespace tamarel;

// ---- heap accounting: every operator new of the process, on every thread

namespace {
// Bytes currently held through operator new, counted by malloc_usable_size, so the allocator's
// rounded block size is what counts, not the size asked for.
std::atomic<std::int64_t> gLive{0};
// Highest value gLive has reached since the last reset; measure stores the current live count here
// just before the read it wants the peak of.
std::atomic<std::int64_t> gPeak{0};

// Asking for 0 bytes is turned into 1 so each call gets its own block, and a failed malloc throws
// bad_alloc, as operator new must.
void* counted(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) {
        throw std::bad_alloc();
    }
    // fetch_add returns the total before this block, so the size is added once more to get the new
    // total: 1,000 live plus a 24-byte block gives 1,024.
    const std::int64_t live = gLive.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                              static_cast<std::int64_t>(malloc_usable_size(p));
    std::int64_t peak = gPeak.load();
    // On failure compare_exchange_weak reloads peak with the stored value, so the loop ends once
    // this thread has stored its total or another thread has already stored a higher one.
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
    }
    return p;
}

// Subtracts the same usable size that counted added for the block, so each allocation and its
// release cancel out; a null pointer is ignored.
void uncounted(void* p) noexcept {
    if (p) {
        gLive.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
        std::free(p);
    }
}
} // namespace

// Replacing the global operators routes every C++ allocation of the process through the counters,
// including those of Qt and the repository on worker threads.
void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
void operator delete(void* p) noexcept {
    uncounted(p);
}
void operator delete[](void* p) noexcept {
    uncounted(p);
}
// The sized forms ignore the size they are given and go by the usable size, so they subtract what
// counted added.
void operator delete(void* p, std::size_t) noexcept {
    uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    uncounted(p);
}

namespace {

// A fixed clock: the repository's "now" and the seeded dates share the same day, so the rows and
// the list come out the same on any run date.
const QDateTime kNow(QDate(2025, 3, 10), QTime(15, 0), Qt::UTC);
const std::string kHoy = "2025-03-10";

using bench::asTask;
using bench::await;

// One credit pattern: the schedule starts startDaysAgo days back, one payment falls every
// paymentEvery days from the day after the start, and diasCobro is a weekday list, both parsed and
// stored as text.
struct Shape {
    const char* metodo;
    const char* frecuencia;
    int cuotas;
    int startDaysAgo;
    int payments;
    int paymentEvery;
    const char* diasCobro;
    bool saltaFestivos;
    const char* congelado; // days ago, or none
    int adjustments;
    const char* tipoAjuste;
};

// The mix of a collector's route; the last one is a credit that is no longer listed.
const Shape kShapes[] = {
    {"flat", "daily", 24, 12, 10, 1, "1,2,3,4,5,6", false, nullptr, 0, "total"},
    {"declining", "weekly", 12, 40, 5, 7, "1,2,3,4,5", true, nullptr, 0, "total"},
    {"flat", "biweekly", 8, 50, 3, 15, "1,2,3,4,5,6", true, nullptr, 0, "total"},
    {"flat", "monthly", 6, 70, 2, 30, "1,2,3,4,5,6,7", false, nullptr, 0, "total"},
    {"quieto", "monthly", 1, 200, 6, 30, nullptr, false, nullptr, 1, "capital"},
    {"flat", "daily", 30, 20, 12, 1, "1,2,3,4,5,6", false, nullptr, 2, "total"},
    {"flat", "daily", 24, 60, 14, 2, "1,2,3,4,5,6", false, "20", 1, "interes"},
    {"flat", "daily", 20, 45, 8, 2, "1,2,3,4,5,6", true, nullptr, 0, "total"}, // matured, still owing
    {"flat", "daily", 24, 90, 24, 1, "1,2,3,4,5,6", false, nullptr, 0, "total"},
};
// Nine patterns: credit i takes pattern i % 9, so at 5,000 credits the unlisted last pattern gets
// indices 8, 17, … 4994, which is 555 credits, leaving 4,445 listed.
constexpr int kShapeCount = sizeof(kShapes) / sizeof(kShapes[0]);

// Keeps each digit 1 to 7 and skips commas: "1,2,3,4,5,6" gives {1,…,6}, and a null text gives an
// empty list.
std::vector<int> weekdays(const char* text) {
    std::vector<int> out;
    for (const char* c = text; c && *c; ++c) {
        if (*c >= '1' && *c <= '7') {
            out.push_back(*c - '0');
        }
    }
    return out;
}

// Member order matters: dir is built before the database opens inside it, and repo, which keeps a
// reference to *db, is destroyed before db, and both before the directory goes away.
struct Store {
    QTemporaryDir dir;
    std::unique_ptr<LocalDb> db;
    std::unique_ptr<Repository> repo;
    int listed = 0;

    // Blocks until the database is open and all rows are written in one transaction; listed ends
    // up as the count of credits stored as "activo".
    explicit Store(int credits) {
        db = await(LocalDb::open(dir.path()));
        repo = std::make_unique<Repository>(*db, [] { return kNow; });
        listed = await(asTask(db->transaction([credits](SQLite::Database& d) {
            SQLite::Statement cliente(
                d, "INSERT INTO clientes (id, nombre, direccion, barrio, telefono, activo) "
                   "VALUES (?, ?, ?, ?, '3001234567', 1)");
            SQLite::Statement credito(
                d,
                "INSERT INTO creditos (id, cliente_id, capital, metodo, tasa_bps, num_cuotas, frecuencia, "
                "fecha_inicio, total, interes_total, estado, unidad_redondeo, congelado_desde, dias_cobro, "
                "salta_festivos) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 100, ?, ?, ?)");
            // No column list: the six values have to match the columns of cuotas in table order.
            SQLite::Statement cuota(d, "INSERT INTO cuotas VALUES (?, ?, ?, ?, ?, ?)");
            SQLite::Statement pago(d, "INSERT INTO pagos (id, credito_id, monto, medio, pagado_en, fecha, "
                                      "sincronizado) VALUES (?, ?, ?, 'efectivo', ?, ?, 1)");
            SQLite::Statement ajuste(
                d,
                "INSERT INTO ajustes (id, credito_id, fecha, delta, orden, tipo) VALUES (?, ?, ?, ?, ?, ?)");
            int active = 0;
            for (int i = 0; i < credits; ++i) {
                const Shape& shape = kShapes[i % kShapeCount];
                // Compares addresses, so only the last pattern is stored as "pagado" and left out
                // of listed.
                const bool listedCredit = &shape != &kShapes[kShapeCount - 1];
                const std::string n = std::to_string(i);
                // Ids in random order, as the devices make them.
                const std::string id = "k" + std::to_string((i * 7919L) % 1000003) + "-" + n;
                // The i % 7 term spreads start dates over a week: credit 0 of the first pattern
                // starts 12 days back, on 2025-02-26.
                const std::string start = addDays(kHoy, -(shape.startDaysAgo + i % 7));
                // Capital cycles over 50 steps, from 100,000 to 1,080,000 in steps of 20,000.
                const std::int64_t capital = 100000 + (i % 50) * 20000;
                cliente.reset();
                cliente.bind(1, "c" + n);
                cliente.bind(2, "Cliente " + std::to_string((i * 104729L) % credits) + " de la ruta");
                cliente.bind(3, "Calle " + std::to_string(i % 120) + " # 12-34");
                cliente.bind(4, "Barrio " + std::to_string(i % 40));
                cliente.exec();

                std::vector<Installment> plan;
                std::int64_t total = capital;
                // Pattern "quieto" gets no installment rows; its total stays equal to capital, so
                // interes_total is 0.
                if (std::string(shape.metodo) != "quieto") {
                    // The rate is 500 bps for "declining" and 2000 for "flat", the same values
                    // stored in tasa_bps; the rounding unit 100 matches unidad_redondeo.
                    plan = buildSchedule({capital, shape.metodo, shape.metodo[0] == 'd' ? 500 : 2000,
                                          shape.cuotas, shape.frecuencia, start, weekdays(shape.diasCobro),
                                          shape.saltaFestivos, 100})
                               .installments;
                    total = 0;
                    for (const Installment& q : plan) {
                        total += q.valor;
                    }
                }
                credito.reset();
                credito.bind(1, id);
                credito.bind(2, "c" + n);
                credito.bind(3, static_cast<std::int64_t>(capital));
                credito.bind(4, shape.metodo);
                credito.bind(5, shape.metodo[0] == 'd' ? 500 : (shape.metodo[0] == 'q' ? 1000 : 2000));
                credito.bind(6, shape.cuotas);
                credito.bind(7, shape.frecuencia);
                credito.bind(8, start);
                credito.bind(9, static_cast<std::int64_t>(total));
                credito.bind(10, static_cast<std::int64_t>(total - capital));
                credito.bind(11, listedCredit ? "activo" : "pagado");
                // "20" becomes a frozen-since date 20 days back, 2025-02-18; other patterns store
                // NULL.
                if (shape.congelado) {
                    credito.bind(12, addDays(kHoy, -std::atoi(shape.congelado)));
                } else {
                    credito.bind(12);
                }
                // Without a weekday list, both the list and the holiday flag are stored as NULL.
                if (shape.diasCobro) {
                    credito.bind(13, shape.diasCobro);
                    credito.bind(14, shape.saltaFestivos ? 1 : 0);
                } else {
                    credito.bind(13);
                    credito.bind(14);
                }
                credito.exec();
                for (const Installment& q : plan) {
                    cuota.reset();
                    cuota.bind(1, id);
                    cuota.bind(2, q.numero);
                    cuota.bind(3, q.fecha);
                    cuota.bind(4, static_cast<std::int64_t>(q.capital));
                    cuota.bind(5, static_cast<std::int64_t>(q.interes));
                    cuota.bind(6, static_cast<std::int64_t>(q.valor));
                    cuota.exec();
                }
                // Ninety percent of the first installment, rounded down to a multiple of 100 and
                // at least 100: 5,850 gives 5,265 and then 5,200. Credits without a schedule pay a
                // flat 120,000.
                const std::int64_t monto =
                    plan.empty() ? 120000
                                 : std::max<std::int64_t>(100, plan.front().valor * 9 / 10 / 100 * 100);
                for (int p = 0; p < shape.payments; ++p) {
                    const std::string fecha = addDays(start, 1 + std::int64_t{p} * shape.paymentEvery);
                    // Fixed-width ISO dates compare correctly as strings, and the dates only grow,
                    // so the first date after today ends the loop.
                    if (fecha > kHoy) {
                        break;
                    }
                    pago.reset();
                    pago.bind(1, "p" + n + "-" + std::to_string(p));
                    pago.bind(2, id);
                    pago.bind(3, static_cast<std::int64_t>(monto));
                    pago.bind(4, fecha + "T15:00:00.000Z");
                    pago.bind(5, fecha);
                    pago.exec();
                }
                for (int a = 0; a < shape.adjustments; ++a) {
                    ajuste.reset();
                    ajuste.bind(1, "a" + n + "-" + std::to_string(a));
                    ajuste.bind(2, id);
                    // Adjustments fall 5, 8, 11 … days before today.
                    ajuste.bind(3, addDays(kHoy, -(5 + 3 * a)));
                    // Only the whole debt is lowered; a part alone could not always take it.
                    const bool total = std::string(shape.tipoAjuste) == "total";
                    // For "total" adjustments the even ones lower the debt by 20,000 and the odd
                    // ones raise it by 15,000; other types always add 15,000.
                    ajuste.bind(4, total && a % 2 == 0 ? -20000 : 15000);
                    ajuste.bind(5, 0);
                    ajuste.bind(6, shape.tipoAjuste);
                    ajuste.exec();
                }
                active += listedCredit ? 1 : 0;
            }
            return active;
        })));
    }
};

// The same rows that the list reads, each column read once, with no status computed.
std::int64_t plainScan(SQLite::Database& d) {
    // The scan restricts the child tables to active credits, the same set the list reads.
    const char* active = "(SELECT id FROM creditos WHERE estado = 'activo')";
    const std::string queries[] = {
        "SELECT k.id, k.cliente_id, k.capital, k.total, k.metodo, k.tasa_bps, k.fecha_inicio, c.nombre, "
        "c.direccion, c.barrio, c.telefono, k.metodo, k.capital, k.tasa_bps, k.fecha_inicio, "
        "k.unidad_redondeo, "
        "k.congelado_desde, k.num_cuotas, k.frecuencia, k.dias_cobro, k.salta_festivos FROM creditos k "
        "JOIN clientes c ON c.id = k.cliente_id LEFT JOIN rutas r ON r.id = c.ruta_id "
        "WHERE k.estado = 'activo' ORDER BY k.id",
        std::string(
            "SELECT credito_id, numero, fecha, capital, interes, valor FROM cuotas WHERE credito_id IN ") +
            active + " ORDER BY credito_id, numero",
        std::string("SELECT credito_id, id, monto, fecha, anulado FROM pagos WHERE credito_id IN ") + active +
            " ORDER BY credito_id, rowid",
        std::string("SELECT credito_id, id, fecha, delta, orden, tipo FROM ajustes WHERE credito_id IN ") +
            active + " ORDER BY credito_id, rowid",
    };
    // Every column feeds the sum, so no read can be skipped: text adds its byte length plus its
    // first byte, and any other type adds its value read as an integer.
    std::int64_t sum = 0;
    for (const std::string& sql : queries) {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(d.getHandle(), sql.c_str(), -1, &q, nullptr);
        const int columns = sqlite3_column_count(q);
        while (sqlite3_step(q) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(q, c) == SQLITE_TEXT) {
                    sum +=
                        sqlite3_column_bytes(q, c) + static_cast<unsigned char>(*sqlite3_column_text(q, c));
                } else {
                    sum += sqlite3_column_int64(q, c);
                }
            }
        }
        sqlite3_finalize(q);
    }
    return sum;
}

// Takes the vector by value, so the caller's order is kept: {3, 1, 2, 4} sorts to 1, 2, 3, 4 and
// gives 2.5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Times are median milliseconds; the memory fields are bytes per listed credit, at the read's peak
// and still held afterwards.
struct Result {
    int credits;
    double fileMb;
    double list;
    double scan;
    double bytesPerCredit;
    double keptPerCredit;
};

Result measure(int credits, int rounds) {
    Store store(credits);
    // Both lambdas wait on the calling thread for work the store runs on its own worker.
    auto list = [&] { return await(store.repo->creditosActivos()); };
    auto scan = [&] { return await(asTask(store.db->run(plainScan))); };
    // Warm-up: the page cache and the allocator reach their steady state.
    for (int k = 0; k < 2; ++k) {
        const CreditosActivos all = list();
        // A count other than listed ends the run with exit code 1, printing the reason of the
        // first credit without a status, if there is one.
        if (static_cast<int>(all.items.size()) != store.listed) {
            std::fprintf(stderr, "the list lost credits: %zu of %d (%s)\n", all.items.size(), store.listed,
                         all.sinEstado.empty() ? "" : all.sinEstado.front().motivo.c_str());
            std::exit(1);
        }
        scan();
    }

    std::vector<double> listTimes;
    std::vector<double> scanTimes;
    for (int r = 0; r < rounds; ++r) {
        for (int side = 0; side < 2; ++side) {
            QElapsedTimer clock;
            // Even rounds time the list first and odd rounds the scan first: round 0 runs list
            // then scan, round 1 scan then list.
            if ((side == 0) == (r % 2 == 0)) {
                clock.start();
                // The timer is read before kept goes out of scope, so freeing the result stays
                // outside the timing.
                CreditosActivos kept = list();
                listTimes.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            } else {
                clock.start();
                // volatile keeps the scan result from being dropped as unused.
                volatile std::int64_t sum = scan();
                (void)sum;
                scanTimes.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            }
        }
    }

    // SQLite's own allocations (its sorters, its cache) count as well.
    sqlite3_int64 sqliteBefore = 0;
    sqlite3_int64 sqliteHigh = 0;
    // Reset flag 1 sets SQLite's high-water mark to its current use, returned in sqliteBefore; the
    // second call, with flag 0, reads the mark reached during the read.
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &sqliteBefore, &sqliteHigh, 1);
    const std::int64_t before = gLive.load();
    // Resetting the peak to the current live count makes the peak reflect only this read.
    gPeak.store(before);
    CreditosActivos kept = list();
    sqlite3_int64 sqliteNow = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &sqliteNow, &sqliteHigh, 0);
    // SQLite's own allocations go through its allocator rather than operator new, so its
    // high-water rise is added separately.
    const std::int64_t peak = gPeak.load() - before + (sqliteHigh - sqliteBefore);
    // kept is still alive here, so held is what the finished list keeps in memory.
    const std::int64_t held = gLive.load() - before;
    // Size of the database file in MiB.
    const double fileMb = static_cast<double>(QFileInfo(store.db->path()).size()) / (1024.0 * 1024.0);
    return {credits,
            fileMb,
            median(listTimes),
            median(scanTimes),
            static_cast<double>(peak) / store.listed,
            static_cast<double>(held) / store.listed};
}

} // namespace

// Runs 5,000 credits over 11 rounds and 50,000 over 5, printing one line for each size, then the
// worst ratio and worst memory across the sizes next to their goals.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<Result> results;
    // An argument limits the run to the smaller store (for profiling).
    const bool small = argc > 1;
    // The pairs are unpacked into credits and rounds through structured bindings.
    for (const auto& [credits, rounds] : {std::pair{5000, 11}, std::pair{50000, 5}}) {
        if (small && credits > 5000) {
            break;
        }
        const Result r = measure(credits, rounds);
        std::printf("%6d créditos (archivo %.1f MB): lista %8.1f ms, lectura simple %8.1f ms, razón %.2f; "
                    "memoria %.2f KB "
                    "por crédito en el pico de la lectura, %.2f KB retenidos\n",
                    r.credits, r.fileMb, r.list, r.scan, r.list / r.scan, r.bytesPerCredit / 1024,
                    r.keptPerCredit / 1024);
        std::fflush(stdout);
        results.push_back(r);
    }
    // Starting at 0 is enough because ratios and byte counts are not negative.
    double worstRatio = 0;
    double worstBytes = 0;
    for (const Result& r : results) {
        worstRatio = std::max(worstRatio, r.list / r.scan);
        worstBytes = std::max(worstBytes, r.bytesPerCredit);
    }
    std::printf(
        "bench_store: creditosActivos / lectura simple de las mismas filas %.2f (meta <= 2.0) a 5000 y "
        "50000 créditos; memoria %.2f KB por crédito (meta <= 3 KB)\n",
        worstRatio, worstBytes / 1024);
    // The exit code is 0 whether or not the goals are met; only a list that loses credits ends
    // with 1.
    return 0;
}
