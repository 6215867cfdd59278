#include "platform/qt_platform.h"

#include "platform/dialog_watcher.h"
#include "platform/textos_fecha.h"

#include "errors.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLayout>
#include <QListView>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QSaveFile>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryFile>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <qcorosignal.h>

namespace tamarel::platform {

namespace {

// The room a file dialog leaves around it inside the program's window.
constexpr int kDialogMargin = 16;

QString withoutDot(QString extension) {
    while (extension.startsWith(u'.'))
        extension.remove(0, 1);
    return extension;
}

// A hidden window (a dialog just closed) must not become the parent: it may be deleted while the
// new dialog is still open.
QWidget* dialogParent() {
    QWidget* window = QApplication::activeWindow();
    return window && window->isVisible() ? window : nullptr;
}

// The dialog's result once it finishes; Rejected when it is destroyed first (its parent went away),
// so that the awaiting coroutine always resumes.
QCoro::Task<int> dialogResult(QDialog* dialog) {
    auto watcher = std::make_unique<DialogWatcher>();
    QObject::connect(dialog, &QDialog::finished, watcher.get(), &DialogWatcher::done);
    QObject::connect(dialog, &QObject::destroyed, watcher.get(),
                     [w = watcher.get()] { emit w->done(QDialog::Rejected); });
    const QPointer<QWidget> window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    dialog->open();
    const int result = co_await qCoro(watcher.get(), &DialogWatcher::done);
    // The keyboard goes back to the program's window, to what follows there (a preview, a message):
    // without a window manager that does it, it would stay with the closed dialog. Asked once the
    // dialog's closing has reached the window system, which ignores an earlier request.
    if (window)
        QTimer::singleShot(0, window, [window] {
            if (window->isVisible() && QApplication::activeWindow() != window)
                window->activateWindow();
        });
    co_return result;
}

// The one file a file dialog was accepted with, or none.
QCoro::Task<std::optional<QString>> chosenFile(QPointer<QFileDialog> dialog) {
    const int result = co_await dialogResult(dialog);
    if (!dialog)
        co_return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

// The dialog's list in the program's own forms: Qt writes sizes and dates in the system's locale
// ("16.47 KiB", "17 Dec 2026"), whatever language the program speaks. Sorting stays the file
// model's own, by the real size and instant.
class FileListInProgramForms : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case kSizeColumn:
            return files->isDir(source) ? QString() : fileSizeText(files->size(source));
        case kDateColumn: {
            const QDateTime changed = files->lastModified(source);
            return changed.isValid() ? fechaHoraLocal(changed.toLocalTime()) : QString();
        }
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
    // QFileSystemModel's columns.
    static constexpr int kSizeColumn = 1;
    static constexpr int kTypeColumn = 2;
    static constexpr int kDateColumn = 3;
};

} // namespace

QString fileSizeText(qint64 bytes) {
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" bytes");
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    QString number = QString::number(value, 'f', value < 100 ? 1 : 0);
    if (number.endsWith(QLatin1String(".0")))
        number.chop(2);
    return number.replace(u'.', u',') + u' ' + QLatin1String(units[unit]);
}

QString saveFilterFor(const QString& extension, const QString& mimeType) {
    const QString ext = withoutDot(extension);
    const QString pattern = ext.isEmpty() ? QStringLiteral("*") : QStringLiteral("*.") + ext;
    const QMimeType mime = QMimeDatabase().mimeTypeForName(mimeType);
    if (mime.isValid() && !mime.comment().isEmpty())
        return mime.comment() + QStringLiteral(" (") + pattern + u')';
    return pattern;
}

QString openFilterFor(const QString& typeName, const QStringList& extensions) {
    QStringList patterns;
    for (const QString& e : extensions) {
        const QString ext = withoutDot(e);
        if (!ext.isEmpty())
            patterns << QStringLiteral("*.") + ext;
    }
    if (patterns.isEmpty())
        return QStringLiteral("Todos los archivos (*)");
    const QString name = typeName.trimmed().isEmpty() ? QStringLiteral("Archivos") : typeName.trimmed();
    return name + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

QString startFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return folder;
}

