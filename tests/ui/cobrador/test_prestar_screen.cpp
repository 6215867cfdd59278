// The lending and renewal screen on the offscreen platform: its defaults, the guards of the
// confirmation, the renewed balance, the capital base dialogs and the stored terms.
#include <QComboBox>
#include <QLineEdit>
#include <future>
#include <nlohmann/json.hpp>

#include "support/async_test.h"
#include "ui/cobrador/elegir_cliente_screen.h"
#include "ui/cobrador/espacio_fixture.h"
#include "ui/cobrador/prestar_screen.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"

namespace tamarel::test {
namespace {

using Json = nlohmann::ordered_json;

// Every test starts from a synced day. The 503 with times set to -1 is meant to keep every POST
// /creditos failing, so each registered loan stays countable through outbox("credito").
class PrestarTest : public EspacioTest {
protected:
    void SetUp() override {
        EspacioTest::SetUp();
        diaSincronizado();
        // The loans stay in the outbox: the server is down for them.
        ScriptedReply caido = ScriptedReply::error(503, "mantenimiento", "En mantenimiento");
        caido.times = -1;
        server->script("POST", "/creditos", caido);
    }

    // Holds the store's worker until the returned promise is kept, so that a read started
    // meanwhile ends only after it.
    std::shared_ptr<std::promise<void>> retenerAlmacen() {
        // The queued job blocks the store's worker on a future that only the returned promise can
        // release.
        auto suelta = std::make_shared<std::promise<void>>();
        // A shared_future can be captured by copy in the job's lambda, unlike the move-only future
        // it comes from.
        std::shared_future<void> soltada = suelta->get_future().share();
        // The job's QFuture and the promise are both kept, so TearDown can release the worker and
        // wait for the job to end.
        _retenidos.push_back(s->db->run([soltada](SQLite::Database&) { soltada.wait(); }));
        _promesas.push_back(suelta);
        return suelta;
    }

    // set_value throws std::future_error when the test already released the worker, and that case
    // is swallowed. Every held job is then awaited before the base TearDown, so no job is still
    // blocking the worker when the fixture's store is torn down.
    void TearDown() override {
        // A test that stopped early must not leave the worker held.
        for (auto& p : _promesas)
            try {
                p->set_value();
            } catch (const std::future_error&) {
            }
        for (QFuture<void>& f : _retenidos)
            test::runTask(f);
        EspacioTest::TearDown();
    }

    std::vector<QFuture<void>> _retenidos;
    std::vector<std::shared_ptr<std::promise<void>>> _promesas;

    // Client "c-8" with no credit id opens the screen in new-loan mode. The wait for cargado
    // covers the asynchronous load of the stored terms.
    PrestarScreen* prestar(const char* nombre = "Héctor Fabio Londoño") {
        auto* p = abrir(new PrestarScreen(QStringLiteral("c-8"), QString::fromUtf8(nombre)));
        EXPECT_TRUE(esperarQue([p] { return p->cargado(); }));
        return p;
    }

    // A loan of 100000 on the default terms: 120000 to pay back.
    std::string prestamoDe120000() {
        // The positional fields follow the order checked in the terms tests: amount, method, rate
        // in basis points, installments, frequency, start date, collection days, holidays,
        // rounding. Here 2000 bps on 100000 gives 20000 of interest, so 120000 to pay back, or 24
        // installments of 5000.
        CreditTerms t{100000, "flat", 2000, 24, "daily", kHoy, {1, 2, 3, 4, 5, 6}, true, 100};
        return test::runTask(s->repo->prestar("c-8", std::nullopt, t, DiaDemo::kCobradorId));
    }

    // Passing the credit id as the third argument opens the screen as a renewal of that credit.
    PrestarScreen* renovar(const std::string& creditoId) {
        auto* p = abrir(new PrestarScreen(QStringLiteral("c-8"), QStringLiteral("Héctor Fabio Londoño"),
                                          QString::fromStdString(creditoId)));
        EXPECT_TRUE(esperarQue([p] { return p->cargado(); }));
        return p;
    }

    TextField* campo(const char* nombre) const { return buscarEnTope<TextField>(nombre); }
    QPushButton* boton() const { return buscarEnTope<QPushButton>("prestar"); }
    QString texto(const char* nombre) const { return buscarEnTope<QLabel>(nombre)->text(); }
    // Selecting everything first makes the typed value replace the field's text instead of being
    // added to it.
    void escribir(const char* nombre, const QString& valor) {
        TextField* f = campo(nombre);
        f->edit()->selectAll();
        QTest::keyClicks(f->edit(), valor);
    }

