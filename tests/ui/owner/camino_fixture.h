#pragma once

#include "support/async_test.h"
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

#include "../cobro_fixture.h"
#include "platform/secure_storage_memory.h"
#include "rutas.h"
#include "services.h"
#include "servidor_local/servidor_local.h"
#include "ui/kit/hoy.h"
#include "ui/kit/navigator.h"
#include "ui/owner/owner_comun.h"
#include "ui/owner/reloj_dueno.h"

// The owner's roads end to end: the demo business on 2026-03-10 over loopback, a fresh registry
// (not signed in) against it and a main window with the navigator.
namespace tamarel::test {

class CaminoTest : public ::testing::Test {
protected:
    void SetUp() override {
        uiApp();
        fijarHoy(QDate(2026, 3, 10));
        ASSERT_TRUE(dir.isValid());
        devserver::NegocioOptions options;
        options.hoy = "2026-03-10";
        negocio = devserver::abrirNegocio(server, options);
        Services::Config config;
        config.dbFolder = dir.path();
        config.baseUrl = server.baseUrlQ();
        config.storage = std::make_shared<platform::MemorySecureStorage>();
        s = test::runTask(Services::init(config));
        ponerEnlacesDelPrograma();
        ventana = std::make_unique<QWidget>();
        ventana->resize(1000, altoVentana);
        auto* col = new QVBoxLayout(ventana.get());
        col->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(ventana.get());
        col->addWidget(nav);
        navegadorKey = nav;
        ventana->show();
    }
    void TearDown() override {
        ventana.reset();
        owner::fijarAhora({});
    }

    // The owner's clock at 16:00 of the day, for roads that stamp times.
    static void fijarTarde() {
        owner::fijarAhora([] { return QDateTime(QDate(2026, 3, 10), QTime(16, 0), Qt::UTC); });
    }

    int altoVentana = 800;
    QTemporaryDir dir;
    FakeServer server;
    std::shared_ptr<devserver::Negocio> negocio;
    Services* s = nullptr;
    std::unique_ptr<QWidget> ventana;
    Navigator* nav = nullptr;
};

} // namespace tamarel::test
