// The credit detail: which installments it lists and how, the figures of the summary, and the
// actions that depend on the balance.
#include <QLabel>

#include "support/async_test.h"
#include "support/tinta.h"
#include "ui/cobrador/credito_screen.h"
#include "ui/cobro_fixture.h"
#include "ui/creditos_de_prueba.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/format.h"

namespace tamarel::test {
namespace {

// Lists at most eight open installments, starting after the paid ones: with the first paid,
// numbers 2 to 9 are shown.
TEST(CuotasVisibles, OchoAbiertasComoMucho) {
    CreditoItem k = creditoSimple("k", "Ana", kHoy, 3, 8); // 12 open
    k.status.installments.front().pending = 0;             // the first one already paid
    k.status.installments.front().state = InstallmentState::paid;
    const auto cuotas = CreditoScreen::cuotasVisibles(k);
    ASSERT_EQ(cuotas.size(), 8u);
    EXPECT_EQ(cuotas.front().installment.numero, 2);
    EXPECT_EQ(cuotas.back().installment.numero, 9);

    // A frozen credit lists no installments at all.
    k.status.frozenSince = "2026-02-20";
    EXPECT_TRUE(CreditoScreen::cuotasVisibles(k).empty());
}

// A quieto credit on its day lists one entry: the next month's interest, due 10 April, titled by
// month.
TEST(CuotasVisibles, QuietoEnSuDiaMuestraElMesQueViene) {
    CreditoItem k;
    k.id = "q";
    k.nombre = "Gloria";
    k.metodo = "quieto";
    k.capital = 1000000;
    k.status.today = kHoy;
    k.status.capitalPending = 1000000;
    k.status.nextInterest = 150000;
    k.status.balance = 1000000;
    k.status.next = cuota(1, "2026-04-10", 150000, 0, InstallmentState::pending);
    const auto cuotas = CreditoScreen::cuotasVisibles(k);
    ASSERT_EQ(cuotas.size(), 1u);
    EXPECT_EQ(CreditoScreen::tituloCuota(k, cuotas.front()), QStringLiteral("Interés mes 1 · 10 abr"));
}

// An installment dated on or before the due date is "Cuota"; one after it is "Interés por
// vencimiento".
TEST(TituloCuota, CuotaHastaElVencimientoEInteresDespues) {
    CreditoItem k = creditoSimple("k", "Ana", kHoy, 1, 0);
    // Due date 1 March: installment 1 (1 mar) is on it, installment 2 (10 mar) is after it.
    k.vence = "2026-03-01";
    const auto& vencida = k.status.installments[0];
    const auto& despues = k.status.installments[1];
    EXPECT_EQ(CreditoScreen::tituloCuota(k, vencida), QStringLiteral("Cuota 1 · 1 mar"));
    EXPECT_EQ(CreditoScreen::tituloCuota(k, despues), QStringLiteral("Interés por vencimiento 2 · 10 mar"));
    // With no due date every installment is titled "Cuota".
    k.vence.reset();
    EXPECT_EQ(CreditoScreen::tituloCuota(k, despues), QStringLiteral("Cuota 2 · 10 mar"));
}

// Fixture with a collector session and one sync run, so the demo credits are stored locally.
class CreditoTest : public CobroTest {
protected:
    void SetUp() override {
        CobroTest::SetUp();
        sesionCobrador();
        sincronizar();
    }

    // Replaces the stack with the credit detail and waits until it has loaded the credit.
    CreditoScreen* abrir(const std::string& id) {
        nav->resetTo(new CreditoScreen(QString::fromStdString(id)));
        auto* c = qobject_cast<CreditoScreen*>(nav->top());
        EXPECT_TRUE(esperarQue([c] { return c->cargado(); }));
        return c;
    }

