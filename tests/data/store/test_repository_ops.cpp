/*
 * Exercises the repository's write operations (payments, clients, expenses, loans, renewals and
 * outbox retries) against the database the fixture sets up. Each test seeds rows through fixture
 * helpers, runs one or more repository tasks with test::runTask, then checks the stored columns
 * and the JSON payload queued in the outbox by reading them back with SQL. Refusals surface as
 * ArgumentError messages and must leave neither a domain row nor an outbox row behind. The
 * fixture's clock reads 2025-03-10T15:00:00.000Z, as the expected stamps show, so "today" is
 * 2025-03-10 throughout.
 */
#include "errors.h"
#include "repository_fixture.h"

#include "support/async_test.h"
#include <gmock/gmock.h>

using namespace tamarel;
using tamarel::testing::RepositoryTest;

namespace {

// The refusal's message, or "" when the call went through.
template <typename A> std::string refusal(A awaitable) {
    // Only ArgumentError is turned into a message; any other exception, such as SQLite::Exception
    // or ScheduleError, still propagates to the test.
    try {
        test::runTask(std::move(awaitable));
        return "";
    } catch (const ArgumentError& e) {
        return e.what();
    }
}

// Expected when no capital record has been stored locally at all, as opposed to one stored with
// configurado false.
constexpr const char* kSinSync =
    "Sincronice antes de prestar: el celular todavía no sabe si el dueño registró la base de capital.";

// Baseline flat loan: 20% interest (2000 bps) over 4 daily instalments on collection days 1
// through 6, no holiday skipping and a rounding unit of 1, starting by default on the fixture's
// today.
CreditTerms plan(std::int64_t capital, const std::string& inicio = "2025-03-10") {
    CreditTerms t;
    t.capital = capital;
    t.metodo = "flat";
    t.tasaBps = 2000;
    t.cuotas = 4;
    t.frecuencia = "daily";
    t.fechaInicio = inicio;
    t.diasCobro = {1, 2, 3, 4, 5, 6};
    t.saltaFestivos = false;
    t.unidadRedondeo = 1;
    return t;
}

// Interest-only variant of plan: only the method, the rate and a single collection day change, so
// the start date stays the fixture's today.
CreditTerms quieto(std::int64_t capital, std::int64_t tasa) {
    CreditTerms t = plan(capital);
    t.metodo = "quieto";
    t.tasaBps = tasa;
    t.diasCobro = {1};
    return t;
}

} // namespace

using OpsTest = RepositoryTest;

// validarFecha is called with an explicit today, so no clock is involved; the cases show yesterday
// and today pass, tomorrow fails, and the year boundary is handled in both directions.
TEST(ValidarFechaTest, OnlyDaysAfterTodayAreRefused) {
    struct Case {
        const char* fecha;
        bool refused;
    };
    for (const Case& c : {Case{"2025-03-09", false}, Case{"2025-03-10", false}, Case{"2025-03-11", true},
                          Case{"2024-12-31", false}, Case{"2026-01-01", true}}) {
        try {
            Repository::validarFecha(c.fecha, "2025-03-10");
            EXPECT_FALSE(c.refused) << c.fecha;
        } catch (const ArgumentError& e) {
            EXPECT_TRUE(c.refused) << c.fecha;
            EXPECT_STREQ(e.what(), "La fecha no puede ser futura.");
        }
    }
}

// Paying on today's date stamps the fixture's current instant; the trailing "00" in the row check
// is anulado and sincronizado both zero, and the outbox row starts with 0 attempts in pendiente.
// The balance drops from 10 × 1000 = 10000 to 7500.
TEST_F(OpsTest, PaymentOfTodayIsStoredWithItsOutboxRowAtTheCurrentTime) {
    cliente("c1", "Ana");
    credito("k1", "c1", "2025-03-04", 10, 1000);
    const std::string id = test::runTask(repo->registrarPago("k1", "2025-03-10", "efectivo", 2500, "u1"));
    EXPECT_EQ(payloadOf(id), R"({"id":")" + id +
                                 R"(","creditoId":"k1","monto":2500,"medio":"efectivo",)"
                                 R"("pagadoEn":"2025-03-10T15:00:00.000Z"})");
    EXPECT_EQ(text("SELECT cobrador_id || '|' || monto || '|' || medio || '|' || pagado_en || '|' || fecha "
                   "|| '|' || "
                   "anulado || sincronizado FROM pagos WHERE id = '" +
                   id + "'"),
              "u1|2500|efectivo|2025-03-10T15:00:00.000Z|2025-03-10|00");
    EXPECT_EQ(
        text("SELECT tipo || ruta || creado_en || intentos || estado FROM outbox WHERE id = '" + id + "'"),
        "pago/pagos2025-03-10T15:00:00.000Z0pendiente");
    EXPECT_EQ(test::runTask(repo->saldo("k1")), 7500);
}

