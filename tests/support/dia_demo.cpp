/*
 * Seeds a day of collection data in memory, dated from a chosen day or today in Bogotá, and serves
 * it through routes registered on a FakeServer: a sync pull, the cash box, and posts of payments,
 * clients and expenses. All data sits in one State behind a mutex; every row written takes the
 * next value of a single counter, and a pull returns only rows whose value is above the requested
 * cursor. The handlers hold the State weakly, so once the DiaDemo is gone they stop touching it.
 * Payments lower a credit's balance and can mark it paid, and cash payments or expenses dated
 * today add cash-box movements.
 */
#include "support/dia_demo.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace tamarel::test {

namespace {

// One row as the pull sends it, with the cursor value at which it last changed.
struct Fila {
    Json row;
    // The counter value when the row was last written; a pull sends the row only when this exceeds
    // its cursor.
    std::int64_t seq = 0;
};

std::string iso(const QDate& d) {
    return d.toString(Qt::ISODate).toStdString();
}

// Bogotá is UTC-5 all year.
std::string fechaBogota(const std::string& instante) {
    QDateTime t = QDateTime::fromString(QString::fromStdString(instante), Qt::ISODateWithMs);
    if (!t.isValid())
        return instante.substr(0, 10);
    return iso(t.toUTC().addSecs(-5 * 3600).date());
}

// Copies the value only when it is a string; a missing key, a number or null all become null.
Json textoONull(const Json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        return nullptr;
    return *it;
}

} // namespace

struct DiaDemo::State {
    // Every route handler and public accessor locks this; seeding in the constructor runs before
    // any route exists.
    mutable std::mutex mutex;
    QDate hoy;
    // One counter shared by all tables, so a single cursor covers every kind of row.
    std::int64_t seq = 0;
    std::map<std::string, Fila> rutas, clientes, creditos, pagos, gastos;
    std::map<std::string, Json> cuotas; // by credit id: the list of its installments
    std::vector<Json> movimientosCaja;
    // Seeding moves this opening balance into a base movement and sets it to zero, so caja()
    // counts the base once.
    std::int64_t saldoInicialCaja = 50000;
    // Maps each seeded client's name to its credit id, built from the client id.
    std::map<std::string, std::string> creditoPorNombre;

    // Pre-increments, so the first row gets 1 and a pull from cursor 0 sends everything.
    std::int64_t next() { return ++seq; }

    void fila(std::map<std::string, Fila>& tabla, Json row) {
        std::string id = row["id"].get<std::string>();
        // Overwrites any row with the same id and gives it a fresh counter value, so a rewritten
        // row is sent again.
        tabla[id] = Fila{std::move(row), next()};
    }

    std::int64_t pagado(const std::string& creditoId) const {
        // Adds the amounts of the credit's payments that are not voided, scanning every payment.
        std::int64_t suma = 0;
        for (const auto& [id, f] : pagos)
            if (f.row["credito_id"] == creditoId && f.row["anulado_en"].is_null())
                suma += f.row["monto"].get<std::int64_t>();
        return suma;
    }

    std::int64_t saldo(const std::string& creditoId) const {
        auto it = creditos.find(creditoId);
        // An unknown credit has balance 0.
        if (it == creditos.end())
            return 0;
        // E.g. k-1 owes 20 × 12000 = 240000; with 5 installments paid, 240000 − 60000 = 180000
        // remains.
        return it->second.row["total"].get<std::int64_t>() - pagado(creditoId);
    }

