/*
 * Starts the program. Work that needs no application object, the library load and the font
 * configuration, begins first, and then the desktop check guards QApplication's construction.
 * Locale, names, the bus connection and the font list follow, then the embedding is loaded and the
 * window opened, and the event loop runs until the window closes.
 */
#include "app_library.h"
#include "color_scheme_watcher.h"
#include "host_platform.h"
#include "host_window.h"

#include <QApplication>
#include <iostream>
#include <tamarel/build_config.h>

#include "ui/kit/idioma.h"

using namespace tamarel::host;

int main(int argc, char** argv) {
    tamarel::engine::Project project = ProjectFromDataFolder(ProgramFolder(), QStringLiteral("data"));
    LoadAppLibraryEarly(project.aotLibraryPath);
    ReadFontConfigurationEarly();
    bool debugConsole = false;
    // Only a process with no open standard output that runs under a debugger gets the terminal.
    if (!AttachParentConsole() && DebuggerAttached()) {
        OpenDebugConsole(nullptr);
        debugConsole = true;
    }
    UiApartment apartment;

    // Without a display Qt would abort; the user learns what is missing instead.
    if (!DesktopSessionAvailable()) {
        std::cerr << NoDesktopSessionMessage().toStdString() << std::endl;
        return 1;
    }
    QApplication application(argc, argv);
    // Before the first window, so that every widget of the program takes the Spanish locale.
    tamarel::instalarIdioma();
    QApplication::setOrganizationName(QString::fromUtf8(tamarel::build::kMaker));
    QApplication::setApplicationName(QString::fromUtf8(tamarel::build::kProduct));
    QApplication::setApplicationVersion(QString::fromUtf8(tamarel::build::kVersion));

    ConnectSessionBusEarly();
    LoadFontsEarly();

    // Taken from the kernel's command line, without the program's path.
    project.entrypointArguments = ToEntrypointArguments(CommandLineArgumentsUtf8());

    AppLibrary library(project.aotLibraryPath);
    if (!library.embedding()) {
        std::cerr << "No se pudo cargar " << project.aotLibraryPath.toStdString() << ": "
                  << library.error().toStdString() << std::endl;
        return 1;
    }
    // The console was reopened before the engine existed, so the engine is told only now to follow
    // the new streams.
    if (debugConsole)
        library.embedding()->resyncOutputStreams();

    HostWindow window(library.embedding(), project);
    if (!window.Open(QStringLiteral("Tamarel"), QPoint(10, 10), QSize(1280, 800)))
        return 1;
    window.SetQuitWhenClosed(true);
    // Lives on the stack until exec returns, so colour-scheme changes reach the window for the
    // whole run.
    ColorSchemeWatcher colorScheme(window.windowHandle());

    const int code = application.exec();
    apartment.Uninitialize();
    return code;
}
