// The day's money against the demo business over loopback: a collector registers a payment and an
// expense and syncs; the owner finds both in that collector's cash box, hands over base, counts
// and closes the day, and the capital page shows the collector's money.
#include "support/async_test.h"
#include <QAbstractItemView>
#include <QLabel>
#include <QVBoxLayout>

#include "../cobro_fixture.h"
#include "camino_fixture.h"
#include "data/store/repository.h"
#include "data/sync/sync_service.h"
#include "platform/secure_storage_memory.h"
#include "rutas.h"
#include "ui/kit/format.h"
#include "ui/kit/lista.h"
#include "ui/kit/overlays.h"
#include "ui/kit/pesos_field.h"
#include "ui/owner/caja_screen.h"
#include "ui/owner/capital_screen.h"
#include "ui/owner/owner_comun.h"

using namespace tamarel;
using namespace tamarel::test;

namespace {

class CaminoCaja : public CaminoTest {
protected:
    // The fixture's fields are set before CaminoTest::SetUp runs, so they are already in place
    // whenever the base setup reads them: values not in thousands, the afternoon clock from
    // fijarTarde, and a window 900 high.
    void SetUp() override {
        valoresEnMiles = false;
        fijarTarde();
        altoVentana = 900;
        CaminoTest::SetUp();
    }
    // Searches the whole window, not only the current screen, so it also finds panels opened over
    // the box; it returns null while the widget is absent, and the esperarQue loops below poll on
    // exactly that.
    template <class T = QWidget> T* en(const char* nombre) const {
        return ventana->findChild<T*>(QString::fromLatin1(nombre));
    }
    // The movement of the shown day that refers to `referencia`, or null.
    static const Json* movimientoDe(const CajaScreen* c, const std::string& referencia) {
        // Until the screen's asynchronous load arrives there is no box, so callers poll this
        // inside esperarQue instead of checking once.
        if (!c->caja())
            return nullptr;
        for (const Json& m : (*c->caja())["movimientos"])
            if (m["referencia_id"] == referencia)
                return &m;
        return nullptr;
    }
};

TEST_F(CaminoCaja, TheCollectorsDayReachesTheOwnersBoxWhichHandsOverBaseAndClosesWithTheDifference) {
    // The collector's closing balance before the test moves money, so later checks are relative:
    // one 12000 payment less one 9000 expense should leave saldoAntes + 3000.
    std::int64_t saldoAntes = 0;
    {
        // Direct reads of the loopback business are taken under its mutex, the same lock every
        // direct read in these tests holds.
        std::lock_guard lock(negocio->mutex);
        saldoAntes = negocio->caja("u-cobrador", "2026-03-10")["saldoFinal"].get<std::int64_t>();
    }

    // The collector's road: a payment and an expense, then a sync.
    s->usuario = test::runTask(s->api->login(QStringLiteral("cobrador"), QStringLiteral("demo1234")));
    // The local database is told whose data it holds before the first sync runs.
    test::runTask(s->db->setMeta("usuario_id", "u-cobrador"));
    // The repository's clock is pinned to 16:00 UTC on 2026-03-10, so the payment and expense are
    // dated the same day as the box the owner opens.
    s->repo = std::make_unique<Repository>(
        *s->db, [] { return QDateTime(QDate(2026, 3, 10), QTime(16, 0), Qt::UTC); });
    // A first sync brings the demo business down before the repository records anything against
    // credit k-01; it must end idle.
    test::runTask(s->sync->sync());
    ASSERT_EQ(s->sync->state(), SyncState::idle);
    const std::string pago =
        test::runTask(s->repo->registrarPago("k-01", "2026-03-10", "efectivo", 12000, "u-cobrador"));
    const std::string gasto =
        test::runTask(s->repo->registrarGasto("Almuerzo", "2026-03-10", 9000, std::nullopt, "u-cobrador"));
    // The second sync uploads the payment and the expense; on failure the last error is printed
    // with the assertion.
    test::runTask(s->sync->sync());
    ASSERT_EQ(s->sync->state(), SyncState::idle) << s->sync->lastError().value_or(QString()).toStdString();

    // The owner opens that collector's box of the day.
    s->usuario = test::runTask(s->api->login(QStringLiteral("dueno"), QStringLiteral("demo1234")));
    // The box is opened for the collector's user id, not for the signed-in owner.
    auto* caja = new CajaScreen(QStringLiteral("u-cobrador"));
    nav->open(caja);
    ASSERT_TRUE(esperarQue([&] { return movimientoDe(caja, pago) && movimientoDe(caja, gasto); }));
    EXPECT_EQ((*movimientoDe(caja, pago))["tipo"], "cobro");
    EXPECT_EQ((*movimientoDe(caja, pago))["monto"], 12000);
    EXPECT_EQ((*movimientoDe(caja, gasto))["tipo"], "gasto");
    // Expenses are stored with a negative monto, so the day's balance is the plain sum of the
    // movements.
    EXPECT_EQ((*movimientoDe(caja, gasto))["monto"], -9000);
    EXPECT_EQ((*caja->caja())["saldoFinal"].get<std::int64_t>(), saldoAntes + 3000);
    auto* lista = caja->findChild<Lista*>(QStringLiteral("movimientos"));
    ASSERT_TRUE(lista);
    // The row is found by the movement's id in the list named "movimientos".
    const QModelIndex filaGastoCaja = filaDe(
        caja, "movimientos", QString::fromStdString((*movimientoDe(caja, gasto))["id"].get<std::string>()));
    ASSERT_TRUE(filaGastoCaja.isValid());
    // An expense is painted with U+2212, the minus sign, not an ASCII hyphen, before the formatted
    // amount.
    EXPECT_EQ(pintada(filaGastoCaja).valor, QStringLiteral("\u2212") + pesos(9000));

    // Hands over 100.000 of base.
    QTest::mouseClick(en<QPushButton>("nuevo-base"), Qt::LeftButton);
    // The amount field lives in a panel opened by the click, which is why en searches the whole
    // window.
    ASSERT_TRUE(esperarQue([&] { return en<PesosField>("monto") != nullptr; }));
    en<PesosField>("monto")->setText(QStringLiteral("100000"));
    QTest::mouseClick(en<QPushButton>("confirmar"), Qt::LeftButton);
    // Both conditions are awaited together: the balance rises by the base (3000 + 100000 = 103000)
    // and the close button is back after the reload.
    ASSERT_TRUE(esperarQue([&] {
        return caja->caja() && (*caja->caja())["saldoFinal"].get<std::int64_t>() == saldoAntes + 103000 &&
               en<QPushButton>("cerrarDia");
    }));

    // Counts 5.000 less than the box should hold and closes the day.
    const std::int64_t debe = saldoAntes + 103000;
    QTest::mouseClick(en<QPushButton>("cerrarDia"), Qt::LeftButton);
    ModalPanel* dialogo = nullptr;
    // The pointer is assigned inside the predicate so the dialog found by the wait is kept for the
    // steps after it.
    ASSERT_TRUE(esperarQue([&] { return (dialogo = en<ModalPanel>("cierreCaja")) != nullptr; }));
    // Counting debe − 5000 makes the expected difference counted − owed = −5000.
    dialogo->findChild<PesosField*>()->setText(QString::number(debe - 5000));
    QTest::mouseClick(dialogo->findChild<QPushButton*>(QStringLiteral("confirmarCierre")), Qt::LeftButton);
    ASSERT_TRUE(esperarQue([&] { return caja->caja() && (*caja->caja())["cierre"].is_object(); }));
    const Json cierre = (*caja->caja())["cierre"];
    EXPECT_EQ(cierre["diferencia"], -5000);
    EXPECT_EQ(cierre["contado"].get<std::int64_t>(), debe - 5000);
    EXPECT_EQ(cierre["cerrado_por"], "Rosa Elena Mejía");
    // The result label states the shortfall as a positive amount after "Faltaron".
    EXPECT_EQ(caja->findChild<QLabel*>(QStringLiteral("resultado"))->text(),
              QStringLiteral("Faltaron ") + pesos(5000));
    // Once the day is closed the screen drops the close button; the wait proves it disappears.
    EXPECT_TRUE(esperarQue([&] { return !en<QPushButton>("cerrarDia"); }))
        << "a closed day cannot be closed again";

    // The capital page shows the collector's expense and the day's collections.
    auto* capital = new CapitalScreen;
    nav->open(capital);
    ASSERT_TRUE(esperarQue([&] { return capital->datos().has_value(); }));
    bool conGasto = false;
    std::int64_t cobrosDelDia = 0;
    // The history holds both single movements (the expense, matched by note, amount and date) and
    // one "cobros" entry per day with that day's collections.
    for (const Json& m : (*capital->datos())["historial"]) {
        if (m["tipo"] == "gasto" && m["nota"] == "Almuerzo" && m["monto"] == -9000 &&
            m["fecha"] == "2026-03-10")
            conGasto = true;
        if (m["tipo"] == "cobros" && m["fecha"] == "2026-03-10")
            cobrosDelDia = m["monto"].get<std::int64_t>();
    }
    EXPECT_TRUE(conGasto);
    // At least 12000 rather than exactly, since other collections of the demo business may fall on
    // the same day.
    EXPECT_GE(cobrosDelDia, 12000);
    bool filaGasto = false;
    // Reads the first-column text of each row in the "historial" view, which is where the expense
    // is labelled "Gasto: Almuerzo".
    QAbstractItemModel* filas = capital->findChild<QAbstractItemView*>(QStringLiteral("historial"))->model();
    for (int i = 0; i < filas->rowCount(); ++i)
        filaGasto = filaGasto || filas->index(i, 0).data().toString() == QStringLiteral("Gasto: Almuerzo");
    EXPECT_TRUE(filaGasto);
}

} // namespace
