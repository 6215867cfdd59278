#include "errors.h"
#include "platform/platform.h"
#include "platform/plugin_registrar.h"
#include "platform/qt_platform.h"
#include "support/async_test.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <qcorotask.h>

using namespace tamarel;
using namespace tamarel::platform;

namespace {

int argc = 1;
char name[] = "test_platform";
char* argv[] = {name, nullptr};

QApplication& app() {
    static QApplication* application = [] {
        QStandardPaths::setTestModeEnabled(true);
        auto* a = new QApplication(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("Orlent"));
        QApplication::setApplicationName(QStringLiteral("Tamarel"));
        return a;
    }();
    return *application;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QFileDialog* visibleFileDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Once the file dialog shows, chooses `fileName` in `folder` and accepts (or cancels when it is empty).
void answerFileDialog(QString folder, QString fileName, int attempts = 500) {
    QTimer::singleShot(10, [=] {
        QFileDialog* dialog = visibleFileDialog();
        if (!dialog) {
            if (attempts > 0)
                answerFileDialog(folder, fileName, attempts - 1);
            return;
        }
        if (fileName.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(folder);
        // Typed as a person would: selectFile() depends on the dialog's file model, which reads the
        // folder in the background and may not have seen the file yet on a loaded machine.
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(fileName);
        else
            dialog->selectFile(QDir(folder).filePath(fileName));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
}

class FakeSaver : public FileSaver {
public:
    QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString suggestedName, QString,
                                                 QString) override {
        saved = bytes;
        co_return QStringLiteral("/fake/") + suggestedName;
    }
    QByteArray saved;
};

class FakeProcess : public ProcessControl {
public:
    bool startProgram(QString path, QStringList arguments) override {
        started = path + u' ' + arguments.join(u' ');
        return true;
    }
    void exitProgram(int code) override { exitCode = code; }
    QString started;
    int exitCode = -1;
};

} // namespace

TEST(WriteFileAtomically, WritesTheWholeFileOrLeavesTheOldOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("reporte.pdf"));
    writeFileAtomically(path, QByteArray("nuevo"));
    EXPECT_EQ(readAll(path), QByteArray("nuevo"));

    // Nothing written, and a refusal in Spanish that says what to do, without Qt's English words.
    const QString folderPath = dir.filePath(QStringLiteral("carpeta"));
    QDir().mkpath(folderPath);
    const std::pair<QString, const char*> cases[] = {
        {folderPath, "No se pudo guardar el archivo: ya hay una carpeta con ese nombre. Elija otro nombre."},
        {dir.filePath(QStringLiteral("no/existe/a.pdf")),
         "No se pudo guardar el archivo: la carpeta elegida no existe. Elija otra carpeta."},
    };
    for (const auto& [target, message] : cases) {
        try {
            writeFileAtomically(target, QByteArray("x"));
            ADD_FAILURE() << "saved " << target.toStdString();
        } catch (const ArgumentError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    EXPECT_EQ(readAll(path), QByteArray("nuevo"));
}

TEST(QtFileSaver, ReportsThePathOnlyOnceTheBytesAreWritten) {
    app();
    installFileSaver(std::make_unique<QtFileSaver>());
    QTemporaryDir dir;
    answerFileDialog(dir.path(), QStringLiteral("clientes"));
    const std::optional<QString> path = tamarel::test::runTask(
        saveFile(QByteArray("datos"), QStringLiteral("clientes.xlsx"), QStringLiteral("xlsx"),
                 QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")));
    ASSERT_TRUE(path.has_value());
    // The extension is added when the name was typed without it.
    EXPECT_EQ(*path, dir.filePath(QStringLiteral("clientes.xlsx")));
    EXPECT_EQ(readAll(*path), QByteArray("datos"));

    answerFileDialog(dir.path(), QString());
    EXPECT_EQ(tamarel::test::runTask(saveFile(QByteArray("x"), QStringLiteral("a.pdf"), QStringLiteral("pdf"),
                                              QStringLiteral("application/pdf"))),
              std::nullopt);
    resetToDefaults();
}

TEST(QtFilePicker, GivesTheChosenFileOrNothing) {
    app();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("clientes.csv"));
    writeFileAtomically(file, QByteArray("a,b"));
    answerFileDialog(dir.path(), QStringLiteral("clientes.csv"));
    EXPECT_EQ(tamarel::test::runTask(pickFile(QStringLiteral("Hojas de cálculo"),
                                              QStringList{QStringLiteral("xlsx"), QStringLiteral("csv")})),
              file);
    answerFileDialog(dir.path(), QString());
    EXPECT_EQ(tamarel::test::runTask(pickFile(QStringLiteral("CSV"), QStringList{QStringLiteral("csv")})),
              std::nullopt);
}

// How the save and open dialogs open: in the documents folder (not the process's working folder),
// with the type asked for, big enough for their content and with buttons of a usable height even
// under the program's style sheet, which gives plain buttons no height of their own.
TEST(FileDialogs, OpenInTheDocumentsFolderSizedForTheirContent) {
    app();
    resetToDefaults();
    const QString hoja = qApp->styleSheet();
    qApp->setStyleSheet(
        QStringLiteral("QPushButton { border-radius: 20px; padding: 0px 24px; font-size: 14px; }"));
    struct Seen {
        QString folder;
        QStringList filters;
        QSize size, minimum;
        int lowestButton = 0;
        QStringList cutHeadings;
        int sidebarShortBy = 0;
    };
    auto observe = [](Seen* seen) {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, seen] {
            QFileDialog* dialog = visibleFileDialog();
            if (!dialog)
                return;
            poll->stop();
            poll->deleteLater();
            seen->folder = dialog->directory().absolutePath();
            seen->filters = dialog->nameFilters();
            seen->size = dialog->size();
            seen->minimum = dialog->minimumSize();
            seen->lowestButton = INT_MAX;
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->isVisible())
                    seen->lowestButton = std::min(seen->lowestButton, b->height());
            if (auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
                QHeaderView* header = tree->header();
                for (int i = 0; i < header->count(); ++i)
                    if (header->sectionSize(i) < header->sectionSizeHint(i))
                        seen->cutHeadings << header->model()->headerData(i, Qt::Horizontal).toString();
            }
            if (auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar")))
                seen->sidebarShortBy = sidebar->sizeHintForColumn(0) - sidebar->viewport()->width();
            dialog->reject();
        });
        poll->start(10);
    };
    const QString documents = QDir(startFolder()).absolutePath();
    ASSERT_NE(documents, QDir::currentPath()) << "the test would not tell the two folders apart";

    Seen save;
    observe(&save);
    EXPECT_EQ(tamarel::test::runTask(saveFile(QByteArray("x"), QStringLiteral("tamarel"),
                                              QStringLiteral("pdf"), QStringLiteral("application/pdf"))),
              std::nullopt);
    Seen open;
    observe(&open);
    EXPECT_EQ(tamarel::test::runTask(pickFile(QStringLiteral("Excel"), {QStringLiteral("xlsx")})),
              std::nullopt);

    EXPECT_EQ(open.filters, QStringList{QStringLiteral("Excel (*.xlsx)")});
    for (const Seen* s : {&save, &open}) {
        EXPECT_EQ(s->folder.toStdString(), documents.toStdString());
        EXPECT_GE(s->minimum.width(), 560);
        EXPECT_GE(s->minimum.height(), 400);
        EXPECT_GE(s->size.width(), s->minimum.width());
        EXPECT_GE(s->size.height(), s->minimum.height());
        EXPECT_GE(s->lowestButton, 32);
        EXPECT_EQ(s->cutHeadings, QStringList()) << "headings such as \"Tamaño\" whole";
        EXPECT_LE(s->sidebarShortBy, 0) << "the side panel's folder names whole";
    }
    qApp->setStyleSheet(hoja);
    resetToDefaults();
}

// Over the program's window, the first dialog opens inside it and centred on it, whatever room the
// screen has around the window.
TEST(FileDialogs, OpenCentredInsideTheProgramsWindow) {
    app();
    resetToDefaults();
    QWidget window;
    window.resize(800, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QRect seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFileDialog* dialog = visibleFileDialog()) {
            poll.stop();
            QApplication::processEvents();
            seen = dialog->geometry();
            dialog->reject();
        }
    });
    poll.start(10);
    EXPECT_EQ(tamarel::test::runTask(pickFile(QStringLiteral("Excel"), {QStringLiteral("xlsx")})),
              std::nullopt);
    const QRect inside = window.geometry();
    EXPECT_TRUE(inside.contains(seen))
        << seen.x() << "," << seen.y() << " " << seen.width() << "x" << seen.height();
    // Within what a window frame's few pixels move it; Qt's own guess at a title bar was 50 off.
    EXPECT_LE((seen.center() - inside.center()).manhattanLength(), 8)
        << seen.x() << "," << seen.y() << " " << seen.width() << "x" << seen.height() << " in " << inside.x()
        << "," << inside.y() << " " << inside.width() << "x" << inside.height();
    resetToDefaults();
}

// The file dialogs write sizes and dates as the program does, not in the system's locale
// ("16.47 KiB", "17 Dec 2026"), and show a file's type whole.
TEST(FileDialogs, ListSizesAndDatesInTheProgramsForms) {
    app();
    resetToDefaults();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clientes.xlsx"));
    writeFileAtomically(path, QByteArray(16867, 'x'));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 17), QTime(15, 7)),
                                     QFileDevice::FileModificationTime));
    }
    QString size, date, type;
    int typeWidth = 0, typeNeeds = 0, ticks = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QFileDialog* dialog = visibleFileDialog();
        if (!dialog)
            return;
        if (dialog->directory().absolutePath() != QDir(dir.path()).absolutePath())
            dialog->setDirectory(dir.path());
        auto* files = dialog->findChild<QFileSystemModel*>();
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!files || !tree || !dialog->proxyModel())
            return;
        const QModelIndex file = files->index(path);
        if (!file.isValid() || files->size(file) != 16867)
            return;
        // The details come in the background: a moment for the columns to take them.
        if (++ticks < 100 && tree->header()->sectionSize(2) < tree->fontMetrics().horizontalAdvance(
                                                                  file.siblingAtColumn(2).data().toString()))
            return;
        auto shown = [&](int column) {
            return dialog->proxyModel()->mapFromSource(file.siblingAtColumn(column)).data().toString();
        };
        size = shown(1);
        type = shown(2);
        date = shown(3);
        typeWidth = tree->header()->sectionSize(2);
        typeNeeds = tree->fontMetrics().horizontalAdvance(type);
        poll.stop();
        dialog->reject();
    });
    poll.start(10);
    EXPECT_EQ(tamarel::test::runTask(pickFile(QStringLiteral("Excel"), {QStringLiteral("xlsx")})),
              std::nullopt);
    EXPECT_EQ(size.toStdString(), "16,5 KB");
    EXPECT_EQ(date.toStdString(), "17 dic 2026, 3:07 p. m.");
    EXPECT_GE(typeWidth, typeNeeds) << type.toStdString();
    resetToDefaults();
}

