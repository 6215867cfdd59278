/*
 * Runs a dialog that sends requests while it stays open and decides how it ends from each outcome.
 * Each sending button is stored with its validity check and its send coroutine in `_envios`, found
 * by position. A click starts `_enviar`, which disables the other buttons and outside dismissal
 * until the request ends. Success accepts the dialog. A failure re-enables what was disabled and
 * shows the error; when no answer came, it also holds the fields through `CamposSostenidos`, so
 * `cuerpo` returns the same body on retry. `dialogoEnviado` merges the shared `Desenlace` with the
 * modal result, and `cerrarPaneles` waits for in-flight dialogs.
 */
#include "ui/owner/envio_dialogo.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "errors.h"
#include "ui/kit/completion.h"
#include "ui/kit/format.h"
#include "ui/kit/messages.h"
#include "ui/kit/text_field.h"

namespace tamarel::owner {

// Classifies by rethrowing: only an OfflineException counts as a lost answer, and any other
// exception, a server refusal included, returns false.
bool respuestaPerdida(std::exception_ptr fallo) {
    try {
        std::rethrow_exception(fallo);
    } catch (const OfflineException&) {
        return true;
    } catch (...) {
        return false;
    }
}

CamposSostenidos::CamposSostenidos(std::vector<QWidget*> campos) {
    for (QWidget* c : campos)
        agregar(c);
}

// Null widgets are dropped, so every stored entry started non-null; a QPointer later turns to null
// if its widget is deleted.
void CamposSostenidos::agregar(QWidget* campo) {
    if (campo)
        _campos.emplace_back(campo);
}

void CamposSostenidos::sostener(bool sostenido) {
    // A repeated call with the current state does nothing, so a hold is never applied twice and
    // `_apagados` gains no duplicates.
    if (sostenido == _sostenidos)
        return;
    _sostenidos = sostenido;
    // Releasing re-enables only the widgets this object disabled itself, so a control that was
    // already disabled before the hold stays disabled.
    if (!sostenido) {
        for (const QPointer<QWidget>& w : _apagados)
            if (w)
                w->setEnabled(true);
        _apagados.clear();
    }
    for (const QPointer<QWidget>& w : _campos) {
        if (!w)
            continue;
        // Text fields and plain-text notes are toggled read-only in both directions; any other
        // widget is only disabled when holding and only if it was enabled, which is what
        // `_apagados` records.
        if (auto* t = qobject_cast<TextField*>(w.data()))
            t->setSoloLectura(sostenido);
        else if (auto* notas = qobject_cast<QPlainTextEdit*>(w.data()))
            notas->setReadOnly(sostenido);
        else if (sostenido && w->isEnabled()) {
            w->setEnabled(false);
            _apagados.emplace_back(w);
        }
    }
}

DialogoEnvio::DialogoEnvio(const QString& titulo, const QString& nombre, std::function<void(bool)> ocupado)
    : Dialog(titulo), _ocupado(std::move(ocupado)) {
    setObjectName(nombre);
}

TextField* DialogoEnvio::agregarCampo(const QString& etiqueta, const QString& nombre,
                                      const QString& inicial) {
    auto* campo = new TextField(etiqueta, this);
    campo->setObjectName(nombre);
    campo->setText(acotarTexto(inicial));
    content()->addWidget(campo);
    // Each call moves the initial focus to the newest field and hooks its changes to `revisar`.
    setInitialFocus(campo->edit());
    revisarCon(campo);
    return campo;
}

QPushButton* DialogoEnvio::confirmar(const QString& texto, ButtonVariant variante,
                                     std::function<QCoro::Task<>()> enviar, std::function<bool()> valido) {
    addCancel();
    QPushButton* b = agregarEnvio(texto, variante, std::move(enviar), std::move(valido));
    b->setObjectName(QStringLiteral("confirmar"));
    return b;
}

QPushButton* DialogoEnvio::agregarEnvio(const QString& texto, ButtonVariant variante,
                                        std::function<QCoro::Task<>()> enviar, std::function<bool()> valido) {
    // The entry's index is its position in `_envios`, taken before the push so the lambda can find
    // its own entry; entries are only appended here.
    const std::size_t indice = _envios.size();
    QPushButton* b = addAction(texto, variante, [this, indice] {
        const Envio& e = _envios[indice];
        // The guard that `revisar` applies is checked again at click time, so a second request
        // cannot start while one is in flight.
        if (!_enVuelo && (!e.valido || e.valido()))
            ejecutar(this, _enviar(indice));
    });
    _envios.push_back({b, std::move(valido), std::move(enviar)});
    // Runs the check at once, so the new button starts enabled or disabled according to its
    // validator.
    revisar();
    return b;
}

void DialogoEnvio::sostenerSinRespuesta(std::vector<QWidget*> campos) {
    for (QWidget* c : campos)
        _campos.agregar(c);
}

nlohmann::ordered_json DialogoEnvio::cuerpo(const std::function<nlohmann::ordered_json()>& armar) {
    // The body is rebuilt on every call unless the fields are held and a body was already sent. In
    // that case the cached `_enviado` is returned unchanged.
    if (!_campos.sostenidos() || !_enviado)
        _enviado = armar();
    return *_enviado;
}

void DialogoEnvio::revisarCon(TextField* campo) {
    connect(campo, &TextField::textChanged, this, &DialogoEnvio::revisar);
}

void DialogoEnvio::revisar() {
    // A missing validator counts as valid, so such a button is disabled only while a request is in
    // flight.
    for (const Envio& e : _envios)
        e.boton->setEnabled(!_enVuelo && (!e.valido || e.valido()));
}

QCoro::Task<> DialogoEnvio::_enviar(std::size_t indice) {
    // Detects destruction of the dialog across the await; members are touched afterwards only once
    // this pointer is checked.
    QPointer<DialogoEnvio> self(this);
    _enVuelo = true;
    revisar();
    // While the server has not answered, the dialog cannot be closed: its answer has to be seen.
    std::vector<QPointer<QPushButton>> otros;
    // Enabled buttons that do not send, such as Cancelar, are disabled and remembered in `otros`,
    // so after a failure only those are enabled again.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        const bool envia =
            std::any_of(_envios.begin(), _envios.end(), [b](const Envio& e) { return e.boton == b; });
        if (!envia && b->isEnabled()) {
            b->setEnabled(false);
            otros.emplace_back(b);
        }
    }
    const bool cerrable = dismissible();
    setDismissible(false);
    // The callback is copied to a local so it can still clear the screen's busy mark after the
    // dialog has been destroyed.
    auto ocupado = _ocupado;
    if (ocupado)
        ocupado(true);
    try {
        auto envio = _envios[indice].enviar();
        co_await std::move(envio);
        // Busy is cleared before the self check, so the screen is released even when the dialog is
        // gone.
        if (ocupado)
            ocupado(false);
        if (!self)
            co_return;
        _enVuelo = false;
        // Closing with true is what `dialogoEnviado` reads as accepted.
        accept(true);
        emit envioTerminado();
    } catch (...) {
        const std::exception_ptr fallo = std::current_exception();
        if (ocupado)
            ocupado(false);
        if (!self)
            co_return;
        _enVuelo = false;
        const bool perdida = respuestaPerdida(fallo);
        // The lost-answer mark goes on the shared Desenlace and nothing here clears it, so the
        // page reloads even if a later retry is refused.
        if (perdida)
            _desenlace->sinRespuesta = true;
        // With `cerrarSinRespuesta`, a lost answer shows the error and closes; the second self
        // check covers a dialog destroyed while the error or the signal was handled.
        if (perdida && _cierraSinRespuesta) {
            showError(this, fallo);
            emit envioTerminado();
            if (self)
                dismiss();
            co_return;
        }
        for (const auto& b : otros)
            if (b)
                b->setEnabled(true);
        setDismissible(cerrable);
        // Held until the server answers: a refusal is an answer, and leaves the input to correct.
        _campos.sostener(perdida);
        // A refusal releases the fields and drops the cached body, so the next send builds the
        // body again from the corrected input.
        if (!perdida)
            _enviado.reset();
        revisar();
        showError(this, fallo);
        emit envioTerminado();
    }
}

