/*
 * Drives HostWindow against the real engine loaded from the data folder beside the test program,
 * through FixedDpiEmbedding, which fixes the monitor DPI or refuses to make a view. One
 * QApplication and one AppLibrary are made on first use and kept for the whole process, so each
 * test calls app() first and all share one library. The tests check the opened window's scaled
 * geometry, its hidden state until the first frame, the entry's arguments and the icon, that
 * closing ends the event loop with zero, how activation restores focus, that a failed view fails
 * Open, and where the library is looked for.
 */
#include "app_library.h"
#include "host_window.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace tamarel;

namespace {

// These live at namespace scope because QApplication keeps referring to argc and argv for as long
// as it exists.
int argc = 1;
char name[] = "test_host_window";
char* argv[] = {name, nullptr};

QApplication& app() {
    // Never destroyed: the windows' libraries stay loaded until the process ends.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// The real engine of the stand-in library in data/ beside this test, with its monitor DPI fixed.
class FixedDpiEmbedding : public engine::Embedding {
public:
    // With failView set, createViewController returns null so Open takes its failure path;
    // otherwise each call goes to the real engine.
    FixedDpiEmbedding(engine::Embedding* real, int dpi, bool failView = false)
        : _real(real), _dpi(dpi), _failView(failView) {}
    std::unique_ptr<engine::ViewController> createViewController(int w, int h,
                                                                 const engine::Project& p) override {
        if (_failView)
            return nullptr;
        return _real->createViewController(w, h, p);
    }
    // Every point reports the same DPI, which is what makes the window's scaled geometry
    // predictable.
    int monitorDpi(QPoint) override { return _dpi; }
    void resyncOutputStreams() override {}

private:
    engine::Embedding* _real;
    int _dpi;
    bool _failView;
};

engine::Project testProject() {
    engine::Project project = host::ProjectFromDataFolder(host::ProgramFolder(), QStringLiteral("data"));
    project.entrypointArguments = QStringList{QStringLiteral("--uno"), QStringLiteral("Bogotá")};
    return project;
}

host::AppLibrary& library() {
    // Loaded on the first call and kept for the process, so every window in every test uses the
    // same engine.
    static host::AppLibrary lib(testProject().aotLibraryPath);
    return lib;
}

// QTest's QTRY_ macros only return from the test when they time out, which GoogleTest takes
// for a pass; this waits the same way and gives the result to an assertion.
template <typename Condition> bool eventually(Condition condition) {
    // Processes events until the condition holds or 5000 ms pass, and returns whether it held.
    return QTest::qWaitFor(condition, 5000);
}

} // namespace

TEST(HostWindow, OpensScaledAndInvisibleThenShowsMaximisedAtTheFirstFrame) {
    app();
    ASSERT_NE(library().embedding(), nullptr) << library().error().toStdString();
    // At 144 DPI the scale is 1.5: origin 10 becomes 15 and 1280×800 becomes 1920×1200.
    FixedDpiEmbedding embedding(library().embedding(), 144);
    {
        host::HostWindow window(&embedding, testProject());
        ASSERT_TRUE(window.Open(QStringLiteral("Tamarel"), QPoint(10, 10), QSize(1280, 800)));
        QWidget* top = window.windowHandle();
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->windowTitle(), QStringLiteral("Tamarel"));
        EXPECT_EQ(top->geometry(), QRect(15, 15, 1920, 1200));
        // Open leaves the window hidden; it appears only once the first frame arrives.
        EXPECT_FALSE(top->isVisible());
        EXPECT_TRUE(host::Win32Window::windowClassRegistered());

        // The entry ran inside the view with the arguments of the project.
        QWidget* content = window.contentHandle();
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->parentWidget(), top);
        EXPECT_EQ(content->geometry(), top->rect());
        EXPECT_EQ(content->property("entryArguments").toStringList(), testProject().entrypointArguments);
        EXPECT_NE(content->findChild<QLabel*>(QStringLiteral("stubEntry")), nullptr);

