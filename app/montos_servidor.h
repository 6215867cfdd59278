#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "errors.h"

// The one reader of an amount that the server sends. Amounts are whole pesos in 64 bits; a value
// that is not (a fraction, a number past 64 bits, a text, a boolean, a list) is never taken for
// another figure: the record that holds it is refused.
namespace tamarel {

// The same words as a reply the client cannot read, so that every screen says it alike.
inline constexpr const char* kRespuestaSinForma = "La respuesta del servidor no tiene la forma esperada.";

// A server record that cannot be read: an amount that is not a whole number of pesos within 64
// bits, a required key missing, a value of another shape. An ApiException like the client's own
// for an unreadable reply, so `errorText` gives its wording; `detalle` names the record and the
// key for the log.
class RegistroInvalido : public ApiException {
public:
    explicit RegistroInvalido(std::string detalle)
        : ApiException(200, "respuesta-invalida", kRespuestaSinForma), detalle(std::move(detalle)) {}

    std::string detalle;
};

// The value as a whole number of pesos: an integer within 64 bits, or a number written with a
// point whose value is one (5000.0, -0.0). None for anything else. A number with a point is read as
// a double, which past 2^53 no longer tells a whole number from its neighbours (9007199254740993.0
// and -9223372036854775809 arrive as other values): there it is refused, never taken as another.
inline std::optional<std::int64_t> montoExacto(const nlohmann::ordered_json& valor) noexcept {
    if (valor.is_number_unsigned()) {
        const auto v = valor.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (valor.is_number_integer())
        return valor.get<std::int64_t>();
    if (valor.is_number_float()) {
        const double d = valor.get<double>();
        constexpr double kExacto = 9007199254740992.0; // 2^53
        if (std::isfinite(d) && std::trunc(d) == d && d > -kExacto && d < kExacto)
            return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// `clave` of `registro`, required: a missing key, null or a value that is not a whole number of
// pesos refuses the record.
inline std::int64_t montoDe(const nlohmann::ordered_json& registro, const char* clave,
                            const char* nombre = "registro") {
    const auto it = registro.is_object() ? registro.find(clave) : registro.end();
    if (!registro.is_object() || it == registro.end() || it->is_null())
        throw RegistroInvalido(std::string(nombre) + ": falta \"" + clave + "\".");
    if (const auto m = montoExacto(*it))
        return *m;
    throw RegistroInvalido(std::string(nombre) + ": \"" + clave + "\" debe ser un entero de 64 bits, llegó " +
                           it->type_name() + ".");
}

// `clave` of `registro` when it may be missing: none when missing or null; any other value that is
// not a whole number of pesos refuses the record.
inline std::optional<std::int64_t> montoOpcional(const nlohmann::ordered_json& registro, const char* clave,
                                                 const char* nombre = "registro") {
    if (!registro.is_object())
        return std::nullopt;
    const auto it = registro.find(clave);
    if (it == registro.end() || it->is_null())
        return std::nullopt;
    return montoDe(registro, clave, nombre);
}

} // namespace tamarel
