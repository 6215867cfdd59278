/*
 * Tests the owner's metrics screen: the date range each period asks for, the KPI cards and tables,
 * and the drill-down pages for overdue credits and expenses. It also checks how figures that are
 * not whole pesos are treated. Most tests answer GET /metricas with the sample reply, push a
 * MetricasScreen and wait for its async view to reach Listo. They then inspect labels, accessible
 * names, table cells or the list models. Tapping a card replaces the navigator's current widget
 * with a page that is found by its object name. The filas helper flattens a Lista's rows into
 * strings, so whole rows can be compared as text.
 */
#include <QLabel>

#include "owner_fixture.h"
#include "support/metricas_ejemplo.h"
#include "ui/kit/async_view.h"
#include "ui/kit/lista.h"
#include "ui/kit/tabla.h"
#include "ui/kit/widgets.h"
#include "ui/owner/metricas_screen.h"

namespace tamarel::test {
namespace {

using P = MetricasScreen::Periodo;

// fechas(periodo, hoy) returns the date pair (desde, hasta). mesAnterior covers the whole previous
// month: from 2024-03-15 it gives 2024-02-01 to 2024-02-29, and January rolls back to December of
// the year before. mes runs from the first of the month to today, and hoy is a single day.
TEST(MetricasPeriodo, DatesOfEachPeriod) {
    struct Caso {
        P periodo;
        const char* hoy;
        const char* desde;
        const char* hasta;
    };
    for (const Caso& c : std::initializer_list<Caso>{
             {P::mesAnterior, "2025-03-15", "2025-02-01", "2025-02-28"},
             {P::mesAnterior, "2024-03-15", "2024-02-01", "2024-02-29"},
             {P::mesAnterior, "2025-01-10", "2024-12-01", "2024-12-31"},
             {P::mes, "2025-03-01", "2025-03-01", "2025-03-01"},
             {P::mes, "2025-03-15", "2025-03-01", "2025-03-15"},
             {P::hoy, "2025-03-15", "2025-03-15", "2025-03-15"},
         }) {
        const auto r = MetricasScreen::fechas(c.periodo, QString::fromLatin1(c.hoy));
        EXPECT_EQ(r.first, QString::fromLatin1(c.desde)) << c.hoy;
        EXPECT_EQ(r.second, QString::fromLatin1(c.hasta)) << c.hoy;
    }
    // For personalizado, hoy is ignored and the given timestamps are cut to their date part.
    const auto r =
        MetricasScreen::fechas(P::personalizado, QStringLiteral("2025-03-15"),
                               MetricasScreen::Rango{"2025-01-05T00:00:00", "2025-02-07T23:59:59"});
    EXPECT_EQ(r, (MetricasScreen::Rango{"2025-01-05", "2025-02-07"}));
}

// What the rows of a list show: the title, then each line, joined with " | ".
QStringList filas(Lista* lista) {
    QStringList out;
    // A missing list or model yields no rows rather than failing.
    if (!lista || !lista->model())
        return out;
    for (int i = 0; i < lista->model()->rowCount(); ++i) {
        // Each row's content is a FilaLista stored under the RolLista::fila role. valor is
        // appended only when it is non-empty, so a row without an amount has one part fewer.
        const FilaLista f = lista->model()->index(i, 0).data(RolLista::fila).value<FilaLista>();
        QStringList partes{f.titulo};
        for (const LineaFila& l : f.lineas)
            partes << l.texto;
        if (!f.valor.isEmpty())
            partes << f.valor;
        out << partes.join(QStringLiteral(" | "));
    }
    return out;
}

class MetricasTest : public OwnerTest {
protected:
    // Pushes the screen rather than resetting the stack, so a test can pop back to it. A timeout
    // is only an EXPECT, so the screen is returned even if it never loaded.
    MetricasScreen* abrir() {
        auto* pantalla = new MetricasScreen;
        nav->push(pantalla);
        EXPECT_TRUE(esperarQue([&] { return pantalla->vista()->estado() == AsyncViewBase::Estado::Listo; }));
        return pantalla;
    }
    QWidget* actual() const { return nav->currentWidget(); }
    // Counts only labels visible relative to the current page, so hidden empty sections don't show
    // up in the assertions.
    QStringList textos() const {
        QStringList t;
        for (QLabel* l : actual()->findChildren<QLabel*>())
            if (l->isVisibleTo(actual()))
                t << l->text();
        return t;
    }
    void abrirGastos(MetricasScreen* pantalla) {
        QTest::mouseClick(pantalla->findChild<QWidget*>(QStringLiteral("kpiGastos")), Qt::LeftButton);
        ASSERT_TRUE(esperarQue([&] { return actual()->objectName() == QLatin1String("listaGastos"); }));
    }
    Lista* gastos() const { return actual()->findChild<Lista*>(QStringLiteral("listaDeGastos")); }
    void tocarFila(Lista* lista, int fila) {
        const QRect r = lista->visualRect(lista->model()->index(fila, 0));
        // The click is offset by Space::m from the row's top-left corner, so it lands inside the
        // row rather than on its edge.
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, r.topLeft() + QPoint(Space::m, Space::m));
    }
};

TEST_F(MetricasTest, CardsTablesAndTheOverdueListWithoutEnMora) {
    Json m = metricasEjemplo(1);
    m.erase("enMora");
    m["porCobrador"][0]["nombre"] = "<b>Carlos</b>";
    responder("GET", "/metricas", m);
    auto* pantalla = new MetricasScreen;
    nav->push(pantalla);
    // The default query runs from 2026-03-01 to 2026-03-10, the current month up to the fixture's
    // today.
    ASSERT_TRUE(esperarQue([&] { return pantalla->vista()->estado() == AsyncViewBase::Estado::Listo; }));
    EXPECT_EQ(server->requests("GET", "/metricas").back().query, "desde=2026-03-01&hasta=2026-03-10");
    QStringList textos;
    for (QLabel* l : pantalla->findChildren<QLabel*>()) {
        textos << l->text();
        // Every label must be plain text. That is why the name "<b>Carlos</b>" must reach the
        // table as literal text.
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    }
    EXPECT_TRUE(textos.contains(QStringLiteral("Gastos por categoría")));
    // The cards paint their texts and tell them to assistive technology.
    auto dice = [&](const char* tarjeta) {
        auto* w = pantalla->findChild<QWidget*>(QString::fromLatin1(tarjeta));
        return w ? w->accessibleName() + QLatin1Char('|') + w->accessibleDescription() : QString();
    };
    // The cards expose their painted texts as accessible name and description. For recaudo,
    // 3.120.000 of 3.600.000 is 86,66 %, which rounds to 86,7 %.
    EXPECT_EQ(dice("kpiMora"), QStringLiteral("En mora|$\u00A01.265.000\n7 créditos · índice 12,5 %"));
    EXPECT_EQ(dice("kpiRecaudo"),
              QStringLiteral("Recaudo|$\u00A03.120.000\nde $\u00A03.600.000 esperados · 86,7 %"));
    auto* cobradores = pantalla->findChild<Tabla*>(QStringLiteral("tablaCobradores"));
    ASSERT_TRUE(cobradores);
    // Row -1 addresses the table's header row.
    EXPECT_EQ(cobradores->texto(-1, 0), QStringLiteral("Cobrador"));
    EXPECT_EQ(cobradores->texto(0, 0), QStringLiteral("<b>Carlos</b>"));
    EXPECT_EQ(cobradores->filas(), 2);

    auto* mora = pantalla->findChild<QWidget*>(QStringLiteral("kpiMora"));
    ASSERT_TRUE(mora);
    QTest::mouseClick(mora, Qt::LeftButton);
    ASSERT_TRUE(esperarQue([&] { return nav->currentWidget()->objectName() == QLatin1String("listaMora"); }));
    QStringList lista;
    for (QLabel* l : nav->currentWidget()->findChildren<QLabel*>())
        lista << l->text();
    // Without enMora, the overdue page still opens. It reports zero credits and a zero balance,
    // and shows its empty text.
    EXPECT_TRUE(lista.contains(QStringLiteral("0 crédito(s) · saldo total de ellos $\u00A00")));
    EXPECT_TRUE(lista.contains(QStringLiteral("Nadie está en mora.")));
}

// "Efectivo / otros medios" holds two amounts: on a narrow card they stay on one line, and the card
// stays as tall as the others.
TEST_F(MetricasTest, EveryCardIsAsTallAsItsRowWhateverItsFigures) {
    Json m = metricasEjemplo(1);
    // Amounts of 12 and 11 digits test whether the two-amount card stays on one line.
    m["recaudo"]["efectivo"] = 123456789012;
    m["recaudo"]["otros"] = 98765432109;
    responder("GET", "/metricas", m);
    // The narrow and the wide window are each checked on a freshly opened screen. nav->pop removes
    // the screen before the next size is tried.
    for (const QSize tam : {QSize(800, 600), QSize(1280, 800)}) {
        SCOPED_TRACE(tam.width());
        ventana->resize(tam);
        MetricasScreen* pantalla = abrir();
        vueltas();
        QWidget* medios = pantalla->findChild<QWidget*>(QStringLiteral("kpiMedios"));
        ASSERT_TRUE(medios);
        for (const char* otra : {"kpiCalle", "kpiRecaudo", "kpiPrestamos"})
            EXPECT_EQ(pantalla->findChild<QWidget*>(QString::fromLatin1(otra))->height(), medios->height())
                << otra;
        nav->pop();
    }
}

TEST_F(MetricasTest, ChipsAskAgainAndTheExpenseListHidesEmptyParts) {
    responder("GET", "/metricas", metricasEjemplo());
    auto* pantalla = new MetricasScreen;
    nav->push(pantalla);
    ASSERT_TRUE(esperarQue([&] { return pantalla->vista()->estado() == AsyncViewBase::Estado::Listo; }));
    // Each period chip sends a new GET. periodo2 asks for February 2026, the month before the
    // fixture's today.
    clic(pantalla->findChild<QPushButton*>(QStringLiteral("periodo1")));
    ASSERT_TRUE(esperarQue([&] { return server->count("GET", "/metricas") == 2; }));
    clic(pantalla->findChild<QPushButton*>(QStringLiteral("periodo2")));
    ASSERT_TRUE(esperarQue([&] { return server->count("GET", "/metricas") == 3; }));
    EXPECT_EQ(server->requests("GET", "/metricas").back().query, "desde=2026-02-01&hasta=2026-02-28");
    ASSERT_TRUE(esperarQue([&] { return pantalla->vista()->estado() == AsyncViewBase::Estado::Listo; }));

    QTest::mouseClick(pantalla->findChild<QWidget*>(QStringLiteral("kpiGastos")), Qt::LeftButton);
    ASSERT_TRUE(
        esperarQue([&] { return nav->currentWidget()->objectName() == QLatin1String("listaGastos"); }));
    EXPECT_TRUE(textos().contains(QStringLiteral("2 gasto(s) · toque uno para editarlo o eliminarlo")));
    // The Almuerzo row, which has no collector or note, shows only its date line. Empty parts are
    // dropped rather than shown blank.
    EXPECT_EQ(filas(gastos()),
              (QStringList{QStringLiteral("Gasolina | 2 mar 2026 · Carlos Pérez · Moto | $\u00A0120.000"),
                           QStringLiteral("Almuerzo | 5 mar 2026 | $\u00A065.000")}));
}

// A figure of the reply that is not a whole number of pesos breaks the page, which offers
// "Reintentar"; an overdue credit or an expense whose amount is not whole is left out alone.
TEST_F(MetricasTest, FiguresFollowTheAmountRule) {
    Json roto = metricasEjemplo();
    // One non-integer top-level figure puts the whole view into Error. The view then shows the
    // shape message and a retry button.
    roto["utilidad"] = 0.5;
    responder("GET", "/metricas", roto);
    auto* rota = new MetricasScreen;
    nav->push(rota);
    ASSERT_TRUE(esperarQue([&] { return rota->vista()->estado() == AsyncViewBase::Estado::Error; }));
    EXPECT_TRUE(textos().contains(QStringLiteral("La respuesta del servidor no tiene la forma esperada.")));
    EXPECT_TRUE(rota->findChild<QPushButton*>(QStringLiteral("asyncRetry")));

    Json m = metricasEjemplo();
    // 5000.0 is a whole number and is accepted. A half-peso saldo on the second overdue credit
    // drops only that credit, leaving one row with a total of 380.000. The expense whose amount is
    // the string "120000" is dropped as well, leaving only Almuerzo.
    m["utilidad"] = 5000.0;
    m["enMora"][1]["saldo"] = 2500.5;
    m["gastos"]["lista"][0]["monto"] = "120000";
    responder("GET", "/metricas", m);
    MetricasScreen* pantalla = abrir();
    QTest::mouseClick(pantalla->findChild<QWidget*>(QStringLiteral("kpiMora")), Qt::LeftButton);
    ASSERT_TRUE(esperarQue([&] { return actual()->objectName() == QLatin1String("listaMora"); }));
    EXPECT_EQ(filas(actual()->findChild<Lista*>(QStringLiteral("listaCreditosMora"))).size(), 1);
    EXPECT_TRUE(textos().contains(QStringLiteral("1 crédito(s) · saldo total de ellos $\u00A0380.000")));
    nav->pop();
    // The expenses card is tapped only once the metrics screen is current again.
    ASSERT_TRUE(esperarQue([&] { return actual() == pantalla; }));
    abrirGastos(pantalla);
    EXPECT_EQ(filas(gastos()), (QStringList{QStringLiteral("Almuerzo | 5 mar 2026 | $\u00A065.000")}));
    EXPECT_TRUE(textos().contains(QStringLiteral("1 gasto(s) · toque uno para editarlo o eliminarlo")));
}

TEST_F(MetricasTest, TheOverdueRowsOpenTheirCredit) {
    responder("GET", "/metricas", metricasEjemplo());
    // Any credit fetch is answered with an empty object, so the credit screen opened from a row
    // can load.
    responder("GET", "/creditos/.*", Json::object());
    MetricasScreen* pantalla = abrir();
    QTest::mouseClick(pantalla->findChild<QWidget*>(QStringLiteral("kpiMora")), Qt::LeftButton);
    ASSERT_TRUE(esperarQue([&] { return actual()->objectName() == QLatin1String("listaMora"); }));
    auto* lista = actual()->findChild<Lista*>(QStringLiteral("listaCreditosMora"));
    const QStringList f = filas(lista);
    ASSERT_GE(f.size(), 2);
    EXPECT_EQ(f[0],
              QStringLiteral(
                  "Ana Ríos | 4 cuota(s) vencida(s) · 9 día(s) de mora | Saldo del crédito $\u00A0380.000 | "
                  "$\u00A0160.000"));
    // A credit without a client name falls back to the title "Cliente".
    EXPECT_TRUE(f[1].startsWith(QStringLiteral("Cliente | "))) << "a row without a name";
    tocarFila(lista, 0);
    ASSERT_TRUE(esperarQue([&] { return actual()->objectName() == QLatin1String("creditoAdmin"); }));
    // Tapping the first row fetches its credit, c-1.
    EXPECT_TRUE(esperarQue([this] { return server->count("GET", "/creditos/c-1") >= 1; }));
}

// After a deletion and an edit the page has one header that counts what is left; a second tap
// while an expense's actions run opens nothing more.
TEST_F(MetricasTest, TheExpensesPageFollowsItsActionsWithOneHeader) {
    responder("GET", "/metricas", metricasEjemplo());
    // retener holds the reply to GET /gastos/g-1 until soltar(). This keeps the first tap's action
    // running while the second tap arrives.
    retener("GET", "/gastos/g-1",
            Response::json(Json{{"id", "g-1"},
                                {"categoria", "Gasolina"},
                                {"monto", 120000},
                                {"fecha", "2026-03-02"},
                                {"cobrador", "Carlos Pérez"},
                                {"nota", "Moto"},
                                {"anulado_en", nullptr}}));
    server->route("POST", "/gastos/.*", [](const Request&) { return Response::empty(); });
    MetricasScreen* pantalla = abrir();
    abrirGastos(pantalla);
    tocarFila(gastos(), 0);
    ASSERT_TRUE(esperarQue([&] { return server->count("GET", "/gastos/g-1") == 1; }));
    // This second tap happens while the fetch is still held. The count check further down expects
    // it to send nothing.
    tocarFila(gastos(), 0);
    soltar();
    ASSERT_TRUE(esperarQue([this] { return enPanel<ListRow>("eliminar") != nullptr; }));
    emit enPanel<ListRow>("eliminar")->clicked();
    ASSERT_TRUE(esperarQue([this] { return enPanel<QPushButton>("confirmar") != nullptr; }));
    clic(enPanel<QPushButton>("confirmar"));
    // Deleting the expense removes its row locally, and the metrics are then requested again.
    ASSERT_TRUE(esperarQue([&] { return filas(gastos()).size() == 1; }));
    EXPECT_EQ(server->count("GET", "/gastos/g-1"), 1) << "the second tap ran nothing";
    EXPECT_EQ(server->count("POST", "/gastos/g-1/eliminar"), 1);
    ASSERT_TRUE(esperarQue([&] { return server->count("GET", "/metricas") == 2; })) << "the figures reload";

    // After the action and the reload, each header text appears exactly once: no duplicate counts,
    // totals or rows.
    const QStringList t = textos();
    EXPECT_EQ(t.count(QStringLiteral("1 gasto(s) · toque uno para editarlo o eliminarlo")), 1);
    EXPECT_EQ(t.filter(QStringLiteral("gasto(s) ·")).size(), 1);
    EXPECT_EQ(t.filter(QStringLiteral("Total del ")).size(), 1);
    EXPECT_EQ(t.count(QStringLiteral("$\u00A065.000")), 1);

    // The last one goes: the header counts nothing and the page says so.
    responder("GET", "/gastos/g-2",
              Json{{"id", "g-2"},
                   {"categoria", "Almuerzo"},
                   {"monto", 65000},
                   {"fecha", "2026-03-05"},
                   {"cobrador", nullptr},
                   {"nota", ""},
                   {"anulado_en", nullptr}});
    // Deleting the last remaining expense leaves the page with the empty text, a count of 0 and a
    // total of $ 0.
    tocarFila(gastos(), 0);
    ASSERT_TRUE(esperarQue([this] { return enPanel<ListRow>("eliminar") != nullptr; }));
    emit enPanel<ListRow>("eliminar")->clicked();
    ASSERT_TRUE(esperarQue([this] { return enPanel<QPushButton>("confirmar") != nullptr; }));
    clic(enPanel<QPushButton>("confirmar"));
    ASSERT_TRUE(
        esperarQue([&] { return textos().contains(QStringLiteral("No hay gastos en este periodo.")); }));
    EXPECT_EQ(textos().filter(QStringLiteral("gasto(s) ·")),
              QStringList{QStringLiteral("0 gasto(s) · toque uno para editarlo o eliminarlo")});
    EXPECT_TRUE(textos().contains(QStringLiteral("$\u00A00")));
}

} // namespace
} // namespace tamarel::test
