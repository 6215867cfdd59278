// The owner's main road against the demo business over loopback: sign in, find a client, open one
// of its credits, register an office payment, and see it in the statement and in a collector's pull.
#include "support/async_test.h"
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "../cobro_fixture.h"
#include "camino_fixture.h"
#include "data/store/local_db.h"
#include "data/store/repository.h"
#include "data/sync/sync_service.h"
#include "platform/secure_storage_memory.h"
#include "rutas.h"
#include "ui/kit/format.h"
#include "ui/kit/pesos_field.h"
#include "ui/login_screen.h"
#include "ui/owner/cliente_detalle_screen.h"
#include "ui/owner/clientes_screen.h"
#include "ui/owner/credito_admin_screen.h"
#include "ui/owner/owner_comun.h"
#include "ui/owner/owner_shell.h"

using namespace tamarel;
using namespace tamarel::test;

namespace {

class CaminoDueno : public CaminoTest {
protected:
    void SetUp() override {
        // The afternoon clock is fixed before the base setup builds the window.
        fijarTarde();
        CaminoTest::SetUp();
    }
    // Searches only the top screen of the navigator, so widgets left on screens beneath it are
    // never matched; null when nothing is open.
    template <class T = QWidget> T* enTope(const char* nombre) const {
        return nav->top() ? nav->top()->findChild<T*>(QString::fromLatin1(nombre)) : nullptr;
    }
    // Null both when nothing is open and when the top screen is of another type, which lets the
    // waits test which screen is showing.
    template <class T> T* tope() const { return qobject_cast<T*>(nav->top()); }
};

TEST_F(CaminoDueno, AnOfficePaymentLowersTheStatementByItsAmountAndReachesTheCollector) {
    // A second client with its own in-memory storage keeps the collector's session apart from the
    // owner's.
    ApiClient calle(std::make_shared<platform::MemorySecureStorage>(), server.baseUrlQ());
    test::runTask(calle.login(QStringLiteral("cobrador"), QStringLiteral("demo1234")));
    // A full pull from 0 returns the server's cursor in "hasta"; pulling from that cursor later
    // returns only what changed after this point.
    const std::int64_t cursor =
        test::runTask(calle.get(QStringLiteral("/sync?desde=0")))["hasta"].get<std::int64_t>();

    nav->open(new LoginScreen);
    enTope<TextField>("usuario")->setText(QStringLiteral("dueno"));
    enTope<TextField>("clave")->setText(QStringLiteral("demo1234"));
    // Sign-in goes through the login screen's own fields and button, not through the API.
    QTest::mouseClick(enTope<QPushButton>("entrar"), Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return tope<OwnerShell>() != nullptr; }));

    QTest::mouseClick(enTope<QAbstractButton>("destino-2"), Qt::LeftButton);
    ASSERT_TRUE(esperarQue([this] { return enTope<ClientesScreen>("clientesScreen") != nullptr; }));
    auto* buscar = enTope<TextField>("buscarClientes");
    buscar->setText(QStringLiteral("restrepo"));
    QTest::keyClick(buscar->edit(), Qt::Key_Return);
    // Waiting for c-02 present and c-01 absent proves the search was applied, not only that the
    // first unfiltered list loaded.
    ASSERT_TRUE(esperarQue([this] {
        return filaDe(nav->top(), "clientes", QStringLiteral("c-02")).isValid() &&
               !filaDe(nav->top(), "clientes", QStringLiteral("c-01")).isValid();
    }));
    tocarFila(nav->top(), "clientes", QStringLiteral("c-02"));
    ASSERT_TRUE(esperarQue([this] {
        return tope<ClienteDetalleScreen>() &&
               filaDe(nav->top(), "creditos", QStringLiteral("k-02")).isValid();
    }));
    tocarFila(nav->top(), "creditos", QStringLiteral("k-02"));
    ASSERT_TRUE(
        esperarQue([this] { return tope<CreditoAdminScreen>() && tope<CreditoAdminScreen>()->credito(); }));

    CreditoAdminScreen* credito = tope<CreditoAdminScreen>();
    const std::int64_t antes = (*credito->credito())["estadoCuenta"]["balance"].get<std::int64_t>();
    // The balance must exceed 25000 so the office payment lowers it by its full amount.
    ASSERT_GT(antes, 25000);
    QTest::mouseClick(enTope<QPushButton>("pagoOficina"), Qt::LeftButton);
    PesosField* monto = nullptr;
    // The amount field sits in a dialog, found through the window rather than the top screen.
    ASSERT_TRUE(
        esperarQue([&] { return (monto = ventana->findChild<PesosField*>(QStringLiteral("monto"))); }));
    monto->setText(QStringLiteral("25000"));
    auto* registrar = ventana->findChild<QPushButton*>(QStringLiteral("registrar"));
    QTest::mouseClick(registrar, Qt::LeftButton);
    // The wait only detects a change; the exact amount (antes − 25000) is asserted afterwards so a
    // wrong value fails with its number.
    ASSERT_TRUE(esperarQue(
        [&] { return credito->credito() && (*credito->credito())["estadoCuenta"]["balance"] != antes; }));
    EXPECT_EQ((*credito->credito())["estadoCuenta"]["balance"].get<std::int64_t>(), antes - 25000);
    EXPECT_EQ(credito->findChild<QLabel*>(QStringLiteral("saldo"))->text(), pesos(antes - 25000));

    // Pulling from the earlier cursor, the office payment is the single payment that changed
    // since.
    const Json pull = test::runTask(calle.get(QStringLiteral("/sync?desde=") + QString::number(cursor)));
    const auto pagos = pull["pagos"];
    ASSERT_EQ(pagos.size(), 1u);
    EXPECT_EQ(pagos[0]["credito_id"], "k-02");
    EXPECT_EQ(pagos[0]["monto"], 25000);
    EXPECT_EQ(pagos[0]["fecha"], "2026-03-10");
    // The pulled payment is the same record as the last payment on the owner's credit, matched by
    // id.
    EXPECT_EQ(pagos[0]["id"], (*credito->credito())["pagos"].back()["id"]);
}