QCoro::Task<Desenlace> dialogoEnviado(QWidget* pantalla, Dialog* dialogo) {
    QPointer<QWidget> sigue(pantalla);
    auto* envio = qobject_cast<DialogoEnvio*>(dialogo);
    // The outcome pointer is taken before the modal runs, since the dialog may be destroyed by the
    // time it returns; a plain Dialog gets a fresh default one.
    std::shared_ptr<const Desenlace> fin = envio ? envio->desenlace() : std::make_shared<const Desenlace>();
    auto respuesta = showModalFor<bool>(pantalla, dialogo);
    const std::optional<bool> ok = co_await std::move(respuesta);
    // When the screen is gone an empty Desenlace is returned, reporting neither acceptance nor the
    // need to reload.
    if (!sigue)
        co_return Desenlace{};
    Desenlace d = *fin;
    // Both nullopt and false count as not accepted.
    d.aceptado = ok == true;
    co_return d;
}

QCoro::Task<> cerrarPaneles(QWidget* ventana) {
    QPointer<QWidget> v(ventana);
    while (v) {
        QPointer<DialogoEnvio> enVuelo;
        // Each pass dismisses every panel that is not sending and keeps one in-flight dialog to
        // wait for.
        for (ModalPanel* panel : v->findChildren<ModalPanel*>()) {
            auto* d = qobject_cast<DialogoEnvio*>(panel);
            if (d && d->enviando())
                enVuelo = d;
            else
                panel->dismiss();
        }
        if (!enVuelo)
            co_return;
        // The end is acted on a turn later, after the page that opened the dialog has acted on it.
        auto fin = std::make_shared<Completion>();
        // The completion finishes on the dialog's end signal or on its destruction, whichever
        // comes first, and the loop then scans the window again.
        Completion* c = fin.get();
        QObject::connect(enVuelo, &DialogoEnvio::envioTerminado, c, [c] { c->finish(true); });
        QObject::connect(enVuelo, &QObject::destroyed, c, [c] { c->finish(true); });
        auto espera = awaitCompletion(fin);
        co_await std::move(espera);
    }
}

} // namespace tamarel::owner
