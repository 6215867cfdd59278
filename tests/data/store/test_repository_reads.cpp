/*
 * Tests the repository's read side against a seeded store: the active-credit list with its order,
 * filters and set-aside credits, balances, the day's summary, the outbox queue, routes, client
 * search, payment history, and the estimated cash box and local capital. Each test seeds rows with
 * the fixture's cliente, credito and pago helpers or with raw SQL through exec. It then runs one
 * repository coroutine to completion with test::runTask and checks the result. ReadsTest adds a
 * three-credit seed, and CajaTest adds helpers for outbox rows and the stored day.
 */
#include "errors.h"
#include "repository_fixture.h"

#include <gmock/gmock.h>

#include "support/async_test.h"
#include <map>

using namespace tamarel;
using tamarel::testing::RepositoryTest;
using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

// Collects the ids of a list in the order given, so ElementsAre can check the repository's
// ordering directly.
std::vector<std::string> ids(const std::vector<CreditoItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) {
        out.push_back(i.id);
    }
    return out;
}

} // namespace

// Repository fixture with a shared seed of three identical credits, used by the tests where one
// credit is spoiled and the other two must still read normally.
class ReadsTest : public RepositoryTest {
protected:
    // Ana, Beto and Carla, each with a credit (k0, k1, k2) of 10 installments of 1000.
    void tresCreditos() {
        cliente("c0", "Ana");
        cliente("c1", "Beto");
        cliente("c2", "Carla");
        credito("k0", "c0", "2025-03-04", 10, 1000);
        credito("k1", "c1", "2025-03-04", 10, 1000);
        credito("k2", "c2", "2025-03-04", 10, 1000);
    }
};

// Today is 2025-03-10. Daily installments of 1000 start the day after the loan.
TEST_F(ReadsTest, ActiveCreditsAreSortedOverdueFirstByArrearsThenDueTodayThenByName) {
    // Names are chosen so the order by name depends on byte comparison: capitals, then lower case,
    // then a multi-byte accented letter.
    cliente("c1", "Beto");
    cliente("c2", "Ana");
    cliente("c3", "Zoe");
    cliente("c4", "\xC3\x81lvaro"); // Álvaro: an accented letter sorts after every unaccented one
    cliente("c5", "carla");         // lower case sorts after the unaccented capitals
    cliente("c6", "Dora");
    cliente("c7", "Bruno");
    credito("k-beto", "c1", "2025-03-04", 10, 1000);   // overdue since 03-05: 5 days
    credito("k-ana", "c2", "2025-03-04", 10, 1000);    // same arrears, name first
    credito("k-zoe", "c3", "2025-03-07", 10, 1000);    // overdue since 03-08: 2 days
    credito("k-alvaro", "c4", "2025-03-09", 10, 1000); // first installment due today
    credito("k-carla", "c5", "2025-03-09", 10, 1000);  // due today as well
    credito("k-bruno", "c7", "2025-03-09", 10, 1000);  // due today as well
    // Dora's 5000 paid on 03-09 covers the installments from 03-08 through 03-12, so none is owed
    // today and she sorts after everyone with something due.
    credito("k-dora", "c6", "2025-03-07", 10, 1000);   // paid ahead: nothing due today
    pago("p1", "k-dora", 5000, "2025-03-09");

    const CreditosActivos list = test::runTask(repo->creditosActivos());
    EXPECT_TRUE(list.sinEstado.empty());
    EXPECT_THAT(ids(list.items),
                ElementsAre("k-ana", "k-beto", "k-zoe", "k-bruno", "k-carla", "k-alvaro", "k-dora"));
    const CreditoItem& ana = list.items[0];
    EXPECT_EQ(ana.nombre, "Ana");
    // Capital and total are both 10 × 1000, because the helper's flat credit carries no interest
    // here.
    EXPECT_EQ(ana.capital, 10000);
    EXPECT_EQ(ana.total, 10000);
    EXPECT_EQ(ana.metodo, "flat");
    EXPECT_EQ(ana.fechaInicio, "2025-03-04");
    // The due date is the start plus 10 daily installments: 03-04 + 10 days = 03-14.
    EXPECT_EQ(ana.vence, "2025-03-14");
    // The installments of 03-05 through 03-09 are unpaid, which gives 5 days.
    EXPECT_EQ(ana.status.daysInArrears, 5);
}

