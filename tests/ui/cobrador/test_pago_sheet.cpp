// The payment sheet: the proposed amount, the interest-only split, its inline refusals and the
// registration with its outbox entry.
#include <QLabel>
#include <QLineEdit>

#include "support/async_test.h"
#include "ui/cobrador/pago_sheet.h"
#include "ui/cobro_fixture.h"
#include "ui/creditos_de_prueba.h"
#include "ui/kit/fecha_cajas.h"
#include "ui/kit/format.h"
#include "ui/kit/overlays.h"
#include "ui/kit/text_field.h"

namespace tamarel::test {
namespace {

CreditStatus sinNadaHoy(std::int64_t balance, std::optional<std::int64_t> siguiente) {
    CreditStatus s;
    s.today = kHoy;
    s.balance = balance;
    if (siguiente)
        s.next = cuota(3, "2026-03-12", 12000, 12000 - *siguiente, InstallmentState::partial);
    return s;
}

TEST(PropuestaPago, SigueElEstadoDelCredito) {
    CreditoItem normal = creditoSimple("k", "Ana", kHoy, 2, 3);
    EXPECT_EQ(PagoSheet::propuesta(normal.status), 36000) << "overdue plus today";

    CreditStatus cortada = normal.status;
    cortada.balance = 30000;
    EXPECT_EQ(PagoSheet::propuesta(cortada), 30000) << "never above the balance";

    EXPECT_EQ(PagoSheet::propuesta(sinNadaHoy(50000, 7000)), 7000) << "the next installment's open part";
    EXPECT_EQ(PagoSheet::propuesta(sinNadaHoy(50000, std::nullopt)), 50000) << "the whole balance";
    EXPECT_EQ(PagoSheet::propuesta(sinNadaHoy(0, std::nullopt)), std::nullopt) << "nothing owed";

    CreditStatus congelado = normal.status;
    congelado.frozenSince = "2026-02-20";
    // A frozen credit proposes nothing, even though it still owes.
    EXPECT_EQ(PagoSheet::propuesta(congelado), std::nullopt);

    CreditStatus quieto = sinNadaHoy(650000, std::nullopt);
    quieto.capitalPending = 500000;
    // Quieto: balance 650.000 with 500.000 of capital pending leaves 650.000 − 500.000 = 150.000
    // of interest.
    EXPECT_EQ(PagoSheet::propuesta(quieto), 150000) << "the interest owed";
}

TEST(ExplicacionQuieto, RepartePrimeroIntereses) {
    CreditStatus s;
    s.balance = 650000;
    s.capitalPending = 500000;
    // Interest owed is balance − capital = 150.000. Of 200.000, 150.000 goes to interest and
    // 50.000 to capital; 100.000 covers only interest; 0 gives the general rule.
    EXPECT_EQ(
        PagoSheet::explicacion(s, 200000).toStdString(),
        "$\u00A0150.000 a intereses y $\u00A050.000 a capital (baja el interés desde el mes siguiente)");
    EXPECT_EQ(PagoSheet::explicacion(s, 100000).toStdString(), "$\u00A0100.000 a intereses");
    EXPECT_EQ(PagoSheet::explicacion(s, 0).toStdString(),
              "Primero se pagan los intereses; lo que sobre baja el capital.");
    // With balance equal to capital no interest is owed, so 40.000 all goes to capital.
    s.balance = 500000;
    EXPECT_EQ(PagoSheet::explicacion(s, 0).toStdString(),
              "No debe intereses ahora: lo que pague se abona a capital.");
    EXPECT_EQ(PagoSheet::explicacion(s, 40000).toStdString(),
              "$\u00A040.000 a capital (baja el interés desde el mes siguiente)");
}

class PagoSheetTest : public CobroTest {
protected:
    void SetUp() override {
        CobroTest::SetUp();
        // Logs in as the collector and syncs before each test, so the credits can be read from the
        // local repository.
        sesionCobrador();
        sincronizar();
    }

    CreditoItem credito(const char* nombre) {
        auto k = test::runTask(s->repo->credito(demo->creditoDe(nombre)));
        EXPECT_TRUE(k.has_value());
        return *k;
    }

