#pragma once

#include <functional>
#include <qcorotask.h>

class QPushButton;
class QWidget;

namespace tamarel {
class Dialog;
}

namespace tamarel::owner {

// Wires a dialog's confirm button to a request sent while the dialog stays open: the button is
// enabled only while `valido` holds (re-checked by `revisar`), is disabled while the request is in
// flight, and the dialog closes with true only once the server has accepted. A refusal is shown
// over the dialog and leaves what was typed in place.
class EnvioDialogo {
public:
    EnvioDialogo(Dialog* dialogo, QPushButton* boton, std::function<bool()> valido,
                 std::function<QCoro::Task<>()> enviar, std::function<void(bool)> ocupado = {});
    void revisar();

private:
    QCoro::Task<> _enviar();
    Dialog* _dialogo;
    QPushButton* _boton;
    std::function<bool()> _valido;
    std::function<QCoro::Task<>()> _enviarFn;
    std::function<void(bool)> _ocupado;
    bool _enVuelo = false;
};

// Shows `dialogo` over `pantalla` and waits for it: true when it closed with true (a dialog wired
// with `EnvioDialogo` does once its request went through) and `pantalla` is still there.
QCoro::Task<bool> dialogoEnviado(QWidget* pantalla, Dialog* dialogo);

} // namespace tamarel::owner
