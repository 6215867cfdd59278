/*
 * Keeps a demo business in memory behind the dev server's routes. Each table holds JSON rows keyed
 * by id, and every write stamps its row with a sequence number from `next()`, so `pull` can send
 * only what changed after a client's cursor. Collectors' signed cash movements and daily closings
 * sit beside the tables. Handlers wrapped by `bajoLlave` run one at a time under the business
 * mutex, which turns `Rechazo` and domain exceptions into error responses. Creating clients,
 * credits, payments and expenses is idempotent by the client-given id. `estado` rebuilds a
 * credit's status from its rows through the domain's `statusOf`.
 */
#include "negocio.h"

#include <QDateTime>
#include <QString>
#include <algorithm>
#include <set>

#include "domain/ajustes.h"
#include "domain/congelado.h"
#include "domain/quieto.h"
#include "domain/schedule.h"
#include "domain/vencido.h"
#include "errors.h"

namespace tamarel::devserver {

using test::Request;
using test::Response;

namespace {
// Points into the row's own "id" string. It is null when the row is not an object, or its id is
// missing or not a string.
const std::string* idDe(const Json& row) {
    if (!row.is_object())
        return nullptr;
    const auto it = row.find("id");
    return it != row.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

bool tieneId(const Json& row, const std::string& id) {
    const std::string* propio = idDe(row);
    return propio && *propio == id;
}
} // namespace

// Trusts the id-to-index map only after checking that the row at that slot still carries the id. A
// miss is final only while the map is marked complete; otherwise, after a wrong slot or a miss
// following `erase`, one walk rebuilds the whole map. Rows without a string id stay out of the
// map, and with duplicate ids `emplace` keeps the first. Returns -1 when absent.
std::ptrdiff_t Tabla::_posicion(const std::string& id) {
    const auto it = _indice.find(id);
    if (it != _indice.end() && it->second < _filas.size() && tieneId(_filas[it->second].row, id))
        return static_cast<std::ptrdiff_t>(it->second);
    // A complete map with no entry means the id is absent, and no walk is needed.
    if (it == _indice.end() && _indiceCompleto)
        return -1;
    // A stale map: one walk makes it again.
    _indice.clear();
    for (std::size_t i = 0; i < _filas.size(); ++i)
        if (const std::string* propio = idDe(_filas[i].row))
            _indice.emplace(*propio, i);
    _indiceCompleto = true;
    const auto otra = _indice.find(id);
    return otra == _indice.end() ? -1 : static_cast<std::ptrdiff_t>(otra->second);
}

Json* Tabla::find(const std::string& id) {
    const std::ptrdiff_t i = _posicion(id);
    return i < 0 ? nullptr : &_filas[static_cast<std::size_t>(i)].row;
}

// Casts away const because a lookup may rebuild the index cache; the rows themselves are not
// changed.
const Json* Tabla::find(const std::string& id) const {
    return const_cast<Tabla*>(this)->find(id);
}

// Upserts by id. A replaced row keeps its position but takes the new sequence number, so it counts
// as changed for `pull`.
void Tabla::put(Json row, std::int64_t seq) {
    const std::string id = row.value("id", std::string());
    if (const std::ptrdiff_t i = _posicion(id); i >= 0) {
        _filas[static_cast<std::size_t>(i)] = Fila{std::move(row), seq};
        return;
    }
    _filas.push_back(Fila{std::move(row), seq});
    // The append records its slot but leaves `_indiceCompleto` as it was, so a map cleared by
    // `erase` stays marked incomplete and is rebuilt on a later miss.
    _indice[id] = _filas.size() - 1;
}

// Bumps only the sequence number, so an unchanged row is sent again to clients whose cursor is
// past its old stamp. An unknown id is ignored.
void Tabla::touch(const std::string& id, std::int64_t seq) {
    const std::ptrdiff_t i = _posicion(id);
    if (i >= 0)
        _filas[static_cast<std::size_t>(i)].seq = seq;
}

// Removes every row carrying the id. Clearing the map forces the next lookup to re-index, since
// later rows shifted down.
bool Tabla::erase(const std::string& id) {
    const bool hubo = std::erase_if(_filas, [&](const Fila& f) { return tieneId(f.row, id); }) > 0;
    if (hubo) {
        // The rows after it moved up.
        _indice.clear();
        _indiceCompleto = false;
    }
    return hubo;
}

// Sends only rows stamped strictly after `desde`, in table order. With a cursor of 10, rows
// stamped 11 or later are returned.
std::vector<Json> Tabla::cambiosDesde(std::int64_t desde) const {
    std::vector<Json> out;
    for (const auto& f : _filas)
        if (f.seq > desde)
            out.push_back(f.row);
    return out;
}

// Only a string value counts, trimmed of surrounding whitespace. A blank string therefore gives an
// empty result, not `nullopt`.
std::optional<std::string> texto(const Json& body, const char* key) {
    if (!body.is_object())
        return std::nullopt;
    auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    QString t = QString::fromStdString(it->get<std::string>()).trimmed();
    return t.toStdString();
}

// A missing, non-string or blank field is stored as JSON null.
Json textoONull(const Json& body, const char* key) {
    auto t = texto(body, key);
    return t && !t->empty() ? Json(*t) : Json(nullptr);
}

namespace {

// Only JSON integers count: 12.5 or "12" give the fallback.
std::int64_t entero(const Json& row, const char* key, std::int64_t fallback = 0) {
    auto it = row.find(key);
    return it != row.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

std::string cadena(const Json& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The thrown `Rechazo` is turned by `bajoLlave` into an error response carrying this status and
// code.
[[noreturn]] void rechazar(int status, const char* error, const std::string& message) {
    throw Rechazo{status, error, message};
}

std::string estadoTexto(InstallmentState s) {
    switch (s) {
    case InstallmentState::paid:
        return "paid";
    case InstallmentState::partial:
        return "partial";
    case InstallmentState::overdue:
        return "overdue";
    case InstallmentState::pending:
        break;
    }
    return "pending";
}

Json opcional(const std::optional<std::int64_t>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// The Bogotá date of an ISO 8601 instant; a bare date stands for itself.
std::optional<std::string> fechaDeInstante(const std::string& instante) {
    // Exactly ten characters are taken as a bare date. `dayNumber` validates it and throws on a
    // malformed one.
    if (instante.size() == 10) {
        try {
            dayNumber(instante);
            return instante;
        } catch (...) {
            return std::nullopt;
        }
    }
    QDateTime t = QDateTime::fromString(QString::fromStdString(instante), Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    // Bogotá is five hours behind UTC with no daylight saving, so an instant at 03:00 UTC belongs
    // to the previous Bogotá day.
    return t.toUTC().addSecs(-5 * 3600).date().toString(Qt::ISODate).toStdString();
}

// The credit's collection weekdays, skipping non-integers. The result is empty when the field is
// absent or not an array.
std::vector<int> diasDe(const Json& row) {
    std::vector<int> dias;
    auto it = row.find("dias_cobro");
    if (it != row.end() && it->is_array())
        for (const auto& d : *it)
            if (d.is_number_integer())
                dias.push_back(d.get<int>());
    return dias;
}

} // namespace

// One lock per business serialises every handler. A deleted account answers 401 before any action
// runs. A `Rechazo` keeps its own status, a `ScheduleError` becomes 400 with its code, and an
// `ArgumentError` becomes 409; any other exception leaves the handler.
test::Handler bajoLlave(std::shared_ptr<Negocio> negocio, Accion accion) {
    return [negocio, accion](const Request& request) {
        std::lock_guard lock(negocio->mutex);
        if (negocio->borrado)
            return Response::error(401, "cuenta-eliminada", "La cuenta fue eliminada.");
        try {
            return accion(*negocio, request);
        } catch (const Rechazo& r) {
            return Response::error(r.status, r.error, r.message);
        } catch (const ScheduleError& e) {
            return Response::error(400, e.code, e.message);
        } catch (const ArgumentError& e) {
            return Response::error(409, "no-permitido", e.what());
        }
    };
}

// Rejects with 403 both an anonymous request and any role other than owner.
void soloDueno(const Request& request) {
    if (!request.user || request.user->rol != "dueno")
        rechazar(403, "sin-permiso", "Solo el dueño del negocio puede hacer esto.");
}

// Clears the business data, then adds the owner and the collector with passwords from the options.
// Both are published to the server's sign-in only after both rows exist, and the history is seeded
// only when asked.
Negocio::Negocio(test::FakeServer& server, NegocioOptions options)
    : _server(server), _options(std::move(options)) {
    reiniciar();
    usuarios.put(Json{{"id", kDuenoId},
                      {"nombre", "Rosa Elena Mejía"},
                      {"usuario", kDueno},
                      {"rol", "dueno"},
                      {"activo", true},
                      {"sueldo", nullptr},
                      {"sueldo_frecuencia", nullptr}},
                 next());
    claves[kDuenoId] = _options.claveDueno;
    usuarios.put(Json{{"id", kCobradorId},
                      {"nombre", "Andrés Felipe Ríos"},
                      {"usuario", kCobrador},
                      {"rol", "cobrador"},
                      {"activo", true},
                      {"sueldo", 1300000},
                      {"sueldo_frecuencia", "mensual"}},
                 next());
    claves[kCobradorId] = _options.claveCobrador;
    for (const auto& f : usuarios.filas())
        publicarUsuario(f.row);
    if (_options.sembrar)
        sembrarHistoria();
}

std::string Negocio::hoy() const {
    // An empty fixed day means the real Bogotá date.
    return _options.hoy.empty() ? todayBogota() : _options.hoy;
}

std::string Negocio::ahora() const {
    QDateTime ahora = QDateTime::currentDateTimeUtc();
    if (!_options.hoy.empty()) {
        // On a fixed day, the time of day of now on that Bogotá day, so that what happens now
        // falls on it.
        const QTime hora = ahora.addSecs(-5 * 3600).time();
        const QDate dia = QDate::fromString(QString::fromStdString(_options.hoy), Qt::ISODate);
        ahora = QDateTime(dia, hora, Qt::UTC).addSecs(5 * 3600);
    }
    return ahora.toString(Qt::ISODateWithMs).toStdString();
}

// Re-registers the user's sign-in from the row. An inactive user is published with a fixed string
// in place of their stored password, while `claves` keeps the real one for reactivation.
void Negocio::publicarUsuario(const Json& usuario) {
    const std::string id = cadena(usuario, "id");
    _server.addUser(test::FakeUser{id, kNegocioId, cadena(usuario, "rol"), cadena(usuario, "usuario"),
                                   usuario.value("activo", true) ? claves[id] : std::string("\x01")});
}

// An unknown id gives an empty name.
std::string Negocio::nombreUsuario(const std::string& id) const {
    const Json* u = usuarios.find(id);
    return u ? cadena(*u, "nombre") : std::string();
}

// Clears all business data but leaves the users and their passwords.
void Negocio::reiniciar() {
    for (Tabla* t : {&rutas, &clientes, &creditos, &pagos, &ajustes, &gastos, &capitalMovs, &cierresDueno})
        t->clear();
    cuotas.clear();
    movimientos.clear();
    cierres.clear();
    eliminados.clear();
}

// Rebuilds the credit's status on `dia`, or today when it is empty. It uses every payment
// (annulled ones flagged, not dropped), its adjustments and its freeze date. An interest-only
// credit also needs its terms; any other credit needs its stored installments, plus maturity terms
// when it has collection days. An unknown credit is rejected with 404.
CreditStatus Negocio::estado(const std::string& creditoId, std::string dia) const {
    if (dia.empty())
        dia = hoy();
    const Json* k = creditos.find(creditoId);
    if (!k)
        rechazar(404, "credito-no-existe", "El crédito no existe.");
    std::vector<Payment> ps;
    for (const auto& f : pagos.filas())
        if (cadena(f.row, "credito_id") == creditoId)
            ps.push_back(Payment{cadena(f.row, "id"), entero(f.row, "monto"), cadena(f.row, "fecha"),
                                 !f.row["anulado_en"].is_null()});
    std::vector<Adjustment> as;
    for (const auto& f : ajustes.filas())
        if (cadena(f.row, "credito_id") == creditoId)
            as.push_back(Adjustment{cadena(f.row, "fecha"), entero(f.row, "delta"),
                                    static_cast<int>(entero(f.row, "orden")), cadena(f.row, "tipo"),
                                    cadena(f.row, "id")});
    std::optional<std::string> congelado;
    if ((*k)["congelado_desde"].is_string())
        congelado = (*k)["congelado_desde"].get<std::string>();
    const std::int64_t unidad = entero(*k, "unidad_redondeo", 1);
    std::optional<QuietoTerms> quieto;
    std::optional<std::vector<Installment>> plan;
    std::optional<MaturityTerms> maturity;
    if (cadena(*k, "metodo") == "quieto") {
        quieto =
            QuietoTerms{entero(*k, "capital"), entero(*k, "tasa_bps"), cadena(*k, "fecha_inicio"), unidad};
    } else {
        auto it = cuotas.find(creditoId);
        // A credit with no stored plan is treated as having no installments.
        plan = it == cuotas.end() ? std::vector<Installment>{} : it->second;
        const std::vector<int> dias = diasDe(*k);
        if (!dias.empty())
            maturity = MaturityTerms{cadena(*k, "metodo"),
                                     entero(*k, "tasa_bps"),
                                     static_cast<int>(entero(*k, "num_cuotas")),
                                     cadena(*k, "frecuencia"),
                                     cadena(*k, "fecha_inicio"),
                                     dias,
                                     (*k).value("salta_festivos", false),
                                     unidad};
    }
    return statusOf(as, dia, congelado, maturity, ps, quieto, plan);
}

// Renders the status with camelCase keys. The interest still pending on a frozen credit is the
// balance minus the pending capital.
Json Negocio::estadoCuenta(const std::string& creditoId) const {
    const CreditStatus s = estado(creditoId);
    Json cuotasJson = Json::array();
    for (const auto& i : s.installments)
        cuotasJson.push_back(Json{{"number", i.installment.numero},
                                  {"dueDate", i.installment.fecha},
                                  {"amount", i.installment.valor},
                                  {"paid", i.paid},
                                  {"pending", i.pending},
                                  {"state", estadoTexto(i.state)}});
    Json frozen = nullptr;
    // With a balance of 120000 and pending capital of 100000, `interestPending` is 20000.
    if (s.frozenSince)
        frozen = Json{{"since", *s.frozenSince},
                      {"amount", s.frozenDebt.value_or(0)},
                      {"interestPending", s.balance - s.capitalPending.value_or(0)}};
    return Json{{"installments", cuotasJson},
                {"frozen", frozen},
                {"capitalPending", opcional(s.capitalPending)},
                {"nextInterest", opcional(s.nextInterest)},
                {"balance", s.balance},
                {"totalPaid", s.totalPaid},
                {"interestCollected", s.interestCollected},
                {"overdueAmount", s.overdueAmount},
                {"overdueInstallments", s.overdueInstallments},
                {"daysInArrears", s.daysInArrears}};
}

// Gives the full credit row without its internal `entregado` and `importado` fields. It adds the
// client's name, the last installment's date as `vence`, the adjustments, the payments and the
// account statement.
Json Negocio::detalle(const std::string& creditoId) const {
    const Json* k = creditos.find(creditoId);
    if (!k)
        rechazar(404, "credito-no-existe", "El crédito no existe.");
    Json d = *k;
    d.erase("entregado");
    d.erase("importado");
    const Json* cliente = clientes.find(cadena(*k, "cliente_id"));
    d["cliente"] = cliente ? (*cliente)["nombre"] : Json(nullptr);
    auto it = cuotas.find(creditoId);
    d["vence"] = it != cuotas.end() && !it->second.empty() ? Json(it->second.back().fecha) : Json(nullptr);
    Json lista = Json::array();
    for (const auto& f : ajustes.filas())
        if (cadena(f.row, "credito_id") == creditoId)
            lista.push_back(f.row);
    d["ajustes"] = lista;
    Json ps = Json::array();
    for (const auto& f : pagos.filas())
        if (cadena(f.row, "credito_id") == creditoId)
            ps.push_back(f.row);
    // Oldest first by the payment's own time, as a server lists them; an annulment does not move it.
    std::stable_sort(ps.begin(), ps.end(),
                     [](const Json& a, const Json& b) { return cadena(a, "fecha") < cadena(b, "fecha"); });
    d["pagos"] = ps;
    d["estadoCuenta"] = estadoCuenta(creditoId);
    return d;
}

// Copies a fixed set of keys, filling any that are missing with null.
Json Negocio::resumenCredito(const Json& k) const {
    Json r;
    for (const char* key : {"id", "estado", "metodo", "capital", "total", "tasa_bps", "num_cuotas",
                            "frecuencia", "fecha_inicio"})
        r[key] = k.contains(key) ? k[key] : Json(nullptr);
    return r;
}

// Available cash is contributions − lent + collected − expenses − salaries − withdrawals. With
// 6000000 contributed, 1000000 lent, 200000 collected and 20000 spent, 5180000 is available.
Json Negocio::capital() const {
    std::int64_t aportes = 0, retiros = 0, sueldos = 0, numAportes = 0;
    for (const auto& f : capitalMovs.filas()) {
        const std::string tipo = cadena(f.row, "tipo");
        const std::int64_t monto = entero(f.row, "monto");
        if (tipo == "aporte") {
            aportes += monto;
            ++numAportes;
        } else if (tipo == "retiro") {
            retiros += monto;
        } else if (tipo == "sueldo") {
            sueldos += monto;
        }
    }
    std::int64_t prestado = 0, cobrado = 0, gastado = 0;
    for (const auto& f : creditos.filas())
        if (cadena(f.row, "estado") != "anulado")
            prestado += entero(f.row, "entregado", entero(f.row, "capital"));
    for (const auto& f : pagos.filas())
        if (f.row["anulado_en"].is_null() && cadena(f.row, "medio") != "renovacion")
            cobrado += entero(f.row, "monto");
    for (const auto& f : gastos.filas())
        if (gastoVigente(f.row))
            gastado += entero(f.row, "monto");
    const std::int64_t disponible = aportes - prestado + cobrado - gastado - sueldos - retiros;
    return Json{{"configurado", numAportes > 0},
                {"disponible", disponible},
                {"faltante", numAportes > 0 ? std::max<std::int64_t>(0, -disponible) : 0},
                {"aportes", aportes},
                {"prestado", prestado},
                {"cobrado", cobrado},
                {"gastos", gastado},
                {"sueldos", sueldos},
                {"retiros", retiros},
                {"numAportes", numAportes}};
}

// The opening balance is the sum of every movement on earlier days, and the closing balance adds
// that day's movements. A day with none still gives both balances. `dayNumber` throws on a
// malformed `fecha`.
Json Negocio::caja(const std::string& cobradorId, const std::string& fecha) const {
    std::int64_t inicial = 0;
    Json lista = Json::array();
    auto it = movimientos.find(cobradorId);
    if (it != movimientos.end())
        for (const auto& [dia, movs] : it->second) {
            if (dayNumber(dia) < dayNumber(fecha)) {
                for (const auto& m : movs)
                    inicial += entero(m, "monto");
            } else if (dia == fecha) {
                lista = movs;
            }
        }
    std::int64_t final = inicial;
    for (const auto& m : lista)
        final += entero(m, "monto");
    Json cierre = nullptr;
    if (auto c = cierres.find(cobradorId); c != cierres.end())
        if (auto d = c->second.find(fecha); d != c->second.end())
            cierre = d->second;
    return Json{{"fecha", fecha},
                {"saldoInicial", inicial},
                {"saldoFinal", final},
                {"movimientos", lista},
                {"cierre", cierre}};
}

// Copies only a fixed set of keys, so passwords never leave through it.
Json Negocio::usuarioPublico(const Json& u) const {
    Json r;
    for (const char* key : {"id", "nombre", "usuario", "rol", "activo", "sueldo", "sueldo_frecuencia"})
        r[key] = u.contains(key) ? u[key] : Json(nullptr);
    return r;
}

// Adds the assigned collector's name, which is empty when that user is unknown, or null when the
// route has no collector.
Json Negocio::rutaPublica(const Json& ruta) const {
    Json r;
    for (const char* key : {"id", "nombre", "activo", "cobrador_id"})
        r[key] = ruta.contains(key) ? ruta[key] : Json(nullptr);
    r["cobrador"] = ruta["cobrador_id"].is_string()
                        ? Json(nombreUsuario(ruta["cobrador_id"].get<std::string>()))
                        : Json(nullptr);
    return r;
}

Json Negocio::pull(std::int64_t desde, const test::FakeUser& user) const {
    // The owner reaches every route. A collector reaches only the active routes assigned to them.
    const bool cobrador = user.rol == "cobrador";
    std::set<std::string> rutasSuyas;
    for (const auto& f : rutas.filas())
        if (!cobrador || (cadena(f.row, "cobrador_id") == user.id && f.row.value("activo", false)))
            rutasSuyas.insert(cadena(f.row, "id"));
    // A record that comes into the collector's reach travels with everything under it, even when
    // that did not change.
    std::set<std::string> rutasNuevas, clientesNuevos, creditosNuevos;
    Json rutasOut = Json::array(), clientesOut = Json::array(), creditosOut = Json::array(),
         cuotasOut = Json::array(), pagosOut = Json::array(), ajustesOut = Json::array(),
         gastosOut = Json::array();
    for (const auto& f : rutas.filas())
        if (rutasSuyas.count(cadena(f.row, "id")) && f.seq > desde) {
            rutasOut.push_back(f.row);
            rutasNuevas.insert(cadena(f.row, "id"));
        }
    std::set<std::string> clientesSuyos;
    for (const auto& f : clientes.filas()) {
        const std::string ruta = cadena(f.row, "ruta_id");
        // A client without a route is skipped for a collector but kept for the owner.
        if (cobrador && !rutasSuyas.count(ruta))
            continue;
        clientesSuyos.insert(cadena(f.row, "id"));
        if (f.seq > desde || rutasNuevas.count(ruta)) {
            clientesOut.push_back(f.row);
            clientesNuevos.insert(cadena(f.row, "id"));
        }
    }
    for (const auto& f : creditos.filas()) {
        const std::string cliente = cadena(f.row, "cliente_id");
        if (!clientesSuyos.count(cliente))
            continue;
        // Whenever a credit travels, its whole installment plan travels with it, and its internal
        // fields are stripped.
        if (f.seq > desde || clientesNuevos.count(cliente)) {
            Json row = f.row;
            for (const char* extra : {"entregado", "importado", "motivo_congelado", "motivo_anulacion"})
                row.erase(extra);
            creditosOut.push_back(row);
            const std::string id = cadena(f.row, "id");
            creditosNuevos.insert(id);
            if (auto it = cuotas.find(id); it != cuotas.end())
                for (const auto& c : it->second)
                    cuotasOut.push_back(Json{{"credito_id", id},
                                             {"numero", c.numero},
                                             {"fecha", c.fecha},
                                             {"capital", c.capital},
                                             {"interes", c.interes},
                                             {"valor", c.valor}});
        }
    }
    // Built apart from `creditosNuevos`, because payments changed after the cursor must reach the
    // collector even when their credit itself did not change.
    std::set<std::string> creditosSuyos;
    for (const auto& f : creditos.filas())
        if (clientesSuyos.count(cadena(f.row, "cliente_id")))
            creditosSuyos.insert(cadena(f.row, "id"));
    for (const auto& f : pagos.filas()) {
        const std::string k = cadena(f.row, "credito_id");
        if (creditosSuyos.count(k) && (f.seq > desde || creditosNuevos.count(k)))
            pagosOut.push_back(f.row);
    }
    // The collector replaces a credit's adjustments whenever the credit arrives.
    for (const auto& f : ajustes.filas())
        if (creditosNuevos.count(cadena(f.row, "credito_id")))
            ajustesOut.push_back(f.row);
    // A collector receives only their own expenses.
    for (const auto& f : gastos.filas())
        if ((!cobrador || cadena(f.row, "cobrador_id") == user.id) && f.seq > desde)
            gastosOut.push_back(f.row);
    // Deletions go to every user, whatever their reach.
    Json fuera = Json::array();
    for (const auto& e : eliminados)
        if (e.seq > desde)
            fuera.push_back(e.row);
    // `hasta` is the cursor the client sends back as `desde` on its next pull.
    Json reply{{"hasta", cursor()},       {"negocio", Json{{"trabajaSolo", trabajaSolo}}},
               {"capital", capital()},    {"rutas", rutasOut},
               {"clientes", clientesOut}, {"creditos", creditosOut},
               {"cuotas", cuotasOut},     {"pagos", pagosOut},
               {"ajustes", ajustesOut},   {"gastos", gastosOut},
               {"eliminados", fuera}};
    if (cobrador)
        reply["rutasActuales"] = Json(std::vector<std::string>(rutasSuyas.begin(), rutasSuyas.end()));
    return reply;
}

// Amounts are signed: positive is cash coming into the collector's box, negative is cash going
// out.
void Negocio::movimiento(const std::string& cobradorId, const std::string& fecha, const std::string& tipo,
                         std::int64_t monto, Json nota, Json referencia) {
    movimientos[cobradorId][fecha].push_back(Json{{"id", nuevoId("m-")},
                                                  {"tipo", tipo},
                                                  {"monto", monto},
                                                  {"nota", std::move(nota)},
                                                  {"corregido", false},
                                                  {"referencia_id", std::move(referencia)}});
}

// A tombstone stamped with a sequence number, so `pull` reports it once to clients behind it.
void Negocio::eliminado(const std::string& entidad, const std::string& id) {
    eliminados.push_back(Eliminado{Json{{"entidad", entidad}, {"id", id}}, next()});
}

// Follows the chain credit → client → route → collector, giving `nullopt` at the first missing
// link.
std::optional<std::string> Negocio::cobradorDeCredito(const std::string& creditoId) const {
    const Json* k = creditos.find(creditoId);
    const Json* c = k ? clientes.find(cadena(*k, "cliente_id")) : nullptr;
    const Json* r = c ? rutas.find(cadena(*c, "ruta_id")) : nullptr;
    if (r && (*r)["cobrador_id"].is_string())
        return (*r)["cobrador_id"].get<std::string>();
    return std::nullopt;
}

// Idempotent: a known id returns the stored row unchanged, even when the body differs. The check
// comes before validation, so retrying an accepted client never fails.
Json Negocio::crearCliente(const Json& body) {
    auto id = texto(body, "id");
    if (!id || id->empty())
        rechazar(400, "cliente-invalido", "El cliente no trae su identificador.");
    if (const Json* ya = clientes.find(*id))
        return *ya;
    if (!texto(body, "nombre") || texto(body, "nombre")->empty())
        rechazar(400, "nombre-requerido", "El nombre es obligatorio.");
    Json ruta = textoONull(body, "rutaId");
    // A null route is allowed, but a named route must exist.
    if (ruta.is_string() && !rutas.find(ruta.get<std::string>()))
        rechazar(404, "ruta-no-existe", "La ruta no existe.");
    clientes.put(Json{{"id", *id},
                      {"ruta_id", ruta},
                      {"nombre", textoONull(body, "nombre")},
                      {"documento", textoONull(body, "documento")},
                      {"telefono", textoONull(body, "telefono")},
                      {"direccion", textoONull(body, "direccion")},
                      {"barrio", textoONull(body, "barrio")},
                      {"lat", nullptr},
                      {"lng", nullptr},
                      {"notas", textoONull(body, "notas")},
                      {"activo", true},
                      {"version", 1}},
                 next());
    return *clientes.find(*id);
}

// Checks the id (a known one returns the stored row), the client's existence and activity, and the
// capital. It then builds the schedule, settles a renewed credit and stores the row with the plan.
// Finally it books the net disbursement in the collector's box when a collector is given.
Json Negocio::crearCredito(const Json& body, const std::string& cobradorId) {
    auto id = texto(body, "id");
    if (!id || id->empty())
        rechazar(400, "credito-invalido", "El crédito no trae su identificador.");
    if (const Json* ya = creditos.find(*id))
        return *ya;
    const std::string clienteId = texto(body, "clienteId").value_or("");
    const Json* cliente = clientes.find(clienteId);
    if (!cliente)
        rechazar(404, "cliente-no-existe", "El cliente no existe.");
    if (!(*cliente).value("activo", true))
        rechazar(409, "cliente-inactivo", "El cliente está desactivado: no se le puede prestar.");
    CreditTerms t;
    t.capital = entero(body, "capital");
    t.metodo = texto(body, "metodo").value_or("flat");
    t.tasaBps = entero(body, "tasaBps");
    t.cuotas = static_cast<int>(entero(body, "cuotas", 1));
    t.frecuencia = texto(body, "frecuencia").value_or("monthly");
    t.fechaInicio = texto(body, "fechaInicio").value_or(hoy());
    if (auto it = body.find("diasCobro"); it != body.end() && it->is_array())
        for (const auto& d : *it)
            if (d.is_number_integer())
                t.diasCobro.push_back(d.get<int>());
    t.saltaFestivos = body.value("saltaFestivos", false);
    // The rounding unit is at least 1, so zero or a negative value never reaches the schedule.
    t.unidadRedondeo = std::max<std::int64_t>(1, entero(body, "unidadRedondeo", 1));
    if (t.capital < 1)
        rechazar(400, "capital-invalido", "El capital debe ser mayor que cero.");
    const bool quieto = t.metodo == "quieto";
    Schedule plan;
    // An interest-only credit has no schedule, so its stored plan stays empty.
    if (!quieto)
        plan = buildSchedule(t);
    std::int64_t saldoAnterior = 0;
    Json anterior = nullptr;
    // A renewal needs the previous credit to exist. Its carried balance is subtracted from the
    // cash handed over.
    if (auto r = body.find("renovacion"); r != body.end() && r->is_object()) {
        const std::string anteriorId = texto(*r, "creditoAnteriorId").value_or("");
        if (!creditos.find(anteriorId))
            rechazar(404, "credito-no-existe", "El crédito que se renueva no existe.");
        saldoAnterior = entero(*r, "saldoAnterior");
        anterior = anteriorId;
        // The balance carried over is paid now, by the renewal itself.
        if (saldoAnterior > 0)
            registrarPago(Json{{"id", texto(*r, "pagoId").value_or(nuevoId("p-"))},
                               {"creditoId", anteriorId},
                               {"monto", saldoAnterior},
                               {"medio", "renovacion"},
                               {"pagadoEn", ahora()}},
                          std::string());
        // Set after the payment, whose state check would call a settled credit "pagado".
        Json* viejo = creditos.find(anteriorId);
        (*viejo)["estado"] = "renovado";
        // The touch sends the previous credit again, with its new state.
        creditos.touch(anteriorId, next());
    }
    Json dias = t.diasCobro.empty() ? Json(nullptr) : Json(t.diasCobro);
    creditos.put(Json{{"id", *id},
                      {"cliente_id", clienteId},
                      {"capital", t.capital},
                      {"metodo", t.metodo},
                      {"tasa_bps", t.tasaBps},
                      {"num_cuotas", quieto ? 1 : t.cuotas},
                      {"frecuencia", quieto ? "monthly" : t.frecuencia},
                      {"fecha_inicio", t.fechaInicio},
                      {"total", quieto ? t.capital : plan.totalAmount()},
                      {"interes_total", quieto ? 0 : plan.totalInterest()},
                      {"estado", "activo"},
                      {"credito_anterior_id", anterior},
                      {"version", 1},
                      {"unidad_redondeo", t.unidadRedondeo},
                      {"congelado_desde", nullptr},
                      {"dias_cobro", quieto ? Json(nullptr) : dias},
                      {"salta_festivos", quieto ? Json(nullptr) : Json(t.saltaFestivos)},
                      {"motivo_congelado", nullptr},
                      {"motivo_anulacion", nullptr},
                      {"entregado", t.capital - saldoAnterior}},
                 next());
    // The plan is keyed by credit id and read by `estado`, `detalle` and `pull`.
    cuotas[*id] = plan.installments;
    if (!cobradorId.empty())
        movimiento(cobradorId, t.fechaInicio, "desembolso", -(t.capital - saldoAnterior), nullptr, Json(*id));
    return *creditos.find(*id);
}

// Idempotent by id. It then checks that the credit exists and is active (renewals excepted), that
// the amount is a positive integer, and that the date is valid and not in the future. It rejects
// amounts above today's balance, stores the payment and rechecks the credit's state.
Json Negocio::registrarPago(const Json& body, const std::string& cobradorId) {
    auto id = texto(body, "id");
    if (!id || id->empty())
        rechazar(400, "pago-invalido", "El pago no trae su identificador.");
    if (const Json* ya = pagos.find(*id))
        return *ya;
    const std::string creditoId = texto(body, "creditoId").value_or("");
    const Json* k = creditos.find(creditoId);
    if (!k)
        rechazar(404, "credito-no-existe", "El crédito no existe.");
    const std::string medio = texto(body, "medio").value_or("efectivo");
    if (medio != "renovacion" && cadena(*k, "estado") != "activo")
        rechazar(409, "credito-no-activo", "El crédito no está activo: no recibe pagos.");
    if (!body.contains("monto") || !body["monto"].is_number_integer() ||
        body["monto"].get<std::int64_t>() < 1)
        rechazar(400, "monto-invalido", "El monto debe ser mayor que cero.");
    const std::int64_t monto = body["monto"].get<std::int64_t>();
    const std::string pagadoEn = texto(body, "pagadoEn").value_or(ahora());
    auto fecha = fechaDeInstante(pagadoEn);
    if (!fecha)
        rechazar(400, "fecha-invalida", "La fecha del pago no es válida.");
    if (dayNumber(*fecha) > dayNumber(hoy()))
        rechazar(400, "fecha-futura", "La fecha no puede ser futura.");
    // The balance is taken on today's date. A renewal payment skips this limit as well as the
    // active check.
    if (medio != "renovacion" && monto > estado(creditoId).balance)
        rechazar(409, "supera-saldo", "El pago supera el saldo pendiente.");
    pagos.put(Json{{"id", *id},
                   {"credito_id", creditoId},
                   {"cobrador_id", cobradorId.empty() ? Json(nullptr) : Json(cobradorId)},
                   {"monto", monto},
                   {"medio", medio},
                   {"pagado_en", pagadoEn},
                   {"fecha", *fecha},
                   {"anulado_en", nullptr},
                   {"motivo_anulacion", nullptr},
                   {"version", 1}},
              next());
    const Json* quien = usuarios.find(cobradorId);
    // Only cash taken by a user with the collector role enters the box. Other payment methods, and
    // the owner's payments, do not.
    if (medio == "efectivo" && quien && cadena(*quien, "rol") == "cobrador")
        movimiento(cobradorId, *fecha, "cobro", monto, nullptr, Json(*id));
    // A payment that clears the balance turns the credit to paid.
    revisarEstado(creditoId);
    return *pagos.find(*id);
}

Json Negocio::registrarGasto(const Json& body, const std::string& cobradorId) {
    auto id = texto(body, "id");
    if (!id || id->empty())
        rechazar(400, "gasto-invalido", "El gasto no trae su identificador.");
    if (const Json* ya = gastos.find(*id))
        return *ya;
    const std::int64_t monto = entero(body, "monto");
    if (monto < 1)
        rechazar(400, "monto-invalido", "El monto debe ser mayor que cero.");
    const std::string fecha = texto(body, "fecha").value_or(hoy());
    // `dayNumber` throws `ArgumentError` on a malformed date. Catching it here gives 400, where
    // `bajoLlave` would answer 409; the `Rechazo` thrown inside is not caught here.
    try {
        if (dayNumber(fecha) > dayNumber(hoy()))
            rechazar(400, "fecha-futura", "La fecha no puede ser futura.");
    } catch (const ArgumentError&) {
        rechazar(400, "fecha-invalida", "La fecha del gasto no es válida.");
    }
    gastos.put(Json{{"id", *id},
                    {"cobrador_id", cobradorId.empty() ? Json(nullptr) : Json(cobradorId)},
                    {"fecha", fecha},
                    {"categoria", textoONull(body, "categoria")},
                    {"monto", monto},
                    {"nota", textoONull(body, "nota")},
                    {"version", 1}},
               next());
    if (!cobradorId.empty())
        movimiento(cobradorId, fecha, "gasto", -monto, textoONull(body, "categoria"), Json(*id));
    return *gastos.find(*id);
}

Json Negocio::crearDeudaImportada(const std::string& clienteId, std::int64_t deuda, std::int64_t cuota,
                                  const std::string& frecuencia) {
    // Rounds the number of installments up. A debt of 250000 at 60000 each gives 5 installments.
    const std::int64_t n = deuda / cuota + (deuda % cuota == 0 ? 0 : 1);
    const std::string id = nuevoId("k-");
    crearCredito(Json{{"id", id},
                      {"clienteId", clienteId},
                      {"capital", deuda},
                      {"metodo", "flat"},
                      {"tasaBps", 0},
                      {"cuotas", n},
                      {"frecuencia", frecuencia},
                      {"diasCobro", std::vector<int>{1, 2, 3, 4, 5, 6}},
                      {"saltaFestivos", true},
                      {"fechaInicio", hoy()}},
                 std::string());
    std::int64_t resto = deuda;
    // Overwrites the built plan with interest-free installments of `cuota`, the last one taking
    // the remainder: four of 60000 and one of 10000.
    for (Installment& c : cuotas[id]) {
        c.valor = c.capital = std::min(cuota, resto);
        c.interes = 0;
        resto -= c.valor;
    }
    // Nothing was handed over, so the imported debt adds nothing to what `capital()` counts as
    // lent.
    Json* k = creditos.find(id);
    (*k)["entregado"] = 0;
    (*k)["importado"] = true;
    return *k;
}

bool Negocio::esImportado(const Json& credito) {
    auto it = credito.find("importado");
    return it != credito.end() && *it == true;
}

bool Negocio::gastoVigente(const Json& gasto) {
    auto it = gasto.find("anulado_en");
    return it == gasto.end() || it->is_null();
}

// Moves a credit only between active and paid, by its balance today. Any other state, such as
// renewed, is left alone, and a change is stamped so that `pull` sends it.
void Negocio::revisarEstado(const std::string& creditoId) {
    Json* k = creditos.find(creditoId);
    if (!k)
        return;
    const std::string antes = cadena(*k, "estado");
    if (antes != "activo" && antes != "pagado")
        return;
    const std::string ahora = estado(creditoId).balance <= 0 ? "pagado" : "activo";
    if (ahora != antes) {
        (*k)["estado"] = ahora;
        creditos.touch(creditoId, next());
    }
}

// Builds a history relative to today, so the demo looks live on any day. It adds routes, a
// starting contribution, clients and one credit per client paid up to yesterday with planned gaps.
// It also adds an annulled payment, a lowered debt, a frozen credit and an expense, and closes
// every past day square before seeding this morning.
void Negocio::sembrarHistoria() {
    const std::string h = hoy();
    rutas.put(Json{{"id", "r-centro"},
                   {"nombre", "Centro"},
                   {"cobrador_id", kCobradorId},
                   {"activo", true},
                   {"version", 1}},
              next());
    rutas.put(Json{{"id", "r-norte"},
                   {"nombre", "Barrio Norte"},
                   {"cobrador_id", nullptr},
                   {"activo", true},
                   {"version", 1}},
              next());
    rutas.put(Json{{"id", "r-sur"},
                   {"nombre", "Sur (antigua)"},
                   {"cobrador_id", nullptr},
                   {"activo", false},
                   {"version", 1}},
              next());
    capitalMovs.put(Json{{"id", "cap-1"},
                         {"tipo", "aporte"},
                         {"monto", 6000000},
                         {"fecha", addDays(h, -42)},
                         {"nota", "Base inicial"}},
                    next());
    movimiento(kCobradorId, addDays(h, -40), "base", 400000, Json("Base para prestar"), nullptr);

    struct Semilla {
        const char* id;
        const char* nombre;
        const char* documento;
        const char* telefono;
        const char* barrio;
        const char* direccion;
        const char* ruta;
    };
    const Semilla semillas[] = {
        {"c-01", "María Fernanda Gómez", "43512876", "3001234567", "San Javier", "Cra 45 # 12-30",
         "r-centro"},
        {"c-02", "Jorge Iván Restrepo", "71234567", "3114567890", "Belén", "Calle 30A # 76-14", "r-centro"},
        {"c-03", "Luz Dary Ospina", "32111222", nullptr, "Manrique", "Cra 36 # 71-05", "r-centro"},
        {"c-04", "Carlos Andrés Muñoz", "1017123456", "3205551234", "Castilla", nullptr, "r-centro"},
        {"c-05", "Ana Lucía Cardona", "43999888", "3157778899", "Robledo", "Calle 65 # 88-20", "r-centro"},
        {"c-06", "Pedro Pablo Zapata", "98765432", "3012223344", "Aranjuez", "Cra 50 # 90-11", "r-centro"},
        {"c-07", "Gloria Estela Henao", "42888111", "3046665544", nullptr, "Calle 50 # 40-12", "r-centro"},
        {"c-08", "Héctor Fabio Londoño", "70111333", "3128889900", "Buenos Aires", "Calle 49 # 28-60",
         "r-centro"},
        {"c-09", "Sandra Milena Vélez", "1036222333", "3185554433", "Santa Cruz", "Cra 48 # 101-15",
         "r-norte"},
        {"c-10", "Juan Camilo Arango", "1020444555", "3009998877", "Popular", "Calle 107 # 42-30", "r-norte"},
        {"c-11", "Beatriz Elena Quintero", "43222999", "3113332211", "Villa Hermosa", nullptr, "r-norte"},
        {"c-12", "Óscar Darío Salazar", "71888444", nullptr, "Campo Valdés", "Cra 44 # 80-02", nullptr},
    };
    for (const auto& s : semillas) {
        auto t = [](const char* v) { return v ? Json(v) : Json(nullptr); };
        crearCliente(Json{{"id", s.id},
                          {"rutaId", t(s.ruta)},
                          {"nombre", s.nombre},
                          {"documento", t(s.documento)},
                          {"telefono", t(s.telefono)},
                          {"direccion", t(s.direccion)},
                          {"barrio", t(s.barrio)},
                          {"notas", nullptr}});
    }
    clientes.find("c-12")->operator[]("notas") = "Tiene una tienda de barrio; cobrar en la tarde.";

    // One credit per client: its terms, how many days ago it started, and which due installments
    // the client skipped (every `salto`-th one; 0 pays them all).
    struct Prestamo {
        const char* cliente;
        const char* id;
        const char* metodo;
        std::int64_t capital;
        std::int64_t tasa;
        int cuotas;
        const char* frecuencia;
        int hace;
        int salto;
    };
    // Start days are counted back from today, so every credit has installments that are already
    // due.
    const Prestamo prestamos[] = {
        {"c-01", "k-01", "flat", 300000, 2000, 24, "daily", 22, 0},
        {"c-02", "k-02", "flat", 500000, 2000, 24, "daily", 20, 4},
        {"c-03", "k-03", "flat", 200000, 2000, 20, "daily", 12, 3},
        {"c-04", "k-04", "declining", 800000, 500, 8, "weekly", 35, 0},
        {"c-05", "k-05", "flat", 400000, 2500, 24, "daily", 26, 2},
        {"c-06", "k-06", "flat", 250000, 2000, 20, "daily", 28, 5},
        {"c-07", "k-07", "quieto", 1000000, 1000, 1, "monthly", 40, 0},
        {"c-08", "k-08", "flat", 150000, 2000, 20, "daily", 6, 0},
        {"c-09", "k-09", "flat", 600000, 2000, 24, "daily", 15, 6},
        {"c-10", "k-10", "flat", 300000, 1800, 4, "biweekly", 33, 0},
        {"c-11", "k-11", "flat", 120000, 2000, 12, "daily", 21, 0},
    };
    const std::vector<int> semana{1, 2, 3, 4, 5, 6};
    for (const auto& p : prestamos) {
        const bool quieto = std::string(p.metodo) == "quieto";
        Json body{{"id", p.id},
                  {"clienteId", p.cliente},
                  {"capital", p.capital},
                  {"metodo", p.metodo},
                  {"tasaBps", p.tasa}};
        if (!quieto) {
            body["cuotas"] = p.cuotas;
            body["frecuencia"] = p.frecuencia;
            body["diasCobro"] = semana;
            body["saltaFestivos"] = true;
        }
        body["unidadRedondeo"] = 100;
        body["fechaInicio"] = addDays(h, -p.hace);
        const Json* cliente = clientes.find(p.cliente);
        // Only loans on the collector's route touch the collector's box.
        const bool conCobrador = cadena(*cliente, "ruta_id") == "r-centro";
        // The owner hands the collector the cash of each loan, so that the box never runs negative.
        if (conCobrador)
            movimiento(kCobradorId, addDays(h, -p.hace), "base", p.capital, Json("Base para prestar"),
                       nullptr);
        crearCredito(body, conCobrador ? kCobradorId : std::string());
        // Payments on the collector's route are made by the collector, so their cash enters the
        // box; the rest are made by the owner.
        const std::string quien = conCobrador ? kCobradorId : kDuenoId;
        int n = 0;
        // Pays each installment due before today. `n` counts all due installments, so a `salto` of
        // 4 skips the 4th, 8th and so on. The 3rd, 10th and 17th are paid by transfer instead of
        // cash.
        for (const auto& c : cuotas[p.id]) {
            if (dayNumber(c.fecha) >= dayNumber(h))
                break;
            ++n;
            if (p.salto > 0 && n % p.salto == 0)
                continue;
            registrarPago(Json{{"id", std::string(p.id) + "-p" + std::to_string(n)},
                               {"creditoId", p.id},
                               {"monto", c.valor},
                               {"medio", n % 7 == 3 ? "nequi" : "efectivo"},
                               {"pagadoEn", c.fecha + "T15:30:00.000Z"}},
                          quien);
        }
    }
    // The interest-only credit paid its first month's interest.
    registrarPago(Json{{"id", "k-07-p1"},
                       {"creditoId", "k-07"},
                       {"monto", 100000},
                       {"medio", "transferencia"},
                       {"pagadoEn", addDays(h, -9) + "T16:00:00.000Z"}},
                  kDuenoId);
    // A payment typed twice, annulled by the owner.
    registrarPago(Json{{"id", "k-01-px"},
                       {"creditoId", "k-01"},
                       {"monto", 15000},
                       {"medio", "efectivo"},
                       {"pagadoEn", addDays(h, -3) + "T18:00:00.000Z"}},
                  kCobradorId);
    // Annulled by editing the row in place. The negative movement takes the cash back out of the
    // box.
    Json* repetido = pagos.find("k-01-px");
    (*repetido)["anulado_en"] = addDays(h, -3) + "T20:10:00.000Z";
    (*repetido)["motivo_anulacion"] = "Pago registrado dos veces";
    movimiento(kCobradorId, addDays(h, -3), "anulacion", -15000, nullptr, Json("k-01-px"));
    // The owner lowered a debt after a hardship.
    {
        // The balance is read before the adjustment exists, so it records the value before and
        // after the change.
        const std::int64_t antes = estado("k-06").balance;
        ajustes.put(Json{{"id", "a-1"},
                         {"credito_id", "k-06"},
                         {"fecha", addDays(h, -10)},
                         {"delta", -20000},
                         {"orden", 1},
                         {"tipo", "total"},
                         {"version", 1},
                         {"valor_antes", nullptr},
                         {"valor_despues", nullptr},
                         {"saldo_antes", antes},
                         {"saldo_despues", antes - 20000},
                         {"motivo", "Calamidad familiar"},
                         {"por", nombreUsuario(kDuenoId)}},
                    next());
        // `pull` sends adjustments only with a credit that travels, so the credit is stamped
        // again.
        creditos.touch("k-06", next());
    }
    // A credit frozen while the client is in hospital.
    {
        Json* k = creditos.find("k-09");
        (*k)["congelado_desde"] = addDays(h, -4);
        (*k)["motivo_congelado"] = "Cliente hospitalizado";
        creditos.touch("k-09", next());
    }
    // Walks a copy, since `revisarEstado` writes into the same table while the loop runs.
    for (const auto& f : std::vector<Tabla::Fila>(creditos.filas()))
        revisarEstado(cadena(f.row, "id"));
    gastos.put(Json{{"id", "g-1"},
                    {"cobrador_id", kCobradorId},
                    {"fecha", addDays(h, -2)},
                    {"categoria", "Gasolina"},
                    {"monto", 20000},
                    {"nota", nullptr},
                    {"version", 1}},
               next());
    movimiento(kCobradorId, addDays(h, -2), "gasto", -20000, Json("Gasolina"), Json("g-1"));

    // Every past day ends with the collections handed to the owner and the box closed square.
    auto& dias = movimientos[kCobradorId];
    // The past days are gathered first, so the movements added below are not added while iterating
    // that same map.
    std::vector<std::string> fechas;
    for (const auto& [dia, movs] : dias)
        if (dayNumber(dia) < dayNumber(h))
            fechas.push_back(dia);
    for (const auto& dia : fechas) {
        std::int64_t entrada = 0;
        for (const auto& m : dias[dia])
            if (cadena(m, "tipo") == "cobro")
                entrada += entero(m, "monto");
        // The day's cash collections are handed to the owner, so each box closes on what remains.
        if (entrada > 0)
            movimiento(kCobradorId, dia, "entrega", -entrada, Json("Entrega al dueño"), nullptr);
        const std::int64_t esperado = entero(caja(kCobradorId, dia), "saldoFinal");
        // Each closing counts exactly what was expected, so the difference is always 0.
        cierres[kCobradorId][dia] = Json{{"id", nuevoId("ci-")},
                                         {"esperado", esperado},
                                         {"contado", esperado},
                                         {"diferencia", 0},
                                         {"cerrado_por", nombreUsuario(kDuenoId)}};
    }
    sembrarManana();
}

// Adds this morning's base, a few door-to-door collections and an expense, all dated today.
void Negocio::sembrarManana() {
    const std::string h = hoy();
    // Minutes after midnight in Bogotá (05:00 UTC); on the real day never later than now, so that
    // nothing seeded lies in the future of a demo started at dawn.
    const QDateTime medianoche(QDate::fromString(QString::fromStdString(h), Qt::ISODate), QTime(5, 0),
                               Qt::UTC);
    // On the real day, times are clamped to between midnight and now, so no seeded payment is in
    // the future. On a fixed day they are kept as given.
    const bool diaReal = h == todayBogota();
    auto aLas = [&](int minutos) {
        QDateTime t = medianoche.addSecs(minutos * 60);
        if (diaReal)
            t = std::max(medianoche, std::min(t, QDateTime::currentDateTimeUtc()));
        return t.toString(Qt::ISODateWithMs).toStdString();
    };

    movimiento(kCobradorId, h, "base", 100000, Json("Base para prestar"), nullptr);
    struct Cobro {
        const char* credito;
        const char* medio;
        int minutos;
    };
    const Cobro cobros[] = {{"k-01", "efectivo", 7 * 60 + 20},
                            {"k-03", "efectivo", 8 * 60 + 5},
                            {"k-08", "nequi", 8 * 60 + 40},
                            {"k-05", "efectivo", 9 * 60 + 15}};
    for (const Cobro& c : cobros) {
        const Json* k = creditos.find(c.credito);
        const auto plan = cuotas.find(c.credito);
        // Credits that are settled, frozen out of active state or without a plan are skipped.
        if (!k || cadena(*k, "estado") != "activo" || plan == cuotas.end() || plan->second.empty())
            continue;
        // One installment's worth, as the collector takes it at the door.
        const std::int64_t monto = std::min(plan->second.front().valor, estado(c.credito).balance);
        if (monto < 1)
            continue;
        registrarPago(Json{{"id", std::string(c.credito) + "-hoy"},
                           {"creditoId", c.credito},
                           {"monto", monto},
                           {"medio", c.medio},
                           {"pagadoEn", aLas(c.minutos)}},
                      kCobradorId);
    }
    // The expense enters the collector's box as a negative movement through `registrarGasto`.
    registrarGasto(Json{{"id", "g-hoy"}, {"categoria", "Gasolina"}, {"monto", 12000}, {"fecha", h}},
                   kCobradorId);
}

} // namespace tamarel::devserver