TEST_F(ReadsTest, ActiveCreditsLeaveOutOtherStatesMissingClientsAndRoutesWithACollector) {
    // r1 has a collector and r2 has none; both are active, so only the collector decides whether a
    // credit counts as free.
    exec("INSERT INTO rutas (id, nombre, cobrador_id, activo) VALUES ('r1', 'Centro', 'u1', 1), "
         "('r2', 'Norte', NULL, 1)");
    cliente("c1", "Con cobrador", "'r1'");
    cliente("c2", "Ruta libre", "'r2'");
    cliente("c3", "Sin ruta");
    credito("k1", "c1", "2025-03-09", 5, 1000);
    credito("k2", "c2", "2025-03-09", 5, 1000);
    credito("k3", "c3", "2025-03-09", 5, 1000);
    // k4 shares the client with k3 but is in state renovado, so it must not appear in any list.
    credito("k4", "c3", "2025-03-09", 5, 1000, "renovado");
    // k5 points at a client that does not exist, so the list must drop it.
    credito("k5", "sin-cliente", "2025-03-09", 5, 1000);
    // Stored NULLs for method and rate must still produce a readable item, read back as "flat" and
    // 0 below.
    exec("UPDATE creditos SET metodo = NULL, tasa_bps = NULL WHERE id = 'k3'");

    // Without the flag, credits on a route with a collector are listed; only the renewed credit
    // and the one with no client are dropped.
    EXPECT_THAT(ids(test::runTask(repo->creditosActivos()).items), ElementsAre("k1", "k2", "k3"));
    // With the flag set, k1 on the collector's route r1 is dropped, while k2 on the free route and
    // k3 with no route stay.
    const CreditosActivos libres = test::runTask(repo->creditosActivos(true));
    EXPECT_THAT(ids(libres.items), ElementsAre("k2", "k3"));
    EXPECT_EQ(libres.items[1].metodo, "flat");
    EXPECT_EQ(libres.items[1].tasaBps, 0);

    // A single read of a credit that is not active yields no item rather than an error.
    EXPECT_EQ(test::runTask(repo->credito("k4")), std::nullopt);
    EXPECT_EQ(test::runTask(repo->credito("k1"))->nombre, "Con cobrador");
}

TEST_F(ReadsTest, EachListedCreditGetsItsOwnRowsWhenUnlistedCreditsSitBetweenThem) {
    // In id order the listed credits alternate with a renewed one and one of a route with a
    // collector; each has its own plan, payments and adjustment.
    exec("INSERT INTO rutas (id, nombre, cobrador_id, activo) VALUES ('r1', 'Centro', 'u1', 1)");
    cliente("c1", "Ana");
    cliente("c2", "Beto", "'r1'");
    // Ids a through e make the unlisted b (renewed) and d (route with a collector) fall between
    // listed ones. Each credit's plan, payments and adjustments must not leak into its
    // neighbour's.
    credito("a", "c1", "2025-03-04", 10, 1000);
    credito("b", "c1", "2025-03-01", 8, 700, "renovado");
    credito("c", "c1", "2025-03-06", 6, 500);
    credito("d", "c2", "2025-03-02", 9, 900);
    credito("e", "c1", "2025-03-08", 4, 300);
    pago("pa", "a", 2500, "2025-03-05");
    pago("pb", "b", 700, "2025-03-02");
    pago("pd", "d", 900, "2025-03-03");
    pago("pe", "e", 300, "2025-03-09");
    exec("INSERT INTO ajustes (id, credito_id, fecha, delta, orden, tipo) VALUES "
         "('x1', 'b', '2025-03-05', 100, 1, 'total'), ('x2', 'd', '2025-03-05', 100, 1, 'total'), "
         "('x3', 'c', '2025-03-08', -500, 1, 'total')");

    const CreditosActivos list = test::runTask(repo->creditosActivos(true));
    ASSERT_THAT(ids(list.items), ElementsAre("a", "c", "e"));
    const std::map<std::string, std::pair<std::int64_t, std::string>> expected = {
        {"a", {7500, "2025-03-14"}}, {"c", {2500, "2025-03-12"}}, {"e", {900, "2025-03-12"}}};
    for (const CreditoItem& item : list.items) {
        SCOPED_TRACE(item.id);
        EXPECT_EQ(item.status.balance, expected.at(item.id).first);
        EXPECT_EQ(item.vence, expected.at(item.id).second);
        // The single-credit balance must agree with the figure computed for the list.
        EXPECT_EQ(test::runTask(repo->saldo(item.id)), item.status.balance);
    }
}

// The engine rejects k2, so it goes into sinEstado with the client's name and the engine's
// message, and the rest of the list is still built.
TEST_F(ReadsTest, ACreditTheEngineRefusesIsSetAsideAndTheRestIsListed) {
    cliente("c1", "Ana");
    cliente("c2", "Beto");
    credito("k1", "c1", "2025-03-09", 5, 1000);
    credito("k2", "c2", "2025-03-09", 5, 1000);
    // A capital-only adjustment is valid only for interest-only or frozen credits.
    exec("INSERT INTO ajustes (id, credito_id, fecha, delta, orden, tipo) VALUES "
         "('a1', 'k2', '2025-03-09', -500, 1, 'capital')");

    const CreditosActivos list = test::runTask(repo->creditosActivos());
    EXPECT_THAT(ids(list.items), ElementsAre("k1"));
    ASSERT_EQ(list.sinEstado.size(), 1u);
    EXPECT_EQ(list.sinEstado[0].id, "k2");
    EXPECT_EQ(list.sinEstado[0].nombre, "Beto");
    // The message the engine gives for the rejected capital adjustment is passed through unchanged
    // as the reason.
    EXPECT_EQ(list.sinEstado[0].motivo,
              "Solo se puede cambiar el capital o el interés de un préstamo quieto.");
    // Unlike the list, a read of a single rejected credit raises the error instead of setting it
    // aside.
    EXPECT_THROW(test::runTask(repo->credito("k2")), std::exception);
}

