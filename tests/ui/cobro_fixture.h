#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <qcorofuture.h>
#include <qcorotask.h>

#include "arranque.h"
#include "data/store/local_db.h"
#include "data/store/repository.h"
#include "data/sync/sync_service.h"
#include "platform/secure_storage_memory.h"
#include "services.h"
#include "servidor_local/servidor_local.h"
#include "support/async_test.h"
#include "support/dia_demo.h"
#include "ui/kit/hoy.h"
#include "ui/kit/lista.h"
#include "ui/kit/navigator.h"
#include "ui/kit/screen.h"
#include "ui/kit/theme.h"

// A collector's day on the offscreen platform: the fake server with the demo day, a fresh
// registry over a temporary folder, a main window with the navigator, and a fixed clock.
namespace tamarel::test {

inline constexpr const char* kHoy = "2026-03-10";
// 10:00 in Bogotá.
inline QDateTime ahoraFijo() {
    return QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC);
}

inline QApplication& uiApp() {
    static int argc = 1;
    static char name[] = "tamarel-ui-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        Theme::install(*a);
        Theme::setAnimationsEnabled(false);
        return a;
    }();
    return *app;
}

// The row with `clave` in the kit's list `l` (invalid while it is not listed).
inline QModelIndex filaDe(const Lista* l, const QString& clave) {
    QAbstractItemModel* m = l ? l->model() : nullptr;
    for (int i = 0; m && i < m->rowCount(); ++i)
        if (m->index(i, 0).data(RolLista::clave).toString() == clave)
            return m->index(i, 0);
    return {};
}

// The row with `clave` in the kit's list named `lista` under `raiz` (invalid while it is not listed).
inline QModelIndex filaDe(QWidget* raiz, const char* lista, const QString& clave) {
    auto* l = raiz ? raiz->findChild<Lista*>(QString::fromLatin1(lista)) : nullptr;
    return l && l->isVisibleTo(raiz) ? filaDe(l, clave) : QModelIndex();
}

// The row a listed index shows.
inline FilaLista pintada(const QModelIndex& fila) {
    return fila.data(RolLista::fila).value<FilaLista>();
}

// Clicks a row of the kit's list as a person would: on the row, or on its own action.
inline void tocarFila(QWidget* raiz, const char* lista, const QString& clave, bool enSuAccion = false) {
    const QModelIndex fila = filaDe(raiz, lista, clave);
    ASSERT_TRUE(fila.isValid()) << lista << " " << clave.toStdString();
    auto* l = raiz->findChild<Lista*>(QString::fromLatin1(lista));
    l->scrollTo(fila);
    const QRect donde = enSuAccion ? l->rectAccion(fila) : l->visualRect(fila);
    ASSERT_FALSE(donde.isEmpty());
    // Left of the row's end, so that a tap on the row never lands on its action.
    const QPoint punto =
        enSuAccion ? donde.center() : QPoint(donde.left() + donde.width() / 4, donde.center().y());
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, punto);
}

// The row of one credit in the home's list (invalid while it is not listed).
inline QModelIndex filaCredito(QWidget* home, const std::string& creditoId) {
    return filaDe(home->findChild<Lista*>(QStringLiteral("creditos")), QString::fromStdString(creditoId));
}

// Clicks a listed credit's row as a person would.
inline void tocarCredito(QWidget* home, const std::string& creditoId) {
    auto* lista = home->findChild<Lista*>(QStringLiteral("creditos"));
    const QModelIndex fila = filaCredito(home, creditoId);
    ASSERT_TRUE(fila.isValid()) << creditoId;
    lista->scrollTo(fila);
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualRect(fila).center());
}

// Turns the event loop until `cond` holds or `ms` pass; gives whether it held. The default limit is
// only reached when something is wrong, and is long enough for a machine loaded by other builds.
template <class F> bool esperarQue(F cond, int ms = 30000) {
    QDeadlineTimer fin(ms);
    while (!cond()) {
        if (fin.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Waits for a page's loader to end in its error; gives the error's text, or nothing when it never does.
inline std::optional<QString> errorDeCarga(QWidget* pagina) {
    QLabel* error = nullptr;
    const bool visto = esperarQue([&] {
        error = pagina->findChild<QLabel*>(QStringLiteral("asyncError"));
        return error && error->isVisible();
    });
    return visto ? std::optional(error->text()) : std::nullopt;
}

// Lets the event loop run `n` turns, so that continuations queued for the next turn have run.
inline void vueltas(int n = 10) {
    for (int i = 0; i < n; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The memory store, which can be made to refuse writes (a locked or full keychain).
class AlmacenDePrueba : public platform::MemorySecureStorage {
public:
    bool rechazarEscrituras = false;
    QCoro::Task<> write(QString key, QString value) override {
        if (rechazarEscrituras)
            throw std::runtime_error("almacén cerrado");
        entries.insert(key, value);
        co_return;
    }
};

class CobroTest : public ::testing::Test {
protected:
    void SetUp() override {
        uiApp();
        fijarHoy(QDate::fromString(QString::fromLatin1(kHoy), Qt::ISODate));
        ASSERT_TRUE(dir.isValid());
        server = std::make_unique<FakeServer>();
        demo = std::make_unique<DiaDemo>(*server, DiaDemoOptions{kHoy});
        storage = std::make_shared<AlmacenDePrueba>();
        Services::Config config;
        config.dbFolder = dir.path();
        config.baseUrl = server->baseUrlQ();
        config.storage = storage;
        s = test::runTask(Services::init(config));
        ponerEnlacesDelPrograma();
        s->repo = std::make_unique<Repository>(*s->db, [] { return ahoraFijo(); });

        ventana = std::make_unique<QWidget>();
        ventana->resize(420, 860);
        auto* col = new QVBoxLayout(ventana.get());
        col->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(ventana.get());
        col->addWidget(nav);
        navegadorKey = nav;
        ventana->show();
    }

    void TearDown() override {
        s->sync->stopPeriodic();
        EXPECT_TRUE(esperarQue([this] { return !s->sync->running(); })) << "a sync run outlived the test";
        ventana.reset();
        // The registry lives on, as in the program; it only loses its server.
    }

    // Signs in through the client alone, as a restored session would be.
    void sesionCobrador() {
        s->usuario = test::runTask(
            s->api->login(QString::fromLatin1(DiaDemo::kCobrador), QString::fromLatin1(DiaDemo::kClave)));
        test::runTask(s->db->setMeta("usuario_id", DiaDemo::kCobradorId));
    }

    // Brings the store in step with the server.
    void sincronizar() { test::runTask(s->sync->sync()); }

    // The collector signed in on a synced day, with no periodic sync to move it under the test.
    void diaSincronizado() {
        sesionCobrador();
        sincronizar();
        s->sync->stopPeriodic();
    }

    template <class T = QWidget> T* buscar(const char* nombre) const {
        return ventana->findChild<T*>(QString::fromLatin1(nombre));
    }
    template <class T = QWidget> T* buscarEnTope(const char* nombre) const {
        Screen* top = nav->top();
        return top ? top->findChild<T*>(QString::fromLatin1(nombre)) : nullptr;
    }

    QTemporaryDir dir;
    std::unique_ptr<FakeServer> server;
    std::unique_ptr<DiaDemo> demo;
    std::shared_ptr<AlmacenDePrueba> storage;
    Services* s = nullptr;
    std::unique_ptr<QWidget> ventana;
    Navigator* nav = nullptr;
};

} // namespace tamarel::test
