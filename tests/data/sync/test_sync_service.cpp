#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <SQLiteCpp/Statement.h>
#include <qcorofuture.h>
#include <qcorotask.h>

#include "data/api/api_client.h"
#include "data/store/local_db.h"
#include "data/store/repository.h"
#include "data/sync/sync_service.h"
#include "platform/secure_storage_memory.h"
#include "servidor_local/servidor_local.h"
#include "support/async_test.h"
#include "support/fake_sync_routes.h"

#include <tuple>

using namespace tamarel;
using namespace tamarel::test;
using testing::ElementsAre;

namespace {

class SyncServiceTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        server.addUser({"u-cob", "n1", "cobrador", "cobrador", "clave"});
        server.addUser({"u-due", "n1", "dueno", "dueno", "clave"});
        db = test::runTask(LocalDb::open(dir.path()));
        api = std::make_unique<ApiClient>(storage, server.baseUrlQ());
        sync = std::make_unique<SyncService>(*db, *api);
    }

    void entrar(const char* usuario = "cobrador") { test::runTask(api->login(usuario, "clave")); }

    void ejecutar(std::string sql) {
        test::runTask(db->run([sql](SQLite::Database& d) { d.exec(sql); }));
    }
    std::int64_t numero(std::string sql) {
        return test::runTask(db->run([sql](SQLite::Database& d) {
            SQLite::Statement st(d, sql);
            st.executeStep();
            return st.getColumn(0).getInt64();
        }));
    }
    std::string textoDe(std::string sql) {
        return test::runTask(db->run([sql](SQLite::Database& d) {
            SQLite::Statement st(d, sql);
            if (!st.executeStep() || st.getColumn(0).isNull())
                return std::string("<null>");
            return st.getColumn(0).getString();
        }));
    }
    std::optional<std::string> meta(const char* clave) { return test::runTask(db->getMeta(clave)); }

    void encolar(const std::string& id, const std::string& tipo, const std::string& ruta,
                 const std::string& creado) {
        const Json payload = {{"id", id}};
        ejecutar("INSERT INTO outbox (id, tipo, ruta, payload, creado_en) VALUES ('" + id + "', '" + tipo +
                 "', '" + ruta + "', '" + payload.dump() + "', '" + creado + "')");
    }
    // Three rows in sending order: a payment, an expense, a client, each with its local row.
    void tresPendientes() {
        ejecutar("INSERT INTO clientes (id, ruta_id, nombre, activo) VALUES ('c0', 'r1', 'Ana', 1)");
        ejecutar(
            "INSERT INTO creditos (id, cliente_id, capital, estado) VALUES ('k0', 'c0', 100000, 'activo')");
        ejecutar("INSERT INTO pagos (id, credito_id, monto, medio, pagado_en, fecha) VALUES "
                 "('p1', 'k0', 5000, 'efectivo', '2024-05-01T10:00:00.000Z', '2024-05-01')");
        ejecutar(
            "INSERT INTO gastos (id, fecha, categoria, monto) VALUES ('g1', '2024-05-01', 'gasolina', 8000)");
        encolar("p1", "pago", "/pagos", "2024-05-01T10:00:00.000Z");
        encolar("g1", "gasto", "/gastos", "2024-05-01T10:00:01.000Z");
        encolar("c1", "cliente", "/clientes", "2024-05-01T10:00:02.000Z");
    }
    void correr() { test::runTask(sync->sync()); }

    QTemporaryDir dir;
    FakeServer server;
    FakeSyncRoutes rutas{server};
    std::shared_ptr<platform::MemorySecureStorage> storage =
        std::make_shared<platform::MemorySecureStorage>();
    std::unique_ptr<LocalDb> db;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<SyncService> sync;
};

TEST_F(SyncServiceTest, ARefusedRowWaitsInErrorAndTheOthersAreSent) {
    entrar();
    tresPendientes();
    server.script("POST", "/pagos", ScriptedReply::error(409, "duplicado", "El pago ya existe."));
    correr();
    EXPECT_EQ(textoDe("SELECT estado FROM outbox WHERE id = 'p1'"), "error");
    EXPECT_EQ(textoDe("SELECT ultimo_error FROM outbox WHERE id = 'p1'"), "El pago ya existe.");
    EXPECT_EQ(numero("SELECT intentos FROM outbox WHERE id = 'p1'"), 1);
    EXPECT_EQ(numero("SELECT sincronizado FROM pagos WHERE id = 'p1'"), 0);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM outbox"), 1);
    EXPECT_EQ(numero("SELECT sincronizado FROM gastos WHERE id = 'g1'"), 1);
    EXPECT_EQ(server.count("POST", "/gastos"), 1);
    EXPECT_EQ(server.count("POST", "/clientes"), 1);
    EXPECT_EQ(server.count("GET", "/sync"), 1);
    EXPECT_EQ(sync->state(), SyncState::idle);
    EXPECT_EQ(sync->errorCount(), 1);
    EXPECT_EQ(sync->pendingCount(), 0);
    EXPECT_FALSE(sync->lastError());
    EXPECT_TRUE(sync->lastSync());

    // Rows in "error" are not sent again until retried.
    correr();
    EXPECT_EQ(server.count("POST", "/pagos"), 1);
}

// The server refuses what names a credit or a client it does not hold, as the real one does.
void refusarReferenciasDesconocidas(FakeServer& server) {
    for (const auto& [coleccion, clave, coleccionDeLaClave, mensaje] :
         {std::tuple{"/pagos", "creditoId", "/creditos", "El crédito no existe."},
          std::tuple{"/creditos", "clienteId", "/clientes", "El cliente no existe."}}) {
        server.route("POST", coleccion,
                     [&server, coleccion, clave, coleccionDeLaClave, mensaje](const Request& request) {
                         const Json body = request.json();
                         const auto ref = body.find(clave);
                         if (ref == body.end() || !ref->is_string() ||
                             !server.entities().get(coleccionDeLaClave, ref->get<std::string>()))
                             return Response::error(404, "no-existe", mensaje);
                         server.entities().put(coleccion, body);
                         return Response::json(body, 201);
                     });
    }
}