// 17:00Z is 12:00 in Bogotá (UTC−5); the outbox row's creado_en carries the same stamp as the
// payment rather than the real time.
TEST_F(OpsTest, PaymentOfAPastDayIsTimedAtNoonInBogota) {
    cliente("c1", "Ana");
    credito("k1", "c1", "2025-03-04", 10, 1000);
    const std::string id = test::runTask(repo->registrarPago("k1", "2025-03-09", "nequi", 1000, "u1"));
    EXPECT_EQ(text("SELECT pagado_en FROM pagos WHERE id = '" + id + "'"), "2025-03-09T17:00:00.000Z");
    EXPECT_EQ(text("SELECT creado_en FROM outbox WHERE id = '" + id + "'"), "2025-03-09T17:00:00.000Z");
}

TEST_F(OpsTest, TodayIsTheBogotaDayOfTheSameInstantAsNow) {
    cliente("c1", "Ana");
    credito("k1", "c1", "2025-03-04", 10, 1000);
    capital(R"({"configurado":true,"disponible":5000000})");
    // A clock one millisecond before midnight in Bogotá that moves on at every read: the day an
    // operation checks against must be the day of the instant it stamps.
    QDateTime t;
    // Each clock read returns the current value and then advances it by one millisecond, so an
    // operation that read the clock twice would see two different instants.
    Repository ticking(*db, [&t] {
        const QDateTime out = t;
        t = t.addMSecs(1);
        return out;
    });
    // 04:59:59.999Z on the 11th is 23:59:59.999 on the 10th in Bogotá; one read later it is
    // already the 11th there.
    const QDateTime lastMs(QDate(2025, 3, 11), QTime(4, 59, 59, 999), Qt::UTC);
    t = lastMs;
    // If the future-date check used a second clock read, 2025-03-11 would already be today and the
    // payment would pass; the refusal shows the check and the stamp share one instant.
    EXPECT_EQ(refusal(ticking.registrarPago("k1", "2025-03-11", "efectivo", 100, "u1")),
              "La fecha no puede ser futura.");
    t = lastMs;
    EXPECT_EQ(refusal(ticking.prestar("c1", std::string("k1"), plan(50000, "2025-03-11"), "u1")),
              "La fecha no puede ser futura.");
    // Neither refused operation queued anything.
    EXPECT_EQ(count("SELECT count(*) FROM outbox"), 0);

    t = lastMs;
    // Dated the 10th, which is today for that instant, so it is stamped with the clock value
    // itself instead of noon.
    const std::string id = test::runTask(ticking.registrarPago("k1", "2025-03-10", "efectivo", 100, "u1"));
    EXPECT_EQ(text("SELECT pagado_en FROM pagos WHERE id = '" + id + "'"), "2025-03-11T04:59:59.999Z");
}

