// A client's name or a server's error of hundreds of thousands of characters reaches the
// collector's pages bounded: the credit page, the payment sheet, the loan and its renewal, the sync
// queue and the sign-in show what fits and stay quick.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <functional>

#include "espacio_fixture.h"
#include "support/async_test.h"
#include "ui/cobrador/credito_screen.h"
#include "ui/cobrador/home_screen.h"
#include "ui/cobrador/pago_sheet.h"
#include "ui/cobrador/pendientes_screen.h"
#include "ui/cobrador/prestar_screen.h"
#include "ui/kit/overlays.h"
#include "ui/kit/text_field.h"
#include "ui/login_screen.h"
#include "ui/textos_mostrados.h"

namespace tamarel::test {
namespace {

const std::string kLargo(300'000, 'M');

class TextosLargosCobro : public EspacioTest {
protected:
    void SetUp() override {
        EspacioTest::SetUp();
        sesionCobrador();
        sincronizar();
        credito = demo->creditoDe("María Fernanda Gómez");
        ASSERT_FALSE(credito.empty());
        test::runTask(s->db->run([id = credito](SQLite::Database& db) {
            SQLite::Statement q(db, "UPDATE clientes SET nombre = ?, direccion = ?, telefono = ? WHERE id = "
                                    "(SELECT cliente_id FROM creditos WHERE id = ?)");
            q.bind(1, kLargo);
            q.bind(2, kLargo);
            q.bind(3, kLargo);
            q.bind(4, id);
            q.exec();
        }));
    }

    // Opens the credit page and waits for it.
    CreditoScreen* paginaCredito() {
        auto* c = abrir(new CreditoScreen(QString::fromStdString(credito)));
        EXPECT_TRUE(esperarQue([c] { return c->cargado(); }));
        vueltas();
        return c;
    }

    std::string credito;
};

TEST_F(TextosLargosCobro, CadaPaginaMuestraElNombreAcotado) {
    struct Caso {
        const char* pagina;
        std::function<void()> abrirla;
    };
    const std::vector<Caso> casos{
        {"credito", [this] { paginaCredito(); }},
        {"pago",
         [this] {
             paginaCredito();
             QTest::mouseClick(buscarEnTope<QPushButton>("registrarPago"), Qt::LeftButton);
             ASSERT_TRUE(esperarQue([this] { return ventana->findChild<PagoSheet*>() != nullptr; }));
         }},
        {"renovacion",
         [this] {
             paginaCredito();
             QTest::mouseClick(buscarEnTope<QPushButton>("renovar"), Qt::LeftButton);
             ASSERT_TRUE(esperarQue([this] { return qobject_cast<PrestarScreen*>(nav->top()) != nullptr; }));
             vueltas();
         }},
        {"prestar",
         [this] {
             abrir(new PrestarScreen(QStringLiteral("c-1"), QString::fromStdString(kLargo)));
             vueltas();
         }},
    };
    // The name, the address and the phone are each one run of a thousand letters: at the phone's
    // width and at a desktop's, they break where a line ends.
    for (const int ancho : {ventana->width(), 800}) {
        ventana->resize(ancho, ventana->height());
        vueltas();
        const QSize tamano = ventana->size();
        for (const Caso& c : casos) {
            nav->resetTo(new Screen);
            c.abrirla();
            revisarTextosMostrados(ventana.get(), c.pagina);
            // A page wider than the window widens it, and its backing store grows by gigabytes.
            vueltas();
            EXPECT_EQ(ventana->size(), tamano) << c.pagina;
            revisarAnchosMostrados(ventana.get(), std::string(c.pagina) + " " + std::to_string(ancho));
            // The name is shown, cut, where the page names the client.
            bool nombrado = false;
            for (QLabel* l : ventana->findChildren<QLabel*>())
                nombrado = nombrado || l->text().contains(QStringLiteral("MMMM\u2026"));
            EXPECT_TRUE(nombrado) << c.pagina;
            for (ModalPanel* panel : ventana->findChildren<ModalPanel*>())
                panel->dismiss();
            vueltas();
        }
    }
}

// The session's user name heads the home's menu, bounded as every text the window shows.
TEST_F(TextosLargosCobro, ElMenuDelInicioMuestraElUsuarioAcotado) {
    s->usuario->usuario = QString::fromStdString(kLargo);
    nav->resetTo(new HomeScreen);
    vueltas();
    auto* menu = buscar<QMenu>("menuHome");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().front()->text().startsWith(QStringLiteral("MMMM")));
    revisarTextosMostrados(ventana.get(), "menu del inicio");
}

TEST_F(TextosLargosCobro, LaColaYElIngresoMuestranElErrorDelServidorAcotado) {
    server->script("GET", "/sync", ScriptedReply::error(500, "caido", kLargo));
    sincronizar();
    abrir(new PendientesScreen);
    vueltas();
    EXPECT_TRUE(buscarEnTope<QLabel>("estado")->text().endsWith(QChar(0x2026)));
    revisarTextosMostrados(ventana.get(), "cola");

    server->script("POST", "/auth/login",
                   ScriptedReply::error(401, "credenciales", std::string(16 << 20, 'M')));
    nav->resetTo(new LoginScreen(std::nullopt));
    buscarEnTope<TextField>("usuario")->setText(QStringLiteral("cobrador"));
    buscarEnTope<TextField>("clave")->setText(QStringLiteral("otra-clave"));
    auto* entrar = buscarEnTope<QPushButton>("entrar");
    ASSERT_TRUE(esperarQue([entrar] { return entrar->isVisible() && !entrar->size().isEmpty(); }));
    QTest::mouseClick(entrar, Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return buscarEnTope<QLabel>("error")->isVisible(); }));
    EXPECT_TRUE(buscarEnTope<QLabel>("error")->text().startsWith(QStringLiteral("MMMM")));
    revisarTextosMostrados(ventana.get(), "ingreso");
}

} // namespace
} // namespace tamarel::test
