#include "ui/owner/envio_dialogo.h"

#include <QPointer>
#include <QPushButton>

#include "ui/kit/messages.h"
#include "ui/kit/overlays.h"

namespace tamarel::owner {

EnvioDialogo::EnvioDialogo(Dialog* dialogo, QPushButton* boton, std::function<bool()> valido,
                           std::function<QCoro::Task<>()> enviar, std::function<void(bool)> ocupado)
    : _dialogo(dialogo), _boton(boton), _valido(std::move(valido)), _enviarFn(std::move(enviar)),
      _ocupado(std::move(ocupado)) {
    // Lives as long as its dialog.
    QObject::connect(dialogo, &QObject::destroyed, [this] { delete this; });
    QObject::connect(boton, &QPushButton::clicked, dialogo, [this] {
        if (!_enVuelo && _valido())
            ejecutar(_dialogo, _enviar());
    });
    revisar();
}

void EnvioDialogo::revisar() {
    _boton->setEnabled(!_enVuelo && _valido());
}

QCoro::Task<> EnvioDialogo::_enviar() {
    QPointer<Dialog> dialogo(_dialogo);
    _enVuelo = true;
    revisar();
    // While the server has not answered, the dialog cannot be closed: its answer has to be seen.
    std::vector<QPointer<QPushButton>> otros;
    for (QPushButton* b : _dialogo->findChildren<QPushButton*>())
        if (b != _boton && b->isEnabled()) {
            b->setEnabled(false);
            otros.emplace_back(b);
        }
    const bool cerrable = _dialogo->dismissible();
    _dialogo->setDismissible(false);
    auto reabrir = [otros, cerrable, dialogo] {
        for (const auto& b : otros)
            if (b)
                b->setEnabled(true);
        if (dialogo)
            dialogo->setDismissible(cerrable);
    };
    if (_ocupado)
        _ocupado(true);
    auto ocupado = _ocupado;
    try {
        auto envio = _enviarFn();
        co_await std::move(envio);
        if (ocupado)
            ocupado(false);
        if (dialogo)
            dialogo->accept(true);
    } catch (...) {
        if (ocupado)
            ocupado(false);
        if (!dialogo)
            co_return;
        reabrir();
        _enVuelo = false;
        revisar();
        showError(dialogo, std::current_exception());
    }
}

QCoro::Task<bool> dialogoEnviado(QWidget* pantalla, Dialog* dialogo) {
    QPointer<QWidget> sigue(pantalla);
    auto respuesta = showModalFor<bool>(pantalla, dialogo);
    const std::optional<bool> ok = co_await std::move(respuesta);
    co_return sigue&& ok == true;
}

} // namespace tamarel::owner
