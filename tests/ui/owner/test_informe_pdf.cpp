/*
 * Tests the owner's financial report at several levels: the helpers that format pesos, basis-point
 * percentages and ratios; the conclusion sentences drawn from a metrics reply; the grouping of
 * daily rows by month; and the finished PDF, read back through poppler's pdfinfo and pdftotext.
 * The conclusion cases all start from base(), which zeroes the figures that trigger each sentence,
 * so one case's change switches a single conclusion. The PDF fixture writes the report into its
 * temporary directory, runs the external tools and matches their text output. The report's date is
 * fixed, so the metadata, header and footer texts are known in advance.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "../cobro_fixture.h"
#include "support/async_test.h"
#include "support/metricas_ejemplo.h"
#include "ui/owner/informe_pdf.h"

namespace tamarel::test {
namespace {

using informe::Json;

// Amounts use a non-breaking space after the sign and dots as thousand separators. The INT64_MIN
// case expects its full magnitude, 9.223.372.036.854.775.808, which is one more than INT64_MAX and
// so has no positive int64.
TEST(InformeFormato, AmountsPercentagesAndRatios) {
    struct Monto {
        std::int64_t valor;
        const char* texto;
    };
    for (const Monto& c : std::initializer_list<Monto>{
             {0, "$\u00A00"},
             {1500, "$\u00A01.500"},
             {-3000, "-$\u00A03.000"},
             {INT64_MAX, "$\u00A09.223.372.036.854.775.807"},
             {INT64_MIN, "-$\u00A09.223.372.036.854.775.808"},
         })
        EXPECT_EQ(informe::p(c.valor), QString::fromUtf8(c.texto)) << c.valor;

    struct Pct {
        std::int64_t bps;
        const char* texto;
    };
    // pct takes basis points, where 100 bps is 1 %, and rounds to tenths of a percent half away
    // from zero. For example, 1235 bps is 12,35 %, which gives 12,4 %, and -1235 gives -12,4 %. 4
    // bps is 0,04 %, which gives 0,0 %, and 5 bps is 0,05 %, which gives 0,1 %. INT64_MAX bps is
    // 92233720368547758,07 %, which ends in ,1.
    for (const Pct& c : std::initializer_list<Pct>{
             {1234, "12,3 %"},
             {9000, "90,0 %"},
             {0, "0,0 %"},
             {1235, "12,4 %"},
             {-1235, "-12,4 %"},
             {4, "0,0 %"},
             {5, "0,1 %"},
             {-4, "0,0 %"},
             {-5, "-0,1 %"},
             {10000, "100,0 %"},
             {INT64_MAX, "92233720368547758,1 %"},
             {INT64_MIN, "-92233720368547758,1 %"},
         })
        EXPECT_EQ(informe::pct(c.bps), QString::fromUtf8(c.texto)) << c.bps;

    struct Ratio {
        std::int64_t a, b;
        const char* texto;
    };
    // ratio(a, b) shows a/b as a percentage and shows "-" when b is zero, whatever a is. The sign
    // comes from both operands, so 1/-3 and -1/3 agree. INT64_MIN/-1 expects a positive result
    // whose magnitude exceeds INT64_MAX. INT64_MAX/INT64_MIN is just under -1, which rounds to
    // -100,0 %.
    for (const Ratio& c : std::initializer_list<Ratio>{
             {1, 3, "33,3 %"},
             {2, 3, "66,7 %"},
             {1, 0, "-"},
             {0, 0, "-"},
             {0, 5, "0,0 %"},
             {-1, 3, "-33,3 %"},
             {1, -3, "-33,3 %"},
             {1, 8, "12,5 %"},
             // 0,5 basis points round up to 1, then to 0,0 %; 4,5 to 5, then to 0,1 %.
             {1, 20000, "0,0 %"},
             {9, 20000, "0,1 %"},
             {-9, 20000, "-0,1 %"},
             {INT64_MAX, 1, "922337203685477580700,0 %"},
             {INT64_MIN, 1, "-922337203685477580800,0 %"},
             {INT64_MIN, -1, "922337203685477580800,0 %"},
             {INT64_MAX, INT64_MIN, "-100,0 %"},
         })
        EXPECT_EQ(informe::ratio(c.a, c.b), QString::fromUtf8(c.texto)) << c.a << " / " << c.b;
}

// A reply whose every conclusion can be switched by one figure.
Json base() {
    // With esperado and saldoTotal both zero, the collection and arrears sentences are left out.
    // The first case below shows that only the profit sentence then remains.
    Json m = metricasEjemplo();
    m["recaudo"]["esperado"] = 0;
    m["cartera"]["saldoTotal"] = 0;
    m["recaudo"]["intereses"] = 0;
    m["utilidad"] = 0;
    for (Json& c : m["porCobrador"])
        c["diferenciaCierres"] = 0;
    return m;
}

// Each case applies one change to a fresh base() and compares the whole list in order. The profit
// or loss sentence comes after the collection and arrears sentences and before the expense and
// closing ones.
TEST(InformeConclusiones, EachThresholdAtAndAroundItsLimit) {
    const QString utilidadCero =
        QStringLiteral("El periodo deja una utilidad de $\u00A00 (intereses cobrados menos gastos).");
    struct Caso {
        const char* nombre;
        std::function<void(Json&)> cambio;
        QStringList esperadas;
    };
    const std::vector<Caso> casos = {
        {"nothing to conclude but the profit", [](Json&) {}, {utilidadCero}},
        {"collection at 90 %",
         [](Json& m) {
             m["recaudo"]["esperado"] = 100000;
             // Exactly 9000 bps still counts as good collection.
             m["recaudo"]["cumplimientoBps"] = 9000;
         },
         {QStringLiteral("Buen recaudo: se cobró el 90,0 % de lo esperado."), utilidadCero}},
        {"collection just below 90 %",
         [](Json& m) {
             m["recaudo"]["esperado"] = 3600000;
             m["recaudo"]["total"] = 3120000;
             // 8999 bps is 89,99 %, which prints as 90,0 %, yet it falls below the threshold. The
             // decision uses the exact basis points, not the rounded text, and the low message
             // also quotes the amount collected and the amount expected.
             m["recaudo"]["cumplimientoBps"] = 8999;
         },
         {QStringLiteral(
              "Recaudo bajo: se cobró el 90,0 % de lo esperado ($\u00A03.120.000 de $\u00A03.600.000)."),
          utilidadCero}},
        {"arrears at 10 %",
         [](Json& m) {
             // A nonzero total balance is what enables the arrears sentence. At 1000 bps the
             // arrears are still "controlled".
             m["cartera"]["saldoTotal"] = 1;
             m["cartera"]["indiceMoraBps"] = 1000;
         },
         {QStringLiteral("La mora está controlada: 10,0 % de la cartera está vencida."), utilidadCero}},
        {"arrears just above 10 %",
         [](Json& m) {
             m["cartera"]["saldoTotal"] = 1;
             // 1001 bps prints as 10,0 %, like the limit itself, but it switches to the warning,
             // which adds the overdue amount and the number of credits.
             m["cartera"]["indiceMoraBps"] = 1001;
             m["cartera"]["vencido"] = 1265000;
             m["cartera"]["creditosEnMora"] = 7;
         },
         {QStringLiteral(
              "Atención a la mora: 10,0 % de la cartera está vencida ($\u00A01.265.000 en 7 créditos)."),
          utilidadCero}},
        {"a loss",
         [](Json& m) { m["utilidad"] = -45000; },
         {QStringLiteral(
             "El periodo deja pérdida: los gastos superan los intereses cobrados en $\u00A045.000.")}},
        {"expenses against interest",
         [](Json& m) {
             // With interest nonzero, the expense ratio sentence appears, here 1/3 giving 33,3 %.
             // In the loss case, interest stays zero and this sentence is absent.
             m["recaudo"]["intereses"] = 3;
             m["gastos"]["total"] = 1;
         },
         {utilidadCero, QStringLiteral("Los gastos equivalen al 33,3 % de los intereses cobrados.")}},
        {"no expenses against interest",
         [](Json& m) {
             // Zero expenses against nonzero interest still yield the sentence, at 0,0 %, rather
             // than dropping it.
             m["recaudo"]["intereses"] = 1;
             m["gastos"]["total"] = 0;
         },
         {utilidadCero, QStringLiteral("Los gastos equivalen al 0,0 % de los intereses cobrados.")}},
        {"closing differences that cancel out",
         [](Json& m) {
             // Only the sum of the differences matters: +5000 and -5000 add to zero, and no
             // closing sentence is produced.
             m["porCobrador"][0]["diferenciaCierres"] = 5000;
             m["porCobrador"][1]["diferenciaCierres"] = -5000;
         },
         {utilidadCero}},
        {"closing differences short",
         [](Json& m) { m["porCobrador"][0]["diferenciaCierres"] = -3000; },
         {utilidadCero,
          QStringLiteral("Los cierres de caja suman una diferencia de -$\u00A03.000. Revise las cajas que "
                         "no cuadraron.")}},
    };
    // A new base() for each case keeps one case's changes out of the next.
    for (const Caso& c : casos) {
        Json m = base();
        c.cambio(m);
        EXPECT_EQ(informe::conclusiones(m), c.esperadas) << c.nombre;
    }
}

// porMes groups rows by the year and month of fecha and sums recaudo and esperado. The months are
// kept in the order they first appear. March gives 100+5 = 105 collected and 150+50 = 200
// expected, even though an April row lies between the two March rows. A malformed date or a
// non-integer amount throws.
TEST(InformeMeses, GroupsByYearAndMonthInOrderOfFirstAppearance) {
    const Json diario = Json::parse(R"([
      {"fecha": "2025-03-30", "recaudo": 100, "esperado": 150},
      {"fecha": "2025-04-01", "recaudo": 20, "esperado": 0},
      {"fecha": "2025-03-31", "recaudo": 5, "esperado": 50}])");
    const std::vector<informe::Mes> esperado = {{"2025-03", 105, 200}, {"2025-04", 20, 0}};
    EXPECT_EQ(informe::porMes(diario), esperado);
    EXPECT_TRUE(informe::porMes(Json::array()).empty());
    EXPECT_ANY_THROW(informe::porMes(Json::parse(R"([{"fecha": "2025-3", "recaudo": 1, "esperado": 1}])")));
    EXPECT_ANY_THROW(
        informe::porMes(Json::parse(R"([{"fecha": "2025-03-01", "recaudo": 1.5, "esperado": 1}])")));
}

// The report as a reader sees it, through poppler's tools.
class InformeLeido : public ::testing::Test {
protected:
    void SetUp() override {
        uiApp();
        ASSERT_TRUE(dir.isValid());
    }

    // Every call writes to the same file name, replacing the previous report. The path is returned
    // even when opening failed, because that failure is only an EXPECT.
    QString guardar(const QByteArray& pdf) {
        const QString ruta = dir.filePath(QStringLiteral("informe.pdf"));
        QFile f(ruta);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        return ruta;
    }
    // Waits up to 60 s and expects exit code 0, with stderr shown on failure. The stdout is
    // decoded as UTF-8 and returned even after a failed expectation.
    static QString correr(const QString& programa, const QStringList& args) {
        QProcess p;
        p.start(programa, args);
        EXPECT_TRUE(p.waitForFinished(60000)) << programa.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // -f and -l limit the extraction to page n. -layout keeps the table columns on one line, so
    // the regexes with " +" between headings can match. "-" sends the text to stdout.
    QString pagina(const QString& ruta, int n) {
        return correr(QStringLiteral("pdftotext"),
                      {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(n),
                       QStringLiteral("-l"), QString::number(n), ruta, QStringLiteral("-")});
    }
    // The fixed time, 10 Mar 2026 at 09:05, appears as CreationDate in the metadata and in every
    // footer. runTask drives the coroutine to its result.
    static QByteArray informe(const Json& m, const QString& negocio) {
        return runTask(informe::informeFinancieroPdf(QDateTime(QDate(2026, 3, 10), QTime(9, 5)), m, negocio));
    }

    QTemporaryDir dir;
};

TEST_F(InformeLeido, PagesInformationHeaderFooterAndContinuedHeadings) {
    // The business name carries markup and an ampersand. The checks below expect it verbatim, both
    // in the Author field and in each page's header.
    const QString ruta =
        guardar(informe(metricasEjemplo(120), QStringLiteral("Inversiones <b>Ríos</b> & Cía")));
    const QString info = correr(QStringLiteral("pdfinfo"), {QStringLiteral("-isodates"), ruta});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title: +Análisis financiero\n"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Author: +Inversiones <b>Ríos</b> & Cía\n"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Creator: +Tamarel\n"))));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("CreationDate: +2026-03-10T09:05:00"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size: +612 x 792 pts"))));
    const QRegularExpression paginas(QStringLiteral("Pages: +(\\d+)"));
    // If pdfinfo printed no Pages line, the capture is empty, toInt gives 0, and the assert fails.
    const int total = paginas.match(info).captured(1).toInt();
    ASSERT_EQ(total, 6) << info.toStdString();

    // Every page must carry "Página n de total", the generation line, and a header that starts
    // with the business name followed by the title.
    for (int n = 1; n <= total; ++n) {
        const QString t = pagina(ruta, n);
        const QString pie = QStringLiteral("Página %1 de %2").arg(n).arg(total);
        EXPECT_TRUE(t.contains(pie)) << n;
        EXPECT_TRUE(t.contains(QStringLiteral("Generado el 10 mar 2026 a las 09:05 · Tamarel"))) << n;
        EXPECT_TRUE(t.contains(
            QRegularExpression(QStringLiteral("^\\s*Inversiones <b>Ríos</b> & Cía +Análisis financiero"))))
            << n;
    }
    const QString uno = pagina(ruta, 1);
    EXPECT_TRUE(
        uno.contains(QStringLiteral("Inversiones <b>Ríos</b> & Cía · del 20 feb 2026 al 10 mar 2026")));
    EXPECT_TRUE(uno.contains(QStringLiteral("Recaudo por mes")));
    // The route table starts on the second page and continues on the third under its heading row.
    EXPECT_TRUE(pagina(ruta, 2).contains(QStringLiteral("Por ruta\n")));
    // On a continuation page, the table repeats its column header row but not its section heading.
    const QString dos = pagina(ruta, 3);
    EXPECT_FALSE(dos.contains(QStringLiteral("Por ruta\n")));
    EXPECT_TRUE(dos.contains(
        QRegularExpression(QStringLiteral("Ruta +Por cobrar +Vencido +Créditos activos +Recaudo"))))
        << dos.toStdString();
    EXPECT_TRUE(dos.contains(QStringLiteral("Ruta 40 ")));
}

TEST_F(InformeLeido, ShortReportAndLenientOverdueList) {
    // With zero routes and enMora removed, the report fits on two pages. A missing enMora is
    // treated as an empty list.
    Json m = metricasEjemplo(0);
    m.erase("enMora");
    const QString ruta = guardar(informe(m, QStringLiteral("Mi negocio")));
    const QString info = correr(QStringLiteral("pdfinfo"), {ruta});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages: +2\n"))));
    const QString t = pagina(ruta, 2);
    EXPECT_TRUE(t.contains(QStringLiteral("Página 2 de 2")));
    // Empty route and overdue lists: their headings and the empty text, twice.
    EXPECT_EQ(t.count(QStringLiteral("Sin datos en el periodo.")), 2);
    EXPECT_TRUE(t.contains(QStringLiteral("Créditos en mora\n")));

    // enMora may also be null. Other keys stay strict: a non-integer vencido throws, and so does a
    // missing diario.
    m["enMora"] = nullptr;
    EXPECT_NO_THROW(informe(m, QStringLiteral("Mi negocio")));
    Json roto = metricasEjemplo();
    roto["cartera"]["vencido"] = 12.5;
    EXPECT_ANY_THROW(informe(roto, QStringLiteral("Mi negocio")));
    roto = metricasEjemplo();
    roto.erase("diario");
    EXPECT_ANY_THROW(informe(roto, QStringLiteral("Mi negocio")));
}

TEST_F(InformeLeido, TwentyOverdueCreditsAtMost) {
    // All the debts are equal. With 20, every row shows and there is no note; with 21, the heading
    // gains "(los 20 mayores)" and the 21st row, in list order, is left out.
    for (int n : {20, 21}) {
        Json m = metricasEjemplo(0);
        m["enMora"] = Json::array();
        for (int i = 0; i < n; ++i)
            m["enMora"].push_back({{"creditoId", "c"},
                                   {"clienteNombre", "Deudor " + std::to_string(i + 1)},
                                   {"cuotasVencidas", 1},
                                   {"diasMora", 1},
                                   {"saldo", 1000},
                                   {"vencido", 500}});
        const QString ruta = guardar(informe(m, QStringLiteral("Mi negocio")));
        QString todo;
        for (int pg = 1; pg <= 2; ++pg)
            todo +=
                correr(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), ruta, QStringLiteral("-")});
        EXPECT_EQ(todo.contains(QStringLiteral("Créditos en mora (los 20 mayores)")), n == 21) << n;
        EXPECT_TRUE(todo.contains(QStringLiteral("Deudor 20 "))) << n;
        EXPECT_FALSE(todo.contains(QStringLiteral("Deudor 21 "))) << n;
    }
}

} // namespace
} // namespace tamarel::test