void prepareFileDialog(QFileDialog& dialog) {
    dialog.setProxyModel(new FileListInProgramForms(&dialog));
    dialog.setDirectory(startFolder());
    // The program's style sheet shapes its own buttons (pill-shaped, their height set in code); on
    // the dialog's plain buttons and labels it would leave them about 14 px high and cut headings.
    dialog.setStyleSheet(QStringLiteral(
        "QPushButton { min-height: 36px; min-width: 96px; padding: 0px 16px; border-radius: 18px; }"
        "QToolButton { min-height: 28px; min-width: 28px; }"
        "QLabel { font-size: 14px; }"
        "QLineEdit, QComboBox { min-height: 32px; font-size: 14px; }"
        "QHeaderView::section { min-height: 28px; padding: 0px 8px; }"));
    dialog.ensurePolished();
    for (QWidget* w : dialog.findChildren<QWidget*>())
        w->ensurePolished();
    // Its columns were sized for English samples in the font it was made with: the headings in
    // Spanish, under the style sheet's padding, need their own width.
    if (auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = tree->header();
        for (int i = 0; i < header->count(); ++i)
            header->resizeSection(i, std::max(header->sectionSize(i), header->sectionSizeHint(i)));
        // A folder's files and their details are read in the background; as they come in, the size,
        // type and date columns take their texts whole ("hoja de cálculo de Excel 2007") and the
        // names the rest.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        if (auto* files = dialog.findChild<QFileSystemModel*>()) {
            auto* fit = new QTimer(tree);
            fit->setSingleShot(true);
            QObject::connect(fit, &QTimer::timeout, tree, [tree] {
                // Measured on the rows as they now are, not on the layout still pending.
                tree->doItemsLayout();
                for (int i : {FileListInProgramForms::kSizeColumn, FileListInProgramForms::kTypeColumn,
                              FileListInProgramForms::kDateColumn})
                    tree->resizeColumnToContents(i);
            });
            const auto later = [fit] { fit->start(0); };
            QObject::connect(files, &QFileSystemModel::directoryLoaded, fit, later);
            QObject::connect(files, &QAbstractItemModel::rowsInserted, fit, later);
            QObject::connect(files, &QAbstractItemModel::dataChanged, fit, later);
        }
    }
    auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    const int lado = !sidebar
                         ? 0
                         : sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() +
                               sidebar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, sidebar);
    if (QLayout* layout = dialog.layout())
        layout->activate();
    QSize size = dialog.sizeHint().expandedTo(QSize(760, 520));
    dialog.setMinimumSize(dialog.minimumSizeHint().expandedTo(QSize(560, 400)));
    // Within the program's window when there is one: centred on it, the dialog keeps its buttons
    // inside it; otherwise within the screen.
    QSize room;
    const QWidget* window = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    if (window)
        room = window->size() - QSize(2 * kDialogMargin, 2 * kDialogMargin);
    else if (const QScreen* screen = dialog.screen())
        room = screen->availableGeometry().size() * 9 / 10;
    if (room.isValid()) {
        dialog.setMinimumSize(dialog.minimumSize().boundedTo(room));
        size = size.boundedTo(room).expandedTo(dialog.minimumSize());
    }
    dialog.resize(size);
    // Placed here rather than by Qt, which without a window manager's frames guesses a title bar
    // and opens the dialog 40 px above and 10 px left of the centre.
    if (window && dialog.isWindow()) {
        QRect place(QPoint(0, 0), size);
        place.moveCenter(window->geometry().center());
        dialog.move(place.topLeft());
    }
    // The side panel shows its folders' names whole, within a third of the dialog.
    if (auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter")); splitter && lado > 0) {
        sidebar->setMinimumWidth(std::min(lado, size.width() / 3));
        splitter->setSizes({lado, std::max(size.width() - lado, lado)});
    }
}