TEST(FileDialogs, SizesReadInTheProgramsNumberForm) {
    struct Case {
        qint64 bytes;
        const char* shown;
    };
    for (const Case& c : {Case{0, "0 bytes"}, Case{1, "1 byte"}, Case{980, "980 bytes"}, Case{1024, "1 KB"},
                          Case{16867, "16,5 KB"}, Case{122880, "120 KB"}, Case{2 * 1024 * 1024, "2 MB"},
                          Case{1288490189, "1,2 GB"}})
        EXPECT_EQ(fileSizeText(c.bytes).toStdString(), c.shown) << c.bytes;
}

TEST(QtPdfPrinter, RefusesBytesThatAreNoPdfBeforeAskingAnything) {
    app();
    EXPECT_THROW(
        tamarel::test::runTask(printPdf(QByteArray("no es un pdf"), QStringLiteral("Análisis financiero"))),
        ArgumentError);
}

namespace {

// A PDF of `pages` pages, each with its number written large.
QByteArray pdfWithPages(int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int i = 1; i <= pages; ++i) {
        if (i > 1)
            writer.newPage();
        painter.setFont(QFont(QString(), 48));
        painter.drawText(QPoint(500, 1500), QString::number(i));
    }
    painter.end();
    return bytes;
}

int pageCountOf(const QString& path) {
    QPdfDocument document;
    return document.load(path) == QPdfDocument::Error::None ? document.pageCount() : -1;
}

} // namespace

