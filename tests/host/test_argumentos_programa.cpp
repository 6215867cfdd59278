// The host program started from a command line: the arguments after the program's own path reach
// the application's entry whole and in order, UTF-8 and blanks included.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// The list mixes a flag, accented UTF-8 text, a doubled blank and an empty argument; the expected
// output is the count line and then one argument a line, so the empty one shows as a bare newline.
TEST(ArgumentosDelPrograma, LleganEnterosALaEntrada) {
    const QStringList argumentos{QStringLiteral("--uno"), QStringLiteral("Bogotá ñandú"),
                                 QStringLiteral("dos  palabras"), QStringLiteral("")};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program start where no display is set.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess programa;
    programa.setProcessEnvironment(env);
    programa.start(QStringLiteral(HOST_PRUEBA), argumentos);
    ASSERT_TRUE(programa.waitForStarted(30000));
    QByteArray salida;
    const QByteArray esperada = "entrada 4\n--uno\nBogotá ñandú\ndos  palabras\n\n";
    QDeadlineTimer fin(60000);
    // Output arrives in pieces; reading stops once the whole expected text is in, the minute runs
    // out, or the program ends on its own.
    while (!salida.contains(esperada) && !fin.hasExpired() && programa.state() == QProcess::Running) {
        programa.waitForReadyRead(1000);
        salida += programa.readAllStandardOutput();
    }
    // The program keeps running after it prints, so it is ended here, and killed if it has not
    // finished within ten seconds.
    programa.terminate();
    if (!programa.waitForFinished(10000))
        programa.kill();
    salida += programa.readAllStandardOutput();
    EXPECT_TRUE(salida.contains(esperada))
        << salida.toStdString() << programa.readAllStandardError().toStdString();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
