// The program started where there is no display: one Spanish line and exit code 1, never Qt's abort.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

TEST(SinEscritorio, LoDiceEnUnaLineaYTerminaConUno) {
#ifndef TAMAREL_PROGRAM
    // Built without a program path, there is nothing to start.
    GTEST_SKIP() << "this build has no program";
#else
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With these removed, Qt finds neither a display nor a platform override.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(variable));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TAMAREL_PROGRAM), {});
    ASSERT_TRUE(program.waitForFinished(30000));
    // An abort would give CrashExit, so a normal exit with code 1 means the missing display was
    // handled.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "no abort";
    EXPECT_EQ(program.exitCode(), 1);
    const QStringList lines =
        QString::fromUtf8(program.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.first().toStdString(),
              "Tamarel necesita una sesión de escritorio; sin pantalla, ejecútelo con xvfb-run (por ejemplo: "
              "xvfb-run -a make run).");
#endif
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