    // A flat credit: `n` installments of equal capital and interest, every `paso` days from the
    // loan date; `pagadas` installments paid, each on its own due date.
    void credito(const std::string& cliente, const std::string& id, int inicioDias, int n, int paso,
                 const std::string& frecuencia, std::int64_t capitalCuota, std::int64_t interesCuota,
                 int pagadas, std::optional<int> congeladoDias = std::nullopt) {
        QDate inicio = hoy.addDays(inicioDias);
        Json lista = Json::array();
        // Installment i falls i × paso days after the start: with inicioDias −10 and paso 1, the
        // first was due nine days ago.
        for (int i = 1; i <= n; ++i) {
            lista.push_back(Json{{"credito_id", id},
                                 {"numero", i},
                                 {"fecha", iso(inicio.addDays(std::int64_t(i) * paso))},
                                 {"capital", capitalCuota},
                                 {"interes", interesCuota},
                                 {"valor", capitalCuota + interesCuota}});
        }
        cuotas[id] = lista;
        // tasa_bps is total interest over capital in basis points: for the daily credits 2000 × 20
        // × 10000 / (10000 × 20) = 2000.
        Json row{{"id", id},
                 {"cliente_id", cliente},
                 {"capital", capitalCuota * n},
                 {"metodo", "flat"},
                 {"tasa_bps", interesCuota * n * 10000 / (capitalCuota * n)},
                 {"num_cuotas", n},
                 {"frecuencia", frecuencia},
                 {"fecha_inicio", iso(inicio)},
                 {"total", (capitalCuota + interesCuota) * n},
                 {"interes_total", interesCuota * n},
                 {"estado", "activo"},
                 {"credito_anterior_id", nullptr},
                 {"version", 1},
                 {"unidad_redondeo", 100},
                 {"congelado_desde", congeladoDias ? Json(iso(hoy.addDays(*congeladoDias))) : Json(nullptr)},
                 {"dias_cobro", nullptr},
                 {"salta_festivos", nullptr}};
        fila(creditos, std::move(row));
        // Each paid installment becomes an efectivo payment on its own due date, with ids like
        // k-1-p1; these add nothing to the cash box.
        for (int i = 1; i <= pagadas; ++i) {
            QDate dia = inicio.addDays(std::int64_t(i) * paso);
            pago(id + "-p" + std::to_string(i), id, capitalCuota + interesCuota, "efectivo", dia);
        }
    }

    void pago(const std::string& id, const std::string& creditoId, std::int64_t monto,
              const std::string& medio, const QDate& dia) {
        // Seeded payments carry 17:00 UTC, which is noon in Bogotá, so fecha matches the Bogotá
        // day of pagado_en.
        fila(pagos, Json{{"id", id},
                         {"credito_id", creditoId},
                         {"cobrador_id", DiaDemo::kCobradorId},
                         {"monto", monto},
                         {"medio", medio},
                         {"pagado_en", iso(dia) + "T17:00:00.000Z"},
                         {"fecha", iso(dia)},
                         {"anulado_en", nullptr},
                         {"version", 1}});
    }

    void cliente(const std::string& id, const std::string& nombre, Json barrio, Json direccion,
                 Json telefono) {
        fila(clientes, Json{{"id", id},
                            {"ruta_id", DiaDemo::kRutaId},
                            {"nombre", nombre},
                            {"documento", nullptr},
                            {"telefono", telefono},
                            {"direccion", direccion},
                            {"barrio", barrio},
                            {"lat", nullptr},
                            {"lng", nullptr},
                            {"notas", nullptr},
                            {"activo", true},
                            {"version", 1}});
        // Takes everything after the first two characters of the client id, so c-3 maps to k-3.
        creditoPorNombre[nombre] = "k-" + id.substr(2);
    }