TEST_F(OpsTest, PaymentRefusalsComeInOrderAndWriteNothing) {
    cliente("c1", "Ana");
    // The fixture's comment reads the arguments as 10 instalments of 1000.
    credito("k1", "c1", "2025-03-04", 10, 1000); // balance 10000
    credito("k0", "c1", "2025-03-04", 1, 1000);
    pago("p0", "k0", 1000, "2025-03-05"); // balance 0
    struct Case {
        std::string credito, fecha;
        std::int64_t monto;
        std::string message;
    };
    // Each pair of neighbouring cases fixes the order of the checks: a future date wins over a
    // zero amount, a non-positive amount wins over a zero balance, an excess over the balance wins
    // over a date before the loan, and an unknown credit is refused as exceeding its balance.
    const std::vector<Case> cases = {
        {"k1", "2025-03-11", 0, "La fecha no puede ser futura."},
        {"k1", "2025-03-10", 0, "El monto debe ser mayor que cero."},
        {"k0", "2025-03-10", 0, "El monto debe ser mayor que cero."},
        {"k1", "2025-03-10", -5, "El monto debe ser mayor que cero."},
        {"k1", "2025-03-10", 10001, "El pago supera el saldo pendiente."},
        {"k1", "2025-03-03", 10001, "El pago supera el saldo pendiente."},
        {"k1", "2025-03-03", 100, "El pago no puede ser anterior a la fecha del préstamo."},
        {"no-existe", "2025-03-10", 100, "El pago supera el saldo pendiente."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal(repo->registrarPago(c.credito, c.fecha, "efectivo", c.monto, "u1")), c.message)
            << c.credito << " " << c.fecha << " " << c.monto;
    }
    // The single row is the fixture's p0; none of the refused calls wrote a payment.
    EXPECT_EQ(count("SELECT count(*) FROM pagos"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM outbox"), 0);

    // A date equal to the loan date is allowed, and paying exactly the whole balance leaves it at
    // 0.
    EXPECT_EQ(refusal(repo->registrarPago("k1", "2025-03-04", "efectivo", 10000, "u1")), "");
    EXPECT_EQ(test::runTask(repo->saldo("k1")), 0);
}

TEST_F(OpsTest, TwoQuickPaymentsOfTheWholeBalanceCannotBothPass) {
    cliente("c1", "Ana");
    credito("k1", "c1", "2025-03-04", 10, 1000);
    // Both are queued before either runs.
    auto first = repo->registrarPago("k1", "2025-03-10", "efectivo", 10000, "u1");
    // Creating the task does not check the balance; the second sees the first payment when it
    // runs, so its 10000 now exceeds the remaining 0.
    auto second = repo->registrarPago("k1", "2025-03-10", "efectivo", 10000, "u1");
    EXPECT_EQ(refusal(std::move(first)), "");
    EXPECT_EQ(refusal(std::move(second)), "El pago supera el saldo pendiente.");
    // Only the accepted payment reached the outbox.
    EXPECT_EQ(count("SELECT count(*) FROM outbox"), 1);
}

TEST_F(OpsTest, AFailureInsideTheTransactionLeavesNoRowBehind) {
    cliente("c1", "Ana");
    credito("k1", "c1", "2025-03-04", 10, 1000);
    capital(R"({"configurado":true,"disponible":5000000})");
    // Every outbox insert now aborts, so each operation fails at the point where it queues its
    // payload.
    exec("CREATE TRIGGER falla BEFORE INSERT ON outbox BEGIN SELECT RAISE(ABORT, 'outbox lleno'); END");
    EXPECT_THROW(test::runTask(repo->registrarPago("k1", "2025-03-10", "efectivo", 100, "u1")),
                 SQLite::Exception);
    EXPECT_THROW(test::runTask(repo->crearCliente("Beto", "", "", "", "", std::nullopt, std::nullopt)),
                 SQLite::Exception);
    EXPECT_THROW(test::runTask(repo->registrarGasto("Comida", "2025-03-10", 100, std::nullopt, "u1")),
                 SQLite::Exception);
    // The renewal of k1 fails the same way; the checks below show it left k1 active and wrote no
    // carry-over payment.
    EXPECT_THROW(test::runTask(repo->prestar("c1", std::string("k1"), plan(20000), "u1")), SQLite::Exception);
    EXPECT_EQ(count("SELECT count(*) FROM pagos"), 0);
    // The one client, one credit and ten instalments are the fixture's own rows; nothing an
    // operation wrote before its failing outbox insert survived.
    EXPECT_EQ(count("SELECT count(*) FROM clientes"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM gastos"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM creditos"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM cuotas"), 10);
    EXPECT_EQ(text("SELECT estado FROM creditos WHERE id = 'k1'"), "activo");
}

TEST_F(OpsTest, NewClientWithOnlyANameSendsNulls) {
    // Arguments are name, document, address, neighbourhood, notes, phone and route id, as the next
    // test's payload shows; text that is blank after trimming becomes null.
    const std::string id =
        test::runTask(repo->crearCliente("  Ana  ", " ", "", "", "", std::string("  "), std::nullopt));
    EXPECT_EQ(payloadOf(id), R"({"id":")" + id +
                                 R"(","rutaId":null,"nombre":"Ana","documento":null,"telefono":null,)"
                                 R"("direccion":null,"barrio":null,"notas":null})");
    EXPECT_EQ(
        text("SELECT nombre || activo || coalesce(documento, '-') || coalesce(telefono, '-') FROM clientes"),
        "Ana1--");
    // The client is stamped with the fixture's current instant and queued under tipo cliente.
    EXPECT_EQ(text("SELECT tipo || ruta || creado_en FROM outbox"),
              "cliente/clientes2025-03-10T15:00:00.000Z");
}

TEST_F(OpsTest, NewClientTrimsEveryTextAndRefusesAnEmptyName) {
    const std::string id = test::runTask(repo->crearCliente(
        "Ana", " 1020 ", " Calle 1 ", " Centro ", " buena paga ", std::string(" 300 "), std::string("r1")));
    EXPECT_EQ(payloadOf(id), R"({"id":")" + id +
                                 R"(","rutaId":"r1","nombre":"Ana","documento":"1020","telefono":"300",)"
                                 R"("direccion":"Calle 1","barrio":"Centro","notas":"buena paga"})");
    // A name of blanks is refused before anything is stored, so the count stays at the one client
    // above.
    EXPECT_EQ(refusal(repo->crearCliente("   ", "1", "", "", "", std::nullopt, std::nullopt)),
              "El nombre es obligatorio.");
    EXPECT_EQ(count("SELECT count(*) FROM clientes"), 1);
}