TEST_F(ReadsTest, AdjustmentsOfOneDayAndOrdenApplyByIdWhateverTheirStoredOrder) {
    // Four installments of 1000 from 03-09; on 03-09 the debt goes to 0 ("a1") and then up by 600
    // ("a2"), which falls due as one new installment that day: 600 overdue today.
    for (const char* values :
         {"('a1', 'k1', '2025-03-09', -4000, 1, 'total'), ('a2', 'k1', '2025-03-09', 600, 1, "
          "'total')",
          "('a2', 'k1', '2025-03-09', 600, 1, 'total'), ('a1', 'k1', '2025-03-09', -4000, 1, "
          "'total')"}) {
        SCOPED_TRACE(values);
        // Each round starts from empty tables so the second row order is tested alone.
        exec("DELETE FROM creditos");
        exec("DELETE FROM cuotas");
        exec("DELETE FROM ajustes");
        cliente("c1", "Ana");
        credito("k1", "c1", "2025-03-08", 4, 1000);
        exec(std::string("INSERT INTO ajustes (id, credito_id, fecha, delta, orden, tipo) VALUES ") + values);
        const std::optional<CreditoItem> item = test::runTask(repo->credito("k1"));
        ASSERT_TRUE(item);
        // Four planned installments plus the one the 600 increase creates on 03-09.
        ASSERT_EQ(item->status.installments.size(), 5u);
        EXPECT_EQ(item->status.installments[4].installment.valor, 600);
        EXPECT_EQ(item->status.overdueAmount, 600);
        EXPECT_EQ(test::runTask(repo->saldo("k1")), 600);
        // Clients are cleared last so the next round can create c1 again.
        exec("DELETE FROM clientes");
    }
}

TEST_F(ReadsTest, SaldoIsTheBalanceAsOfToday) {
    cliente("c1", "Ana");
    credito("k1", "c1", "2025-03-04", 10, 1000);
    pago("p1", "k1", 2500, "2025-03-05");
    // The sixth argument marks the payment annulled.
    pago("p2", "k1", 1000, "2025-03-06", 1); // annulled
    pago("p3", "k1", 1000, "2025-03-11");    // after today
    // Only p1 counts: 10000 − 2500 = 7500. The annulled p2 and the future p3 are ignored. An
    // unknown credit gives 0 rather than an error.
    EXPECT_EQ(test::runTask(repo->saldo("k1")), 7500);
    EXPECT_EQ(test::runTask(repo->saldo("nada")), 0);
}

TEST_F(ReadsTest, ResumenHoyCountsTodaysPaymentsStoredInstallmentsAndClientsToVisit) {
    cliente("c1", "Ana");
    cliente("c2", "Beto");
    cliente("c3", "Carla");
    credito("k1", "c1", "2025-03-09", 5, 1000);            // 1000 due today
    credito("k2", "c2", "2025-03-08", 5, 700);             // 700 overdue + 700 today
    credito("k3", "c3", "2025-03-09", 5, 300, "pagado");   // counts in the expectation only
    credito("k4", "c3", "2025-03-09", 5, 999, "renovado"); // counts nowhere
    pago("p1", "k1", 1000, "2025-03-10");
    // This payment is annulled, so it adds nothing to what was collected today.
    pago("p2", "k2", 400, "2025-03-10", 1);
    pago("p3", "k2", 200, "2025-03-09");

    // The summary works from the list the caller already has, not from a fresh read.
    const auto items = test::runTask(repo->creditosActivos()).items;
    const ResumenDia resumen = test::runTask(repo->resumenHoy(items));
    // Only p1 is dated today and not annulled. p3 is from yesterday and p2 is annulled.
    EXPECT_EQ(resumen.cobrado, 1000);
    // The expectation adds each installment due today: k1's 1000, k2's 700 (not its overdue one)
    // and the paid k3's 300. k4 is renewed and left out.
    EXPECT_EQ(resumen.esperado, 1000 + 700 + 300);
    // k1 is covered by today's payment, so only k2's client, who still owes, is left to visit.
    EXPECT_EQ(resumen.clientes, 1); // k1 is paid for today

    // An empty list yields no clients to visit.
    const ResumenDia vacio = test::runTask(repo->resumenHoy({}));
    EXPECT_EQ(vacio.clientes, 0);
}

TEST_F(ReadsTest, InstallmentsAfterMaturityAddToTheExpectationAndAreMarked) {
    // Flat 1000 at 2000 bps, 4 daily installments Monday to Saturday from Monday 2025-03-03: the
    // plan ends 03-07 and every collection day after that adds 50 of interest.
    cliente("c1", "Ana");
    exec("INSERT INTO creditos (id, cliente_id, capital, metodo, tasa_bps, num_cuotas, frecuencia, "
         "fecha_inicio, "
         "total, interes_total, estado, dias_cobro, salta_festivos) VALUES ('k1', 'c1', 1000, 'flat', 2000, "
         "4, "
         "'daily', '2025-03-03', 1200, 200, 'activo', '1,2,3,4,5,6', 0)");
    // Installment k falls on 03-(3+k), so the plan runs 03-04 through 03-07 with 250 + 50 = 300
    // each.
    for (int k = 1; k <= 4; ++k) {
        exec("INSERT INTO cuotas VALUES ('k1', " + std::to_string(k) + ", '2025-03-0" +
             std::to_string(3 + k) + "', 250, 50, 300)");
    }
    const auto items = test::runTask(repo->creditosActivos()).items;
    ASSERT_EQ(items.size(), 1u);
    // The list keeps only the day's installment; the credit's own read has the whole plan.
    ASSERT_EQ(items[0].status.installments.size(), 1u);
    // The one installment kept for today, 03-10, lies past the plan's end.
    EXPECT_TRUE(items[0].esPorVencimiento(items[0].status.installments[0]));
    // Only the interest of the after-maturity installment is expected today, not a full
    // installment.
    EXPECT_EQ(test::runTask(repo->resumenHoy(items)).esperado, 50);

    const std::optional<CreditoItem> item = test::runTask(repo->credito("k1"));
    ASSERT_TRUE(item);
    // The four stored installments plus the two generated on collection days after maturity;
    // Sunday 03-09 is not a collection day.
    ASSERT_EQ(item->status.installments.size(), 6u);
    const InstallmentStatus& last = item->status.installments.back();
    EXPECT_EQ(last.installment.fecha, "2025-03-10");
    EXPECT_TRUE(item->esPorVencimiento(last));
    EXPECT_FALSE(item->esPorVencimiento(item->status.installments.front()));
    EXPECT_EQ(item->interesPorVencimiento(), std::make_pair(std::int64_t{100}, 2)); // 03-08 and 03-10
    // Extending the plan in the full read must not change the balance the list reports.
    EXPECT_EQ(item->status.balance, items[0].status.balance);
}

