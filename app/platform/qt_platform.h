#pragma once

#include "platform/platform.h"

class QFileDialog;
class QPdfDocument;
class QPrinter;

// The Qt implementations of the platform interfaces: the defaults of the registry and what the
// plugin libraries install.
namespace tamarel::platform {

class QtFileSaver : public FileSaver {
public:
    QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString suggestedName, QString extension,
                                                 QString mimeType) override;
};

class QtFilePicker : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickFile(QString typeName, QStringList extensions) override;
};

class QtPdfPrinter : public PdfPrinter {
public:
    QCoro::Task<bool> printPdf(QByteArray pdf, QString jobName) override;
};

class QtLinkOpener : public LinkOpener {
public:
    QCoro::Task<bool> openLink(QUrl url) override;
};

class QtClipboard : public Clipboard {
public:
    void setText(QString text) override;
    QString text() override;
};

class QtProcessControl : public ProcessControl {
public:
    bool startProgram(QString path, QStringList arguments) override;
    void exitProgram(int code) override;
};

// Prints the pages of `document` that `printer` asks for (all, or its page range), each fitted into
// the printable area; raises ArgumentError when printing cannot start.
void printPdfPages(QPdfDocument& document, QPrinter& printer);

// Writes `bytes` to `path` through a QSaveFile, so that the file appears only when complete; raises
// ArgumentError when the write or the commit fails (the old file, if any, stays as it was).
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// A file's size as the file dialogs show it, in the program's number form: "980 bytes", "16,5 KB",
// "120 KB", "2 MB".
QString fileSizeText(qint64 bytes);

// The dialog's name filter for a file type: "<MIME comment> (*.ext)" or "*.ext" when unknown.
QString saveFilterFor(const QString& extension, const QString& mimeType);
// The open dialog's name filter for a type and its extensions: "Excel (*.xlsx)".
QString openFilterFor(const QString& typeName, const QStringList& extensions);

// Readies a file dialog of ours: it starts in startFolder() and is sized for its content, with
// buttons and headings of their natural size whatever the application's style sheet says.
void prepareFileDialog(QFileDialog& dialog);

} // namespace tamarel::platform