TEST_F(OpsTest, ExpenseSendsNoteOnlyWhenThereIsOne) {
    // A note of blanks is dropped: the payload omits the nota key entirely and the column stays
    // NULL.
    const std::string sinNota =
        test::runTask(repo->registrarGasto("Gasolina", "2025-03-09", 8000, std::string("  "), "u1"));
    EXPECT_EQ(payloadOf(sinNota),
              R"({"id":")" + sinNota + R"(","categoria":"Gasolina","monto":8000,"fecha":"2025-03-09"})");
    const std::string conNota =
        test::runTask(repo->registrarGasto("Comida", "2025-03-10", 5000, std::string(" almuerzo "), "u1"));
    EXPECT_EQ(payloadOf(conNota),
              R"({"id":")" + conNota +
                  R"(","categoria":"Comida","monto":5000,"fecha":"2025-03-10","nota":"almuerzo"})");
    // "u10-" reads as cobrador u1, sincronizado 0 and no note.
    EXPECT_EQ(text("SELECT cobrador_id || sincronizado || coalesce(nota, '-') FROM gastos WHERE id = '" +
                   sinNota + "'"),
              "u10-");

    // With both a zero amount and a future date, the amount is reported first, which is the
    // reverse of the order registrarPago uses.
    EXPECT_EQ(refusal(repo->registrarGasto("Comida", "2025-03-11", 0, std::nullopt, "u1")),
              "El monto debe ser mayor que cero.");
    EXPECT_EQ(refusal(repo->registrarGasto("Comida", "2025-03-11", 10, std::nullopt, "u1")),
              "La fecha no puede ser futura.");
    EXPECT_EQ(count("SELECT count(*) FROM gastos"), 2);
}

TEST_F(OpsTest, LendingNeedsAKnownAndConfiguredCapitalBase) {
    cliente("c1", "Ana");
    // The future date is refused before the capital base is even looked at.
    EXPECT_EQ(refusal(repo->prestar("c1", std::nullopt, plan(100000, "2025-03-11"), "u1")),
              "La fecha no puede ser futura.");
    EXPECT_EQ(refusal(repo->prestar("c1", std::nullopt, plan(100000), "u1")), kSinSync);
    // A capital record that exists but is not configured gives its own message, distinct from
    // kSinSync.
    capital(R"({"configurado":false,"disponible":0})");
    EXPECT_EQ(
        refusal(repo->prestar("c1", std::nullopt, plan(100000), "u1")),
        "Para prestar, el dueño debe registrar primero la base de capital. Si ya la registró, sincronice.");
    EXPECT_EQ(count("SELECT count(*) FROM creditos"), 0);
}

