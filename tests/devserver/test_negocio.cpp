/*
 * Exercises the seeded demo business end to end over loopback: seeded statements, today's box
 * against the owner's metrics, pushes by each side reaching the other's pulls, owner commands,
 * refusals, renewals, settings, reset and deletion. NegocioTest adds helpers that read a credit's
 * balance, list the ids of one list in a sync pull, and take the current sync cursor. Tests take
 * the cursor before acting and pull from it afterwards, so they look only at what changed in
 * between. The last two tests stand alone: one checks that a busy port is refused, the other that
 * a Tabla's id lookups follow rows edited directly.
 */
#include <QDateTime>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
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

class NegocioTest : public NegocioDemoTest {
protected:
    void SetUp() override {
        // The base fixture asserts only the owner's login; these tests also need the collector's.
        NegocioDemoTest::SetUp();
        ASSERT_FALSE(cobrador.empty());
    }

    // Reads the balance from the owner's view of the credit's statement.
    std::int64_t saldo(const std::string& credito) {
        return pedir(dueno, "GET", "/creditos/" + credito)
            .body["estadoCuenta"]["balance"]
            .get<std::int64_t>();
    }

    // The ids of the rows of `lista` in a pull from `desde`.
    std::vector<std::string> ids(const std::string& token, std::int64_t desde, const char* lista) {
        Json pull = pedir(token, "GET", "/sync?desde=" + std::to_string(desde)).body;
        std::vector<std::string> out;
        // Rows without an id, such as installments or adjustments, are named by their credito_id
        // instead.
        for (const auto& row : pull[lista])
            out.push_back(row.contains("id") ? row["id"].get<std::string>()
                                             : row["credito_id"].get<std::string>());
        return out;
    }

    // The hasta of a full pull; passing it as desde to a later pull limits that pull to what
    // changed afterwards.
    std::int64_t cursor(const std::string& token) {
        return pedir(token, "GET", "/sync?desde=0").body["hasta"].get<std::int64_t>();
    }
};