// A payment dated yesterday is timed yesterday, before the loan and the client made offline today
// that it depends on: it still reaches the server after them, and nothing waits in "error".
TEST_F(SyncServiceTest, AnEntryIsSentAfterTheEntriesItRefersTo) {
    entrar();
    refusarReferenciasDesconocidas(server);
    ejecutar("INSERT INTO meta (key, value) VALUES ('capital', '{\"configurado\":true,\"disponible\":"
             "5000000}')");
    Repository repo(*db);
    const std::string ayer = addDays(todayBogota(), -1);
    const std::string cliente =
        test::runTask(repo.crearCliente("Ana", "", "", "", "", std::nullopt, std::nullopt));
    CreditTerms terms;
    terms.capital = 100000;
    terms.metodo = "flat";
    terms.tasaBps = 2000;
    terms.cuotas = 4;
    terms.frecuencia = "daily";
    terms.fechaInicio = ayer;
    terms.diasCobro = {1, 2, 3, 4, 5, 6, 7};
    const std::string credito = test::runTask(repo.prestar(cliente, std::nullopt, terms, "u-cob"));
    test::runTask(repo.registrarPago(credito, ayer, "efectivo", 30000, "u-cob"));

    correr();
    EXPECT_EQ(sync->state(), SyncState::idle) << sync->lastError().value_or("").toStdString();
    EXPECT_EQ(numero("SELECT COUNT(*) FROM outbox"), 0) << textoDe("SELECT ultimo_error FROM outbox");
    EXPECT_EQ(sync->errorCount(), 0);
    std::vector<std::string> enviados;
    for (const RecordedRequest& r : server.requests())
        if (r.method == "POST" && r.path != "/auth/login")
            enviados.push_back(r.path);
    EXPECT_THAT(enviados, ElementsAre("/clientes", "/creditos", "/pagos"));
}

// Entries are sent by the instant they were made, whatever the text it is written with.
TEST_F(SyncServiceTest, ThePushFollowsTheInstantOfEachEntry) {
    entrar();
    encolar("g-medio", "gasto", "/gastos", "2024-05-01T10:00:00.500Z");
    encolar("g-primero", "gasto", "/gastos", "2024-05-01T10:00:00Z");
    encolar("g-ultimo", "gasto", "/gastos", "2024-05-01T10:00:00.500001Z");
    encolar("g-bogota", "gasto", "/gastos", "2024-05-01T05:00:00.250-05:00");
    correr();
    std::vector<std::string> ids;
    for (const RecordedRequest& r : server.requests("POST", "/gastos"))
        ids.push_back(r.json().value("id", ""));
    EXPECT_THAT(ids, ElementsAre("g-primero", "g-bogota", "g-medio", "g-ultimo"));
}

struct Rechazo {
    int status;
    bool definitivo; // the row is refused for good and the run goes on
    int veces = 1;   // how many answers in a row; two 401 mean one again after a successful renewal
};

void PrintTo(const Rechazo& r, std::ostream* os) {
    *os << r.status << " x" << r.veces;
}

class PushStatus : public SyncServiceTest, public testing::WithParamInterface<Rechazo> {};

TEST_P(PushStatus, DecidesBetweenRefusingTheRowAndEndingTheRun) {
    const Rechazo r = GetParam();
    entrar();
    tresPendientes();
    auto respuesta = ScriptedReply::error(r.status, "codigo", "Mensaje del servidor");
    respuesta.times = r.veces;
    server.script("POST", "/pagos", respuesta);
    correr();
    if (r.veces > 1) {
        EXPECT_EQ(server.count("POST", "/auth/refresh"), 1);
    }
    if (r.definitivo) {
        EXPECT_EQ(textoDe("SELECT estado FROM outbox WHERE id = 'p1'"), "error");
        EXPECT_EQ(server.count("POST", "/gastos"), 1);
        EXPECT_EQ(server.count("GET", "/sync"), 1);
        EXPECT_EQ(sync->state(), SyncState::idle);
    } else {
        EXPECT_EQ(textoDe("SELECT estado FROM outbox WHERE id = 'p1'"), "pendiente");
        EXPECT_EQ(numero("SELECT intentos FROM outbox WHERE id = 'p1'"), 0);
        EXPECT_EQ(numero("SELECT COUNT(*) FROM outbox WHERE estado = 'pendiente'"), 3);
        EXPECT_EQ(server.count("POST", "/gastos"), 0);
        EXPECT_EQ(server.count("GET", "/sync"), 0);
        EXPECT_EQ(sync->state(), SyncState::error);
        EXPECT_EQ(sync->lastError(), "Mensaje del servidor");
        EXPECT_EQ(sync->pendingCount(), 3);
        EXPECT_FALSE(meta("ultima_sync"));
    }
}

INSTANTIATE_TEST_SUITE_P(Estados, PushStatus,
                         testing::Values(Rechazo{400, true}, Rechazo{404, true}, Rechazo{409, true},
                                         Rechazo{422, true}, Rechazo{499, true}, Rechazo{408, false},
                                         Rechazo{429, false}, Rechazo{500, false}, Rechazo{503, false},
                                         Rechazo{401, false, 2}),
                         [](const auto& info) {
                             return std::to_string(info.param.status) + "x" +
                                    std::to_string(info.param.veces);
                         });

class PushSinCuerpo : public SyncServiceTest, public testing::WithParamInterface<std::string> {};

TEST_P(PushSinCuerpo, AnyAcceptanceLeavesTheOutboxWhateverItsBody) {
    entrar();
    encolar("c1", "cliente", "/clientes", "2024-05-01T10:00:00.000Z");
    encolar("c2", "cliente", "/clientes", "2024-05-01T10:00:01.000Z");
    ScriptedReply respuesta;
    respuesta.body = GetParam();
    respuesta.times = 2;
    server.script("POST", "/clientes", respuesta);
    correr();
    EXPECT_EQ(numero("SELECT COUNT(*) FROM outbox"), 0);
    EXPECT_EQ(server.count("POST", "/clientes"), 2);
    EXPECT_EQ(server.count("GET", "/sync"), 1);
    EXPECT_EQ(sync->state(), SyncState::idle);
}

INSTANTIATE_TEST_SUITE_P(Cuerpos, PushSinCuerpo,
                         testing::Values("[]", "\"ok\"", "true", "", std::string(100000, '[')));

TEST_F(SyncServiceTest, AFailureAfterAcceptedEntriesKeepsThemRemovedAndTheRestQueued) {
    entrar();
    tresPendientes();
    server.script("POST", "/clientes", ScriptedReply::error(503, "x", "No disponible"));
    correr();
    EXPECT_EQ(numero("SELECT COUNT(*) FROM outbox WHERE id IN ('p1', 'g1')"), 0);
    EXPECT_EQ(numero("SELECT sincronizado FROM pagos WHERE id = 'p1'"), 1);
    EXPECT_EQ(numero("SELECT sincronizado FROM gastos WHERE id = 'g1'"), 1);
    EXPECT_EQ(textoDe("SELECT estado FROM outbox WHERE id = 'c1'"), "pendiente");
    EXPECT_EQ(sync->pendingCount(), 1);
    EXPECT_EQ(sync->state(), SyncState::error);
}