TEST_F(OpsTest, NewLoanStoresItsPlanAndSendsSortedWeekdays) {
    cliente("c1", "Ana");
    capital(R"({"configurado":true,"disponible":5000000})");
    CreditTerms terms = plan(100000);
    // Days given out of order are stored as typed but sent sorted.
    terms.diasCobro = {5, 1, 3};
    terms.saltaFestivos = true;
    const std::string id = test::runTask(repo->prestar("c1", std::nullopt, terms, "u1"));
    EXPECT_EQ(payloadOf(id),
              R"({"id":")" + id +
                  R"(","clienteId":"c1","capital":100000,"metodo":"flat","tasaBps":2000,"cuotas":4,)"
                  R"("frecuencia":"daily","diasCobro":[1,3,5],"saltaFestivos":true,)"
                  R"("unidadRedondeo":1,"fechaInicio":"2025-03-10"})");
    // The total is capital plus 20% flat interest: 100000 + 20000 = 120000; salta_festivos is
    // stored as 1.
    EXPECT_EQ(
        text("SELECT dias_cobro || '|' || salta_festivos || '|' || num_cuotas || '|' || frecuencia || '|' || "
             "total || '|' || interes_total || '|' || estado || '|' || coalesce(credito_anterior_id, '-') "
             "FROM creditos WHERE id = '" +
             id + "'"),
        "5,1,3|1|4|daily|120000|20000|activo|-");
    EXPECT_EQ(count("SELECT count(*) FROM cuotas WHERE credito_id = '" + id + "'"), 4);
    // The four instalments add up exactly to the stored total.
    EXPECT_EQ(count("SELECT sum(valor) FROM cuotas WHERE credito_id = '" + id + "'"), 120000);
    EXPECT_EQ(text("SELECT tipo || ruta || creado_en FROM outbox"),
              "credito/creditos2025-03-10T15:00:00.000Z");
}

// A payment dated yesterday is timed yesterday; the loan of today it is paid on still goes first,
// in the queue and in the cash box's pending movements.
TEST_F(OpsTest, APaymentOfYesterdayOnALoanOfTodayComesAfterTheLoan) {
    // The client is created at the fixture's instant, then the clock moves a minute so the loan is
    // stamped after it.
    capital(R"({"configurado":true,"disponible":5000000})");
    const std::string cliente =
        test::runTask(repo->crearCliente("Ana", "", "", "", "", std::nullopt, std::nullopt));
    now = now.addSecs(60);
    const std::string credito =
        test::runTask(repo->prestar(cliente, std::nullopt, plan(100000, "2025-03-09"), "u1"));
    // Dated yesterday, so it is stamped at noon Bogotá on the 9th, earlier than the loan it pays.
    const std::string pago =
        test::runTask(repo->registrarPago(credito, "2025-03-09", "efectivo", 30000, "u1"));
    std::vector<std::string> orden;
    for (const OutboxEntry& e : test::runTask(repo->pendientes())) {
        orden.push_back(e.id);
    }
    // The queue still lists the loan before the payment despite the payment's earlier stamp.
    EXPECT_THAT(orden, ::testing::ElementsAre(cliente, credito, pago));
    // Locally pending cash movements: the loan goes out as −100000, then the cash payment comes in
    // as +30000, in that order.
    EXPECT_THAT(test::runTask(repo->cajaEstimada()).movimientosLocales,
                ::testing::ElementsAre(::testing::Pair("Préstamo", -100000),
                                       ::testing::Pair("Cobro en efectivo", 30000)));
}

TEST_F(OpsTest, InterestOnlyLoanHasNoPlanAndSendsNoPlanKeys) {
    cliente("c1", "Ana");
    capital(R"({"configurado":true,"disponible":5000000})");
    // The payload leaves out cuotas, frecuencia, diasCobro and saltaFestivos, since an
    // interest-only loan has no schedule.
    const std::string id = test::runTask(repo->prestar("c1", std::nullopt, quieto(1000000, 1500), "u1"));
    EXPECT_EQ(payloadOf(id), R"({"id":")" + id +
                                 R"(","clienteId":"c1","capital":1000000,"metodo":"quieto","tasaBps":1500,)"
                                 R"("unidadRedondeo":1,"fechaInicio":"2025-03-10"})");
    // Stored as one monthly instalment whose total is the bare capital, with 0 interest, and no
    // instalment rows.
    EXPECT_EQ(text("SELECT num_cuotas || frecuencia || total || '|' || interes_total FROM creditos"),
              "1monthly1000000|0");
    EXPECT_EQ(count("SELECT count(*) FROM cuotas"), 0);

    // A zero capital, a negative rate and a rate of 100001 bps are each refused with the same
    // message.
    for (const CreditTerms& bad : {quieto(0, 1500), quieto(1000, -1), quieto(1000, 100001)}) {
        EXPECT_EQ(refusal(repo->prestar("c1", std::nullopt, bad, "u1")), "Revise el monto y la tasa.");
    }
    EXPECT_EQ(count("SELECT count(*) FROM creditos"), 1);
}