TEST_F(ReadsTest, AnInterestOnlyCreditsInterestDueTodayIsExpected) {
    // 1,000,000 at 1000 bps a month from 2025-02-10: its first month's interest falls due today and
    // exists only in the engine's output, since such a credit has no stored installments.
    cliente("c1", "Ana");
    exec("INSERT INTO creditos (id, cliente_id, capital, metodo, tasa_bps, num_cuotas, frecuencia, "
         "fecha_inicio, total, interes_total, estado) VALUES ('k1', 'c1', 1000000, 'quieto', 1000, 1, "
         "'monthly', '2025-02-10', 1000000, 0, 'activo')");
    const auto items = test::runTask(repo->creditosActivos()).items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].esQuieto());
    // An interest-only credit has no due date.
    EXPECT_EQ(items[0].vence, std::nullopt);
    const ResumenDia resumen = test::runTask(repo->resumenHoy(items));
    // 1000 bps is 10 %, and 10 % of 1,000,000 is 100,000 of interest due today.
    EXPECT_EQ(resumen.esperado, 100000);
    // The interest due today makes its client one to visit.
    EXPECT_EQ(resumen.clientes, 1);
}

TEST_F(ReadsTest, AStoredFreezeDateCountsInTheListAndInTheBalance) {
    // Flat 1000 at 2000 bps in 4 daily installments of 250 + 50, frozen from 03-05: the interest of
    // the two installments due after the freeze is no longer owed.
    cliente("c1", "Ana");
    exec("INSERT INTO creditos (id, cliente_id, capital, metodo, tasa_bps, num_cuotas, frecuencia, "
         "fecha_inicio, total, interes_total, estado, congelado_desde) VALUES ('k1', 'c1', 1000, 'flat', "
         "2000, 4, 'daily', '2025-03-03', 1200, 200, 'activo', '2025-03-05')");
    for (int k = 1; k <= 4; ++k) {
        exec("INSERT INTO cuotas VALUES ('k1', " + std::to_string(k) + ", '2025-03-0" +
             std::to_string(3 + k) + "', 250, 50, 300)");
    }
    const auto items = test::runTask(repo->creditosActivos()).items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].status.frozenSince, "2025-03-05");
    // 1200 − 2 × 50 of interest on the installments of 03-06 and 03-07 = 1100, in the list and in
    // saldo alike.
    EXPECT_EQ(items[0].status.balance, 1100);
    EXPECT_EQ(test::runTask(repo->saldo("k1")), 1100);
}

TEST_F(ReadsTest, PendientesPutsRefusedRowsFirstThenOldestFirst) {
    exec("INSERT INTO outbox (id, tipo, ruta, payload, creado_en, estado, ultimo_error, intentos) VALUES "
         "('o1', 'pago', '/pagos', '{}', '2025-03-10T12:00:00.000Z', 'pendiente', NULL, 0), "
         "('o2', 'gasto', '/gastos', '{}', '2025-03-10T11:00:00.000Z', 'pendiente', NULL, 0), "
         "('o3', 'cliente', '/clientes', '{}', '2025-03-10T13:00:00.000Z', 'error', 'Duplicado', 2)");
    const auto rows = test::runTask(repo->pendientes());
    ASSERT_EQ(rows.size(), 3u);
    // The error row comes first although it was created last; the pending ones then follow by
    // creation time, 11:00 before 12:00.
    EXPECT_EQ(rows[0].id, "o3");
    EXPECT_EQ(rows[0].ultimoError, "Duplicado");
    EXPECT_EQ(rows[0].intentos, 2);
    EXPECT_EQ(rows[1].id, "o2");
    EXPECT_EQ(rows[2].id, "o1");
    // A NULL last error reads as nullopt, not as an empty string.
    EXPECT_EQ(rows[2].ultimoError, std::nullopt);
}