bool contiene(const std::vector<std::string>& v, const std::string& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

TEST_F(NegocioTest, SeededCreditFollowsItsTermsToThePeso) {
    // 500.000 at 20 % over 24 daily installments: 600.000, installments of 25.000.
    Json k = pedir(dueno, "GET", "/creditos/k-02").body;
    EXPECT_EQ(k["total"], 600000);
    EXPECT_EQ(k["cliente"], "Jorge Iván Restrepo");
    EXPECT_EQ(k["estadoCuenta"]["installments"][0]["amount"], 25000);
    // Payments with anulado_en set are annulled and do not count toward what was paid.
    std::int64_t pagado = 0;
    for (const auto& p : k["pagos"])
        if (p["anulado_en"].is_null())
            pagado += p["monto"].get<std::int64_t>();
    EXPECT_EQ(k["estadoCuenta"]["balance"].get<std::int64_t>(), 600000 - pagado);
    EXPECT_FALSE(k.contains("entregado"));
}

TEST_F(NegocioTest, TheDemoOpensOnADayInProgressThatBothWorkspacesAgreeOn) {
    // The collector's box of today: this morning's base, payments in cash and an expense, still open.
    const Json caja = pedir(cobrador, "GET", "/caja").body;
    ASSERT_EQ(caja["fecha"], "2026-03-10");
    std::map<std::string, std::int64_t> porTipo;
    std::int64_t movido = 0;
    for (const Json& m : caja["movimientos"]) {
        // Amounts are signed, so each type's sum keeps its sign and expenses add up negative.
        porTipo[m["tipo"].get<std::string>()] += m["monto"].get<std::int64_t>();
        movido += m["monto"].get<std::int64_t>();
    }
    EXPECT_GT(porTipo["base"], 0);
    EXPECT_GT(porTipo["cobro"], 0);
    EXPECT_LT(porTipo["gasto"], 0);
    // The closing balance must equal the opening one plus every signed movement of the day.
    EXPECT_EQ(caja["saldoFinal"].get<std::int64_t>(), caja["saldoInicial"].get<std::int64_t>() + movido);
    // A null cierre means the day's box has not been closed.
    EXPECT_TRUE(caja["cierre"].is_null());

    // The payments of today that the collector pulls are the owner's "Hoy", to the peso.
    std::int64_t total = 0, efectivo = 0;
    const Json pull = pedir(cobrador, "GET", "/sync?desde=0").body;
    for (const Json& p : pull["pagos"]) {
        // Only unannulled payments dated today count, and each must also have been paid today, not
        // merely dated to it.
        if (p["fecha"] != "2026-03-10" || !p["anulado_en"].is_null())
            continue;
        EXPECT_EQ(p["pagado_en"].get<std::string>().substr(0, 10), "2026-03-10");
        total += p["monto"].get<std::int64_t>();
        if (p["medio"] == "efectivo")
            efectivo += p["monto"].get<std::int64_t>();
    }
    EXPECT_GT(total, efectivo) << "one of them came by another medium";
    const Json m = pedir(dueno, "GET", "/metricas?desde=2026-03-10&hasta=2026-03-10").body;
    EXPECT_EQ(m["recaudo"]["total"].get<std::int64_t>(), total);
    EXPECT_EQ(m["recaudo"]["efectivo"].get<std::int64_t>(), efectivo);
    // Only cash payments enter the box as cobro, so the box's cobro sum equals the cash total,
    // while the metrics' total also counts other media.
    EXPECT_EQ(porTipo["cobro"], efectivo);
    // The single seeded collector accounts for the whole day's collection.
    EXPECT_EQ(m["porCobrador"][0]["recaudo"].get<std::int64_t>(), total);
    // Expenses sit in the box as negative amounts, while the metrics report them as positive.
    EXPECT_EQ(m["gastos"]["total"].get<std::int64_t>(), -porTipo["gasto"]);
}

TEST_F(NegocioTest, CollectorPaymentReachesTheOwnerAndOfficePaymentReachesTheCollector) {
    // The cursor is taken before either payment, so the final pull must show both.
    const std::int64_t desde = cursor(cobrador);
    const std::int64_t antes = saldo("k-02");
    Respuesta push = pedir(cobrador, "POST", "/pagos",
                           Json{{"id", "p-calle"},
                                {"creditoId", "k-02"},
                                {"monto", 25000},
                                {"medio", "efectivo"},
                                {"pagadoEn", "2026-03-10T15:00:00.000Z"}});
    EXPECT_EQ(push.status, 201);
    EXPECT_EQ(saldo("k-02"), antes - 25000);
    Json caja = pedir(cobrador, "GET", "/caja").body;
    // A cash payment by the collector becomes the last movement of its box, referenced by the
    // payment id.
    EXPECT_EQ(caja["movimientos"].back()["referencia_id"], "p-calle");

    Respuesta oficina = pedir(dueno, "POST", "/pagos",
                              Json{{"id", "p-oficina"},
                                   {"creditoId", "k-01"},
                                   {"monto", 12500},
                                   {"medio", "nequi"},
                                   {"pagadoEn", "2026-03-09T17:00:00Z"}});
    EXPECT_EQ(oficina.status, 201);
    // fecha comes from pagadoEn in Bogotá time: 17:00 UTC is 12:00 at UTC−5, so it keeps the same
    // calendar day.
    EXPECT_EQ(oficina.body["fecha"], "2026-03-09");
    // The office payment by nequi also reaches the collector's pull, beside its own street
    // payment.
    const auto pagos = ids(cobrador, desde, "pagos");
    EXPECT_TRUE(contiene(pagos, "p-oficina"));
    EXPECT_TRUE(contiene(pagos, "p-calle"));
}

TEST_F(NegocioTest, EveryPushKindIsKeptOnceAndComesBackInLaterPulls) {
    const std::int64_t desde = cursor(cobrador);
    const Json cliente{{"id", "c-nuevo"},      {"rutaId", "r-centro"},     {"nombre", "Nora Patiño"},
                       {"documento", nullptr}, {"telefono", "3001112233"}, {"direccion", nullptr},
                       {"barrio", "Belén"},    {"notas", nullptr}};
    const Json credito{{"id", "k-nuevo"},
                       {"clienteId", "c-nuevo"},
                       {"capital", 100000},
                       {"metodo", "flat"},
                       {"tasaBps", 2000},
                       {"cuotas", 4},
                       {"frecuencia", "daily"},
                       {"diasCobro", {1, 2, 3, 4, 5, 6}},
                       {"saltaFestivos", false},
                       {"unidadRedondeo", 100},
                       {"fechaInicio", "2026-03-10"}};
    const Json pago{{"id", "p-nuevo"},
                    {"creditoId", "k-nuevo"},
                    {"monto", 30000},
                    {"medio", "efectivo"},
                    {"pagadoEn", "2026-03-10T16:00:00.000Z"}};
    const Json gasto{{"id", "g-nuevo"}, {"categoria", "Almuerzo"}, {"monto", 15000}, {"fecha", "2026-03-10"}};
    const std::pair<const char*, Json> pushes[] = {
        {"/clientes", cliente}, {"/creditos", credito}, {"/pagos", pago}, {"/gastos", gasto}};
    // Each push is sent twice with the same id; the repeat is recognised by its id and answered
    // with 200.
    for (const auto& [ruta, body] : pushes) {
        EXPECT_EQ(pedir(cobrador, "POST", ruta, body).status, 201) << ruta;
        EXPECT_EQ(pedir(cobrador, "POST", ruta, body).status, 200) << ruta << " again";
    }
    EXPECT_TRUE(contiene(ids(cobrador, desde, "clientes"), "c-nuevo"));
    EXPECT_TRUE(contiene(ids(cobrador, desde, "creditos"), "k-nuevo"));
    // Installments come back under their credit's id, so the new credit's schedule appears in the
    // pull.
    EXPECT_TRUE(contiene(ids(cobrador, desde, "cuotas"), "k-nuevo"));
    EXPECT_TRUE(contiene(ids(cobrador, desde, "pagos"), "p-nuevo"));
    EXPECT_TRUE(contiene(ids(cobrador, desde, "gastos"), "g-nuevo"));
    // 100.000 at 20 %: 120.000, less the one payment.
    EXPECT_EQ(saldo("k-nuevo"), 90000);
    // The loan and the payment in cash, once each, in the collector's box.
    Json movs = pedir(cobrador, "GET", "/caja").body["movimientos"];
    int delPrestamo = 0;
    // Counts the box movements referencing the credit, the payment or the expense; three means one
    // of each.
    for (const auto& m : movs)
        delPrestamo += m["referencia_id"] == "k-nuevo" || m["referencia_id"] == "p-nuevo" ||
                       m["referencia_id"] == "g-nuevo";
    EXPECT_EQ(delPrestamo, 3);
}

TEST_F(NegocioTest, ClientMovedIntoTheCollectorsRouteTravelsWithItsCredits) {
    const std::int64_t desde = cursor(cobrador);
    // A pull from zero shows that c-10 lies outside the collector's routes before the move.
    EXPECT_FALSE(contiene(ids(cobrador, 0, "clientes"), "c-10"));
    Respuesta r = pedir(dueno, "POST", "/clientes/mover", Json{{"ids", {"c-10"}}, {"rutaId", "r-centro"}});
    EXPECT_EQ(r.body["movidos"], 1);
    // Moving only the client brings its credit and payments into the collector's next pull.
    EXPECT_TRUE(contiene(ids(cobrador, desde, "creditos"), "k-10"));
    EXPECT_TRUE(contiene(ids(cobrador, desde, "pagos"), "k-10-p1"));
}

TEST_F(NegocioTest, OwnerCommandsChangeTheStatementTheCollectorPulls) {
    const std::int64_t desde = cursor(cobrador);
    // Setting the balance directly records an adjustment row, which the collector pulls as the
    // only one since the cursor.
    Respuesta ajuste = pedir(dueno, "POST", "/creditos/k-03/ajustar", Json{{"nuevoSaldo", 100000}});
    ASSERT_EQ(ajuste.status, 200);
    EXPECT_EQ(ajuste.body["despues"], 100000);
    EXPECT_EQ(saldo("k-03"), 100000);
    Json pull = pedir(cobrador, "GET", "/sync?desde=" + std::to_string(desde)).body;
    ASSERT_EQ(pull["ajustes"].size(), 1u);
    EXPECT_EQ(pull["ajustes"][0]["credito_id"], "k-03");

    Respuesta congelar =
        pedir(dueno, "POST", "/creditos/k-03/congelar", Json{{"motivo", "Viaje"}, {"fecha", "2026-03-10"}});
    ASSERT_EQ(congelar.status, 200);
    // Freezing keeps the adjusted balance of 100000.
    EXPECT_EQ(congelar.body["estadoCuenta"]["balance"], 100000);
    EXPECT_EQ(pedir(dueno, "GET", "/creditos/k-03").body["congelado_desde"], "2026-03-10");
    // Unfreezing answers 204 with no body.
    EXPECT_EQ(pedir(dueno, "POST", "/creditos/k-03/descongelar", Json::object()).status, 204);

    const std::string pagoId = pedir(dueno, "GET", "/creditos/k-03").body["pagos"][0]["id"];
    // Deleting the first payment of k-03 answers 204.
    EXPECT_EQ(pedir(dueno, "POST", "/pagos/" + pagoId + "/eliminar", Json::object()).status, 204);
    // A deleted payment reaches devices as an eliminados entry that names its entity and id, the
    // only deletion since the cursor.
    Json fuera = pedir(cobrador, "GET", "/sync?desde=" + std::to_string(desde)).body["eliminados"];
    ASSERT_EQ(fuera.size(), 1u);
    EXPECT_EQ(fuera[0], (Json{{"entidad", "pago"}, {"id", pagoId}}));
}

TEST_F(NegocioTest, RefusalsCarryACodeAndASpanishMessage) {
    struct Caso {
        const char* quien;
        const char* method;
        const char* path;
        Json body;
        int status;
        const char* error;
    };
    // Each case breaks one rule: a zero amount, an unknown credit, a payment after the fixture's
    // day, annulling a credit with payments, a two-letter motive, an adjustment with no value, a
    // lowercase confirmation, deactivating a client with an active credit, and collector or
    // anonymous access to owner routes.
    const Caso casos[] = {
        {"dueno", "POST", "/pagos",
         Json{{"id", "p-0"}, {"creditoId", "k-01"}, {"monto", 0}, {"medio", "efectivo"}}, 400,
         "monto-invalido"},
        {"dueno", "POST", "/pagos", Json{{"id", "p-x"}, {"creditoId", "k-nada"}, {"monto", 1000}}, 404,
         "credito-no-existe"},
        {"dueno", "POST", "/pagos",
         Json{{"id", "p-f"}, {"creditoId", "k-01"}, {"monto", 1000}, {"pagadoEn", "2026-03-11T17:00:00Z"}},
         400, "fecha-futura"},
        {"dueno", "POST", "/creditos/k-01/anular", Json{{"motivo", "Error"}}, 409, "tiene-pagos"},
        {"dueno", "POST", "/creditos/k-01/congelar", Json{{"motivo", "no"}, {"fecha", "2026-03-10"}}, 400,
         "motivo-requerido"},
        {"dueno", "POST", "/creditos/k-01/ajustar", Json::object(), 400, "valor-invalido"},
        {"dueno", "POST", "/clientes/c-01/eliminar", Json{{"confirmacion", "eliminar"}}, 400,
         "confirmacion-invalida"},
        {"dueno", "PATCH", "/clientes/c-01", Json{{"activo", false}}, 409, "credito-activo"},
        {"cobrador", "POST", "/clientes/c-01/eliminar", Json{{"confirmacion", "ELIMINAR"}}, 403,
         "sin-permiso"},
        {"cobrador", "POST", "/clientes/mover", Json{{"ids", {"c-01"}}, {"rutaId", nullptr}}, 403,
         "sin-permiso"},
        {"", "GET", "/clientes", nullptr, 401, "token-vencido"},
    };
    for (const auto& c : casos) {
        // quien picks the token: dueno the owner's, any other non-empty name the collector's, and
        // an empty name none at all.
        const std::string token = std::string(c.quien) == "dueno" ? dueno
                                  : c.quien[0]                    ? cobrador
                                                                  : std::string();
        Respuesta r = pedir(token, c.method, c.path, c.body);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
        // value with a default makes a missing field fail the comparison instead of throwing.
        EXPECT_EQ(r.body.value("error", std::string()), c.error) << c.path;
        EXPECT_FALSE(r.body.value("message", std::string()).empty()) << c.path;
    }
}

// The collector's renewal as the outbox sends it: the new credit, with the old one's balance.
TEST_F(NegocioTest, ARenewalLeavesTheOldCreditRenewedAndPaysItsBalanceNow) {
    struct Caso {
        const char* que;
        const char* anterior;
        bool saldadoAntes; // the old credit was paid off before it was renewed
    };
    const Caso casos[] = {
        {"a balance carried over, with an installment due today", "k-02", false},
        {"a credit already paid off", "k-08", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        // In the paid-off case, the whole balance is paid first, so the renewal carries zero.
        if (c.saldadoAntes) {
            ASSERT_EQ(pedir(cobrador, "POST", "/pagos",
                            Json{{"id", std::string(c.anterior) + "-todo"},
                                 {"creditoId", c.anterior},
                                 {"monto", saldo(c.anterior)},
                                 {"medio", "efectivo"},
                                 {"pagadoEn", "2026-03-10T14:00:00.000Z"}})
                          .status,
                      201);
            ASSERT_EQ(pedir(dueno, "GET", std::string("/creditos/") + c.anterior).body["estado"], "pagado");
        }
        const std::int64_t debe = saldo(c.anterior);
        const std::int64_t desde = cursor(cobrador);
        const std::string nuevo = std::string(c.anterior) + "-renovado";
        const std::string pagoId = std::string(c.anterior) + "-arrastre";
        // The renewal names the old credit, the balance the device believes it owes, and an id for
        // the payment that settles it.
        Json renovacion = Json::object();
        renovacion["creditoAnteriorId"] = c.anterior;
        renovacion["saldoAnterior"] = debe;
        renovacion["pagoId"] = pagoId;
        Json credito{
            {"id", nuevo},
            {"clienteId", pedir(dueno, "GET", std::string("/creditos/") + c.anterior).body["cliente_id"]},
            {"capital", debe + 200000},
            {"metodo", "flat"},
            {"tasaBps", 2000},
            {"cuotas", 20},
            {"frecuencia", "daily"},
            {"diasCobro", {1, 2, 3, 4, 5, 6}},
            {"saltaFestivos", true},
            {"unidadRedondeo", 100},
            {"fechaInicio", "2026-03-10"}};
        credito["renovacion"] = renovacion;
        ASSERT_EQ(pedir(cobrador, "POST", "/creditos", credito).status, 201);

        const Json pull = pedir(cobrador, "GET", "/sync?desde=" + std::to_string(desde)).body;
        std::optional<Json> viejo, arrastre;
        for (const Json& k : pull["creditos"])
            if (k["id"] == c.anterior)
                viejo = k;
        for (const Json& p : pull["pagos"])
            if (p["id"] == pagoId)
                arrastre = p;
        ASSERT_TRUE(viejo) << "the old credit's new state reaches the device";
        EXPECT_EQ((*viejo)["estado"], "renovado");
        // With nothing owed, no carry-over payment is created.
        if (debe == 0) {
            EXPECT_FALSE(arrastre) << "nothing was owed, nothing is paid";
        } else {
            ASSERT_TRUE(arrastre);
            EXPECT_EQ((*arrastre)["monto"], debe);
            EXPECT_EQ((*arrastre)["medio"], "renovacion");
            EXPECT_EQ((*arrastre)["fecha"], "2026-03-10");
            // Paid now: today's time of day in Bogotá, not the start date's midnight.
            const QDateTime pagado = QDateTime::fromString(
                QString::fromStdString((*arrastre)["pagado_en"].get<std::string>()), Qt::ISODateWithMs);
            ASSERT_TRUE(pagado.isValid());
            EXPECT_EQ(pagado.timeSpec(), Qt::UTC);
            // Seconds since midnight at UTC−5, so both times are compared as Bogotá time of day.
            const auto segundo = [](const QDateTime& t) {
                return t.toUTC().addSecs(-5 * 3600).time().msecsSinceStartOfDay() / 1000;
            };
            const int diferencia = std::abs(segundo(pagado) - segundo(QDateTime::currentDateTimeUtc()));
            // The difference is taken around midnight, so 86390 seconds apart counts as 10; two
            // minutes of slack are allowed.
            EXPECT_LE(std::min(diferencia, 86400 - diferencia), 120) << (*arrastre)["pagado_en"];
        }
        // In both cases the old credit ends with a zero balance.
        EXPECT_EQ(saldo(c.anterior), 0);

        // Later changes to the business leave it renewed.
        ASSERT_EQ(pedir(dueno, "POST", "/pagos",
                        Json{{"id", std::string(c.anterior) + "-luego"},
                             {"creditoId", "k-01"},
                             {"monto", 1000},
                             {"medio", "nequi"},
                             {"pagadoEn", "2026-03-10T20:00:00.000Z"}})
                      .status,
                  201);
        bool visto = false;
        const Json todo = pedir(cobrador, "GET", "/sync?desde=0").body;
        for (const Json& k : todo["creditos"])
            if (k["id"] == c.anterior) {
                visto = true;
                EXPECT_EQ(k["estado"], "renovado");
            }
        EXPECT_TRUE(visto);
    }

    // Annulling the renewal gives the old credit back its balance and its place among the active.
    const std::int64_t debia =
        pedir(dueno, "GET", "/creditos/k-02-renovado").body["capital"].get<std::int64_t>() - 200000;
    ASSERT_EQ(pedir(dueno, "POST", "/creditos/k-02-renovado/anular", Json{{"motivo", "Renovación por error"}})
                  .status,
              204);
    EXPECT_EQ(pedir(dueno, "GET", "/creditos/k-02").body["estado"], "activo");
    // Annulling the renewal makes k-02 active again and restores the balance it carried over.
    EXPECT_EQ(saldo("k-02"), debia);
}

TEST_F(NegocioTest, SettingsRequestsAreHonoured) {
    // /usuarios/yo reports the signed-in user together with the business's name.
    EXPECT_EQ(pedir(dueno, "GET", "/usuarios/yo").body["negocio"], "Inversiones La Esperanza");
    // A wrong current password is refused with 403 and changes nothing.
    EXPECT_EQ(
        pedir(dueno, "POST", "/usuarios/yo/clave", Json{{"actual", "otra"}, {"nueva", "nueva-clave"}}).status,
        403);
    EXPECT_EQ(
        pedir(dueno, "POST", "/usuarios/yo/clave", Json{{"actual", "demo1234"}, {"nueva", "nueva-clave"}})
            .status,
        204);
    // After the change, only the new password logs in.
    EXPECT_TRUE(entrar("dueno", "demo1234").empty());
    EXPECT_FALSE(entrar("dueno", "nueva-clave").empty());

    // A collector may edit its own user; the new login is lowercased and replaces the old one.
    Respuesta yo = pedir(cobrador, "PATCH", "/usuarios/u-cobrador", Json{{"usuario", "Andres.R"}});
    EXPECT_EQ(yo.body["usuario"], "andres.r");
    EXPECT_TRUE(entrar("cobrador", "demo1234").empty());
    EXPECT_FALSE(entrar("andres.r", "demo1234").empty());

    // The cursor is taken before the mode change, so the next pull must carry the business
    // settings.
    const std::int64_t desde = cursor(cobrador);
    EXPECT_EQ(pedir(dueno, "PATCH", "/negocio/modo", Json{{"trabajaSolo", true}}).body["trabajaSolo"], true);
    EXPECT_EQ(pedir(dueno, "GET", "/negocio").body["trabajaSolo"], true);
    EXPECT_EQ(pedir(cobrador, "GET", "/sync?desde=" + std::to_string(desde)).body["negocio"]["trabajaSolo"],
              true);
}

TEST_F(NegocioTest, ResetKeepsOnlyTheOwnerAndDeletionEndsEverySession) {
    // A fresh login for the owner, taken before the reset.
    const std::string owner = entrar("dueno", "demo1234");
    EXPECT_EQ(
        pedir(owner, "POST", "/negocio/reiniciar", Json{{"clave", "mala"}, {"confirmacion", "BORRAR TODO"}})
            .status,
        403);
    EXPECT_EQ(pedir(owner, "POST", "/negocio/reiniciar",
                    Json{{"clave", "demo1234"}, {"confirmacion", "BORRAR TODO"}})
                  .status,
              204);
    // After the reset the owner sees no clients, capital is unconfigured again, and the
    // collector's account is gone.
    EXPECT_TRUE(pedir(owner, "GET", "/clientes").body.empty());
    EXPECT_EQ(pedir(owner, "GET", "/capital").body["configurado"], false);
    EXPECT_TRUE(entrar("cobrador", "demo1234").empty());

    EXPECT_EQ(
        pedir(owner, "POST", "/negocio/eliminar", Json{{"clave", "demo1234"}, {"confirmacion", "ELIMINAR"}})
            .status,
        204);
    EXPECT_TRUE(entrar("dueno", "demo1234").empty());
}

} // namespace

namespace {

// Two servers answering one port split the program's requests between two demo businesses.
TEST(ServidorDemoTest, RefusesToStartOnAPortAnotherServerListensOn) {
    using tamarel::test::PuertoOcupado;
    FakeServer primero;
    try {
        // Reaching the next line means the second server started on the busy port instead of
        // throwing PuertoOcupado.
        FakeServer segundo(FakeServer::Options{"127.0.0.1", primero.port()});
        ADD_FAILURE() << "a second server listens on " << primero.port();
    } catch (const PuertoOcupado& e) {
        EXPECT_EQ(e.port, primero.port());
    }

    // The program at TAMAREL_DEVSERVER, asked for the same busy port, must exit within twenty
    // seconds with code 3 and the Spanish message on stderr.
    QProcess demo;
    demo.start(QStringLiteral(TAMAREL_DEVSERVER),
               {QStringLiteral("--port"), QString::number(primero.port())});
    ASSERT_TRUE(demo.waitForFinished(20000));
    EXPECT_EQ(demo.exitCode(), 3);
    EXPECT_EQ(
        QString::fromUtf8(demo.readAllStandardError()),
        QStringLiteral("tamarel-devserver: El puerto %1 de 127.0.0.1 ya está en uso: otro programa, quizás "
                       "otro servidor de demostración, lo tiene abierto. Cierre ese programa o elija otro "
                       "puerto con --port.\n")
            .arg(primero.port()));
    // Empty stdout shows the program printed nothing about listening.
    EXPECT_TRUE(demo.readAllStandardOutput().isEmpty()) << "it never said it was listening";
}

// A table's lookups stay right after its rows are reshaped from outside: removed, replaced as a
// whole, or appended to directly.
TEST(TablaTest, FindsRowsByIdAfterTheirRowsAreReshaped) {
    using tamarel::devserver::Tabla;
    Tabla t;
    // Five rows, r0 to r4, each with its number in n.
    for (int i = 0; i < 5; ++i)
        t.put(Json{{"id", "r" + std::to_string(i)}, {"n", i}}, i);
    ASSERT_NE(t.find("r3"), nullptr);

    // Rows are removed straight from filas, bypassing the table's methods; find must still locate
    // r3 and no longer r1.
    std::erase_if(t.filas(), [](const Tabla::Fila& f) { return f.row["n"] == 1; });
    ASSERT_NE(t.find("r3"), nullptr);
    EXPECT_EQ((*t.find("r3"))["n"], 3);
    EXPECT_EQ(t.find("r1"), nullptr);

    // A row appended directly must also be found.
    t.filas().push_back({Json{{"id", "r9"}, {"n", 9}}, 9});
    ASSERT_NE(t.find("r9"), nullptr);
    EXPECT_EQ((*t.find("r9"))["n"], 9);

    // put on an existing id replaces that row; the count stays five: five seeded, one erased, one
    // appended.
    t.put(Json{{"id", "r3"}, {"n", 33}}, 10);
    EXPECT_EQ((*t.find("r3"))["n"], 33);
    EXPECT_EQ(t.filas().size(), 5u) << "a put of a known id replaces its row";

    // Replacing the whole vector leaves only r0, so r3 is no longer found.
    t.filas() = {Tabla::Fila{Json{{"id", "r0"}, {"n", 100}}, 11}};
    EXPECT_EQ((*t.find("r0"))["n"], 100);
    EXPECT_EQ(t.find("r3"), nullptr);

    // erase reports whether a row was removed, so a second erase of the same id returns false.
    EXPECT_TRUE(t.erase("r0"));
    EXPECT_EQ(t.find("r0"), nullptr);
    EXPECT_FALSE(t.erase("r0"));
}

} // namespace
