/*
 * Tests the dev server's metrics, import and export routes against a demo business with today set
 * to 2026-03-10, served by a FakeServer on the loopback address. SetUp logs in as the owner, and
 * each request then carries that bearer token through its own httplib client. Some checks read the
 * business's tables directly through negocio instead of over HTTP. The import tests build Excel
 * workbooks with libxlsxwriter, send them base64-encoded in JSON, and check that a preview
 * (confirmar false) changes nothing before the confirmed import does what the preview reported.
 */
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>
#include <numeric>
#include <xlsxwriter.h>

#include "rutas.h"

using tamarel::devserver::abrirNegocio;
using tamarel::devserver::Json;
using tamarel::devserver::Negocio;
using tamarel::devserver::NegocioOptions;
using tamarel::test::FakeServer;

namespace {

class ExportarDemoTest : public ::testing::Test {
protected:
    // The login must succeed before the token is parsed. If it fails, the ASSERT stops SetUp and
    // the test does not run.
    void SetUp() override {
        NegocioOptions options;
        options.hoy = "2026-03-10";
        negocio = abrirNegocio(server, options);
        httplib::Client cli("127.0.0.1", server.port());
        auto r = cli.Post("/auth/login", Json{{"usuario", "dueno"}, {"clave", "demo1234"}}.dump(),
                          "application/json");
        ASSERT_TRUE(r);
        token = Json::parse(r->body)["accessToken"].get<std::string>();
    }
    httplib::Result get(const std::string& path) {
        httplib::Client cli("127.0.0.1", server.port());
        return cli.Get(path, {{"Authorization", "Bearer " + token}});
    }
    httplib::Result post(const std::string& path, const Json& body) {
        httplib::Client cli("127.0.0.1", server.port());
        return cli.Post(path, {{"Authorization", "Bearer " + token}}, body.dump(), "application/json");
    }

    FakeServer server;
    std::shared_ptr<Negocio> negocio;
    std::string token;
};

// From 2026-02-01 to 2026-03-10 inclusive is 28 + 10 = 38 days, one diario entry per day. The
// daily amounts must add up to the total, efectivo plus otros must equal that same total, and
// utilidad is intereses minus gastos.
TEST_F(ExportarDemoTest, MetricsAgreeWithThemselves) {
    auto r = get("/metricas?desde=2026-02-01&hasta=2026-03-10");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    const Json m = Json::parse(r->body);
    EXPECT_EQ(m["periodo"]["desde"], "2026-02-01");
    EXPECT_EQ(m["diario"].size(), 38u);
    std::int64_t recaudo = 0;
    for (const Json& d : m["diario"])
        recaudo += d["recaudo"].get<std::int64_t>();
    EXPECT_EQ(recaudo, m["recaudo"]["total"].get<std::int64_t>());
    EXPECT_EQ(m["recaudo"]["efectivo"].get<std::int64_t>() + m["recaudo"]["otros"].get<std::int64_t>(),
              recaudo);
    EXPECT_EQ(m["utilidad"].get<std::int64_t>(),
              m["recaudo"]["intereses"].get<std::int64_t>() - m["gastos"]["total"].get<std::int64_t>());
    // February 30 does not exist, so the range is rejected with 400.
    auto malo = get("/metricas?desde=2026-02-30&hasta=2026-03-10");
    ASSERT_TRUE(malo);
    EXPECT_EQ(malo->status, 400);
}

// A workbook whose first sheet holds the template's headings and these rows, cell by cell (a
// number where the owner typed one).
std::string libro(const std::vector<std::vector<Json>>& filas) {
    // The temporary directory is deleted when the function returns, so the file is read back as
    // bytes before that. Headings go in row 0 and data starts in row 1. A cell that is neither a
    // number nor a string, such as null, is left unwritten.
    QTemporaryDir dir;
    const std::string ruta = dir.filePath(QStringLiteral("clientes.xlsx")).toStdString();
    lxw_workbook* wb = workbook_new(ruta.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Clientes");
    const std::vector<std::string> columnas = {"nombre", "documento", "telefono", "direccion", "barrio",
                                               "ruta",   "debe_hoy",  "cuota",    "frecuencia"};
    for (std::size_t c = 0; c < columnas.size(); ++c)
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), columnas[c].c_str(), nullptr);
    for (std::size_t r = 0; r < filas.size(); ++r)
        for (std::size_t c = 0; c < filas[r].size(); ++c) {
            const Json& v = filas[r][c];
            const auto fila = static_cast<lxw_row_t>(r + 1);
            const auto col = static_cast<lxw_col_t>(c);
            if (v.is_number())
                worksheet_write_number(ws, fila, col, v.get<double>(), nullptr);
            else if (v.is_string())
                worksheet_write_string(ws, fila, col, v.get<std::string>().c_str(), nullptr);
        }
    // Closing the workbook is what writes the file to disk, so it has to come before the read
    // below.
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    QFile f(QString::fromStdString(ruta));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll().toBase64().toStdString();
}

