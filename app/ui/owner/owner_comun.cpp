#include "ui/owner/owner_comun.h"

#include <QUuid>

#include "domain/schedule.h"
#include "services.h"
#include "ui/kit/hoy.h"
#include "ui/owner/credito_form_screen.h"

namespace tamarel::owner {

std::optional<QString> texto(const Json& record, const char* key) {
    if (!record.is_object())
        return std::nullopt;
    auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<std::int64_t> entero(const Json& record, const char* key) {
    if (!record.is_object())
        return std::nullopt;
    auto it = record.find(key);
    if (it == record.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<std::int64_t>();
}

std::optional<bool> booleano(const Json& record, const char* key) {
    if (!record.is_object())
        return std::nullopt;
    auto it = record.find(key);
    if (it == record.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

QString comoTexto(const Json& record, const char* key) {
    if (!record.is_object())
        return {};
    auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number() || it->is_boolean())
        return QString::fromStdString(it->dump());
    return {};
}

bool esNulo(const Json& record, const char* key) {
    if (!record.is_object())
        return true;
    auto it = record.find(key);
    return it == record.end() || it->is_null();
}

Json lista(const Json& record, const char* key) {
    if (!record.is_object())
        return Json::array();
    auto it = record.find(key);
    return it != record.end() && it->is_array() ? *it : Json::array();
}

QString rolActual() {
    Services* s = Services::instance();
    return s && s->usuario ? s->usuario->rol : QString();
}

bool esDueno() {
    return rolActual() == QLatin1String("dueno");
}

bool esAdministrador() {
    const QString rol = rolActual();
    return !rol.isEmpty() && rol != QLatin1String("cobrador");
}

QString nuevoId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::optional<std::int64_t> diaDe(const QString& fecha) {
    if (!leerFechaIso(fecha.left(10)))
        return std::nullopt;
    return dayNumber(fecha.left(10).toStdString());
}

} // namespace tamarel::owner

#include <QEvent>
#include <QPushButton>
#include <vector>

#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"

namespace tamarel::owner {

namespace {

class Flotador : public QObject {
public:
    Flotador(QPushButton* boton, QWidget* parent) : QObject(boton), _boton(boton), _parent(parent) {
        parent->installEventFilter(this);
        boton->installEventFilter(this);
    }
    void colocar() {
        _boton->adjustSize();
        _boton->move(_parent->width() - _boton->width() - Space::l,
                     _parent->height() - _boton->height() - Space::l);
        _boton->raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((watched == _parent && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) ||
            (watched == _boton && event->type() == QEvent::FontChange))
            colocar();
        return false;
    }

private:
    QPushButton* _boton;
    QWidget* _parent;
};

} // namespace

QPushButton* botonFlotante(QWidget* parent, char16_t glyph, const QString& text) {
    QPushButton* boton = makeButton(glyph, text, ButtonVariant::Tonal, parent);
    auto* f = new Flotador(boton, parent);
    f->setObjectName(QStringLiteral("flotador"));
    f->colocar();
    return boton;
}

void ponerTextoFlotante(QPushButton* boton, const QString& text) {
    boton->setText(text);
    if (auto* f = boton->findChild<Flotador*>(QStringLiteral("flotador"), Qt::FindDirectChildrenOnly))
        f->colocar();
}

} // namespace tamarel::owner

#include "ui/kit/messages.h"
#include "ui/kit/overlays.h"

namespace tamarel::owner {

namespace {
std::function<QDateTime()>& relojAhora() {
    static std::function<QDateTime()> r;
    return r;
}
} // namespace

QDateTime ahoraUtc() {
    return relojAhora() ? relojAhora()() : QDateTime::currentDateTimeUtc();
}

void fijarAhora(std::function<QDateTime()> reloj) {
    relojAhora() = std::move(reloj);
}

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
