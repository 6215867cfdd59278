// The owner's money rules that decide what the screens allow: the live count of an owner's
// closing, its breakdown, the tap rules of a cash-box movement and the only-base warning.
#include <gtest/gtest.h>

#include "../cobro_fixture.h"
#include "ui/kit/format.h"
#include "ui/kit/pesos_field.h"
#include "ui/owner/caja_screen.h"
#include "ui/owner/capital_screen.h"
#include "ui/owner/cierres_dueno.h"

using namespace tamarel;
using Json = nlohmann::ordered_json;

namespace {

// The count of the two typed texts, read by their fields as the dialog reads them.
RevisionCuenta revisarTextos(const QString& efectivo, const QString& enCuentas, std::int64_t esperado) {
    // The cash and accounts texts go into real PesosField widgets, so each is read the way the
    // dialog's own fields read it, including the thousands mode.
    tamarel::test::uiApp();
    PesosField e(QStringLiteral("Efectivo contado"));
    PesosField c(QStringLiteral("En Nequi o banco (si tiene)"));
    e.setText(efectivo);
    c.setText(enCuentas);
    return revisarCuenta(e, c, esperado);
}

// One row per check: the two texts, the amount expected, then whether the count is empty or in
// error, and what it sums and its difference from the expected amount. The sum and difference are
// only compared when no error is expected.
struct CasoCuenta {
    const char* efectivo;
    const char* cuentas;
    std::int64_t esperado;
    bool vacio;
    bool error;
    std::int64_t contado;
    std::int64_t diferencia;
};

// The count is the cash plus the accounts, and the difference is that count minus the expected
// amount. For example, 1000000 + 499000 = 1499000, and 1499000 - 1500000 = -1000. Any sum or
// difference past the int64 range must come back as an error, not wrap. For example, INT64_MAX +
// 1, 1 - (-INT64_MAX), 0 - INT64_MIN and INT64_MAX - (-1) all fail.
TEST(CuentaDueno, ChecksTheCountAgainstTheExpectedAmountWithoutWrapping) {
    // valoresEnMiles is global state, so each test sets it itself. False makes the texts read as
    // whole pesos.
    valoresEnMiles = false;
    const CasoCuenta casos[] = {
        {"1500000", "", 1500000, false, false, 1500000, 0},
        {"1000000", "499000", 1500000, false, false, 1499000, -1000},
        {"0", "", 30000, false, false, 0, -30000},
        {"", "5000", 0, true, false, 5000, 5000},
        {"9223372036854775807", "0", 0, false, false, 9223372036854775807, 9223372036854775807},
        {"9223372036854775807", "", 9223372036854775807, false, false, 9223372036854775807, 0},
        {"9223372036854775807", "1", 0, false, true, 0, 0},
        {"9223372036854775808", "", 0, false, true, 0, 0},
        {"100", "99999999999999999999", 0, false, true, 0, 0},
        {"1", "", -9223372036854775807, false, true, 0, 0},
        {"0", "", INT64_MIN, false, true, 0, 0},
        {"9223372036854775807", "", -1, false, true, 0, 0},
    };
    // An empty cash text marks the count as empty and not savable, yet the count still sums what
    // the other field holds ("" + "5000" gives 5000).
    for (const auto& c : casos) {
        const RevisionCuenta r =
            revisarTextos(QString::fromLatin1(c.efectivo), QString::fromLatin1(c.cuentas), c.esperado);
        SCOPED_TRACE(std::string(c.efectivo) + " + " + c.cuentas);
        EXPECT_EQ(r.vacio, c.vacio);
        EXPECT_EQ(r.error.has_value(), c.error);
        // Saving is allowed only when the count is neither empty nor in error.
        EXPECT_EQ(r.guardable(), !c.vacio && !c.error);
        if (!c.error) {
            EXPECT_EQ(r.contado, c.contado);
            EXPECT_EQ(r.diferencia, c.diferencia);
        }
    }
}

TEST(CuentaDueno, ReadsThousandsWithTheSameRangeCheck) {
    valoresEnMiles = true;
    // In thousands, "1.500" reads as 1500000 and "2,5" as 2500. Their sum of 1502500 matches the
    // expected amount exactly.
    EXPECT_EQ(revisarTextos(QStringLiteral("1.500"), QStringLiteral("2,5"), 1502500).diferencia, 0);
    // In thousands, 9223372036854776 stands for more than INT64_MAX pesos, so it must fail the
    // same range check as a plain text.
    EXPECT_TRUE(revisarTextos(QStringLiteral("9223372036854776"), QString(), 0).error);
    // Restored so that later tests read plain pesos.
    valoresEnMiles = false;
}

// The breakdown lists only the terms that are not zero, in a fixed order. Outgoing money appears
// as negative rows.
TEST(CuentaDueno, BreakdownShowsOnlyTheTermsThatMoved) {
    const Json soloBase{{"esperado", 500000},
                        {"capital",
                         {{"aportes", 500000},
                          {"prestado", 0},
                          {"cobrado", 0},
                          {"gastos", 0},
                          {"sueldos", 0},
                          {"retiros", 0}}},
                        {"enCobradores", 0}};
    EXPECT_EQ(desgloseDueno(soloBase),
              (std::vector<FilaDesglose>{{QStringLiteral("Bases agregadas"), 500000}}));
    // The rows add up to the expected amount: 6000000 - 4620000 + 2409000 - 20000 - 650000 -
    // 689000 - 1400000 = 1030000.
    const Json todo{{"esperado", 1030000},
                    {"capital",
                     {{"aportes", 6000000},
                      {"prestado", 4620000},
                      {"cobrado", 2409000},
                      {"gastos", 20000},
                      {"sueldos", 650000},
                      {"retiros", 689000}}},
                    {"enCobradores", 1400000}};
    EXPECT_EQ(desgloseDueno(todo), (std::vector<FilaDesglose>{
                                       {QStringLiteral("Bases agregadas"), 6000000},
                                       {QStringLiteral("Préstamos entregados"), -4620000},
                                       {QStringLiteral("Cobros"), 2409000},
                                       {QStringLiteral("Gastos"), -20000},
                                       {QStringLiteral("Sueldos pagados"), -650000},
                                       {QStringLiteral("Retiros"), -689000},
                                       {QStringLiteral("En manos de los cobradores"), -1400000},
                                   }));
}

// For each movement, the action a tap offers depends on its kind, its reference and its corrected
// flag. The first action is for the owner, the second for anyone else. A corrected movement, or an
// adjustment pointing at another movement, leaves the owner only deletion and others nothing. A
// collection needs its reference to offer anything. Disbursements, cancellations and unknown kinds
// offer nothing.
TEST(ToqueCaja, EachMovementKindAndRoleHasItsAction) {
    using T = CajaScreen::Toque;
    struct Caso {
        Json movimiento;
        T dueno;
        T otro;
    };
    const Caso casos[] = {
        {{{"id", "m1"}, {"tipo", "gasto"}, {"monto", -20000}, {"referencia_id", "g-1"}},
         T::accionesGasto,
         T::corregir},
        // Without its expense there is no record to correct ("/gastos//corregir").
        {{{"id", "m2"}, {"tipo", "gasto"}, {"monto", -20000}, {"referencia_id", nullptr}}, T::nada, T::nada},
        {{{"id", "m3"}, {"tipo", "gasto"}, {"monto", -20000}, {"referencia_id", "g-1"}, {"corregido", true}},
         T::nada,
         T::nada},
        {{{"id", "m4"}, {"tipo", "base"}, {"monto", 50000}}, T::hoja, T::corregir},
        {{{"id", "m5"}, {"tipo", "entrega"}, {"monto", -50000}}, T::hoja, T::corregir},
        {{{"id", "m6"}, {"tipo", "ajuste"}, {"monto", -3000}, {"referencia_id", nullptr}},
         T::hoja,
         T::corregir},
        {{{"id", "m7"}, {"tipo", "base"}, {"monto", 50000}, {"corregido", true}},
         T::hojaSoloEliminar,
         T::nada},
        {{{"id", "m8"}, {"tipo", "ajuste"}, {"monto", -50000}, {"referencia_id", "m4"}},
         T::hojaSoloEliminar,
         T::nada},
        {{{"id", "m9"}, {"tipo", "cobro"}, {"monto", 20800}, {"referencia_id", "p-1"}},
         T::hojaSoloEliminar,
         T::nada},
        {{{"id", "m10"}, {"tipo", "cobro"}, {"monto", 20800}}, T::nada, T::nada},
        {{{"id", "m11"}, {"tipo", "desembolso"}, {"monto", -300000}, {"referencia_id", "k-1"}},
         T::nada,
         T::nada},
        {{{"id", "m12"}, {"tipo", "anulacion"}, {"monto", -15000}, {"referencia_id", "p-2"}},
         T::nada,
         T::nada},
        {{{"id", "m13"}, {"tipo", "otro"}, {"monto", 1000}}, T::nada, T::nada},
    };
    // Each movement is checked for both roles: true is the owner, false anyone else.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.movimiento.dump());
        EXPECT_EQ(CajaScreen::toquePara(c.movimiento, true), c.dueno);
        EXPECT_EQ(CajaScreen::toquePara(c.movimiento, false), c.otro);
    }
}