// A flat loan with capital 0 fails in schedule generation with ScheduleError, which refusal would
// not catch, hence the explicit try.
TEST_F(OpsTest, InvalidTermsRaiseTheScheduleError) {
    cliente("c1", "Ana");
    capital(R"({"configurado":true,"disponible":5000000})");
    try {
        test::runTask(repo->prestar("c1", std::nullopt, plan(0), "u1"));
        FAIL() << "accepted a capital of 0";
    } catch (const ScheduleError& e) {
        EXPECT_EQ(e.code, "invalid-amount");
    }
    EXPECT_EQ(count("SELECT count(*) FROM creditos"), 0);
}

TEST_F(OpsTest, RenewalCarriesTheBalanceOverAndClosesTheOldCredit) {
    cliente("c1", "Ana");
    credito("k1", "c1", "2025-03-04", 10, 1000);
    // Ten instalments of 1000 minus a payment of 3000 leave 7000 to carry over.
    pago("p1", "k1", 3000, "2025-03-06");
    capital(R"({"configurado":true,"disponible":5000000})");

    // 6999 is one short of the carried balance, so the renewal is refused; the message includes
    // the balance.
    EXPECT_EQ(refusal(repo->prestar("c1", std::string("k1"), plan(6999), "u1")),
              "El nuevo préstamo debe cubrir el saldo anterior (7000).");
    const std::string id = test::runTask(repo->prestar("c1", std::string("k1"), plan(50000), "u1"));
    const Json payload = Json::parse(payloadOf(id));
    // The carry-over payment's id is generated, so it is read from the payload to build the
    // expected text.
    const std::string pagoId = payload["renovacion"]["pagoId"];
    EXPECT_EQ(payloadOf(id),
              R"({"id":")" + id +
                  R"(","clienteId":"c1","capital":50000,"metodo":"flat","tasaBps":2000,"cuotas":4,)"
                  R"("frecuencia":"daily","diasCobro":[1,2,3,4,5,6],"saltaFestivos":false,)"
                  R"("unidadRedondeo":1,"fechaInicio":"2025-03-10",)"
                  R"("renovacion":{"creditoAnteriorId":"k1","saldoAnterior":7000,"pagoId":")" +
                  pagoId + R"("}})");
    EXPECT_EQ(text("SELECT estado FROM creditos WHERE id = 'k1'"), "renovado");
    EXPECT_EQ(text("SELECT credito_anterior_id FROM creditos WHERE id = '" + id + "'"), "k1");
    // The carry-over payment closes the old balance on today's date with medio renovacion, stamped
    // now by the same collector.
    EXPECT_EQ(
        text(
            "SELECT credito_id || '|' || monto || '|' || medio || '|' || fecha || '|' || pagado_en || '|' || "
            "cobrador_id FROM pagos WHERE id = '" +
            pagoId + "'"),
        "k1|7000|renovacion|2025-03-10|2025-03-10T15:00:00.000Z|u1");
    // The carry-over payment travels inside the loan, not on its own.
    EXPECT_EQ(count("SELECT count(*) FROM outbox"), 1);

    // The renewed credit is no longer active: a second tap is refused.
    EXPECT_EQ(refusal(repo->prestar("c1", std::string("k1"), plan(50000), "u1")),
              "El crédito que quiere renovar ya no está activo.");
    // An unknown credit id gets the same refusal as a credit that is no longer active.
    EXPECT_EQ(refusal(repo->prestar("c1", std::string("no-existe"), plan(50000), "u1")),
              "El crédito que quiere renovar ya no está activo.");
    EXPECT_EQ(count("SELECT count(*) FROM creditos"), 2);
}

TEST_F(OpsTest, RenewalOfAPaidUpCreditWritesNoCarryOverPayment) {
    cliente("c1", "Ana");
    // Two instalments of 1000 fully paid by the 2000 below, so nothing is left to carry.
    credito("k1", "c1", "2025-03-04", 2, 1000);
    pago("p1", "k1", 2000, "2025-03-06");
    capital(R"({"configurado":true,"disponible":5000000})");
    const std::string id = test::runTask(repo->prestar("c1", std::string("k1"), plan(50000), "u1"));
    const Json payload = Json::parse(payloadOf(id));
    EXPECT_EQ(payload["renovacion"]["saldoAnterior"], 0);
    // The payload still names a payment id even though no payment row is written; the one row
    // counted is the fixture's p1.
    EXPECT_TRUE(payload["renovacion"]["pagoId"].is_string());
    EXPECT_EQ(count("SELECT count(*) FROM pagos"), 1);
    EXPECT_EQ(text("SELECT estado FROM creditos WHERE id = 'k1'"), "renovado");
}

