#include "ui/owner/envio_dialogo.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "ui/kit/completion.h"
#include "ui/kit/format.h"
#include "ui/kit/messages.h"
#include "ui/kit/text_field.h"

namespace tamarel::owner {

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
    const std::size_t indice = _envios.size();
    QPushButton* b = addAction(texto, variante, [this, indice] {
        const Envio& e = _envios[indice];
        if (!_enVuelo && (!e.valido || e.valido()))
            ejecutar(this, _enviar(indice));
    });
    _envios.push_back({b, std::move(valido), std::move(enviar)});
    revisar();
    return b;
}

void DialogoEnvio::revisarCon(TextField* campo) {
    connect(campo, &TextField::textChanged, this, &DialogoEnvio::revisar);
}

void DialogoEnvio::revisar() {
    for (const Envio& e : _envios)
        e.boton->setEnabled(!_enVuelo && (!e.valido || e.valido()));
}

QCoro::Task<> DialogoEnvio::_enviar(std::size_t indice) {
    QPointer<DialogoEnvio> self(this);
    _enVuelo = true;
    revisar();
    // While the server has not answered, the dialog cannot be closed: its answer has to be seen.
    std::vector<QPointer<QPushButton>> otros;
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
    auto ocupado = _ocupado;
    if (ocupado)
        ocupado(true);
    try {
        auto envio = _envios[indice].enviar();
        co_await std::move(envio);
        if (ocupado)
            ocupado(false);
        if (!self)
            co_return;
        _enVuelo = false;
        accept(true);
        emit envioTerminado();
    } catch (...) {
        if (ocupado)
            ocupado(false);
        if (!self)
            co_return;
        for (const auto& b : otros)
            if (b)
                b->setEnabled(true);
        setDismissible(cerrable);
        _enVuelo = false;
        revisar();
        showError(this, std::current_exception());
        emit envioTerminado();
    }
}

QCoro::Task<bool> dialogoEnviado(QWidget* pantalla, Dialog* dialogo) {
    QPointer<QWidget> sigue(pantalla);
    auto respuesta = showModalFor<bool>(pantalla, dialogo);
    const std::optional<bool> ok = co_await std::move(respuesta);
    co_return sigue&& ok == true;
}

QCoro::Task<> cerrarPaneles(QWidget* ventana) {
    QPointer<QWidget> v(ventana);
    while (v) {
        QPointer<DialogoEnvio> enVuelo;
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
        Completion* c = fin.get();
        QObject::connect(enVuelo, &DialogoEnvio::envioTerminado, c, [c] { c->finish(true); });
        QObject::connect(enVuelo, &QObject::destroyed, c, [c] { c->finish(true); });
        auto espera = awaitCompletion(fin);
        co_await std::move(espera);
    }
}

} // namespace tamarel::owner
