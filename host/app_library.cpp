#include "app_library.h"

#include <QDir>
#include <QFileInfo>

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

AppLibrary::AppLibrary(const QString& path) {
    if (!QFileInfo(path).isAbsolute()) {
        _error = QStringLiteral("la ruta de la biblioteca no es absoluta: ") + path;
        return;
    }
    _library.setFileName(path);
    _library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!_library.load()) {
        _error = _library.errorString();
        return;
    }
    auto entry = reinterpret_cast<TamarelEmbeddingFunction>(_library.resolve(kTamarelEmbeddingSymbol));
    if (!entry) {
        _error = _library.errorString();
        return;
    }
    _embedding = entry();
    if (!_embedding)
        _error = QStringLiteral("la biblioteca no entregó su motor");
}

} // namespace tamarel::host