// The queue shows the entries in the order they are sent: by the instant each was made, whatever
// its text, and never before the entry it refers to.
TEST_F(ReadsTest, PendientesListsEachGroupInSendingOrder) {
    exec("INSERT INTO outbox (id, tipo, ruta, payload, creado_en, estado) VALUES "
         "('medio', 'gasto', '/gastos', '{}', '2025-03-10T12:00:00.500Z', 'pendiente'), "
         "('primero', 'gasto', '/gastos', '{}', '2025-03-10T12:00:00Z', 'pendiente'), "
         "('bogota', 'gasto', '/gastos', '{}', '2025-03-10T07:00:00.250-05:00', 'pendiente'), "
         "('pago-ayer', 'pago', '/pagos', '{\"creditoId\":\"k-hoy\"}', '2025-03-09T17:00:00.000Z', "
         "'pendiente'), "
         "('k-hoy', 'credito', '/creditos', '{\"clienteId\":\"c-hoy\"}', '2025-03-10T12:00:00.400Z', "
         "'pendiente'), "
         "('c-hoy', 'cliente', '/clientes', '{}', '2025-03-10T12:00:00.300Z', 'pendiente'), "
         "('e2', 'gasto', '/gastos', '{}', '2025-03-10T09:00:00.900Z', 'error'), "
         "('e1', 'gasto', '/gastos', '{}', '2025-03-10T09:00:00Z', 'error')");
    std::vector<std::string> orden;
    for (const OutboxEntry& e : test::runTask(repo->pendientes())) {
        orden.push_back(e.id);
    }
    // e1 comes before e2 by instant. Among the pending rows, bogota's −05:00 offset makes it
    // 12:00:00.250Z, after primero's 12:00:00Z. c-hoy precedes k-hoy, which names it, and
    // pago-ayer waits for k-hoy, which it names, though it was created a day earlier. medio is
    // last.
    EXPECT_THAT(orden, ElementsAre("e1", "e2", "primero", "bogota", "c-hoy", "k-hoy", "pago-ayer", "medio"));
}

TEST_F(ReadsTest, RutasListsActiveRoutesByNameAndCanAskForFreeOnes) {
    exec("INSERT INTO rutas (id, nombre, cobrador_id, activo) VALUES ('r1', 'Sur', NULL, 1), "
         "('r2', 'Centro', 'u1', 1), ('r3', 'Alto', NULL, 0), ('r4', 'Norte', NULL, 1)");
    std::vector<std::string> all, free;
    for (const auto& r : test::runTask(repo->rutas())) {
        all.push_back(r.nombre);
    }
    for (const auto& r : test::runTask(repo->rutas(true))) {
        free.push_back(r.nombre);
    }
    // The inactive Alto is never listed, and the names come out in alphabetical order.
    EXPECT_THAT(all, ElementsAre("Centro", "Norte", "Sur"));
    // Centro has a collector, so it is not free.
    EXPECT_THAT(free, ElementsAre("Norte", "Sur"));
}

TEST_F(ReadsTest, ClientSearchMatchesNameLiterallyOrExactDocument) {
    exec("INSERT INTO clientes (id, nombre, documento, activo) VALUES "
         "('c1', 'Ana Pérez', '1020', 1), ('c2', 'ANALIA', NULL, 1), ('c3', 'Beto 100%', '77', 1), "
         "('c4', 'Beto 1000', NULL, 1), ('c5', 'Carla_x', NULL, 1), ('c6', 'CarlaZx', NULL, 1), "
         "('c7', 'Dora \\ luz', NULL, 1), ('c8', 'Ana inactiva', NULL, 0)");
    struct Case {
        std::string texto;
        std::vector<std::string> nombres;
    };
    const std::vector<Case> cases = {
        {"ana", {"ANALIA", "Ana Pérez"}},
        {"100%", {"Beto 100%"}},
        {"a_x", {"Carla_x"}},
        {"\\", {"Dora \\ luz"}},
        {"1020", {"Ana Pérez"}},
        {"102", {}}, // the document must be equal, not contained
        {"' OR 1=1 --", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const auto& cl : test::runTask(repo->clientes(c.texto))) {
            got.push_back(cl.nombre);
        }
        EXPECT_EQ(got, c.nombres) << c.texto;
    }
    // An empty text lists every active client: seven of the eight.
    EXPECT_EQ(test::runTask(repo->clientes("")).size(), 7u);
    // A pasted text far longer than any name is cut, not refused by SQLite.
    EXPECT_TRUE(test::runTask(repo->clientes(std::string(100000, 'a'))).empty());
}

TEST_F(ReadsTest, ClientSearchStopsAt300Rows) {
    onDb(*db, [](SQLite::Database& d) {
        SQLite::Statement q(d, "INSERT INTO clientes (id, nombre, activo) VALUES (?, ?, 1)");
        for (int i = 0; i < 320; ++i) {
            // The prepared statement is reset before each new set of bindings so it can run again.
            q.reset();
            q.bind(1, "c" + std::to_string(i));
            q.bind(2, "Cliente " + std::to_string(1000 + i));
            q.exec();
        }
    });
    // All 320 names contain "Cliente", so both the empty search and the word search hit the 300
    // cap.
    EXPECT_EQ(test::runTask(repo->clientes("")).size(), 300u);
    EXPECT_EQ(test::runTask(repo->clientes("Cliente")).size(), 300u);
}

