#pragma once

#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>
#include <vector>

#include "ui/kit/overlays.h"

class QPushButton;
class QWidget;

namespace tamarel {
class TextField;
}

namespace tamarel::owner {

// Whether a failed request may have reached the server all the same: no answer came (no
// connection, the time limit, a cut reply). A refusal is an answer.
bool respuestaPerdida(std::exception_ptr fallo);

// How a sending dialog ended. True only when the server accepted. `sinRespuesta`: a request of
// the dialog got no answer, so the server may hold it whatever the end; the page that opened the
// dialog reads itself again (`releer`) before anything is sent anew.
struct Desenlace {
    bool aceptado = false;
    bool sinRespuesta = false;
    explicit operator bool() const { return aceptado; }
    bool releer() const { return aceptado || sinRespuesta; }
};

// Holds the fields a request's body was built from (`sostenido`), or lets them go: a text field
// turns read-only, any other control disabled. Only what this call held is let go again.
class CamposSostenidos {
public:
    explicit CamposSostenidos(std::vector<QWidget*> campos = {});
    void agregar(QWidget* campo);
    void sostener(bool sostenido);
    bool sostenidos() const { return _sostenidos; }

private:
    std::vector<QPointer<QWidget>> _campos;
    std::vector<QPointer<QWidget>> _apagados;
    bool _sostenidos = false;
};

// The console's question that sends while it stays open. Its sending actions are enabled only
// while what they read holds, and all of them wait while one request is in flight; the dialog
// closes with true only once the server has accepted. A refusal is shown over the dialog and
// leaves what was typed in place. Enter accepts nothing, as in every kit dialog.
class DialogoEnvio : public Dialog {
    Q_OBJECT
public:
    // `ocupado` tells the screen that a request of this dialog is in flight.
    DialogoEnvio(const QString& titulo, const QString& nombre, std::function<void(bool)> ocupado = {});

    // The one text field of a short question: it takes the focus and re-checks the actions. It shows
    // `inicial` bounded; read it back with `owner::devuelto`.
    TextField* agregarCampo(const QString& etiqueta, const QString& nombre, const QString& inicial = {});
    // "Cancelar", then the action that sends (named "confirmar"). Without `valido` it is always valid.
    QPushButton* confirmar(const QString& texto, ButtonVariant variante,
                           std::function<QCoro::Task<>()> enviar, std::function<bool()> valido = {});
    // One more action that sends, placed where it is added.
    QPushButton* agregarEnvio(const QString& texto, ButtonVariant variante,
                              std::function<QCoro::Task<>()> enviar, std::function<bool()> valido = {});
    // Every change of `campo` checks the actions again.
    void revisarCon(TextField* campo);
    void revisar();
    // A request is in flight: the dialog ends with its answer, never from outside.
    bool enviando() const { return _enVuelo; }

    // The record's id is made here and its body is built from `campos`. After an answer that did
    // not come, the body first sent (`cuerpo`) is what every retry sends and `campos` are held,
    // until the server answers: a refusal lets them go, as any refusal leaves the input in place.
    void sostenerSinRespuesta(std::vector<QWidget*> campos);
    // The body to send: `armar`'s, or, while the fields are held, the one sent before.
    nlohmann::ordered_json cuerpo(const std::function<nlohmann::ordered_json()>& armar);
    bool sostenido() const { return _campos.sostenidos(); }
    // The server makes the record's id, so a retry could store it twice: after an answer that did
    // not come the dialog closes with that message and the page reads itself again.
    void cerrarSinRespuesta() { _cierraSinRespuesta = true; }
    // What the dialog has ended with so far; it outlives the dialog.
    std::shared_ptr<const Desenlace> desenlace() const { return _desenlace; }

signals:
    // A request ended, accepted or refused.
    void envioTerminado();

private:
    struct Envio {
        QPushButton* boton;
        std::function<bool()> valido;
        std::function<QCoro::Task<>()> enviar;
    };
    QCoro::Task<> _enviar(std::size_t indice);
    std::vector<Envio> _envios;
    std::function<void(bool)> _ocupado;
    bool _enVuelo = false;
    bool _cierraSinRespuesta = false;
    CamposSostenidos _campos;
    std::optional<nlohmann::ordered_json> _enviado;
    std::shared_ptr<Desenlace> _desenlace = std::make_shared<Desenlace>();
};

// Shows `dialogo` over `pantalla` and waits for it: true when it closed with true (a
// `DialogoEnvio` does once its request went through) and `pantalla` is still there; then also
// whether a request of it got no answer. Nothing once `pantalla` is gone.
QCoro::Task<Desenlace> dialogoEnviado(QWidget* pantalla, Dialog* dialogo);

// Closes every panel over `ventana` but the dialogs that are sending. Those end as they would
// have (the confirmation and the reload of the page that opened them, or their refusal), and then
// go too; it completes once none is left.
QCoro::Task<> cerrarPaneles(QWidget* ventana);

} // namespace tamarel::owner