namespace {

// Why a file could not be saved, in Spanish with what the user can do; Qt's own words are English.
std::string whySaveFailed(const QString& path, QFileDevice::FileError error) {
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (target.isDir())
        return "No se pudo guardar el archivo: ya hay una carpeta con ese nombre. Elija otro nombre.";
    if (!folder.isDir())
        return "No se pudo guardar el archivo: la carpeta elegida no existe. Elija otra carpeta.";
    if (error == QFileDevice::ResourceError)
        return "No se pudo guardar el archivo: el disco está lleno. Libere espacio o elija otra carpeta.";
    if (!folder.isWritable() || (target.exists() && !target.isWritable()) ||
        error == QFileDevice::PermissionsError)
        return "No se pudo guardar el archivo: no tiene permiso para escribir ahí. Elija otra carpeta.";
    return "No se pudo guardar el archivo. Intente de nuevo o elija otra carpeta.";
}

} // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QFileDevice::FileError error = file.error();
        file.cancelWriting();
        throw ArgumentError(whySaveFailed(path, error));
    }
}

QCoro::Task<std::optional<QString>> QtFileSaver::saveFile(QByteArray bytes, QString suggestedName,
                                                          QString extension, QString mimeType) {
    QPointer<QFileDialog> dialog = new QFileDialog(dialogParent(), QStringLiteral("Guardar archivo"));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(saveFilterFor(extension, mimeType));
    dialog->setDefaultSuffix(withoutDot(extension));
    prepareFileDialog(*dialog);
    dialog->selectFile(suggestedName);
    const std::optional<QString> path = co_await chosenFile(dialog);
    if (path)
        writeFileAtomically(*path, bytes);
    co_return path;
}

QCoro::Task<std::optional<QString>> QtFilePicker::pickFile(QString typeName, QStringList extensions) {
    QPointer<QFileDialog> dialog = new QFileDialog(dialogParent(), QStringLiteral("Elegir archivo"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(openFilterFor(typeName, extensions));
    prepareFileDialog(*dialog);
    co_return co_await chosenFile(dialog);
}

void printPdfPages(QPdfDocument& document, QPrinter& printer) {
    int first = 1;
    int last = document.pageCount();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage();
        last = std::min(printer.toPage(), last);
    }
    QPainter painter;
    if (first > last || !painter.begin(&printer))
        throw ArgumentError("No se pudo iniciar la impresión.");
    for (int page = first - 1; page < last; ++page) {
        if (page > first - 1)
            printer.newPage();
        // Each page is rendered at the printer's resolution and fitted into its printable area.
        const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
        const QSizeF points = document.pagePointSize(page);
        const QSize target = points.scaled(QSizeF(area.size()), Qt::KeepAspectRatio).toSize();
        painter.drawImage(QPoint(0, 0), document.render(page, target));
    }
    painter.end();
}

QCoro::Task<bool> QtPdfPrinter::printPdf(QByteArray pdf, QString jobName) {
    // Loading from a file is synchronous and reports its error; loading from a device is not.
    QTemporaryFile file;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        throw ArgumentError("No se pudo preparar el documento para imprimir.");
    QPdfDocument document;
    if (document.load(file.fileName()) != QPdfDocument::Error::None || document.pageCount() < 1)
        throw ArgumentError("No se pudo leer el documento para imprimir.");

    QPrinter printer;
    // 300 dots per inch keeps a rendered page near 35 MB; the printer's full resolution could need
    // gigabytes for one page.
    printer.setResolution(300);
    printer.setDocName(jobName);
    printer.setFromTo(1, document.pageCount());
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, dialogParent());
    dialog->setWindowTitle(QStringLiteral("Imprimir"));
    dialog->setMinMax(1, document.pageCount());
    const int result = co_await dialogResult(dialog);
    if (dialog)
        dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return false;

    printPdfPages(document, printer);
    co_return true;
}

bool linkAllowed(const QUrl& url) {
    if (!url.isValid())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return !url.host().isEmpty();
    return url.scheme() == QLatin1String("mailto") && !url.path().isEmpty();
}

QCoro::Task<bool> QtLinkOpener::openLink(QUrl url) {
    if (!linkAllowed(url))
        co_return false;
    co_return QDesktopServices::openUrl(url);
}

void QtClipboard::setText(QString text) {
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

QString QtClipboard::text() {
    auto* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

bool QtProcessControl::startProgram(QString path, QStringList arguments) {
    return QProcess::startDetached(path, arguments);
}

void QtProcessControl::exitProgram(int code) {
    if (QCoreApplication::instance())
        QCoreApplication::exit(code);
    else
        std::exit(code);
}

} // namespace tamarel::platform
