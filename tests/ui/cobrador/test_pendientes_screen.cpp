// The sync queue: the status line, the order of the rows, and "Reintentar", also while a run is
// under way and while the server cannot be reached.
#include <QSignalSpy>
#include <nlohmann/json.hpp>

#include "ui/kit/lista.h"

#include "support/async_test.h"
#include "ui/cobrador/espacio_fixture.h"
#include "ui/cobrador/pendientes_screen.h"

namespace tamarel::test {
namespace {

using namespace std::chrono_literals;

// Only a payload that parses as a JSON object with a numeric "monto" gets a money title. The title
// is written with a no-break space after "$" and dots between thousands. Every other case falls
// back to the entry's raw tipo: broken JSON, a missing monto, a monto given as a string, an array,
// another tipo, or an empty payload.
TEST(TituloEntrada, UnPagoIlegibleMuestraSuTipo) {
    struct Caso {
        const char* tipo;
        const char* payload;
        const char* titulo;
    };
    const Caso casos[] = {
        {"pago", R"({"id":"p","monto":20000})", "Pago de $\u00A020.000"},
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
        // The payload is streamed into the failure message, so a failing case can be told apart
        // from the others.
        EXPECT_EQ(PendientesScreen::tituloEntrada(e), QString::fromUtf8(c.titulo)) << c.payload;
    }
}

// Each test starts with a collector session open, because the queue screen reads that session's
// outbox and sync state.
class PendientesTest : public EspacioTest {
protected:
    void SetUp() override {
        EspacioTest::SetUp();
        sesionCobrador();
    }

    // Pushes a fresh queue screen and waits until it is the visible top of the stack. Because the
    // wait is an EXPECT, a timeout is recorded but the screen is still returned.
    PendientesScreen* cola() {
        auto* p = abrir(new PendientesScreen);
        EXPECT_TRUE(esperarQue([this] { return nav->top() && nav->top()->isVisible(); }));
        return p;
    }
    // buscarEnTope looks only in the top screen, so these helpers read the queue only while
    // nothing else is pushed over it.
    QString estado() const { return buscarEnTope<QLabel>("estado")->text(); }

    Lista* lista() const { return buscarEnTope<Lista>("entradas"); }

    // (title, subtitle, has "Reintentar") of each listed entry, top to bottom.
    std::vector<std::tuple<QString, QString, bool>> tarjetas() const {
        std::vector<std::tuple<QString, QString, bool>> out;
        QAbstractItemModel* m = lista()->model();
        for (int i = 0; i < m->rowCount(); ++i) {
            // Each row is read through the model's RolLista::fila role, not from the painted
            // widget, so the check follows what the delegate will draw.
            const FilaLista f = m->index(i, 0).data(RolLista::fila).value<FilaLista>();
            // The third value is true only when the row's action text is exactly "Reintentar".
            // Waiting rows carry no action, so they give false.
            out.emplace_back(f.titulo, f.lineas.value(0).texto, f.accion == QStringLiteral("Reintentar"));
        }
        return out;
    }

    // Clicks "Reintentar" on the first row, where it is painted.
    void reintentar() {
        // The click goes to the rectangle Lista reports for the action, inside the viewport. A row
        // without an action has an empty rectangle, and the ASSERT then returns from this helper
        // only.
        const QModelIndex fila = lista()->model()->index(0, 0);
        const QRect boton = lista()->rectAccion(fila);
        ASSERT_FALSE(boton.isEmpty());
        QTest::mouseClick(lista()->viewport(), Qt::LeftButton, {}, boton.center());
    }

