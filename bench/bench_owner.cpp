// The owner's pages, and the collector's own cash box, client picker and sync queue, on the offscreen
// platform, each over a business of 50, 500 and 5,000 rows. The replies are the demo business's own, computed
// once per size and then served as they are on loopback, so that a page is timed against what the client
// itself must do: each figure is set against the same HTTP GETs plus JSON parse in the same process (for the
// collector's pages, against the store read), in interleaved rounds, and the medians are compared:
//   - opening: a new page until a frame that began with its data on it has painted it and the
//     layout has settled (goal <= 1.5x at the largest size; the sync queue's own cost, its opening
//     at the smallest size, is set aside);
//   - the memory the open page holds per row beyond what the parsed reply holds (goal <= 2 KB),
//     the slope between the smallest and the largest size;
//   - a scroll step (one wheel notch on the page's list) and a keystroke in the clients search,
//     until painted (goal <= 0.2x).
// Pages are found by class or object name and their lists through the page's scroll areas, never
// through the widgets of single rows.
// The largest size is the first argument, or BENCH_OWNER_FILAS (5,000 by default);
// BENCH_OWNER_PAGINAS picks pages by name, comma-separated; BENCH_OWNER_RONDAS sets the rounds (9) of a
// page whose first opening takes under 5 s (slower ones get two, or one past 20 s); a page not
// loaded after BENCH_OWNER_LIMITE_S seconds (300) is reported as not opened.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <qcorofuture.h>
#include <qcorotask.h>

#include <SQLiteCpp/Statement.h>
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/api/api_client.h"
#include "data/store/local_db.h"
#include "data/store/repository.h"
#include "domain/schedule.h"
#include "mediana.h"
#include "negocio.h"
#include "platform/secure_storage_memory.h"
#include "rutas.h"
#include "services.h"
#include "servidor_local/servidor_local.h"
#include "tarea.h"
#include "ui/cobrador/elegir_cliente_screen.h"
#include "ui/cobrador/mi_caja_screen.h"
#include "ui/cobrador/pendientes_screen.h"
#include "ui/kit/async_view.h"
#include "ui/kit/hoy.h"
#include "ui/kit/lista.h"
#include "ui/kit/navigator.h"
#include "ui/kit/text_field.h"
#include "ui/kit/theme.h"
#include "ui/owner/caja_screen.h"
#include "ui/owner/capital_screen.h"
#include "ui/owner/cliente_detalle_screen.h"
#include "ui/owner/clientes_screen.h"
#include "ui/owner/credito_admin_screen.h"
#include "ui/owner/equipo_screen.h"
#include "ui/owner/metricas_screen.h"
#include "ui/owner/owner_comun.h"
#include "ui/owner/reloj_dueno.h"

using namespace tamarel;
using Json = nlohmann::ordered_json;

