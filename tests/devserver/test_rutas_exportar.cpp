#include <QByteArray>
#include <gtest/gtest.h>
#include <httplib.h>

#include "rutas.h"

using tamarel::devserver::abrirNegocio;
using tamarel::devserver::Json;
using tamarel::devserver::Negocio;
using tamarel::devserver::NegocioOptions;
using tamarel::test::FakeServer;

namespace {

class ExportarDemoTest : public ::testing::Test {
protected:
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
    auto malo = get("/metricas?desde=2026-02-30&hasta=2026-03-10");
    ASSERT_TRUE(malo);
    EXPECT_EQ(malo->status, 400);
}

TEST_F(ExportarDemoTest, TheTemplateFilledInImportsItsClient) {
    auto plantilla = get("/importar/plantilla");
    ASSERT_TRUE(plantilla);
    ASSERT_EQ(plantilla->status, 200);
    EXPECT_EQ(plantilla->body.substr(0, 2), "PK");
    const std::string archivo = QByteArray::fromStdString(plantilla->body).toBase64().toStdString();
    const std::size_t antes = negocio->clientes.filas().size();

    auto vista = post("/importar/clientes", {{"archivo", archivo}, {"confirmar", false}});
    ASSERT_TRUE(vista);
    ASSERT_EQ(vista->status, 200) << vista->body;
    const Json v = Json::parse(vista->body);
    EXPECT_EQ(v["clientes"], 1);
    ASSERT_EQ(v["filas"].size(), 1u);
    EXPECT_EQ(v["filas"][0]["nombre"], "María Ejemplo");
    EXPECT_EQ(v["filas"][0]["fila"], 2);
    EXPECT_EQ(negocio->clientes.filas().size(), antes);

    auto hecho = post("/importar/clientes", {{"archivo", archivo}, {"confirmar", true}});
    ASSERT_TRUE(hecho);
    EXPECT_EQ(Json::parse(hecho->body)["clientes"], 1);
    EXPECT_EQ(negocio->clientes.filas().size(), antes + 1);
    // The same file again: the client exists now.
    auto otra = post("/importar/clientes", {{"archivo", archivo}, {"confirmar", false}});
    EXPECT_EQ(Json::parse(otra->body)["omitidos"], 1);

    auto malo = post("/importar/clientes", {{"archivo", "bm8gZXMgdW4gZXhjZWw="}, {"confirmar", false}});
    EXPECT_EQ(malo->status, 400);
    auto todo = get("/exportar/todo?desde=2026-01-01&hasta=2026-03-10");
    ASSERT_TRUE(todo);
    EXPECT_EQ(todo->status, 200);
    EXPECT_EQ(todo->body.substr(0, 2), "PK");
}

} // namespace