TEST(PrintPdfPages, PrintsEveryPageOrTheChosenRange) {
    app();
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("reporte.pdf"));
    writeFileAtomically(source, pdfWithPages(3));
    QPdfDocument document;
    ASSERT_EQ(document.load(source), QPdfDocument::Error::None);

    struct Case {
        QPrinter::PrintRange range;
        int from, to, expectedPages;
    };
    const Case cases[] = {
        {QPrinter::AllPages, 0, 0, 3}, {QPrinter::PageRange, 2, 3, 2}, {QPrinter::PageRange, 3, 9, 1}};
    int n = 0;
    for (const Case& c : cases) {
        const QString out = dir.filePath(QStringLiteral("impreso%1.pdf").arg(n++));
        QPrinter printer;
        printer.setResolution(150);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        printer.setPrintRange(c.range);
        if (c.range == QPrinter::PageRange)
            printer.setFromTo(c.from, c.to);
        printPdfPages(document, printer);
        EXPECT_EQ(pageCountOf(out), c.expectedPages) << c.from << "-" << c.to;
    }
}

TEST(DialogFilters, NameTheTypeAndItsExtensions) {
    EXPECT_EQ(saveFilterFor(QStringLiteral(".pdf"), QStringLiteral("application/pdf")).right(7),
              QStringLiteral("(*.pdf)"));
    EXPECT_EQ(saveFilterFor(QStringLiteral("xyz"), QStringLiteral("application/x-desconocido")),
              QStringLiteral("*.xyz"));
    EXPECT_EQ(openFilterFor(QStringLiteral("Excel"), {QStringLiteral("xlsx")}),
              QStringLiteral("Excel (*.xlsx)"));
    EXPECT_EQ(openFilterFor(QStringLiteral("Hojas"), {QStringLiteral("xlsx"), QStringLiteral(".csv")}),
              QStringLiteral("Hojas (*.xlsx *.csv)"));
    EXPECT_EQ(openFilterFor(QString(), {QStringLiteral("pdf")}), QStringLiteral("Archivos (*.pdf)"));
    EXPECT_EQ(openFilterFor(QStringLiteral("Excel"), {}), QStringLiteral("Todos los archivos (*)"));
}