namespace {

const std::string kHoy = "2026-03-10";
const QDateTime kAhora(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC);
constexpr double kMetaApertura = 1.5;
constexpr double kMetaPaso = 0.2;
constexpr double kMetaBytesFila = 2048;

using bench::await;

double msDesde(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

std::size_t enUso() {
    return mallinfo2().uordblks;
}

// ---- the replies ----

// The demo business of one page and size, live on a loopback server of its own.
struct Fuente {
    test::FakeServer server;
    std::shared_ptr<devserver::Negocio> negocio;
    std::string token;

    Fuente() {
        devserver::NegocioOptions options;
        options.hoy = kHoy;
        negocio = devserver::abrirNegocio(server, options);
        token = server.issueTokens("dueno").first;
    }
};

// The server the pages talk to: each GET is answered with the demo business's reply to the same
// request, asked once and then served as it is.
class Replicas {
public:
    Replicas() {
        servidor.addUser(
            {devserver::Negocio::kDuenoId, devserver::Negocio::kNegocioId, "dueno", "dueno", "demo1234"});
        servidor.route("GET", ".*", [this](const test::Request& r) { return responder(r); });
    }

    void usar(Fuente* fuente) {
        std::lock_guard<std::mutex> lock(_mutex);
        _fuente = fuente;
        _guardadas.clear();
    }

    test::FakeServer servidor;

private:
    test::Response responder(const test::Request& r) {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = _guardadas.find(r.target);
        if (it == _guardadas.end()) {
            if (!_fuente)
                return test::Response::error(503, "sin-negocio", "Sin negocio.");
            httplib::Client cliente("127.0.0.1", _fuente->server.port());
            cliente.set_read_timeout(600, 0);
            auto res = cliente.Get(r.target, {{"Authorization", "Bearer " + _fuente->token}});
            if (!res || res->status != 200) {
                std::fprintf(stderr, "the demo business did not answer %s (%d)\n", r.target.c_str(),
                             res ? res->status : -1);
                return test::Response::error(res ? res->status : 502, "demo", res ? res->body : "");
            }
            it = _guardadas.emplace(r.target, res->body).first;
        }
        test::Response out;
        out.body = it->second;
        return out;
    }

    std::mutex _mutex;
    Fuente* _fuente = nullptr;
    std::map<std::string, std::string> _guardadas;
};

// ---- the businesses ----

using Tabla = devserver::Tabla;

void poner(devserver::Negocio& n, Tabla& t, Json row) {
    t.filas().push_back({std::move(row), n.next()});
}

std::string diaAtras(int dias) {
    return addDays(kHoy, -dias);
}

// A credit of client c-01 with `n` payments and `n` adjustments, and up to 1000 daily installments.
void negocioCredito(devserver::Negocio& n, int filas) {
    const int cuotas = std::min(filas, 1000);
    const int dias = cuotas * 7 / 6 + 10;
    n.crearCredito(Json{{"id", "k-grande"},
                        {"clienteId", "c-01"},
                        {"capital", 5000000},
                        {"metodo", "flat"},
                        {"tasaBps", 2000},
                        {"cuotas", cuotas},
                        {"frecuencia", "daily"},
                        {"diasCobro", {1, 2, 3, 4, 5, 6}},
                        {"saltaFestivos", true},
                        {"unidadRedondeo", 100},
                        {"fechaInicio", diaAtras(dias)}},
                   std::string());
    for (int i = 0; i < filas; ++i) {
        const std::string fecha = diaAtras(dias - 1 - static_cast<int>(std::int64_t{i} * (dias - 1) / filas));
        const bool anulado = i % 17 == 16;
        poner(n, n.pagos,
              Json{{"id", "kg-p" + std::to_string(i)},
                   {"credito_id", "k-grande"},
                   {"cobrador_id", devserver::Negocio::kCobradorId},
                   {"monto", 1000 + (i % 7) * 100},
                   {"medio", i % 5 == 0 ? "nequi" : "efectivo"},
                   {"pagado_en", fecha + "T15:30:00.000Z"},
                   {"fecha", fecha},
                   {"anulado_en", anulado ? Json(fecha + "T18:00:00.000Z") : Json(nullptr)},
                   {"motivo_anulacion", anulado ? Json("Pago registrado dos veces") : Json(nullptr)},
                   {"version", 1}});
        poner(n, n.ajustes,
              Json{{"id", "kg-a" + std::to_string(i)},
                   {"credito_id", "k-grande"},
                   {"fecha", fecha},
                   {"delta", i % 2 ? -1000 : 2000},
                   {"orden", i % 3},
                   {"tipo", "total"},
                   {"version", 1},
                   {"valor_antes", nullptr},
                   {"valor_despues", nullptr},
                   {"saldo_antes", 0},
                   {"saldo_despues", 0},
                   {"motivo", "Acuerdo con el cliente"},
                   {"por", "Rosa Elena Mejía"}});
    }
}

// Today's cash box of the demo collector with `filas` movements of every kind.
void negocioCaja(devserver::Negocio& n, int filas) {
    const char* tipos[] = {"cobro", "cobro", "gasto", "desembolso", "base", "entrega"};
    for (int i = 0; i < filas; ++i) {
        const std::string tipo = tipos[i % 6];
        const std::int64_t monto = 1000 + (i % 40) * 500;
        const bool sale = tipo == "gasto" || tipo == "desembolso" || tipo == "entrega";
        n.movimiento(devserver::Negocio::kCobradorId, kHoy, tipo, sale ? -monto : monto,
                     tipo == "gasto" ? Json("Gasolina") : Json(nullptr),
                     tipo == "cobro" ? Json("k-01-p" + std::to_string(i)) : Json(nullptr));
    }
}

// A credit record as the demo business keeps it; callers change what their page needs.
Json creditoSembrado(std::string id, std::string cliente, std::int64_t capital, std::string fechaInicio) {
    return Json{{"id", std::move(id)},
                {"cliente_id", std::move(cliente)},
                {"capital", capital},
                {"metodo", "flat"},
                {"tasa_bps", 2000},
                {"num_cuotas", 20},
                {"frecuencia", "daily"},
                {"fecha_inicio", std::move(fechaInicio)},
                {"total", 120000},
                {"interes_total", 20000},
                {"estado", "pagado"},
                {"credito_anterior_id", nullptr},
                {"version", 1},
                {"unidad_redondeo", 100},
                {"congelado_desde", nullptr},
                {"dias_cobro", {1, 2, 3, 4, 5, 6}},
                {"salta_festivos", true},
                {"motivo_congelado", nullptr},
                {"motivo_anulacion", nullptr},
                {"entregado", capital}};
}

// The capital's history: `filas` base movements, loans and expenses each.
void negocioCapital(devserver::Negocio& n, int filas) {
    for (int i = 0; i < filas; ++i) {
        const std::string fecha = diaAtras(i % 400);
        poner(n, n.capitalMovs,
              Json{{"id", "cap-b" + std::to_string(i)},
                   {"tipo", i % 3 == 2 ? "retiro" : "aporte"},
                   {"monto", 50000 + (i % 20) * 10000},
                   {"fecha", fecha},
                   {"nota", i % 4 == 0 ? Json("Base del mes") : Json(nullptr)}});
        poner(n, n.creditos,
              creditoSembrado("kc-" + std::to_string(i), "c-0" + std::to_string(1 + i % 9),
                              100000 + (i % 10) * 50000, fecha));
        poner(n, n.gastos,
              Json{{"id", "g-c" + std::to_string(i)},
                   {"cobrador_id", devserver::Negocio::kCobradorId},
                   {"fecha", fecha},
                   {"categoria", i % 2 ? "Gasolina" : "Almuerzo"},
                   {"monto", 5000 + (i % 10) * 1000},
                   {"nota", nullptr},
                   {"version", 1}});
    }
}

// `filas` overdue credits and `filas` expenses of this month.
void negocioMetricas(devserver::Negocio& n, int filas) {
    for (int i = 0; i < filas; ++i) {
        const std::string id = "km-" + std::to_string(i);
        CreditTerms t;
        t.capital = 100000 + (i % 10) * 50000;
        t.metodo = "flat";
        t.tasaBps = 2000;
        t.cuotas = 10;
        t.frecuencia = "daily";
        t.fechaInicio = diaAtras(20 + i % 40);
        t.diasCobro = {1, 2, 3, 4, 5, 6};
        t.unidadRedondeo = 100;
        const Schedule plan = buildSchedule(t);
        Json credito = creditoSembrado(id, "c-0" + std::to_string(1 + i % 9), t.capital, t.fechaInicio);
        credito["num_cuotas"] = 10;
        credito["total"] = plan.totalAmount();
        credito["interes_total"] = plan.totalInterest();
        credito["estado"] = "activo";
        credito["salta_festivos"] = false;
        poner(n, n.creditos, std::move(credito));
        n.cuotas[id] = plan.installments;
        poner(n, n.gastos,
              Json{{"id", "g-m" + std::to_string(i)},
                   {"cobrador_id", i % 3 ? Json(devserver::Negocio::kCobradorId) : Json(nullptr)},
                   {"fecha", diaAtras(i % 10)},
                   {"categoria", i % 2 ? "Gasolina" : "Papelería"},
                   {"monto", 5000 + (i % 10) * 1000},
                   {"nota", i % 4 == 0 ? Json("Recibo " + std::to_string(i)) : Json(nullptr)},
                   {"version", 1}});
    }
}

// `filas` collectors on 10 routes.
void negocioEquipo(devserver::Negocio& n, int filas) {
    for (int i = 0; i < filas; ++i)
        poner(n, n.usuarios,
              Json{{"id", "u-b" + std::to_string(i)},
                   {"nombre", "Cobrador " + std::to_string(i)},
                   {"usuario", "cobrador" + std::to_string(i)},
                   {"rol", "cobrador"},
                   {"activo", i % 11 != 10},
                   {"sueldo", i % 3 ? Json(1200000 + (i % 5) * 100000) : Json(nullptr)},
                   {"sueldo_frecuencia", i % 2 ? "mensual" : "quincenal"}});
    for (int r = 0; r < 10; ++r)
        poner(n, n.rutas,
              Json{{"id", "r-b" + std::to_string(r)},
                   {"nombre", "Ruta " + std::to_string(r + 1)},
                   {"cobrador_id", r < filas ? Json("u-b" + std::to_string(r)) : Json(nullptr)},
                   {"activo", true},
                   {"version", 1}});
}

const char* kNombres[] = {"María", "Jorge", "Luz Dary", "Carlos", "Ana Lucía", "Pedro", "Gloria"};
const char* kBarrios[] = {"Belén", "San Javier", "Manrique", "Castilla", "Robledo", "Laureles"};

void negocioClientes(devserver::Negocio& n, int filas) {
    for (int i = 0; i < filas; ++i)
        poner(
            n, n.clientes,
            Json{{"id", "c-b" + std::to_string(i)},
                 {"ruta_id", i % 3 == 2 ? Json(nullptr) : Json(i % 3 ? "r-norte" : "r-centro")},
                 {"nombre", std::string(kNombres[i % 7]) + " Cliente " + std::to_string((i * 7919) % filas)},
                 {"documento", std::to_string(43000000 + i)},
                 {"telefono", i % 4 ? Json("300" + std::to_string(1000000 + i)) : Json(nullptr)},
                 {"direccion", "Calle " + std::to_string(i % 90) + " # " + std::to_string(i % 40) + "-12"},
                 {"barrio", kBarrios[i % 6]},
                 {"lat", nullptr},
                 {"lng", nullptr},
                 {"notas", nullptr},
                 {"activo", i % 13 != 12},
                 {"version", 1}});
}

// Client c-02 with `filas` credits more.
void negocioDetalle(devserver::Negocio& n, int filas) {
    for (int i = 0; i < filas; ++i) {
        Json credito = creditoSembrado("kd-" + std::to_string(i), "c-02", 100000 + (i % 10) * 50000,
                                       diaAtras(30 + i % 700));
        credito["metodo"] = i % 5 == 4 ? "declining" : "flat";
        credito["frecuencia"] = i % 3 ? "daily" : "weekly";
        credito["estado"] = i % 4 ? "pagado" : "anulado";
        credito["entregado"] = 100000;
        poner(n, n.creditos, std::move(credito));
    }
}

// ---- the collector's stores ----

struct Almacen {
    QTemporaryDir dir;
    std::unique_ptr<LocalDb> db;
    std::unique_ptr<Repository> repo;

    Almacen() {
        db = await(LocalDb::open(dir.path()));
        repo = std::make_unique<Repository>(*db, [] { return kAhora; });
    }
};

// Today's cash box as the sync keeps it, with `filas` movements.
std::unique_ptr<Almacen> almacenCaja(int filas) {
    auto a = std::make_unique<Almacen>();
    Json movs = Json::array();
    std::int64_t saldo = 400000;
    const char* tipos[] = {"cobro", "cobro", "gasto", "desembolso", "base", "entrega"};
    for (int i = 0; i < filas; ++i) {
        const std::string tipo = tipos[i % 6];
        const std::int64_t monto = 1000 + (i % 40) * 500;
        const bool sale = tipo == "gasto" || tipo == "desembolso" || tipo == "entrega";
        saldo += sale ? -monto : monto;
        movs.push_back(Json{{"id", "m-" + std::to_string(i)},
                            {"tipo", tipo},
                            {"monto", sale ? -monto : monto},
                            {"nota", tipo == "gasto" ? Json("Gasolina") : Json(nullptr)},
                            {"corregido", false},
                            {"referencia_id", nullptr}});
    }
    const Json caja{{"fecha", kHoy},
                    {"saldoInicial", 400000},
                    {"saldoFinal", saldo},
                    {"movimientos", movs},
                    {"cierre", nullptr}};
    await([](LocalDb* db, std::string v) -> QCoro::Task<bool> {
        co_await db->setMeta("caja", std::move(v));
        co_return true;
    }(a->db.get(), caja.dump()));
    return a;
}

std::unique_ptr<Almacen> almacenClientes(int filas) {
    auto a = std::make_unique<Almacen>();
    await(a->db->transaction([filas](SQLite::Database& d) {
        SQLite::Statement cliente(d, "INSERT INTO clientes (id, nombre, direccion, barrio, telefono, activo) "
                                     "VALUES (?, ?, ?, ?, '300', 1)");
        for (int i = 0; i < filas; ++i) {
            cliente.reset();
            cliente.bind(1, "c" + std::to_string(i));
            cliente.bind(2, std::string(kNombres[i % 7]) + " Cliente " + std::to_string((i * 7919) % filas));
            cliente.bind(3, "Calle " + std::to_string(i % 90) + " # " + std::to_string(i % 40) + "-12");
            cliente.bind(4, kBarrios[i % 6]);
            cliente.exec();
        }
        return 0;
    }));
    return a;
}

// The sync queue with `filas` unsent entries: every other one refused by the server with its own
// reason, long enough to wrap on a phone.
std::unique_ptr<Almacen> almacenPendientes(int filas) {
    auto a = std::make_unique<Almacen>();
    await(a->db->transaction([filas](SQLite::Database& d) {
        SQLite::Statement e(d, "INSERT INTO outbox (id, tipo, ruta, payload, creado_en, intentos, estado, "
                               "ultimo_error) VALUES (?, 'pago', '/pagos', ?, ?, ?, ?, ?)");
        for (int i = 0; i < filas; ++i) {
            const bool rechazada = i % 2 == 0;
            e.reset();
            e.bind(1, "o-" + std::to_string(i));
            e.bind(2, Json{{"id", "p-" + std::to_string(i)}, {"monto", 1000 + (i % 40) * 500}}.dump());
            e.bind(3, "2026-03-10T15:" + std::to_string(10 + i % 50) + ":00.000Z");
            e.bind(4, rechazada ? 1 + i % 3 : 0);
            e.bind(5, rechazada ? "error" : "pendiente");
            if (rechazada)
                e.bind(6, "El crédito k-" + std::to_string(i) + " de " + kNombres[i % 7] +
                              " ya no recibe pagos: otro cobrador lo canceló antes de este pago. Revise con "
                              "el dueño del negocio antes de cobrar otra vez (intento " +
                              std::to_string(1 + i % 3) + ").");
            else
                e.bind(6);
            e.exec();
        }
        return 0;
    }));
    return a;
}

// ---- opening and painting ----

// Counts the paints of every widget of one screen, and those of the frames that began once the
// screen had its data (`listo` is asked when the window starts a frame).
class Pinturas : public QObject {
public:
    QPointer<QWidget> raiz;
    std::function<bool()> listo;
    int cuenta = 0;
    int conDatos = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!raiz || !o->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(o);
        if (e->type() == QEvent::UpdateRequest && w == raiz->window()) {
            _marco = listo && listo();
        } else if (e->type() == QEvent::Paint && (w == raiz || raiz->isAncestorOf(w))) {
            ++cuenta;
            if (_marco)
                ++conDatos;
        }
        return false;
    }

private:
    bool _marco = false;
};

struct Entorno {
    QTemporaryDir dir;
    Replicas replicas;
    Services* s = nullptr;
    QWidget ventana;
    Navigator* nav = nullptr;
    Pinturas pinturas;
    QTimer despertador; // wakes the loop while it waits, so that a wait can give up