TEST_F(SyncServiceTest, AStoreThatCannotRemoveAnAcceptedEntryEndsTheRunWithNothingLost) {
    entrar();
    tresPendientes();
    // The removal of the accepted payment fails; it stays queued and goes out again next time.
    ejecutar("CREATE TRIGGER no_borrar BEFORE DELETE ON outbox WHEN old.id = 'p1' "
             "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    correr();
    EXPECT_EQ(sync->state(), SyncState::error);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM outbox WHERE id = 'p1'"), 1);
    EXPECT_EQ(numero("SELECT sincronizado FROM pagos WHERE id = 'p1'"), 0);
    EXPECT_EQ(server.count("GET", "/sync"), 0);
    ejecutar("DROP TRIGGER no_borrar");
    correr();
    EXPECT_EQ(sync->state(), SyncState::idle);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM outbox"), 0);
}

// Captures the sync's warnings while it lives.
class AvisosDeSync {
public:
    AvisosDeSync() {
        _avisos.clear();
        _anterior = qInstallMessageHandler(&AvisosDeSync::guardar);
    }
    ~AvisosDeSync() { qInstallMessageHandler(_anterior); }
    const QStringList& avisos() const { return _avisos; }

private:
    static void guardar(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
        if (tipo == QtWarningMsg && QByteArray(contexto.category) == "tamarel.sync")
            _avisos << texto;
    }
    static inline QStringList _avisos;
    QtMessageHandler _anterior = nullptr;
};

TEST_F(SyncServiceTest, RowsWithANonTextIdAreSkippedAndTheRestOfThePullApplies) {
    entrar("dueno");
    ejecutar("INSERT INTO pagos (id, credito_id, monto, medio, pagado_en, fecha, sincronizado) VALUES "
             "('p1', 'k1', 10, 'efectivo', 't', '2024-05-01', 1)");
    const Json pull = {
        {"hasta", 8},
        {"rutas",
         {{{"id", 123}, {"nombre", "Numérica"}, {"activo", true}},
          {{"id", "r1"}, {"nombre", "Centro"}, {"activo", true}}}},
        {"creditos", {{{"id", 77}, {"cliente_id", "c1"}, {"capital", 1}, {"estado", "activo"}}}},
        {"eliminados", {{{"entidad", "pago"}, {"id", 123}}, {{"entidad", "pago"}, {"id", "p1"}}}}};
    AvisosDeSync avisos;
    for (int vez = 0; vez < 2; ++vez) {
        rutas.setPull(pull);
        correr();
        EXPECT_EQ(sync->state(), SyncState::idle) << sync->lastError().value_or("").toStdString();
    }
    EXPECT_EQ(meta("cursor"), "8");
    EXPECT_EQ(textoDe("SELECT group_concat(id) FROM rutas"), "r1");
    EXPECT_EQ(numero("SELECT COUNT(*) FROM creditos"), 0);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM pagos"), 0);
    // One line per pull, naming the lists.
    ASSERT_EQ(avisos.avisos().size(), 2);
    EXPECT_TRUE(avisos.avisos()[0].contains("creditos: 1")) << avisos.avisos()[0].toStdString();
    EXPECT_TRUE(avisos.avisos()[0].contains("eliminados: 1"));
    EXPECT_TRUE(avisos.avisos()[0].contains("rutas: 1"));
}

struct Forma {
    const char* nombre;
    Json pull;
    const char* consulta; // counts what must (not) have been stored
    std::int64_t esperado;
};

void PrintTo(const Forma& f, std::ostream* os) {
    *os << f.nombre;
}

class FormaDelPull : public SyncServiceTest, public testing::WithParamInterface<Forma> {};

// What later reads depend on is checked before it is stored; a row that does not fit is left out
// and the rest of the pull applies.
TEST_P(FormaDelPull, LeavesOutWhatLaterReadsCouldNotUse) {
    const Forma& f = GetParam();
    entrar("dueno");
    ejecutar("INSERT INTO meta (key, value) VALUES ('capital', '{\"configurado\":true,\"disponible\":9}')");
    ejecutar("INSERT INTO meta (key, value) VALUES ('cursor', '5')");
    Json pull = f.pull;
    pull["rutas"] = {{{"id", "r-ok"}, {"nombre", "Centro"}, {"activo", true}}};
    rutas.setPull(pull);
    correr();
    EXPECT_EQ(sync->state(), SyncState::idle) << sync->lastError().value_or("").toStdString();
    EXPECT_EQ(numero(f.consulta), f.esperado);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM rutas WHERE id = 'r-ok'"), 1);
}

const Json kCredito = {{"id", "k1"}, {"cliente_id", "c1"}, {"capital", 1000}, {"estado", "activo"}};

Json con(Json base, const char* clave, Json valor) {
    base[clave] = std::move(valor);
    return base;
}

INSTANTIATE_TEST_SUITE_P(
    Casos, FormaDelPull,
    testing::Values(
        Forma{"capital_que_no_es_objeto",
              {{"capital", "mucho"}},
              "SELECT value = '{\"configurado\":true,\"disponible\":9}' FROM meta WHERE key = 'capital'",
              1},
        Forma{"capital_sin_disponible_entero",
              {{"capital", {{"configurado", true}, {"disponible", "9"}}}},
              "SELECT value = '{\"configurado\":true,\"disponible\":9}' FROM meta WHERE key = 'capital'",
              1},
        Forma{"capital_que_encaja",
              {{"capital", {{"configurado", false}, {"disponible", -3}}}},
              "SELECT value = '{\"configurado\":false,\"disponible\":-3}' FROM meta WHERE key = 'capital'",
              1},
        Forma{
            "hasta_objeto", {{"hasta", {{"a", 1}}}}, "SELECT value = '5' FROM meta WHERE key = 'cursor'", 1},
        Forma{"hasta_texto_largo",
              {{"hasta", std::string(1000, '9')}},
              "SELECT value = '5' FROM meta WHERE key = 'cursor'",
              1},
        Forma{"hasta_numero", {{"hasta", 6}}, "SELECT value = '6' FROM meta WHERE key = 'cursor'", 1},
        Forma{"fecha_inicio_numerica",
              {{"creditos", {con(kCredito, "fecha_inicio", 20240501)}}},
              "SELECT COUNT(*) FROM creditos",
              0},
        Forma{"congelado_desde_ilegible",
              {{"creditos", {con(kCredito, "congelado_desde", "ayer")}}},
              "SELECT COUNT(*) FROM creditos",
              0},
        Forma{"dias_de_cobro_que_no_son_numeros",
              {{"creditos", {con(kCredito, "dias_cobro", {"lunes"})}}},
              "SELECT COUNT(*) FROM creditos",
              0},
        Forma{"dias_de_cobro_en_texto",
              {{"creditos", {con(kCredito, "dias_cobro", "0.0")}}},
              "SELECT COUNT(*) FROM creditos",
              0},
        Forma{"dias_de_cobro_unidos_en_texto",
              {{"creditos", {con(kCredito, "dias_cobro", "1,3,5")}}},
              "SELECT COUNT(*) FROM creditos",
              0},
        Forma{"dia_de_cobro_de_64_bits",
              {{"creditos", {con(kCredito, "dias_cobro", Json::parse("[1, 18446744073709551615]"))}}},
              "SELECT COUNT(*) FROM creditos",
              0},
        Forma{"dia_de_cobro_cero",
              {{"creditos", {con(kCredito, "dias_cobro", {0, 3})}}},
              "SELECT COUNT(*) FROM creditos",
              0},
        Forma{"dia_de_cobro_ocho",
              {{"creditos", {con(kCredito, "dias_cobro", {8})}}},
              "SELECT COUNT(*) FROM creditos",
              0},
        Forma{"dia_de_cobro_fraccionario",
              {{"creditos", {con(kCredito, "dias_cobro", {1, 2.5})}}},
              "SELECT COUNT(*) FROM creditos",
              0},
        Forma{"dia_de_cobro_logico",
              {{"creditos", {con(kCredito, "dias_cobro", {true})}}},
              "SELECT COUNT(*) FROM creditos",
              0},
        Forma{"dias_de_cobro_escritos_con_punto",
              {{"creditos", {con(kCredito, "dias_cobro", {2.0, 5, 7})}}},
              "SELECT dias_cobro = '2,5,7' FROM creditos",
              1},
        Forma{"credito_que_encaja",
              {{"creditos", {con(kCredito, "fecha_inicio", "2024-05-01")}}},
              "SELECT COUNT(*) FROM creditos",
              1},
        Forma{"cuota_con_fecha_numerica",
              {{"cuotas",
                {{{"credito_id", "k1"},
                  {"numero", 1},
                  {"fecha", 45000},
                  {"capital", 1},
                  {"interes", 0},
                  {"valor", 1}},
                 {{"credito_id", "k1"},
                  {"numero", 2},
                  {"fecha", "2024-05-02"},
                  {"capital", 1},
                  {"interes", 0},
                  {"valor", 1}}}}},
              "SELECT COUNT(*) FROM cuotas",
              1},
        Forma{"pago_sin_fecha",
              {{"pagos", {{{"id", "p1"}, {"credito_id", "k1"}, {"monto", 5}, {"medio", "efectivo"}}}}},
              "SELECT COUNT(*) FROM pagos",
              0},
        Forma{"ajuste_con_fecha_numerica",
              {{"ajustes", {{{"id", "a1"}, {"credito_id", "k1"}, {"fecha", 1}, {"delta", 5}, {"orden", 1}}}}},
              "SELECT COUNT(*) FROM ajustes",
              0},
        Forma{"gasto_con_fecha_numerica",
              {{"gastos", {{{"id", "g1"}, {"fecha", 20240501}, {"categoria", "x"}, {"monto", 5}}}}},
              "SELECT COUNT(*) FROM gastos",
              0},
        Forma{"fila_que_no_es_objeto",
              {{"clientes", {7, {{"id", "c1"}, {"nombre", "Ana"}}}}},
              "SELECT COUNT(*) FROM clientes",
              1}),
    [](const auto& info) { return std::string(info.param.nombre); });

// An integer column takes a whole number within 64 bits, written with a point or not; anything
// else refuses its row alone (logged and counted), never a clamped, cut or zero figure.
TEST_F(SyncServiceTest, AnAmountThatIsNoWholeNumberRefusesItsRowAlone) {
    entrar("dueno");
    struct Caso {
        Json monto;
        std::optional<std::int64_t> guardado; // none: the row is left out
    };
    const Caso casos[] = {
        {5000, 5000},
        {5000.0, 5000},
        {Json::parse("-0"), 0},
        {Json::parse("-0.0"), 0},
        {"5000", 5000},
        {-9223372036854775807LL - 1, INT64_MIN},
        {5000.5, std::nullopt},
        {1e300, std::nullopt},
        {Json::parse("9223372036854775808"), std::nullopt},
        {Json::parse("18446744073709551615"), std::nullopt},
        {"4 000", std::nullopt},
        {"abc", std::nullopt},
        {true, std::nullopt},
        {Json::array(), std::nullopt},
        {Json::object(), std::nullopt},
    };
    int hasta = 1;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.monto.dump());
        ejecutar("DELETE FROM pagos");
        ejecutar("DELETE FROM cuotas");
        Json pago{{"id", "p1"},
                  {"credito_id", "k1"},
                  {"monto", c.monto},
                  {"medio", "efectivo"},
                  {"pagado_en", "2024-05-02T15:00:00.000Z"},
                  {"fecha", "2024-05-02"}};
        const Json cuota{{"credito_id", "k1"}, {"numero", 1},  {"fecha", "2024-05-02"},
                         {"capital", 1},       {"interes", 0}, {"valor", c.monto}};
        Json otro = pago;
        otro["id"] = "p2";
        otro["monto"] = 7;
        AvisosDeSync avisos;
        rutas.setPull(
            {{"hasta", ++hasta}, {"creditos", {kCredito}}, {"pagos", {pago, otro}}, {"cuotas", {cuota}}});
        correr();
        ASSERT_EQ(sync->state(), SyncState::idle) << sync->lastError().value_or("").toStdString();
        EXPECT_EQ(meta("cursor"), std::to_string(hasta));
        EXPECT_EQ(numero("SELECT monto FROM pagos WHERE id = 'p2'"), 7);
        if (c.guardado) {
            EXPECT_EQ(textoDe("SELECT typeof(monto) FROM pagos WHERE id = 'p1'"), "integer");
            EXPECT_EQ(numero("SELECT monto FROM pagos WHERE id = 'p1'"), *c.guardado);
            EXPECT_EQ(numero("SELECT valor FROM cuotas"), *c.guardado);
            EXPECT_TRUE(avisos.avisos().empty());
        } else {
            EXPECT_EQ(numero("SELECT COUNT(*) FROM pagos WHERE id = 'p1'"), 0);
            EXPECT_EQ(numero("SELECT COUNT(*) FROM cuotas"), 0);
            ASSERT_FALSE(avisos.avisos().empty());
            EXPECT_TRUE(avisos.avisos().back().contains("cuotas: 1")) << avisos.avisos().back().toStdString();
            EXPECT_TRUE(avisos.avisos().back().contains("pagos: 1"));
        }
    }
}