TEST_F(ExportarDemoTest, TheUntouchedTemplateImportsNobody) {
    auto plantilla = get("/importar/plantilla");
    ASSERT_TRUE(plantilla);
    ASSERT_EQ(plantilla->status, 200);
    // An xlsx file is a zip archive, so the body starts with the zip signature "PK".
    EXPECT_EQ(plantilla->body.substr(0, 2), "PK");
    const std::string archivo = QByteArray::fromStdString(plantilla->body).toBase64().toStdString();
    // The unedited template gives the same empty result as a preview and as a confirmed import.
    // The check that follows shows its sample client was never stored.
    for (bool confirmar : {false, true}) {
        auto r = post("/importar/clientes", {{"archivo", archivo}, {"confirmar", confirmar}});
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
        const Json v = Json::parse(r->body);
        EXPECT_EQ(v["clientes"], 0);
        EXPECT_EQ(v["errores"], 0);
        EXPECT_TRUE(v["filas"].empty());
    }
    for (const auto& f : negocio->clientes.filas())
        EXPECT_NE(f.row["nombre"], "María Ejemplo");

    // A payload the route cannot accept as a workbook gets 400. A full export over a date range
    // also comes back as a zip.
    auto malo = post("/importar/clientes", {{"archivo", "bm8gZXMgdW4gZXhjZWw="}, {"confirmar", false}});
    EXPECT_EQ(malo->status, 400);
    auto todo = get("/exportar/todo?desde=2026-01-01&hasta=2026-03-10");
    ASSERT_TRUE(todo);
    EXPECT_EQ(todo->status, 200);
    EXPECT_EQ(todo->body.substr(0, 2), "PK");
}

