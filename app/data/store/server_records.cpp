/*
 * Decodes the records the server computes (one day's cash box with its movements and closing, and
 * the capital state) into plain structs. Each fromJson first calls requireObject, then reads every
 * field through the readers in `records`, so a missing required key and a key of the wrong type
 * give different RecordTypeError messages. CajaDia::fromJson hands each movement to
 * MovimientoCaja::fromJson and the closing to CierreCaja::fromJson, so the first bad movement
 * fails the whole box instead of being skipped.
 */
#include "data/store/server_records.h"

namespace tamarel {

namespace records {

namespace {

// The message reads, for example, `CajaDia: "saldoInicial" debe ser un entero de 64 bits, llegó
// string.`. It is [[noreturn]], so asInt and the other readers need no return after calling it.
[[noreturn]] void wrongShape(const char* record, const char* key, const char* expected, const Json& value) {
    throw RecordTypeError(std::string(record) + ": \"" + key + "\" debe ser " + expected + ", llegó " +
                          value.type_name() + ".");
}

// Returns a pointer so that callers can tell a missing key (nullptr) from a key that is present
// with a null value. On a non-object, nlohmann's find gives end(), which also reads as missing.
const Json* find(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

// Checks only the top level and hands back its argument. The nested fields are checked by the
// readers below.
const Json& requireObject(const Json& json, const char* record) {
    if (!json.is_object()) {
        throw RecordTypeError(std::string(record) + ": se esperaba un objeto, llegó " + json.type_name() +
                              ".");
    }
    return json;
}

// Whatever montoExacto accepts passes, and every other value throws. For example, a JSON text
// "5000" throws here even though it holds digits.
std::int64_t asInt(const Json& value, const char* record, const char* key) {
    if (const auto monto = montoExacto(value)) {
        return *monto;
    }
    wrongShape(record, key, "un entero de 64 bits", value);
}

std::int64_t requireInt(const Json& object, const char* record, const char* key) {
    const Json* value = find(object, key);
    if (value == nullptr) {
        throw RecordTypeError(std::string(record) + ": falta \"" + key + "\".");
    }
    return asInt(*value, record, key);
}

// A missing key and null both read as none, but a present value of another type still throws. For
// example, "monto": "5" fails instead of reading as absent.
std::optional<std::int64_t> optionalInt(const Json& object, const char* record, const char* key) {
    const Json* value = find(object, key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    return asInt(*value, record, key);
}

std::string requireText(const Json& object, const char* record, const char* key) {
    const Json* value = find(object, key);
    if (value == nullptr) {
        throw RecordTypeError(std::string(record) + ": falta \"" + key + "\".");
    }
    if (!value->is_string()) {
        wrongShape(record, key, "un texto", *value);
    }
    return value->get<std::string>();
}

// Unlike requireText, this accepts null. The message therefore names "un texto o null" as the
// expected shape.
std::optional<std::string> optionalText(const Json& object, const char* record, const char* key) {
    const Json* value = find(object, key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        wrongShape(record, key, "un texto o null", *value);
    }
    return value->get<std::string>();
}

// A single non-object element throws for the whole list instead of being dropped. The elements are
// copied out, so the result does not depend on `object` staying alive.
std::vector<Json> optionalObjectList(const Json& object, const char* record, const char* key) {
    const Json* value = find(object, key);
    if (value == nullptr || value->is_null()) {
        return {};
    }
    if (!value->is_array()) {
        wrongShape(record, key, "una lista", *value);
    }
    std::vector<Json> out;
    out.reserve(value->size());
    for (const Json& item : *value) {
        if (!item.is_object()) {
            wrongShape(record, key, "una lista de objetos", item);
        }
        out.push_back(item);
    }
    return out;
}

} // namespace records

using namespace records;

MovimientoCaja MovimientoCaja::fromJson(const Json& json) {
    const char* r = "MovimientoCaja";
    requireObject(json, r);
    MovimientoCaja m;
    m.id = requireText(json, r, "id");
    m.tipo = requireText(json, r, "tipo");
    m.monto = requireInt(json, r, "monto");
    m.nota = optionalText(json, r, "nota");
    // There is no boolean reader in `records`, so "corregido" is checked by hand. Absent or null
    // leaves the default false, and any other non-boolean value throws.
    auto corregido = json.find("corregido");
    if (corregido != json.end() && !corregido->is_null()) {
        if (!corregido->is_boolean()) {
            throw RecordTypeError(std::string(r) + ": \"corregido\" debe ser un booleano, llegó " +
                                  corregido->type_name() + ".");
        }
        m.corregido = corregido->get<bool>();
    }
    m.referenciaId = optionalText(json, r, "referencia_id");
    return m;
}

CierreCaja CierreCaja::fromJson(const Json& json) {
    const char* r = "CierreCaja";
    requireObject(json, r);
    CierreCaja c;
    c.id = requireText(json, r, "id");
    c.esperado = requireInt(json, r, "esperado");
    c.contado = requireInt(json, r, "contado");
    c.diferencia = requireInt(json, r, "diferencia");
    c.cerradoPor = optionalText(json, r, "cerrado_por");
    return c;
}

CajaDia CajaDia::fromJson(const Json& json) {
    const char* r = "CajaDia";
    requireObject(json, r);
    CajaDia caja;
    caja.fecha = requireText(json, r, "fecha");
    caja.saldoInicial = requireInt(json, r, "saldoInicial");
    caja.saldoFinal = requireInt(json, r, "saldoFinal");
    // "movimientos" is required and must be a list. An empty list is accepted and gives a day with
    // no movements.
    auto movimientos = json.find("movimientos");
    if (movimientos == json.end()) {
        throw RecordTypeError("CajaDia: falta \"movimientos\".");
    }
    if (!movimientos->is_array()) {
        throw RecordTypeError(std::string("CajaDia: \"movimientos\" debe ser una lista, llegó ") +
                              movimientos->type_name() + ".");
    }
    for (const Json& m : *movimientos) {
        caja.movimientos.push_back(MovimientoCaja::fromJson(m));
    }
    // Absent or null leaves `cierre` empty. A present non-object throws through requireObject
    // inside CierreCaja::fromJson.
    auto cierre = json.find("cierre");
    if (cierre != json.end() && !cierre->is_null()) {
        caja.cierre = CierreCaja::fromJson(*cierre);
    }
    return caja;
}

EstadoCapital EstadoCapital::fromJson(const Json& json) {
    const char* r = "EstadoCapital";
    requireObject(json, r);
    EstadoCapital e;
    auto configurado = json.find("configurado");
    if (configurado != json.end() && configurado->is_boolean()) {
        e.configurado = configurado->get<bool>();
    }
    e.disponible = optionalInt(json, r, "disponible");
    // The totals collapse absent or null to 0, so for them "not sent" cannot be told apart from
    // zero. Only `disponible` and `numAportes` keep that difference.
    e.faltante = optionalInt(json, r, "faltante").value_or(0);
    e.aportes = optionalInt(json, r, "aportes").value_or(0);
    e.prestado = optionalInt(json, r, "prestado").value_or(0);
    e.cobrado = optionalInt(json, r, "cobrado").value_or(0);
    e.gastos = optionalInt(json, r, "gastos").value_or(0);
    e.sueldos = optionalInt(json, r, "sueldos").value_or(0);
    e.retiros = optionalInt(json, r, "retiros").value_or(0);
    e.numAportes = optionalInt(json, r, "numAportes");
    return e;
}

} // namespace tamarel