    // Presses the button and waits for the confirmation dialog.
    Dialog* pedirConfirmacion() {
        QTest::mouseClick(boton(), Qt::LeftButton);
        EXPECT_TRUE(esperarQue([this] { return dialogo() != nullptr; }));
        return dialogo();
    }
};

// Default terms with nothing stored: 100000 at 20 % over 24 installments, Monday to Saturday,
// rounded to $100. The cash-to-hand-over label stays hidden, because it belongs to renewals.
TEST_F(PrestarTest, SinCondicionesGuardadasAbreConLosValoresDeSiempre) {
    PrestarScreen* p = prestar();
    EXPECT_EQ(p->appBar()->title(), QStringLiteral("Prestar a Héctor Fabio Londoño"));
    EXPECT_EQ(campo("monto")->text(), QStringLiteral("100000"));
    EXPECT_EQ(campo("tasa")->text(), QStringLiteral("20"));
    EXPECT_EQ(campo("cuotas")->text(), QStringLiteral("24"));
    for (int dia = 1; dia <= 7; ++dia)
        EXPECT_EQ(buscarEnTope<QPushButton>(qPrintable(QStringLiteral("dia%1").arg(dia)))->isChecked(),
                  dia <= 6);
    EXPECT_EQ(buscarEnTope<QComboBox>("redondeo")->currentText(), QStringLiteral("$ 100"));
    EXPECT_EQ(texto("total"), QStringLiteral("$\u00A0120.000"));
    EXPECT_EQ(texto("cuotasTexto"), QStringLiteral("24 cuotas de $\u00A05.000"));
    EXPECT_EQ(texto("fechasTexto"), QStringLiteral("Desde el 11 mar hasta el 10 abr"));
    EXPECT_TRUE(boton()->isEnabled());
    EXPECT_FALSE(buscarEnTope<QLabel>("entregar")->isVisible());

    // Unchecking all six days leaves the loan with no collection days, which disables the button
    // and shows the "complete the fields" message.
    for (int dia = 1; dia <= 6; ++dia)
        QTest::mouseClick(buscarEnTope<QPushButton>(qPrintable(QStringLiteral("dia%1").arg(dia))),
                          Qt::LeftButton);
    EXPECT_FALSE(boton()->isEnabled());
    EXPECT_EQ(texto("mensaje"), QStringLiteral("Complete monto, tasa, cuotas y días de cobro."));
}

TEST_F(PrestarTest, DosPulsacionesSeguidasRegistranUnSoloPrestamo) {
    prestar();
    // The second click comes before the first one's dialog is up. Only one dialog may open, and
    // the button stays disabled while it is shown.
    QTest::mouseClick(boton(), Qt::LeftButton);
    QTest::mouseClick(boton(), Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return dialogo() != nullptr; }));
    vueltas();
    EXPECT_EQ(dialogosAbiertos(), 1);
    EXPECT_FALSE(boton()->isEnabled());
    Dialog* d = dialogo();
    EXPECT_EQ(titulo(d), QStringLiteral("Confirmar préstamo"));
    EXPECT_TRUE(textos(d).contains(QStringLiteral(
        "Héctor Fabio Londoño recibe $\u00A0100.000 y paga $\u00A0120.000 en 24 cuotas de $\u00A05.000.\n\n"
        "Entregue en efectivo: $\u00A0100.000.")));
    pulsar(d, QStringLiteral("Confirmar"));
    // Confirming closes the screen with result true. The loan stays in the outbox because the
    // scripted 503 keeps it from being pushed.
    ASSERT_TRUE(esperarQue([this] { return cerrada(); }));
    EXPECT_EQ(resultado(), QVariant(true));
    EXPECT_TRUE(haySnack(QStringLiteral("Préstamo registrado. Entregue $\u00A0100.000.")));
    EXPECT_EQ(outbox("credito").size(), 1u);
}

// Cancelling returns to the form with the button enabled again, and nothing is queued.
TEST_F(PrestarTest, CancelarNoRegistraYDejaPrestarOtraVez) {
    prestar();
    pulsar(pedirConfirmacion(), QStringLiteral("Cancelar"));
    ASSERT_TRUE(esperarQue([this] { return boton()->isEnabled(); }));
    EXPECT_FALSE(cerrada());
    EXPECT_TRUE(outbox("credito").empty());
}