// The server's numAportes decides whether a contribution is the only base. When that count is
// missing or null, the contribution rows in the list are counted instead. A withdrawal never
// counts as a base.
TEST(UnicaBase, CountsTheServersNumberOrElseTheListedAdditions) {
    const Json aporte{{"id", "a"}, {"tipo", "aporte"}, {"monto", 100}};
    const Json retiro{{"id", "r"}, {"tipo", "retiro"}, {"monto", -100}};
    const Json unaFila = Json::array({aporte, retiro});
    const Json dosFilas = Json::array({aporte, aporte});
    // The server's count of 1 wins over a list that shows two contributions.
    EXPECT_TRUE(CapitalScreen::esUnicaBase(aporte, Json{{"numAportes", 1}}, dosFilas));
    EXPECT_FALSE(CapitalScreen::esUnicaBase(aporte, Json{{"numAportes", 2}}, unaFila));
    EXPECT_TRUE(CapitalScreen::esUnicaBase(aporte, Json::object(), unaFila));
    // A null count is treated like a missing one, so the list decides.
    EXPECT_TRUE(CapitalScreen::esUnicaBase(aporte, Json{{"numAportes", nullptr}}, unaFila));
    EXPECT_FALSE(CapitalScreen::esUnicaBase(aporte, Json::object(), dosFilas));
    // Even with a count of 1, a withdrawal is not the only base.
    EXPECT_FALSE(CapitalScreen::esUnicaBase(retiro, Json{{"numAportes", 1}}, unaFila));
}

} // namespace