TEST_F(ReadsTest, PagosAreNewestFirstWithTheirFlags) {
    cliente("c1", "Ana");
    credito("k1", "c1", "2025-03-04", 10, 1000);
    pago("p1", "k1", 1000, "2025-03-05");
    pago("p2", "k1", 2000, "2025-03-07", 1);
    pago("p3", "k1", 3000, "2025-03-06");
    exec("UPDATE pagos SET sincronizado = 1 WHERE id = 'p3'");
    const auto pagos = test::runTask(repo->pagos("k1"));
    ASSERT_EQ(pagos.size(), 3u);
    // Newest first: p2 of 03-07, even though it is annulled.
    EXPECT_EQ(pagos[0].monto, 2000);
    EXPECT_TRUE(pagos[0].anulado);
    EXPECT_EQ(pagos[1].monto, 3000);
    // The synced flag set by hand on p3 is read back.
    EXPECT_TRUE(pagos[1].sincronizado);
    // The helper's payment for 03-05 reads back with this timestamp and cash as its means.
    EXPECT_EQ(pagos[2].pagadoEn, "2025-03-05T15:00:00.000Z");
    EXPECT_EQ(pagos[2].medio, "efectivo");
}

// Newest first by the instant: as texts, "…:00Z" sorts after "…:00.500Z" of the same second and an
// offset sorts by its local hour.
TEST_F(ReadsTest, PagosAreNewestFirstByTheirInstant) {
    cliente("c1", "Ana");
    credito("k1", "c1", "2025-03-04", 10, 1000);
    for (const auto& [monto, pagadoEn] :
         {std::pair{1, "2025-03-07T15:00:00Z"}, std::pair{2, "2025-03-07T15:00:00.500Z"},
          std::pair{3, "2025-03-07T15:00:00.250000Z"}, std::pair{4, "2025-03-07T10:00:00.750-05:00"},
          std::pair{5, "ayer"}, std::pair{6, "2025-03-07T15:00:00.000Z"}}) {
        exec("INSERT INTO pagos (id, credito_id, monto, medio, pagado_en, fecha) VALUES ('p" +
             std::to_string(monto) + "', 'k1', " + std::to_string(monto) + ", 'efectivo', '" + pagadoEn +
             "', '2025-03-07')");
    }
    std::vector<std::int64_t> montos;
    for (const PagoLocal& p : test::runTask(repo->pagos("k1"))) {
        montos.push_back(p.monto);
    }
    // 6 and 1 are the same instant: the one stored last comes first. A time that cannot be read last.
    EXPECT_THAT(montos, ElementsAre(4, 2, 3, 6, 1, 5));
}

// The balance of each listed credit, by id.
static std::map<std::string, std::int64_t> saldosDe(const CreditosActivos& list) {
    std::map<std::string, std::int64_t> saldos;
    for (const CreditoItem& item : list.items)
        saldos[item.id] = item.status.balance;
    return saldos;
}

// SQLite would clamp a real to the 64-bit limits and read a text by its leading digits: a stored
// amount that is not an integer is refused, never read as another figure (a paid credit, $ 4). In
// the list of the day it sets aside its credit alone.
TEST_F(ReadsTest, AStoredAmountThatIsNoIntegerIsRefused) {
    tresCreditos();
    pago("p0", "k0", 1000, "2025-03-05");
    pago("p2", "k2", 2000, "2025-03-05");
    // Each value is a real past the 64-bit range, a fraction, text or a blob: none is an integer.
    for (const char* valor : {"1e300", "9223372036854775808.0", "5000.5", "'4 000'", "'abc'", "X'00'"}) {
        SCOPED_TRACE(valor);
        // The unreadable payment sits between two readable ones of its credit.
        exec("DELETE FROM pagos WHERE credito_id = 'k1'");
        pago("p1a", "k1", 1000, "2025-03-05");
        exec(std::string("INSERT INTO pagos (id, credito_id, monto, medio, pagado_en, fecha) VALUES ('p1b', "
                         "'k1', ") +
             valor + ", 'efectivo', '2025-03-10T15:00:00.000Z', '2025-03-10')");
        pago("p1c", "k1", 500, "2025-03-06");
        // Each single-credit read and today's collection total must raise RecordTypeError instead
        // of a wrong figure.
        EXPECT_THROW(test::runTask(repo->saldo("k1")), RecordTypeError);
        EXPECT_THROW(test::runTask(repo->credito("k1")), RecordTypeError);
        EXPECT_THROW(test::runTask(repo->cobrosGuardadosHoy()), RecordTypeError);
        EXPECT_THROW(test::runTask(repo->pagos("k1")), RecordTypeError);

        const CreditosActivos list = test::runTask(repo->creditosActivos());
        // k0: 10000 − 1000 = 9000; k2: 10000 − 2000 = 8000, unaffected by k1's bad row.
        EXPECT_THAT(saldosDe(list), ElementsAre(Pair("k0", 9000), Pair("k2", 8000)));
        ASSERT_EQ(list.sinEstado.size(), 1u);
        EXPECT_EQ(list.sinEstado[0].id, "k1");
        EXPECT_EQ(list.sinEstado[0].nombre, "Beto");
        // The set-aside entry keeps the original exception, so the caller can rethrow it with its
        // type.
        EXPECT_THROW(std::rethrow_exception(list.sinEstado[0].error), RecordTypeError);
    }
    exec("UPDATE pagos SET monto = 4000 WHERE id = 'p1b'");
    // Once p1b holds 4000, k1 reads again: 10000 − 1000 − 4000 − 500 = 4500.
    EXPECT_EQ(test::runTask(repo->saldo("k1")), 4500);
    // p1b is the only payment dated today.
    EXPECT_EQ(test::runTask(repo->cobrosGuardadosHoy()).cobrado, 4000);
    // p1b is the newest payment, so it heads the list.
    EXPECT_EQ(test::runTask(repo->pagos("k1")).front().monto, 4000);
    EXPECT_EQ(test::runTask(repo->creditosActivos()).items.size(), 3u);
}

