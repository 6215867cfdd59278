#pragma once

#include <QString>
#include <functional>
#include <qcorotask.h>
#include <vector>

#include "ui/kit/overlays.h"

class QPushButton;
class QWidget;

namespace tamarel {
class TextField;
}

namespace tamarel::owner {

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
};

// Shows `dialogo` over `pantalla` and waits for it: true when it closed with true (a
// `DialogoEnvio` does once its request went through) and `pantalla` is still there.
QCoro::Task<bool> dialogoEnviado(QWidget* pantalla, Dialog* dialogo);

// Closes every panel over `ventana` but the dialogs that are sending. Those end as they would
// have (the confirmation and the reload of the page that opened them, or their refusal), and then
// go too; it completes once none is left.
QCoro::Task<> cerrarPaneles(QWidget* ventana);

} // namespace tamarel::owner
