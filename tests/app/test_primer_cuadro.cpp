// The program's first frame: the host shows its window when the engine reports the first frame,
// so at that moment the view must already hold the first screen, laid out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QStandardPaths>
#include <QWidget>

#include "engine.h"
#include "platform/secure_storage.h"
#include "platform/secure_storage_memory.h"
#include "ui/kit/theme.h"
#include "ui/login_screen.h"

using namespace tamarel;

namespace {

// Records what the window holds when anything in it is painted for the first time: the window
// itself is not painted where an opaque screen covers it.
class PrimeraPintura : public QObject {
public:
    explicit PrimeraPintura(QWidget* ventana) : _ventana(ventana) {}
    bool pintada = false;
    bool conIngreso = false;
    QRect areaIngreso;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !pintada && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == _ventana) {
            pintada = true;
            QWidget* ventana = _ventana;
            if (auto* ingreso = ventana->findChild<LoginScreen*>()) {
                conIngreso = ingreso->isVisible();
                areaIngreso = QRect(ingreso->mapTo(ventana, QPoint(0, 0)), ingreso->size());
            }
        }
        return false;
    }

private:
    QWidget* _ventana;
};

TEST(PrimerCuadro, LaVentanaSePintaPorPrimeraVezConLaPantallaDeIngreso) {
    QStandardPaths::setTestModeEnabled(true);
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    platform::installSecureStorage(std::make_shared<platform::MemorySecureStorage>());

    // What the host does: a hidden window, the view inside it, the window shown at the first frame.
    QWidget ventana;
    ventana.resize(800, 600);
    PrimeraPintura primera(&ventana);
    qApp->installEventFilter(&primera);
    std::unique_ptr<engine::ViewController> controller =
        tamarelEmbedding()->createViewController(800, 600, engine::Project{});
    ASSERT_NE(controller, nullptr);
    QWidget* vista = controller->view()->nativeWindow();
    vista->setParent(&ventana);
    vista->setGeometry(ventana.rect());
    vista->show();
    controller->engine()->setNextFrameCallback([&ventana] { ventana.show(); });
    controller->forceRedraw();

    QDeadlineTimer fin(10000);
    while (!primera.pintada && !fin.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(primera.pintada);
    EXPECT_TRUE(primera.conIngreso) << "the first painted frame held no sign-in screen";
    EXPECT_EQ(primera.areaIngreso, ventana.rect());
    controller.reset();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Theme::setAnimationsEnabled(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