// Whichever stored row of a credit cannot be read, that credit alone is set aside, the credits
// after it get their own rows, and the day's expectation leaves out its readable installment of
// today, found past the unreadable row.
TEST_F(ReadsTest, AnUnreadableStoredRowSetsAsideItsCreditAlone) {
    struct Caso {
        const char* fila;
        const char* sql;
    };
    // Each case spoils one kind of stored row of k1: an installment, a payment, an adjustment, or
    // the credit itself.
    const Caso casos[] = {
        {"cuota", "UPDATE cuotas SET valor = 1000.5 WHERE credito_id = 'k1' AND numero = 3"},
        {"pago", "UPDATE pagos SET monto = 'abc' WHERE id = 'p1'"},
        {"ajuste", "INSERT INTO ajustes (id, credito_id, fecha, delta, orden, tipo) VALUES "
                   "('x1', 'k1', '2025-03-05', 1e300, 1, 'total')"},
        {"credito", "UPDATE creditos SET capital = 5000.5 WHERE id = 'k1'"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.fila);
        // All tables are emptied so each case starts from the same seed.
        exec("DELETE FROM clientes; DELETE FROM creditos; DELETE FROM cuotas; DELETE FROM pagos; "
             "DELETE FROM ajustes");
        tresCreditos();
        pago("p1", "k1", 1000, "2025-03-05");
        pago("p2", "k2", 2000, "2025-03-05");
        exec(c.sql);

        const CreditosActivos list = test::runTask(repo->creditosActivos());
        // k0 has no payment, so 10000; k2 has 10000 − 2000 = 8000; k1 is absent in every case.
        EXPECT_THAT(saldosDe(list), ElementsAre(Pair("k0", 10000), Pair("k2", 8000)));
        ASSERT_EQ(list.sinEstado.size(), 1u);
        EXPECT_EQ(list.sinEstado[0].id, "k1");
        // The set-aside credit still reports its 1000 installment due today, read past the broken
        // row.
        EXPECT_EQ(list.sinEstado[0].cuotasHoy, 1000);
        EXPECT_EQ(test::runTask(repo->resumenHoy(list.items, list.sinEstado)).esperado, 2000);
    }
}

// Repository fixture that writes raw outbox rows and stored days for the cash-box and capital
// reads.
class CajaTest : public RepositoryTest {
protected:
    // Inserts an outbox row with a fixed route. The hour in creado_en is "1" followed by the id,
    // so id "3" gives 13:00 and the ids set the creation order.
    void pending(const std::string& id, const std::string& tipo, const std::string& payload,
                 const std::string& estado = "pendiente") {
        onDb(*db, [=](SQLite::Database& d) {
            SQLite::Statement q(d, "INSERT INTO outbox (id, tipo, ruta, payload, creado_en, estado) "
                                   "VALUES (?, ?, '/x', ?, ?, ?)");
            q.bind(1, id);
            q.bind(2, tipo);
            q.bind(3, payload);
            q.bind(4, "2025-03-10T1" + id + ":00:00.000Z");
            q.bind(5, estado);
            q.exec();
        });
    }
    void seedOutbox() {
        // Seven rows: a cash payment, a nequi payment, a new credit, a renewal, an expense, a
        // client and an expense that failed.
        pending("1", "pago", R"({"monto":5000,"medio":"efectivo"})");
        pending("2", "pago", R"({"monto":7000,"medio":"nequi"})");
        pending("3", "credito", R"({"capital":100000})");
        pending("4", "credito", R"({"capital":50000,"renovacion":{"saldoAnterior":20000}})");
        pending("5", "gasto", R"({"categoria":"Gasolina","monto":8000})");
        pending("6", "cliente", R"({"nombre":"Ana"})");
        pending("7", "gasto", R"({"categoria":"Rechazado","monto":999})", "error");
    }
};

TEST_F(CajaTest, EstimatedBoxAddsPendingCashEffectsToTodaysServerFigure) {
    // The stored day is today's, so its server figure, movements and closing are used.
    test::runTask(db->setMeta("caja", R"({"fecha":"2025-03-10","saldoInicial":1000,"saldoFinal":60000,
        "movimientos":[{"id":"m1","tipo":"base","monto":59000}],"cierre":null})"));
    seedOutbox();
    const CajaEstimada caja = test::runTask(repo->cajaEstimada());
    EXPECT_EQ(caja.saldoFinal, 60000);
    // Only the cash payment adds. The new credit subtracts 100000; the renewal subtracts 50000 −
    // 20000 previous balance = 30000; the expense subtracts 8000. The nequi payment, the client
    // and the failed row add nothing.
    EXPECT_EQ(caja.pendiente, 5000 - 100000 - 30000 - 8000);
    EXPECT_THAT(caja.movimientosLocales,
                ElementsAre(Pair("Cobro en efectivo", 5000), Pair("Préstamo", -100000),
                            Pair("Renovación", -30000), Pair("Gasto: Gasolina", -8000)));
    ASSERT_EQ(caja.movimientos.size(), 1u);
    // Server movements are passed through as JSON without decoding.
    EXPECT_EQ(caja.movimientos[0]["id"], "m1");
    EXPECT_FALSE(caja.cierre.has_value());
}

