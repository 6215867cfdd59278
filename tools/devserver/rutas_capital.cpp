/*
 * Serves the owner's view of the business's money. Aportes, retiros and salaries are stored with
 * positive amounts in capitalMovs. movimientosBase merges them with the loans, live expenses and
 * daily collections into one signed list. cierreDueno compares the totals from Negocio::capital
 * with what the collectors hold to give the cash the owner should have. Salary rows also feed GET
 * /sueldos, which derives each collector's next payday, and each creating route answers the stored
 * row again when the client's id repeats, so a resent request stores nothing twice.
 */
#include <QString>
#include <algorithm>
#include <map>

#include "domain/schedule.h"
#include "rutas.h"

// The owner's money: the base's movements, the salaries and the owner's own closings.
namespace tamarel::devserver {

using test::Request;
using test::Response;

namespace {

// These are the same readers as in the cash-box routes: a missing or non-integer field gives the
// fallback, and a non-text field gives an empty string.
std::int64_t enteroDe(const Json& row, const char* key, std::int64_t fallback = 0) {
    auto it = row.find(key);
    return it != row.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

std::string cadenaDe(const Json& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// True only when dayNumber parses the text and the text has exactly ten characters; any exception
// from the parse counts as not a date.
bool esFecha(const std::string& f) {
    try {
        dayNumber(f);
        return f.size() == 10;
    } catch (...) {
        return false;
    }
}

// An amount of 1 or more, or a refusal.
std::int64_t montoPositivo(const Json& body, const char* key = "monto") {
    // A missing or non-integer amount reads as 0 and is refused like any amount below 1.
    const std::int64_t monto = enteroDe(body, key);
    if (monto < 1)
        throw Rechazo{400, "monto-invalido", "El monto debe ser mayor que cero."};
    return monto;
}

// What the collectors hold now: the sum of every active collector's box up to today.
std::int64_t enCobradores(const Negocio& n) {
    // Only users with rol cobrador and activo true count; a user without activo is left out.
    std::int64_t total = 0;
    for (const auto& f : n.usuarios.filas())
        if (f.row.value("rol", "") == "cobrador" && f.row.value("activo", false))
            total += enteroDe(n.caja(cadenaDe(f.row, "id"), n.hoy()), "saldoFinal");
    return total;
}

std::int64_t cobradoOtrosMedios(const Negocio& n) {
    std::int64_t total = 0;
    // Sums the payments not annulled whose medio is nequi or transferencia. The owner's closing
    // reports this total on its own line and does not subtract it from the expected cash.
    for (const auto& f : n.pagos.filas()) {
        const std::string medio = cadenaDe(f.row, "medio");
        if (f.row["anulado_en"].is_null() && (medio == "nequi" || medio == "transferencia"))
            total += enteroDe(f.row, "monto");
    }
    return total;
}

// The base's movements, newest day first: the owner's own ones, each loan, each expense and one
// line per day of collections.
Json movimientosBase(const Negocio& n) {
    struct Linea {
        std::string fecha;
        Json row;
    };
    std::vector<Linea> lineas;
    // Stored amounts are positive; only an aporte shows as money in, and every other type, retiro
    // or sueldo, shows negative. These are the only lines marked borrable, since only they live in
    // capitalMovs, where the route below can erase them.
    for (const auto& f : n.capitalMovs.filas()) {
        const std::string tipo = cadenaDe(f.row, "tipo");
        const std::int64_t monto = enteroDe(f.row, "monto");
        const std::string usuario = cadenaDe(f.row, "cobrador_id");
        lineas.push_back({cadenaDe(f.row, "fecha"),
                          Json{{"id", f.row["id"]},
                               {"tipo", tipo},
                               {"monto", tipo == "aporte" ? monto : -monto},
                               {"fecha", f.row["fecha"]},
                               {"usuario", usuario.empty() ? Json(nullptr) : Json(n.nombreUsuario(usuario))},
                               {"nota", f.row.value("nota", Json(nullptr))},
                               {"borrable", true}}});
    }
    // Each loan shows the money handed over, falling back to capital when entregado is missing.
    // Annulled credits are skipped, and so are imported ones. The user is the collector whose
    // route holds the client, or the owner when none does.
    for (const auto& f : n.creditos.filas()) {
        if (cadenaDe(f.row, "estado") == "anulado" || Negocio::esImportado(f.row))
            continue;
        const Json* cliente = n.clientes.find(cadenaDe(f.row, "cliente_id"));
        const auto cobrador = n.cobradorDeCredito(cadenaDe(f.row, "id"));
        lineas.push_back({cadenaDe(f.row, "fecha_inicio"),
                          Json{{"id", "prestamo-" + cadenaDe(f.row, "id")},
                               {"tipo", "prestamo"},
                               {"monto", -enteroDe(f.row, "entregado", enteroDe(f.row, "capital"))},
                               {"fecha", f.row["fecha_inicio"]},
                               {"usuario", n.nombreUsuario(cobrador.value_or(Negocio::kDuenoId))},
                               {"nota", cliente ? (*cliente)["nombre"] : Json(nullptr)},
                               {"borrable", false}}});
    }
    // Only expenses that gastoVigente accepts are listed, with the category as the note.
    for (const auto& f : n.gastos.filas()) {
        if (!Negocio::gastoVigente(f.row))
            continue;
        const std::string cobrador = cadenaDe(f.row, "cobrador_id");
        lineas.push_back(
            {cadenaDe(f.row, "fecha"),
             Json{{"id", "gasto-" + cadenaDe(f.row, "id")},
                  {"tipo", "gasto"},
                  {"monto", -enteroDe(f.row, "monto")},
                  {"fecha", f.row["fecha"]},
                  {"usuario", cobrador.empty() ? Json(nullptr) : Json(n.nombreUsuario(cobrador))},
                  {"nota", f.row.value("categoria", Json(nullptr))},
                  {"borrable", false}}});
    }
    // Collections are summed per date, leaving out annulled payments and medio renovacion, and
    // each date gives one line: three payments of 10000 give a line of 30000 noted "3 pagos".
    std::map<std::string, std::pair<std::int64_t, int>> cobros;
    for (const auto& f : n.pagos.filas())
        if (f.row["anulado_en"].is_null() && cadenaDe(f.row, "medio") != "renovacion") {
            auto& [suma, cuantos] = cobros[cadenaDe(f.row, "fecha")];
            suma += enteroDe(f.row, "monto");
            ++cuantos;
        }
    for (const auto& [fecha, c] : cobros)
        lineas.push_back(
            {fecha, Json{{"id", "cobros-" + fecha},
                         {"tipo", "cobros"},
                         {"monto", c.first},
                         {"fecha", fecha},
                         {"usuario", nullptr},
                         {"nota", std::to_string(c.second) + (c.second == 1 ? " pago" : " pagos")},
                         {"borrable", false}}});
    // Dates are YYYY-MM-DD text, so comparing the strings orders them by day. The sort is stable,
    // so within a day the lines keep the order they were gathered in: owner movements, then loans,
    // expenses and collections.
    std::stable_sort(lineas.begin(), lineas.end(),
                     [](const Linea& a, const Linea& b) { return a.fecha > b.fecha; });
    Json out = Json::array();
    for (auto& l : lineas)
        out.push_back(std::move(l.row));
    return out;
}

// The next payday after `ultimo`: fifteen days, or one calendar month.
std::string proximoPago(const std::string& ultimo, bool quincenal) {
    if (quincenal)
        return addDays(ultimo, 15);
    int y = std::stoi(ultimo.substr(0, 4)), m = std::stoi(ultimo.substr(5, 2)),
        d = std::stoi(ultimo.substr(8, 2));
    if (++m > 12) {
        m = 1;
        ++y;
    }
    static constexpr int kDias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int maximo = kDias[m - 1] + (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 1 : 0);
    return QString::asprintf("%04d-%02d-%02d", y, m, std::min(d, maximo)).toStdString();
}

// The owner's expected cash is aportes minus prestado plus cobrado, minus gastos, sueldos and
// retiros, minus what active collectors hold today. With aportes 1000000, prestado 600000, cobrado
// 250000, gastos 20000, no sueldos, retiros 100000 and 300000 held by collectors, esperado is
// 230000.
Json cierreDueno(const Negocio& n) {
    const Json c = n.capital();
    const std::int64_t cobradores = enCobradores(n);
    const std::int64_t esperado = enteroDe(c, "aportes") - enteroDe(c, "prestado") + enteroDe(c, "cobrado") -
                                  enteroDe(c, "gastos") - enteroDe(c, "sueldos") - enteroDe(c, "retiros") -
                                  cobradores;
    Json totales = Json::object();
    for (const char* k : {"aportes", "prestado", "cobrado", "gastos", "sueldos", "retiros"})
        totales[k] = enteroDe(c, k);
    Json lista = Json::array();
    // The stored closings are listed newest stored first.
    for (auto it = n.cierresDueno.filas().rbegin(); it != n.cierresDueno.filas().rend(); ++it)
        lista.push_back(it->row);
    return Json{{"esperado", esperado},
                {"cobradoOtrosMedios", cobradoOtrosMedios(n)},
                {"capital", totales},
                {"enCobradores", cobradores},
                {"cierres", lista}};
}

} // namespace

void rutasCapital(Contexto& c) {
    c.route("GET", "/capital/movimientos", [](Negocio& n, const Request& req) {
        soloDueno(req);
        return Response::json(movimientosBase(n));
    });

    // Records an aporte or retiro; salaries go through /sueldos. A repeated id answers the stored
    // row before the body is checked, so a resend with other values still gets the first row.
    c.route("POST", "/capital/movimientos", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const Json body = req.json();
        auto id = texto(body, "id");
        if (!id || id->empty())
            return Response::error(400, "movimiento-invalido", "El movimiento no trae su identificador.");
        if (n.capitalMovs.find(*id))
            return Response::json(*n.capitalMovs.find(*id));
        const std::string tipo = texto(body, "tipo").value_or("");
        if (tipo != "aporte" && tipo != "retiro")
            return Response::error(400, "tipo-invalido", "El tipo de movimiento no es válido.");
        const std::int64_t monto = montoPositivo(body);
        // The date defaults to today and must be a real date no later than today.
        const std::string fecha = texto(body, "fecha").value_or(n.hoy());
        if (!esFecha(fecha))
            return Response::error(400, "fecha-invalida", "La fecha no es válida.");
        if (dayNumber(fecha) > dayNumber(n.hoy()))
            return Response::error(400, "fecha-futura", "La fecha no puede ser futura.");
        n.capitalMovs.put(Json{{"id", *id},
                               {"tipo", tipo},
                               {"monto", monto},
                               {"fecha", fecha},
                               {"nota", textoONull(body, "nota")}},
                          n.next());
        return Response::json(*n.capitalMovs.find(*id), 201);
    });

    // Only rows of capitalMovs can be erased; the prestamo-, gasto- and cobros- lines of the list
    // are not stored there and answer 404.
    c.route("POST", "/capital/movimientos/([^/]+)/eliminar", [](Negocio& n, const Request& req) {
        soloDueno(req);
        if (!n.capitalMovs.erase(req.captures[1]))
            return Response::error(404, "movimiento-no-existe", "Ese movimiento no se puede eliminar.");
        n.next();
        return Response::empty();
    });

    // Lists active collectors with their last salary date, the latest found by text comparison
    // over sueldo rows. A frequency other than quincenal counts as mensual. A collector with a
    // salary is pendiente when never paid or when the next payday is today or past; one without a
    // salary is never pendiente.
    c.route("GET", "/sueldos", [](Negocio& n, const Request& req) {
        soloDueno(req);
        Json lista = Json::array();
        for (const auto& f : n.usuarios.filas()) {
            if (f.row.value("rol", "") != "cobrador" || !f.row.value("activo", false))
                continue;
            const std::string id = cadenaDe(f.row, "id");
            std::string ultimo;
            for (const auto& m : n.capitalMovs.filas())
                if (cadenaDe(m.row, "tipo") == "sueldo" && cadenaDe(m.row, "cobrador_id") == id &&
                    cadenaDe(m.row, "fecha") > ultimo)
                    ultimo = cadenaDe(m.row, "fecha");
            const bool quincenal = cadenaDe(f.row, "sueldo_frecuencia") == "quincenal";
            const bool conSueldo = f.row["sueldo"].is_number_integer();
            const std::string proximo = ultimo.empty() ? std::string() : proximoPago(ultimo, quincenal);
            lista.push_back(Json{{"id", id},
                                 {"nombre", f.row["nombre"]},
                                 {"sueldo", conSueldo ? f.row["sueldo"] : Json(nullptr)},
                                 {"sueldo_frecuencia", quincenal ? "quincenal" : "mensual"},
                                 {"ultimo_pago", ultimo.empty() ? Json(nullptr) : Json(ultimo)},
                                 {"proximo", proximo.empty() ? Json(nullptr) : Json(proximo)},
                                 {"pendiente", conSueldo && (proximo.empty() || proximo <= n.hoy())}});
        }
        return Response::json(lista);
    });

    // Pays a salary dated today. The row in capitalMovs makes it show as a negative, borrable line
    // in the base's movements and sets the next payday in GET /sueldos. The collector must exist
    // with rol cobrador, active or not.
    c.route("POST", "/sueldos", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const Json body = req.json();
        auto id = texto(body, "id");
        if (!id || id->empty())
            return Response::error(400, "sueldo-invalido", "El pago no trae su identificador.");
        if (n.capitalMovs.find(*id))
            return Response::json(*n.capitalMovs.find(*id));
        const std::string cobrador = texto(body, "cobradorId").value_or("");
        const Json* u = n.usuarios.find(cobrador);
        if (!u || cadenaDe(*u, "rol") != "cobrador")
            return Response::error(404, "cobrador-no-existe", "El cobrador no existe.");
        const std::int64_t monto = montoPositivo(body);
        n.capitalMovs.put(Json{{"id", *id},
                               {"tipo", "sueldo"},
                               {"monto", monto},
                               {"fecha", n.hoy()},
                               {"nota", textoONull(body, "nota")},
                               {"cobrador_id", cobrador}},
                          n.next());
        return Response::json(*n.capitalMovs.find(*id), 201);
    });

