// The lending form's arithmetic: the typed rate, the terms and the preview, and the stored terms.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ui/cobrador/prestar_terminos.h"
#include "ui/kit/format.h"

namespace tamarel {
namespace {

using Json = nlohmann::ordered_json;

// Only the amount and the date are set. Every other field keeps FormaPrestamo's defaults, which
// the expected values below depend on: a 20 % rate, 24 installments, days 1 to 6, and 15 % for an
// interest-only loan.
FormaPrestamo forma() {
    FormaPrestamo f;
    f.monto = QStringLiteral("100000");
    f.fecha = QStringLiteral("2026-03-10");
    return f;
}

// The typed percentage is turned into basis points, so "20" gives 2000. Comma and dot both work as
// the decimal mark, and surrounding spaces are ignored.
TEST(TasaBps, LeeElPorcentajeEscrito) {
    struct Caso {
        const char* texto;
        std::optional<std::int64_t> bps;
    };
    const Caso casos[] = {
        {"20", 2000},
        {"2,5", 250},
        {" 2.5 ", 250},
        {"0,285", 29}, // half away from zero on the digits, not on the nearest double
        {"0,2849", 28},
        {",5", 50},
        {"007", 700},
        {"1e2", 10000},
        {"", std::nullopt},
        {",", std::nullopt},
        {"abc", std::nullopt},
        {"-1", std::nullopt},
        {"NaN", std::nullopt},
        {"Infinity", std::nullopt},
        {"inf", std::nullopt},
        {"1e300", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"2,5,1", std::nullopt},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(tasaBps(QString::fromUtf8(c.texto)), c.bps) << c.texto;
}

// Each case breaks one field of the default form. Installment loans and interest-only loans report
// missing terms with different messages.
TEST(VistaPrevia, SinTerminosDiceQueFalta) {
    struct Caso {
        const char* nombre;
        std::function<void(FormaPrestamo&)> cambio;
        const char* mensaje;
    };
    const char* plan = "Complete monto, tasa, cuotas y días de cobro.";
    const char* quieto = "Complete el monto y el interés mensual.";
    const Caso casos[] = {
        {"sin monto", [](FormaPrestamo& f) { f.monto.clear(); }, plan},
        {"sin tasa", [](FormaPrestamo& f) { f.tasa = QStringLiteral("abc"); }, plan},
        {"cuotas no enteras", [](FormaPrestamo& f) { f.cuotas = QStringLiteral("2,5"); }, plan},
        {"cuotas en cero", [](FormaPrestamo& f) { f.cuotas = QStringLiteral("0"); }, plan},
        {"sin días", [](FormaPrestamo& f) { f.dias.clear(); }, plan},
        {"quieto sin tasa",
         [](FormaPrestamo& f) {
             f.quieto = true;
             f.tasaQuieto.clear();
         },
         quieto},
        {"quieto de más de 1000 %",
         [](FormaPrestamo& f) {
             f.quieto = true;
             // In interest-only mode the monthly rate may not go above 1000 %, so 1000,01 is
             // treated as missing.
             f.tasaQuieto = QStringLiteral("1000,01");
         },
         quieto},
        {"quieto sin monto",
         [](FormaPrestamo& f) {
             f.quieto = true;
             f.monto = QStringLiteral("0");
         },
         quieto},
    };
    for (const Caso& c : casos) {
        FormaPrestamo f = forma();
        c.cambio(f);
        const VistaPrevia v = vistaPrevia(f);
        EXPECT_FALSE(v.plan) << c.nombre;
        EXPECT_EQ(v.mensaje, QString::fromUtf8(c.mensaje)) << c.nombre;
    }
}

// 100000 at 20 % gives a total of 120000, split evenly into 24 installments of 5000.
TEST(VistaPrevia, ValoresDeSiempreDan24CuotasDe5000) {
    const VistaPrevia v = vistaPrevia(forma());
    ASSERT_TRUE(v.plan);
    EXPECT_TRUE(v.mensaje.isEmpty());
    EXPECT_EQ(v.plan->totalAmount(), 120000);
    ASSERT_EQ(v.plan->installments.size(), 24u);
    EXPECT_EQ(v.plan->installments.front().valor, 5000);
    EXPECT_EQ(v.plan->installments.back().valor, 5000);
    // The first installment falls due the day after the loan.
    EXPECT_EQ(v.plan->installments.front().fecha, "2026-03-11");
}

TEST(VistaPrevia, RechazoDelMotorYQuietoSinPlan) {
    FormaPrestamo f = forma();
    // 5000 % reads fine as 500000 bps, so the error comes from the plan engine, which rejects the
    // rate, and not from the form check.
    f.tasa = QStringLiteral("5000");
    VistaPrevia v = vistaPrevia(f);
    EXPECT_FALSE(v.plan);
    EXPECT_EQ(v.mensaje, QStringLiteral("La tasa no es válida."));

    f = forma();
    f.quieto = true;
    f.dias.clear(); // an interest-only loan has no collection days of its own
    v = vistaPrevia(f);
    ASSERT_TRUE(v.plan);
    EXPECT_TRUE(v.plan->installments.empty());
    // With no days and no installments there is still a plan; its monthly interest is the default
    // 15 % of 100000, which is 15000.
    EXPECT_EQ(v.interesMes, 15000);
    EXPECT_TRUE(v.mensaje.isEmpty());

    // A monthly interest that does not fit is a message, not a failure of the screen.
    f.monto = QStringLiteral("9000000000000000000");
    f.tasaQuieto = QStringLiteral("1000");
    v = vistaPrevia(f);
    EXPECT_FALSE(v.plan);
    EXPECT_EQ(v.mensaje, QStringLiteral("Los montos del crédito son demasiado grandes para calcularlos."));
}

// terminosDe sorts the collection days, so {5, 1, 3} becomes {1, 3, 5}.
TEST(TerminosDe, PlanConDiasOrdenadosYQuietoMensual) {
    FormaPrestamo f = forma();
    f.dias = {5, 1, 3};
    f.metodo = QStringLiteral("declining");
    f.frecuencia = QStringLiteral("weekly");
    f.festivos = false;
    f.redondeo = 500;
    std::optional<CreditTerms> t = terminosDe(f);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t,
              (CreditTerms{100000, "declining", 2000, 24, "weekly", "2026-03-10", {1, 3, 5}, false, 500}));

    f.quieto = true;
    f.tasaQuieto = QStringLiteral("15");
    t = terminosDe(f);
    ASSERT_TRUE(t);
    // In interest-only mode the terms become method "quieto", the monthly rate (15 % as 1500 bps),
    // one installment, monthly frequency, and all seven days whatever the form's days were. The
    // holiday and rounding choices are kept from the form.
    EXPECT_EQ(
        *t,
        (CreditTerms{100000, "quieto", 1500, 1, "monthly", "2026-03-10", {1, 2, 3, 4, 5, 6, 7}, false, 500}));
}

TEST(Condiciones, IdaYVuelta) {
    FormaPrestamo f = forma();
    f.tasa = QStringLiteral(" 2,5 ");
    f.cuotas = QStringLiteral("30");
    f.metodo = QStringLiteral("declining");
    f.frecuencia = QStringLiteral("biweekly");
    f.dias = {5, 1};
    f.festivos = false;
    f.redondeo = 1000;
    f.quieto = true;
    f.tasaQuieto = QStringLiteral("12");
    // The stored rate is trimmed but keeps its comma. The days keep their typed order, unsorted.
    // ordered_json fixes the key order, so the whole string can be compared.
    const std::string guardado = condicionesDe(f);
    EXPECT_EQ(guardado, R"({"tasa":"2,5","cuotas":"30","metodo":"declining","frecuencia":"biweekly",)"
                        R"("dias":[5,1],"festivos":false,"redondeo":1000,"quieto":true,"tasaQuieto":"12"})");

    FormaPrestamo leida;
    aplicarCondiciones(leida, guardado);
    EXPECT_EQ(leida.tasa, QStringLiteral("2,5"));
    EXPECT_EQ(leida.cuotas, QStringLiteral("30"));
    EXPECT_EQ(leida.metodo, QStringLiteral("declining"));
    EXPECT_EQ(leida.frecuencia, QStringLiteral("biweekly"));
    EXPECT_EQ(leida.dias, (std::vector<int>{5, 1}));
    EXPECT_FALSE(leida.festivos);
    EXPECT_EQ(leida.redondeo, 1000);
    EXPECT_TRUE(leida.quieto);
    EXPECT_EQ(leida.tasaQuieto, QStringLiteral("12"));
}

// Each case stores one kind of bad value and checks only the fields it touches, starting from a
// default form.
TEST(Condiciones, LoQueNoSePuedeLeerDejaLosValoresDeSiempre) {
    struct Caso {
        const char* guardado;
        std::function<void(const FormaPrestamo&)> revisar;
    };
    const Caso casos[] = {
        {R"({"tasa":25,"cuotas":30.0})",
         [](const FormaPrestamo& f) {
             EXPECT_EQ(f.tasa, QStringLiteral("25"));
             // Numeric values are accepted as text in their JSON form, so 30.0 becomes "30.0".
             EXPECT_EQ(f.cuotas, QStringLiteral("30.0"));
         }},
        {R"({"tasa":null,"cuotas":[1],"tasaQuieto":null})",
         [](const FormaPrestamo& f) {
             EXPECT_EQ(f.tasa, QStringLiteral("20"));
             EXPECT_EQ(f.cuotas, QStringLiteral("24"));
             EXPECT_EQ(f.tasaQuieto, QStringLiteral("15"));
         }},
        {R"({"metodo":"quieto","frecuencia":"yearly","redondeo":7,"festivos":"no"})",
         [](const FormaPrestamo& f) {
             // "quieto" is not accepted as a stored method, an unknown frequency falls back to
             // daily, 7 is not an accepted rounding and falls back to 100, and a non-boolean
             // holiday flag leaves holidays on.
             EXPECT_EQ(f.metodo, QStringLiteral("flat"));
             EXPECT_EQ(f.frecuencia, QStringLiteral("daily"));
             EXPECT_EQ(f.redondeo, 100);
             EXPECT_TRUE(f.festivos);
         }},
        {R"({"dias":[1,9]})",
         [](const FormaPrestamo& f) {
             // A day outside 1 to 7, a day given as a string, or a repeated day drops the whole
             // stored list, and the default Monday-to-Saturday list stays.
             EXPECT_EQ(f.dias, (std::vector<int>{1, 2, 3, 4, 5, 6}));
         }},
        {R"({"dias":[2,"3"]})",
         [](const FormaPrestamo& f) {
             EXPECT_EQ(f.dias, (std::vector<int>{1, 2, 3, 4, 5, 6}));
         }},
        {R"({"dias":[3,3]})",
         [](const FormaPrestamo& f) {
             EXPECT_EQ(f.dias, (std::vector<int>{1, 2, 3, 4, 5, 6}));
         }},
        {R"({"quieto":"true"})", [](const FormaPrestamo& f) { EXPECT_FALSE(f.quieto); }},
        {R"({"quieto":1})", [](const FormaPrestamo& f) { EXPECT_FALSE(f.quieto); }},
        {R"({})",
         [](const FormaPrestamo& f) {
             EXPECT_EQ(f.tasa, QStringLiteral("20"));
             EXPECT_FALSE(f.quieto);
         }},
        {R"([1,2])", [](const FormaPrestamo& f) { EXPECT_EQ(f.tasa, QStringLiteral("20")); }},
        {R"({"tasa":)", [](const FormaPrestamo& f) { EXPECT_EQ(f.tasa, QStringLiteral("20")); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.guardado);
        FormaPrestamo f;
        aplicarCondiciones(f, c.guardado);
        c.revisar(f);
    }
}

} // namespace
} // namespace tamarel
