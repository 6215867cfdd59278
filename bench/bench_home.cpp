// The collector's home on the offscreen platform, over stores of 50, 500 and 5,000 mixed credits
// (daily, weekly, biweekly and monthly plans, interest-only, matured, frozen, with adjustments and
// payments). Each figure is set against the list read alone (`creditosActivos`) on the same store,
// in interleaved rounds after a warm-up, and the median of the rounds is compared:
//   - opening: a new home until its list is loaded and painted, against the read (goal <= 1.5x at
//     500 and 5,000 credits; at 50 the read takes under a millisecond, less than any screen's first
//     frame, so that size shows the screen's fixed cost in milliseconds and is not judged);
//   - a keystroke in the search and a filter chip at 5,000, until painted (goal <= 0.2x the read);
//   - the memory the home adds per credit beyond what the read itself holds (goal <= 2 KB).
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <qcorofuture.h>
#include <qcorotask.h>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data/store/local_db.h"
#include "data/store/repository.h"
#include "data/sync/sync_service.h"
#include "domain/schedule.h"
#include "mediana.h"
#include "platform/secure_storage_memory.h"
#include "services.h"
#include "servidor_local/servidor_local.h"
#include "tarea.h"
#include "ui/cobrador/home_screen.h"
#include "ui/kit/lista.h"
#include "ui/kit/navigator.h"
#include "ui/kit/text_field.h"
#include "ui/kit/theme.h"
#include "ui/tutorial_estado.h"

using namespace tamarel;

namespace {

constexpr int kRondas = 9;
const QDateTime kAhora(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC);
const QDate kHoy(2026, 3, 10);

using bench::await;

std::string iso(const QDate& d) {
    return d.toString(Qt::ISODate).toStdString();
}

// One store of `n` credits of six shapes, with clients spread over a few neighbourhoods.
struct Almacen {
    QTemporaryDir dir;
    std::unique_ptr<LocalDb> db;
    std::unique_ptr<Repository> repo;