        ASSERT_TRUE(eventually([&] { return top->isVisible(); }));
        EXPECT_TRUE(top->isMaximized() || top->windowState().testFlag(Qt::WindowMaximized));
        // The icon follows the first frame, in every size the window system is offered.
        ASSERT_TRUE(eventually([&] { return !top->windowIcon().isNull(); }));
        EXPECT_EQ(top->windowIcon().availableSizes(),
                  (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
        // After a resize the content must follow to the new client rectangle.
        top->resize(900, 700);
        ASSERT_TRUE(eventually([&] { return content->geometry() == top->rect(); }));
    }
    // Leaving the block destroys the window; with none left open, the window class registration is
    // gone.
    EXPECT_EQ(host::Win32Window::openWindowCount(), 0);
    EXPECT_FALSE(host::Win32Window::windowClassRegistered());
}

TEST(HostWindow, ClosingTheWindowEndsTheLoopWithZero) {
    app();
    ASSERT_NE(library().embedding(), nullptr);
    FixedDpiEmbedding embedding(library().embedding(), 96);
    host::HostWindow window(&embedding, testProject());
    ASSERT_TRUE(window.Open(QStringLiteral("Tamarel"), QPoint(10, 10), QSize(1280, 800)));
    window.SetQuitWhenClosed(true);
    QPointer<QWidget> top = window.windowHandle();
    QPointer<QWidget> content = window.contentHandle();
    // The close is queued so it runs inside exec(), after the window has become visible.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(eventually([&] { return top && top->isVisible(); }));
        top->close();
    });
    // A stuck loop would hang here; the timer is a safety net that makes it fail instead.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(app().exec(), 0);
    EXPECT_EQ(window.windowHandle(), nullptr);
    // Delivers pending deferred deletions, after which both guarded pointers must read null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(top.isNull());
    EXPECT_TRUE(content.isNull());
}

TEST(HostWindow, ActivationGivesTheFocusBackToTheFieldThatHadItAndElseToTheContent) {
    app();
    ASSERT_NE(library().embedding(), nullptr);
    FixedDpiEmbedding embedding(library().embedding(), 96);
    host::HostWindow window(&embedding, testProject());
    ASSERT_TRUE(window.Open(QStringLiteral("Tamarel"), QPoint(10, 10), QSize(1280, 800)));
    QWidget* top = window.windowHandle();
    QWidget* content = window.contentHandle();
    ASSERT_TRUE(eventually([&] { return top->isVisible(); }));
    QWidget other;
    other.show();

    const auto leaveAndComeBack = [&] {
        other.activateWindow();
        ASSERT_TRUE(eventually([&] { return QApplication::activeWindow() == &other; }));
        top->activateWindow();
        ASSERT_TRUE(eventually([&] { return QApplication::activeWindow() == top; }));
    };

    leaveAndComeBack();
    // No field had the focus before, so activation hands it to the content widget.
    EXPECT_EQ(QApplication::focusWidget(), content);

    auto* field = new QLineEdit(content);
    field->show();
    field->setFocus();
    ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() == field; }));
    leaveAndComeBack();
    // A field that held the focus gets it back when the window is activated again.
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST(HostWindow, AViewThatCannotBeCreatedFailsTheOpenAndNeverShows) {
    app();
    ASSERT_NE(library().embedding(), nullptr);
    FixedDpiEmbedding embedding(library().embedding(), 96, /*failView=*/true);
    host::HostWindow window(&embedding, testProject());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(window.Open(QStringLiteral("Tamarel"), QPoint(10, 10), QSize(1280, 800)));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to create view controller."),
              std::string::npos);
    // A failed Open may or may not leave a window behind; if there is one, it must stay hidden.
    if (QWidget* top = window.windowHandle()) {
        EXPECT_FALSE(top->isVisible());
    }
}

TEST(AppLibrary, IsFoundBesideTheProgramWhateverTheCurrentDirectory) {
    const QString before = QDir::currentPath();
    // The current directory is moved away so the paths must come from the program's folder, and it
    // is restored before any check can fail.
    QDir::setCurrent(QDir::tempPath());
    const engine::Project project =
        host::ProjectFromDataFolder(host::ProgramFolder(), QStringLiteral("data"));
    QDir::setCurrent(before);
    EXPECT_EQ(project.aotLibraryPath, QDir(QCoreApplication::applicationDirPath()).filePath("data/app.so"));
    EXPECT_EQ(project.icuDataPath, QDir(QCoreApplication::applicationDirPath()).filePath("data/icudtl.dat"));
    EXPECT_EQ(project.assetsPath, QDir(QCoreApplication::applicationDirPath()).filePath("data/assets"));
    EXPECT_NE(library().embedding(), nullptr);
}

TEST(AppLibrary, RefusesRelativeAndMissingLibraries) {
    struct Case {
        QString path;
    };
    // A relative path and an absolute one that does not exist: each must give no embedding and a
    // non-empty error.
    const Case cases[] = {{QStringLiteral("data/app.so")}, {QStringLiteral("/nonexistent/data/app.so")}};
    for (const Case& c : cases) {
        host::AppLibrary lib(c.path);
        EXPECT_EQ(lib.embedding(), nullptr) << c.path.toStdString();
        EXPECT_FALSE(lib.error().isEmpty());
    }
}