    Entorno() {
        Services::Config config;
        config.dbFolder = dir.path();
        config.baseUrl = replicas.servidor.baseUrlQ();
        config.storage = std::make_shared<platform::MemorySecureStorage>();
        s = await(Services::init(config));
        s->usuario = await(s->api->login(QStringLiteral("dueno"), QStringLiteral("demo1234")));
        ventana.resize(1000, 800);
        auto* col = new QVBoxLayout(&ventana);
        col->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(&ventana);
        col->addWidget(nav);
        navegadorKey = nav;
        nav->open(new Screen);
        ventana.show();
        qApp->installEventFilter(&pinturas);
        despertador.start(50);
    }
};

// Turns the loop until `listo` holds; false after `limiteMs`.
bool hasta(const std::function<bool()>& listo, double limiteMs = 300000) {
    QElapsedTimer t;
    t.start();
    while (!listo()) {
        if (msDesde(t) > limiteMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Every loader on the screen has ended, none with an error.
enum class Carga { cargando, lista, error };
Carga cargaDe(QWidget* raiz) {
    const auto vistas = raiz->findChildren<AsyncViewBase*>();
    for (AsyncViewBase* v : vistas)
        if (v->estado() == AsyncViewBase::Estado::Error)
            return Carga::error;
    for (AsyncViewBase* v : vistas)
        if (v->estado() == AsyncViewBase::Estado::Cargando)
            return Carga::cargando;
    return Carga::lista;
}

// Waits for a paint of the screen after `antes` paints, then lets the layout settle.
bool hastaPintada(Entorno& e, int antes) {
    if (!hasta([&] { return e.pinturas.cuenta > antes; }, 60000))
        return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return true;
}

void cerrar(Entorno& e) {
    e.pinturas.raiz = nullptr;
    e.pinturas.listo = nullptr;
    e.nav->resetTo(new Screen);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// What one page needs: how it is made, when it has its data, and the read it is set against.
struct Pagina {
    std::string nombre;
    std::string filas;                       // what its rows are
    std::function<int(int)> filasDe;         // rows shown at a size
    std::function<void(int)> preparar;       // makes the business (or the store) of a size
    std::function<bool(Entorno&)> previo;    // optional, untimed: what comes before the opening
    std::function<QWidget*(Entorno&)> abrir; // opens it, untimed part included; gives the screen to wait on
    std::function<bool(QWidget*)> lista;     // it has its data
    std::function<double(Entorno&)> leer;    // the read it is set against, in ms
    std::function<std::size_t(Entorno&)> retenerLectura; // heap the read's result holds
    bool tecla = false;                                  // the clients search takes a keystroke
    bool sinFijo = false; // judged without the page's own cost, its opening at the smallest size
};

Pagina pagina(std::string nombre, std::string filas, std::function<int(int)> filasDe,
              std::function<void(int)> preparar, std::function<bool(Entorno&)> previo,
              std::function<QWidget*(Entorno&)> abrir, std::function<bool(QWidget*)> lista) {
    Pagina p;
    p.nombre = std::move(nombre);
    p.filas = std::move(filas);
    p.filasDe = std::move(filasDe);
    p.preparar = std::move(preparar);
    p.previo = std::move(previo);
    p.abrir = std::move(abrir);
    p.lista = std::move(lista);
    return p;
}

Json parsear(const QByteArray& b) {
    return Json::parse(b.constData(), b.constData() + b.size());
}

// The page's GETs, as the page made them in its first opening.
struct Lecturas {
    std::vector<std::string> rutas;

    double leer(Entorno& e) const {
        QElapsedTimer t;
        t.start();
        for (const std::string& r : rutas) {
            const Json j = parsear(await(e.s->api->getBytes(QString::fromStdString(r))));
            if (j.is_null())
                std::fprintf(stderr, "empty reply for %s\n", r.c_str());
        }
        return msDesde(t);
    }
    std::size_t retener(Entorno& e) const {
        std::vector<Json> guardadas;
        const std::size_t antes = enUso();
        for (const std::string& r : rutas)
            guardadas.push_back(parsear(await(e.s->api->getBytes(QString::fromStdString(r)))));
        return enUso() - antes;
    }
};

// The scroll area that scrolls the page's rows: the kit's list when it scrolls itself, else the
// page's area with the most to scroll.
QAbstractScrollArea* areaDe(QWidget* raiz) {
    QAbstractScrollArea* mejor = nullptr;
    for (QAbstractScrollArea* a : raiz->findChildren<QAbstractScrollArea*>()) {
        if (!a->isVisibleTo(raiz) || a->verticalScrollBar()->maximum() <= 0)
            continue;
        if (!mejor || a->verticalScrollBar()->maximum() > mejor->verticalScrollBar()->maximum())
            mejor = a;
    }
    return mejor;
}

// One wheel notch on the area, down while it can go down; until painted.
double pasoDeRueda(Entorno& e, QAbstractScrollArea* area) {
    QScrollBar* barra = area->verticalScrollBar();
    const bool abajo = barra->value() < barra->maximum();
    const QPoint centro = area->viewport()->rect().center();
    QWheelEvent rueda(centro, area->viewport()->mapToGlobal(centro), QPoint(), QPoint(0, abajo ? -120 : 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    const int antes = e.pinturas.cuenta;
    const int valor = barra->value();
    QElapsedTimer t;
    t.start();
    QCoreApplication::sendEvent(area->viewport(), &rueda);
    if (barra->value() == valor)
        return -1;
    if (!hastaPintada(e, antes))
        return -1;
    return msDesde(t);
}

double teclaEn(Entorno& e, QWidget* raiz, int ronda) {
    auto* campo = raiz->findChild<TextField*>(QStringLiteral("buscarClientes"));
    if (!campo)
        return -1;
    QLineEdit* edit = campo->edit();
    edit->setFocus();
    const int antes = e.pinturas.cuenta;
    QElapsedTimer t;
    t.start();
    if (ronda % 2 == 0)
        QTest::keyClick(edit, static_cast<char>('a' + ronda % 5));
    else
        QTest::keyClick(edit, Qt::Key_Backspace);
    if (!hastaPintada(e, antes))
        return -1;
    return msDesde(t);
}

struct Resultado {
    std::string nombre;
    std::vector<int> filas;
    std::vector<double> lecturaMs, paginaMs;
    std::vector<double> extraBytes;
    double pasoMs = -1, pasoLecturaMs = 0;
    double teclaMs = -1;
    bool fallo = false;
    bool sinFijo = false;
};

double limiteCarga() {
    const QByteArray r = qgetenv("BENCH_OWNER_LIMITE_S");
    return (r.isEmpty() ? 300 : r.toDouble()) * 1000;
}

// Nine by default: a page that opens in milliseconds swings by a third between single openings on
// a shared machine, and the median of five still moved by a quarter from one run to the next.
int rondasPedidas() {
    const QByteArray r = qgetenv("BENCH_OWNER_RONDAS");
    return r.isEmpty() ? 9 : std::max(1, r.toInt());
}

Resultado medir(Entorno& e, const Pagina& p, const std::vector<int>& tamanos) {
    Resultado out;
    out.nombre = p.nombre;
    for (std::size_t z = 0; z < tamanos.size(); ++z) {
        const int n = tamanos[z];
        p.preparar(n);
        // The first opening asks the demo business for its replies; it is not timed.
        e.replicas.servidor.clearRequests();
        QElapsedTimer primera;
        primera.start();
        auto abrirHastaPintada = [&](std::size_t* memoria) -> double {
            if (p.previo && !p.previo(e))
                return -1;
            const std::size_t antes = enUso();
            QElapsedTimer t;
            t.start();
            QWidget* raiz = p.abrir(e);
            if (!raiz)
                return -1;
            e.pinturas.raiz = raiz;
            e.pinturas.conDatos = 0;
            e.pinturas.listo = [&p, raiz] { return cargaDe(raiz) == Carga::lista && p.lista(raiz); };
            // Until a frame that began with the data has painted the page, then the layout settles.
            if (!hasta([&] { return cargaDe(raiz) == Carga::error || e.pinturas.conDatos > 0; },
                       limiteCarga()) ||
                cargaDe(raiz) == Carga::error) {
                for (AsyncViewBase* v : raiz->findChildren<AsyncViewBase*>())
                    std::fprintf(stderr, "loader %s: %s%s\n", qPrintable(v->objectName()),
                                 v->estado() == AsyncViewBase::Estado::Cargando ? "loading"
                                 : v->estado() == AsyncViewBase::Estado::Error  ? "error"
                                                                                : "ready",
                                 v->isVisible() ? "" : " (hidden)");
                return -1;
            }
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            const double ms = msDesde(t);
            if (memoria)
                *memoria = enUso() - antes;
            return ms;
        };
        if (abrirHastaPintada(nullptr) < 0) {
            std::printf("%-22s %6d rows: did not open\n", p.nombre.c_str(), n);
            out.fallo = true;
            cerrar(e);
            return out;
        }
        const double primeraMs = msDesde(primera);
        cerrar(e);
        Lecturas lecturas;
        std::set<std::string> vistas;
        for (const test::RecordedRequest& r : e.replicas.servidor.requests())
            if (r.method == "GET" && vistas.insert(r.target).second)
                lecturas.rutas.push_back(r.target);
        auto leer = [&] { return p.leer ? p.leer(e) : lecturas.leer(e); };
        auto retener = [&] { return p.retenerLectura ? p.retenerLectura(e) : lecturas.retener(e); };

        // A page that takes seconds is opened fewer times.
        const int rondas = primeraMs > 20000 ? 1 : (primeraMs > 5000 ? 2 : rondasPedidas());
        std::vector<double> ls, ps, mem;
        leer(); // warm-up of the read
        for (int r = 0; r < rondas && !out.fallo; ++r) {
            const bool ultima = z + 1 == tamanos.size() && r + 1 == rondas;
            double l = 0, pg = 0;
            std::size_t conPagina = 0;
            auto pagina = [&] {
                pg = abrirHastaPintada(&conPagina);
                if (pg < 0) {
                    out.fallo = true;
                } else if (ultima) {
                    // Steps on the open page at the largest size.
                    QWidget* raiz = e.pinturas.raiz;
                    std::vector<double> pasos, teclas;
                    for (int k = 0; raiz && k < 2 * rondasPedidas() + 1; ++k) {
                        if (QAbstractScrollArea* area = areaDe(raiz)) {
                            const double ms = pasoDeRueda(e, area);
                            if (ms >= 0 && k > 0)
                                pasos.push_back(ms);
                        }
                        if (p.tecla) {
                            const double ms = teclaEn(e, raiz, k);
                            if (ms >= 0 && k > 0)
                                teclas.push_back(ms);
                        }
                    }
                    out.pasoMs = pasos.empty() ? -1 : bench::mediana(pasos);
                    out.teclaMs = teclas.empty() ? -1 : bench::mediana(teclas);
                }
                cerrar(e);
            };
            // The order alternates so that neither side always runs on a warmer cache.
            if (r % 2) {
                l = leer();
                pagina();
            } else {
                pagina();
                l = leer();
            }
            const std::size_t conLectura = retener();
            ls.push_back(l);
            ps.push_back(pg);
            mem.push_back(static_cast<double>(conPagina) - static_cast<double>(conLectura));
        }
        if (out.fallo) {
            std::printf("%-22s %6d rows: did not open\n", p.nombre.c_str(), n);
            return out;
        }
        const double l = bench::mediana(ls), pg = bench::mediana(ps);
        out.filas.push_back(p.filasDe(n));
        out.lecturaMs.push_back(l);
        out.paginaMs.push_back(pg);
        out.extraBytes.push_back(bench::mediana(mem));
        if (z + 1 == tamanos.size())
            out.pasoLecturaMs = l;
        std::printf(
            "%-22s %6d %-26s read %9.2f ms  page %9.2f ms  %7.2fx  (%d round%s; first opening %.0f ms)\n",
            p.nombre.c_str(), p.filasDe(n), p.filas.c_str(), l, pg, pg / l, rondas, rondas > 1 ? "s" : "",
            primeraMs);
        std::fflush(stdout);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform's note on every new window says nothing here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
        if (!m.contains(QLatin1String("propagateSizeHints")) && !m.contains(QLatin1String("XDG_RUNTIME_DIR")))
            std::fprintf(stderr, "%s%s\n", type == QtWarningMsg ? "warning: " : "", qPrintable(m));
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", "/usr/share/fonts/truetype");
    QApplication app(argc, argv);
    Theme::install(app);
    Theme::setAnimationsEnabled(false);
    fijarHoy(QDate(2026, 3, 10));
    owner::fijarAhora([] { return kAhora; });

    int tope = 5000;
    if (argc > 1)
        tope = std::max(1, std::atoi(argv[1]));
    else if (!qEnvironmentVariableIsEmpty("BENCH_OWNER_FILAS"))
        tope = std::max(1, qEnvironmentVariableIntValue("BENCH_OWNER_FILAS"));
    std::vector<int> tamanos;
    for (int n : {50, 500, tope})
        if (n <= tope && (tamanos.empty() || n > tamanos.back()))
            tamanos.push_back(n);
    std::set<std::string> pedidas;
    for (const QByteArray& p : qgetenv("BENCH_OWNER_PAGINAS").split(','))
        if (!p.isEmpty())
            pedidas.insert(p.toStdString());

    Entorno e;
    std::unique_ptr<Fuente> fuente;
    std::unique_ptr<Almacen> almacen;
    auto negocio = [&](void (*crecer)(devserver::Negocio&, int)) {
        return [&, crecer](int n) {
            e.replicas.usar(nullptr);
            fuente = std::make_unique<Fuente>();
            {
                std::lock_guard<std::recursive_mutex> lock(fuente->negocio->mutex);
                crecer(*fuente->negocio, n);
            }
            e.replicas.usar(fuente.get());
        };
    };
    auto abrirCon = [](std::function<Screen*()> crear) {
        return [crear](Entorno& en) -> QWidget* {
            Screen* s = crear();
            en.nav->resetTo(s);
            return s;
        };
    };
    auto cargada = [](QWidget* raiz) { return cargaDe(raiz) == Carga::lista; };
    auto iguales = [](int n) { return n; };
    // The list behind a metrics card: the metrics page is opened untimed, then the card is tapped.
    auto metricasAbierta = [](Entorno& en) {
        auto* m = new MetricasScreen;
        en.nav->resetTo(m);
        if (!hasta([&] { return cargaDe(m) != Carga::cargando; }) || cargaDe(m) == Carga::error)
            return false;
        // The pages of the round before go now, not inside the timed opening.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return true;
    };
    auto tarjeta = [](const char* titulo, const char* nombre) {
        return [titulo, nombre](Entorno& en) -> QWidget* {
            auto* m = en.ventana.findChild<MetricasScreen*>();
            // A card paints its texts and names itself by its title.
            for (QWidget* w : m ? m->findChildren<QWidget*>() : QList<QWidget*>()) {
                if (w->accessibleName() != QString::fromUtf8(titulo) ||
                    w->cursor().shape() != Qt::PointingHandCursor)
                    continue;
                QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, 4));
                QWidget* lista = nullptr;
                hasta(
                    [&] {
                        lista = en.ventana.findChild<QWidget*>(QString::fromLatin1(nombre));
                        return lista != nullptr;
                    },
                    60000);
                return lista;
            }
            std::fprintf(stderr, "no card \"%s\" on the metrics page\n", titulo);
            return nullptr;
        };
    };

    std::vector<Pagina> paginas;
    paginas.push_back(pagina(
        "credito", "payments + adjustments", [](int n) { return 2 * n; }, negocio(negocioCredito), nullptr,
        abrirCon([] { return new CreditoAdminScreen("k-grande"); }), cargada));
    paginas.push_back(pagina("caja", "movements of the day", iguales, negocio(negocioCaja), nullptr,
                             abrirCon([] { return new CajaScreen(QStringLiteral("u-cobrador")); }), cargada));
    paginas.push_back(pagina(
        "capital", "base moves, loans, expenses", [](int n) { return 3 * n; }, negocio(negocioCapital),
        nullptr, abrirCon([] { return new CapitalScreen; }), cargada));
    paginas.push_back(pagina("mora", "overdue credits", iguales, negocio(negocioMetricas), metricasAbierta,
                             tarjeta("En mora", "listaMora"), [](QWidget*) { return true; }));
    paginas.push_back(pagina("gastos", "expenses", iguales, negocio(negocioMetricas), metricasAbierta,
                             tarjeta("Gastos", "listaGastos"), [](QWidget*) { return true; }));
    paginas.push_back(pagina("equipo", "collectors on 10 routes", iguales, negocio(negocioEquipo), nullptr,
                             abrirCon([] { return new EquipoScreen; }), cargada));
    paginas.push_back(pagina(
        "metricas", "overdue credits + expenses", [](int n) { return 2 * n; }, negocio(negocioMetricas),
        nullptr, abrirCon([] { return new MetricasScreen; }), cargada));
    {
        Pagina clientes = pagina("clientes", "clients", iguales, negocio(negocioClientes), nullptr,
                                 abrirCon([] { return new ClientesScreen; }), cargada);
        clientes.tecla = true;
        paginas.push_back(std::move(clientes));
    }
    paginas.push_back(pagina("cliente", "credits of one client", iguales, negocio(negocioDetalle), nullptr,
                             abrirCon([&fuente] {
                                 std::lock_guard<std::recursive_mutex> lock(fuente->negocio->mutex);
                                 return new ClienteDetalleScreen(*fuente->negocio->clientes.find("c-02"));
                             }),
                             cargada));
    // The collector's pages read the store: the registry's repository is swapped for the store of
    // the size, and the figure is set against the same read.
    auto conAlmacen = [&](std::unique_ptr<Almacen> (*hacer)(int)) {
        return [&, hacer](int n) {
            if (almacen)
                std::swap(e.s->repo, almacen->repo);
            almacen = hacer(n);
            std::swap(e.s->repo, almacen->repo);
        };
    };
    {
        Pagina miCaja = pagina("mi caja", "movements (store)", iguales, conAlmacen(almacenCaja), nullptr,
                               abrirCon([] { return new MiCajaScreen; }), nullptr);
        miCaja.lista = [](QWidget* raiz) {
            return raiz->findChild<QWidget*>(QStringLiteral("deberiaTener"));
        };
        miCaja.leer = [](Entorno& en) {
            QElapsedTimer t;
            t.start();
            CajaEstimada c = await(en.s->repo->cajaEstimada());
            if (c.movimientos.empty())
                std::fprintf(stderr, "the store read gave no movements\n");
            return msDesde(t);
        };
        miCaja.retenerLectura = [](Entorno& en) {
            const std::size_t antes = enUso();
            CajaEstimada c = await(en.s->repo->cajaEstimada());
            return enUso() - antes;
        };
        paginas.push_back(std::move(miCaja));
    }
    {
        Pagina elegir = pagina(
            "elegir cliente", "clients shown (store)", [](int n) { return std::min(n, 300); },
            conAlmacen(almacenClientes), nullptr, abrirCon([] { return new ElegirClienteScreen; }), nullptr);
        elegir.lista = [](QWidget* raiz) {
            auto* p = qobject_cast<ElegirClienteScreen*>(raiz);
            return p && p->filas() > 0;
        };
        elegir.leer = [](Entorno& en) {
            QElapsedTimer t;
            t.start();
            std::vector<ClienteLocal> c = await(en.s->repo->clientes(std::string()));
            if (c.empty())
                std::fprintf(stderr, "the store read gave no clients\n");
            return msDesde(t);
        };
        elegir.retenerLectura = [](Entorno& en) {
            const std::size_t antes = enUso();
            std::vector<ClienteLocal> c = await(en.s->repo->clientes(std::string()));
            return enUso() - antes;
        };
        paginas.push_back(std::move(elegir));
    }
    {
        Pagina cola = pagina("pendientes", "unsent entries (store)", iguales, conAlmacen(almacenPendientes),
                             nullptr, abrirCon([] { return new PendientesScreen; }), nullptr);
        cola.lista = [](QWidget* raiz) {
            auto* l = raiz->findChild<Lista*>(QStringLiteral("entradas"));
            return l && l->model() && l->model()->rowCount() > 0;
        };
        cola.leer = [](Entorno& en) {
            QElapsedTimer t;
            t.start();
            std::vector<OutboxEntry> o = await(en.s->repo->pendientes());
            if (o.empty())
                std::fprintf(stderr, "the store read gave no entries\n");
            return msDesde(t);
        };
        cola.retenerLectura = [](Entorno& en) {
            const std::size_t antes = enUso();
            std::vector<OutboxEntry> o = await(en.s->repo->pendientes());
            return enUso() - antes;
        };
        cola.sinFijo = true;
        paginas.push_back(std::move(cola));
    }

    std::vector<Resultado> resultados;
    for (const Pagina& p : paginas) {
        if (!pedidas.empty() && !pedidas.count(p.nombre))
            continue;
        // The collector's own cash box is judged at 2,000 movements and the picker at 300 clients
        // shown (of a store of the full size).
        std::vector<int> t = tamanos;
        if (p.nombre == "mi caja")
            for (int& n : t)
                n = std::max(1, n * 2 / 5);
        resultados.push_back(medir(e, p, t));
        resultados.back().sinFijo = p.sinFijo;
        fuente.reset();
    }
    if (almacen)
        std::swap(e.s->repo, almacen->repo);

    std::printf("\n%-22s %8s %9s %9s %12s %9s %9s\n", "page", "rows", "opening", "goal", "bytes/row",
                "scroll", "keystroke");
    std::string faltan;
    int cumplidas = 0;
    for (const Resultado& r : resultados) {
        if (r.fallo || r.filas.empty()) {
            std::printf("%-22s did not open: MISSED\n", r.nombre.c_str());
            faltan += " " + r.nombre;
            continue;
        }
        // A page judged without its own cost sets its opening at the smallest size aside.
        const double fijo = r.sinFijo && r.filas.size() > 1 ? r.paginaMs.front() : 0;
        const double ratio = (r.paginaMs.back() - fijo) / r.lecturaMs.back();
        if (r.sinFijo)
            std::printf("%-22s opening %.2f ms less its own cost %.2f ms, against a read of %.2f ms\n",
                        r.nombre.c_str(), r.paginaMs.back(), fijo, r.lecturaMs.back());
        const double porFila = r.filas.size() > 1 ? (r.extraBytes.back() - r.extraBytes.front()) /
                                                        (r.filas.back() - r.filas.front())
                                                  : r.extraBytes.back() / std::max(1, r.filas.back());
        const double paso = r.pasoMs >= 0 ? r.pasoMs / r.pasoLecturaMs : -1;
        const double tecla = r.teclaMs >= 0 ? r.teclaMs / r.pasoLecturaMs : -1;
        std::string mal;
        if (ratio > kMetaApertura)
            mal += " opening";
        if (porFila > kMetaBytesFila)
            mal += " memory";
        if (paso > kMetaPaso)
            mal += " scroll";
        if (tecla > kMetaPaso)
            mal += " keystroke";
        char pasoTxt[32], teclaTxt[32];
        std::snprintf(pasoTxt, sizeof pasoTxt, paso >= 0 ? "%.2fx" : "-", paso);
        std::snprintf(teclaTxt, sizeof teclaTxt, tecla >= 0 ? "%.2fx" : "-", tecla);
        std::printf("%-22s %8d %8.2fx %8.1fx %12.0f %9s %9s  %s%s\n", r.nombre.c_str(), r.filas.back(), ratio,
                    kMetaApertura, porFila, pasoTxt, teclaTxt, mal.empty() ? "met" : "MISSED:", mal.c_str());
        if (mal.empty())
            ++cumplidas;
        else
            faltan += " " + r.nombre + " (" + mal.substr(1) + ")";
    }
    std::printf(
        "bench_owner: every page <= %.1fx its GET plus parse at its largest size, <= %.0f KB per row, "
        "scroll step and keystroke <= %.1fx: %d of %zu pages met%s%s\n",
        kMetaApertura, kMetaBytesFila / 1024, kMetaPaso, cumplidas, resultados.size(),
        faltan.empty() ? "" : "; MISSED:", faltan.c_str());
    return 0;
}