    // Shows the sheet over the window; the result lands in `cierre` when it closes. The state is
    // shared because a sheet left open closes only when the window goes, after the test.
    struct Cierre {
        std::optional<bool> resultado;
        bool cerrado = false;
    };
    PagoSheet* abrir(const CreditoItem& k) {
        auto* sheet = new PagoSheet(k);
        // The coroutine is invoked at once and suspends on the modal; it resumes only when the
        // sheet closes, then stores the result and marks the sheet closed.
        [](QWidget* w, PagoSheet* p, std::shared_ptr<Cierre> c) -> QCoro::Task<> {
            c->resultado = co_await showModalFor<bool>(w, p);
            c->cerrado = true;
        }(ventana.get(), sheet, cierre);
        return sheet;
    }

    // Counts payments not yet synced: 0 after every refusal, 1 after a save.
    int pagosGuardados() {
        return test::runTask(s->db->run([](SQLite::Database& db) {
            return db.execAndGet("SELECT COUNT(*) FROM pagos WHERE sincronizado = 0").getInt();
        }));
    }

    std::shared_ptr<Cierre> cierre = std::make_shared<Cierre>();
};

TEST_F(PagoSheetTest, MontoVacioOMayorQueElSaldoSeRechazaEnLaHoja) {
    const CreditoItem k = credito("Luz Dary Ospina");
    PagoSheet* sheet = abrir(k);
    auto* monto = sheet->findChild<TextField*>(QStringLiteral("monto"));
    auto* boton = sheet->findChild<QPushButton*>(QStringLiteral("registrar"));
    auto* error = sheet->findChild<QLabel*>(QStringLiteral("error"));
    // The proposed 12.000 is prefilled and echoed on the button.
    EXPECT_EQ(monto->text(), QStringLiteral("12000"));
    EXPECT_EQ(boton->text(), QStringLiteral("Registrar $\u00A012.000"));

    struct Caso {
        QString texto;
        QString error;
    };
    const std::vector<Caso> casos{
        {QString(), QStringLiteral("Escriba un monto.")},
        {QStringLiteral("0"), QStringLiteral("Escriba un monto.")},
        // 20 installments of 12.000, two of them paid: 216.000 owed.
        {QStringLiteral("216001"), QStringLiteral("El pago supera el saldo ($\u00A0216.000).")},
    };
    // Each amount is typed and submitted; the refusal shows inline and the sheet stays open.
    for (const Caso& c : casos) {
        monto->setText(c.texto);
        QTest::mouseClick(boton, Qt::LeftButton);
        EXPECT_EQ(error->text(), c.error) << c.texto.toStdString();
        EXPECT_TRUE(error->isVisible());
    }
    EXPECT_FALSE(cierre->cerrado);
    EXPECT_EQ(pagosGuardados(), 0);

    // Correcting the amount takes the refusal away: it spoke of the old one.
    ASSERT_TRUE(esperarQue([monto] { return monto->edit()->hasFocus(); }));
    // Deleting one digit changes the amount, which hides the refusal and relabels the button.
    QTest::keyClick(monto->edit(), Qt::Key_Backspace);
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(boton->text(), QStringLiteral("Registrar ") + pesos(parsePesos(monto->text())));
}

TEST_F(PagoSheetTest, ElMontoEnCifrasGrandesSobreUnBotonAlto) {
    PagoSheet* sheet = abrir(credito("Luz Dary Ospina"));
    auto* boton = sheet->findChild<QPushButton*>(QStringLiteral("registrar"));
    ASSERT_TRUE(esperarQue([boton] { return boton->isVisible(); }));
    vueltas();
    // The button is 52 px tall, and the amount shows in a 24 px font.
    EXPECT_EQ(boton->height(), 52);
    auto* monto = sheet->findChild<TextField*>(QStringLiteral("monto"));
    EXPECT_EQ(QFontInfo(monto->edit()->font()).pixelSize(), 24);
}

TEST_F(PagoSheetTest, LaNegativaDelRepositorioQuedaEnLaHoja) {
    const CreditoItem k = credito("Luz Dary Ospina");
    PagoSheet* sheet = abrir(k);
    auto* campo = sheet->findChild<FechaCampo*>();
    ASSERT_NE(campo, nullptr);
    emit campo->changed(QStringLiteral("2026-02-01")); // before the loan
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("registrar")), Qt::LeftButton);
    auto* error = sheet->findChild<QLabel*>(QStringLiteral("error"));
    ASSERT_TRUE(esperarQue([error] { return error->isVisible(); }));
    EXPECT_EQ(error->text(), QStringLiteral("El pago no puede ser anterior a la fecha del préstamo."));
    // The button stays enabled so the date can be corrected and sent again.
    EXPECT_TRUE(sheet->findChild<QPushButton*>(QStringLiteral("registrar"))->isEnabled());
    EXPECT_FALSE(cierre->cerrado);
    EXPECT_EQ(pagosGuardados(), 0);
    // Another date: the refusal of the old one goes.
    emit campo->changed(QStringLiteral("2026-03-12"));
    EXPECT_FALSE(error->isVisible());
}