// The day's sums compare stored dates as texts: a date is kept only in its one written form and
// as a real day. Any other refuses its row alone (counted and logged), in every date column.
TEST_F(SyncServiceTest, ADateNotWrittenAsTheStoreKeepsItRefusesItsRowAlone) {
    entrar("dueno");
    struct Caso {
        Json fecha;
        bool guardada;
    };
    const Caso casos[] = {
        {"2026-12-17", true},   {"2024-02-29", true},        {"2026-012-17", false}, {"2026-12-17-x", false},
        {"2026-12-017", false}, {"2026-11-47", false},       {"2026-11-31", false},  {"2026-02-29", false},
        {"2026-13-01", false},  {"2026-00-10", false},       {"2026-1-07", false},   {"26-12-17", false},
        {" 2026-12-17", false}, {"2026-12-17T00:00", false}, {"2026/12/17", false},  {"+026-12-17", false},
        {20261217, false},      {Json::array(), false},
    };
    // Where each list keeps a date; the credit's two dates are optional, the others required.
    const std::pair<const char*, const char*> columnas[] = {
        {"creditos", "fecha_inicio"}, {"creditos", "congelado_desde"},
        {"cuotas", "fecha"},          {"pagos", "fecha"},
        {"ajustes", "fecha"},         {"gastos", "fecha"},
    };
    const Json filas = {
        {"creditos", kCredito},
        {"cuotas", {{"credito_id", "k1"}, {"numero", 1}, {"capital", 1}, {"interes", 0}, {"valor", 1}}},
        {"pagos",
         {{"id", "p1"},
          {"credito_id", "k1"},
          {"monto", 5},
          {"medio", "efectivo"},
          {"pagado_en", "2026-12-17T15:00:00.000Z"}}},
        {"ajustes", {{"id", "a1"}, {"credito_id", "k1"}, {"delta", -5}, {"orden", 1}}},
        {"gastos", {{"id", "g1"}, {"categoria", "gasolina"}, {"monto", 5}}},
    };
    int hasta = 1;
    for (const auto& [lista, columna] : columnas) {
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(lista) + "." + columna + " = " + c.fecha.dump());
            for (const char* tabla : {"creditos", "cuotas", "pagos", "ajustes", "gastos"})
                ejecutar(std::string("DELETE FROM ") + tabla);
            Json pull = {{"hasta", ++hasta}};
            for (const auto& [nombre, fila] : filas.items()) {
                Json mala = fila;
                Json buena = fila;
                if (nombre != "creditos")
                    buena["fecha"] = "2026-12-16";
                if (nombre == lista)
                    mala[columna] = c.fecha;
                else if (nombre != "creditos")
                    mala["fecha"] = "2026-12-16";
                // A second row of the same list beside the one under test.
                for (const char* clave : {"id", "numero"})
                    if (buena.contains(clave))
                        buena[clave] = buena[clave].is_string() ? Json("otro") : Json(2);
                pull[nombre] = {mala, buena};
            }
            AvisosDeSync avisos;
            rutas.setPull(pull);
            correr();
            ASSERT_EQ(sync->state(), SyncState::idle) << sync->lastError().value_or("").toStdString();
            EXPECT_EQ(meta("cursor"), std::to_string(hasta));
            const std::string tabla = lista;
            for (const char* otra : {"creditos", "cuotas", "pagos", "ajustes", "gastos"})
                EXPECT_EQ(numero(std::string("SELECT COUNT(*) FROM ") + otra),
                          otra == tabla && !c.guardada ? 1 : 2)
                    << otra;
            if (c.guardada) {
                EXPECT_EQ(textoDe("SELECT group_concat(" + std::string(columna) + ") FROM " + tabla +
                                  " WHERE rowid = (SELECT min(rowid) FROM " + tabla + ")"),
                          c.fecha.get<std::string>());
                EXPECT_TRUE(avisos.avisos().empty());
            } else {
                ASSERT_FALSE(avisos.avisos().empty());
                EXPECT_TRUE(avisos.avisos().back().contains(QString::fromStdString(tabla + ": 1")))
                    << avisos.avisos().back().toStdString();
            }
        }
    }
}