TEST_F(OpsTest, ReintentarPutsARefusedRowBackKeepingItsAttempts) {
    // A row that the server refused after three attempts, with its last error recorded.
    exec("INSERT INTO outbox (id, tipo, ruta, payload, creado_en, intentos, estado, ultimo_error) VALUES "
         "('o1', 'pago', '/pagos', '{}', 't', 3, 'error', 'Duplicado')");
    test::runTask(repo->reintentar("o1"));
    // reintentar resets the state and clears the error but leaves the attempt count at 3.
    EXPECT_EQ(text("SELECT estado || intentos || coalesce(ultimo_error, '-') FROM outbox"), "pendiente3-");
}

TEST_F(OpsTest, PaymentDatesAreStoredInCanonicalFormAndDatesThatDoNotExistAreRefused) {
    cliente("c1", "Ana");
    credito("k1", "c1", "2024-01-01", 10, 1000);
    struct Case {
        std::string fecha;
        std::string guardada; // "" when refused
        std::string pagadoEn;
    };
    // The credit starts in 2024 so that every valid date here, including the leap day, is after
    // the loan date.
    const std::vector<Case> cases = {
        {"2025-3-10", "2025-03-10", "2025-03-10T15:00:00.000Z"}, // today: stamped now
        {"2025-3-9", "2025-03-09", "2025-03-09T17:00:00.000Z"},
        {"2024-02-29", "2024-02-29", "2024-02-29T17:00:00.000Z"},
        {"2025-02-29", "", ""},
        {"2025-02-30", "", ""},
        {"2025-13-01", "", ""},
        {"2025-03-00", "", ""},
        {"2025-03-09-1", "", ""},
        {"ayer", "", ""},
    };
    for (const Case& c : cases) {
        try {
            const std::string id = test::runTask(repo->registrarPago("k1", c.fecha, "efectivo", 100, "u1"));
            EXPECT_EQ(text("SELECT fecha || ' ' || pagado_en FROM pagos WHERE id = '" + id + "'"),
                      c.guardada + " " + c.pagadoEn)
                << c.fecha;
            EXPECT_EQ(Json::parse(payloadOf(id))["pagadoEn"], c.pagadoEn) << c.fecha;
        } catch (const ArgumentError& e) {
            EXPECT_EQ(c.guardada, "") << c.fecha << " refused: " << e.what();
            // The refusal quotes the date exactly as typed, not in its canonical form.
            EXPECT_EQ(std::string(e.what()), "La fecha \"" + c.fecha + "\" no es válida.");
        }
    }
    // Only the three valid dates produced payments.
    EXPECT_EQ(count("SELECT count(*) FROM pagos"), 3);
    // The payment typed without padding counts for today.
    const auto activos = test::runTask(repo->creditosActivos());
    // Of the three payments, only "2025-3-10" falls on today; it counts because the stored date is
    // canonical.
    EXPECT_EQ(test::runTask(repo->resumenHoy(activos.items)).cobrado, 100);
}

TEST_F(OpsTest, ExpenseAndLoanDatesAreCanonicalToo) {
    const std::string gasto =
        test::runTask(repo->registrarGasto("Comida", "2025-3-9", 5000, std::nullopt, "u1"));
    EXPECT_EQ(text("SELECT fecha FROM gastos"), "2025-03-09");
    // The payload carries the canonical date too, not the typed one.
    EXPECT_EQ(Json::parse(payloadOf(gasto))["fecha"], "2025-03-09");
    EXPECT_EQ(refusal(repo->registrarGasto("Comida", "2025-02-30", 5000, std::nullopt, "u1")),
              "La fecha \"2025-02-30\" no es válida.");

    cliente("c1", "Ana");
    capital(R"({"configurado":true,"disponible":5000000})");
    const std::string k = test::runTask(repo->prestar("c1", std::nullopt, plan(100000, "2025-3-8"), "u1"));
    EXPECT_EQ(text("SELECT fecha_inicio FROM creditos WHERE id = '" + k + "'"), "2025-03-08");
    EXPECT_EQ(Json::parse(payloadOf(k))["fechaInicio"], "2025-03-08");
    // Loans reject an impossible start date with the same message as payments and expenses.
    EXPECT_EQ(refusal(repo->prestar("c1", std::nullopt, plan(100000, "2025-02-30"), "u1")),
              "La fecha \"2025-02-30\" no es válida.");
}

