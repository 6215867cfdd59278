// The demo business's money: cash-box corrections, closings and their redo, the owner's closing
// and the salaries, computed from its own movements.
#include <gtest/gtest.h>
#include <httplib.h>
#include <optional>

#include "negocio_fixture.h"
#include "rutas.h"

using tamarel::devserver::abrirNegocio;
using tamarel::devserver::Json;
using tamarel::devserver::Negocio;
using tamarel::devserver::NegocioOptions;
using tamarel::test::FakeServer;
using tamarel::test::NegocioDemoTest;
using tamarel::test::Respuesta;

namespace {

class DineroTest : public NegocioDemoTest {
protected:
    // Each helper sends a fresh GET as the owner for the collector's box on 2026-03-10, so it sees
    // the state left by the latest request; the tests treat the last entry of movimientos as the
    // newest one.
    Json hoy() { return pedir(dueno, "GET", "/caja?cobradorId=u-cobrador&fecha=2026-03-10").body; }
    std::int64_t saldo() { return hoy()["saldoFinal"].get<std::int64_t>(); }
    Json ultimo() { return hoy()["movimientos"].back(); }
};

// A base of 50000 corrected to 30000 stays in the list, marked as corrected, and is followed by an
// ajuste of -50000 that points to it and then a new base of 30000. The net change is antes + 50000
// - 50000 + 30000 = antes + 30000.
TEST_F(DineroTest, ACorrectedBaseIsCancelledByItsPairAndRecordedRight) {
    const std::int64_t antes = saldo();
    ASSERT_EQ(pedir(dueno, "POST", "/caja/movimientos",
                    Json{{"cobradorId", "u-cobrador"}, {"tipo", "base"}, {"monto", 50000}})
                  .status,
              201);
    const std::string base = ultimo()["id"];
    EXPECT_EQ(saldo(), antes + 50000);
    EXPECT_EQ(
        pedir(dueno, "POST", "/caja/movimientos/" + base + "/corregir", Json{{"montoNuevo", 30000}}).status,
        400)
        << "a correction needs its motive";
    ASSERT_EQ(pedir(dueno, "POST", "/caja/movimientos/" + base + "/corregir",
                    Json{{"motivo", "Eran 30.000"}, {"montoNuevo", 30000}})
                  .status,
              204);
    // The snapshot is taken once, right after the correction, so the last three entries are the
    // original, its cancelling ajuste and the new base, in that order. The ajuste id read below
    // comes from this snapshot.
    const Json movs = hoy()["movimientos"];
    const Json& corregida = movs[movs.size() - 3];
    EXPECT_EQ(corregida["id"], base);
    EXPECT_EQ(corregida["corregido"], true);
    EXPECT_EQ(movs[movs.size() - 2]["tipo"], "ajuste");
    EXPECT_EQ(movs[movs.size() - 2]["monto"], -50000);
    EXPECT_EQ(movs[movs.size() - 2]["referencia_id"], base);
    EXPECT_EQ(movs.back()["tipo"], "base");
    EXPECT_EQ(movs.back()["monto"], 30000);
    EXPECT_EQ(saldo(), antes + 30000);
    // A movement that was already corrected gets 409 on a second correction, even though this body
    // has no montoNuevo.
    EXPECT_EQ(
        pedir(dueno, "POST", "/caja/movimientos/" + base + "/corregir", Json{{"motivo", "otra vez"}}).status,
        409);

    // Deleting the cancelling half gives the base back.
    const std::string ajuste = movs[movs.size() - 2]["id"];
    ASSERT_EQ(pedir(dueno, "POST", "/caja/movimientos/" + ajuste + "/eliminar", Json::object()).status, 204);
    // Removing the ajuste takes back its -50000, so both bases count: antes + 50000 + 30000 =
    // antes + 80000.
    EXPECT_EQ(saldo(), antes + 80000);
    // Removing a movement is an owner action, so the collector's token gets 403.
    EXPECT_EQ(pedir(cobrador, "POST", "/caja/movimientos/" + base + "/eliminar", Json::object()).status, 403);
}

// An expense of 9000 entered by the collector lowers the box by 9000. Correcting it to 7000 leaves
// the box at antes - 7000 by adding an anulacion of +9000 that points to g-9 and a new gasto of
// -7000 that does not point to g-9. The original expense keeps its cobrador and gets an anulado_en
// string.
TEST_F(DineroTest, ACorrectedExpenseComesBackAsAnAnnulmentAndItsReplacement) {
    const std::int64_t antes = saldo();
    ASSERT_EQ(pedir(cobrador, "POST", "/gastos",
                    Json{{"id", "g-9"}, {"categoria", "Almuerzo"}, {"monto", 9000}, {"fecha", "2026-03-10"}})
                  .status,
              201);
    EXPECT_EQ(saldo(), antes - 9000);
    ASSERT_EQ(
        pedir(dueno, "POST", "/gastos/g-9/corregir", Json{{"motivo", "Eran 7.000"}, {"montoNuevo", 7000}})
            .status,
        204);
    EXPECT_EQ(saldo(), antes - 7000);
    const Json viejo = pedir(dueno, "GET", "/gastos/g-9").body;
    EXPECT_TRUE(viejo["anulado_en"].is_string());
    EXPECT_EQ(viejo["cobrador"], "Andrés Felipe Ríos");
    const Json movs = hoy()["movimientos"];
    Json anulacion, nuevo;
    // Each match overwrites the previous one, so when several entries fit, the last in the list is
    // the one checked.
    for (const Json& m : movs) {
        if (m["tipo"] == "anulacion" && m["referencia_id"] == "g-9")
            anulacion = m;
        if (m["tipo"] == "gasto" && m["referencia_id"] != "g-9")
            nuevo = m;
    }
    EXPECT_EQ(anulacion["monto"], 9000);
    EXPECT_EQ(nuevo["monto"], -7000);
    EXPECT_EQ(nuevo["nota"], "Almuerzo");
    // The original g-9 is annulled, so the edit route refuses it with 409.
    EXPECT_EQ(
        pedir(dueno, "POST", "/gastos/g-9/editar",
              Json{{"monto", 1000}, {"categoria", "Comida"}, {"fecha", "2026-03-10"}, {"nota", nullptr}})
            .status,
        409)
        << "an annulled expense is edited through its replacement";
}

// An annulled expense leaves every figure; its replacement, when there is one, takes its place.
struct Anulacion {
    // Used both as the printed parameter and as the suffix of the generated test name.
    const char* nombre;
    // When this is empty the expense is only annulled. When it has a value, a replacement expense
    // of that amount takes the original's place.
    std::optional<std::int64_t> montoNuevo;
};

// Makes gtest print the case by its name instead of dumping the struct's bytes.
void PrintTo(const Anulacion& a, std::ostream* os) {
    *os << a.nombre;
}

class AnulacionTest : public DineroTest, public ::testing::WithParamInterface<Anulacion> {};

TEST_P(AnulacionTest, AnAnnulledExpenseLeavesTheCapitalTheClosingAndTheMetrics) {
    const Anulacion& caso = GetParam();
    const char* metricas = "/metricas?desde=2026-03-01&hasta=2026-03-10";
    ASSERT_EQ(pedir(cobrador, "POST", "/gastos",
                    Json{{"id", "g-9"}, {"categoria", "Almuerzo"}, {"monto", 9000}, {"fecha", "2026-03-10"}})
                  .status,
              201);
    // The figures are taken after g-9 exists and before it is corrected, so each later comparison
    // isolates the correction. porCobrador[0] is read as the collector's entry.
    const Json capital = pedir(dueno, "GET", "/capital").body;
    const std::int64_t esperado = pedir(dueno, "GET", "/capital/cierre").body["esperado"];
    const Json gastos = pedir(dueno, "GET", metricas).body["gastos"];
    const std::int64_t cobradorAntes = pedir(dueno, "GET", metricas).body["porCobrador"][0]["gastos"];

    Json correccion{{"motivo", "No era de la ruta"}};
    if (caso.montoNuevo)
        correccion["montoNuevo"] = *caso.montoNuevo;
    ASSERT_EQ(pedir(dueno, "POST", "/gastos/g-9/corregir", correccion).status, 204);
    // The change in total expenses: annulled gives 0 - 9000 = -9000, and reamounted gives 7000 -
    // 9000 = -2000. Expenses move by this amount and disponible moves by its negative.
    const std::int64_t cambio = caso.montoNuevo.value_or(0) - 9000;

    const Json ahora = pedir(dueno, "GET", "/capital").body;
    EXPECT_EQ(ahora["gastos"].get<std::int64_t>(), capital["gastos"].get<std::int64_t>() + cambio);
    EXPECT_EQ(ahora["disponible"].get<std::int64_t>(), capital["disponible"].get<std::int64_t>() - cambio);
    EXPECT_EQ(pedir(dueno, "GET", "/capital/cierre").body["esperado"].get<std::int64_t>(), esperado)
        << "the money is back in the collector's box, not in the owner's hands";
    const Json m = pedir(dueno, "GET", metricas).body;
    EXPECT_EQ(m["gastos"]["total"].get<std::int64_t>(), gastos["total"].get<std::int64_t>() + cambio);
    EXPECT_EQ(m["porCobrador"][0]["gastos"].get<std::int64_t>(), cobradorAntes + cambio);
    // g-9 never appears in the metrics list. Almuerzo appears once at 7000 when it is reamounted
    // and not at all when it is annulled, and the Almuerzo category total stays at 0 when there is
    // no entry for it.
    std::int64_t almuerzos = 0, listados = 0;
    for (const Json& g : m["gastos"]["lista"]) {
        EXPECT_NE(g["id"], "g-9");
        if (g["categoria"] == "Almuerzo") {
            ++listados;
            EXPECT_EQ(g["monto"], caso.montoNuevo.value_or(0));
        }
    }
    for (const Json& c : m["gastos"]["porCategoria"])
        if (c["categoria"] == "Almuerzo")
            almuerzos = c["monto"];
    EXPECT_EQ(listados, caso.montoNuevo ? 1 : 0);
    EXPECT_EQ(almuerzos, caso.montoNuevo.value_or(0));
    // In the capital history, an Almuerzo expense is stored as a negative amount equal to the
    // replacement, here -7000.
    for (const Json& h : pedir(dueno, "GET", "/capital/movimientos").body)
        if (h["tipo"] == "gasto" && h["nota"] == "Almuerzo") {
            EXPECT_EQ(h["monto"], -caso.montoNuevo.value_or(0));
        }
}

// Two cases run: annulled with no replacement, and replaced by 7000. The lambda turns nombre into
// the test-name suffix.
INSTANTIATE_TEST_SUITE_P(Correcciones, AnulacionTest,
                         ::testing::Values(Anulacion{"annulled", std::nullopt},
                                           Anulacion{"reamounted", 7000}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// Counting 5000 less than the box holds gives a closing with diferencia -5000 and esperado equal
// to the balance at that moment.
TEST_F(DineroTest, AClosingKeepsItsDifferenceUntilItIsRedone) {
    const std::int64_t debe = saldo();
    const Respuesta cierre =
        pedir(dueno, "POST", "/cierres",
              Json{{"cobradorId", "u-cobrador"}, {"fecha", "2026-03-10"}, {"contado", debe - 5000}});
    ASSERT_EQ(cierre.status, 201);
    EXPECT_EQ(cierre.body["diferencia"], -5000);
    EXPECT_EQ(cierre.body["esperado"].get<std::int64_t>(), debe);
    // One closing per collector and date: a second POST for the same day gets 409.
    EXPECT_EQ(pedir(dueno, "POST", "/cierres",
                    Json{{"cobradorId", "u-cobrador"}, {"fecha", "2026-03-10"}, {"contado", 0}})
                  .status,
              409);
    ASSERT_EQ(pedir(dueno, "POST", "/caja/movimientos",
                    Json{{"cobradorId", "u-cobrador"},
                         {"tipo", "ajuste"},
                         {"monto", -5000},
                         {"nota", "Billete falso"}})
                  .status,
              201);
    // The ajuste is added after the closing, and the stored esperado does not follow it.
    EXPECT_EQ(hoy()["cierre"]["esperado"].get<std::int64_t>(), debe) << "the closing keeps what it saved";
    const std::string id = cierre.body["id"];
    // A redo with the same count recomputes esperado from the current movements, debe - 5000, so
    // the difference becomes 0. After that no closing is left pending.
    const Respuesta rehecho = pedir(dueno, "POST", "/cierres/" + id + "/rehacer",
                                    Json{{"contado", debe - 5000}, {"motivo", "Billete falso"}});
    ASSERT_EQ(rehecho.status, 200);
    EXPECT_EQ(rehecho.body["diferencia"], 0);
    EXPECT_EQ(hoy()["cierre"]["esperado"].get<std::int64_t>(), debe - 5000);
    EXPECT_TRUE(pedir(dueno, "GET", "/cierres/pendientes").body.empty());
}

TEST_F(DineroTest, TheOwnersClosingAndSalariesFollowTheBase) {
    Json datos = pedir(dueno, "GET", "/capital/cierre").body;
    const Json& k = datos["capital"];
    // The owner's expected cash is aportes - prestado + cobrado - gastos - sueldos - retiros -
    // enCobradores, taken from the same response.
    EXPECT_EQ(datos["esperado"].get<std::int64_t>(),
              k["aportes"].get<std::int64_t>() - k["prestado"].get<std::int64_t>() +
                  k["cobrado"].get<std::int64_t>() - k["gastos"].get<std::int64_t>() -
                  k["sueldos"].get<std::int64_t>() - k["retiros"].get<std::int64_t>() -
                  datos["enCobradores"].get<std::int64_t>());
    const std::int64_t esperado = datos["esperado"];
    // Cash of esperado - 3000 plus 1000 in accounts gives a difference of -3000 + 1000 = -2000.
    const Json body{{"id", "cd-1"}, {"efectivo", esperado - 3000}, {"enCuentas", 1000}};
    EXPECT_EQ(pedir(dueno, "POST", "/capital/cierres", body).body["diferencia"], -2000);
    EXPECT_EQ(pedir(dueno, "POST", "/capital/cierres", body).status, 200)
        << "a repeated id stores nothing new";
    EXPECT_EQ(pedir(dueno, "GET", "/capital/cierre").body["cierres"].size(), 1u);

    // The first salary entry is read as the collector's. Before any payment it is pending and has
    // no last payment.
    Json sueldo = pedir(dueno, "GET", "/sueldos").body[0];
    EXPECT_EQ(sueldo["pendiente"], true);
    EXPECT_TRUE(sueldo["ultimo_pago"].is_null());
    const Json pago{{"id", "s-1"}, {"cobradorId", "u-cobrador"}, {"monto", 1300000}};
    // The first payment gets 201 and a repeat of id s-1 gets 200. Capital then shows 1300000 in
    // salaries, counted once, and the owner's esperado drops by exactly that amount.
    ASSERT_EQ(pedir(dueno, "POST", "/sueldos", pago).status, 201);
    ASSERT_EQ(pedir(dueno, "POST", "/sueldos", pago).status, 200);
    sueldo = pedir(dueno, "GET", "/sueldos").body[0];
    EXPECT_EQ(sueldo["ultimo_pago"], "2026-03-10");
    // The next payment date is one month after the last payment date.
    EXPECT_EQ(sueldo["proximo"], "2026-04-10");
    EXPECT_EQ(sueldo["pendiente"], false);
    EXPECT_EQ(pedir(dueno, "GET", "/capital").body["sueldos"], 1300000);
    EXPECT_EQ(pedir(dueno, "GET", "/capital/cierre").body["esperado"].get<std::int64_t>(),
              esperado - 1300000);
}

} // namespace