// With the worker held, the read of the old balance is queued behind the held job. That keeps the
// screen in its loading state long enough to check it.
TEST_F(PrestarTest, LaRenovacionEsperaElSaldoAnteriorParaDejarRenovar) {
    const std::string k = prestamoDe120000();
    auto suelta = retenerAlmacen();
    auto* p = abrir(new PrestarScreen(QStringLiteral("c-8"), QStringLiteral("Héctor Fabio Londoño"),
                                      QString::fromStdString(k)));
    vueltas();
    // Before the balance is read nothing may go out: the cash to hand over depends on it.
    EXPECT_FALSE(p->findChild<QPushButton*>(QStringLiteral("prestar"))->isEnabled());
    EXPECT_FALSE(p->saldoAnterior().has_value());
    suelta->set_value();
    ASSERT_TRUE(esperarQue([p] { return p->cargado(); }));
    EXPECT_EQ(p->appBar()->title(), QStringLiteral("Renovar crédito"));
    EXPECT_EQ(p->saldoAnterior(), 120000);
    EXPECT_TRUE(boton()->isEnabled());
    EXPECT_EQ(boton()->text(), QStringLiteral("Renovar"));
    // A renewal has no "fecha" field.
    EXPECT_EQ(buscarEnTope<QWidget>("fecha"), nullptr);
    EXPECT_TRUE(textos(p).contains(QStringLiteral(
        "Héctor Fabio Londoño debe $\u00A0120.000. Ese saldo se descuenta del nuevo préstamo.")));
    // 150000 typed against a balance of 120000 leaves 30000 to hand over in cash.
    escribir("monto", QStringLiteral("150000"));
    EXPECT_EQ(texto("entregar"), QStringLiteral("Entregar en efectivo: $\u00A030.000"));
}

// Renaming the cuotas table makes the balance read fail while the screen opens. Putting the table
// back before the click lets the retry on the button succeed.
TEST_F(PrestarTest, UnSaldoAnteriorQueNoSePudoLeerSeLeeAlPulsarRenovar) {
    const std::string k = prestamoDe120000();
    sql("ALTER TABLE cuotas RENAME TO cuotas_fuera");
    PrestarScreen* p = renovar(k);
    EXPECT_FALSE(p->saldoAnterior().has_value());
    sql("ALTER TABLE cuotas_fuera RENAME TO cuotas");
    escribir("monto", QStringLiteral("150000"));
    // Here the load has finished, with a failed read, so the button is enabled even though the
    // balance is unknown.
    ASSERT_TRUE(boton()->isEnabled());
    Dialog* d = pedirConfirmacion();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(titulo(d), QStringLiteral("Confirmar renovación"));
    // Pressing the button read the balance again before building the dialog, so it is now known.
    EXPECT_EQ(p->saldoAnterior(), 120000);
    EXPECT_TRUE(textos(d)
                    .join(QStringLiteral("\n"))
                    .contains(QStringLiteral("Entregue en efectivo: $\u00A030.000.")));
}

