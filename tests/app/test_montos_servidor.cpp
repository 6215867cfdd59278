// One rule for every amount the server sends, held by each of its readers: an exact integer
// within 64 bits is that integer; anything else refuses its record with the kit's wording.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "data/store/server_records.h"
#include "montos_servidor.h"
#include "ui/kit/desglose.h"
#include "ui/kit/messages.h"
#include "ui/owner/filas_json.h"
#include "ui/owner/owner_comun.h"

using namespace tamarel;
using Json = nlohmann::ordered_json;

namespace {

struct Caso {
    const char* nombre;
    std::optional<Json> valor;         // none: the key is missing
    std::optional<std::int64_t> monto; // none: the record is refused
};

const Caso kCasos[] = {
    {"entero", Json(5000), 5000},
    {"con_punto", Json(5000.0), 5000},
    {"menos_cero", Json::parse("-0"), 0},
    {"menos_cero_con_punto", Json::parse("-0.0"), 0},
    {"el_mas_negativo", Json::parse("-9223372036854775808"), INT64_MIN},
    {"el_mas_grande", Json::parse("9223372036854775807"), INT64_MAX},
    {"fraccion", Json(2500.5), std::nullopt},
    {"enorme", Json(1e300), std::nullopt},
    {"texto", Json("4 000"), std::nullopt},
    {"texto_de_digitos", Json("5000"), std::nullopt},
    {"falta", std::nullopt, std::nullopt},
    {"nulo", Json(nullptr), std::nullopt},
    {"booleano", Json(true), std::nullopt},
    {"lista", Json::array(), std::nullopt},
    {"dos_a_la_63", Json::parse("9223372036854775808"), std::nullopt},
    {"dos_a_la_64_menos_uno", Json::parse("18446744073709551615"), std::nullopt},
    {"menos_dos_a_la_63_menos_uno", Json::parse("-9223372036854775809"), std::nullopt},
    {"con_punto_y_exacto", Json::parse("9007199254740991.0"), 9007199254740991},
    {"con_punto_y_redondeado", Json::parse("9007199254740993.0"), std::nullopt},
};

struct Lector {
    const char* nombre;
    // The amount of a movement record holding the case under "monto"; none when refused.
    std::function<std::optional<std::int64_t>(const Json& registro)> leer;
};

// A refusal is the kit's: the user reads the same words as for a reply of the wrong shape.
std::optional<std::int64_t> rehusado(const std::function<std::int64_t()>& leer) {
    try {
        return leer();
    } catch (const RegistroInvalido& e) {
        EXPECT_EQ(errorText(e), QStringLiteral("La respuesta del servidor no tiene la forma esperada."));
        EXPECT_FALSE(e.detalle.empty());
        return std::nullopt;
    }
}

const Lector kLectores[] = {
    {"montoDe", [](const Json& r) { return rehusado([&] { return montoDe(r, "monto"); }); }},
    {"registros_del_almacen",
     [](const Json& r) { return rehusado([&] { return MovimientoCaja::fromJson(r).monto; }); }},
    {"cierre_del_almacen",
     [](const Json& r) {
         Json c{{"id", "z"}, {"esperado", 0}, {"contado", 0}};
         if (r.contains("monto"))
             c["diferencia"] = r["monto"];
         return rehusado([&] { return CierreCaja::fromJson(c).diferencia; });
     }},
    {"paginas_del_dueno", [](const Json& r) { return owner::entero(r, "monto"); }},
    // An owner page's list: a row whose amount is refused is left out, the rest read as they came.
    {"filas_del_dueno",
     [](const Json& r) -> std::optional<std::int64_t> {
         FilasJson filas({[](const Json&) { return FilaLista(); },
                          [](const Json&) { return 1; },
                          [](const Json&) { return QString(); },
                          {}});
         const Json lista = Json::array({r});
         filas.poner(lista, {"monto"});
         const Json* leido = filas.registro(0);
         return leido ? owner::entero(*leido, "monto") : std::nullopt;
     }},
    {"desglose_del_kit",
     [](const Json& r) -> std::optional<std::int64_t> {
         const auto movs = movimientosParaDesglose(Json::array({r}));
         if (movs.size() != 1 || !movs[0].legible)
             return std::nullopt;
         return movs[0].monto;
     }},
};

TEST(ReglaDeMontos, CadaLectorLeeElEnteroExactoYRehusaLoDemas) {
    for (const Lector& lector : kLectores) {
        for (const Caso& c : kCasos) {
            SCOPED_TRACE(std::string(lector.nombre) + " / " + c.nombre);
            Json registro{{"id", "m1"}, {"tipo", "cobro"}};
            if (c.valor)
                registro["monto"] = *c.valor;
            EXPECT_EQ(lector.leer(registro), c.monto);
        }
    }
}

// A required amount missing refuses; an optional one missing is none, and present it follows the rule.
TEST(ReglaDeMontos, UnMontoOpcionalQueFaltaNoEsCero) {
    EXPECT_EQ(montoOpcional(Json{{"a", 1}}, "monto"), std::nullopt);
    EXPECT_EQ(montoOpcional(Json{{"monto", nullptr}}, "monto"), std::nullopt);
    EXPECT_EQ(montoOpcional(Json{{"monto", -7.0}}, "monto"), -7);
    EXPECT_THROW(montoOpcional(Json{{"monto", 0.5}}, "monto"), RegistroInvalido);
    EXPECT_THROW(montoDe(Json::array(), "monto"), RegistroInvalido);
}

// Refused movements are left out of the breakdown alone, never counted as another figure, and
// keep their places so that pairs still name the day's movements.
TEST(ReglaDeMontos, ElDesgloseDejaFueraSoloLoIlegible) {
    const auto movs = movimientosParaDesglose(Json::parse(R"([
        {"id": "a", "tipo": "cobro", "monto": 2500.5},
        {"id": "b", "tipo": "cobro", "monto": 1e300},
        {"id": "c", "tipo": "cobro", "monto": 40000.0},
        {"id": "d", "tipo": "ajuste", "monto": 0, "referencia_id": "a"},
        {"id": "e", "tipo": "gasto", "monto": -5000}
    ])"));
    ASSERT_EQ(movs.size(), 5u);
    EXPECT_TRUE(movimientosQueSeCancelan(movs).empty());
    EXPECT_EQ(desgloseCaja(1000, movs),
              (std::vector<FilaDesglose>{{QStringLiteral("Empezó el día con"), 1000},
                                         {QStringLiteral("Cobros en efectivo"), 40000},
                                         {QStringLiteral("Gastos"), -5000}}));
}

} // namespace