TEST_F(OpsTest, ARouteIdOfBlanksIsSentAsNull) {
    const std::string blanco =
        test::runTask(repo->crearCliente("Ana", "", "", "", "", std::nullopt, std::string("   ")));
    // A route id of blanks is null in the payload and NULL in the column, and a padded one is
    // trimmed.
    EXPECT_EQ(Json::parse(payloadOf(blanco))["rutaId"], nullptr);
    EXPECT_EQ(text("SELECT coalesce(ruta_id, '-') FROM clientes WHERE id = '" + blanco + "'"), "-");
    const std::string ruta =
        test::runTask(repo->crearCliente("Beto", "", "", "", "", std::nullopt, std::string(" r1 ")));
    EXPECT_EQ(Json::parse(payloadOf(ruta))["rutaId"], "r1");
}

TEST_F(OpsTest, AmountsAreBoundedSoThatTheDaysSumsFit) {
    // The largest accepted amount; with it, even large sums of the day's amounts stay far inside
    // std::int64_t.
    constexpr std::int64_t kMaximo = 1'000'000'000'000;
    constexpr const char* kGrande = "El monto es demasiado grande.";
    struct Case {
        std::int64_t monto;
        std::string message;
    };
    // The bound itself passes and anything above it is refused, including the largest
    // representable value.
    for (const Case& c : {Case{kMaximo, ""}, Case{kMaximo + 1, kGrande},
                          Case{std::numeric_limits<std::int64_t>::max(), kGrande}}) {
        EXPECT_EQ(refusal(repo->registrarGasto("Comida", "2025-03-10", c.monto, std::nullopt, "u1")),
                  c.message)
            << c.monto;
    }
    // Together with the accepted case in the loop, there are now two expenses of kMaximo.
    test::runTask(repo->registrarGasto("Comida", "2025-03-10", kMaximo, std::nullopt, "u1"));
    capital(R"({"configurado":true,"disponible":5000000})");
    // Local expenses are deducted from the stored available capital: 5000000 − 2 × kMaximo.
    EXPECT_EQ(test::runTask(repo->capitalLocal())->disponible, 5000000 - 2 * kMaximo);
    EXPECT_EQ(test::runTask(repo->cajaEstimada()).pendiente, -2 * kMaximo);

    cliente("c1", "Ana");
    // Three instalments of 600000000000 make a balance of 1.8 × 10¹², so the size check, not the
    // balance check, is what refuses kMaximo + 1.
    credito("k1", "c1", "2025-03-04", 3, 600'000'000'000); // balance above the bound
    EXPECT_EQ(refusal(repo->registrarPago("k1", "2025-03-10", "efectivo", kMaximo + 1, "u1")), kGrande);
    EXPECT_EQ(refusal(repo->registrarPago("k1", "2025-03-10", "efectivo", kMaximo, "u1")), "");
    // An oversized capital is refused as an ArgumentError before schedule generation runs.
    EXPECT_EQ(refusal(repo->prestar("c1", std::nullopt, plan(kMaximo + 1), "u1")), kGrande);
}

TEST_F(OpsTest, InvalidUtf8InCategoryAndMethodIsMadeValid) {
    const std::string gasto =
        test::runTask(repo->registrarGasto("Gasolina\xff", "2025-03-10", 10, std::nullopt, "u1"));
    // The stray byte is replaced rather than dropped, in the payload and in the stored category
    // alike.
    EXPECT_EQ(Json::parse(payloadOf(gasto))["categoria"], "Gasolina\xef\xbf\xbd");
    EXPECT_EQ(text("SELECT categoria FROM gastos"), "Gasolina\xef\xbf\xbd");

    cliente("c1", "Ana");
    credito("k1", "c1", "2025-03-04", 10, 1000);
    // Payment methods get the same repair before they are queued.
    const std::string pago = test::runTask(repo->registrarPago("k1", "2025-03-10", "nequi\xc3", 10, "u1"));
    EXPECT_EQ(Json::parse(payloadOf(pago))["medio"], "nequi\xef\xbf\xbd");
}