    void sembrar() {
        fila(rutas, Json{{"id", DiaDemo::kRutaId},
                         {"nombre", "Centro"},
                         {"cobrador_id", DiaDemo::kCobradorId},
                         {"activo", true},
                         {"version", 1}});
        cliente("c-1", "María Fernanda Gómez", "San Javier", "Cra 45 # 12-30", "3001234567");
        credito("c-1", "k-1", -10, 20, 1, "daily", 10000, 2000, 5);
        cliente("c-2", "Jorge Iván Restrepo", "Belén", "Calle 30A # 76-14", "3114567890");
        credito("c-2", "k-2", -5, 20, 1, "daily", 10000, 2000, 3);
        cliente("c-3", "Luz Dary Ospina", "Manrique", "Cra 36 # 71-05", nullptr);
        credito("c-3", "k-3", -3, 20, 1, "daily", 10000, 2000, 2);
        cliente("c-4", "Carlos Andrés Muñoz", "Castilla", nullptr, "3205551234");
        credito("c-4", "k-4", -1, 10, 1, "daily", 10000, 2000, 0);
        cliente("c-5", "Ana Lucía Cardona", "Robledo", "Calle 65 # 88-20", "3157778899");
        credito("c-5", "k-5", -10, 8, 7, "weekly", 25000, 5000, 1);
        cliente("c-6", "Pedro Pablo Zapata", "Aranjuez", "Cra 50 # 90-11", "3012223344");
        // k-6 began 40 days ago, has 8 of 20 installments paid and is frozen from 20 days ago.
        credito("c-6", "k-6", -40, 20, 1, "daily", 10000, 2000, 8, -20);
        cliente("c-7", "Gloria Estela Henao", nullptr, "Calle 50 # 40-12", "3046665544");
        // k-7 gets its own row: method quieto, one monthly installment, no interest in its total
        // and an empty installment list; its one 75000 nequi payment leaves 425000 owed.
        fila(creditos, Json{{"id", "k-7"},
                            {"cliente_id", "c-7"},
                            {"capital", 500000},
                            {"metodo", "quieto"},
                            {"tasa_bps", 1500},
                            {"num_cuotas", 1},
                            {"frecuencia", "monthly"},
                            {"fecha_inicio", iso(hoy.addDays(-40))},
                            {"total", 500000},
                            {"interes_total", 0},
                            {"estado", "activo"},
                            {"credito_anterior_id", nullptr},
                            {"version", 1},
                            {"unidad_redondeo", 100},
                            {"congelado_desde", nullptr},
                            {"dias_cobro", nullptr},
                            {"salta_festivos", nullptr}});
        cuotas["k-7"] = Json::array();
        pago("k-7-p1", "k-7", 75000, "nequi", hoy.addDays(-10));
        cliente("c-8", "Héctor Fabio Londoño", "Buenos Aires", "Calle 49 # 28-60", "3128889900");
        credito("c-8", "k-8", -2, 20, 1, "daily", 10000, 2000, 1);
        // A second k-8 payment today, rewritten to 14:30 UTC, gets a matching cash movement below.
        pago("k-8-p2", "k-8", 12000, "efectivo", hoy);
        pagos["k-8-p2"].row["pagado_en"] = iso(hoy) + "T14:30:00.000Z";
        movimientosCaja.push_back(Json{{"id", "m-base"},
                                       {"tipo", "base"},
                                       {"monto", saldoInicialCaja},
                                       {"nota", "Base del día"},
                                       {"corregido", false},
                                       {"referencia_id", nullptr}});
        // After this the box's final balance is 0 + 50000 + 12000 = 62000.
        saldoInicialCaja = 0;
        movimientosCaja.push_back(Json{{"id", "m-k-8-p2"},
                                       {"tipo", "cobro"},
                                       {"monto", 12000},
                                       {"nota", nullptr},
                                       {"corregido", false},
                                       {"referencia_id", "k-8-p2"}});
    }

    // Builds the sync reply from rows changed after the cursor desde; hasta carries the current
    // counter, the highest value any row holds.
    Json pull(std::int64_t desde, bool cobrador) const {
        auto cambios = [desde](const std::map<std::string, Fila>& tabla) {
            Json out = Json::array();
            for (const auto& [id, f] : tabla)
                if (f.seq > desde)
                    out.push_back(f.row);
            return out;
        };
        Json creditosOut = cambios(creditos);
        // Whenever a credit travels, its complete installments travel with it.
        Json cuotasOut = Json::array();
        // Installments have no counter of their own, so a changed credit brings its whole list
        // each time.
        for (const auto& k : creditosOut) {
            auto it = cuotas.find(k["id"].get<std::string>());
            if (it != cuotas.end())
                for (const auto& c : it->second)
                    cuotasOut.push_back(c);
        }
        Json reply{{"hasta", seq},
                   {"negocio", Json{{"trabajaSolo", false}}},
                   {"capital", Json{{"configurado", true}, {"disponible", 3000000}}},
                   {"rutas", cambios(rutas)},
                   {"clientes", cambios(clientes)},
                   {"creditos", creditosOut},
                   {"cuotas", cuotasOut},
                   {"pagos", cambios(pagos)},
                   {"ajustes", Json::array()},
                   {"gastos", cambios(gastos)},
                   {"eliminados", Json::array()}};
        // Only a collector's reply names the routes currently assigned.
        if (cobrador)
            reply["rutasActuales"] = Json::array({DiaDemo::kRutaId});
        return reply;
    }

