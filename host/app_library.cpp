#include "app_library.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <future>
#include <thread>

namespace tamarel::host {

engine::Project ProjectFromDataFolder(const QString& programFolder, const QString& dataFolderName) {
    const QDir data(QDir(programFolder).filePath(dataFolderName));
    engine::Project project;
    project.assetsPath = data.filePath(QStringLiteral("assets"));
    project.icuDataPath = data.filePath(QStringLiteral("icudtl.dat"));
    project.aotLibraryPath = data.filePath(QStringLiteral("app.so"));
    return project;
}

QStringList ToEntrypointArguments(const std::vector<std::string>& utf8Arguments) {
    QStringList arguments;
    for (const std::string& a : utf8Arguments)
        arguments << QString::fromStdString(a);
    return arguments;
}

QString ProgramFolder() {
    // The kernel's link to the executable, so that neither argv[0] nor the current directory matter.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(executable).absolutePath();
}

namespace {

constexpr QLibrary::LoadHints kLoadHints = QLibrary::ResolveAllSymbolsHint;

struct EarlyLoad {
    QString path;
    // Never deleted: the library stays loaded for the whole run, and a start that ends before the
    // load has must not destroy what the loading thread still uses.
    QLibrary* library = nullptr;
    std::shared_future<void> done;
};

EarlyLoad& earlyLoad() {
    static EarlyLoad load;
    return load;
}

} // namespace

void LoadAppLibraryEarly(const QString& path) {
    EarlyLoad& early = earlyLoad();
    if (early.library || !QFileInfo(path).isAbsolute())
        return;
    // Made here, the library object makes this thread Qt's main thread before the loading thread
    // can; with the same hints it is the library the AppLibrary then finds loaded. A failure is the
    // AppLibrary's to report.
    early.path = path;
    early.library = new QLibrary(path);
    early.library->setLoadHints(kLoadHints);
    std::promise<void> loaded;
    early.done = loaded.get_future().share();
    std::thread([library = early.library, loaded = std::move(loaded)]() mutable {
        library->load();
        loaded.set_value();
    }).detach();
    // A start that ends first (no display, for one) waits for the load: the loader must not be
    // binding the library while the process tears down what it binds to.
    std::atexit([] { earlyLoad().done.wait(); });
}

AppLibrary::AppLibrary(const QString& path) {
    if (!QFileInfo(path).isAbsolute()) {
        _error = QStringLiteral("la ruta de la biblioteca no es absoluta: ") + path;
        return;
    }
    if (const EarlyLoad& early = earlyLoad(); early.path == path && early.done.valid())
        early.done.wait();
    _library = std::make_unique<QLibrary>(path);
    _library->setLoadHints(kLoadHints);
    if (!_library->load()) {
        _error = _library->errorString();
        return;
    }
    auto entry = reinterpret_cast<TamarelEmbeddingFunction>(_library->resolve(kTamarelEmbeddingSymbol));
    if (!entry) {
        _error = _library->errorString();
        return;
    }
    _embedding = entry();
    if (!_embedding)
        _error = QStringLiteral("la biblioteca no entregó su motor");
}

} // namespace tamarel::host