// A full disk is said as such over the sheet, nothing of the payment is written, and the same payment
// goes through once there is room.
TEST_F(PagoSheetTest, UnDiscoLlenoLoDiceYElPagoEntraCuandoHayEspacio) {
    // The store may not grow past its pages, and the payment's write asks for more than a page.
    test::runTask(s->db->run([](SQLite::Database& db) {
        db.exec("CREATE TABLE relleno (x BLOB)");
        db.exec("CREATE TEMP TRIGGER llenar BEFORE INSERT ON pagos BEGIN "
                "INSERT INTO relleno VALUES (randomblob(1000000)); END");
        // A trigger inserts a 1 MB blob before each payment, and max_page_count is pinned to the
        // current page count, so the payment write fails as a full database.
        db.exec("PRAGMA max_page_count = " + std::to_string(db.execAndGet("PRAGMA page_count").getInt()));
    }));
    PagoSheet* sheet = abrir(credito("Luz Dary Ospina"));
    auto* registrar = sheet->findChild<QPushButton*>(QStringLiteral("registrar"));
    QTest::mouseClick(registrar, Qt::LeftButton);
    const QString lleno = QStringLiteral("El disco de este equipo está lleno y no se pudo guardar. Libere "
                                         "espacio y vuelva a intentarlo; lo que ya estaba guardado sigue "
                                         "intacto.");
    // The message is looked for among all of the window's labels.
    EXPECT_TRUE(esperarQue([this, &lleno] {
        for (QLabel* l : ventana->findChildren<QLabel*>())
            if (l->text() == lleno)
                return true;
        return false;
    }));
    ASSERT_TRUE(esperarQue([registrar] { return registrar->isEnabled(); }));
    EXPECT_FALSE(cierre->cerrado);
    EXPECT_EQ(pagosGuardados(), 0);
    // Neither the payment nor its outbox entry was written.
    EXPECT_TRUE(test::runTask(s->repo->pendientes()).empty());

    // Without the trigger the same click fits, the sheet closes with true, and one payment and one
    // pending entry exist.
    test::runTask(s->db->run([](SQLite::Database& db) { db.exec("DROP TRIGGER llenar"); }));
    QTest::mouseClick(registrar, Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return cierre->cerrado; }));
    EXPECT_EQ(cierre->resultado, true);
    EXPECT_EQ(pagosGuardados(), 1);
    EXPECT_EQ(test::runTask(s->repo->pendientes()).size(), 1u);
}

TEST_F(PagoSheetTest, RegistraConMedioYFechaYCierraConTrue) {
    const CreditoItem k = credito("Jorge Iván Restrepo");
    PagoSheet* sheet = abrir(k);
    sheet->findChild<TextField*>(QStringLiteral("monto"))->setText(QStringLiteral("5000"));
    auto* medio = sheet->findChild<SegmentedChoice*>(QStringLiteral("medio"));
    QTest::mouseClick(medio->button(QStringLiteral("nequi")), Qt::LeftButton);
    // The date is set through the field's signal.
    emit sheet->findChild<FechaCampo*>()->changed(QStringLiteral("2026-03-09"));
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("registrar")), Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return cierre->cerrado; }));
    EXPECT_EQ(cierre->resultado, true);

    const auto fila = test::runTask(s->db->run([](SQLite::Database& db) {
        // Joins each unsynced payment with its outbox row on the shared id; a single row is
        // expected.
        SQLite::Statement q(db, "SELECT p.monto, p.medio, p.fecha, p.pagado_en, o.tipo, o.ruta FROM pagos p "
                                "JOIN outbox o ON o.id = p.id WHERE p.sincronizado = 0");
        EXPECT_TRUE(q.executeStep());
        return std::make_tuple(q.getColumn(0).getInt64(), q.getColumn(1).getString(),
                               q.getColumn(2).getString(), q.getColumn(3).getString(),
                               q.getColumn(4).getString(), q.getColumn(5).getString());
    }));
    // The amount, the medium and the chosen date are stored, and the outbox entry has type "pago"
    // on route /pagos.
    EXPECT_EQ(fila, std::make_tuple(std::int64_t(5000), std::string("nequi"), std::string("2026-03-09"),
                                    std::string("2026-03-09T17:00:00.000Z"), std::string("pago"),
                                    std::string("/pagos")));
}

