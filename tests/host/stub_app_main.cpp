#include "app_main.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

// Stands in for the program's entry in the host tests: it shows one label and keeps the arguments
// it was given on the view.
QCoro::Task<> tamarel::appMain(QWidget* view, QStringList arguments) {
    view->setProperty("entryArguments", arguments);
    auto* layout = new QVBoxLayout(view);
    auto* label = new QLabel(QStringLiteral("Entrada de prueba"), view);
    label->setObjectName(QStringLiteral("stubEntry"));
    layout->addWidget(label);
    co_return;
}
