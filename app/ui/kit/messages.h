#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <qcorotask.h>

class QWidget;

namespace tamarel {

// The Spanish text for an error: the server's message, the offline and session texts, an
// operation's own message, or "Ocurrió un error inesperado.", bounded with `acotarTexto`.
QString errorText(std::exception_ptr error);
QString errorText(const std::exception& error);

// A snack bar with errorText of `error`, in the error colour, for 4 seconds.
void showError(QWidget* context, std::exception_ptr error);
void showError(QWidget* context, const std::exception& error);
// A snack bar with `text` in the default colours, for 4 seconds.
void showOk(QWidget* context, const QString& text);

// Runs an action started from a screen: whatever it throws reaches the user through showError,
// while `context` still exists. Nothing escapes to the event loop.
void ejecutar(QWidget* context, QCoro::Task<> tarea);

struct AskTextOptions {
    QString initial = {};
    int minLength = 1;
    // Hides what is typed (passwords).
    bool hidden = false;
};

// A modal dialog with one text field; completes with the trimmed text once it has at least
// `minLength` characters and "Aceptar" is pressed (Enter in the field accepts nothing), or with
// nothing when cancelled or dismissed.
QCoro::Task<std::optional<QString>> askText(QWidget* context, QString label, QString title,
                                            AskTextOptions options = {});

} // namespace tamarel
