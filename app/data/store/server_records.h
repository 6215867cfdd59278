#pragma once

#include <nlohmann/json.hpp>

#include "montos_servidor.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Records that the server computes and the device only reads: a collector's cash box of one day
// and the business's capital state. Keys the records do not name are ignored.
namespace tamarel {

using Json = nlohmann::ordered_json;

// A server record of the wrong shape; its `detalle` names the record, the key and the type it
// should have.
class RecordTypeError : public RegistroInvalido {
public:
    using RegistroInvalido::RegistroInvalido;
};

struct MovimientoCaja {
    std::string id;
    std::string tipo;
    std::int64_t monto = 0; // signed: positive when money comes into the box
    std::optional<std::string> nota;
    bool corregido = false;
    std::optional<std::string> referenciaId;

    static MovimientoCaja fromJson(const Json& json);
};

struct CierreCaja {
    std::string id;
    std::int64_t esperado = 0;
    std::int64_t contado = 0;
    std::int64_t diferencia = 0; // contado - esperado
    std::optional<std::string> cerradoPor;

    static CierreCaja fromJson(const Json& json);
};

struct CajaDia {
    std::string fecha;
    std::int64_t saldoInicial = 0;
    std::int64_t saldoFinal = 0; // may be negative
    std::vector<MovimientoCaja> movimientos;
    std::optional<CierreCaja> cierre; // none while the day is open

    // The full record as GET /caja gives it: "fecha", "saldoInicial", "saldoFinal" and
    // "movimientos" are required; "cierre" may be null or absent.
    static CajaDia fromJson(const Json& json);
};

struct EstadoCapital {
    // Only a JSON boolean counts; anything else reads as none (neither configured nor not).
    std::optional<bool> configurado;
    std::optional<std::int64_t> disponible; // may be negative
    std::int64_t faltante = 0;              // absent reads 0
    std::int64_t aportes = 0;
    std::int64_t prestado = 0;
    std::int64_t cobrado = 0;
    std::int64_t gastos = 0;
    std::int64_t sueldos = 0;
    std::int64_t retiros = 0;
    std::optional<std::int64_t> numAportes;

    bool estaConfigurado() const { return configurado == true; }
    bool noConfigurado() const { return configurado == false; }

    static EstadoCapital fromJson(const Json& json);
};

// Field readers shared by the decoders above and the repository's cached copies. Each one throws
// RecordTypeError naming `record` and `key` when the value has another shape.
namespace records {

const Json& requireObject(const Json& json, const char* record);
std::int64_t requireInt(const Json& object, const char* record, const char* key);
std::optional<std::int64_t> optionalInt(const Json& object, const char* record, const char* key);
std::string requireText(const Json& object, const char* record, const char* key);
std::optional<std::string> optionalText(const Json& object, const char* record, const char* key);
// A missing key or null gives an empty list; anything but a list of objects throws.
std::vector<Json> optionalObjectList(const Json& object, const char* record, const char* key);
// A whole number of pesos within 64 bits (montoExacto); anything else throws.
std::int64_t asInt(const Json& value, const char* record, const char* key);

} // namespace records

} // namespace tamarel
