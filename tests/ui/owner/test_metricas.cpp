#include "owner_fixture.h"
#include "support/metricas_ejemplo.h"
#include "ui/kit/async_view.h"
#include "ui/owner/metricas_screen.h"

namespace tamarel::test {
namespace {

using P = MetricasScreen::Periodo;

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
    const auto r =
        MetricasScreen::fechas(P::personalizado, QStringLiteral("2025-03-15"),
                               MetricasScreen::Rango{"2025-01-05T00:00:00", "2025-02-07T23:59:59"});
    EXPECT_EQ(r, (MetricasScreen::Rango{"2025-01-05", "2025-02-07"}));
}

class MetricasTest : public OwnerTest {};

TEST_F(MetricasTest, CardsTablesAndTheOverdueListWithoutEnMora) {
    Json m = metricasEjemplo(1);
    m.erase("enMora");
    m["porCobrador"][0]["nombre"] = "<b>Carlos</b>";
    responder("GET", "/metricas", m);
    auto* pantalla = new MetricasScreen;
    nav->push(pantalla);
    ASSERT_TRUE(esperarQue([&] { return pantalla->vista()->estado() == AsyncViewBase::Estado::Listo; }));
    EXPECT_EQ(server->requests("GET", "/metricas").back().query, "desde=2026-03-01&hasta=2026-03-10");
    QStringList textos;
    for (QLabel* l : pantalla->findChildren<QLabel*>()) {
        textos << l->text();
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    }
    EXPECT_TRUE(textos.contains(QStringLiteral("7 créditos · índice 12,5 %")));
    EXPECT_TRUE(textos.contains(QStringLiteral("de $ 3.600.000 esperados · 86,7 %")));
    EXPECT_TRUE(textos.contains(QStringLiteral("<b>Carlos</b>")));
    EXPECT_TRUE(textos.contains(QStringLiteral("Gastos por categoría")));

    auto* mora = pantalla->findChild<QWidget*>(QStringLiteral("kpiMora"));
    ASSERT_TRUE(mora);
    QTest::mouseClick(mora, Qt::LeftButton);
    ASSERT_TRUE(esperarQue([&] { return nav->currentWidget()->objectName() == QLatin1String("listaMora"); }));
    QStringList lista;
    for (QLabel* l : nav->currentWidget()->findChildren<QLabel*>())
        lista << l->text();
    EXPECT_TRUE(lista.contains(QStringLiteral("0 crédito(s) · saldo total de ellos $ 0")));
    EXPECT_TRUE(lista.contains(QStringLiteral("Nadie está en mora.")));
}

TEST_F(MetricasTest, ChipsAskAgainAndTheExpenseListHidesEmptyParts) {
    responder("GET", "/metricas", metricasEjemplo());
    auto* pantalla = new MetricasScreen;
    nav->push(pantalla);
    ASSERT_TRUE(esperarQue([&] { return pantalla->vista()->estado() == AsyncViewBase::Estado::Listo; }));
    clic(pantalla->findChild<QPushButton*>(QStringLiteral("periodo1")));
    ASSERT_TRUE(esperarQue([&] { return server->count("GET", "/metricas") == 2; }));
    clic(pantalla->findChild<QPushButton*>(QStringLiteral("periodo2")));
    ASSERT_TRUE(esperarQue([&] { return server->count("GET", "/metricas") == 3; }));
    EXPECT_EQ(server->requests("GET", "/metricas").back().query, "desde=2026-02-01&hasta=2026-02-28");
    ASSERT_TRUE(esperarQue([&] { return pantalla->vista()->estado() == AsyncViewBase::Estado::Listo; }));

    QTest::mouseClick(pantalla->findChild<QWidget*>(QStringLiteral("kpiGastos")), Qt::LeftButton);
    ASSERT_TRUE(
        esperarQue([&] { return nav->currentWidget()->objectName() == QLatin1String("listaGastos"); }));
    QStringList lista;
    for (QLabel* l : nav->currentWidget()->findChildren<QLabel*>())
        lista << l->text();
    EXPECT_TRUE(lista.contains(QStringLiteral("2 gasto(s) · toque uno para editarlo o eliminarlo")));
    EXPECT_TRUE(lista.contains(QStringLiteral("2 mar 2026 · Carlos Pérez · Moto")));
    EXPECT_TRUE(lista.contains(QStringLiteral("5 mar 2026")));
}

} // namespace
} // namespace tamarel::test