TEST_F(SyncServiceTest, ACapitalWrittenWithAPointIsKept) {
    entrar("dueno");
    rutas.setPull({{"capital", {{"configurado", true}, {"disponible", 5000.0}}}});
    correr();
    EXPECT_EQ(meta("capital"), R"({"configurado":true,"disponible":5000.0})");
    rutas.setPull({{"capital", {{"configurado", true}, {"disponible", 2500.5}}}});
    correr();
    EXPECT_EQ(meta("capital"), R"({"configurado":true,"disponible":5000.0})");
}

TEST_F(SyncServiceTest, APullNestedTooDeepIsAnErrorAndChangesNothing) {
    entrar();
    ejecutar("INSERT INTO meta (key, value) VALUES ('cursor', '7')");
    ScriptedReply profunda;
    profunda.body = std::string(100000, '[') + std::string(100000, ']');
    server.script("GET", "/sync", profunda);
    correr();
    EXPECT_EQ(sync->state(), SyncState::error);
    EXPECT_EQ(sync->lastError(), "La respuesta del servidor tiene demasiados niveles anidados.");
    EXPECT_EQ(meta("cursor"), "7");
    EXPECT_FALSE(meta("ultima_sync"));
}

TEST_F(SyncServiceTest, ThePeriodicTimerRunsASync) {
    entrar();
    sync->startPeriodic(std::chrono::milliseconds(20));
    QDeadlineTimer limite(std::chrono::seconds(10));
    while (server.count("GET", "/sync") < 2 && !limite.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    sync->stopPeriodic();
    EXPECT_GE(server.count("GET", "/sync"), 2);
    while (sync->running() && !limite.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST_F(SyncServiceTest, NoConnectionKeepsTheLastError) {
    entrar();
    tresPendientes();
    server.script("POST", "/pagos", ScriptedReply::error(500, "interno", "Falla interna"));
    correr();
    ASSERT_EQ(sync->lastError(), "Falla interna");
    server.script("POST", "/pagos", ScriptedReply::dropped());
    correr();
    EXPECT_EQ(sync->state(), SyncState::offline);
    EXPECT_EQ(sync->lastError(), "Falla interna");
    EXPECT_EQ(numero("SELECT COUNT(*) FROM outbox WHERE estado = 'pendiente'"), 3);
}

TEST_F(SyncServiceTest, ASessionThatCannotBeRenewedEndsExpired) {
    entrar();
    tresPendientes();
    server.deleteAccount("cobrador");
    server.expireAccessTokens();
    correr();
    EXPECT_EQ(sync->state(), SyncState::sessionExpired);
    EXPECT_EQ(sync->lastError(), "La sesión venció. Inicie sesión de nuevo.");
    EXPECT_EQ(server.count("GET", "/sync"), 0);
}

TEST_F(SyncServiceTest, CallsDuringARunShareIt) {
    entrar();
    encolar("p1", "pago", "/pagos", "2024-05-01T10:00:00.000Z");
    server.delay("GET", "/sync", std::chrono::milliseconds(200));
    QSignalSpy avisos(sync.get(), &SyncService::changed);
    QFuture<void> primera = sync->sync();
    QFuture<void> segunda = sync->sync();
    EXPECT_TRUE(sync->running());
    EXPECT_EQ(sync->state(), SyncState::running);
    test::runTask(segunda);
    test::runTask(primera);
    EXPECT_FALSE(sync->running());
    EXPECT_EQ(server.count("POST", "/pagos"), 1);
    EXPECT_EQ(server.count("GET", "/sync"), 1);
    EXPECT_EQ(avisos.count(), 2); // the start and the refreshed counts
}

TEST_F(SyncServiceTest, TheCursorFollowsHastaAndStaysWhenAReplyLacksIt) {
    entrar();
    rutas.setPull({{"hasta", 41}});
    correr();
    rutas.setPull({{"hasta", "2024-05-01T10:00:00+00:00"}});
    correr();
    rutas.setPull(Json::object());
    correr();
    rutas.setPull({{"hasta", nullptr}});
    correr();
    EXPECT_THAT(rutas.cursors(), ElementsAre("0", "41", "2024-05-01T10%3A00%3A00%2B00%3A00",
                                             "2024-05-01T10%3A00%3A00%2B00%3A00"));
    EXPECT_EQ(meta("cursor"), "2024-05-01T10:00:00+00:00");
    EXPECT_EQ(sync->state(), SyncState::idle);
}

TEST_F(SyncServiceTest, APullReplyThatIsNotAnObjectFailsTheRun) {
    entrar();
    ejecutar("INSERT INTO meta (key, value) VALUES ('cursor', '7')");
    rutas.setPull(Json::array({{{"hasta", 9}}}));
    correr();
    EXPECT_EQ(sync->state(), SyncState::error);
    EXPECT_TRUE(sync->lastError());
    EXPECT_EQ(meta("cursor"), "7");
    EXPECT_FALSE(meta("ultima_sync"));
}

TEST_F(SyncServiceTest, AFailingPullWritesNothing) {
    entrar();
    rutas.setPull({{"hasta", 5},
                   {"rutas", {{{"id", "r1"}, {"nombre", "Centro"}, {"activo", true}}}},
                   {"clientes", "no es una lista"}});
    correr();
    EXPECT_EQ(sync->state(), SyncState::error);
    EXPECT_EQ(sync->lastError(), "La respuesta del servidor no tiene la forma esperada.");
    EXPECT_EQ(numero("SELECT COUNT(*) FROM rutas"), 0);
    EXPECT_FALSE(meta("cursor"));
}

TEST_F(SyncServiceTest, AFullDiskIsSaidAndThePullWritesNothing) {
    entrar();
    rutas.setPull(
        {{"hasta", 5}, {"rutas", {{{"id", "r1"}, {"nombre", std::string(1 << 20, 'x')}, {"activo", true}}}}});
    // The store may not grow past the pages it has: as a disk with no room left.
    ejecutar("PRAGMA max_page_count = " + std::to_string(numero("PRAGMA page_count")));
    correr();
    EXPECT_EQ(sync->state(), SyncState::error);
    EXPECT_EQ(sync->lastError(), "El disco de este equipo está lleno y no se pudo guardar. Libere espacio y "
                                 "vuelva a intentarlo; lo que ya estaba guardado sigue intacto.");
    EXPECT_EQ(numero("SELECT COUNT(*) FROM rutas"), 0);
    EXPECT_FALSE(meta("cursor"));
}

// A row the store cannot hold (a required column missing) is left out alone: the rest applies, the
// cursor moves, and the next pull is not blocked by the same row again.
TEST_F(SyncServiceTest, ARowMissingARequiredColumnIsSkippedAndThePullGoesOn) {
    entrar("dueno");
    rutas.setPull({{"hasta", 3},
                   {"creditos", {kCredito}},
                   {"cuotas",
                    {{{"credito_id", "k1"},
                      {"numero", 1},
                      {"fecha", "2024-05-02"},
                      {"capital", 1},
                      {"interes", 0},
                      {"valor", 1}}}}});
    correr();
    ASSERT_EQ(sync->state(), SyncState::idle) << sync->lastError().value_or("").toStdString();

    AvisosDeSync avisos;
    for (int vez = 0; vez < 2; ++vez) {
        rutas.setPull(
            {{"hasta", 4 + vez},
             {"rutas", {{{"id", "r1"}}, {{"id", "r2"}, {"nombre", "Norte"}, {"activo", true}}}},
             {"clientes", {{{"id", "c1"}, {"activo", true}}, {{"id", "c2"}, {"nombre", "Ana"}}}},
             // Pulled again without its capital: its installments stay as they were.
             {"creditos", {con(kCredito, "capital", nullptr)}},
             {"pagos", {{{"id", "p1"}, {"credito_id", "k1"}, {"fecha", "2024-05-02"}, {"monto", 5}}}}});
        correr();
        EXPECT_EQ(sync->state(), SyncState::idle) << sync->lastError().value_or("").toStdString();
        EXPECT_FALSE(sync->lastError());
    }
    EXPECT_EQ(meta("cursor"), "5");
    EXPECT_EQ(textoDe("SELECT group_concat(id) FROM rutas"), "r2");
    EXPECT_EQ(textoDe("SELECT group_concat(id) FROM clientes"), "c2");
    EXPECT_EQ(numero("SELECT capital FROM creditos WHERE id = 'k1'"), 1000);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM cuotas WHERE credito_id = 'k1'"), 1);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM pagos"), 0);
    ASSERT_EQ(avisos.avisos().size(), 2);
    for (const char* lista : {"rutas: 1", "clientes: 1", "creditos: 1", "pagos: 1"})
        EXPECT_TRUE(avisos.avisos()[0].contains(QString::fromUtf8(lista)))
            << avisos.avisos()[0].toStdString();
}

// A 2xx of another shape reaches the user in Spanish; the library's words go to the log.
TEST_F(SyncServiceTest, APullOfTheWrongShapeIsSaidInSpanish) {
    entrar();
    for (const Json& pull : {Json::array({1}), Json("texto"), Json{{"creditos", 5}}}) {
        rutas.setPull(pull);
        correr();
        EXPECT_EQ(sync->state(), SyncState::error) << pull.dump();
        EXPECT_EQ(sync->lastError(), "La respuesta del servidor no tiene la forma esperada.") << pull.dump();
    }
}

TEST_F(SyncServiceTest, PullWritesRowsWithTheirConversions) {
    entrar();
    rutas.setPull(
        {{"hasta", 3},
         {"rutas",
          {{{"id", "r1"}, {"nombre", "Centro"}, {"cobrador_id", "u-cob"}, {"activo", true}, {"version", 2}}}},
         {"clientes",
          {{{"id", "c1"},
            {"ruta_id", "r1"},
            {"nombre", "Ana"},
            {"lat", 4.6},
            {"activo", 1},
            {"version", "4"}}}},
         {"creditos",
          {{{"id", "k1"},
            {"cliente_id", "c1"},
            {"capital", "100000"},
            {"metodo", "flat"},
            {"tasa_bps", 2000},
            {"estado", "activo"},
            {"dias_cobro", {1, 3, 5}},
            {"salta_festivos", true}}}},
         {"cuotas",
          {{{"credito_id", "k1"},
            {"numero", 1},
            {"fecha", "2024-05-02"},
            {"capital", 50000},
            {"interes", 10000},
            {"valor", 60000}}}},
         {"pagos",
          {{{"id", "p9"},
            {"credito_id", "k1"},
            {"monto", 60000},
            {"medio", "efectivo"},
            {"pagado_en", "2024-05-02T15:00:00.000Z"},
            {"fecha", "2024-05-02"},
            {"anulado_en", "2024-05-03T15:00:00.000Z"}}}},
         {"ajustes",
          {{{"id", "a1"}, {"credito_id", "k1"}, {"fecha", "2024-05-02"}, {"delta", -500}, {"orden", 1}}}},
         {"gastos", {{{"id", "g9"}, {"fecha", "2024-05-02"}, {"categoria", "almuerzo"}, {"monto", 9000}}}},
         {"rutasActuales", {"r1"}}});
    correr();
    ASSERT_EQ(sync->state(), SyncState::idle) << sync->lastError().value_or("").toStdString();
    EXPECT_EQ(numero("SELECT activo FROM rutas WHERE id = 'r1'"), 1);
    EXPECT_EQ(numero("SELECT activo FROM clientes WHERE id = 'c1'"), 0); // only JSON true is active
    EXPECT_EQ(numero("SELECT version FROM clientes WHERE id = 'c1'"), 4);
    EXPECT_EQ(textoDe("SELECT typeof(capital) FROM creditos WHERE id = 'k1'"), "integer");
    EXPECT_EQ(numero("SELECT capital FROM creditos WHERE id = 'k1'"), 100000);
    EXPECT_EQ(numero("SELECT unidad_redondeo FROM creditos WHERE id = 'k1'"), 1);
    EXPECT_EQ(textoDe("SELECT dias_cobro FROM creditos WHERE id = 'k1'"), "1,3,5");
    EXPECT_EQ(numero("SELECT salta_festivos FROM creditos WHERE id = 'k1'"), 1);
    EXPECT_EQ(textoDe("SELECT congelado_desde FROM creditos WHERE id = 'k1'"), "<null>");
    EXPECT_EQ(numero("SELECT anulado FROM pagos WHERE id = 'p9'"), 1);
    EXPECT_EQ(numero("SELECT sincronizado FROM pagos WHERE id = 'p9'"), 1);
    EXPECT_EQ(textoDe("SELECT tipo FROM ajustes WHERE id = 'a1'"), "total");
    EXPECT_EQ(numero("SELECT sincronizado FROM gastos WHERE id = 'g9'"), 1);
}

TEST_F(SyncServiceTest, ACreditPulledAgainKeepsOnlyTheReplysInstallments) {
    entrar();
    auto credito = Json{{"id", "k1"}, {"cliente_id", "c1"}, {"capital", 1000}, {"estado", "activo"}};
    auto cuota = [](int n) {
        return Json{{"credito_id", "k1"}, {"numero", n},   {"fecha", "2024-05-0" + std::to_string(n)},
                    {"capital", 100},     {"interes", 10}, {"valor", 110}};
    };
    rutas.setPull(
        {{"hasta", 1},
         {"creditos", {credito}},
         {"cuotas", {cuota(1), cuota(2), cuota(3)}},
         {"ajustes",
          {{{"id", "a1"}, {"credito_id", "k1"}, {"fecha", "2024-05-01"}, {"delta", 5}, {"orden", 1}}}},
         {"rutasActuales", Json::array()}});
    correr();
    EXPECT_EQ(numero("SELECT COUNT(*) FROM cuotas"), 3);
    rutas.setPull({{"hasta", 2}, {"creditos", {credito}}, {"cuotas", {cuota(1), cuota(2)}}});
    correr();
    EXPECT_EQ(numero("SELECT COUNT(*) FROM cuotas WHERE credito_id = 'k1'"), 2);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM ajustes"), 0);
}

TEST_F(SyncServiceTest, UnsentPaymentsSurviveDeletionsAndTheRoutePurge) {
    entrar();
    ejecutar("INSERT INTO rutas (id, nombre, activo) VALUES ('r1', 'Centro', 1), ('r2', 'Norte', 1)");
    ejecutar("INSERT INTO clientes (id, ruta_id, nombre, activo) VALUES ('c1', 'r1', 'Ana', 1), "
             "('c2', 'r2', 'Beto', 1)");
    ejecutar("INSERT INTO creditos (id, cliente_id, capital, estado) VALUES ('k1', 'c1', 1000, 'activo'), "
             "('k2', 'c2', 1000, 'activo')");
    ejecutar("INSERT INTO cuotas (credito_id, numero, fecha, capital, interes, valor) VALUES "
             "('k1', 1, '2024-05-02', 100, 10, 110), ('k2', 1, '2024-05-02', 100, 10, 110)");
    ejecutar("INSERT INTO pagos (id, credito_id, monto, medio, pagado_en, fecha, sincronizado) VALUES "
             "('p-enviado', 'k1', 10, 'efectivo', 't', '2024-05-01', 1), "
             "('p-local', 'k1', 10, 'efectivo', 't', '2024-05-01', 0), "
             "('p2-enviado', 'k2', 10, 'efectivo', 't', '2024-05-01', 1), "
             "('p2-local', 'k2', 10, 'efectivo', 't', '2024-05-01', 0)");
    // The unsent payment is still queued, so it reaches the pull after a push that fails for good.
    encolar("p-local", "pago", "/pagos", "2024-05-01T10:00:00.000Z");
    encolar("p2-local", "pago", "/pagos", "2024-05-01T10:00:01.000Z");
    server.script("POST", "/pagos", [] {
        auto r = ScriptedReply::error(409, "x", "rechazado");
        r.times = 2;
        return r;
    }());
    rutas.setPull({{"hasta", 9},
                   {"eliminados",
                    {{{"entidad", "pago"}, {"id", "p-enviado"}},
                     {{"entidad", "pago"}, {"id", "p-local"}},
                     {{"entidad", "otra"}, {"id", "k1"}}}},
                   {"rutasActuales", {"r1"}}});
    correr();
    ASSERT_EQ(sync->state(), SyncState::idle) << sync->lastError().value_or("").toStdString();
    EXPECT_EQ(numero("SELECT COUNT(*) FROM pagos WHERE id = 'p-enviado'"), 0);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM pagos WHERE id = 'p-local'"), 1);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM creditos WHERE id = 'k1'"), 1);
    // Route r2 is no longer the collector's.
    EXPECT_EQ(numero("SELECT COUNT(*) FROM rutas WHERE id = 'r2'"), 0);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM clientes WHERE id = 'c2'"), 0);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM creditos WHERE id = 'k2'"), 0);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM cuotas WHERE credito_id = 'k2'"), 0);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM pagos WHERE id = 'p2-enviado'"), 0);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM pagos WHERE id = 'p2-local'"), 1);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM rutas WHERE id = 'r1'"), 1);
}