    // An expense that the server refused with `motivo`.
    std::string gastoRechazado(const std::string& motivo) {
        // The scripted 400 makes the next push of this expense fail with the given reason. The
        // sync afterwards is what turns the outbox entry into a rejected one before the screen is
        // opened.
        server->script("POST", "/gastos", ScriptedReply::error(400, "gasto-invalido", motivo));
        const std::string id = test::runTask(
            s->repo->registrarGasto("Gasolina", kHoy, 15000, std::nullopt, DiaDemo::kCobradorId));
        sincronizar();
        return id;
    }
};

// Before any run, the status line says nothing has been synced yet. After a run, only the prefix
// is checked, because the rest of the line is a time.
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

// The first sync pushes the demo day, so the queue later holds only the three entries made here.
// These are a rejected expense of 15000, then payments of 12000 and 3000, in that order.
TEST_F(PendientesTest, LosRechazadosVanPrimeroConElTextoDelServidorEnTextoPlano) {
    sincronizar();
    gastoRechazado("<b>Fecha</b> de un día cerrado");
    const std::string jorge = demo->creditoDe("Jorge Iván Restrepo");
    test::runTask(s->repo->registrarPago(jorge, kHoy, "efectivo", 12000, DiaDemo::kCobradorId));
    test::runTask(s->repo->registrarPago(jorge, kHoy, "nequi", 3000, DiaDemo::kCobradorId));
    cola();
    ASSERT_TRUE(esperarQue([this] { return tarjetas().size() == 3u; }));
    using T = std::tuple<QString, QString, bool>;
    // Rejected rows come first and keep the server's reason verbatim, so the "<b>" tags appear as
    // literal characters. The waiting payments then follow in the order they were registered.
    EXPECT_EQ(
        tarjetas(),
        (std::vector<T>{
            {QStringLiteral("gasto"), QStringLiteral("Rechazado: <b>Fecha</b> de un día cerrado"), true},
            {QStringLiteral("Pago de $\u00A012.000"), QStringLiteral("Esperando conexión"), false},
            {QStringLiteral("Pago de $\u00A03.000"), QStringLiteral("Esperando conexión"), false}}));
    // isVisibleTo is measured against the screen, so the check does not depend on the window being
    // shown.
    EXPECT_FALSE(buscarEnTope<QLabel>("vacio")->isVisibleTo(nav->top()));

    // A tap on a row's texts, or Enter on a waiting row, retries nothing.
    QSignalSpy acciones(lista(), &Lista::accionada);
    QSignalSpy activadas(lista(), &Lista::activada);
    QTest::mouseClick(lista()->viewport(), Qt::LeftButton, {},
                      lista()->visualRect(lista()->model()->index(0, 0)).topLeft() + QPoint(80, 20));
    lista()->setFocus();
    lista()->setCurrentIndex(lista()->model()->index(1, 0));
    QTest::keyClick(lista(), Qt::Key_Return);
    EXPECT_EQ(activadas.size() + acciones.size(), 0);
}

// The rejected expense is the only row. Dropping the next POST /gastos makes the retry fail as if
// there were no network rather than as another rejection.
TEST_F(PendientesTest, ReintentarSinConexionLoDejaEsperando) {
    sincronizar();
    gastoRechazado("Fuera de horario");
    cola();
    ASSERT_TRUE(esperarQue([this] { return tarjetas().size() == 1u; }));
    server->script("POST", "/gastos", ScriptedReply::dropped());
    // From the keyboard: Enter on the rejected row retries it.
    lista()->setFocus();
    lista()->setCurrentIndex(lista()->model()->index(0, 0));
    // Unlike Enter on a waiting row in the previous test, Enter on a rejected row triggers its
    // retry.
    QTest::keyClick(lista(), Qt::Key_Return);
    ASSERT_TRUE(esperarQue([this] {
        return !s->sync->running() &&
               estado() == QStringLiteral("Sin conexión. Se reintentará automáticamente.");
    }));
    // After the offline failure the entry is waiting again. It loses its "Reintentar" action and
    // its rejection reason.
    ASSERT_TRUE(esperarQue([this] { return tarjetas().size() == 1u && !std::get<2>(tarjetas().front()); }));
    EXPECT_EQ(std::get<1>(tarjetas().front()), QStringLiteral("Esperando conexión"));
}

// The GET /sync delay keeps a run alive after its push. Counting pulls shows when the push is
// over, because the run only reaches GET /sync after POST.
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
    // The retry comes while the run is still waiting on its delayed pull, with the button disabled
    // and the status showing a run in progress.
    reintentar();
    server->delay("GET", "/sync", 0ms);
    // The second POST /gastos is the retried expense; the first was the rejected one. The test
    // expects it to be accepted, which the empty outbox confirms.
    ASSERT_TRUE(esperarQue([this] { return server->count("POST", "/gastos") == 2; }));
    ASSERT_TRUE(esperarQue([this] { return !s->sync->running() && tarjetas().empty(); }));
    // pulls + 2 means exactly one more run followed the delayed one: the retry was queued for the
    // next run, not sent on its own.
    EXPECT_EQ(server->count("GET", "/sync"), pulls + 2);
    EXPECT_TRUE(outbox().empty());
}

// The reason is far longer than one line, so the row has to wrap it instead of eliding it.
TEST_F(PendientesTest, UnMotivoLargoDeRechazoSeLeeEntero) {
    const std::string motivo =
        "El crédito ya fue cancelado por otro cobrador antes de este gasto, y la caja de ese día está "
        "cerrada; pídale al dueño que la abra de nuevo antes de reintentar";
    sincronizar();
    gastoRechazado(motivo);
    cola();
    ASSERT_TRUE(esperarQue([this] { return tarjetas().size() == 1u; }));
    const QString linea = QStringLiteral("Rechazado: ") + QString::fromStdString(motivo);
    ASSERT_EQ(std::get<1>(tarjetas().front()), linea);
    const QModelIndex fila = lista()->model()->index(0, 0);
    const FilaLista f = fila.data(RolLista::fila).value<FilaLista>();
    // Nothing of the row is cut, and the row is as tall as its wrapped reason.
    ASSERT_TRUE(esperarQue([&] { return lista()->visualRect(fila).width() > 0; }));
    const int ancho = lista()->visualRect(fila).width();
    // An empty list from textosCortados at the row's real width means no text of the row is
    // elided.
    EXPECT_EQ(PintorFila::textosCortados(f, ancho), QStringList{});
    EXPECT_GT(lista()->visualRect(fila).height(), PintorFila::altura(1));
    // The height must match the wrapped layout for this width, and be taller than a row with a
    // single line of text.
    EXPECT_EQ(lista()->visualRect(fila).height(), PintorFila::altura(f, ancho));
}

} // namespace
} // namespace tamarel::test