TEST(ProgramVersion, IsTheRecordsVersionUpToThePlus) {
    struct Case {
        const char* version;
        const char* expected;
    };
    const Case cases[] = {{"1.2.22+25", "1.2.22"}, {"1.2.22", "1.2.22"}, {"2.0.0+", "2.0.0"}, {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(versionWithoutBuild(QString::fromUtf8(c.version)), QString::fromUtf8(c.expected));

    app();
    QApplication::setApplicationVersion(QStringLiteral("1.2.22+25"));
    EXPECT_EQ(programVersion(), QStringLiteral("1.2.22"));
}

TEST(AppSupportDir, IsTheApplicationsDataFolderAndExists) {
    app();
    const QString dir = appSupportDir();
    EXPECT_TRUE(dir.endsWith(QStringLiteral("Orlent/Tamarel"))) << dir.toStdString();
    EXPECT_TRUE(QDir(dir).exists());
    EXPECT_EQ(QFile::permissions(dir) & (QFile::ReadOther | QFile::ReadGroup | QFile::ExeOther |
                                         QFile::ExeGroup | QFile::WriteOther | QFile::WriteGroup),
              QFile::Permissions());
}

TEST(ServerAddressAllowed, ReleaseBuildsTalkOnlyHttps) {
    struct Case {
        const char* url;
        bool release;
        bool allowed;
    };
    const Case cases[] = {
        {"https://api.orlent.com.co", true, true},
        {"https://api.orlent.com.co:8443/v1", true, true},
        {"https://api.orlent.com.co/version.json", false, true},
        {"http://127.0.0.1:8787", true, false},
        {"http://localhost:8787/version.json", true, false},
        {"http://api.orlent.com.co", true, false},
        {"http://127.0.0.1:8787", false, true},
        {"http://localhost:8787/version.json", false, true},
        {"http://[::1]:8787", false, true},
        {"http://192.168.1.20:8787", false, false},
        {"http://api.orlent.com.co", false, false},
        {"ftp://api.orlent.com.co", false, false},
        {"file:///tmp/version.json", false, false},
        {"https://usuario:clave@api.orlent.com.co", true, false},
        {"https:///sin-servidor", true, false},
        {"", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serverAddressAllowed(QUrl(QString::fromLatin1(c.url)), c.release), c.allowed)
            << c.url << (c.release ? " (release)" : " (development)");
}

// Stands in for the system's handler of every scheme, so that nothing really opens.
class LinkHandler : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

TEST(QtLinkOpener, HandsOnlyHttpsAndMailLinksToTheSystem) {
    app();
    struct Case {
        const char* link;
        bool opens;
    };
    const Case cases[] = {
        {"https://wa.me/573001234567?text=Hola", true},
        {"mailto:soporte@orlent.com.co?subject=Soporte%20Tamarel", true},
        {"http://wa.me/573001234567", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com/a", false},
        {"smb://servidor/carpeta", false},
        {"javascript:alert(1)", false},
        {"tamarel://instalar", false},
        {"data:text/html,hola", false},
        {"https:sin-servidor", false},
        {"mailto:", false},
    };
    LinkHandler handler;
    const QStringList schemes = {"https", "mailto",     "http",    "file", "ftp",
                                 "smb",   "javascript", "tamarel", "data"};
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &handler, "open");
    QStringList expected;
    for (const Case& c : cases) {
        const QUrl url(QString::fromLatin1(c.link));
        EXPECT_EQ(tamarel::test::runTask(QtLinkOpener().openLink(url)), c.opens) << c.link;
        if (c.opens)
            expected << url.toString();
    }
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    EXPECT_EQ(handler.opened, expected);
}

TEST(Registry, FakesAnswerUntilTheDefaultsAreBack) {
    app();
    auto saver = std::make_unique<FakeSaver>();
    FakeSaver* fake = saver.get();
    EXPECT_EQ(installFileSaver(std::move(saver)), nullptr);
    EXPECT_EQ(tamarel::test::runTask(saveFile(QByteArray("pdf"), QStringLiteral("r.pdf"),
                                              QStringLiteral("pdf"), QStringLiteral("application/pdf"))),
              QStringLiteral("/fake/r.pdf"));
    EXPECT_EQ(fake->saved, QByteArray("pdf"));

    auto process = std::make_unique<FakeProcess>();
    FakeProcess* proc = process.get();
    installProcessControl(std::move(process));
    EXPECT_TRUE(startProgram(QStringLiteral("/tmp/instalador.exe"), QStringList{QStringLiteral("/SILENT")}));
    exitProgram(0);
    EXPECT_EQ(proc->started, QStringLiteral("/tmp/instalador.exe /SILENT"));
    EXPECT_EQ(proc->exitCode, 0);

    // A plugin's registrar installs into the same registry.
    std::unique_ptr<PluginRegistrar> registrar = makeRegistrar(QStringLiteral("file_saving"));
    EXPECT_EQ(registrar->pluginName(), QStringLiteral("file_saving"));
    auto second = std::make_unique<FakeSaver>();
    FakeSaver* secondFake = second.get();
    registrar->setFileSaver(std::move(second));
    tamarel::test::runTask(saveFile(QByteArray("b"), QStringLiteral("b.pdf"), QString(), QString()));
    EXPECT_EQ(secondFake->saved, QByteArray("b"));

    resetToDefaults();
    EXPECT_EQ(installFileSaver(nullptr), nullptr);
}

#include "test_platform.moc"