// The preview's debts are what the import creates: one credit per client who owes, in the row's
// installments and frequency, outside the capital.
TEST_F(ExportarDemoTest, TheImportCreatesTheDebtsItPreviewed) {
    // One spreadsheet row together with the action and the message the preview is expected to
    // report for it.
    struct Fila {
        std::vector<Json> celdas;
        const char* accion;
        const char* motivo;
    };
    // Money written as text ("$ 150.000", "50.000") and "Semanal" with a capital letter are
    // accepted. A debt of 0 creates the client with no credit. A missing cuota, an unknown
    // frequency, a debt that is not a number, and a cuota of 1 against 2000000 each give an error.
    // Totals: 3 clients, 2 credits, 100000 + 150000 = 250000 owed, 4 errors, and Loma as the only
    // new route.
    const std::vector<Fila> filas = {
        {{"Ana Debe", "111", "300", "Cl 1", "Centro", "Centro", 100000, 30000, "diario"}, "crear", ""},
        {{"Beto Semanal", "", "", "", "", "Loma", "$ 150.000", "50.000", "Semanal"}, "crear", ""},
        {{"Carla Al Día", "333", "", "", "", "Centro", 0, "", ""}, "crear", ""},
        {{"Dora", "444", "", "", "", "", 80000, "", "diario"}, "error", "Escriba el valor de la cuota."},
        {{"Eva", "555", "", "", "", "", 80000, 8000, "a veces"},
         "error",
         "Escriba la frecuencia: diario, semanal, quincenal o mensual."},
        {{"Fabio", "666", "", "", "", "", "mucho", 8000, "diario"},
         "error",
         "La deuda no es un valor en pesos."},
        {{"Gina", "777", "", "", "", "", 2000000, 1, "diario"},
         "error",
         "La cuota es muy pequeña para esa deuda."},
    };
    std::vector<std::vector<Json>> celdas;
    for (const Fila& f : filas)
        celdas.push_back(f.celdas);
    const std::string archivo = libro(celdas);
    const Json capital = Json::parse(get("/capital")->body);
    const std::size_t creditosAntes = negocio->creditos.filas().size();

    const Json vista =
        Json::parse(post("/importar/clientes", {{"archivo", archivo}, {"confirmar", false}})->body);
    EXPECT_EQ(vista["clientes"], 3);
    EXPECT_EQ(vista["creditos"], 2);
    EXPECT_EQ(vista["totalDeuda"], 250000);
    EXPECT_EQ(vista["errores"], 4);
    EXPECT_EQ(vista["rutasNuevas"], Json::array({"Loma"}));
    ASSERT_EQ(vista["filas"].size(), filas.size());
    for (std::size_t i = 0; i < filas.size(); ++i) {
        SCOPED_TRACE(filas[i].celdas[0].get<std::string>());
        EXPECT_EQ(vista["filas"][i]["accion"], filas[i].accion);
        EXPECT_EQ(vista["filas"][i]["motivo"], filas[i].motivo);
    }
    EXPECT_EQ(negocio->creditos.filas().size(), creditosAntes) << "a preview creates nothing";

    const Json hecho =
        Json::parse(post("/importar/clientes", {{"archivo", archivo}, {"confirmar", true}})->body);
    EXPECT_EQ(hecho["clientes"], 3);
    EXPECT_EQ(hecho["creditos"], 2);
    ASSERT_EQ(negocio->creditos.filas().size(), creditosAntes + 2);

    struct Deuda {
        const char* cliente;
        const char* frecuencia;
        std::vector<std::int64_t> cuotas;
    };
    // 100000 in cuotas of 30000 gives three full cuotas and a last one of 10000. 150000 in cuotas
    // of 50000 gives three. Each balance equals the sum of its cuotas.
    for (const Deuda& d : {Deuda{"Ana Debe", "daily", {30000, 30000, 30000, 10000}},
                           Deuda{"Beto Semanal", "weekly", {50000, 50000, 50000}}}) {
        SCOPED_TRACE(d.cliente);
        std::string clienteId;
        for (const auto& f : negocio->clientes.filas())
            if (f.row["nombre"] == d.cliente)
                clienteId = f.row["id"];
        ASSERT_FALSE(clienteId.empty());
        const Json lista = Json::parse(get("/creditos?clienteId=" + clienteId)->body);
        ASSERT_EQ(lista.size(), 1u);
        const std::string creditoId = lista[0]["id"];
        EXPECT_EQ(lista[0]["frecuencia"], d.frecuencia);
        EXPECT_EQ(lista[0]["estado"], "activo");
        std::vector<std::int64_t> valores;
        for (const auto& c : negocio->cuotas[creditoId])
            valores.push_back(c.valor);
        EXPECT_EQ(valores, d.cuotas);
        const Json detalle = Json::parse(get("/creditos/" + creditoId)->body);
        EXPECT_EQ(detalle["estadoCuenta"]["balance"], std::accumulate(d.cuotas.begin(), d.cuotas.end(), 0ll));
    }

    // The imported debts leave disponible, prestado and faltante as they were. They add no capital
    // movement for Ana Debe and no disbursement on today's metrics.
    const Json ahora = Json::parse(get("/capital")->body);
    for (const char* k : {"disponible", "prestado", "faltante"})
        EXPECT_EQ(ahora[k], capital[k]) << k << ": the debts left before the business used the app";
    for (const Json& m : Json::parse(get("/capital/movimientos")->body))
        EXPECT_NE(m["nota"], "Ana Debe");
    const Json metricas = Json::parse(get("/metricas?desde=2026-03-10&hasta=2026-03-10")->body);
    EXPECT_EQ(metricas["desembolsos"]["cantidad"], 0);

    const Json otra =
        Json::parse(post("/importar/clientes", {{"archivo", archivo}, {"confirmar", false}})->body);
    // Ana Debe (111) and Carla Al Día (333) have a document and are now skipped. Beto Semanal has
    // none, so he is not counted as skipped.
    EXPECT_EQ(otra["omitidos"], 2) << "the clients with a document exist now";
}

} // namespace
