/*
 * Turns exceptions into short user-facing texts and shows them, or a confirmation, as a snack;
 * runs a coroutine so that its failure ends in an error snack instead of escaping; and asks the
 * user for one line of text in a modal dialog. The `exception_ptr` overload of `errorText`
 * rethrows the error to reach the `std::exception` overload, which picks a text by the exception's
 * dynamic type. Long messages go through `mostrable`, which converts only a bounded prefix of the
 * bytes.
 */
#include "ui/kit/messages.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <stdexcept>
#include <string_view>

#include "errors.h"
#include "ui/kit/format.h"
#include "ui/kit/overlays.h"
#include "ui/kit/text_field.h"

namespace tamarel {

namespace {
// A message from the server, or an operation's own, may be megabytes long: only what can be shown
// is converted.
QString mostrable(std::string_view mensaje) {
    // A character takes at most four bytes, so this keeps more than the bound and no more.
    constexpr std::size_t kBytes = 4 * kTextoMostradoMaximo + 4;
    // `substr` keeps the whole message when it is shorter than `kBytes`; a longer one is cut
    // before any conversion, and `acotarTexto` then bounds the characters.
    const std::string_view parte = mensaje.substr(0, kBytes);
    return acotarTexto(QString::fromUtf8(parte.data(), static_cast<qsizetype>(parte.size())));
}
} // namespace

QString errorText(const std::exception& error) {
    // The checks run in order and the first type that matches gives the text; only the server's
    // and the argument errors' messages are bounded.
    if (auto* api = dynamic_cast<const ApiException*>(&error))
        return mostrable(api->message);
    if (dynamic_cast<const OfflineException*>(&error))
        return QStringLiteral("Sin conexión con el servidor. Revise internet e intente de nuevo.");
    if (dynamic_cast<const SessionExpiredException*>(&error))
        return QStringLiteral("La sesión venció. Inicie sesión de nuevo.");
    if (dynamic_cast<const LocalStoreException*>(&error))
        return QString::fromUtf8(error.what());
    // The argument error and its range and index relatives carry a message meant for the user.
    if (dynamic_cast<const std::invalid_argument*>(&error) || dynamic_cast<const std::out_of_range*>(&error))
        return mostrable(error.what());
    return QStringLiteral("Ocurrió un error inesperado.");
}

QString errorText(std::exception_ptr error) {
    if (!error)
        return QStringLiteral("Ocurrió un error inesperado.");
    try {
        // Rethrowing lets the catch bind the error as a `std::exception`; anything thrown that
        // does not derive from it gets the generic text.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Ocurrió un error inesperado.");
    }
}

void showError(QWidget* context, std::exception_ptr error) {
    showSnack(context, errorText(error), true);
}
void showError(QWidget* context, const std::exception& error) {
    showSnack(context, errorText(error), true);
}
void showOk(QWidget* context, const QString& text) {
    showSnack(context, text, false);
}

namespace {
// `context` is a `QPointer`, so an error raised after the widget is destroyed is caught and
// dropped without a snack.
QCoro::Task<> conErrores(QPointer<QWidget> context, QCoro::Task<> tarea) {
    try {
        co_await std::move(tarea);
    } catch (...) {
        if (context)
            showError(context, std::current_exception());
    }
}
} // namespace

void ejecutar(QWidget* context, QCoro::Task<> tarea) {
    conErrores(QPointer<QWidget>(context), std::move(tarea));
}

QCoro::Task<std::optional<QString>> askText(QWidget* context, QString label, QString title,
                                            AskTextOptions options) {
    auto* d = new Dialog(title);
    d->setObjectName(QStringLiteral("askText"));
    auto* field = new TextField(label);
    field->setObjectName(QStringLiteral("askTextField"));
    field->setText(options.initial);
    if (options.hidden)
        field->edit()->setEchoMode(QLineEdit::Password);
    d->content()->addWidget(field);
    d->setInitialFocus(field->edit());
    d->addCancel();
    const int minLength = options.minLength;
    // The length is measured after trimming: with `minLength` 3, "  ab " becomes "ab" (2), and the
    // dialog stays open.
    d->addAction(QStringLiteral("Aceptar"), ButtonVariant::Filled, [d, field, minLength] {
        const QString t = field->text().trimmed();
        if (t.size() >= minLength)
            d->accept(t);
    });
    co_return resultAs<QString>(co_await showModal(context, d));
}

} // namespace tamarel
