/*
 * Tests the owner's credit screen against a scripted HTTP server. The fixture answers every GET
 * under /creditos/ with a credit detail and every POST to /creditos or /pagos with a reply, and a
 * test may swap either one. Both are guarded by one mutex because the server's handlers read them
 * from their own threads. A test changes the detail or reply first and only then opens the screen
 * through abrir(), which fails unless the credit loads. It then reads the labels and painted list
 * rows, opens menus and dialogs, and checks the requests the server recorded. One test checks the
 * static maturity rule without a screen, and two others compare painted pixels.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <stdexcept>

#include "owner_fixture.h"
#include "ui/kit/fecha_cajas.h"
#include "ui/kit/lista.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/theme.h"
#include "ui/owner/credito_admin_screen.h"

using namespace tamarel;
using namespace tamarel::test;
using namespace std::chrono_literals;

namespace {

// A flat credit due on 2024-06-30, one installment partly paid and one earned after maturity.
Json creditoPlano() {
    // The id holds a space, a slash and ñ, so action paths must be percent-encoded, as in
    // "/creditos/k%201%2F%C3%B1/anular". The client name and the adjustment's author carry markup
    // that must show literally. Payment p 1 is live cash, p 2 is annulled and p 3 is a renewal.
    // Installment 2 is due 2024-07-01, a day after "vence", so its 3000 counts as interest earned
    // after maturity. The overdue 18000 is 15000 pending plus 3000. The two live payments, p 1 and
    // p 3, are the "2 pago(s)" that block annulling the credit.
    return Json{{"id", "k 1/ñ"},
                {"cliente", "Ana <b>Gómez</b>"},
                {"fecha_inicio", "2024-06-01"},
                {"vence", "2024-06-30"},
                {"metodo", "flat"},
                {"estado", "activo"},
                {"congelado_desde", nullptr},
                {"capital", 20000},
                {"total", 20000},
                {"tasa_bps", 0},
                {"credito_anterior_id", nullptr},
                {"ajustes", Json::array({Json{{"tipo", "total"},
                                              {"saldo_antes", 30000},
                                              {"saldo_despues", 25000},
                                              {"fecha", "2024-06-20"},
                                              {"motivo", "Sin motivo"},
                                              {"por", "<i>Rosa</i>"}}})},
                {"pagos", Json::array({Json{{"id", "p 1"},
                                            {"monto", 5000},
                                            {"fecha", "2024-06-10"},
                                            {"pagado_en", "2024-06-10T15:00:00.000Z"},
                                            {"medio", "efectivo"},
                                            {"anulado_en", nullptr},
                                            {"motivo_anulacion", nullptr}},
                                       Json{{"id", "p 2"},
                                            {"monto", 1000},
                                            {"fecha", "2024-06-11"},
                                            {"pagado_en", "2024-06-11T15:00:00.000Z"},
                                            {"medio", "nequi"},
                                            {"anulado_en", "2024-06-11T16:00:00.000Z"},
                                            {"motivo_anulacion", "Repetido"}},
                                       Json{{"id", "p 3"},
                                            {"monto", 9000},
                                            {"fecha", "2024-06-12"},
                                            {"pagado_en", "2024-06-12T15:00:00.000Z"},
                                            {"medio", "renovacion"},
                                            {"anulado_en", nullptr},
                                            {"motivo_anulacion", nullptr}}})},
                {"estadoCuenta", Json{{"installments", Json::array({Json{{"number", 1},
                                                                         {"dueDate", "2024-06-30"},
                                                                         {"amount", 20000},
                                                                         {"paid", 5000},
                                                                         {"pending", 15000},
                                                                         {"state", "partial"}},
                                                                    Json{{"number", 2},
                                                                         {"dueDate", "2024-07-01"},
                                                                         {"amount", 3000},
                                                                         {"paid", 0},
                                                                         {"pending", 3000},
                                                                         {"state", "overdue"}}})},
                                      {"frozen", nullptr},
                                      {"capitalPending", nullptr},
                                      {"balance", 100000},
                                      {"totalPaid", 5000},
                                      {"interestCollected", 0},
                                      {"overdueAmount", 18000},
                                      {"overdueInstallments", 2},
                                      {"daysInArrears", 10}}}};
}

// Fixture whose server state is the pair detalle/respuesta. Tests replace them through
// ponerDetalle/ponerRespuesta, or directly under the same lock, before opening a screen, so the
// screen's next request sees the new value.
class CreditoTest : public OwnerTest {
protected:
    void SetUp() override {
        OwnerTest::SetUp();
        detalle = creditoPlano();
        // The pattern takes any id after /creditos/, so screens built with another id, such as
        // "k", still get the current detail.
        server->route("GET", "/creditos/.*", [this](const Request&) {
            std::lock_guard lock(mutex);
            return Response::json(detalle);
        });
        // One route serves every write: /creditos, /pagos and any subpath such as
        // /pagos/<id>/anular all receive the same respuesta.
        server->route("POST", "/(creditos|pagos)(/.*)?", [this](const Request&) {
            std::lock_guard lock(mutex);
            return Response::json(respuesta);
        });
    }

    CreditoAdminScreen* abrir() {
        // The id is creditoPlano's own; the GET counts and encoded targets checked later depend on
        // it.
        auto* c = new CreditoAdminScreen(QStringLiteral("k 1/ñ"));
        nav->resetTo(c);
        // Callers go on to read the rows built from the reply: a load that never ends stops the test.
        if (!esperarQue([c] { return c->credito() != nullptr; }))
            throw std::runtime_error("the credit never loaded");
        // After loading, vueltas() runs before the screen is returned, so callers read rows and
        // menus built from the reply rather than an earlier state.
        vueltas();
        return c;
    }
    QString texto(QWidget* w, const char* nombre) {
        auto* l = w->findChild<QLabel*>(QString::fromLatin1(nombre));
        return l ? l->text() : QStringLiteral("<none>");
    }
    // Every text on the page: its labels, then what its lists paint.
    QStringList textos(QWidget* w) {
        QStringList t;
        for (QLabel* l : w->findChildren<QLabel*>())
            t << l->text();
        for (Lista* lista : w->findChildren<Lista*>())
            for (int i = 0; i < lista->model()->rowCount(); ++i) {
                // Rows are read as the delegate paints them (title, value, detail and each extra
                // line), not from raw model data, so texts that are formatted or cut for display
                // are what gets compared.
                const FilaLista f = pintada(lista->model()->index(i, 0));
                t << f.titulo << f.valor << f.detalle;
                for (const LineaFila& l : f.lineas)
                    t << l.texto;
            }
        return t;
    }
    QStringList clavesPagos(QWidget* c) {
        QStringList t;
        auto* lista = c->findChild<Lista*>(QStringLiteral("pagos"));
        // Keys come out in the list's display order; without a "pagos" list the loop does not run
        // and the result is empty.
        for (int i = 0; lista && i < lista->model()->rowCount(); ++i)
            t << lista->model()->index(i, 0).data(RolLista::clave).toString();
        return t;
    }
    // The options of one payment's menu, opened from its row's button; empty when it has none.
    QStringList menuPago(QWidget* c, const char* id) {
        const QString clave = QString::fromLatin1(id);
        // A row without an action button has no menu to open, so it reports an empty list instead
        // of waiting for a menu that never appears.
        if (pintada(filaDe(c, "pagos", clave)).accion.isEmpty())
            return {};
        tocarFila(c, "pagos", clave, true);
        QMenu* menu = nullptr;
        EXPECT_TRUE(esperarQue([&] {
            menu = c->findChild<QMenu*>(QStringLiteral("menuPago"));
            return menu && menu->isVisible();
        }));
        if (!menu)
            return {};
        const QStringList t = entradas(menu);
        menu->close();
        // The closed menu must be gone before returning: findChild would otherwise hand the next
        // call this stale menu instead of the new one.
        EXPECT_TRUE(esperarQue([c] { return !c->findChild<QMenu*>(QStringLiteral("menuPago")); }));
        return t;
    }
    // May return null when the role or state leaves no options menu; the role test guards for that
    // before reading entries.
    QMenu* menuOpciones(QWidget* c) { return c->findChild<QMenu*>(QStringLiteral("menuOpciones")); }
    // The first request of the actions (not a session one) since the requests were cleared.
    RecordedRequest enviado(const std::string& method = "POST") {
        // Requests under /auth are session traffic and are skipped, so "first" means the first
        // action request since the last clearRequests. If none matches, a default RecordedRequest
        // is returned.
        EXPECT_TRUE(esperarQue([this] { return conteoPost() > 0; }));
        for (const auto& r : server->requests())
            if (r.method == method && r.path.rfind("/auth", 0) != 0)
                return r;
        return {};
    }
    int conteoPost() const {
        int n = 0;
        for (const auto& r : server->requests())
            n += r.method == "POST" && r.path.rfind("/auth", 0) != 0;
        return n;
    }
    // Most dialogs name their accept button "confirmar"; the office payment dialog calls its own
    // "registrar".
    QPushButton* confirmar(const char* nombre = "confirmar") { return enPanel<QPushButton>(nombre); }

    // The server's threads read these: the test changes them under the lock only.
    void ponerDetalle(Json d) {
        std::lock_guard lock(mutex);
        detalle = std::move(d);
    }
    void ponerRespuesta(Json r) {
        std::lock_guard lock(mutex);
        respuesta = std::move(r);
    }

    std::mutex mutex;
    Json detalle;
    // Starts as an empty object, so a write answered before any ponerRespuesta gets {}, a reply
    // with no figures.
    Json respuesta = Json::object();
};

// Maturity compares calendar days only. With vence 2024-06-30, a due date of 2024-07-01 is
// matured, and so is one read from "2024-06-30T05:00:00Z". A due of 2024-06-30T23:00:00Z is the
// same day and is not. The 09-30 to 10-01 case crosses a month end. A missing maturity date or an
// unreadable due such as "julio" never counts as matured.
TEST(CreditoReglas, MaturedInstallmentsCompareCalendarDays) {
    struct Caso {
        const char* vence; // null: no maturity date
        const char* due;
        bool madura;
    };
    const Caso casos[] = {{"2024-06-30", "2024-07-01", true},
                          {"2024-06-30", "2024-06-30", false},
                          {"2024-06-30T05:00:00Z", "2024-07-01", true},
                          {"2024-06-30", "2024-06-30T23:00:00Z", false},
                          {"2024-09-30", "2024-10-01", true},
                          {nullptr, "2024-07-01", false},
                          {"2024-06-30", "julio", false}};
    for (const auto& c : casos)
        EXPECT_EQ(CreditoAdminScreen::esPorVencimiento(c.vence ? std::optional(QString::fromLatin1(c.vence))
                                                               : std::nullopt,
                                                       QString::fromLatin1(c.due)),
                  c.madura)
            << (c.vence ? c.vence : "none") << " " << c.due;
}

TEST_F(CreditoTest, SummaryRowsAndInstallmentsComeFromTheStatement) {
    CreditoAdminScreen* c = abrir();
    EXPECT_EQ(texto(c, "cliente"), QStringLiteral("Ana <b>Gómez</b>"));
    // The matured sum is installment 2's 3000 alone, since installment 1 falls due on the maturity
    // day. Amounts use a non-breaking space after the sign and the peso mark and a point for
    // thousands.
    EXPECT_EQ(texto(c, "maduradas"), QStringLiteral("+\u00A0$\u00A03.000"));
    EXPECT_EQ(texto(c, "saldo"), QStringLiteral("$\u00A0100.000"));
    EXPECT_EQ(texto(c, "mora"), QStringLiteral("$\u00A018.000"));
    const QStringList t = textos(c);
    EXPECT_TRUE(t.contains(QStringLiteral("Intereses por vencimiento (1)")));
    // The 2 and the 10 come from the statement's overdueInstallments and daysInArrears, not from
    // counting rows.
    EXPECT_TRUE(t.contains(QStringLiteral("En mora (2 cuotas, 10 días)")));
    EXPECT_TRUE(t.contains(QStringLiteral("Cuota 1 · 30 jun")));
    EXPECT_TRUE(t.contains(QStringLiteral("Interés por vencimiento 2 · 1 jul")));
    // Installment 1's row reads pending of amount: 15000 of 20000.
    EXPECT_TRUE(t.contains(QStringLiteral("$\u00A015.000 de $\u00A020.000")));
    EXPECT_TRUE(t.contains(QStringLiteral("$\u00A030.000 → $\u00A025.000")));
    EXPECT_TRUE(t.contains(QStringLiteral("20 jun · <i>Rosa</i>"))) << "\"Sin motivo\" is left out";
    // Every label must be plain text, so the markup in the client and author names shows as
    // characters and is never rendered.
    for (QLabel* l : c->findChildren<QLabel*>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
    // Newest payment first; an annulled one says so, and why.
    EXPECT_EQ(clavesPagos(c), (QStringList{"p 3", "p 2", "p 1"}));
    const FilaLista anulado = pintada(filaDe(c, "pagos", QStringLiteral("p 2")));
    EXPECT_TRUE(anulado.tituloTachado);
    // value(1) gives an empty line when the row has fewer lines, so a missing reason fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(anulado.lineas.value(1).texto, QStringLiteral("Anulado: Repetido"));
    EXPECT_FALSE(pintada(filaDe(c, "pagos", QStringLiteral("p 1"))).tituloTachado);
}

// A payment row as the list paints it, struck or not.
constexpr int kMargen = 40;
// Repaints one row in a one-entry model, changing only the strike flag, so the two images differ
// just by what that flag draws. The rect starts at x = kMargen and the painter is shifted by
// kMargen on both axes, so the row sits at x = 2·kMargen and y = kMargen. For a row 300 wide and
// 60 high, the image is 380 × 100 and the row fills x 80–379, y 40–99.
QImage pintarFila(Lista* lista, const QModelIndex& fila, bool tachado) {
    FilaLista f = pintada(fila);
    f.tituloTachado = tachado;
    ModeloLista modelo;
    modelo.poner({EntradaLista{QStringLiteral("x"), f, false, {}}});
    QStyleOptionViewItem opcion;
    // Away from the image's corner, as a list inside a page paints it.
    opcion.rect = QRect(QPoint(kMargen, 0), lista->visualRect(fila).size());
    opcion.palette = lista->palette();
    QImage imagen(opcion.rect.width() + 2 * kMargen, opcion.rect.height() + kMargen, QImage::Format_ARGB32);
    imagen.fill(Qt::transparent);
    QPainter p(&imagen);
    p.translate(kMargen, kMargen);
    lista->itemDelegate()->paint(&p, opcion, modelo.index(0, 0));
    return imagen;
}

TEST_F(CreditoTest, AnAnnulledPaymentsAmountIsStruckThroughItsDigits) {
    CreditoAdminScreen* c = abrir();
    auto* lista = c->findChild<Lista*>(QStringLiteral("pagos"));
    const QModelIndex fila = filaDe(c, "pagos", QStringLiteral("p 2"));
    ASSERT_TRUE(fila.isValid());
    const QImage liso = pintarFila(lista, fila, false);
    const QImage tachado = pintarFila(lista, fila, true);
    // The strike-out is what differs, apart from the title's muted colour: the rows where the
    // two differ most are the line's, and there the line runs across the digits and no further.
    int mejorFila = -1, mejorCuenta = 0;
    // The row with the most pixels that are opaque when struck and nearly clear when not is taken
    // as the strike line.
    for (int y = 0; y < liso.height(); ++y) {
        int n = 0;
        for (int x = 0; x < liso.width(); ++x)
            n += qAlpha(tachado.pixel(x, y)) > 128 && qAlpha(liso.pixel(x, y)) < 64;
        if (n > mejorCuenta)
            mejorCuenta = n, mejorFila = y;
    }
    ASSERT_GE(mejorFila, 0) << "no line drawn";
    int tinta0 = liso.width(), tinta1 = -1, raya0 = liso.width(), raya1 = -1;
    // The digits around the line (the icon lies lower, beside the lines under the title).
    for (int y = std::max(0, mejorFila - 5); y <= std::min(liso.height() - 1, mejorFila + 5); ++y)
        for (int x = 0; x < liso.width() / 2; ++x)
            if (qAlpha(liso.pixel(x, y)) > 128)
                tinta0 = std::min(tinta0, x), tinta1 = std::max(tinta1, x);
    for (int x = 0; x < liso.width(); ++x)
        if (qAlpha(tachado.pixel(x, mejorFila)) > 128 && qAlpha(liso.pixel(x, mejorFila)) < 64)
            raya0 = std::min(raya0, x), raya1 = std::max(raya1, x);
    ASSERT_LT(tinta0, tinta1);
    EXPECT_GE(raya0, tinta0 - 2);
    EXPECT_LE(raya1, tinta1 + 2);
    // The line must stay within 2 px of the digits and cover at least 80% of them. For ink from
    // 100 to 150, it must start at or after 98, end at or before 152 and be at least 40 px long.
    EXPECT_GE(raya1 - raya0, (tinta1 - tinta0) * 8 / 10);
}

TEST_F(CreditoTest, InterestOnlyAndFrozenCreditsShowTheirOwnRows) {
    // With method "quieto", no installments and 20000 capital pending, the screen shows that the
    // first month has not begun. It offers a capital change but no month's-interest change.
    Json d = creditoPlano();
    d["metodo"] = "quieto";
    d["estadoCuenta"]["installments"] = Json::array();
    d["estadoCuenta"]["capitalPending"] = 20000;
    d["estadoCuenta"]["nextInterest"] = 2000;
    ponerDetalle(d);
    CreditoAdminScreen* c = abrir();
    QStringList t = textos(c);
    EXPECT_TRUE(t.contains(QStringLiteral("Todavía no empieza el primer mes.")));
    EXPECT_FALSE(t.contains(QStringLiteral("Interés pendiente del mes")));
    EXPECT_FALSE(t.contains(QStringLiteral("Última cuota")));
    EXPECT_FALSE(entradas(menuOpciones(c)).contains(QStringLiteral("Cambiar solo el interés del mes")));
    EXPECT_TRUE(entradas(menuOpciones(c)).contains(QStringLiteral("Cambiar solo el capital")));

    // A frozen statement replaces the balance row with "Debe hoy". The state label reads
    // "congelado", and the menu gains the month's-interest change and "Descongelar" in place of
    // "Congelar".
    d = creditoPlano();
    d["congelado_desde"] = "2024-06-15";
    d["estadoCuenta"]["frozen"] = Json{{"since", "2024-06-15"}, {"amount", 16000}, {"interestPending", 1000}};
    d["estadoCuenta"]["capitalPending"] = 15000;
    ponerDetalle(d);
    c = abrir();
    t = textos(c);
    EXPECT_TRUE(t.contains(QStringLiteral("Debe hoy")));
    EXPECT_FALSE(t.contains(QStringLiteral("Saldo")));
    EXPECT_EQ(texto(c, "estado"), QStringLiteral("congelado"));
    EXPECT_EQ(entradas(menuOpciones(c)),
              (QStringList{"Escribir cuánto debe hoy", "Cambiar solo el capital",
                           "Cambiar solo el interés del mes", "Descongelar", "Anular crédito"}));
}

TEST_F(CreditoTest, AnAnnulledCreditShowsItsMotiveAndNoActions) {
    Json d = creditoPlano();
    d["estado"] = "anulado";
    d["motivo_anulacion"] = "Registrado por error";
    ponerDetalle(d);
    CreditoAdminScreen* c = abrir();
    EXPECT_EQ(texto(c, "motivoAnulacion"), QStringLiteral("Registrado por error"));
    // An annulled credit shows no action bar at all, only its reason.
    EXPECT_FALSE(c->findChild<QWidget*>(QStringLiteral("barraAcciones")));
}

// The credit is the page's one record: a statement figure missing or not a whole number of pesos
// refuses the page with the loader's error and "Reintentar", never a 0.
TEST_F(CreditoTest, MalformedRepliesRefuseThePageWithItsRetry) {
    // In order: an empty object; wrong types at the top level; each field of the wrong type; and a
    // matured installment whose amount is fractional, a string or missing. Each case must refuse
    // the page rather than show any figure.
    const Json casos[] = {
        Json::object(),
        Json{{"estadoCuenta", "x"}, {"pagos", 5}, {"ajustes", "no"}},
        Json{{"estado", "activo"},
             {"capital", "500"},
             {"cliente", 7},
             {"vence", 20240630},
             {"pagos", Json::array({1, "a", Json::object(), Json{{"monto", "x"}, {"anulado_en", 3}}})},
             {"ajustes", Json::array({nullptr, Json{{"tipo", 4}}})},
             {"estadoCuenta", Json{{"installments", Json::array({1, "a", Json::object(),
                                                                 Json{{"dueDate", 5}, {"number", "uno"}}})},
                                   {"frozen", "sí"},
                                   {"balance", "mucho"},
                                   {"overdueAmount", 5}}}},
        // An installment earned after maturity counts in the summary's sum: one that cannot be read
        // refuses the statement, never adds 0.
        [] {
            Json d = creditoPlano();
            d["estadoCuenta"]["installments"][1]["amount"] = 2500.5;
            return d;
        }(),
        [] {
            Json d = creditoPlano();
            d["estadoCuenta"]["installments"][1]["amount"] = "3000";
            return d;
        }(),
        [] {
            Json d = creditoPlano();
            d["estadoCuenta"]["installments"][1].erase("amount");
            return d;
        }(),
    };
    for (const Json& caso : casos) {
        ponerDetalle(caso);
        // The id "k" still matches the GET route; a new screen per case makes every case go
        // through a fresh load.
        auto* c = new CreditoAdminScreen(QStringLiteral("k"));
        nav->resetTo(c);
        auto* vista = c->findChild<AsyncViewBase*>(QStringLiteral("vistaCredito"));
        ASSERT_TRUE(esperarQue([vista] { return vista->estado() == AsyncViewBase::Estado::Error; }))
            << caso.dump();
        EXPECT_EQ(texto(c, "asyncError"),
                  QStringLiteral("La respuesta del servidor no tiene la forma esperada."));
        EXPECT_FALSE(c->findChild<QWidget*>(QStringLiteral("resumenCredito")));
    }

    // A top-level array is not a credit, so the page must end in the loader's error.
    ponerDetalle(Json::array({1, 2}));
    auto* c = new CreditoAdminScreen(QStringLiteral("k"));
    nav->resetTo(c);
    auto* vista = c->findChild<AsyncViewBase*>(QStringLiteral("vistaCredito"));
    EXPECT_TRUE(esperarQue([vista] { return vista->estado() == AsyncViewBase::Estado::Error; }))
        << "a reply that is not an object shows the loader's error";
}

// A whole amount written with a point is that amount; a row whose amount is not whole is left out
// alone and the rest of the page shows.
TEST_F(CreditoTest, ARowWhoseAmountIsNotWholeIsLeftOutAlone) {
    // The balance 100000.0 is whole and reads as 100000. Payment p 1's 2500.5 drops that payment
    // alone, leaving 2 payment rows. The first adjustment's string saldo_antes drops it.
    Json d = creditoPlano();
    d["estadoCuenta"]["balance"] = 100000.0;
    d["pagos"][0]["monto"] = 2500.5;
    d["ajustes"][0]["saldo_antes"] = "30000";
    // A change of capital or of the month's interest shows its own figures: they are read too.
    auto ajuste = [](const char* tipo, Json antes, Json despues) {
        Json a{{"tipo", tipo},          {"saldo_antes", 30000},   {"saldo_despues", 25000},
               {"fecha", "2024-06-21"}, {"motivo", "Sin motivo"}, {"por", "Rosa"}};
        if (!antes.is_discarded())
            a["valor_antes"] = std::move(antes);
        if (!despues.is_discarded())
            a["valor_despues"] = std::move(despues);
        return a;
    };
    const Json falta(Json::value_t::discarded);
    // Of the five added adjustments, two survive. The capital 20000 → 15000.0 one stays because
    // 15000.0 is whole. The capital 2.5, the interest one missing valor_despues and the interest
    // one with a string valor_antes are dropped. The total one needs no valor fields, since it
    // shows its balances.
    d["ajustes"].push_back(ajuste("capital", 20000, 15000.0));
    d["ajustes"].push_back(ajuste("capital", 2.5, 15000));
    d["ajustes"].push_back(ajuste("interes", 3000, falta));
    d["ajustes"].push_back(ajuste("interes", "3000", 2000));
    d["ajustes"].push_back(ajuste("total", falta, falta));
    // 1e300 is out of any integer range, so installment 1 is dropped and one installment row
    // remains.
    d["estadoCuenta"]["installments"][0]["amount"] = 1e300;
    ponerDetalle(d);
    CreditoAdminScreen* c = abrir();
    EXPECT_EQ(texto(c, "saldo"), QStringLiteral("$\u00A0100.000"));
    auto filas = [c](const char* lista) {
        auto* l = c->findChild<Lista*>(QString::fromLatin1(lista));
        return l ? l->model()->rowCount() : -1;
    };
    EXPECT_EQ(filas("pagos"), 2);
    QStringList ajustes;
    auto* l = c->findChild<Lista*>(QStringLiteral("ajustes"));
    for (int i = 0; l && i < l->model()->rowCount(); ++i)
        ajustes << pintada(l->model()->index(i, 0)).titulo;
    EXPECT_EQ(ajustes, (QStringList{QStringLiteral("Capital: $ 20.000 → $ 15.000"),
                                    QStringLiteral("$ 30.000 → $ 25.000")}));
    EXPECT_EQ(filas("cuotas"), 1);
}

TEST_F(CreditoTest, LongServerTextsAreBoundedOnThePageAndKeptWholeInTheRecord) {
    // Two million characters go into every server text the page shows, including an installment
    // number.
    const std::string largo(2'000'000, 'x');
    Json d = creditoPlano();
    d["estado"] = "anulado";
    d["cliente"] = largo;
    d["motivo_anulacion"] = largo;
    d["ajustes"][0]["motivo"] = largo;
    d["ajustes"][0]["por"] = largo;
    d["pagos"][1]["motivo_anulacion"] = largo;
    d["estadoCuenta"]["installments"][0]["number"] = largo;
    ponerDetalle(d);
    CreditoAdminScreen* c = abrir();
    for (const QString& t : textos(c))
        EXPECT_LE(t.size(), 2 * kTextoMostradoMaximo + 40) << t.left(40).toStdString();
    EXPECT_TRUE(texto(c, "cliente").endsWith(QChar(0x2026)));
    // The record behind the page keeps the client name at its full two million characters; only
    // the display is cut.
    EXPECT_EQ((*c->credito())["cliente"].get<std::string>().size(), largo.size());
}

// The edit form starts from the credit's terms: a rate or installment count it cannot read
// refuses it with the kit's words, never a form that shows 0.
TEST_F(CreditoTest, TermsThatCannotBeReadNeverOpenTheEditForm) {
    for (const char* clave : {"tasa_bps", "num_cuotas"}) {
        // A fraction, a numeric string and a number beyond any integer range are each an
        // unreadable term.
        for (const Json& malo : {Json(2.5), Json("20"), Json(1e300)}) {
            SCOPED_TRACE(std::string(clave) + " " + malo.dump());
            {
                std::lock_guard lock(mutex);
                detalle = creditoPlano();
                detalle[clave] = malo;
            }
            CreditoAdminScreen* c = abrir();
            clic(c->findChild<QPushButton*>(QStringLiteral("editarCredito")));
            EXPECT_TRUE(esperarQue([this] {
                return snacks().contains(
                    QStringLiteral("La respuesta del servidor no tiene la forma esperada."));
            }));
            // The refusal only raises a snack: no form is pushed, so the screen stays on top.
            EXPECT_EQ(nav->top(), c);
        }
    }
}

TEST_F(CreditoTest, ActionsFollowTheRoleAndFailClosed) {
    struct Caso {
        // The checks cover, per role, the office payment button, the edit button, the options menu
        // entries and the menus of the live and annulled payments.
        const char* usuario; // empty: nobody signed in
        bool pago, editar;
        QStringList opciones; // empty: no menu
        QStringList menuPago; // of the payment that is not annulled
        bool menuAnulado;
    };
    const Caso casos[] = {
        {"dueno",
         true,
         true,
         {"Escribir cuánto debe hoy", "Congelar", "Anular crédito"},
         {"Anular (queda tachado)", "Eliminar"},
         true},
        {"cobrador", true, false, {}, {}, false},
        {"socio", true, false, {"Congelar"}, {"Anular (queda tachado)"}, false},
        {"", false, false, {}, {}, false},
    };
    for (const auto& caso : casos) {
        // An empty user name signs nobody in by clearing the session's user, so every action must
        // be hidden.
        if (*caso.usuario)
            entrarComo(caso.usuario);
        else
            s->usuario.reset();
        CreditoAdminScreen* c = abrir();
        EXPECT_EQ(c->findChild<QWidget*>(QStringLiteral("pagoOficina")) != nullptr, caso.pago)
            << caso.usuario;
        EXPECT_EQ(c->findChild<QWidget*>(QStringLiteral("editarCredito")) != nullptr, caso.editar)
            << caso.usuario;
        QMenu* m = menuOpciones(c);
        EXPECT_EQ(m ? entradas(m) : QStringList(), caso.opciones) << caso.usuario;
        EXPECT_EQ(menuPago(c, "p 1"), caso.menuPago) << caso.usuario;
        EXPECT_EQ(!menuPago(c, "p 2").isEmpty(), caso.menuAnulado) << caso.usuario;
        // The renewal payment p 3 never has a menu, whatever the role.
        EXPECT_EQ(menuPago(c, "p 3"), QStringList()) << "renewal payment";
    }
}

// Whether an entry of a menu on screen is painted in the theme's error colour.
bool enColorDeError(QMenu* menu, const QString& entrada) {
    QAction* accion = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == entrada)
            accion = a;
    if (!accion)
        return false;
    const QImage imagen = menu->grab(menu->actionGeometry(accion)).toImage();
    const QColor error = Theme::colors().error;
    for (int y = 0; y < imagen.height(); ++y)
        for (int x = 0; x < imagen.width(); ++x) {
            const QColor p = imagen.pixelColor(x, y);
            if (std::abs(p.red() - error.red()) + std::abs(p.green() - error.green()) +
                    std::abs(p.blue() - error.blue()) <
                24)
                return true;
        }
    return false;
}

TEST_F(CreditoTest, DestructiveEntriesReadInTheErrorColour) {
    // Both theme modes are checked, since the error colour differs between them. The mode is set
    // back to light afterwards so the tests that follow start from light.
    for (bool oscuro : {false, true}) {
        Theme::instance().setMode(oscuro ? ThemeMode::Dark : ThemeMode::Light);
        CreditoAdminScreen* c = abrir();
        QMenu* opciones = menuOpciones(c);
        clic(c->findChild<QPushButton*>(QStringLiteral("masOpciones")));
        ASSERT_TRUE(esperarQue([opciones] { return opciones->isVisible(); }));
        EXPECT_TRUE(enColorDeError(opciones, QStringLiteral("Anular crédito"))) << oscuro;
        EXPECT_FALSE(enColorDeError(opciones, QStringLiteral("Congelar"))) << oscuro;
        opciones->close();
        // The payment menu opens from p 1, the live payment, which for the signed-in role carries
        // both the annul and delete entries.
        tocarFila(c, "pagos", QStringLiteral("p 1"), true);
        QMenu* pago = nullptr;
        ASSERT_TRUE(esperarQue(
            [&] { return (pago = c->findChild<QMenu*>(QStringLiteral("menuPago"))) && pago->isVisible(); }));
        EXPECT_TRUE(enColorDeError(pago, QStringLiteral("Eliminar"))) << oscuro;
        EXPECT_FALSE(enColorDeError(pago, QStringLiteral("Anular (queda tachado)"))) << oscuro;
        pago->close();
    }
    Theme::instance().setMode(ThemeMode::Light);
}

TEST_F(CreditoTest, APaymentsMenuOpensAtItsRowAndStartsTheChosenAction) {
    CreditoAdminScreen* c = abrir();
    tocarFila(c, "pagos", QStringLiteral("p 1"), true);
    QMenu* menu = nullptr;
    ASSERT_TRUE(esperarQue(
        [&] { return (menu = c->findChild<QMenu*>(QStringLiteral("menuPago"))) && menu->isVisible(); }));
    ASSERT_TRUE(elegir(menu, QStringLiteral("Anular (queda tachado)")));
    ASSERT_TRUE(esperarQue(
        [this] { return panel() && panel()->objectName() == QStringLiteral("dialogoAnularPago"); }));
    // The annul dialog names the payment's own amount, p 1's 5000.
    EXPECT_TRUE(textos(panel()).contains(QStringLiteral("Anular pago de $\u00A05.000")));
}

TEST_F(CreditoTest, OfficePaymentTodaySendsTheMomentAndAnEarlierDaySendsNoonInBogota) {
    // A payment dated today sends the present moment, 2026-03-10T15:00:00.000Z, which shows the
    // fixture's clock stands at that instant. An earlier day sends noon in Bogotá, UTC−5, so
    // 2026-03-08 becomes 17:00Z.
    for (const auto& [fecha, pagadoEn] : {std::pair{"2026-03-10", "2026-03-10T15:00:00.000Z"},
                                          std::pair{"2026-03-08", "2026-03-08T17:00:00Z"}}) {
        server->clearRequests();
        CreditoAdminScreen* c = abrir();
        clic(c->findChild<QPushButton*>(QStringLiteral("pagoOficina")));
        ASSERT_TRUE(esperarQue([this] { return enPanel<PesosField>("monto") != nullptr; }));
        EXPECT_FALSE(confirmar("registrar")->isEnabled()) << "an empty amount cannot be sent";
        enPanel<PesosField>("monto")->setText(QStringLiteral("15000"));
        // The second option of the method combo is sent as "nequi".
        enPanel<QComboBox>("medio")->setCurrentIndex(1);
        enPanel<FechaCampo>("fechaPago")->setFecha(QString::fromLatin1(fecha));
        clic(confirmar("registrar"));
        ASSERT_TRUE(esperarQue([this] { return server->count("POST", "/pagos") == 1; }));
        const Json body = server->requests("POST", "/pagos").front().json();
        std::vector<std::string> claves;
        for (const auto& [k, v] : body.items())
            claves.push_back(k);
        // Keys come in the order the Json type keeps them, so this compares both the set of keys
        // and their order.
        EXPECT_EQ(claves, (std::vector<std::string>{"id", "creditoId", "monto", "medio", "pagadoEn"}));
        EXPECT_EQ(body["creditoId"], "k 1/ñ");
        EXPECT_EQ(body["monto"], 15000);
        EXPECT_EQ(body["medio"], "nequi");
        EXPECT_EQ(body["pagadoEn"], pagadoEn);
        EXPECT_TRUE(esperarQue([this] { return snacks().contains(QStringLiteral("Pago registrado")); }));
        EXPECT_TRUE(esperarQue([this] { return panel() == nullptr; }));
    }
}

TEST_F(CreditoTest, APaymentRetriedAfterALostReplyKeepsItsIdAndARefusalKeepsTheInput) {
    CreditoAdminScreen* c = abrir();
    clic(c->findChild<QPushButton*>(QStringLiteral("pagoOficina")));
    ASSERT_TRUE(esperarQue([this] { return enPanel<PesosField>("monto") != nullptr; }));
    enPanel<PesosField>("monto")->setText(QStringLiteral("15000"));
    // Scripted replies are queued per route: the first POST loses its reply and the second is
    // refused with 409.
    server->script("POST", "/pagos", ScriptedReply::dropped());
    ScriptedReply rechazo = ScriptedReply::error(409, "supera-saldo", "El pago supera el saldo pendiente.");
    server->script("POST", "/pagos", rechazo);
    clic(confirmar("registrar"));
    ASSERT_TRUE(esperarQue(
        [this] { return server->count("POST", "/pagos") == 1 && confirmar("registrar")->isEnabled(); }));
    clic(confirmar("registrar"));
    ASSERT_TRUE(esperarQue(
        [this] { return snacks().contains(QStringLiteral("El pago supera el saldo pendiente.")); }));
    ASSERT_TRUE(panel()) << "the dialog stays open to correct the amount";
    EXPECT_EQ(enPanel<PesosField>("monto")->text(), QStringLiteral("15000"));
    const auto envios = server->requests("POST", "/pagos");
    ASSERT_EQ(envios.size(), 2u);
    // Both attempts carry the same id, so the server can tell the retry repeats the first payment.
    EXPECT_EQ(envios[0].json()["id"], envios[1].json()["id"]);
    // Requests were not cleared, so the single GET is abrir()'s load: neither failure triggered a
    // reload.
    EXPECT_EQ(server->count("GET", "/creditos/k 1/ñ"), 1) << "nothing reloads after a failure";
}

TEST_F(CreditoTest, ASecondClickWhileThePaymentIsUnansweredSendsNothing) {
    CreditoAdminScreen* c = abrir();
    clic(c->findChild<QPushButton*>(QStringLiteral("pagoOficina")));
    ASSERT_TRUE(esperarQue([this] { return enPanel<PesosField>("monto") != nullptr; }));
    enPanel<PesosField>("monto")->setText(QStringLiteral("15000"));
    // The POST's reply is held back until soltar(), so the dialog stays in its waiting state.
    retener("POST", "/pagos", Response::json(Json::object(), 201));
    QPushButton* registrar = confirmar("registrar");
    clic(registrar);
    ASSERT_TRUE(esperarQue([this] { return server->count("POST", "/pagos") == 1; }));
    EXPECT_FALSE(registrar->isEnabled());
    EXPECT_TRUE(c->ocupado());
    EXPECT_FALSE(c->findChild<QPushButton*>(QStringLiteral("pagoOficina"))->isEnabled());
    // A real mouse click on the disabled button and an Escape press must neither send nor close
    // anything.
    QTest::mouseClick(registrar, Qt::LeftButton);
    ASSERT_TRUE(panel());
    QTest::keyClick(panel(), Qt::Key_Escape);
    vueltas();
    ASSERT_TRUE(panel()) << "a dialog waiting for the server stays until it answers";
    for (QPushButton* b : panel()->findChildren<QPushButton*>())
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // Once the held reply is released, the dialog closes, and the POST count stays at one.
    soltar();
    ASSERT_TRUE(esperarQue([this] { return panel() == nullptr; }));
    EXPECT_EQ(server->count("POST", "/pagos"), 1);
}

TEST_F(CreditoTest, EachActionSendsItsEncodedPathAndBody) {
    struct Caso {
        const char* nombre;
        std::function<void(CreditoAdminScreen*)> abrir;
        std::function<void()> llenar;
        const char* target;
        Json body;
        const char* mensaje;
    };
    // Types into a text field of the open panel, looked up by its object name.
    auto escribir = [this](const char* campo, const char* t) {
        enPanel<TextField>(campo)->setText(QString::fromUtf8(t));
    };
    const Caso casos[] = {
        {"anular pago",
         [](CreditoAdminScreen* c) {
             ejecutar(c, c->anular(Json{{"id", "p 1/ñ"}, {"monto", 5000}}));
         },
         [&] { escribir("motivo", "  abc "); }, "/pagos/p%201%2F%C3%B1/anular", Json{{"motivo", "abc"}},
         "Pago anulado"},
        {"eliminar pago",
         [](CreditoAdminScreen* c) {
             ejecutar(c, c->eliminarPago(Json{{"id", "p 1/ñ"}, {"monto", 5000}}));
         },
         [] {}, "/pagos/p%201%2F%C3%B1/eliminar", Json::object(), "Pago eliminado"},
        {"anular credito",
         [](CreditoAdminScreen* c) {
             ejecutar(c, c->anularCredito(Json{{"capital", 20000}}, 0));
         },
         [&] { escribir("motivo", " Error de registro "); }, "/creditos/k%201%2F%C3%B1/anular",
         Json{{"motivo", "Error de registro"}}, "Crédito anulado"},
        {"congelar", [](CreditoAdminScreen* c) { ejecutar(c, c->congelar()); },
         [&] { escribir("motivo", "Viaje"); }, "/creditos/k%201%2F%C3%B1/congelar",
         Json{{"motivo", "Viaje"}, {"fecha", "2026-03-10"}}, "Crédito congelado. Debe $\u00A0345.000."},
        {"descongelar", [](CreditoAdminScreen* c) { ejecutar(c, c->descongelar()); }, [] {},
         "/creditos/k%201%2F%C3%B1/descongelar", Json::object(), "Crédito descongelado"},
        {"ajustar", [](CreditoAdminScreen* c) { ejecutar(c, c->ajustar(QStringLiteral("total"), 100000)); },
         [&] { escribir("valor", "0"); }, "/creditos/k%201%2F%C3%B1/ajustar", Json{{"nuevoSaldo", 0}},
         "Deuda modificada: $\u00A0100.000 → $\u00A00"},
    };
    for (const auto& caso : casos) {
        // One reply holds the figures every case may read, so each confirmation finds its own.
        ponerRespuesta(Json{{"estadoCuenta", Json{{"balance", 345000}}}, {"antes", 100000}, {"despues", 0}});
        CreditoAdminScreen* c = abrir();
        // Requests are cleared after the load, so the single GET awaited below is the reload after
        // the write.
        server->clearRequests();
        caso.abrir(c);
        ASSERT_TRUE(esperarQue([this] { return confirmar() != nullptr; })) << caso.nombre;
        caso.llenar();
        clic(confirmar());
        ASSERT_TRUE(esperarQue([this] { return conteoPost() == 1; })) << caso.nombre;
        const RecordedRequest r = enviado();
        EXPECT_EQ(r.target, caso.target) << caso.nombre;
        EXPECT_EQ(r.json(), caso.body) << caso.nombre;
        EXPECT_TRUE(esperarQue([&] { return snacks().contains(QString::fromUtf8(caso.mensaje)); }))
            << caso.nombre;
        EXPECT_TRUE(esperarQue([this] { return server->count("GET", "/creditos/k 1/ñ") == 1; })) << "reloads";
    }
}

// Done all the same, and the page reloads; a figure of the reply that cannot be read is never told
// as another one in the confirmation.
TEST_F(CreditoTest, AWriteWhoseReplyFiguresCannotBeReadConfirmsWithoutThem) {
    struct Caso {
        const char* nombre;
        std::function<void(CreditoAdminScreen*)> abrir;
        const char* campo;
        const char* texto;
        Json respuesta;
        const char* inventado; // the confirmation that must not show
    };
    const Caso casos[] = {
        {"congelar, sin saldo", [](CreditoAdminScreen* c) { ejecutar(c, c->congelar()); }, "motivo", "Viaje",
         Json{{"estadoCuenta", Json::object()}}, "Crédito congelado. Debe"},
        {"congelar, sin estado", [](CreditoAdminScreen* c) { ejecutar(c, c->congelar()); }, "motivo", "Viaje",
         Json::object(), "Crédito congelado. Debe"},
        {"congelar, saldo con fraccion", [](CreditoAdminScreen* c) { ejecutar(c, c->congelar()); }, "motivo",
         "Viaje", Json{{"estadoCuenta", Json{{"balance", 2500.5}}}}, "Crédito congelado. Debe"},
        {"ajustar, antes en texto",
         [](CreditoAdminScreen* c) { ejecutar(c, c->ajustar(QStringLiteral("total"), 100000)); }, "valor",
         "0", Json{{"antes", "100000"}, {"despues", 0}}, "Deuda modificada"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Waits for earlier snacks to clear, so this case's checks cannot match a message left by
        // the one before.
        ASSERT_TRUE(esperarQue([this] { return snacks().isEmpty(); }));
        ponerRespuesta(caso.respuesta);
        CreditoAdminScreen* c = abrir();
        server->clearRequests();
        caso.abrir(c);
        ASSERT_TRUE(esperarQue([this] { return confirmar() != nullptr; }));
        enPanel<TextField>(caso.campo)->setText(QString::fromUtf8(caso.texto));
        clic(confirmar());
        ASSERT_TRUE(esperarQue([this] {
            return snacks().contains(QStringLiteral("La respuesta del servidor no tiene la forma esperada."));
        }));
        // No snack may start with the confirmation that needs the unreadable figure, so the snack
        // can never report a made-up 0.
        for (const QString& t : snacks())
            EXPECT_FALSE(t.startsWith(QString::fromUtf8(caso.inventado))) << t.toStdString();
        EXPECT_TRUE(esperarQue([this] { return server->count("GET", "/creditos/k 1/ñ") == 1; })) << "reloads";
    }
}

TEST_F(CreditoTest, MotivesAndAdjustmentsKeepConfirmDisabledUntilValid) {
    CreditoAdminScreen* c = abrir();
    struct Caso {
        const char* nombre;
        std::function<void()> abrir;
        const char* campo;
        std::vector<std::pair<const char*, bool>> entradas;
    };
    // A motive needs at least three characters after trimming: " ab " fails and " sí, " passes as
    // "sí,". An adjusted amount must be filled and differ from the current 100000; 0 is allowed.
    const Caso casos[] = {
        {"congelar",
         [c] { ejecutar(c, c->congelar()); },
         "motivo",
         {{"", false}, {" ab ", false}, {"abc", true}}},
        {"anular credito",
         [c] { ejecutar(c, c->anularCredito(Json::object(), 0)); },
         "motivo",
         {{"no", false}, {" sí, ", true}}},
        {"anular pago",
         [c] {
             ejecutar(c, c->anular(Json{{"id", "p"}, {"monto", 1}}));
         },
         "motivo",
         {{"ab", false}, {"abc", true}}},
        {"ajustar",
         [c] { ejecutar(c, c->ajustar(QStringLiteral("total"), 100000)); },
         "valor",
         {{"", false}, {"100000", false}, {"80000", true}, {"0", true}}},
    };
    for (const auto& caso : casos) {
        caso.abrir();
        ASSERT_TRUE(esperarQue([this] { return confirmar() != nullptr; })) << caso.nombre;
        for (const auto& [t, ok] : caso.entradas) {
            enPanel<TextField>(caso.campo)->setText(QString::fromUtf8(t));
            EXPECT_EQ(confirmar()->isEnabled(), ok) << caso.nombre << " '" << t << "'";
            // Enter in the field accepts nothing, whatever it holds.
            QTest::keyClick(enPanel<TextField>(caso.campo)->edit(), Qt::Key_Return);
        }
        panel()->dismiss();
        ASSERT_TRUE(esperarQue([this] { return panel() == nullptr; }));
    }
    EXPECT_EQ(conteoPost(), 0) << "closing a dialog sends nothing";
}

TEST_F(CreditoTest, AdjustingReadsTheTypedAmountInEitherModeAndSendsTheMotiveOnlyWhenTyped) {
    struct Caso {
        // In thousands mode the typed figure counts thousands: "150" sends 150000 and "80,5" sends
        // 80500, with a difference of 19,5 thousands shown as "$ 19,5". Typing "100" equals the
        // current 100000, so nothing shows and nothing saves.
        bool miles;
        const char* tipo;
        std::int64_t actual;
        const char* escrito;
        const char* diferencia; // empty: no line
        const char* clave;      // empty: "Guardar" disabled
        std::int64_t enviado;
        const char* motivo; // typed; sent trimmed when not blank
    };
    const Caso casos[] = {
        {false, "total", 100000, "100000", "", "", 0, ""},
        {false, "total", 100000, "80000",
         "Rebaja de $\u00A020.000: sale primero de los intereses pendientes.", "nuevoSaldo", 80000, ""},
        {false, "total", 100000, "120000", "Aumento de $\u00A020.000: se cuenta como interés.", "nuevoSaldo",
         120000, " Acuerdo "},
        {false, "capital", 50000, "0", "Rebaja de $\u00A050.000.", "nuevoCapital", 0, "  "},
        {false, "interes", 2000, "2500", "Aumento de $\u00A0500.", "nuevoInteresMes", 2500, ""},
        // The field names an amount it refuses; no difference is shown for it.
        {false, "total", 100000, "99999999999999999999", "", "", 0, ""},
        {true, "total", 100000, "100", "", "", 0, ""},
        {true, "total", 100000, "150", "Aumento de $\u00A050: se cuenta como interés.", "nuevoSaldo", 150000,
         "Acuerdo"},
        {true, "total", 100000, "80,5", "Rebaja de $\u00A019,5: sale primero de los intereses pendientes.",
         "nuevoSaldo", 80500, ""},
        {true, "capital", 50000, "60", "Aumento de $\u00A010.", "nuevoCapital", 60000, ""},
        {true, "interes", 2000, "0", "Rebaja de $\u00A02.", "nuevoInteresMes", 0, ""},
        // The difference is the engine's checked one: past 64 bits it is said, never wrapped, and
        // nothing can be saved.
        {false, "total", -5, "9223372036854775807", "La diferencia es demasiado grande.", "", 0, ""},
        {false, "capital", 1, "9223372036854775807", "Aumento de $\u00A09.223.372.036.854.775.806.",
         "nuevoCapital", INT64_MAX, ""},
        // A text that is no amount has no difference line.
        {false, "total", 100000, "99999999999999999999", "", "", 0, ""},
        {true, "total", 100000, "99999999999999999", "", "", 0, ""},
    };
    CreditoAdminScreen* c = abrir();
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.miles ? "miles " : "pesos ") + caso.tipo + " " + caso.escrito);
        // Set per case and cleared after the loop, so later tests read amounts in pesos.
        valoresEnMiles = caso.miles;
        server->clearRequests();
        ejecutar(c, c->ajustar(QString::fromLatin1(caso.tipo), caso.actual));
        ASSERT_TRUE(esperarQue([this] { return confirmar() != nullptr; }));
        enPanel<TextField>("valor")->setText(QString::fromUtf8(caso.escrito));
        auto* diferencia = enPanel<QLabel>("diferencia");
        const bool hay = *caso.diferencia != '\0';
        const bool guarda = *caso.clave != '\0';
        EXPECT_EQ(diferencia->isVisibleTo(panel()), hay);
        EXPECT_EQ(confirmar()->isEnabled(), guarda);
        if (hay) {
            EXPECT_EQ(diferencia->text(), QString::fromUtf8(caso.diferencia));
        }
        if (!guarda) {
            panel()->dismiss();
            ASSERT_TRUE(esperarQue([this] { return panel() == nullptr; }));
            continue;
        }
        enPanel<TextField>("motivo")->setText(QString::fromUtf8(caso.motivo));
        clic(confirmar());
        ASSERT_TRUE(esperarQue([this] { return conteoPost() == 1; }));
        Json esperado{{caso.clave, caso.enviado}};
        // A blank motive such as "  " is left out of the body; otherwise it is sent trimmed.
        if (const QString m = QString::fromUtf8(caso.motivo).trimmed(); !m.isEmpty())
            esperado["motivo"] = m.toStdString();
        EXPECT_EQ(enviado().json(), esperado);
        ASSERT_TRUE(esperarQue([this] { return panel() == nullptr; }));
    }
    valoresEnMiles = false;
}

TEST_F(CreditoTest, AnnullingACreditWithLivePaymentsRefusesWithoutADialog) {
    CreditoAdminScreen* c = abrir();
    // The two live payments are p 1 and p 3; the annulled p 2 is not counted. The screen refuses
    // with a snack and opens no dialog.
    ASSERT_TRUE(elegir(menuOpciones(c), QStringLiteral("Anular crédito")));
    EXPECT_TRUE(esperarQue([this] {
        return snacks().contains(
            QStringLiteral("Este crédito tiene 2 pago(s). Anúlelos o elimínelos primero."));
    }));
    EXPECT_FALSE(panel());
}

} // namespace