    c.route("GET", "/capital/cierre", [](Negocio& n, const Request& req) {
        soloDueno(req);
        return Response::json(cierreDueno(n));
    });

    // Records the owner's closing once per id. The counted money is cash plus enCuentas, which
    // defaults to 0; both must be non-negative, and the sum and its difference from esperado are
    // refused on overflow. Cash of 200000 and 30000 in accounts against an esperado of 230000 give
    // diferencia 0.
    c.route("POST", "/capital/cierres", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const Json body = req.json();
        auto id = texto(body, "id");
        if (!id || id->empty())
            return Response::error(400, "cierre-invalido", "El cierre no trae su identificador.");
        if (const Json* ya = n.cierresDueno.find(*id))
            return Response::json(*ya);
        if (!body.contains("efectivo") || !body["efectivo"].is_number_integer())
            return Response::error(400, "monto-invalido", "Escriba el efectivo contado.");
        const std::int64_t efectivo = enteroDe(body, "efectivo");
        const std::int64_t cuentas = enteroDe(body, "enCuentas");
        std::int64_t contado = 0, diferencia = 0;
        // esperado is computed at this moment and stored with the closing, so later movements do
        // not change a closing already made.
        const std::int64_t esperado = enteroDe(cierreDueno(n), "esperado");
        if (efectivo < 0 || cuentas < 0 || __builtin_add_overflow(efectivo, cuentas, &contado) ||
            __builtin_sub_overflow(contado, esperado, &diferencia))
            return Response::error(400, "monto-invalido", "El valor contado no es válido.");
        n.cierresDueno.put(Json{{"id", *id},
                                {"fecha", n.hoy()},
                                {"esperado", esperado},
                                {"contado", contado},
                                {"en_cuentas", cuentas},
                                {"diferencia", diferencia},
                                {"nota", textoONull(body, "nota")}},
                           n.next());
        return Response::json(*n.cierresDueno.find(*id), 201);
    });

    // Answers 404 when no stored closing has that id.
    c.route("POST", "/capital/cierres/([^/]+)/eliminar", [](Negocio& n, const Request& req) {
        soloDueno(req);
        if (!n.cierresDueno.erase(req.captures[1]))
            return Response::error(404, "cierre-no-existe", "El cierre no existe.");
        return Response::empty();
    });
}

} // namespace tamarel::devserver