// The 20000 payment is made after the screen read 120000. The confirmation must use the new
// balance of 100000, giving 150000 - 100000 = 50000 in cash.
TEST_F(PrestarTest, LaConfirmacionLeeElSaldoAnteriorOtraVez) {
    const std::string k = prestamoDe120000();
    renovar(k);
    // A payment after the screen opened lowers what the renewal discounts.
    test::runTask(s->repo->registrarPago(k, kHoy, "efectivo", 20000, DiaDemo::kCobradorId));
    escribir("monto", QStringLiteral("150000"));
    Dialog* d = pedirConfirmacion();
    EXPECT_EQ(titulo(d), QStringLiteral("Confirmar renovación"));
    const QString texto = textos(d).filter(QStringLiteral("recibe")).value(0);
    EXPECT_TRUE(texto.contains(QStringLiteral("Se descuenta el saldo anterior de $\u00A0100.000.")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Entregue en efectivo: $\u00A050.000.")));
    pulsar(d, QStringLiteral("Confirmar"));
    ASSERT_TRUE(esperarQue([this] { return cerrada(); }));
    EXPECT_TRUE(haySnack(QStringLiteral("Préstamo registrado. Entregue $\u00A050.000.")));
    const auto creditos = outbox("credito");
    // Two credits are in the outbox: the original loan from prestamoDe120000 and this renewal,
    // whose payload records the balance it discounted.
    ASSERT_EQ(creditos.size(), 2u);
    EXPECT_EQ(Json::parse(creditos.back().payload)["renovacion"]["saldoAnterior"], 100000);
}

// 50000 is below the balance of 120000. The cash label is clamped at 0 and marked with the "error"
// tone, and the press is refused with a snack before any dialog opens.
TEST_F(PrestarTest, UnaRenovacionQueNoCubreElSaldoSeRechazaAntesDeTodoDialogo) {
    renovar(prestamoDe120000());
    escribir("monto", QStringLiteral("50000"));
    auto* entregar = buscarEnTope<QLabel>("entregar");
    EXPECT_EQ(entregar->text(), QStringLiteral("Entregar en efectivo: $\u00A00"));
    EXPECT_EQ(entregar->property("tone").toString(), QStringLiteral("error"));
    QTest::mouseClick(boton(), Qt::LeftButton);
    EXPECT_TRUE(haySnack(QStringLiteral("El préstamo debe cubrir el saldo anterior de $\u00A0120.000.")));
    EXPECT_EQ(dialogo(), nullptr);
    EXPECT_TRUE(boton()->isEnabled());
    // The single credit is the original loan; the refused renewal added nothing.
    EXPECT_EQ(outbox("credito").size(), 1u);
}

// Two ways the owner's capital base can be unknown: the meta row was never pulled, or it was
// pulled with configurado false. Each gets its own text in the same blocking dialog.
TEST_F(PrestarTest, SinBaseDeCapitalConocidaExplicaQueFalta) {
    struct Caso {
        const char* capital; // nullptr: never pulled
        const char* texto;
    };
    const Caso casos[] = {
        {nullptr,
         "Sincronice el celular (deslice hacia abajo en la lista de cobros) para saber si el dueño ya "
         "registró la base de capital."},
        {R"({"configurado":false,"disponible":0})",
         "Los préstamos salen de la base de capital del dueño. Pídale que la registre en su app y sincronice "
         "para poder prestar."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        if (c.capital)
            test::runTask(s->db->setMeta("capital", c.capital));
        else
            sql("DELETE FROM meta WHERE key = 'capital'");
        // Each case pushes another screen over the one from the previous case. The helpers always
        // read the newest screen, which is on top.
        prestar();
        Dialog* d = pedirConfirmacion();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(titulo(d), QStringLiteral("Todavía no hay base"));
        EXPECT_TRUE(textos(d).contains(QString::fromUtf8(c.texto)));
        pulsar(d, QStringLiteral("Entendido"));
        // "Entendido" only closes the dialog. The form stays open with the button enabled, and no
        // loan is queued.
        ASSERT_TRUE(esperarQue([this] { return dialogo() == nullptr && boton()->isEnabled(); }));
        EXPECT_FALSE(cerrada());
        EXPECT_TRUE(outbox("credito").empty());
    }
}

// An available base of 60000 is less than the 100000 lent. The warning is appended to the
// confirmation text, but confirming still registers the loan.
TEST_F(PrestarTest, UnPrestamoMayorQueLaBaseDisponibleSeHaceIgualTrasElAviso) {
    test::runTask(s->db->setMeta("capital", R"({"configurado":true,"disponible":60000})"));
    prestar();
    Dialog* d = pedirConfirmacion();
    EXPECT_TRUE(textos(d)
                    .filter(QStringLiteral("recibe"))
                    .value(0)
                    .endsWith(QStringLiteral(
                        "Este préstamo supera la base disponible del dueño. Se hace igual: cuando el celular "
                        "sincronice, el dueño verá el aviso para agregar lo que falta.")));
    pulsar(d, QStringLiteral("Confirmar"));
    ASSERT_TRUE(esperarQue([this] { return cerrada(); }));
    EXPECT_EQ(outbox("credito").size(), 1u);
}

// Renewing the same credit through the repository makes the credit the screen holds no longer
// active, so the store refuses the screen's renewal.
TEST_F(PrestarTest, UnRechazoDelRepositorioDejaLaPantallaAbiertaConSusCampos) {
    const std::string k = prestamoDe120000();
    renovar(k);
    // The same credit renewed meanwhile (another screen, a sync): the store refuses.
    CreditTerms t{200000, "flat", 2000, 24, "daily", kHoy, {1, 2, 3, 4, 5, 6}, true, 100};
    test::runTask(s->repo->prestar("c-8", k, t, DiaDemo::kCobradorId));
    escribir("monto", QStringLiteral("130000"));
    pulsar(pedirConfirmacion(), QStringLiteral("Confirmar"));
    EXPECT_TRUE(haySnack(QStringLiteral("El crédito que quiere renovar ya no está activo.")));
    EXPECT_TRUE(esperarQue([this] { return boton()->isEnabled(); }));
    EXPECT_FALSE(cerrada());
    // After the refusal the screen stays open and keeps what the user typed.
    EXPECT_EQ(campo("monto")->text(), QStringLiteral("130000"));
}

// The trigger fails only the insert of the 'condiciones' meta row. It works here because no such
// row exists yet, as the final getMeta check confirms.
TEST_F(PrestarTest, SiFallaGuardarLasCondicionesElPrestamoQuedaYLaPantallaSeCierra) {
    sql("CREATE TRIGGER sin_condiciones BEFORE INSERT ON meta WHEN NEW.key = 'condiciones' "
        "BEGIN SELECT RAISE(FAIL, 'disco lleno'); END");
    prestar();
    pulsar(pedirConfirmacion(), QStringLiteral("Confirmar"));
    ASSERT_TRUE(esperarQue([this] { return cerrada(); }));
    // Failing to store the terms does not undo the loan: the screen closes as a success and shows
    // the usual snack.
    EXPECT_EQ(resultado(), QVariant(true));
    EXPECT_TRUE(haySnack(QStringLiteral("Préstamo registrado. Entregue $\u00A0100.000.")));
    EXPECT_EQ(outbox("credito").size(), 1u);
    EXPECT_FALSE(test::runTask(s->db->getMeta("condiciones")).has_value());
}

// The stored terms replace the defaults on a form the user has not touched. The days keep their
// stored order, 6 then 2.
TEST_F(PrestarTest, LasCondicionesGuardadasSeProponenSiElUsuarioNoHaEscrito) {
    test::runTask(s->db->setMeta("condiciones", R"({"tasa":"30","cuotas":"12","metodo":"declining",)"
                                                R"("frecuencia":"weekly","dias":[6,2],"festivos":false,)"
                                                R"("redondeo":500,"quieto":false,"tasaQuieto":"10"})"));
    PrestarScreen* p = prestar();
    EXPECT_EQ(campo("tasa")->text(), QStringLiteral("30"));
    EXPECT_EQ(campo("cuotas")->text(), QStringLiteral("12"));
    EXPECT_EQ(p->forma().dias, (std::vector<int>{6, 2}));
    EXPECT_FALSE(buscarEnTope<QPushButton>("dia1")->isChecked());
    EXPECT_TRUE(buscarEnTope<QPushButton>("dia6")->isChecked());
    EXPECT_EQ(buscarEnTope<QComboBox>("redondeo")->currentText(), QStringLiteral("$ 500"));
    EXPECT_EQ(p->forma().metodo, QStringLiteral("declining"));
    EXPECT_FALSE(buscarEnTope<Switch>("festivos")->isChecked());
}

TEST_F(PrestarTest, LasCondicionesQueLleganTardeNoPisanLoEscrito) {
    // Besides the rate, the stored terms also set cuotas and quieto, so the test can check whether
    // any of them is applied after the user typed.
    test::runTask(s->db->setMeta("condiciones", R"({"tasa":"30","cuotas":"12","quieto":true})"));
    // The store's worker is held until the user has typed, so the stored terms arrive late.
    auto suelta = retenerAlmacen();
    auto* p = abrir(new PrestarScreen(QStringLiteral("c-8"), QStringLiteral("Héctor Fabio Londoño")));
    TextField* tasa = p->findChild<TextField*>(QStringLiteral("tasa"));
    tasa->edit()->selectAll();
    // The rate is typed while the load is still blocked, so the screen is not yet cargado.
    QTest::keyClicks(tasa->edit(), QStringLiteral("25"));
    EXPECT_FALSE(p->cargado());
    suelta->set_value();
    ASSERT_TRUE(esperarQue([p] { return p->cargado(); }));
    EXPECT_EQ(tasa->text(), QStringLiteral("25"));
    // Once the user has typed, none of the late stored values are applied, not even those for
    // fields the user left alone: cuotas stays 24 and quieto stays false.
    EXPECT_EQ(campo("cuotas")->text(), QStringLiteral("24"));
    EXPECT_FALSE(p->forma().quieto);
}

// The plan fields are set first and the form is then switched to an interest-only loan, so the
// saved terms must keep both sets.
TEST_F(PrestarTest, DespuesDeUnQuietoLasCondicionesGuardanTambienElPlan) {
    PrestarScreen* p = prestar();
    escribir("tasa", QStringLiteral("25"));
    escribir("cuotas", QStringLiteral("30"));
    pulsar(buscarEnTope<QWidget>("modo"), QStringLiteral("Préstamo quieto"));
    ASSERT_TRUE(p->forma().quieto);
    escribir("tasaQuieto", QStringLiteral("10"));
    // 10 % a month on 100000 is 10000 of interest each month. The first payment falls a month
    // after the loan date.
    EXPECT_EQ(texto("interesMes"), QStringLiteral("$\u00A010.000"));
    EXPECT_EQ(texto("primerPago"),
              QStringLiteral("Primer pago de intereses: 10 abr, y luego el mismo día de cada mes."));
    Dialog* d = pedirConfirmacion();
    EXPECT_TRUE(textos(d)
                    .filter(QStringLiteral("recibe"))
                    .value(0)
                    .startsWith(QStringLiteral("Héctor Fabio Londoño recibe $\u00A0100.000 y paga "
                                               "$\u00A010.000 de intereses cada mes, desde el 10 "
                                               "abr.")));
    pulsar(d, QStringLiteral("Confirmar"));
    ASSERT_TRUE(esperarQue([this] { return cerrada(); }));
    const Json guardadas = Json::parse(*test::runTask(s->db->getMeta("condiciones")));
    EXPECT_EQ(guardadas["quieto"], true);
    EXPECT_EQ(guardadas["tasa"], "25");
    EXPECT_EQ(guardadas["cuotas"], "30");
    EXPECT_EQ(guardadas["tasaQuieto"], "10");

    // The next screen opens in quieto mode. Switching back to installments brings back the rate
    // and installment count saved with it.
    PrestarScreen* otra = prestar();
    EXPECT_TRUE(otra->forma().quieto);
    pulsar(buscarEnTope<QWidget>("modo"), QStringLiteral("Por cuotas"));
    EXPECT_EQ(campo("tasa")->text(), QStringLiteral("25"));
    EXPECT_EQ(campo("cuotas")->text(), QStringLiteral("30"));
}

// The demo has eight clients. The search " jorge " still matches "Jorge Iván Restrepo", so the
// surrounding spaces and the lower case do not prevent the match.
TEST_F(PrestarTest, ElegirClienteBuscaYDejaSuLugarAlPrestamo) {
    auto* e = abrir(new ElegirClienteScreen);
    ASSERT_TRUE(esperarQue([e] { return e->filas() == 8; }));
    EXPECT_EQ(e->appBar()->title(), QStringLiteral("¿A quién le presta?"));
    const QModelIndex jorge = filaDe(e, "clientes", QStringLiteral("c-2"));
    ASSERT_TRUE(jorge.isValid());
    EXPECT_EQ(pintada(jorge).lineas.value(0).texto, QStringLiteral("Belén · Calle 30A # 76-14"));

    QTest::keyClicks(e->findChild<TextField*>(QStringLiteral("buscar"))->edit(), QStringLiteral(" jorge "));
    ASSERT_TRUE(esperarQue([e] { return e->filas() == 1; }));
    const int profundidad = nav->depth();
    tocarFila(e, "clientes", QStringLiteral("c-2"));
    ASSERT_TRUE(esperarQue([this] { return qobject_cast<PrestarScreen*>(nav->top()) != nullptr; }));
    // The stack depth is unchanged after the tap, so the lending screen replaced the chooser
    // instead of being pushed over it.
    EXPECT_EQ(nav->depth(), profundidad);
    EXPECT_EQ(nav->top()->appBar()->title(), QStringLiteral("Prestar a Jorge Iván Restrepo"));
}

} // namespace
} // namespace tamarel::test
