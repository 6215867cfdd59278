#pragma once

#include "engine.h"

#include <QLibrary>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

namespace tamarel::host {

// The engine project built from the data folder beside the program: the assets folder and the ICU
// data file inside it, and the application library "app.so".
engine::Project ProjectFromDataFolder(const QString& programFolder, const QString& dataFolderName);
QStringList ToEntrypointArguments(const std::vector<std::string>& utf8Arguments);

// The folder that holds the running program, from the executable's own path (never the current
// directory).
QString ProgramFolder();

// Starts loading the application library on a thread of its own, once, first thing in main: mapping
// and binding it and the libraries it needs then runs while QApplication connects to the display.
// An AppLibrary of the same path waits for it.
void LoadAppLibraryEarly(const QString& path);

// The application library, loaded from an absolute path and kept loaded for the whole run.
class AppLibrary {
public:
    // Loads `path` and resolves the embedding; on failure `embedding()` is none and `error()` says why.
    explicit AppLibrary(const QString& path);
    engine::Embedding* embedding() const { return _embedding; }
    QString error() const { return _error; }

private:
    // Made only once an early load of the same path has ended.
    std::unique_ptr<QLibrary> _library;
    engine::Embedding* _embedding = nullptr;
    QString _error;
};

} // namespace tamarel::host