    explicit Almacen(int n) {
        db = await(LocalDb::open(dir.path()));
        repo = std::make_unique<Repository>(*db, [] { return kAhora; });
        await(db->transaction([n](SQLite::Database& d) {
            SQLite::Statement cliente(
                d, "INSERT INTO clientes (id, nombre, direccion, barrio, telefono, activo) "
                   "VALUES (?, ?, ?, ?, '300', 1)");
            SQLite::Statement credito(
                d,
                "INSERT INTO creditos (id, cliente_id, capital, metodo, tasa_bps, num_cuotas, frecuencia, "
                "fecha_inicio, total, interes_total, estado, dias_cobro, salta_festivos, unidad_redondeo, "
                "congelado_desde) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'activo', '1,2,3,4,5,6', ?, ?, ?)");
            SQLite::Statement cuota(d, "INSERT INTO cuotas VALUES (?, ?, ?, ?, ?, ?)");
            SQLite::Statement pago(d, "INSERT INTO pagos (id, credito_id, monto, medio, pagado_en, fecha, "
                                      "sincronizado) VALUES (?, ?, ?, 'efectivo', ?, ?, 1)");
            SQLite::Statement ajuste(d, "INSERT INTO ajustes (id, credito_id, fecha, delta, orden, tipo) "
                                        "VALUES (?, ?, ?, ?, 1, 'total')");
            const char* barrios[] = {"Belén", "San Javier", "Manrique", "Castilla", "Robledo", "Laureles"};
            const char* nombres[] = {"María", "Jorge", "Luz Dary", "Carlos", "Ana Lucía", "Pedro", "Gloria"};
            for (int i = 0; i < n; ++i) {
                const std::string k = "k" + std::to_string(i);
                const std::string c = "c" + std::to_string(i);
                cliente.reset();
                cliente.bind(1, c);
                cliente.bind(2, std::string(nombres[i % 7]) + " Cliente " + std::to_string((i * 7919) % n));
                cliente.bind(3, "Calle " + std::to_string(i % 90) + " # " + std::to_string(i % 40) + "-12");
                cliente.bind(4, barrios[i % 6]);
                cliente.exec();

                struct Forma {
                    const char* metodo;
                    const char* frecuencia;
                    int cuotas;
                    int diasAtras;
                    bool congelado;
                };
                const Forma formas[] = {
                    {"flat", "daily", 24, 10 + i % 30, false},
                    {"declining", "weekly", 8, 20 + i % 40, false},
                    {"flat", "biweekly", 6, 30 + i % 50, false},
                    {"flat", "monthly", 3, 120 + i % 30, false},
                    {"quieto", "monthly", 0, 40 + i % 60, false},
                    {"flat", "daily", 20, 25 + i % 20, true},
                };
                const Forma& f = formas[i % 6];
                const QDate inicio = kHoy.addDays(-f.diasAtras);
                const std::int64_t capital = 100000 + (i % 10) * 50000;
                std::vector<Installment> plan;
                std::int64_t total = capital;
                if (std::string(f.metodo) != "quieto") {
                    CreditTerms t;
                    t.capital = capital;
                    t.metodo = f.metodo;
                    t.tasaBps = 2000;
                    t.cuotas = f.cuotas;
                    t.frecuencia = f.frecuencia;
                    t.fechaInicio = iso(inicio);
                    t.diasCobro = {1, 2, 3, 4, 5, 6};
                    t.unidadRedondeo = i % 2 ? 100 : 1;
                    plan = buildSchedule(t).installments;
                    total = 0;
                    for (const Installment& q : plan)
                        total += q.valor;
                }
                credito.reset();
                credito.bind(1, k);
                credito.bind(2, c);
                credito.bind(3, static_cast<std::int64_t>(capital));
                credito.bind(4, f.metodo);
                credito.bind(5, 2000);
                credito.bind(6, f.cuotas);
                credito.bind(7, f.frecuencia);
                credito.bind(8, iso(inicio));
                credito.bind(9, static_cast<std::int64_t>(total));
                credito.bind(10, static_cast<std::int64_t>(total - capital));
                credito.bind(11, i % 4 == 0 ? 1 : 0);
                credito.bind(12, i % 2 ? 100 : 1);
                if (f.congelado)
                    credito.bind(13, iso(kHoy.addDays(-5)));
                else
                    credito.bind(13);
                credito.exec();
                for (const Installment& q : plan) {
                    cuota.reset();
                    cuota.bind(1, k);
                    cuota.bind(2, q.numero);
                    cuota.bind(3, q.fecha);
                    cuota.bind(4, static_cast<std::int64_t>(q.capital));
                    cuota.bind(5, static_cast<std::int64_t>(q.interes));
                    cuota.bind(6, static_cast<std::int64_t>(q.valor));
                    cuota.exec();
                }
                // Some credits are paid up to date, others fall behind.
                const int pagos = std::min<int>(static_cast<int>(plan.size()), i % 9);
                for (int p = 0; p < pagos; ++p) {
                    const std::string fecha = plan[static_cast<std::size_t>(p)].fecha;
                    if (fecha > iso(kHoy))
                        break;
                    pago.reset();
                    pago.bind(1, k + "-p" + std::to_string(p));
                    pago.bind(2, k);
                    pago.bind(3, static_cast<std::int64_t>(plan[static_cast<std::size_t>(p)].valor));
                    pago.bind(4, fecha + "T15:00:00.000Z");
                    pago.bind(5, fecha);
                    pago.exec();
                }
                if (i % 7 == 3) {
                    ajuste.reset();
                    ajuste.bind(1, k + "-a");
                    ajuste.bind(2, k);
                    ajuste.bind(3, iso(inicio.addDays(3)));
                    ajuste.bind(4, -5000);
                    ajuste.exec();
                }
            }
            return 0;
        }));
    }
};

// The one registry the home reads, its sync held in flight so that no report reloads the home
// while it is measured (the server answers the pull only when the run ends). The collector has
// already seen the guided tour, as on every opening of the home but the very first one.
struct Entorno {
    QTemporaryDir dir;
    test::FakeServer server;
    std::mutex mutex;
    std::condition_variable cv;
    bool soltar = false;
    Services* s = nullptr;
    QWidget ventana;
    Navigator* nav = nullptr;