TEST_F(CaminoDueno, TheCollectorsSyncAppliesTheDemoBusinessAndSeesTheOwnersChanges) {
    // Runs a scalar SQL query on the database's own thread and returns its first column as an int.
    auto filas = [this](const char* sql) {
        return test::runTask(
            s->db->run([q = std::string(sql)](SQLite::Database& db) { return db.execAndGet(q).getInt(); }));
    };
    s->usuario = test::runTask(s->api->login(QStringLiteral("cobrador"), QStringLiteral("demo1234")));
    test::runTask(s->db->setMeta("usuario_id", "u-cobrador"));
    test::runTask(s->sync->sync());
    ASSERT_EQ(s->sync->state(), SyncState::idle) << s->sync->lastError().value_or(QString()).toStdString();
    // The collector's route holds eight clients, each with its credit.
    EXPECT_EQ(filas("SELECT COUNT(*) FROM clientes"), 8);
    EXPECT_EQ(filas("SELECT COUNT(*) FROM creditos"), 8);
    // Credit k-06 arrives with exactly one adjustment.
    EXPECT_EQ(filas("SELECT COUNT(*) FROM ajustes WHERE credito_id = 'k-06'"), 1);
    // Both sides run the same engine: every balance agrees to the peso.
    s->repo = std::make_unique<Repository>(
        *s->db, [] { return QDateTime(QDate(2026, 3, 10), QTime(16, 0), Qt::UTC); });
    // For each of the eight credits, the balance the local repository computes must equal the
    // server's, read under the business mutex.
    for (const char* k : {"k-01", "k-02", "k-03", "k-04", "k-05", "k-06", "k-07", "k-08"}) {
        std::int64_t servidor = 0;
        {
            std::lock_guard lock(negocio->mutex);
            servidor = negocio->estado(k).balance;
        }
        EXPECT_EQ(test::runTask(s->repo->saldo(k)), servidor) << k;
    }

    ApiClient oficina(std::make_shared<platform::MemorySecureStorage>(), server.baseUrlQ());
    test::runTask(oficina.login(QStringLiteral("dueno"), QStringLiteral("demo1234")));
    // The owner deletes payment k-02-p1 and moves client c-10 to route r-centro through the API,
    // then the collector syncs: the deleted payment is gone locally and credit k-10 has arrived.
    test::runTask(oficina.post(QStringLiteral("/pagos/k-02-p1/eliminar"), Json::object()));
    test::runTask(oficina.post(QStringLiteral("/clientes/mover"),
                               Json{{"ids", Json::array({"c-10"})}, {"rutaId", "r-centro"}}));
    test::runTask(s->sync->sync());
    ASSERT_EQ(s->sync->state(), SyncState::idle) << s->sync->lastError().value_or(QString()).toStdString();
    EXPECT_EQ(filas("SELECT COUNT(*) FROM pagos WHERE id = 'k-02-p1'"), 0);
    EXPECT_EQ(filas("SELECT COUNT(*) FROM creditos WHERE id = 'k-10'"), 1);
}

} // namespace
