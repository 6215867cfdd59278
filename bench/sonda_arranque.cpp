// The start-up probe that both sides of the start-up comparison run, on a real X display:
//   sonda_arranque vacia    a bare Qt window, shown maximised like the program's;
//   sonda_arranque tamarel  the program itself, started as the host program starts it.
// At the first paint that counts (the bare window's, or the sign-in form's "Entrar" button) it
// prints "pintado <monotonic ns>" and, for the program, what its window's first paint held; then
// it ends at once.
#include "app_library.h"
#include "color_scheme_watcher.h"
#include "host_platform.h"
#include "host_window.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include <tamarel/build_config.h>

#include "ui/kit/idioma.h"

namespace {

long long ahoraNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

[[noreturn]] void terminar(long long ns, const char* primerCuadro) {
    std::printf("pintado %lld\nprimer-cuadro %s\n", ns, primerCuadro);
    std::fflush(stdout);
    _exit(0);
}

class Vigia : public QObject {
public:
    explicit Vigia(bool programa) : _programa(programa) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!_programa) {
            if (w->isWindow())
                terminar(ahoraNs(), "ventana");
            return false;
        }
        // The first paint of anything in the window: where an opaque screen covers the window, the
        // window itself is not painted.
        if (_primerCuadro.isEmpty())
            _primerCuadro = w->window()->findChild<QWidget*>(QStringLiteral("entrar"))
                                ? QStringLiteral("ingreso")
                                : QStringLiteral("vacio");
        if (w->objectName() == QLatin1String("entrar"))
            terminar(ahoraNs(), qPrintable(_primerCuadro));
        return false;
    }

private:
    bool _programa;
    QString _primerCuadro;
};

} // namespace

int main(int argc, char** argv) {
    const bool programa = argc > 1 && std::strcmp(argv[1], "tamarel") == 0;
    const tamarel::engine::Project project =
        tamarel::host::ProjectFromDataFolder(QStringLiteral(TAMAREL_PROGRAM_DIR), QStringLiteral("data"));
    if (programa) {
        tamarel::host::LoadAppLibraryEarly(project.aotLibraryPath);
        tamarel::host::ReadFontConfigurationEarly();
    }
    QApplication application(argc, argv);
    Vigia vigia(programa);
    application.installEventFilter(&vigia);

    if (!programa) {
        QWidget ventana;
        ventana.setWindowTitle(QStringLiteral("Tamarel"));
        ventana.resize(1280, 800);
        ventana.showMaximized();
        return application.exec();
    }

    tamarel::instalarIdioma();
    QApplication::setOrganizationName(QString::fromUtf8(tamarel::build::kMaker));
    QApplication::setApplicationName(QString::fromUtf8(tamarel::build::kProduct));
    QApplication::setApplicationVersion(QString::fromUtf8(tamarel::build::kVersion));
    tamarel::host::ConnectSessionBusEarly();
    tamarel::host::LoadFontsEarly();
    tamarel::host::AppLibrary library(project.aotLibraryPath);
    if (!library.embedding()) {
        std::fprintf(stderr, "%s\n", qPrintable(library.error()));
        return 1;
    }
    tamarel::host::HostWindow window(library.embedding(), project);
    if (!window.Open(QStringLiteral("Tamarel"), QPoint(10, 10), QSize(1280, 800)))
        return 1;
    window.SetQuitWhenClosed(true);
    tamarel::host::ColorSchemeWatcher colorScheme(window.windowHandle());
    return application.exec();
}