TEST_F(CajaTest, ACachedDayOfYesterdayGivesNoServerFigureButStillCountsPendingRows) {
    // The stored day is from yesterday, so its figure, movements and closing must all be ignored.
    test::runTask(db->setMeta("caja", R"({"fecha":"2025-03-09","saldoInicial":0,"saldoFinal":60000,
        "movimientos":[{"id":"m1"}],"cierre":{"id":"z"}})"));
    pending("1", "pago", R"({"monto":5000,"medio":"efectivo"})");
    const CajaEstimada caja = test::runTask(repo->cajaEstimada());
    EXPECT_EQ(caja.saldoFinal, std::nullopt);
    EXPECT_TRUE(caja.movimientos.empty());
    EXPECT_FALSE(caja.cierre.has_value());
    // Unsent rows count no matter which day is cached.
    EXPECT_EQ(caja.pendiente, 5000);
}

TEST_F(CajaTest, TodaysClosingAndAnEmptyStore) {
    // With no stored day and no outbox rows, there is no figure and nothing pending.
    const CajaEstimada vacia = test::runTask(repo->cajaEstimada());
    EXPECT_EQ(vacia.saldoFinal, std::nullopt);
    EXPECT_EQ(vacia.pendiente, 0);
    EXPECT_TRUE(vacia.movimientosLocales.empty());

    test::runTask(db->setMeta(
        "caja",
        R"({"fecha":"2025-03-10","saldoFinal":-5.0,"cierre":{"id":"z","esperado":-5,"contado":0,"diferencia":5}})"));
    const CajaEstimada caja = test::runTask(repo->cajaEstimada());
    // -5.0 is a whole number, so it is read as -5.
    EXPECT_EQ(caja.saldoFinal, -5);
    EXPECT_TRUE(caja.movimientos.empty());
    ASSERT_TRUE(caja.cierre.has_value());
    EXPECT_EQ((*caja.cierre)["esperado"], -5);
    // A readable day leaves fallaDia empty.
    EXPECT_FALSE(caja.fallaDia);
}

// A day of today that cannot be read gives no figure, movements or closing, says why, and the
// unsent entries still count: a closing without its difference is not an exact one.
TEST_F(CajaTest, AnUnreadableDayIsRefusedAndThePendingEntriesStillCount) {
    pending("1", "pago", R"({"monto":5000,"medio":"efectivo"})");
    for (
        const char* dia : {
            R"({"fecha":"2025-03-10","saldoFinal":"mucho"})",
            R"({"fecha":"2025-03-10","saldoFinal":2500.5})",
            R"({"fecha":"2025-03-10"})",
            R"({"fecha":"2025-03-10","saldoFinal":5,"cierre":{"id":"z","esperado":5,"contado":0}})",
            R"({"fecha":"2025-03-10","saldoFinal":5,"cierre":{"esperado":5,"contado":0,"diferencia":-5000.5}})",
            R"({"fecha":"2025-03-10","saldoFinal":5,"movimientos":[3]})",
        }) {
        SCOPED_TRACE(dia);
        test::runTask(db->setMeta("caja", dia));
        const CajaEstimada caja = test::runTask(repo->cajaEstimada());
        ASSERT_TRUE(caja.fallaDia);
        // The refusal is kept as an exception so the cause can be shown.
        EXPECT_THROW(std::rethrow_exception(caja.fallaDia), RegistroInvalido);
        EXPECT_EQ(caja.saldoFinal, std::nullopt);
        EXPECT_FALSE(caja.cierre.has_value());
        EXPECT_EQ(caja.pendiente, 5000);
        // The pending cash payment still appears as one local movement.
        EXPECT_EQ(caja.movimientosLocales.size(), 1u);
    }
}

TEST_F(CajaTest, LocalCapitalIsNoneBeforeThePullAndCountsEveryPendingMovement) {
    seedOutbox();
    // No capital state has been stored yet, so there is no local figure.
    EXPECT_EQ(test::runTask(repo->capitalLocal()), std::nullopt);
    capital(R"({"configurado":true,"disponible":1000000})");
    const auto local = test::runTask(repo->capitalLocal());
    ASSERT_TRUE(local.has_value());
    EXPECT_TRUE(local->configurado);
    // The nequi payment raises the capital although it is not cash in the box.
    EXPECT_EQ(local->disponible, 1000000 + 5000 + 7000 - 100000 - 30000 - 8000);

    capital(R"({"configurado":"true","disponible":0})");
    // A string "true" is not a boolean, so it does not count as configured.
    EXPECT_FALSE(test::runTask(repo->capitalLocal())->configurado);

    // A whole amount written with a point is that amount; lending reads it as any other.
    capital(R"({"configurado":true,"disponible":5000.0})");
    EXPECT_EQ(test::runTask(repo->capitalLocal())->disponible, 5000 + 5000 + 7000 - 100000 - 30000 - 8000);
    capital(R"({"configurado":true,"disponible":5000.5})");
    // A fractional amount is refused with RecordTypeError rather than rounded.
    EXPECT_THROW(test::runTask(repo->capitalLocal()), RecordTypeError);
}
