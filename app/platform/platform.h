#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>
#include <qcorotask.h>

// What the application needs of the platform. Screens and services call the free functions below;
// the host's plugins install the real implementations through a PluginRegistrar, tests install
// fakes with the install* functions. Until something is installed, Qt-based defaults answer.
namespace tamarel::platform {

class FileSaver {
public:
    virtual ~FileSaver() = default;
    // Asks the user where to save `bytes` and writes them there. Gives the saved path only once the
    // file is completely written, nothing when the user cancels. A failed write raises ArgumentError
    // with a Spanish message.
    virtual QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString suggestedName,
                                                         QString extension, QString mimeType) = 0;
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // Lets the user choose one existing file of the type named `typeName` ("Excel"), whose
    // extension is one of `extensions` (without dots, e.g. {"xlsx"}); an empty list allows any
    // file. Gives the chosen path or nothing.
    virtual QCoro::Task<std::optional<QString>> pickFile(QString typeName, QStringList extensions) = 0;
};

class PdfPrinter {
public:
    virtual ~PdfPrinter() = default;
    // Shows the system's print dialog for the PDF document `pdf` and prints it under `jobName`.
    // Gives true when the document went to the printer, false when the user cancelled. A document
    // that cannot be read raises ArgumentError.
    virtual QCoro::Task<bool> printPdf(QByteArray pdf, QString jobName) = 0;
};

class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // Opens a web link or a "mailto:" link in the system's handler; false when none took it.
    virtual QCoro::Task<bool> openLink(QUrl url) = 0;
};

// The links the program hands to the system: https pages and mail. Any other scheme (a file, a
// command handler, plain http) could make the system run or reveal something.
bool linkAllowed(const QUrl& url);

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(QString text) = 0;
    virtual QString text() = 0;
};

class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    // Starts `path` detached from this process; false when it could not be started.
    virtual bool startProgram(QString path, QStringList arguments) = 0;
    // Ends the program with `code`: the event loop stops and the host returns the code.
    virtual void exitProgram(int code) = 0;
};

QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString suggestedName, QString extension,
                                             QString mimeType);
QCoro::Task<std::optional<QString>> pickFile(QString typeName, QStringList extensions);
QCoro::Task<bool> printPdf(QByteArray pdf, QString jobName);
QCoro::Task<bool> openLink(QUrl url);
void copyToClipboard(const QString& text);
QString clipboardText();
bool startProgram(const QString& path, const QStringList& arguments);
void exitProgram(int code);

// Whether the program may talk to `url` as its server or its manifest: https always; plain http
// only to this machine (127.0.0.1, localhost, ::1) and only when `release` is false.
bool serverAddressAllowed(const QUrl& url, bool release);
// The same for this build (a release build or a development build).
bool serverAddressAllowed(const QUrl& url);

// The folder where the save and open dialogs start (with the Qt implementations): the user's documents folder
// (home when the system has none).
QString startFolder();

// The application-support folder (QStandardPaths::AppDataLocation, named after the organisation and
// application of the host's version record), created when missing.
QString appSupportDir();

// The program's version from the host's version record, up to a "+" ("1.2.22+25" gives "1.2.22").
QString programVersion();
// The part of a version text before the first "+".
QString versionWithoutBuild(const QString& version);

// Replace one implementation; each returns the one it replaces (none while the default answered),
// so that a test can put it back.
std::unique_ptr<FileSaver> installFileSaver(std::unique_ptr<FileSaver> impl);
std::unique_ptr<FilePicker> installFilePicker(std::unique_ptr<FilePicker> impl);
std::unique_ptr<PdfPrinter> installPdfPrinter(std::unique_ptr<PdfPrinter> impl);
std::unique_ptr<LinkOpener> installLinkOpener(std::unique_ptr<LinkOpener> impl);
std::unique_ptr<Clipboard> installClipboard(std::unique_ptr<Clipboard> impl);
std::unique_ptr<ProcessControl> installProcessControl(std::unique_ptr<ProcessControl> impl);
// Back to the Qt defaults for every interface.
void resetToDefaults();

} // namespace tamarel::platform
