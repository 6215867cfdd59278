/*
 * Routes each platform service (saving and picking files, printing PDFs, opening links, the
 * clipboard, starting and ending programs) through one process-wide registry slot per interface. A
 * call takes its slot and, if the slot is empty, fills it with the Qt implementation first. The
 * install functions swap in another implementation and return the one they replaced, so the caller
 * can put it back. Plugins reach those install functions through registrars from makeRegistrar.
 * The file also checks server addresses and gives the data folder and the program version.
 */
#include "platform/platform.h"

#include "platform/plugin_registrar.h"
#include "platform/qt_platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <tamarel/build_config.h>

namespace tamarel::platform {

namespace {

// One implementation of each interface, used only on the UI thread.
struct Registry {
    // Each slot stays empty until a call needs it or an implementation is installed.
    std::unique_ptr<FileSaver> fileSaver;
    std::unique_ptr<FilePicker> filePicker;
    std::unique_ptr<PdfPrinter> pdfPrinter;
    std::unique_ptr<LinkOpener> linkOpener;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<ProcessControl> processControl;
};

// A function-local static is built on first use, so every caller gets the same registry at any
// point of start-up.
Registry& registry() {
    static Registry instance;
    return instance;
}

// A slot emptied by installing nullptr is filled again with Default on the next call.
template <typename Interface, typename Default> Interface& current(std::unique_ptr<Interface>& slot) {
    if (!slot)
        slot = std::make_unique<Default>();
    return *slot;
}

// The previous implementation goes back to the caller instead of being destroyed, so it can be
// restored later.
template <typename Interface>
std::unique_ptr<Interface> replace(std::unique_ptr<Interface>& slot, std::unique_ptr<Interface> impl) {
    std::unique_ptr<Interface> previous = std::move(slot);
    slot = std::move(impl);
    return previous;
}

class RegistryRegistrar : public PluginRegistrar {
public:
    explicit RegistryRegistrar(QString name) : _name(std::move(name)) {}
    QString pluginName() const override { return _name; }
    // Forwards to the shared install functions; the returned previous implementation is dropped
    // here and so destroyed.
    void setFileSaver(std::unique_ptr<FileSaver> impl) override { installFileSaver(std::move(impl)); }
    void setFilePicker(std::unique_ptr<FilePicker> impl) override { installFilePicker(std::move(impl)); }
    void setPdfPrinter(std::unique_ptr<PdfPrinter> impl) override { installPdfPrinter(std::move(impl)); }
    void setLinkOpener(std::unique_ptr<LinkOpener> impl) override { installLinkOpener(std::move(impl)); }
    void useSystemSecureStorage() override { installSecureStorage(nullptr); }

private:
    QString _name;
};

} // namespace

QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString suggestedName, QString extension,
                                             QString mimeType) {
    FileSaver& saver = current<FileSaver, QtFileSaver>(registry().fileSaver);
    co_return co_await saver.saveFile(std::move(bytes), std::move(suggestedName), std::move(extension),
                                      std::move(mimeType));
}

QCoro::Task<std::optional<QString>> pickFile(QString typeName, QStringList extensions) {
    FilePicker& picker = current<FilePicker, QtFilePicker>(registry().filePicker);
    co_return co_await picker.pickFile(std::move(typeName), std::move(extensions));
}

QCoro::Task<bool> printPdf(QByteArray pdf, QString jobName) {
    PdfPrinter& printer = current<PdfPrinter, QtPdfPrinter>(registry().pdfPrinter);
    co_return co_await printer.printPdf(std::move(pdf), std::move(jobName));
}

QCoro::Task<bool> openLink(QUrl url) {
    LinkOpener& opener = current<LinkOpener, QtLinkOpener>(registry().linkOpener);
    co_return co_await opener.openLink(std::move(url));
}

void copyToClipboard(const QString& text) {
    current<Clipboard, QtClipboard>(registry().clipboard).setText(text);
}

QString clipboardText() {
    return current<Clipboard, QtClipboard>(registry().clipboard).text();
}

bool startProgram(const QString& path, const QStringList& arguments) {
    return current<ProcessControl, QtProcessControl>(registry().processControl).startProgram(path, arguments);
}

void exitProgram(int code) {
    current<ProcessControl, QtProcessControl>(registry().processControl).exitProgram(code);
}

bool serverAddressAllowed(const QUrl& url, bool release) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QString host = url.host();
    return !release && url.scheme() == QLatin1String("http") &&
           (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
            host == QLatin1String("::1"));
}

bool serverAddressAllowed(const QUrl& url) {
    return serverAddressAllowed(url, tamarel::build::kRelease);
}

// The folder is created and limited to owner read, write and execute on every call. Neither result
// is checked, and the path is returned either way.
QString appSupportDir() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // It holds the clients' data and the installers: the user's alone.
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

// Cuts the build part after '+': "1.4.2+17" gives "1.4.2". A version without '+' comes back whole.
QString versionWithoutBuild(const QString& version) {
    const qsizetype plus = version.indexOf(u'+');
    return plus < 0 ? version : version.left(plus);
}

// The application version set in Qt is used first; the compiled-in version is used only when that
// is empty.
QString programVersion() {
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QString::fromUtf8(tamarel::build::kVersion);
    return versionWithoutBuild(version);
}

std::unique_ptr<FileSaver> installFileSaver(std::unique_ptr<FileSaver> impl) {
    return replace(registry().fileSaver, std::move(impl));
}
std::unique_ptr<FilePicker> installFilePicker(std::unique_ptr<FilePicker> impl) {
    return replace(registry().filePicker, std::move(impl));
}
std::unique_ptr<PdfPrinter> installPdfPrinter(std::unique_ptr<PdfPrinter> impl) {
    return replace(registry().pdfPrinter, std::move(impl));
}
std::unique_ptr<LinkOpener> installLinkOpener(std::unique_ptr<LinkOpener> impl) {
    return replace(registry().linkOpener, std::move(impl));
}
std::unique_ptr<Clipboard> installClipboard(std::unique_ptr<Clipboard> impl) {
    return replace(registry().clipboard, std::move(impl));
}
std::unique_ptr<ProcessControl> installProcessControl(std::unique_ptr<ProcessControl> impl) {
    return replace(registry().processControl, std::move(impl));
}

// Destroys every installed implementation; the next call to each service builds its Qt default
// again.
void resetToDefaults() {
    registry() = Registry{};
}

// A registrar keeps only the plugin's name; every plugin installs into the same shared registry.
std::unique_ptr<PluginRegistrar> makeRegistrar(QString pluginName) {
    return std::make_unique<RegistryRegistrar>(std::move(pluginName));
}

} // namespace tamarel::platform
