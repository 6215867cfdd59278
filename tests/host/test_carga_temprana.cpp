// The application library loaded on a thread before QApplication exists, as the program starts.
// Alone in its process: which thread Qt takes for its main one is decided once, by the first that
// makes an object of Qt's.
#include "app_library.h"

#include <QApplication>
#include <QStringList>
#include <gtest/gtest.h>

using namespace tamarel;

namespace {

QStringList gMessages;

void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    gMessages << message;
}

} // namespace

TEST(AppLibraryEarly, LoadsBeforeTheApplicationWithoutTakingItsThread) {
    qInstallMessageHandler(keepMessage);
    const QString path =
        host::ProjectFromDataFolder(host::ProgramFolder(), QStringLiteral("data")).aotLibraryPath;
    host::LoadAppLibraryEarly(path);
    // It waits for the early load before it makes anything of Qt's on this thread.
    host::AppLibrary library(path);
    ASSERT_NE(library.embedding(), nullptr) << library.error().toStdString();

    int argc = 1;
    char name[] = "test_carga_temprana";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    qInstallMessageHandler(nullptr);
    // Qt says so when another thread was taken for the main one; the program's events then stall.
    EXPECT_TRUE(gMessages.filter(QStringLiteral("main() thread")).isEmpty())
        << gMessages.join('\n').toStdString();
}