    // Texts of the labels visible within w, whether or not the window itself is shown.
    QStringList textos(QWidget* w) const {
        QStringList out;
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->isVisibleTo(w))
                out << l->text();
        return out;
    }
};

TEST_F(CreditoTest, CreditoEnMoraMuestraSusCifrasYAcciones) {
    CreditoScreen* c = abrir(demo->creditoDe("María Fernanda Gómez"));
    EXPECT_EQ(c->appBar()->title(), QStringLiteral("María Fernanda Gómez"));
    const QStringList t = textos(c);
    // The overdue credit's figures as the summary shows them: installments and days in arrears,
    // amounts, phone and address.
    EXPECT_TRUE(t.contains(QStringLiteral("En mora (4 cuota(s), 4 día(s))")));
    EXPECT_TRUE(t.contains(QStringLiteral("$\u00A048.000")));
    EXPECT_TRUE(t.contains(QStringLiteral("Tel. 3001234567")));
    EXPECT_TRUE(t.contains(QStringLiteral("Cra 45 # 12-30, San Javier")));
    EXPECT_TRUE(t.contains(QStringLiteral("Próximas cuotas")));
    EXPECT_TRUE(t.contains(QStringLiteral("$\u00A0200.000 → $\u00A0240.000")));
    // The "pagos" list holds five "pago" rows for this credit.
    EXPECT_EQ(c->findChild<QWidget*>(QStringLiteral("pagos"))
                  ->findChildren<QWidget*>(QStringLiteral("pago"))
                  .size(),
              5);
    EXPECT_TRUE(c->findChild<QWidget*>(QStringLiteral("registrarPago"))->isVisibleTo(c));
    EXPECT_TRUE(c->findChild<QWidget*>(QStringLiteral("renovar"))->isVisibleTo(c));
}

// The credit keeps one column edge: the summary card, the headings over its lists and the rows'
// marks (the installments' and the payments') start on it.
TEST_F(CreditoTest, EncabezadosYFilasEnElBordeDeLaColumna) {
    const std::string id = demo->creditoDe("María Fernanda Gómez");
    // A payment is stored first so the payments list has a row whose mark can be measured.
    test::runTask(s->repo->registrarPago(id, kHoy, "efectivo", 12000, DiaDemo::kCobradorId));
    CreditoScreen* c = abrir(id);
    auto* columna = c->findChild<QWidget*>(QStringLiteral("scrollContent"));
    // x position of a widget's origin in the scroll column's coordinates.
    auto x = [columna](QWidget* w) { return w->mapTo(columna, QPoint(0, 0)).x(); };
    const int borde = x(c->findChild<QWidget*>(QStringLiteral("resumen")));
    for (const char* titulo : {"Próximas cuotas", "Pagos"}) {
        SCOPED_TRACE(titulo);
        QLabel* l = etiquetaCon(columna, QString::fromUtf8(titulo));
        ASSERT_TRUE(l);
        // A heading's text starts at its x plus its left content margin, which must equal the
        // summary card's edge.
        EXPECT_EQ(x(l) + l->contentsMargins().left(), borde);
    }
    for (const char* lista : {"cuotas", "pagos"}) {
        SCOPED_TRACE(lista);
        auto* l = c->findChild<QWidget*>(QString::fromLatin1(lista));
        ASSERT_TRUE(l);
        // The first direct QFrame child of a list is taken as its first row.
        QWidget* fila = l->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly).value(0);
        ASSERT_TRUE(fila);
        // The row's ink start is found in column coordinates and may differ from the edge by up to
        // 3 pixels.
        const std::optional<int> marca = inicioDeTinta(fila, fila->rect(), columna);
        ASSERT_TRUE(marca);
        EXPECT_NEAR(*marca, borde, 3) << "the row's mark";
    }
}

// Paying the whole balance leaves it at 0, hides both actions, and the stored payment shows as
// still to send.
TEST_F(CreditoTest, CreditoPagadoNoOfreceNiPagoNiRenovacion) {
    const std::string id = demo->creditoDe("Carlos Andrés Muñoz");
    const std::int64_t saldo = test::runTask(s->repo->saldo(id));
    test::runTask(s->repo->registrarPago(id, kHoy, "efectivo", saldo, DiaDemo::kCobradorId));
    CreditoScreen* c = abrir(id);
    ASSERT_TRUE(c->credito().has_value());
    EXPECT_EQ(c->credito()->status.balance, 0);
    EXPECT_FALSE(c->findChild<QWidget*>(QStringLiteral("registrarPago"))->isVisibleTo(c));
    EXPECT_FALSE(c->findChild<QWidget*>(QStringLiteral("renovar"))->isVisibleTo(c));
    EXPECT_NE(c->findChild<QWidget*>(QStringLiteral("porEnviar")), nullptr);
}

// An id with no stored credit shows the inactive line, an empty title and no payment action.
TEST_F(CreditoTest, CreditoQueYaNoEstaActivo) {
    CreditoScreen* c = abrir("k-no-existe");
    EXPECT_TRUE(textos(c).contains(QStringLiteral("Este crédito ya no está activo.")));
    EXPECT_TRUE(c->appBar()->title().isEmpty());
    EXPECT_FALSE(c->findChild<QWidget*>(QStringLiteral("registrarPago"))->isVisibleTo(c));
}

// A frozen credit shows its notice and an empty installment list; a quieto one shows interest rows
// and no last installment.
TEST_F(CreditoTest, CongeladoYQuieto) {
    CreditoScreen* congelado = abrir(demo->creditoDe("Pedro Pablo Zapata"));
    QStringList t = textos(congelado);
    EXPECT_TRUE(t.contains(QStringLiteral("Congelado desde")));
    EXPECT_TRUE(t.contains(QStringLiteral(
        "Crédito congelado: no corren cuotas, intereses ni mora. Los abonos bajan el saldo.")));
    EXPECT_TRUE(congelado->findChild<QWidget*>(QStringLiteral("cuotas"))->findChildren<QWidget*>().isEmpty());

    CreditoScreen* quieto = abrir(demo->creditoDe("Gloria Estela Henao"));
    t = textos(quieto);
    EXPECT_TRUE(t.contains(QStringLiteral("Intereses")));
    EXPECT_TRUE(t.contains(QStringLiteral("Interés mensual (15 %)")));
    EXPECT_TRUE(t.contains(QStringLiteral("Préstamo quieto")));
    EXPECT_FALSE(t.contains(QStringLiteral("Última cuota")));
}

} // namespace
} // namespace tamarel::test
