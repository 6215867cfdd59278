/*
 * Tests the owner's credit form, which creates a credit or edits a stored one. It covers the
 * form's static helpers first: rate parsing and display, cash-difference and remaining-debt texts,
 * and the terms built from the fields. Then it drives the live screen against a fake server. The
 * fixture answers the simulation endpoint with previewDe. It can hold the reply for one chosen
 * capital until liberar releases it, which exposes pending and stale previews. Tests find widgets
 * by object name, poll async results with esperarQue, and check button enablement, the
 * confirmation panel, request bodies, and snack messages.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "owner_fixture.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/format.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/widgets.h"
#include "ui/owner/credito_form_screen.h"

using namespace tamarel;
using namespace tamarel::test;

namespace {

using Campos = CreditoFormScreen::Campos;

// Accepts either a comma or a point as the decimal separator and trims surrounding spaces. It
// rounds at the third decimal, half away from zero: "12.345" is 1234.5 bps and becomes 1235,
// "12,344" is 1234.4 and becomes 1234, and "0.005" is 0.5 and becomes 1. Empty text, a lone
// separator, two separators, letters, a sign and an exponent all give no rate.
TEST(TasaBps, ReadsTheRateTextAsExactPercentHalvesAwayFromZero) {
    // Each pair is the typed text and the expected basis points; an empty optional means the text
    // is unreadable.
    const std::pair<const char*, std::optional<std::int64_t>> casos[] = {
        {"20", 2000}, {"12,5", 1250}, {"12.5", 1250}, {"1.25", 125}, {"12.345", 1235}, {"12,344", 1234},
        {" 7 ", 700}, {"0", 0},       {",5", 50},     {"3.", 300},   {"0.005", 1},     {"0.0049", 0},
        {"", {}},     {".", {}},      {"1.2.3", {}},  {"abc", {}},   {"-5", {}},       {"1e3", {}},
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(CreditoFormScreen::tasaBps(QString::fromUtf8(texto)), esperado) << texto;
}

// A digit string far past the int64 range still yields a value. It only has to exceed 100000 bps
// (1000 %), so an overflow can never wrap it into an acceptable-looking rate.
TEST(TasaBps, AHugeFigureStaysAboveEveryValidRate) {
    const auto bps = CreditoFormScreen::tasaBps(QStringLiteral("99999999999999999999999999"));
    ASSERT_TRUE(bps);
    EXPECT_GT(*bps, 100000);
}

// Display is the inverse of parsing: whole percents print no decimals and anything else prints
// exactly two, so 1250 becomes "12.50" and 5 becomes "0.05". INT64_MIN + 8 ends in 00, so it is a
// whole percent and prints without decimals. This shows negative extremes are split into percent
// and remainder without overflowing.
TEST(TextoTasa, AStoredRateIsWholePercentOrTwoDecimals) {
    const std::pair<std::int64_t, const char*> casos[] = {{2000, "20"},
                                                          {1250, "12.50"},
                                                          {5, "0.05"},
                                                          {100050, "1000.50"},
                                                          {0, "0"},
                                                          {1234, "12.34"},
                                                          {-1250, "-12.50"},
                                                          {-2000, "-20"},
                                                          {INT64_MAX, "92233720368547758.07"},
                                                          {INT64_MIN, "-92233720368547758.08"},
                                                          {INT64_MIN + 8, "-92233720368547758"}};
    for (const auto& [bps, texto] : casos)
        EXPECT_EQ(CreditoFormScreen::textoTasa(bps), QString::fromLatin1(texto)) << bps;
}

// A positive new-minus-old difference takes money from the cash box and a negative one returns it.
// A difference whose magnitude exceeds INT64_MAX gives the "too large" text in both places.
// Examples are INT64_MAX minus -1, and -1 minus INT64_MAX, which equals INT64_MIN and fits in
// int64 but cannot be negated for display. A magnitude of exactly INT64_MAX, in either direction,
// is still shown as a figure.
TEST(DiferenciaCapital, CashLinesAndWhatIsLeftNeverWrap) {
    const QString grande = QStringLiteral("La diferencia con el capital anterior es demasiado grande.");
    // nuevo and anterior are the two capitals. fila and confirmacion are the expected texts for
    // the cash row and for the confirmation panel.
    struct Caso {
        std::int64_t nuevo, anterior;
        QString fila, confirmacion;
    };
    const Caso casos[] = {
        {200010, 200000,
         QStringLiteral("Se entregaron ") + pesos(10) + QStringLiteral(" más: sacarlos de la caja"),
         QStringLiteral("Salen ") + pesos(10) +
             QStringLiteral(" más de la caja de quien entregó el préstamo.")},
        {190000, 200000,
         QStringLiteral("Se entregaron ") + pesos(10000) + QStringLiteral(" menos: devolverlos a la caja"),
         QStringLiteral("Vuelven ") + pesos(10000) +
             QStringLiteral(" a la caja de quien entregó el préstamo.")},
        {INT64_MAX, -1, grande, grande},
        {0, INT64_MIN, grande, grande},
        {-1, INT64_MAX, grande, grande},
        {INT64_MAX, 0,
         QStringLiteral("Se entregaron ") + pesos(INT64_MAX) + QStringLiteral(" más: sacarlos de la caja"),
         QStringLiteral("Salen ") + pesos(INT64_MAX) +
             QStringLiteral(" más de la caja de quien entregó el préstamo.")},
        {0, INT64_MAX,
         QStringLiteral("Se entregaron ") + pesos(INT64_MAX) +
             QStringLiteral(" menos: devolverlos a la caja"),
         QStringLiteral("Vuelven ") + pesos(INT64_MAX) +
             QStringLiteral(" a la caja de quien entregó el préstamo.")},
    };
    for (const auto& c : casos) {
        // Labels each failure with the pair of capitals being compared.
        SCOPED_TRACE(std::to_string(c.nuevo) + " over " + std::to_string(c.anterior));
        const auto d = CreditoFormScreen::diferenciaCapital(c.nuevo, c.anterior);
        EXPECT_EQ(CreditoFormScreen::textoFilaCaja(d), c.fila);
        EXPECT_EQ(CreditoFormScreen::textoCajaConfirmacion(d), c.confirmacion);
    }
    // total minus paid, floored at zero: 240000 − 90000 is 150000, and overpaying 900000 on 100000
    // gives 0. INT64_MIN − 1 also gives 0, even though it underflows, because the debt is negative
    // either way. A positive result that overflows, such as INT64_MAX − (−1) or 0 − INT64_MIN,
    // gives no figure.
    const std::tuple<std::int64_t, std::int64_t, std::optional<std::int64_t>> restos[] = {
        {240000, 90000, 150000}, {100000, 900000, 0},       {INT64_MAX, -1, std::nullopt},
        {INT64_MIN, 1, 0},       {INT64_MAX, INT64_MAX, 0}, {0, INT64_MIN, std::nullopt},
    };
    for (const auto& [total, pagado, resto] : restos)
        EXPECT_EQ(CreditoFormScreen::quedariaDebiendo(total, pagado), resto) << total << " - " << pagado;
}

// Baseline fields that terminosDe accepts. The weekdays are deliberately unsorted so the tests can
// show the terms list them in ascending order.
Campos plano() {
    Campos c;
    c.capital = QStringLiteral("100000");
    c.tasa = QStringLiteral("20");
    c.cuotas = QStringLiteral("24");
    c.metodo = QStringLiteral("flat");
    c.frecuencia = QStringLiteral("daily");
    c.dias = {6, 1, 3};
    c.saltaFestivos = true;
    c.unidad = 100;
    c.fecha = QStringLiteral("2026-03-10");
    return c;
}

// Comparing whole dump() strings checks the key order as well as the values. "20" becomes 2000
// bps, and the weekdays {6,1,3} come out as [1,3,6].
TEST(Terminos, KeepTheContractsKeyOrderForBothFamilies) {
    Campos declinante = plano();
    declinante.metodo = QStringLiteral("declining");
    EXPECT_EQ(CreditoFormScreen::terminosDe(declinante)->dump(),
              R"({"capital":100000,"metodo":"declining","tasaBps":2000,"cuotas":24,"frecuencia":"daily",)"
              R"("diasCobro":[1,3,6],"saltaFestivos":true,"unidadRedondeo":100,"fechaInicio":"2026-03-10"})");

    // An interest-only credit ignores the count and the weekdays, even when they are empty.
    Campos quieto = plano();
    // Interest-only terms keep just capital, method, rate, rounding unit and start date. "1,5"
    // becomes 150 bps.
    quieto.metodo = QStringLiteral("quieto");
    quieto.tasa = QStringLiteral("1,5");
    quieto.cuotas = QString();
    quieto.dias.clear();
    EXPECT_EQ(
        CreditoFormScreen::terminosDe(quieto)->dump(),
        R"({"capital":100000,"metodo":"quieto","tasaBps":150,"unidadRedondeo":100,"fechaInicio":"2026-03-10"})");
}

// Each case breaks a single field of the baseline. A zero capital or a zero installment count
// counts as missing, just like empty text.
TEST(Terminos, IncompleteFieldsGiveNoTerms) {
    const std::vector<std::pair<const char*, std::function<void(Campos&)>>> casos = {
        {"empty capital", [](Campos& c) { c.capital.clear(); }},
        {"zero capital", [](Campos& c) { c.capital = QStringLiteral("0"); }},
        {"no rate", [](Campos& c) { c.tasa.clear(); }},
        {"zero installments", [](Campos& c) { c.cuotas = QStringLiteral("0"); }},
        {"unreadable installments", [](Campos& c) { c.cuotas = QStringLiteral("x"); }},
        {"no weekday", [](Campos& c) { c.dias.clear(); }},
    };
    for (const auto& [caso, cambiar] : casos) {
        Campos c = plano();
        cambiar(c);
        EXPECT_FALSE(CreditoFormScreen::terminosDe(c)) << caso;
    }
}

// A simulation answered from the terms: total is the capital plus 20 %, one installment a tenth.
Json previewDe(const Json& t) {
    // A missing capital reads as 0, so every figure below becomes 0 too.
    const std::int64_t capital = t.value("capital", std::int64_t(0));
    // Interest-only replies carry a monthly interest of a tenth of the capital and a first date,
    // with no schedule.
    if (t.value("metodo", std::string()) == "quieto")
        return Json{{"interesMensual", capital / 10}, {"primeraFecha", "2026-04-10"}};
    // For a 100000 capital this gives total 120000, interest 20000, installment 10000 and last
    // installment 10700. The later tests expect exactly these figures. The schedule holds a single
    // entry, which the refusal test edits through its "amount" key.
    return Json{
        // Held at the top for a capital near it, as a server keeps its figures in range.
        {"total", capital > INT64_MAX - capital / 5 ? INT64_MAX : capital + capital / 5},
        {"interesTotal", capital / 5},
        {"cuotaValor", capital / 10},
        {"ultimaCuotaValor", capital / 10 + 700},
        {"primeraFecha", "2026-03-11"},
        {"ultimaFecha", "2026-04-06"},
        {"cuotas", Json::array({Json{{"number", 1}, {"dueDate", "2026-03-11"}, {"amount", capital / 10}}})}};
}

// Shared fixture for tests that open the live screen. The members below let the simulation handler
// hold back one reply.
class CreditoFormTest : public OwnerTest {
protected:
    // Once the simulation body's capital equals retenido, the handler blocks on cv until soltar is
    // set. The test meanwhile keeps observing the screen, so the handler must run off the test
    // thread. respondidas counts only replies actually produced, held ones included after their
    // release.
    void SetUp() override {
        OwnerTest::SetUp();
        server->route("POST", "/creditos/simular", [this](const Request& r) {
            const Json t = r.json();
            if (t.value("capital", std::int64_t(0)) == retenido) {
                std::unique_lock lock(m);
                cv.wait(lock, [this] { return soltar; });
            }
            Response resp = Response::json(previewDe(t));
            ++respondidas;
            return resp;
        });
        // The inactive collector is listed so the create test can check that only active users are
        // offered as the person who disburses.
        responder(
            "GET", "/usuarios",
            Json::array({Json{{"id", "u-dueno"}, {"nombre", "Ana"}, {"rol", "dueno"}, {"activo", true}},
                         Json{{"id", "u-2"}, {"nombre", "Luis"}, {"rol", "cobrador"}, {"activo", true}},
                         Json{{"id", "u-3"}, {"nombre", "Pedro"}, {"rol", "cobrador"}, {"activo", false}}}));
    }
    // Releases any reply still held before the base fixture shuts down, so no handler stays
    // blocked on cv.
    void TearDown() override {
        liberar();
        OwnerTest::TearDown();
    }
    // The flag is set under the mutex before notifying, so a handler that is about to wait cannot
    // miss it. It stays set for the rest of the test, and later replies for retenido are no longer
    // held.
    void liberar() {
        {
            std::lock_guard lock(m);
            soltar = true;
        }
        cv.notify_all();
    }

    // The client id contains a space, a slash and ñ. The create test expects it unchanged as
    // clienteId in the body. A null credito opens the form in create mode; a stored credit opens
    // it in edit mode.
    CreditoFormScreen* abrir(std::optional<Json> credito = std::nullopt) {
        auto* f = new CreditoFormScreen(Json{{"id", "c 1/ñ"}, {"nombre", "Marta"}}, std::move(credito));
        nav->open(f);
        return f;
    }
    // Both helpers read what the fake server recorded. ultimaSimulacion requires at least one
    // simulation to have been sent.
    int simulaciones() const { return server->count("POST", "/creditos/simular"); }
    Json ultimaSimulacion() const { return server->requests("POST", "/creditos/simular").back().json(); }
    // Returns the visible button with exactly this text in the open modal panel, or null when
    // there is no panel. Tests poll it to know when the confirmation is up.
    QPushButton* botonPanel(const QString& texto) const {
        ModalPanel* p = panel();
        if (!p)
            return nullptr;
        for (QPushButton* b : p->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == texto)
                return b;
        return nullptr;
    }
    // All label texts of the open panel joined with '|', so a test can search for one sentence
    // with contains.
    QString textosPanel() const {
        QStringList t;
        if (ModalPanel* p = panel())
            for (QLabel* l : p->findChildren<QLabel*>())
                t << l->text();
        return t.join(QLatin1Char('|'));
    }
    static QString textoCard(CreditoFormScreen* f) {
        QStringList t;
        for (QLabel* l : f->findChild<QWidget*>(QStringLiteral("preview"))->findChildren<QLabel*>())
            t << l->text();
        return t.join(QLatin1Char('|'));
    }

    // -1 matches no capital the tests send, so by default nothing is held. It is atomic because
    // the test thread writes it while the handler reads it.
    std::atomic<std::int64_t> retenido = -1;
    std::mutex m;
    std::condition_variable cv;
    // Guarded by m and waited on through cv.
    bool soltar = false;
    std::atomic<int> respondidas = 0;
};

// The first simulation goes out on open, before any edit, with the default weekdays 1 to 6.
// Holding it shows the "Calculando…" state with the main button off. After the release, the card
// shows a total of 120000 and an installment line that names the larger last installment.
TEST_F(CreditoFormTest, OpensWithTheDefaultsAndCalculatesAtOnce) {
    retenido = 100000;
    CreditoFormScreen* f = abrir();
    ASSERT_TRUE(esperarQue([&] { return simulaciones() == 1; }));
    EXPECT_EQ(
        ultimaSimulacion().dump(),
        R"({"capital":100000,"metodo":"flat","tasaBps":2000,"cuotas":24,"frecuencia":"daily",)"
        R"("diasCobro":[1,2,3,4,5,6],"saltaFestivos":true,"unidadRedondeo":100,"fechaInicio":"2026-03-10"})");
    EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("estadoPreview"))->text(), QStringLiteral("Calculando…"));
    EXPECT_FALSE(f->findChild<QPushButton*>(QStringLiteral("principal"))->isEnabled());
    liberar();
    ASSERT_TRUE(esperarQue([&] { return f->previewAlDia(); }));
    EXPECT_TRUE(f->findChild<QPushButton*>(QStringLiteral("principal"))->isEnabled());
    EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("cifra"))->text(), pesos(120000));
    EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("cuota"))->text(),
              QStringLiteral("Cuota: ") + pesos(10000) + QStringLiteral(" (última ") + pesos(10700) +
                  QStringLiteral(")"));
}

// Two edits in a row leave a single pending simulation instead of two requests. Only one more
// request goes out, and it carries the last capital typed.
TEST_F(CreditoFormTest, TwoChangesWithinTheWaitSendOneSimulation) {
    CreditoFormScreen* f = abrir();
    ASSERT_TRUE(esperarQue([&] { return f->previewAlDia(); }));
    auto* capital = f->findChild<PesosField*>(QStringLiteral("capital"));
    capital->setText(QStringLiteral("150000"));
    capital->setText(QStringLiteral("200000"));
    EXPECT_TRUE(f->simulacionPendiente());
    EXPECT_EQ(simulaciones(), 1);
    ASSERT_TRUE(esperarQue([&] { return f->previewAlDia(); }));
    EXPECT_FALSE(f->simulacionPendiente());
    EXPECT_EQ(simulaciones(), 2);
    EXPECT_EQ(ultimaSimulacion()["capital"], 200000);
}

// The 150000 reply is held, so the button goes off at once while the old 120000 figure stays
// shown. The 300000 terms are then sent and answered while 150000 is still held. After the
// release, the third reply belongs to older terms and must not replace 360000. vueltas gives the
// event loop time to process it first.
TEST_F(CreditoFormTest, ALateReplyToOlderTermsIsDroppedAndTheButtonWaitsForTheCurrentOnes) {
    CreditoFormScreen* f = abrir();
    ASSERT_TRUE(esperarQue([&] { return f->previewAlDia(); }));
    auto* principal = f->findChild<QPushButton*>(QStringLiteral("principal"));
    auto* capital = f->findChild<PesosField*>(QStringLiteral("capital"));

    retenido = 150000;
    capital->setText(QStringLiteral("150000"));
    EXPECT_FALSE(principal->isEnabled()) << "the preview shown belongs to other terms";
    EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("cifra"))->text(), pesos(120000))
        << "the old preview stays";
    ASSERT_TRUE(esperarQue([&] { return simulaciones() == 2; }));

    capital->setText(QStringLiteral("300000"));
    ASSERT_TRUE(esperarQue([&] { return f->previewAlDia(); }));
    EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("cifra"))->text(), pesos(360000));

    liberar();
    ASSERT_TRUE(esperarQue([&] { return respondidas == 3; }));
    vueltas(50);
    EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("cifra"))->text(), pesos(360000));
    EXPECT_EQ((*f->preview())["total"], 360000);
    EXPECT_TRUE(principal->isEnabled());

    // A change of method leaves the old plan unconfirmable until the interest-only reply is in.
    f->findChild<SegmentedChoice*>(QStringLiteral("metodo"))->button(QStringLiteral("quieto"))->click();
    EXPECT_FALSE(principal->isEnabled());
    EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("estadoPreview"))->text(), QStringLiteral("Calculando…"));
    ASSERT_TRUE(esperarQue([&] { return f->previewAlDia(); }));
    // The interest-only reply for a 300000 capital is a tenth of it, 30000.
    EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("cifra"))->text(), pesos(30000));
}

// Unchecking every checked weekday chip leaves the terms incomplete. The form then shows the
// missing-terms error without sending anything.
TEST_F(CreditoFormTest, IncompleteTermsAndRefusalsShowInTheCardAndKeepTheButtonOff) {
    CreditoFormScreen* f = abrir();
    ASSERT_TRUE(esperarQue([&] { return f->previewAlDia(); }));
    auto* principal = f->findChild<QPushButton*>(QStringLiteral("principal"));
    for (Chip* c : f->findChildren<Chip*>())
        if (c->isChecked())
            c->click();
    ASSERT_TRUE(esperarQue([&] { return f->error().has_value(); }));
    EXPECT_EQ(*f->error(), QStringLiteral("Complete capital, tasa, cuotas y días de cobro."));
    EXPECT_EQ(simulaciones(), 1) << "incomplete terms are not sent";
    EXPECT_FALSE(principal->isEnabled());

    // From here on, every simulation is refused with a 400 error whose message contains markup.
    server->route("POST", "/creditos/simular", [](const Request&) {
        return Response::error(400, "invalid-rate", "La tasa <b>no</b> es válida.");
    });
    // Checking one weekday makes the terms complete again, so a request goes out and meets the
    // refusal.
    f->findChild<Chip*>(QStringLiteral("dia-2"))->click();
    ASSERT_TRUE(esperarQue([&] { return f->error() && f->error()->startsWith(QStringLiteral("La tasa")); }));
    auto* estado = f->findChild<QLabel*>(QStringLiteral("estadoPreview"));
    EXPECT_EQ(estado->text(), QStringLiteral("La tasa <b>no</b> es válida."));
    // The server's message is shown as plain text, so its tags appear literally instead of being
    // rendered.
    EXPECT_EQ(estado->textFormat(), Qt::PlainText);
    EXPECT_FALSE(principal->isEnabled());
}

// Every term filled, one field refusing its text (an amount too large, leading zeros past the length
// a field takes): the card says what the field says, not that terms are missing, and nothing is sent.
TEST_F(CreditoFormTest, AFieldThatRefusesItsTextIsNamedAsSuchNotAsMissing) {
    // campo is the field's object name and texto the text it refuses. error is the expected
    // message, and valido is restored before the next case.
    struct Caso {
        const char* campo;
        QString texto;
        QString error;
        QString valido;
    };
    // A thousand leading zeros push each text past the 1000-character limit. The messages report
    // the lengths 1006 and 1002 with a thousands point.
    const QString ceros = QStringLiteral("0").repeated(1000);
    const Caso casos[] = {
        {"capital", QStringLiteral("99999999999999999999"), QStringLiteral("El monto es demasiado grande."),
         QStringLiteral("500000")},
        {"capital", ceros + QStringLiteral("500000"),
         QStringLiteral("El texto es demasiado largo: escriba hasta 1.000 caracteres (tiene 1.006)."),
         QStringLiteral("500000")},
        {"tasa", ceros + QStringLiteral("20"),
         QStringLiteral("El texto es demasiado largo: escriba hasta 1.000 caracteres (tiene 1.002)."),
         QStringLiteral("20")},
    };
    CreditoFormScreen* f = abrir();
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.campo) + " " + std::to_string(c.texto.size()));
        // Each iteration first waits for the preview of the text restored in the previous round.
        ASSERT_TRUE(esperarQue([&] { return f->previewAlDia(); }));
        const int antes = simulaciones();
        auto* campo = f->findChild<TextField*>(QString::fromLatin1(c.campo));
        campo->setText(c.texto);
        EXPECT_FALSE(f->findChild<QPushButton*>(QStringLiteral("principal"))->isEnabled());
        ASSERT_TRUE(esperarQue([&] { return f->error().has_value(); }));
        EXPECT_EQ(*f->error(), c.error);
        // No simulation is sent for a refused text.
        EXPECT_EQ(simulaciones(), antes);
        campo->setText(c.valido);
    }
}

// The preview is the card's one record: a figure of it that is not a whole number of pesos refuses
// it with the card's error and keeps the button off; it never reads as $ 0 in the card or in the
// confirmation. One written with a point is that amount.
TEST_F(CreditoFormTest, APreviewFigureThatCannotBeReadRefusesThePreview) {
    struct Caso {
        bool quieto;
        const char* clave;         // "amount": the first installment's
        std::optional<Json> valor; // none: the key is missing
        const char* cifra;         // none: the preview is refused
    };
    // A float with a whole value such as 120000.0 reads as that amount. A fraction, a missing key,
    // a string, 1e300, and 2^63 (one past INT64_MAX) each refuse the whole preview. A fraction in
    // the first installment's amount refuses it as well.
    const Caso casos[] = {
        {false, "total", Json(120000.0), "$\u00A0120.000"},
        {false, "total", Json(2500.5), nullptr},
        {false, "total", std::nullopt, nullptr},
        {false, "interesTotal", Json("4 000"), nullptr},
        {false, "cuotaValor", Json(1e300), nullptr},
        {false, "ultimaCuotaValor", Json::parse("9223372036854775808"), nullptr},
        {false, "amount", Json(0.5), nullptr},
        {true, "interesMensual", Json(10000.0), "$\u00A010.000"},
        {true, "interesMensual", Json(2500.5), nullptr},
        {true, "interesMensual", std::nullopt, nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.quieto ? "quieto " : "") + c.clave + " " +
                     (c.valor ? c.valor->dump() : "missing"));
        // Rewrites one figure of previewDe's reply: "amount" goes into the first schedule entry
        // and every other key sits at the top level. The case is captured by value so the handler
        // keeps its own copy.
        server->route("POST", "/creditos/simular", [c](const Request& r) {
            Json p = previewDe(r.json());
            Json& donde = std::string(c.clave) == "amount" ? p["cuotas"][0] : p;
            if (c.valor)
                donde[c.clave] = *c.valor;
            else
                donde.erase(c.clave);
            return Response::json(p);
        });
        const int antes = simulaciones();
        // A fresh screen per case, so no preview from an earlier case lingers.
        CreditoFormScreen* f = abrir();
        // Waits for this screen's own request and for it to settle as either an error or a current
        // preview.
        ASSERT_TRUE(
            esperarQue([&] { return simulaciones() == antes + 1 && (f->error() || f->previewAlDia()); }));
        // Interest-only cases switch the method so that a second simulation returns
        // interesMensual.
        if (c.quieto) {
            f->findChild<SegmentedChoice*>(QStringLiteral("metodo"))
                ->button(QStringLiteral("quieto"))
                ->click();
            ASSERT_TRUE(
                esperarQue([&] { return simulaciones() == antes + 2 && (f->error() || f->previewAlDia()); }));
        }
        auto* principal = f->findChild<QPushButton*>(QStringLiteral("principal"));
        auto* cifra = f->findChild<QLabel*>(QStringLiteral("cifra"));
        if (c.cifra) {
            EXPECT_FALSE(f->error());
            ASSERT_TRUE(cifra);
            EXPECT_EQ(cifra->text(), QString::fromUtf8(c.cifra));
            EXPECT_TRUE(principal->isEnabled());
            continue;
        }
        // A refused preview sets the error, shows it in the status label, leaves no figure label
        // and keeps the button off.
        EXPECT_EQ(f->error(), QStringLiteral("La respuesta del servidor no tiene la forma esperada."));
        auto* estado = f->findChild<QLabel*>(QStringLiteral("estadoPreview"));
        ASSERT_TRUE(estado) << "the card shows a preview";
        EXPECT_EQ(estado->text(), QStringLiteral("La respuesta del servidor no tiene la forma esperada."));
        EXPECT_FALSE(cifra);
        EXPECT_FALSE(principal->isEnabled());
    }
}

// Waits until the preview is current and the disburser list holds the two active users.
TEST_F(CreditoFormTest, CreateConfirmsWithThePreviewAndKeepsOneIdAcrossAnOfflineRetry) {
    CreditoFormScreen* f = abrir();
    ASSERT_TRUE(esperarQue([&] {
        auto* q = f->findChild<QComboBox*>(QStringLiteral("desembolsa"));
        return f->previewAlDia() && q && q->count() == 2;
    }));
    auto* quien = f->findChild<QComboBox*>(QStringLiteral("desembolsa"));
    EXPECT_EQ(quien->itemText(0), QStringLiteral("Ana (dueño)"));
    EXPECT_EQ(quien->itemText(1), QStringLiteral("Luis (cobrador)"));
    EXPECT_EQ(quien->currentText(), QStringLiteral("Ana (dueño)")) << "starts on the signed-in user";
    quien->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated in Qt, so the signal is emitted here to act as
    // a user's choice.
    emit quien->activated(1);

    // The first create request is dropped by the scripted reply, and the second reaches the route,
    // which answers 201.
    server->script("POST", "/creditos", ScriptedReply::dropped());
    server->route("POST", "/creditos", [](const Request&) { return Response::json(Json::object(), 201); });
    // Each attempt reopens the confirmation. Its text comes from the preview: capital 100000,
    // total 120000, and 24 installments of 10000.
    for (int intento = 0; intento < 2; ++intento) {
        clic(f->findChild<QPushButton*>(QStringLiteral("principal")));
        ASSERT_TRUE(esperarQue([&] { return botonPanel(QStringLiteral("Crear crédito")) != nullptr; }));
        EXPECT_TRUE(textosPanel().contains(
            QStringLiteral("Marta recibe ") + pesos(100000) + QStringLiteral(" y paga ") + pesos(120000) +
            QStringLiteral(" en 24 cuotas de ") + pesos(10000) +
            QStringLiteral(".\n\nEl dinero sale de la caja de quien lo entrega.")))
            << textosPanel().toStdString();
        clic(botonPanel(QStringLiteral("Crear crédito")));
        // Waits for this attempt's request and for the form to stop being busy before retrying.
        ASSERT_TRUE(
            esperarQue([&] { return server->count("POST", "/creditos") == intento + 1 && !f->ocupado(); }));
    }
    const auto envios = server->requests("POST", "/creditos");
    ASSERT_EQ(envios.size(), 2u);
    // Equal bodies show that the id made on the client survives the failed attempt, so the retry
    // cannot create a second credit.
    EXPECT_EQ(envios[0].json(), envios[1].json()) << "the retry sends the same credit, id included";
    const Json body = envios[1].json();
    EXPECT_EQ(body["id"], f->idNuevo().toStdString());
    std::vector<std::string> claves;
    for (const auto& [k, v] : body.items())
        claves.push_back(k);
    // Key order of the create body: the terms keys sit between the ids and desembolsadoPor.
    EXPECT_EQ(claves, (std::vector<std::string>{"id", "clienteId", "capital", "metodo", "tasaBps", "cuotas",
                                                "frecuencia", "diasCobro", "saltaFestivos", "unidadRedondeo",
                                                "fechaInicio", "desembolsadoPor"}));
    EXPECT_EQ(body["clienteId"], "c 1/ñ");
    EXPECT_EQ(body["desembolsadoPor"], "u-2");
    ASSERT_TRUE(esperarQue([&] { return snacks().contains(QStringLiteral("Crédito creado")); }));
}

// A stored credit written with the server's snake_case keys, which the form maps onto the terms
// fields. Its start timestamp is sent as a plain date. totalPaid 90000 feeds the remaining-debt
// line, and the id's space, slash and ñ test URL encoding.
Json creditoGuardado() {
    return Json{{"id", "k 9/ñ"},
                {"metodo", "declining"},
                {"capital", 200000},
                {"tasa_bps", 1250},
                {"num_cuotas", 10},
                {"frecuencia", "weekly"},
                {"dias_cobro", Json::array({2, 4})},
                {"salta_festivos", false},
                {"unidad_redondeo", 50},
                {"fecha_inicio", "2026-02-01T00:00:00Z"},
                {"ajustes", Json::array({Json{{"tipo", "total"}}})},
                {"estadoCuenta", Json{{"totalPaid", 90000}, {"balance", 1}}}};
}

// The edit route answers with the new balance, 181000, which the success snack must name.
TEST_F(CreditoFormTest, EditModeFillsTheStoredTermsAndMovesTheDifferenceOnlyWhenAsked) {
    server->route("POST", "/creditos/k 9/ñ/editar", [](const Request&) {
        return Response::json(Json{{"estadoCuenta", Json{{"balance", 181000}}}});
    });
    CreditoFormScreen* f = abrir(creditoGuardado());
    ASSERT_TRUE(esperarQue([&] { return f->previewAlDia(); }));
    EXPECT_EQ(ultimaSimulacion().dump(),
              R"({"capital":200000,"metodo":"declining","tasaBps":1250,"cuotas":10,"frecuencia":"weekly",)"
              R"("diasCobro":[2,4],"saltaFestivos":false,"unidadRedondeo":50,"fechaInicio":"2026-02-01"})");
    // The stored 1250 bps shows as "12.50".
    EXPECT_EQ(f->findChild<TextField*>(QStringLiteral("tasa"))->text(), QStringLiteral("12.50"));
    auto* unidad = f->findChild<QComboBox*>(QStringLiteral("unidad"));
    EXPECT_EQ(unidad->count(), 5);
    EXPECT_EQ(unidad->currentText(), pesos(50));
    // A total of 200000 plus a fifth is 240000; minus the 90000 already paid, that leaves 150000.
    EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("quedaria"))->text(),
              QStringLiteral("Quedaría debiendo: ") + pesos(150000));

    auto* fila = f->findChild<QWidget*>(QStringLiteral("filaCaja"));
    // The cash row stays hidden while the capital equals the stored one.
    EXPECT_TRUE(fila->isHidden());
    auto* capital = f->findChild<PesosField*>(QStringLiteral("capital"));
    capital->setText(QStringLiteral("200010"));
    EXPECT_FALSE(fila->isHidden());
    EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("tituloCaja"))->text(),
              QStringLiteral("Se entregaron ") + pesos(10) + QStringLiteral(" más: sacarlos de la caja"));
    ASSERT_TRUE(esperarQue([&] { return f->previewAlDia(); }));
    // Once the capital differs, moving the cash defaults to true, and the checkbox toggles it off
    // and back on.
    EXPECT_EQ(f->cuerpoEdicion(*f->terminos())["moverCaja"], true);
    f->findChild<QCheckBox*>(QStringLiteral("moverCaja"))->click();
    EXPECT_EQ(f->cuerpoEdicion(*f->terminos())["moverCaja"], false);
    f->findChild<QCheckBox*>(QStringLiteral("moverCaja"))->click();
    // The reason is typed with surrounding spaces; the body must carry it trimmed.
    f->findChild<TextField*>(QStringLiteral("motivo"))->setText(QStringLiteral("  Se escribió mal "));

    clic(f->findChild<QPushButton*>(QStringLiteral("principal")));
    ASSERT_TRUE(esperarQue([&] { return botonPanel(QStringLiteral("Guardar")) != nullptr; }));
    const QString texto = textosPanel();
    // New total 240012 is 200010 plus a fifth (40002), and each installment is 200010 / 10, or
    // 20001 in integer division. The panel also names the 90000 already paid and the 10 leaving
    // the cash box.
    EXPECT_TRUE(
        texto.contains(QStringLiteral("Nuevo total: ") + pesos(240012) + QStringLiteral(" en 10 cuotas de ") +
                       pesos(20001) + QStringLiteral(".\n\nLos pagos ya hechos (") + pesos(90000) +
                       QStringLiteral(") se vuelven a aplicar a las cuotas nuevas.\n\nLos cambios de deuda "
                                      "anteriores quedan reemplazados por estas condiciones.\n\nSalen ") +
                       pesos(10) + QStringLiteral(" más de la caja de quien entregó el préstamo.")))
        << texto.toStdString();
    clic(botonPanel(QStringLiteral("Guardar")));
    ASSERT_TRUE(esperarQue([&] {
        return snacks().contains(QStringLiteral("Crédito modificado. Ahora debe ") + pesos(181000) +
                                 QStringLiteral("."));
    }));
    const auto envios = server->requests("POST", "/creditos/k 9/ñ/editar");
    ASSERT_EQ(envios.size(), 1u);
    // The space, the slash and ñ (UTF-8 C3 B1) are percent-encoded in the path. startsWith still
    // passes if a query string follows.
    EXPECT_TRUE(QString::fromStdString(envios[0].target)
                    .startsWith(QStringLiteral("/creditos/k%209%2F%C3%B1/editar")))
        << envios[0].target;
    const Json body = envios[0].json();
    EXPECT_EQ(body["motivo"], "Se escribió mal");
    EXPECT_EQ(body["moverCaja"], true);
    EXPECT_EQ(body["capital"], 200010);
}

// A stored rate of 2000 shows as "20", and a missing rounding unit selects "Sin redondeo".
TEST_F(CreditoFormTest, RestoringTheCapitalHidesTheCashRowAndMovesNothing) {
    Json k = creditoGuardado();
    k["tasa_bps"] = 2000;
    k.erase("unidad_redondeo");
    CreditoFormScreen* f = abrir(k);
    ASSERT_TRUE(esperarQue([&] { return f->previewAlDia(); }));
    EXPECT_EQ(f->findChild<TextField*>(QStringLiteral("tasa"))->text(), QStringLiteral("20"));
    EXPECT_EQ(f->findChild<QComboBox*>(QStringLiteral("unidad"))->currentText(),
              QStringLiteral("Sin redondeo"));
    auto* capital = f->findChild<PesosField*>(QStringLiteral("capital"));
    capital->setText(QStringLiteral("190000"));
    EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("tituloCaja"))->text(),
              QStringLiteral("Se entregaron ") + pesos(10000) +
                  QStringLiteral(" menos: devolverlos a la caja"));
    // Returning to the stored capital hides the row again and sends moverCaja false. No motivo key
    // is sent when no reason was written.
    capital->setText(QStringLiteral("200000"));
    EXPECT_TRUE(f->findChild<QWidget*>(QStringLiteral("filaCaja"))->isHidden());
    EXPECT_EQ(f->cuerpoEdicion(*f->terminos())["moverCaja"], false);
    EXPECT_FALSE(f->cuerpoEdicion(*f->terminos()).contains("motivo"));
}

// A capital the field refuses is no capital: the cash row tells no difference for it.
TEST_F(CreditoFormTest, ACapitalTheFieldRefusesTellsNoCashDifference) {
    CreditoFormScreen* f = abrir(creditoGuardado());
    ASSERT_TRUE(esperarQue([&] { return f->previewAlDia(); }));
    auto* capital = f->findChild<PesosField*>(QStringLiteral("capital"));
    auto* fila = f->findChild<QWidget*>(QStringLiteral("filaCaja"));
    // One amount too large to hold and one text too long. Each round first sets 190000 so the row
    // is visible and its hiding can be observed.
    for (const QString& texto : {QStringLiteral("99999999999999999999"),
                                 QStringLiteral("0").repeated(1000) + QStringLiteral("200010")}) {
        SCOPED_TRACE(texto.size());
        capital->setText(QStringLiteral("190000"));
        ASSERT_FALSE(fila->isHidden());
        capital->setText(texto);
        EXPECT_FALSE(capital->valido());
        EXPECT_TRUE(fila->isHidden())
            << f->findChild<QLabel*>(QStringLiteral("tituloCaja"))->text().toStdString();
    }
}

// Saved all the same, and the page closes for its opener to reload; a balance that cannot be read
// is never told as "Ahora debe $ 0".
TEST_F(CreditoFormTest, ASavedEditWhoseBalanceCannotBeReadNamesNoFigure) {
    // A screen underneath, so the form has a page to close back to.
    nav->open(new Screen); // the page the form was opened from
    // Three balances that cannot be read: no account state at all, a fraction, and a string.
    for (const Json& respuesta : {Json::object(), Json{{"estadoCuenta", Json{{"balance", 2.5}}}},
                                  Json{{"estadoCuenta", Json{{"balance", "181000"}}}}}) {
        SCOPED_TRACE(respuesta.dump());
        // Waits for the previous round's snacks to clear so only this round's messages are
        // checked.
        ASSERT_TRUE(esperarQue([this] { return snacks().isEmpty(); }));
        server->route("POST", "/creditos/k 9/ñ/editar",
                      [respuesta](const Request&) { return Response::json(respuesta); });
        // QPointer becomes null if the screen is destroyed on close, which the last check allows.
        QPointer<CreditoFormScreen> f = abrir(creditoGuardado());
        ASSERT_TRUE(esperarQue([&] { return f->previewAlDia(); }));
        clic(f->findChild<QPushButton*>(QStringLiteral("principal")));
        ASSERT_TRUE(esperarQue([&] { return botonPanel(QStringLiteral("Guardar")) != nullptr; }));
        clic(botonPanel(QStringLiteral("Guardar")));
        ASSERT_TRUE(esperarQue([this] {
            return snacks().contains(QStringLiteral("La respuesta del servidor no tiene la forma esperada."));
        }));
        for (const QString& t : snacks())
            EXPECT_FALSE(t.startsWith(QStringLiteral("Crédito modificado"))) << t.toStdString();
        // Either the form is gone or it is no longer the top page.
        EXPECT_TRUE(esperarQue([&] { return !f || nav->top() != f; })) << "the page closes as saved";
    }
}

// Stored extremes: capital -1, rate INT64_MIN, and INT64_MIN paid.
TEST_F(CreditoFormTest, ExtremeStoredFiguresShowWithoutWrapping) {
    Json k = creditoGuardado();
    k["capital"] = -1;
    k["tasa_bps"] = INT64_MIN;
    k["estadoCuenta"]["totalPaid"] = INT64_MIN;
    CreditoFormScreen* f = abrir(k);
    EXPECT_EQ(f->findChild<TextField*>(QStringLiteral("tasa"))->text(),
              QStringLiteral("-92233720368547758.08"));
    f->findChild<TextField*>(QStringLiteral("tasa"))->setText(QStringLiteral("12.5"));
    auto* capital = f->findChild<PesosField*>(QStringLiteral("capital"));
    // INT64_MAX minus the stored -1 overflows, so the row shows the "too large" text instead of a
    // figure and still counts as a change.
    capital->setText(QStringLiteral("9223372036854775807"));
    EXPECT_FALSE(f->findChild<QWidget*>(QStringLiteral("filaCaja"))->isHidden());
    EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("tituloCaja"))->text(),
              QStringLiteral("La diferencia con el capital anterior es demasiado grande."));
    ASSERT_TRUE(esperarQue([&] { return f->previewAlDia(); }));
    EXPECT_EQ(f->cuerpoEdicion(*f->terminos())["moverCaja"], true)
        << "a change too large to count is a change";
    // previewDe holds the total at INT64_MAX. Subtracting INT64_MIN paid overflows, so the line
    // names no figure.
    EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("quedaria"))->text(),
              QStringLiteral("Quedaría debiendo: La cifra es demasiado grande."));
}

// A two-million-character name must be cut in the title. The 20 extra characters leave room for
// the words around the name.
TEST_F(CreditoFormTest, ALongClientNameIsBoundedInTheTitle) {
    Json cliente{{"id", "c1"}, {"nombre", std::string(2'000'000, 'a')}};
    auto* f = new CreditoFormScreen(cliente);
    nav->open(f);
    EXPECT_LE(f->appBar()->title().size(), kTextoMostradoMaximo + 20);
}

// 900000 paid on a total of 240000 shows 0 instead of a negative debt.
TEST_F(CreditoFormTest, WhatIsOwedNeverShowsBelowZero) {
    Json k = creditoGuardado();
    k["estadoCuenta"]["totalPaid"] = 900000;
    CreditoFormScreen* f = abrir(k);
    ASSERT_TRUE(esperarQue([&] { return f->previewAlDia(); }));
    EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("quedaria"))->text(),
              QStringLiteral("Quedaría debiendo: ") + pesos(0));
}

// 900 pixels is the threshold: 899 gives one column and 900 gives two. Each check first waits for
// the resize to reach the screen.
TEST_F(CreditoFormTest, TheLayoutHasTwoColumnsFromNineHundredPixels) {
    CreditoFormScreen* f = abrir();
    ventana->resize(899, 800);
    ASSERT_TRUE(esperarQue([&] { return f->width() == 899; }));
    EXPECT_FALSE(f->dosColumnas());
    ventana->resize(900, 800);
    ASSERT_TRUE(esperarQue([&] { return f->width() == 900; }));
    EXPECT_TRUE(f->dosColumnas());
}

} // namespace
