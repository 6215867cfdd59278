/*
 * Checks the owner's team commands on the demo business over loopback. It covers creating, editing
 * and deactivating users, assigning a route's collector, refusing bad requests, simulating a
 * credit's schedule, replacing a credit's terms, and handing out the owner's credit through a
 * collector's box. Each test starts from a freshly seeded business through NegocioDemoTest, so no
 * test depends on another's changes. The expected figures rest on seeded records such as k-06,
 * r-norte, r-centro and u-cobrador.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include "negocio_fixture.h"
#include "rutas.h"

using tamarel::devserver::abrirNegocio;
using tamarel::devserver::Json;
using tamarel::devserver::Negocio;
using tamarel::devserver::NegocioOptions;
using tamarel::test::FakeServer;
using tamarel::test::NegocioDemoTest;
using tamarel::test::Respuesta;

// The demo business's team commands, simulation and credit edit, over loopback.
namespace {

class EquipoDemo : public NegocioDemoTest {};

// Every case must fail with its status, a string error code and the exact Spanish message; the
// checks after the loop show none of them took effect.
TEST_F(EquipoDemo, RefusalsComeInTheContractsFormAndChangeNothing) {
    const Json alta{{"nombre", "Ana"}, {"usuario", "ana"}, {"clave", "secreta12"}, {"rol", "cobrador"}};
    struct Caso {
        const char* nombre;
        std::string token;
        const char* method;
        std::string path;
        Json body;
        int status;
        const char* mensaje;
    };
    Json tomado = alta;
    // The test expects a login that differs from the seeded collector's only in letter case to be
    // refused as already taken.
    tomado["usuario"] = "Cobrador";
    Json corta = alta;
    // Seven characters, one short of the eight the message asks for.
    corta["clave"] = "1234567";
    const std::vector<Caso> casos = {
        {"login taken", dueno, "POST", "/usuarios", tomado, 409, "Ese usuario ya existe."},
        {"short password", dueno, "POST", "/usuarios", corta, 400,
         "La clave debe tener mínimo 8 caracteres."},
        {"short new password", dueno, "PATCH", "/usuarios/u-cobrador", Json{{"clave", "1234567"}}, 400,
         "La clave debe tener mínimo 8 caracteres."},
        {"a collector creates no user", cobrador, "POST", "/usuarios", alta, 403,
         "Solo el dueño del negocio puede hacer esto."},
        {"route with clients", dueno, "POST", "/rutas/r-centro/eliminar", Json{{"confirmacion", "ELIMINAR"}},
         409, "Solo se puede eliminar si ya no tiene clientes: páselos a otra ruta o elimínelos antes."},
        {"route with active credits", dueno, "PATCH", "/rutas/r-centro", Json{{"activo", false}}, 409,
         "Solo se puede desactivar si ningún cliente de la ruta tiene un crédito activo."},
        {"inactive collector", dueno, "PATCH", "/rutas/r-norte", Json{{"cobradorId", "u-nadie"}}, 400,
         "El cobrador no existe o está inactivo."},
        {"salary below one peso", dueno, "PATCH", "/usuarios/u-cobrador", Json{{"sueldo", 0}}, 400,
         "Escriba el valor del sueldo."},
    };
    // SCOPED_TRACE labels any failing expectation with the case's name, since all cases share
    // these lines.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const Respuesta r = pedir(c.token, c.method, c.path, c.body);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.body["error"].is_string());
        EXPECT_EQ(r.body["message"], c.mensaje);
    }
    // Still the seed's two users, so no refused request created one.
    EXPECT_EQ(pedir(dueno, "GET", "/usuarios").body.size(), 2u);
    // The refused password change left the collector's password as it was, so the seven-character
    // one does not log in.
    EXPECT_FALSE(entrar("cobrador", "1234567").size());
}

TEST_F(EquipoDemo, ANewCollectorSignsInWithThePasswordAsTypedAndWorksItsRoute) {
    Respuesta alta =
        pedir(dueno, "POST", "/usuarios",
              Json{{"nombre", "Ana"}, {"usuario", "Ana.Ruiz"}, {"clave", " secreta1"}, {"rol", "cobrador"}});
    ASSERT_EQ(alta.status, 201);
    const std::string id = alta.body["id"].get<std::string>();
    // The login is stored lowercased from the typed one, while the password keeps its leading
    // space.
    EXPECT_EQ(alta.body["usuario"], "ana.ruiz");
    // The new collector takes over r-norte, which decides what its pull will contain.
    EXPECT_EQ(pedir(dueno, "PATCH", "/rutas/r-norte", Json{{"cobradorId", id}}).status, 200);
    Respuesta sueldo =
        pedir(dueno, "PATCH", "/usuarios/" + id, Json{{"sueldo", 900000}, {"sueldoFrecuencia", "quincenal"}});
    // The request's sueldoFrecuencia comes back under the snake_case field sueldo_frecuencia.
    EXPECT_EQ(sueldo.body["sueldo_frecuencia"], "quincenal");
    // Passwords are not trimmed: without its leading space the same password is refused.
    EXPECT_TRUE(entrar("ana.ruiz", "secreta1").empty());
    const std::string ana = entrar("ana.ruiz", " secreta1");
    ASSERT_FALSE(ana.empty());
    // A pull from zero carries everything the new collector may see: only the route just assigned,
    // with its three clients.
    const Json pull = pedir(ana, "GET", "/sync?desde=0").body;
    EXPECT_EQ(pull["rutasActuales"], Json::array({"r-norte"}));
    EXPECT_EQ(pull["clientes"].size(), 3u);

    EXPECT_EQ(pedir(dueno, "PATCH", "/usuarios/" + id, Json{{"activo", false}}).status, 200);
    // Once the user is deactivated, its correct password no longer logs in.
    EXPECT_TRUE(entrar("ana.ruiz", " secreta1").empty());
}

TEST_F(EquipoDemo, SimulationGivesTheEnginesFigures) {
    // Flat method: 100000 at 2000 bps (20 %) gives 20000 interest and a total of 120000, split
    // into 24 equal installments of 5000, the first due the day after the start date.
    const Json plano = pedir(dueno, "POST", "/creditos/simular",
                             Json{{"capital", 100000},
                                  {"metodo", "flat"},
                                  {"tasaBps", 2000},
                                  {"cuotas", 24},
                                  {"frecuencia", "daily"},
                                  {"diasCobro", {1, 2, 3, 4, 5, 6}},
                                  {"saltaFestivos", true},
                                  {"unidadRedondeo", 100},
                                  {"fechaInicio", "2026-03-10"}})
                           .body;
    EXPECT_EQ(plano["total"], 120000);
    EXPECT_EQ(plano["interesTotal"], 20000);
    EXPECT_EQ(plano["cuotaValor"], 5000);
    EXPECT_EQ(plano["ultimaCuotaValor"], 5000);
    EXPECT_EQ(plano["primeraFecha"], "2026-03-11");
    EXPECT_EQ(plano["cuotas"].size(), 24u);
    EXPECT_EQ(plano["cuotas"][0], (Json{{"number", 1}, {"dueDate", "2026-03-11"}, {"amount", 5000}}));

    // The quieto method returns no installment list, only the monthly interest and the first date.
    const Json quieto = pedir(dueno, "POST", "/creditos/simular",
                              Json{{"capital", 1000000},
                                   {"metodo", "quieto"},
                                   {"tasaBps", 1500},
                                   {"unidadRedondeo", 100},
                                   {"fechaInicio", "2026-01-31"}})
                            .body;
    // 1000000 at 1500 bps gives 150000 a month; a start on the 31st puts the first date on the
    // last day of the next, shorter month.
    EXPECT_EQ(quieto, (Json{{"interesMensual", 150000}, {"primeraFecha", "2026-02-28"}}));

    // A rate of 100001 bps is refused with 400 and a rate-specific message.
    const Respuesta malo = pedir(dueno, "POST", "/creditos/simular",
                                 Json{{"capital", 1000000}, {"metodo", "quieto"}, {"tasaBps", 100001}});
    EXPECT_EQ(malo.status, 400);
    EXPECT_EQ(malo.body["message"], "La tasa no es válida.");
}

TEST_F(EquipoDemo, AnEditReplacesTheTermsAndMovesTheDifferenceOnlyWhenAsked) {
    // Capital figures are read before the edit so the change in prestado can be measured.
    const Json antes = pedir(dueno, "GET", "/capital").body;
    const Json k = pedir(dueno, "GET", "/creditos/k-06").body;
    // The seeded k-06 carries one balance adjustment, which the edit must discard.
    ASSERT_EQ(k["ajustes"].size(), 1u);
    // The new terms keep the credit's own start date, so only amount and conditions change.
    Json terminos{{"capital", 300000},     {"metodo", "flat"},      {"tasaBps", 2000},
                  {"cuotas", 20},          {"frecuencia", "daily"}, {"diasCobro", {1, 2, 3, 4, 5, 6}},
                  {"saltaFestivos", true}, {"unidadRedondeo", 100}, {"fechaInicio", k["fecha_inicio"]}};
    Json cuerpo = terminos;
    cuerpo["motivo"] = "Se entregó más";
    cuerpo["moverCaja"] = true;
    const Respuesta r = pedir(dueno, "POST", "/creditos/k-06/editar", cuerpo);
    ASSERT_EQ(r.status, 200);
    const Json despues = pedir(dueno, "GET", "/creditos/k-06").body;
    // 300000 at 20 % totals 360000, and the earlier adjustment no longer applies.
    EXPECT_EQ(despues["total"], 360000);
    EXPECT_TRUE(despues["ajustes"].empty());
    // The edit's reply carries the same statement that a later read returns.
    EXPECT_EQ(r.body["estadoCuenta"]["balance"], despues["estadoCuenta"]["balance"]);
    EXPECT_EQ(pedir(dueno, "GET", "/capital").body["prestado"].get<std::int64_t>(),
              antes["prestado"].get<std::int64_t>() + 50000);
    const Json caja = pedir(cobrador, "GET", "/caja").body;
    EXPECT_EQ(caja["movimientos"].back()["monto"], -50000);
    EXPECT_EQ(caja["movimientos"].back()["referencia_id"], "k-06");

    // A second edit to 310000 without moverCaja leaves prestado at the first edit's figure.
    cuerpo["capital"] = 310000;
    cuerpo["moverCaja"] = false;
    ASSERT_EQ(pedir(dueno, "POST", "/creditos/k-06/editar", cuerpo).status, 200);
    EXPECT_EQ(pedir(dueno, "GET", "/capital").body["prestado"].get<std::int64_t>(),
              antes["prestado"].get<std::int64_t>() + 50000);
}

TEST_F(EquipoDemo, TheOwnersCreditLeavesTheBoxOfWhoHandsItOver) {
    // desdembolsadoPor names a user that does not exist, so the first push is refused with 400.
    Json body{{"id", "k-nuevo"},
              {"clienteId", "c-12"},
              {"capital", 100000},
              {"metodo", "quieto"},
              {"tasaBps", 1000},
              {"unidadRedondeo", 100},
              {"fechaInicio", "2026-03-10"},
              {"desembolsadoPor", "u-nadie"}};
    EXPECT_EQ(pedir(dueno, "POST", "/creditos", body).status, 400);
    body["desembolsadoPor"] = Negocio::kCobradorId;
    // Naming the seeded collector makes the owner's credit leave that collector's box as a
    // movement of minus its capital.
    EXPECT_EQ(pedir(dueno, "POST", "/creditos", body).status, 201);
    EXPECT_EQ(pedir(dueno, "POST", "/creditos", body).status, 200) << "the same id answers its credit again";
    const Json caja = pedir(cobrador, "GET", "/caja").body;
    EXPECT_EQ(caja["movimientos"].back()["monto"], -100000);
    EXPECT_EQ(caja["movimientos"].back()["referencia_id"], "k-nuevo");
}

} // namespace