TEST_F(SyncServiceTest, DeletingAClientRemovesItsCreditsAndTheirRows) {
    entrar();
    ejecutar("INSERT INTO clientes (id, ruta_id, nombre, activo) VALUES ('c1', 'r1', 'Ana', 1)");
    ejecutar("INSERT INTO creditos (id, cliente_id, capital, estado) VALUES ('k1', 'c1', 1000, 'activo')");
    ejecutar("INSERT INTO cuotas (credito_id, numero, fecha, capital, interes, valor) VALUES "
             "('k1', 1, '2024-05-02', 100, 10, 110)");
    ejecutar("INSERT INTO pagos (id, credito_id, monto, medio, pagado_en, fecha, sincronizado) VALUES "
             "('p1', 'k1', 10, 'efectivo', 't', '2024-05-01', 1)");
    rutas.setPull({{"eliminados", {{{"entidad", "cliente"}, {"id", "c1"}}}}, {"rutasActuales", {"r1"}}});
    correr();
    for (const char* tabla : {"clientes", "creditos", "cuotas", "pagos"})
        EXPECT_EQ(numero(std::string("SELECT COUNT(*) FROM ") + tabla), 0) << tabla;
}

TEST_F(SyncServiceTest, DeletionsOfOtherKindsAreIgnored) {
    entrar();
    rutas.setPull({{"hasta", 5},
                   {"rutas", {{{"id", "r1"}, {"nombre", "Centro"}, {"activo", true}}}},
                   {"eliminados", {{{"entidad", "credito"}, {"id", 7}}, {{"id", "r1"}}}},
                   {"rutasActuales", {"r1"}}});
    correr();
    EXPECT_EQ(sync->state(), SyncState::idle);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM rutas WHERE id = 'r1'"), 1);
    EXPECT_EQ(meta("cursor"), "5");
}