TEST_F(PagoSheetTest, CreditoCongeladoAbreVacio) {
    const CreditoItem k = credito("Pedro Pablo Zapata");
    ASSERT_TRUE(k.status.frozenSince.has_value());
    PagoSheet* sheet = abrir(k);
    // A frozen credit opens with no amount, and the button carries none.
    EXPECT_TRUE(sheet->findChild<TextField*>(QStringLiteral("monto"))->text().isEmpty());
    EXPECT_EQ(sheet->findChild<QPushButton*>(QStringLiteral("registrar"))->text(),
              QStringLiteral("Registrar"));
    // Frozen with 8 of its 20 installments of 12.000 paid.
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("resumenPago"))->text(),
              QStringLiteral("Crédito congelado: debe $\u00A0144.000"));
}

TEST_F(PagoSheetTest, QuietoOfreceSoloInteresesYCancelarTodo) {
    // 500.000 at 15 % a month, lent 40 days ago; the first month's 75.000 is paid, the second's is
    // owed.
    const CreditoItem k = credito("Gloria Estela Henao");
    ASSERT_TRUE(k.status.isQuieto());
    PagoSheet* sheet = abrir(k);
    auto* monto = sheet->findChild<TextField*>(QStringLiteral("monto"));
    auto* explicacion = sheet->findChild<QLabel*>(QStringLiteral("explicacion"));
    EXPECT_EQ(monto->text(), QStringLiteral("75000")) << "the interest owed is proposed";
    auto* todo = sheet->findChild<QPushButton*>(QStringLiteral("cancelarTodo"));
    ASSERT_NE(todo, nullptr);
    // 575.000 = the 75.000 of interest owed + the 500.000 of capital.
    EXPECT_EQ(todo->text(), QStringLiteral("Cancelar todo ($\u00A0575.000)"));
    QTest::mouseClick(todo, Qt::LeftButton);
    EXPECT_EQ(monto->text(), QStringLiteral("575000"));
    EXPECT_EQ(
        explicacion->text(),
        QStringLiteral(
            "$\u00A075.000 a intereses y $\u00A0500.000 a capital (baja el interés desde el mes siguiente)"));

    auto* solo = sheet->findChild<QPushButton*>(QStringLiteral("soloIntereses"));
    ASSERT_NE(solo, nullptr) << "interest is owed, so the chip is there";
    // "soloIntereses" puts back the interest-only amount and its explanation.
    QTest::mouseClick(solo, Qt::LeftButton);
    EXPECT_EQ(monto->text(), QStringLiteral("75000"));
    EXPECT_EQ(explicacion->text(), QStringLiteral("$\u00A075.000 a intereses"));
}

TEST_F(PagoSheetTest, EnMilesCincoSonCincoMilPesos) {
    test::runTask(s->cambiarMiles(true));
    const CreditoItem k = credito("Jorge Iván Restrepo");
    PagoSheet* sheet = abrir(k);
    auto* monto = sheet->findChild<TextField*>(QStringLiteral("monto"));
    auto* boton = sheet->findChild<QPushButton*>(QStringLiteral("registrar"));
    monto->edit()->clear();
    QTest::keyClicks(monto->edit(), QStringLiteral("5"));
    // The button shows the amount as typed, 5, in thousands display.
    EXPECT_EQ(boton->text(), QStringLiteral("Registrar $\u00A05"));
    QTest::mouseClick(boton, Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return cierre->cerrado; }));
    EXPECT_EQ(cierre->resultado, true);

    // Both the stored payment and its outbox body are read, which shows the conversion to pesos
    // happens before either write.
    const std::int64_t guardado = test::runTask(s->db->run([](SQLite::Database& db) {
        return db.execAndGet("SELECT monto FROM pagos WHERE sincronizado = 0").getInt64();
    }));
    const std::string cuerpo = test::runTask(s->db->run([](SQLite::Database& db) {
        return db.execAndGet("SELECT payload FROM outbox WHERE tipo = 'pago'").getString();
    }));
    // Thousands mode is switched back off before the checks, after the values have been read.
    test::runTask(s->cambiarMiles(false));
    EXPECT_EQ(guardado, 5000) << "typed in thousands, stored in pesos";
    EXPECT_EQ(Json::parse(cuerpo).at("monto"), 5000);
}

} // namespace
} // namespace tamarel::test
