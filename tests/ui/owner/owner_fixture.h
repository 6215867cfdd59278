#pragma once

#include "support/async_test.h"
#include "support/tinta.h"
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#include "../cobro_fixture.h"
#include "platform/secure_storage_memory.h"
#include "services.h"
#include "servidor_local/servidor_local.h"
#include "ui/kit/hoy.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlays.h"
#include "ui/kit/text_field.h"
#include "ui/owner/owner_comun.h"
#include "ui/owner/reloj_dueno.h"

// The owner console on the offscreen platform: a fake server whose routes each test sets, a fresh
// registry signed in as the owner, a main window with the navigator and a fixed day.
namespace tamarel::test {

using Json = nlohmann::ordered_json;

class OwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        uiApp();
        fijarHoy(QDate(2026, 3, 10));
        owner::fijarAhora([] { return QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC); });
        ASSERT_TRUE(dir.isValid());
        server = std::make_unique<FakeServer>();
        server->addUser(FakeUser{"u-dueno", "n-1", "dueno", "dueno", "clave-dueno"});
        server->addUser(FakeUser{"u-cobrador", "n-1", "cobrador", "cobrador", "clave-cobrador"});
        server->addUser(FakeUser{"u-otro", "n-1", "socio", "socio", "clave-socio"});
        Services::Config config;
        config.dbFolder = dir.path();
        config.baseUrl = server->baseUrlQ();
        config.storage = std::make_shared<platform::MemorySecureStorage>();
        s = test::runTask(Services::init(config));
        entrarComo("dueno");
        ventana = std::make_unique<QWidget>();
        ventana->resize(900, 800);
        auto* col = new QVBoxLayout(ventana.get());
        col->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(ventana.get());
        col->addWidget(nav);
        navegadorKey = nav;
        ventana->show();
    }

    void TearDown() override {
        soltar();
        ventana.reset();
        // Routes of derived fixtures read their members: the server stops before those go.
        server.reset();
        owner::fijarAhora({});
    }

    void entrarComo(const std::string& usuario) {
        s->usuario = test::runTask(
            s->api->login(QString::fromStdString(usuario), QString::fromStdString("clave-" + usuario)));
    }

    // Routes answering `reply` and counting nothing else: the recorded requests tell what was sent.
    void responder(const std::string& method, const std::string& pattern, Json reply, int status = 200) {
        server->route(method, pattern,
                      [reply, status](const Request&) { return Response::json(reply, status); });
    }

    // A route that holds its reply until `soltar` is called (or 60 s pass, longer than any wait of
    // a test on a loaded machine), so that a test can look at a screen while its request is
    // unanswered.
    void retener(const std::string& method, const std::string& pattern, Response reply) {
        server->route(method, pattern, [this, reply](const Request&) {
            for (int i = 0; i < 6000 && !_suelto; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return reply;
        });
    }
    void soltar() { _suelto = true; }

    // The panel on top of the window, if one is open.
    ModalPanel* panel() const {
        const auto panels = ventana->findChildren<ModalPanel*>();
        for (ModalPanel* p : panels)
            if (p->isVisible())
                return p;
        return nullptr;
    }
    template <class T = QWidget> T* enPanel(const char* nombre) const {
        ModalPanel* p = panel();
        return p ? p->findChild<T*>(QString::fromLatin1(nombre)) : nullptr;
    }
    void clic(QAbstractButton* b) {
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Triggers the menu entry whose text is `texto`; gives whether there was one.
    static bool elegir(QMenu* menu, const QString& texto) {
        for (QAction* a : menu->actions())
            if (a->text() == texto) {
                a->trigger();
                return true;
            }
        return false;
    }
    static QStringList entradas(QMenu* menu) {
        QStringList t;
        for (QAction* a : menu->actions())
            t << a->text();
        return t;
    }
    // The snack bars' texts shown so far.
    QStringList snacks() const {
        QStringList t;
        for (QWidget* w : ventana->findChildren<QWidget*>())
            if (w->property("kitRole").toString() == QLatin1String("snack"))
                for (QLabel* l : w->findChildren<QLabel*>())
                    t << l->text();
        return t;
    }

    QTemporaryDir dir;
    std::unique_ptr<FakeServer> server;
    Services* s = nullptr;
    std::unique_ptr<QWidget> ventana;
    Navigator* nav = nullptr;

private:
    std::atomic<bool> _suelto = false;
};

} // namespace tamarel::test