    Json caja() const {
        // The final balance is the opening balance plus every movement, in which expenses are
        // negative.
        std::int64_t saldo = saldoInicialCaja;
        for (const auto& m : movimientosCaja)
            saldo += m["monto"].get<std::int64_t>();
        return Json{{"fecha", iso(hoy)},
                    {"saldoInicial", saldoInicialCaja},
                    {"saldoFinal", saldo},
                    {"movimientos", movimientosCaja},
                    {"cierre", nullptr}};
    }
};

DiaDemo::DiaDemo(FakeServer& server, DiaDemoOptions options) : _state(std::make_shared<State>()) {
    // A missing or invalid day falls back to today's Bogotá date from the UTC clock.
    _state->hoy = QDate::fromString(QString::fromStdString(options.hoy), Qt::ISODate);
    if (!_state->hoy.isValid())
        _state->hoy = QDateTime::currentDateTimeUtc().addSecs(-5 * 3600).date();
    _state->sembrar();

    if (options.agregarUsuarios) {
        server.addUser(FakeUser{kCobradorId, kNegocioId, "cobrador", kCobrador, kClave});
        server.addUser(FakeUser{kDuenoId, kNegocioId, "dueno", kDueno, kClave});
    }

    // The handlers keep only a weak reference, since the server may outlive this DiaDemo.
    std::weak_ptr<State> weak = _state;
    server.route("GET", "/sync", [weak](const Request& req) {
        auto s = weak.lock();
        if (!s)
            return Response::error(503, "sin-datos", "El servidor de prueba se está cerrando.");
        std::int64_t desde = 0;
        // With no cursor the pull starts from 0 and sends everything; a cursor stoll cannot read
        // is refused with 400.
        if (auto d = req.param("desde")) {
            try {
                desde = std::stoll(*d);
            } catch (...) {
                return Response::error(400, "cursor-invalido", "El cursor de sincronización no es válido.");
            }
        }
        std::lock_guard lock(s->mutex);
        // The collector form of the reply is chosen from the authenticated user's role.
        return Response::json(s->pull(desde, req.user && req.user->rol == "cobrador"));
    });

    server.route("GET", "/caja", [weak](const Request&) {
        auto s = weak.lock();
        if (!s)
            return Response::error(503, "sin-datos", "El servidor de prueba se está cerrando.");
        std::lock_guard lock(s->mutex);
        return Response::json(s->caja());
    });

    server.route("POST", "/pagos", [weak, &server](const Request& req) {
        auto s = weak.lock();
        Json body = req.json();
        // The body must be an object with a string id before anything is looked up.
        if (!s || !body.is_object() || !body.contains("id") || !body["id"].is_string())
            return Response::error(400, "pago-invalido", "El pago no trae los datos completos.");
        std::lock_guard lock(s->mutex);
        std::string id = body["id"].get<std::string>();
        if (s->pagos.count(id)) // the same push again: answered without a second payment
            return Response::json(s->pagos[id].row, 200);
        std::string creditoId = body.value("creditoId", std::string());
        if (!s->creditos.count(creditoId))
            return Response::error(404, "credito-no-existe", "El crédito no existe.");
        // The amount must be an integer of at least 1.
        if (!body["monto"].is_number_integer() || body["monto"].get<std::int64_t>() < 1)
            return Response::error(400, "monto-invalido", "El monto debe ser mayor que cero.");
        std::int64_t monto = body["monto"].get<std::int64_t>();
        // Paying exactly the balance is allowed: on k-1, 180000 passes and 180001 gets 409.
        if (monto > s->saldo(creditoId))
            return Response::error(409, "supera-saldo", "El pago supera el saldo pendiente.");
        std::string pagadoEn = body.value("pagadoEn", std::string());
        std::string medio = body.value("medio", std::string("efectivo"));
        s->fila(s->pagos, Json{{"id", id},
                               {"credito_id", creditoId},
                               {"cobrador_id", req.user ? Json(req.user->id) : Json(nullptr)},
                               {"monto", monto},
                               {"medio", medio},
                               {"pagado_en", pagadoEn},
                               {"fecha", fechaBogota(pagadoEn)},
                               {"anulado_en", nullptr},
                               {"version", 1}});
        // At a zero balance the credit is marked pagado and takes a fresh counter value, so the
        // next pull sends it again with its installments.
        if (s->saldo(creditoId) <= 0) {
            Fila& k = s->creditos[creditoId];
            k.row["estado"] = "pagado";
            k.seq = s->next();
        }
        // Only cash payments whose Bogotá day is the demo's today reach the cash box, as movement
        // m- plus the payment id.
        if (medio == "efectivo" && fechaBogota(pagadoEn) == iso(s->hoy))
            s->movimientosCaja.push_back(Json{{"id", "m-" + id},
                                              {"tipo", "cobro"},
                                              {"monto", monto},
                                              {"nota", nullptr},
                                              {"corregido", false},
                                              {"referencia_id", id}});
        // The raw body is also stored in the server's entity store under its path.
        server.entities().put("/pagos", body);
        return Response::json(s->pagos[id].row, 201);
    });

    server.route("POST", "/clientes", [weak, &server](const Request& req) {
        auto s = weak.lock();
        Json body = req.json();
        if (!s || !body.is_object() || !body.contains("id") || !body["id"].is_string())
            return Response::error(400, "cliente-invalido", "El cliente no trae los datos completos.");
        std::lock_guard lock(s->mutex);
        std::string id = body["id"].get<std::string>();
        // A known id keeps its first row; a repeated post still answers 201 with that row.
        if (!s->clientes.count(id))
            s->fila(s->clientes, Json{{"id", id},
                                      {"ruta_id", textoONull(body, "rutaId")},
                                      {"nombre", textoONull(body, "nombre")},
                                      {"documento", textoONull(body, "documento")},
                                      {"telefono", textoONull(body, "telefono")},
                                      {"direccion", textoONull(body, "direccion")},
                                      {"barrio", textoONull(body, "barrio")},
                                      {"lat", nullptr},
                                      {"lng", nullptr},
                                      {"notas", textoONull(body, "notas")},
                                      {"activo", true},
                                      {"version", 1}});
        server.entities().put("/clientes", body);
        return Response::json(s->clientes[id].row, 201);
    });

    server.route("POST", "/gastos", [weak, &server](const Request& req) {
        auto s = weak.lock();
        Json body = req.json();
        if (!s || !body.is_object() || !body.contains("id") || !body["id"].is_string())
            return Response::error(400, "gasto-invalido", "El gasto no trae los datos completos.");
        std::lock_guard lock(s->mutex);
        std::string id = body["id"].get<std::string>();
        if (!s->gastos.count(id)) {
            // A missing monto becomes 0.
            std::int64_t monto = body.value("monto", std::int64_t(0));
            s->fila(s->gastos, Json{{"id", id},
                                    {"cobrador_id", req.user ? Json(req.user->id) : Json(nullptr)},
                                    {"fecha", textoONull(body, "fecha")},
                                    {"categoria", textoONull(body, "categoria")},
                                    {"monto", monto},
                                    {"nota", textoONull(body, "nota")},
                                    {"version", 1}});
            // An expense dated today enters the box as a negative movement, lowering its final
            // balance.
            if (body.value("fecha", std::string()) == iso(s->hoy))
                s->movimientosCaja.push_back(Json{{"id", "m-" + id},
                                                  {"tipo", "gasto"},
                                                  {"monto", -monto},
                                                  {"nota", textoONull(body, "categoria")},
                                                  {"corregido", false},
                                                  {"referencia_id", id}});
        }
        server.entities().put("/gastos", body);
        return Response::json(s->gastos[id].row, 201);
    });
}

DiaDemo::~DiaDemo() = default;

std::string DiaDemo::creditoDe(const std::string& nombre) const {
    std::lock_guard lock(_state->mutex);
    auto it = _state->creditoPorNombre.find(nombre);
    // An unknown name gives the empty string.
    return it == _state->creditoPorNombre.end() ? std::string() : it->second;
}

std::int64_t DiaDemo::saldo(const std::string& creditoId) const {
    std::lock_guard lock(_state->mutex);
    return _state->saldo(creditoId);
}

int DiaDemo::clientes() const {
    std::lock_guard lock(_state->mutex);
    return static_cast<int>(_state->clientes.size());
}

} // namespace tamarel::test
