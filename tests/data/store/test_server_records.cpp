/*
 * Tests how server JSON is decoded into CajaDia, a day's cash box, and EstadoCapital. Each case
 * parses literal JSON and either checks the decoded fields or checks the RecordTypeError a bad
 * shape raises. For errors, detalle names the offending key while what() stays the fixed
 * kRespuestaSinForma text. Absent or null optional fields read as defaults or nullopt, unknown
 * keys are ignored, and amounts must be whole numbers in range.
 */
#include "data/store/server_records.h"

#include <gmock/gmock.h>

using namespace tamarel;
using ::testing::HasSubstr;

namespace {

// Json::parse throws on malformed text, so each case's literal must itself be valid JSON.
Json parse(const char* text) {
    return Json::parse(text);
}

} // namespace

TEST(CajaDiaTest, DecodesADayWithMovementsAndClosing) {
    const CajaDia caja = CajaDia::fromJson(parse(R"({
        "fecha": "2025-03-10", "saldoInicial": 100000, "saldoFinal": -2000, "otro": [1],
        "movimientos": [
            {"id": "m1", "tipo": "base", "monto": 50000, "nota": null, "referencia_id": null},
            {"id": "m2", "tipo": "desembolso", "monto": -200000, "corregido": true},
            {"id": "m3", "tipo": "cobro", "monto": 48000, "nota": "abono", "referencia_id": "p9"}
        ],
        "cierre": {"id": "z1", "esperado": -2000, "contado": -2500, "diferencia": -500, "cerrado_por": null}
    })"));
    EXPECT_EQ(caja.fecha, "2025-03-10");
    EXPECT_EQ(caja.saldoInicial, 100000);
    EXPECT_EQ(caja.saldoFinal, -2000);
    ASSERT_EQ(caja.movimientos.size(), 3u);
    // An absent corregido reads as false, and a null nota reads as nullopt.
    EXPECT_FALSE(caja.movimientos[0].corregido);
    EXPECT_EQ(caja.movimientos[0].nota, std::nullopt);
    EXPECT_TRUE(caja.movimientos[1].corregido);
    EXPECT_EQ(caja.movimientos[1].nota, std::nullopt);
    EXPECT_EQ(caja.movimientos[1].monto, -200000);
    EXPECT_EQ(caja.movimientos[2].referenciaId, "p9");
    EXPECT_EQ(caja.movimientos[2].nota, "abono");
    ASSERT_TRUE(caja.cierre.has_value());
    EXPECT_EQ(caja.cierre->diferencia, -500);
    // A null cerrado_por reads as nullopt.
    EXPECT_EQ(caja.cierre->cerradoPor, std::nullopt);
}

TEST(CajaDiaTest, AnOpenDayWithoutMovements) {
    const CajaDia caja = CajaDia::fromJson(
        parse(R"({"fecha": "2025-03-10", "saldoInicial": 7, "saldoFinal": 7, "movimientos": []})"));
    EXPECT_TRUE(caja.movimientos.empty());
    // A day without a cierre key is an open day.
    EXPECT_FALSE(caja.cierre.has_value());
}

TEST(CajaDiaTest, WrongShapesAreRefusedNamingTheKey) {
    struct Case {
        const char* json;
        const char* mentions;
    };
    const Case cases[] = {
        {R"([])", "objeto"},
        {R"({"fecha": "x", "saldoInicial": "7", "saldoFinal": 7, "movimientos": []})", "\"saldoInicial\""},
        {R"({"fecha": "x", "saldoInicial": 7, "saldoFinal": 7.5, "movimientos": []})", "\"saldoFinal\""},
        {R"({"fecha": "x", "saldoInicial": 7, "saldoFinal": 7})", "\"movimientos\""},
        {R"({"fecha": "x", "saldoInicial": 7, "saldoFinal": 7, "movimientos": {}})", "\"movimientos\""},
        {R"({"fecha": 3, "saldoInicial": 7, "saldoFinal": 7, "movimientos": []})", "\"fecha\""},
        {R"({"fecha": "x", "saldoInicial": 7, "saldoFinal": 7, "movimientos": [{"id": "m", "tipo": null, "monto": 1}]})",
         "\"tipo\""},
        {R"({"fecha": "x", "saldoInicial": 7, "saldoFinal": 7, "movimientos": [{"id": "m", "tipo": "base"}]})",
         "\"monto\""},
        {R"({"fecha": "x", "saldoInicial": 7, "saldoFinal": 7, "movimientos": [{"id": "m", "tipo": "base", "monto": 1, "corregido": "si"}]})",
         "\"corregido\""},
        {R"({"fecha": "x", "saldoInicial": 7, "saldoFinal": 7, "movimientos": [], "cierre": {"id": "z", "esperado": 1, "contado": 1}})",
         "\"diferencia\""},
        {R"({"fecha": "x", "saldoInicial": 18446744073709551615, "saldoFinal": 7, "movimientos": []})",
         "\"saldoInicial\""},
    };
    for (const Case& c : cases) {
        try {
            CajaDia::fromJson(parse(c.json));
            // Reaching here means the case was decoded without error, which counts as a failure.
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const RecordTypeError& e) {
            EXPECT_THAT(e.detalle, HasSubstr(c.mentions)) << c.json;
            // Only detalle varies with the case; the message for users is always the same
            // constant.
            EXPECT_STREQ(e.what(), kRespuestaSinForma);
        }
    }
}

TEST(EstadoCapitalTest, ReadsTotalsAndTreatsOnlyBooleansAsDefinite) {
    const EstadoCapital full = EstadoCapital::fromJson(parse(R"({
        "configurado": true, "disponible": -3000, "faltante": 3000, "aportes": 1000000, "prestado": 900000,
        "cobrado": 100, "gastos": 5, "sueldos": 6, "retiros": 7, "numAportes": 2})"));
    EXPECT_TRUE(full.estaConfigurado());
    EXPECT_EQ(full.disponible, -3000);
    EXPECT_EQ(full.faltante, 3000);
    EXPECT_EQ(full.prestado, 900000);
    EXPECT_EQ(full.retiros, 7);
    EXPECT_EQ(full.numAportes, 2);

    const EstadoCapital sparse =
        EstadoCapital::fromJson(parse(R"({"configurado": "true", "disponible": 0})"));
    // A non-boolean configurado makes both checks false: the state is neither known to be
    // configured nor known not to be.
    EXPECT_FALSE(sparse.estaConfigurado());
    EXPECT_FALSE(sparse.noConfigurado());
    // An absent faltante reads as 0, while an absent numAportes reads as nullopt.
    EXPECT_EQ(sparse.faltante, 0);
    EXPECT_EQ(sparse.numAportes, std::nullopt);

    EXPECT_TRUE(EstadoCapital::fromJson(parse(R"({"configurado": false})")).noConfigurado());
    // A numeric amount given as a string is refused.
    EXPECT_THROW(EstadoCapital::fromJson(parse(R"({"configurado": true, "disponible": "10"})")),
                 RecordTypeError);
    // A top-level null is not an object, so it is refused.
    EXPECT_THROW(EstadoCapital::fromJson(parse(R"(null)")), RecordTypeError);
}
