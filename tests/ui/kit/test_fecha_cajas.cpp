/*
 * Tests FechaCajas, a date entry made of day, month and year digit boxes limited to a date range.
 * It emits changed with a date or nullopt as the digits are typed, and has a mode where each full
 * box hands the focus to the next. It also tests the dialogs built on it: pedirFecha, a calendar
 * plus boxes that resolves to a yyyy-MM-dd string or nullopt; pedirPeriodo, a desde/hasta pair;
 * and FechaCampo, a button showing the chosen date. In these expectations 2024-03-14 acts as
 * today.
 */
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <qcorotask.h>

#include "kit_test.h"
#include "ui/kit/fecha_cajas.h"
#include "ui/kit/text_field.h"

using namespace tamarel;
using tamarel::test::boton;

namespace {

// The fixture builds the boxes inside a page in the window and records every changed emission in
// order in cambios.
class Cajas : public ::testing::Test {
protected:
    test::Ventana v;
    FechaCajas* cajas = nullptr;
    std::vector<std::optional<QDate>> cambios;

    void crear(std::optional<QDate> inicial = std::nullopt) {
        // The range runs from 1/1/2020 to 14/3/2024. The range messages checked below quote these
        // two bounds.
        cajas = new FechaCajas(inicial, QDate(2020, 1, 1), QDate(2024, 3, 14));
        auto* page = new QWidget;
        auto* col = new QVBoxLayout(page);
        col->addWidget(cajas);
        col->addStretch();
        v.window.layout()->addWidget(page);
        // The lambda captures the fixture, and it lives only as long as the boxes that emit it.
        QObject::connect(cajas, &FechaCajas::changed,
                         [this](std::optional<QDate> f) { cambios.push_back(f); });
        // The day box is focused first, so typing starts there.
        cajas->dia()->focusEdit();
    }
    // Types into whatever box has the focus, as a user does.
    void teclear(const QString& digitos) {
        // Keys go one at a time to the current focus widget, because a full box moves the focus
        // on. Sending the whole string to one widget would keep every digit in the day box.
        for (QChar c : digitos)
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
    }
};

TEST_F(Cajas, mensajesSegunLoEscrito) {
    struct Case {
        const char* digitos;
        const char* error;
        std::optional<QDate> fecha;
    };
    // Day 31 in February, month 00 or 13, and day 00 give "no existe". 29/2/2024 is a leap day.
    // Both bounds are allowed, and the day just past each bound gets its message. Bounds are
    // written as d/m/yyyy without leading zeros. With a three-digit year there is neither an error
    // nor a date.
    const Case cases[] = {
        {"31022024", "Esa fecha no existe.", std::nullopt},
        {"29022024", "", QDate(2024, 2, 29)},
        {"01002024", "Esa fecha no existe.", std::nullopt},
        {"01132024", "Esa fecha no existe.", std::nullopt},
        {"00012024", "Esa fecha no existe.", std::nullopt},
        {"15032024", "No puede ser después del 14/3/2024.", std::nullopt},
        {"14032024", "", QDate(2024, 3, 14)},
        {"31122019", "No puede ser antes del 1/1/2020.", std::nullopt},
        {"01012020", "", QDate(2020, 1, 1)},
        {"0101202", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digitos);
        crear();
        // The first box gets the focus only after the event loop runs, so typing waits for it.
        ASSERT_TRUE(test::waitUntil([&] { return cajas->dia()->edit()->hasFocus(); }));
        teclear(QString::fromLatin1(c.digitos));
        EXPECT_EQ(cajas->error(), QString::fromUtf8(c.error));
        ASSERT_FALSE(cambios.empty());
        // The last emission carries the final verdict. Earlier ones come from the partial digits.
        EXPECT_EQ(cambios.back(), c.fecha);
        // The date is only checked once the year has four digits.
        if (QString::fromLatin1(c.digitos).size() == 8) {
            for (std::size_t i = 0; i + 1 < cambios.size(); ++i)
                EXPECT_EQ(cambios[i], std::nullopt);
        }
        cambios.clear();
        // Deleting the page also deletes the boxes it owns, so the next case starts from new boxes
        // and the next crear replaces cajas.
        delete cajas->parentWidget();
    }
}

TEST_F(Cajas, ponerRellenaConCerosSinAvisar) {
    crear(QDate(2023, 7, 4));
    // An initial date is shown zero-padded: day and month use two digits, the year uses four.
    EXPECT_EQ(cajas->dia()->text(), QStringLiteral("04"));
    EXPECT_EQ(cajas->mes()->text(), QStringLiteral("07"));
    EXPECT_EQ(cajas->anio()->text(), QStringLiteral("2023"));
    cajas->poner(QDate(2024, 1, 9));
    EXPECT_EQ(cajas->dia()->text(), QStringLiteral("09"));
    // poner fills the boxes without emitting changed.
    EXPECT_TRUE(cambios.empty());
    // Only digits, at most two in the day box.
    cajas->dia()->edit()->clear();
    // The letters and the dash are dropped, and only the first two digits fit, so "123" becomes
    // "12".
    QTest::keyClicks(cajas->dia()->edit(), QStringLiteral("a1-23"));
    EXPECT_EQ(cajas->dia()->text(), QStringLiteral("12"));
}

TEST_F(Cajas, laCajaQueRecibeElFocoPorAvanceSeReemplazaAlTeclear) {
    crear(QDate(2023, 7, 4));
    ASSERT_TRUE(test::waitUntil([&] { return cajas->dia()->edit()->hasFocus(); }));
    // With all its text selected, the first two digits replace "04". Each box the focus then
    // reaches has its old text replaced too: "07" becomes "03" and "2023" becomes "2024".
    cajas->dia()->edit()->selectAll();
    // Each full box hands the focus on; its old digits give way to what is typed next.
    teclear(QStringLiteral("12032024"));
    EXPECT_EQ(cajas->dia()->text(), QStringLiteral("12"));
    EXPECT_EQ(cajas->mes()->text(), QStringLiteral("03"));
    EXPECT_EQ(cajas->anio()->text(), QStringLiteral("2024"));
    ASSERT_FALSE(cambios.empty());
    EXPECT_EQ(cambios.back(), QDate(2024, 3, 12));
}

class Dialogos : public ::testing::Test {
protected:
    test::Ventana v;
};

TEST_F(Dialogos, pedirFechaConElCalendario) {
    // The calendar's limits come from the first and third strings, and its starting date from the
    // second. That starting date is valid, so Aceptar starts enabled.
    auto task = pedirFecha(&v.window, QStringLiteral("2020-01-01"), QStringLiteral("2024-03-05"),
                           QStringLiteral("2024-03-14"), QStringLiteral("Fecha del pago"));
    auto* aceptar = boton(&v.window, QStringLiteral("Aceptar"));
    auto* cajas = v.find<FechaCajas>(QStringLiteral("fechaCajas"));
    auto* cal = v.find<QCalendarWidget>(QStringLiteral("calendario"));
    EXPECT_TRUE(aceptar->isEnabled());
    EXPECT_EQ(cal->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(cal->maximumDate(), QDate(2024, 3, 14));

    // A three-digit year: no error, no date, "Aceptar" disabled.
    cajas->anio()->setText(QStringLiteral("202"));
    EXPECT_FALSE(aceptar->isEnabled());
    EXPECT_EQ(cajas->error(), QString());

    // A day tapped in the calendar fills the boxes and enables "Aceptar".
    emit cal->clicked(QDate(2024, 2, 7));
    EXPECT_EQ(cajas->dia()->text(), QStringLiteral("07"));
    EXPECT_EQ(cajas->mes()->text(), QStringLiteral("02"));
    EXPECT_EQ(cajas->anio()->text(), QStringLiteral("2024"));
    EXPECT_TRUE(aceptar->isEnabled());
    aceptar->click();
    // The result is the chosen date as a yyyy-MM-dd string.
    EXPECT_EQ(QCoro::waitFor(task), std::optional<QString>(QStringLiteral("2024-02-07")));
}

TEST_F(Dialogos, elCalendarioApagaLosDiasFueraDelRango) {
    auto task = pedirFecha(&v.window, QStringLiteral("2020-01-01"), QStringLiteral("2024-03-05"),
                           QStringLiteral("2024-03-14"), QStringLiteral("Fecha"));
    auto* cal = v.find<QCalendarWidget>(QStringLiteral("calendario"));
    ASSERT_NE(cal, nullptr);
    const QColor normal = v.window.palette().color(QPalette::Active, QPalette::Text);
    // A day is drawn as disabled when its text has the disabled text's opacity.
    auto apagado = [&](QDate d) {
        const QBrush b = cal->dateTextFormat(d).foreground();
        return b.style() != Qt::NoBrush && b.color().alpha() < normal.alpha() / 2;
    };
    EXPECT_FALSE(apagado(QDate(2024, 3, 1)));
    EXPECT_FALSE(apagado(QDate(2024, 3, 14))) << "the last allowed day";
    EXPECT_TRUE(apagado(QDate(2024, 3, 15)));
    EXPECT_TRUE(apagado(QDate(2024, 3, 31)));
    // Another page marks its own days: the first month of the range starts on its first day.
    cal->setCurrentPage(2020, 1);
    EXPECT_TRUE(apagado(QDate(2019, 12, 31)));
    EXPECT_FALSE(apagado(QDate(2020, 1, 1)));
    boton(&v.window, QStringLiteral("Cancelar"))->click();
    QCoro::waitFor(task);
}

TEST_F(Dialogos, pedirFechaAbreConElDiaListoParaReemplazar) {
    auto task = pedirFecha(&v.window, QStringLiteral("2020-01-01"), QStringLiteral("2024-03-05"),
                           QStringLiteral("2024-03-14"), QStringLiteral("Fecha"));
    auto* cajas = v.find<FechaCajas>(QStringLiteral("fechaCajas"));
    ASSERT_TRUE(test::waitUntil([&] { return cajas->dia()->edit()->hasFocus(); }));
    // The day box opens with its text selected, so "07" replaces "05" while month and year keep
    // the initial 2024-03.
    QTest::keyClicks(cajas->dia()->edit(), QStringLiteral("07"));
    EXPECT_EQ(cajas->dia()->text(), QStringLiteral("07"));
    boton(&v.window, QStringLiteral("Aceptar"))->click();
    EXPECT_EQ(QCoro::waitFor(task), std::optional<QString>(QStringLiteral("2024-03-07")));
}

TEST_F(Dialogos, pedirFechaCanceladoNoDaNada) {
    auto task = pedirFecha(&v.window, QStringLiteral("2020-01-01"), QStringLiteral("2024-03-05"),
                           QStringLiteral("2024-03-14"), QStringLiteral("Fecha"));
    boton(&v.window, QStringLiteral("Cancelar"))->click();
    EXPECT_EQ(QCoro::waitFor(task), std::nullopt);
}

TEST_F(Dialogos, pedirPeriodoExigeDesdeAntesDeHasta) {
    // Both boxes start on 2024-03-01, and equal dates are accepted even though the message says
    // "antes".
    auto task = pedirPeriodo(&v.window, QStringLiteral("2024-03-01"), QStringLiteral("2024-01-01"),
                             QStringLiteral("2024-03-01"), QStringLiteral("2024-03-14"));
    auto* aceptar = boton(&v.window, QStringLiteral("Aceptar"));
    auto* error = v.find<QLabel>(QStringLiteral("periodoError"));
    auto* desde = v.find<FechaCajas>(QStringLiteral("desde"));
    // The same date in both is a valid period.
    EXPECT_TRUE(aceptar->isEnabled());
    EXPECT_FALSE(error->isVisible());
    // Desde becomes 2/3/2024, after hasta 1/3/2024, so Aceptar turns off and the error shows.
    desde->dia()->setText(QStringLiteral("02"));
    EXPECT_FALSE(aceptar->isEnabled());
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("\"Desde\" debe ser antes de \"Hasta\"."));
    desde->dia()->setText(QStringLiteral("01"));
    // Desde becomes 1/2/2024, before hasta, so Aceptar turns back on. The result is the (desde,
    // hasta) pair in yyyy-MM-dd.
    desde->mes()->setText(QStringLiteral("02"));
    EXPECT_TRUE(aceptar->isEnabled());
    aceptar->click();
    EXPECT_EQ(QCoro::waitFor(task), (std::optional<std::pair<QString, QString>>(
                                        {QStringLiteral("2024-02-01"), QStringLiteral("2024-03-01")})));
}

TEST_F(Dialogos, fechaCampoMuestraHoyOLaFechaLarga) {
    // The date treated as today is shown as "hoy". Any other date is shown as day, short month and
    // year.
    FechaCampo hoy(QStringLiteral("2024-03-14"), QStringLiteral("Fecha"));
    EXPECT_EQ(hoy.text(), QStringLiteral("Fecha: hoy"));
    FechaCampo otra(QStringLiteral("2024-03-05"), QStringLiteral("Fecha"));
    EXPECT_EQ(otra.text(), QStringLiteral("Fecha: 5 mar 2024"));
}

TEST_F(Dialogos, fechaCampoPideLaFechaHastaHoy) {
    auto* campo = new FechaCampo(QStringLiteral("2024-03-05"), QStringLiteral("Fecha del pago"));
    v.window.layout()->addWidget(campo);
    QString elegida;
    QObject::connect(campo, &FechaCampo::changed, [&](const QString& f) { elegida = f; });
    // The click opens the same calendar dialog, limited from 1/1/2020 up to today and titled with
    // the field's label.
    campo->click();
    auto* cal = v.find<QCalendarWidget>(QStringLiteral("calendario"));
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(cal->maximumDate(), QDate(2024, 3, 14));
    EXPECT_EQ(v.find<QLabel>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Fecha del pago"));
    emit cal->clicked(QDate(2024, 3, 14));
    boton(&v.window, QStringLiteral("Aceptar"))->click();
    // changed arrives only after the dialog finishes, so the test waits for it before checking the
    // label.
    ASSERT_TRUE(test::waitUntil([&] { return !elegida.isEmpty(); }));
    EXPECT_EQ(elegida, QStringLiteral("2024-03-14"));
    EXPECT_EQ(campo->text(), QStringLiteral("Fecha del pago: hoy"));
}

} // namespace

TAMAREL_KIT_TEST_MAIN()
