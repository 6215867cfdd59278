// One program at a time on a data folder: a later start finds it held and asks the running one to
// show its window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "programa_unico.h"
#include "support/async_test.h"

using namespace tamarel;

namespace {

TEST(ProgramaUnico, UnSegundoInicioPideLaVentanaDelQueCorre) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString carpeta = dir.filePath("Tamarel");
    int pedidas = 0;
    auto primero = std::make_unique<ProgramaUnico>(carpeta);
    ASSERT_TRUE(primero->propio());
    primero->alPedirVentana([&pedidas] { ++pedidas; });

    // A second start while the first is still drawing its first screen waits for it to listen.
    ProgramaUnico segundo(carpeta);
    EXPECT_FALSE(segundo.propio());
    QTimer::singleShot(300, [&primero] { primero->escuchar(); });
    EXPECT_TRUE(test::runTask(segundo.pedirVentana()));
    EXPECT_EQ(pedidas, 1);
    EXPECT_TRUE(test::runTask(segundo.pedirVentana()));
    EXPECT_EQ(pedidas, 2);

    // Another folder is another store.
    QTemporaryDir otro;
    EXPECT_TRUE(ProgramaUnico(otro.path()).propio());

    // Once the first has ended, the next start holds the folder.
    primero.reset();
    EXPECT_TRUE(ProgramaUnico(carpeta).propio());
}

TEST(ProgramaUnico, UnProgramaQueNoRespondeDejaLaCarpetaTomada) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QLockFile ajeno(QDir(dir.path()).filePath("tamarel.lock"));
    ASSERT_TRUE(ajeno.tryLock(0));
    ProgramaUnico segundo(dir.path());
    EXPECT_FALSE(segundo.propio());
    EXPECT_FALSE(test::runTask(segundo.pedirVentana()));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