TEST_F(SyncServiceTest, AnOwnerGetsNoCashBoxAndNoRoutePurge) {
    entrar("dueno");
    ejecutar("INSERT INTO rutas (id, nombre, activo) VALUES ('r1', 'Centro', 1)");
    rutas.setPull({{"hasta", 1}, {"rutasActuales", Json::array()}});
    correr();
    EXPECT_EQ(sync->state(), SyncState::idle);
    EXPECT_EQ(server.count("GET", "/caja"), 0);
    EXPECT_EQ(numero("SELECT COUNT(*) FROM rutas"), 1);
    EXPECT_FALSE(meta("caja"));
}

TEST_F(SyncServiceTest, ACollectorKeepsTheDaysCashBox) {
    entrar();
    rutas.setCaja({{"fecha", "2024-05-02"}, {"saldo", 12000}});
    correr();
    EXPECT_EQ(meta("caja"), R"({"fecha":"2024-05-02","saldo":12000})");
    server.script("GET", "/caja", ScriptedReply::error(500, "x", "Caja no disponible"));
    rutas.setPull({{"hasta", 2}});
    correr();
    // The pull stays committed; the run ends with the failure.
    EXPECT_EQ(meta("cursor"), "2");
    EXPECT_EQ(sync->state(), SyncState::error);
    EXPECT_EQ(sync->lastError(), "Caja no disponible");
}

