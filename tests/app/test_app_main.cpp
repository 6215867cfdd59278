/*
 * Drives appMain end to end on a plain QWidget standing in for the host window. The first test
 * starts from an emptied app-data folder and in-memory secure storage, then checks the Services
 * singleton, theme, title, the navigator holding the sign-in screen, the filled link and screen
 * slots, the rebuild on switching to thousands, the theme switch, and that a load failing with an
 * expired session leads back to sign-in. The second test reuses the Services instance if one
 * exists in the process and starts appMain again with a process control that records exit codes
 * instead of ending the run.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QWidget>
#include <qcorotask.h>
#include <vector>

#include "app_main.h"
#include "arranque.h"
#include "errors.h"
#include "platform/platform.h"
#include "platform/secure_storage.h"
#include "platform/secure_storage_memory.h"
#include "services.h"
#include "support/async_test.h"
#include "tamarel_app.h"
#include "ui/cobrador/home_screen.h"
#include "ui/cobrador/pantallas_cobro.h"
#include "ui/enlaces.h"
#include "ui/kit/async_view.h"
#include "ui/kit/kit_test.h"
#include "ui/kit/navigator.h"
#include "ui/kit/theme.h"
#include "ui/login_screen.h"
#include "ui/owner/owner_shell.h"

using namespace tamarel;

namespace {

// A first start on a new machine: empty secure storage, new store.
TEST(AppMain, AFirstStartShowsTheSignInInTheLightThemeWithValuesInPesos) {
    QStandardPaths::setTestModeEnabled(true);
    // Test mode points AppDataLocation at a test-only folder, so removing it gives a first start
    // without touching the user's real data; it must be enabled before the path is read.
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    platform::installSecureStorage(std::make_shared<platform::MemorySecureStorage>());

    QWidget ventana;
    EXPECT_EQ(Services::instance(), nullptr);
    // The checks below assume the whole appMain task has run by the time runTask returns.
    test::runTask(appMain(&ventana, {}));

    Services* services = Services::instance();
    ASSERT_NE(services, nullptr);
    EXPECT_FALSE(services->usuario);
    EXPECT_EQ(services->tema.value(), ThemeMode::Light);
    EXPECT_FALSE(services->miles.value());
    EXPECT_EQ(Theme::instance().mode(), ThemeMode::Light);
    EXPECT_EQ(ventana.windowTitle(), "Tamarel");

    auto* raiz = ventana.findChild<TamarelApp*>();
    ASSERT_NE(raiz, nullptr);
    ASSERT_NE(raiz->navigator(), nullptr);
    // The global navigator key must point at the same navigator the root view owns, since screens
    // reach navigation through it.
    EXPECT_EQ(navegadorKey.data(), raiz->navigator());
    EXPECT_EQ(raiz->navigator()->depth(), 1);
    EXPECT_NE(qobject_cast<LoginScreen*>(raiz->navigator()->first()), nullptr);

    // The entry filled every slot through which the screens reach one another.
    const Enlaces& e = enlaces();
    EXPECT_TRUE(e.espacioCobro && e.espacioDueno && e.ingreso && e.seccionExportar);
    const PantallasCobro& p = pantallasCobro();
    const std::pair<const char*, bool> ranuras[] = {
        {"pendientes", bool(p.pendientes)},
        {"miCaja", bool(p.miCaja)},
        {"soporte", bool(p.soporte)},
        {"perfil", bool(p.perfil)},
        {"clienteNuevo", bool(p.clienteNuevo)},
        {"elegirCliente", bool(p.elegirCliente)},
        {"gasto", bool(p.gasto)},
        {"prestar", bool(p.prestar)},
    };
    for (const auto& [nombre, llena] : ranuras)
        EXPECT_TRUE(llena) << nombre;
    // Counts bytes: with 8 listed slots the struct must be 8 * sizeof(std::function<Screen*()>),
    // so a slot added to PantallasCobro without a row here stops the build.
    static_assert(sizeof(PantallasCobro) == std::size(ranuras) * sizeof(std::function<Screen*()>),
                  "a new slot is checked here too");
    std::unique_ptr<Screen> dueno(e.espacioDueno());
    EXPECT_NE(qobject_cast<OwnerShell*>(dueno.get()), nullptr);
    std::unique_ptr<Screen> ingreso(e.ingreso(QStringLiteral("Aviso")));
    EXPECT_NE(qobject_cast<LoginScreen*>(ingreso.get()), nullptr);

    // Switching to thousands rebuilds every open screen.
    Screen* primera = raiz->navigator()->first();
    // A screen's clave changes when it is rebuilt, so comparing before and after shows the switch
    // to thousands rebuilt the first screen.
    const int clave = primera->clave();
    test::runTask(services->cambiarMiles(true));
    EXPECT_NE(primera->clave(), clave);
    // Back to pesos so the later steps run with the default display.
    test::runTask(services->cambiarMiles(false));

    // The root view follows the theme notifier.
    test::runTask(services->cambiarTema(ThemeMode::Dark));
    EXPECT_EQ(Theme::instance().mode(), ThemeMode::Dark);

    // A restored collector session opens the collector home.
    std::unique_ptr<Screen> cobrador(pantallasDelPrograma().cobrador());
    EXPECT_NE(qobject_cast<HomeScreen*>(cobrador.get()), nullptr);

    // A page whose load found the session expired leads to the sign-in, which says why.
    services->usuario = SessionUser{};
    auto* pagina = new Screen;
    auto* vista =
        new AsyncView<int>([]() -> QCoro::Task<int> { throw SessionExpiredException(); },
                           [](QWidget*, const int&, AsyncView<int>::Recargar) { return new QWidget; });
    pagina->body()->addWidget(vista);
    raiz->navigator()->open(pagina);
    // The window must be shown because the wait below requires the retry button to be visible, not
    // just created.
    ventana.show();
    // The error page is made when the load fails.
    QPushButton* boton = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        boton = vista->findChild<QPushButton*>(QStringLiteral("asyncRetry"));
        return boton && boton->isVisible();
    }));
    // For a session-expired failure the retry button leads to sign-in instead of retrying the
    // load.
    EXPECT_EQ(boton->text(), QStringLiteral("Iniciar sesión"));
    boton->click();
    ASSERT_TRUE(
        test::waitUntil([&] { return qobject_cast<LoginScreen*>(raiz->navigator()->top()) != nullptr; }));
    // Depth 1 means sign-in replaced the whole stack, including the page that failed, rather than
    // being pushed on top.
    EXPECT_EQ(raiz->navigator()->depth(), 1);
    EXPECT_FALSE(services->usuario);
    bool dice = false;
    for (QLabel* l : raiz->navigator()->top()->findChildren<QLabel*>())
        dice = dice || l->text() == QStringLiteral("La sesión venció. Inicie sesión de nuevo.");
    EXPECT_TRUE(dice);
}

// Records every exit code instead of ending the process, and refuses to start programs, so a
// second start can be observed inside the test run.
class SalidaAnotada : public platform::ProcessControl {
public:
    explicit SalidaAnotada(std::vector<int>* salidas) : _salidas(salidas) {}
    bool startProgram(QString, QStringList) override { return false; }
    void exitProgram(int code) override { _salidas->push_back(code); }

private:
    std::vector<int>* _salidas;
};

// A second start on the data folder of the running program brings that one forward and ends.
TEST(AppMain, ASecondStartOnTheSameDataFolderShowsTheRunningWindowAndEnds) {
    QStandardPaths::setTestModeEnabled(true);
    platform::installSecureStorage(std::make_shared<platform::MemorySecureStorage>());
    QWidget primera;
    // Tests share one process, so Services may already exist from the first test; it is created
    // here only when this test runs alone.
    if (!Services::instance())
        test::runTask(appMain(&primera, {}));
    Services* corriendo = Services::instance();
    ASSERT_NE(corriendo, nullptr);
    // The running program answers once its first screen is on view.
    primera.show();

    std::vector<int> salidas;
    // Installed before the second appMain so its exit is recorded; resetToDefaults afterwards
    // keeps it from leaking into later tests.
    platform::installProcessControl(std::make_unique<SalidaAnotada>(&salidas));
    QWidget segunda;
    test::runTask(appMain(&segunda, {}));
    platform::resetToDefaults();
    // Exactly one exit, with code 0: the second start ended without error and did nothing more.
    EXPECT_EQ(salidas, std::vector<int>{0});
    EXPECT_EQ(Services::instance(), corriendo) << "the store was not opened a second time";
    EXPECT_EQ(segunda.findChild<TamarelApp*>(), nullptr);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Animations are off so screen changes finish at once and the waits do not depend on
    // transition timing.
    Theme::setAnimationsEnabled(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
