// The sync queue: the status line, the order of the cards, and "Reintentar", also while a run is
// under way and while the server cannot be reached.
#include <nlohmann/json.hpp>

#include "support/async_test.h"
#include "ui/cobrador/espacio_fixture.h"
#include "ui/cobrador/pendientes_screen.h"

namespace tamarel::test {
namespace {

using namespace std::chrono_literals;

TEST(TituloEntrada, UnPagoIlegibleMuestraSuTipo) {
    struct Caso {
        const char* tipo;
        const char* payload;
        const char* titulo;
    };
    const Caso casos[] = {
        {"pago", R"({"id":"p","monto":20000})", "Pago de $ 20.000"},
        {"pago", "{", "pago"},
        {"pago", R"({"id":"p"})", "pago"},
        {"pago", R"({"monto":"20000"})", "pago"},
        {"pago", "[20000]", "pago"},
        {"credito", R"({"capital":100000})", "credito"},
        {"gasto", "", "gasto"},
    };
    for (const Caso& c : casos) {
        OutboxEntry e;
        e.tipo = c.tipo;
        e.payload = c.payload;
        EXPECT_EQ(PendientesScreen::tituloEntrada(e), QString::fromUtf8(c.titulo)) << c.payload;
    }
}

class PendientesTest : public EspacioTest {
protected:
    void SetUp() override {
        EspacioTest::SetUp();
        sesionCobrador();
    }

    PendientesScreen* cola() {
        auto* p = abrir(new PendientesScreen);
        EXPECT_TRUE(esperarQue([this] { return nav->top() && nav->top()->isVisible(); }));
        return p;
    }
    QString estado() const { return buscarEnTope<QLabel>("estado")->text(); }

    // (title, subtitle, has "Reintentar") of each card, top to bottom.
    std::vector<std::tuple<QString, QString, bool>> tarjetas() const {
        std::vector<std::tuple<QString, QString, bool>> out;
        QWidget* lista = buscarEnTope<QWidget>("entradas");
        for (QWidget* t : lista->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^entrada-")),
                                                        Qt::FindDirectChildrenOnly))
            out.emplace_back(t->findChild<QLabel*>(QStringLiteral("titulo"))->text(),
                             t->findChild<QLabel*>(QStringLiteral("subtitulo"))->text(),
                             t->findChild<QPushButton*>(QStringLiteral("reintentar")) != nullptr);
        return out;
    }

    // An expense that the server refused with `motivo`.
    std::string gastoRechazado(const std::string& motivo) {
        server->script("POST", "/gastos", ScriptedReply::error(400, "gasto-invalido", motivo));
        const std::string id = test::runTask(
            s->repo->registrarGasto("Gasolina", kHoy, 15000, std::nullopt, DiaDemo::kCobradorId));
        sincronizar();
        return id;
    }
};

TEST_F(PendientesTest, SinNadaPendienteLoDice) {
    cola();
    EXPECT_EQ(estado(), QStringLiteral("Sin sincronizar todavía"));
    EXPECT_EQ(buscarEnTope<QLabel>("vacio")->text(),
              QStringLiteral("No hay nada pendiente: todo está en el servidor."));
    EXPECT_TRUE(buscarEnTope<QPushButton>("sincronizarAhora")->isEnabled());
    sincronizar();
    EXPECT_TRUE(
        esperarQue([this] { return estado().startsWith(QStringLiteral("Última sincronización: ")); }));
}

TEST_F(PendientesTest, LosRechazadosVanPrimeroConElTextoDelServidorEnTextoPlano) {
    sincronizar();
    gastoRechazado("<b>Fecha</b> de un día cerrado");
    const std::string jorge = demo->creditoDe("Jorge Iván Restrepo");
    test::runTask(s->repo->registrarPago(jorge, kHoy, "efectivo", 12000, DiaDemo::kCobradorId));
    test::runTask(s->repo->registrarPago(jorge, kHoy, "nequi", 3000, DiaDemo::kCobradorId));
    cola();
    ASSERT_TRUE(esperarQue([this] { return tarjetas().size() == 3u; }));
    using T = std::tuple<QString, QString, bool>;
    EXPECT_EQ(
        tarjetas(),
        (std::vector<T>{
            {QStringLiteral("gasto"), QStringLiteral("Rechazado: <b>Fecha</b> de un día cerrado"), true},
            {QStringLiteral("Pago de $ 12.000"), QStringLiteral("Esperando conexión"), false},
            {QStringLiteral("Pago de $ 3.000"), QStringLiteral("Esperando conexión"), false}}));
    for (QLabel* l : buscarEnTope<QWidget>("entradas")->findChildren<QLabel*>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
}

TEST_F(PendientesTest, ReintentarSinConexionLoDejaEsperando) {
    sincronizar();
    gastoRechazado("Fuera de horario");
    cola();
    ASSERT_TRUE(esperarQue([this] { return tarjetas().size() == 1u; }));
    server->script("POST", "/gastos", ScriptedReply::dropped());
    QTest::mouseClick(buscarEnTope<QPushButton>("reintentar"), Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] {
        return !s->sync->running() &&
               estado() == QStringLiteral("Sin conexión. Se reintentará automáticamente.");
    }));
    ASSERT_TRUE(esperarQue([this] { return tarjetas().size() == 1u && !std::get<2>(tarjetas().front()); }));
    EXPECT_EQ(std::get<1>(tarjetas().front()), QStringLiteral("Esperando conexión"));
}

TEST_F(PendientesTest, ReintentarDuranteUnaCorridaSeEnviaEnLaSiguienteEnSeguida) {
    sincronizar();
    gastoRechazado("Fuera de horario");
    cola();
    ASSERT_TRUE(esperarQue([this] { return tarjetas().size() == 1u; }));
    // A run that is already past its push, waiting on its pull.
    const int pulls = server->count("GET", "/sync");
    server->delay("GET", "/sync", 1500ms);
    s->sync->sync();
    ASSERT_TRUE(esperarQue([this, pulls] { return server->count("GET", "/sync") == pulls + 1; }));
    EXPECT_FALSE(buscarEnTope<QPushButton>("sincronizarAhora")->isEnabled());
    EXPECT_EQ(estado(), QStringLiteral("Sincronizando…"));
    QTest::mouseClick(buscarEnTope<QPushButton>("reintentar"), Qt::LeftButton);
    server->delay("GET", "/sync", 0ms);
    ASSERT_TRUE(esperarQue([this] { return server->count("POST", "/gastos") == 2; }));
    ASSERT_TRUE(esperarQue([this] { return !s->sync->running() && tarjetas().empty(); }));
    EXPECT_EQ(server->count("GET", "/sync"), pulls + 2);
    EXPECT_TRUE(outbox().empty());
}

} // namespace
} // namespace tamarel::test
