#include "app_main.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

// Stands in for the program's entry in the host tests: it shows one label, keeps the arguments it
// was given on the view and prints them, one a line, for a test that starts the whole program.
QCoro::Task<> tamarel::appMain(QWidget* view, QStringList arguments) {
    view->setProperty("entryArguments", arguments);
    auto* layout = new QVBoxLayout(view);
    auto* label = new QLabel(QStringLiteral("Entrada de prueba"), view);
    label->setObjectName(QStringLiteral("stubEntry"));
    layout->addWidget(label);
    std::printf("entrada %lld\n", static_cast<long long>(arguments.size()));
    for (const QString& a : arguments)
        std::printf("%s\n", a.toUtf8().constData());
    std::fflush(stdout);
    co_return;
}