    Entorno() {
        server.addUser({"u1", "n1", "cobrador", "cobrador", "clave1234"});
        server.route("GET", "/sync", [this](const test::Request&) {
            std::unique_lock<std::mutex> lock(mutex);
            cv.wait(lock, [this] { return soltar; });
            return test::Response::error(503, "fin", "Fin de la medida.");
        });
        Services::Config config;
        config.dbFolder = dir.path();
        config.baseUrl = server.baseUrlQ();
        config.storage = std::make_shared<platform::MemorySecureStorage>();
        s = await(Services::init(config));
        s->usuario = await(s->api->login(QStringLiteral("cobrador"), QStringLiteral("clave1234")));
        await([](LocalDb* db, QString id) -> QCoro::Task<bool> {
            co_await EstadoTutorial::marcarVisto(*db, id);
            co_return true;
        }(s->db.get(), s->usuario->id));
        ventana.resize(420, 860);
        auto* col = new QVBoxLayout(&ventana);
        col->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(&ventana);
        col->addWidget(nav);
        navegadorKey = nav;
        nav->open(new Screen);
        ventana.show();
    }
    ~Entorno() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            soltar = true;
        }
        cv.notify_all();
        s->sync->stopPeriodic();
        QElapsedTimer t;
        t.start();
        while (s->sync->running() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

// Notes the paints of one widget.
class Pinturas : public QObject {
public:
    int cuenta = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++cuenta;
        return false;
    }
};

// Turns the loop until the list has been painted after `antes` paints, then lets the layout settle.
void hastaPintada(const Pinturas& p, int antes) {
    while (p.cuenta <= antes)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::size_t enUso() {
    return mallinfo2().uordblks;
}

double msDesde(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

struct Abierta {
    HomeScreen* home;
    Lista* lista;
    std::unique_ptr<Pinturas> pinturas;
};

// A new home over the current store, until its list is loaded and painted.
Abierta abrirHome(Entorno& e) {
    Abierta a;
    a.pinturas = std::make_unique<Pinturas>();
    a.home = new HomeScreen;
    e.nav->resetTo(a.home);
    // The screen puts its page in place once it is shown.
    a.lista = a.home->findChild<Lista*>(QStringLiteral("creditos"));
    a.lista->viewport()->installEventFilter(a.pinturas.get());
    // The summary shows with the first load (which may end before the constructor returns).
    QWidget* resumen = a.home->findChild<QWidget*>(QStringLiteral("resumenCard"));
    // Waiting blocks like the read's await does: a spinning loop would take the worker's core.
    while (!resumen->isVisibleTo(a.home))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (a.lista->model()->rowCount() > 0)
        hastaPintada(*a.pinturas, 0);
    return a;
}

void cerrarHome(Entorno& e) {
    e.nav->resetTo(new Screen);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

double leer(Entorno& e) {
    QElapsedTimer t;
    t.start();
    CreditosActivos activos = await(e.s->repo->creditosActivos(false));
    const double ms = msDesde(t);
    if (activos.items.empty())
        std::fprintf(stderr, "the read gave no credits\n");
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", "/usr/share/fonts/truetype");
    QApplication app(argc, argv);
    Theme::install(app);
    Theme::setAnimationsEnabled(false);

    Entorno e;
    const std::vector<int> tamanos{50, 500, 5000};
    std::vector<std::unique_ptr<Almacen>> almacenes;
    for (int n : tamanos)
        almacenes.push_back(std::make_unique<Almacen>(n));

    std::vector<double> ratios;
    std::vector<double> extra; // per size: heap held by an open home minus heap held by the read
    std::vector<double> lecturasMs, aperturasMs;
    std::printf("%-28s %10s %10s %8s\n", "credits", "read ms", "home ms", "ratio");
    for (std::size_t z = 0; z < tamanos.size(); ++z) {
        std::swap(e.s->repo, almacenes[z]->repo);
        std::vector<double> lecturas, aperturas, memoria;
        for (int r = 0; r <= kRondas; ++r) {
            // The order alternates so that neither side always runs on a warmer cache.
            double lectura = 0, apertura = 0;
            auto medirLectura = [&] { lectura = leer(e); };
            auto medirApertura = [&] {
                QElapsedTimer t;
                t.start();
                Abierta a = abrirHome(e);
                apertura = msDesde(t);
                a.lista->viewport()->removeEventFilter(a.pinturas.get());
                cerrarHome(e);
            };
            if (r % 2) {
                medirLectura();
                medirApertura();
            } else {
                medirApertura();
                medirLectura();
            }
            // Memory: what the home holds with its list shown, against what the read result holds.
            const std::size_t antes = enUso();
            std::size_t conLectura = 0;
            {
                CreditosActivos activos = await(e.s->repo->creditosActivos(false));
                conLectura = enUso() - antes;
            }
            const std::size_t antesHome = enUso();
            Abierta a = abrirHome(e);
            const std::size_t conHome = enUso() - antesHome;
            a.lista->viewport()->removeEventFilter(a.pinturas.get());
            cerrarHome(e);
            if (r == 0)
                continue; // warm-up
            lecturas.push_back(lectura);
            aperturas.push_back(apertura);
            memoria.push_back(static_cast<double>(conHome) - static_cast<double>(conLectura));
        }
        const double l = bench::mediana(lecturas), h = bench::mediana(aperturas);
        lecturasMs.push_back(l);
        aperturasMs.push_back(h);
        extra.push_back(bench::mediana(memoria));
        std::printf("%-28d %10.2f %10.2f %7.2fx\n", tamanos[z], l, h, h / l);
        ratios.push_back(h / l);
        if (tamanos[z] != 5000)
            std::swap(e.s->repo, almacenes[z]->repo);
    }

    // A keystroke and a chip on the open home at 5,000 credits, each until the list is painted.
    std::vector<double> teclas, chips, lecturas;
    {
        Abierta a = abrirHome(e);
        QLineEdit* edit = a.home->findChild<TextField*>(QStringLiteral("buscar"))->edit();
        auto* todos = a.home->findChild<QPushButton*>(QStringLiteral("filtroTodos"));
        auto* hoy = a.home->findChild<QPushButton*>(QStringLiteral("filtroHoy"));
        const QString letras = QStringLiteral("aeiou");
        for (int r = 0; r <= kRondas; ++r) {
            lecturas.push_back(leer(e));
            for (int paso = 0; paso < 2; ++paso) {
                const int antes = a.pinturas->cuenta;
                QElapsedTimer t;
                t.start();
                if (paso == 0)
                    edit->setText(QString(letras[r % letras.size()]));
                else
                    edit->clear();
                hastaPintada(*a.pinturas, antes);
                if (r > 0)
                    teclas.push_back(msDesde(t));
            }
            for (QPushButton* chip : {todos, hoy}) {
                const int antes = a.pinturas->cuenta;
                QElapsedTimer t;
                t.start();
                chip->click();
                hastaPintada(*a.pinturas, antes);
                if (r > 0)
                    chips.push_back(msDesde(t));
            }
        }
        a.lista->viewport()->removeEventFilter(a.pinturas.get());
        cerrarHome(e);
    }
    lecturas.erase(lecturas.begin());
    const double l = bench::mediana(lecturas);
    const double tecla = bench::mediana(teclas) / l;
    const double chip = bench::mediana(chips) / l;
    std::printf("%-28s %10.2f %10.2f %7.2fx\n", "keystroke at 5000", l, bench::mediana(teclas), tecla);
    std::printf("%-28s %10.2f %10.2f %7.2fx\n", "chip at 5000", l, bench::mediana(chips), chip);

    // The constant part (the window, the screen's own widgets) is the same at every size: the slope
    // between 50 and 5,000 credits is what the home adds per credit.
    const double porCredito = (extra.back() - extra.front()) / (tamanos.back() - tamanos.front());
    std::printf("%-28s %10.0f bytes\n", "home memory per credit", porCredito);

    // At 50 credits the opening is the screen's fixed cost (building, styling and painting its
    // page): it is shown in milliseconds beside the read and not judged.
    std::string faltan;
    for (std::size_t z = 0; z < tamanos.size(); ++z)
        if (tamanos[z] >= 500 && ratios[z] > 1.5)
            faltan += " opening at " + std::to_string(tamanos[z]);
    if (tecla > 0.2)
        faltan += " keystroke";
    if (chip > 0.2)
        faltan += " chip";
    if (porCredito > 2048)
        faltan += " memory";
    std::printf("bench_home: opening %.2fx the read at 5000 credits, %.2fx at 500 (goal <= 1.5x), at 50 "
                "%.1f ms against a %.1f ms read (%.2fx, not judged); keystroke %.2fx, chip %.2fx the read "
                "(goal <= 0.2x); %.2f KB per credit (goal <= 2 KB): %s%s\n",
                ratios[2], ratios[1], aperturasMs[0], lecturasMs[0], ratios[0], tecla, chip,
                porCredito / 1024.0, faltan.empty() ? "met" : "MISSED:", faltan.c_str());
    return 0;
}
