#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <qcorotask.h>

class QWidget;

namespace tamarel {

// The program's entry, run once the engine's view exists: builds Services, chooses the first screen
// and shows the root application view inside `view`. `arguments` is the host's command line without
// the program's path; the entry does not use it.
QCoro::Task<> appMain(QWidget* view, QStringList arguments);

// What the start shows when it cannot go on: what happened and what the user can do, in Spanish;
// the words of a library never reach the user.
QString textoDelFalloDeInicio(std::exception_ptr error);

} // namespace tamarel