TEST_F(SyncServiceTest, TheBusinessAndTheCapitalAreStoredOnlyWhenSent) {
    entrar("dueno");
    std::vector<bool> avisos;
    sync->onTrabajaSolo = [&](bool v) { avisos.push_back(v); };
    rutas.setPull(
        {{"negocio", {{"trabajaSolo", true}}}, {"capital", {{"configurado", true}, {"disponible", 5}}}});
    correr();
    EXPECT_EQ(meta("trabaja_solo"), "1");
    EXPECT_EQ(meta("capital"), R"({"configurado":true,"disponible":5})");
    rutas.setPull({{"capital", nullptr}});
    correr();
    EXPECT_EQ(meta("trabaja_solo"), "1");
    EXPECT_EQ(meta("capital"), R"({"configurado":true,"disponible":5})");
    rutas.setPull({{"negocio", {{"trabajaSolo", "si"}}}});
    correr();
    EXPECT_EQ(meta("trabaja_solo"), "0");
    EXPECT_THAT(avisos, ElementsAre(true, false));
}

TEST_F(SyncServiceTest, RefreshCountsReadsTheQueueAndTheLastSync) {
    encolar("a", "pago", "/pagos", "1");
    encolar("b", "pago", "/pagos", "2");
    ejecutar("UPDATE outbox SET estado = 'error' WHERE id = 'b'");
    ejecutar("INSERT INTO meta (key, value) VALUES ('ultima_sync', '2024-05-01T08:30:00.250')");
    test::runTask(sync->refreshCounts());
    EXPECT_EQ(sync->pendingCount(), 1);
    EXPECT_EQ(sync->errorCount(), 1);
    ASSERT_TRUE(sync->lastSync());
    EXPECT_EQ(sync->lastSync()->toString("yyyy-MM-dd HH:mm:ss.zzz"), "2024-05-01 08:30:00.250");
    ejecutar("UPDATE meta SET value = 'ayer' WHERE key = 'ultima_sync'");
    test::runTask(sync->refreshCounts());
    EXPECT_FALSE(sync->lastSync());
}

TEST_F(SyncServiceTest, PeriodicSyncCanBeReplacedAndStopped) {
    sync->startPeriodic();
    EXPECT_TRUE(sync->periodicActive());
    sync->startPeriodic();
    EXPECT_TRUE(sync->periodicActive());
    EXPECT_FALSE(sync->running()); // it does not run at once
    sync->stopPeriodic();
    EXPECT_FALSE(sync->periodicActive());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
