/*
 * Shows a form that creates a client or edits the one it was given, and sends it to the server.
 * Fields are filled from the record and read back through `valores()`. A stored text whose shown
 * form is unchanged goes back whole. Routes come from the server after the form opens, and the
 * current route always stays offered. `guardar()` sends a new client as a POST under one id kept
 * for every try, and an edit as a PATCH. A lost reply sets a shared flag and holds the fields so
 * that a retry resends the first body.
 */
#include "ui/owner/cliente_form_screen.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "data/api/ruta_api.h"
#include "services.h"
#include "ui/ancho_lectura.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/campo_opciones.h"
#include "ui/kit/format.h"
#include "ui/kit/messages.h"
#include "ui/kit/text_field.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"
#include "ui/owner/owner_comun.h"

namespace tamarel {

using owner::comoTexto;

namespace {

constexpr int kAnchoForm = 560;
constexpr int kLineasNotas = 3;

// Surrounding blanks are dropped and an empty result becomes null, so " Ana " goes as "Ana" and "
// " goes as null.
Json valorONull(const QString& texto) {
    const QString t = texto.trimmed();
    return t.isEmpty() ? Json(nullptr) : Json(t.toStdString());
}

// What a field shows of a stored text, and what goes back: a stored text too long to show is
// shown cut, and while the field still shows exactly that, the stored text goes back whole.
QString mostrado(const std::optional<QString>& guardado) {
    return acotarTexto(guardado.value_or(QString()));
}
// If "Calle 5" is stored and the field still shows "Calle 5", the stored value goes back; once the
// user types something else, the typed text goes.
Json devuelto(const QString& escrito, const std::optional<QString>& guardado) {
    if (guardado && escrito == mostrado(guardado))
        return valorONull(*guardado);
    return valorONull(escrito);
}

} // namespace

// `_idNuevo` is made once here, so every save attempt of this form uses the same id.
ClienteFormScreen::ClienteFormScreen(std::optional<Json> cliente, QWidget* parent)
    : Screen(parent), _cliente(std::move(cliente)), _idNuevo(owner::nuevoId()) {
    setObjectName(QStringLiteral("clienteForm"));
    appBar()->setTitle(_cliente ? QStringLiteral("Editar cliente") : QStringLiteral("Nuevo cliente"));
    if (_cliente)
        _ruta = owner::texto(*_cliente, "ruta_id");

    Scroll scroll = makeScroll(this, Space::m);
    auto* contenido = new QWidget;
    auto* col = new QVBoxLayout(contenido);
    col->setContentsMargins(Space::l, Space::l, Space::l, Space::l);
    col->setSpacing(Space::m);
    const std::pair<const char*, const char*> campos[] = {{"nombre", "Nombre completo *"},
                                                          {"documento", "Cédula"},
                                                          {"telefono", "Teléfono"},
                                                          {"direccion", "Dirección"},
                                                          {"barrio", "Barrio"}};
    for (const auto& [key, etiqueta] : campos) {
        auto* campo = new TextField(QString::fromUtf8(etiqueta), contenido);
        campo->setObjectName(QString::fromLatin1(key));
        // Filled before the validity signal is connected, so loading the record does not re-check
        // the button.
        if (_cliente)
            campo->setText(mostrado(guardado(key)));
        _campos[key] = campo;
        connect(campo, &TextField::validezCambio, this, [this] { _revisarGuardar(); });
        col->addWidget(campo);
    }
    _campos["documento"]->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    _campos["telefono"]->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);

    _rutas = new CampoOpciones(QStringLiteral("Ruta"), contenido);
    _rutas->setObjectName(QStringLiteral("ruta"));
    // The "Sin ruta" entry carries an empty id, which is stored as no route.
    connect(_rutas, &QComboBox::activated, this, [this](int i) {
        const QString id = _rutas->itemData(i).toString();
        _ruta = id.isEmpty() ? std::nullopt : std::optional(id);
    });
    col->addWidget(_rutas);
    // Fills the box with "Sin ruta" and the client's current route before the list arrives, so the
    // box holds the right choice even if the read fails.
    _ponerRutas({});

    auto* campoNotas =
        new CampoNotas(QStringLiteral("Notas (referencias, negocio, etc.)"), kLineasNotas, contenido);
    _notas = campoNotas->editor();
    _notas->setObjectName(QStringLiteral("notas"));
    if (_cliente)
        _notas->setPlainText(mostrado(guardado("notas")));
    col->addWidget(campoNotas);
    // Registers every input with `_sostenidos`, which holds or releases them after a lost reply.
    for (const auto& [key, campo] : _campos)
        _sostenidos.agregar(campo);
    _sostenidos.agregar(_rutas);
    _sostenidos.agregar(_notas);

    _guardar = makeButton(QStringLiteral("Guardar"), ButtonVariant::Filled, contenido);
    _guardar->setObjectName(QStringLiteral("guardar"));
    connect(_guardar, &QPushButton::clicked, this, [this] { ejecutar(this, guardar()); });
    col->addWidget(_guardar);
    col->addStretch();
    QWidget* centrado = centrarContenido(contenido);
    contenido->setMaximumWidth(kAnchoForm);
    scroll.column->addWidget(centrado);
    body()->addWidget(scroll.area, 1);

    // Deferred to the event loop, so the read starts after construction has finished.
    QTimer::singleShot(0, this, [this] { ejecutar(this, cargarRutas()); });
}

void ClienteFormScreen::_ponerRutas(const std::vector<Json>& rutas) {
    _rutas->clear();
    // Index 0 is always "Sin ruta", the fallback when the route is not found.
    _rutas->addItem(QStringLiteral("Sin ruta"), QString());
    bool propia = false;
    for (const Json& r : rutas) {
        const QString id = comoTexto(r, "id");
        const bool esPropia = _ruta && *_ruta == id;
        // Inactive routes are skipped, except the client's own route.
        if (owner::booleano(r, "activo") != true && !esPropia)
            continue;
        QString texto = acotarTexto(comoTexto(r, "nombre"));
        if (auto cobrador = owner::texto(r, "cobrador"))
            texto += QStringLiteral(" · ") + acotarTexto(*cobrador);
        _rutas->addItem(texto, id);
        propia = propia || esPropia;
    }
    // Never move a client off its route silently: the route stays offered and chosen even when
    // the list failed or does not have it.
    if (_ruta && !propia)
        _rutas->addItem(QStringLiteral("Ruta actual del cliente"), *_ruta);
    // A client with no route searches for the empty id, which matches "Sin ruta".
    const int i = _rutas->findData(_ruta.value_or(QString()));
    _rutas->setCurrentIndex(i < 0 ? 0 : i);
}

QCoro::Task<> ClienteFormScreen::cargarRutas() {
    QPointer<ClienteFormScreen> self(this);
    Services* s = Services::instance();
    if (!s)
        co_return;
    try {
        auto lectura = s->api->getList(QStringLiteral("/rutas"));
        std::vector<Json> rutas = co_await std::move(lectura);
        // The form may have been closed while the read was pending; nothing is touched then.
        if (!self)
            co_return;
        _ponerRutas(rutas);
    } catch (...) {
        if (!self)
            co_return;
        showError(self, std::current_exception());
    }
    // Set on failure too, since a failed read counts as answered.
    _rutasLeidas = true;
}

std::optional<QString> ClienteFormScreen::guardado(const char* key) const {
    return _cliente ? owner::texto(*_cliente, key) : std::nullopt;
}

Json ClienteFormScreen::valores() const {
    Json v;
    for (const char* key : {"nombre", "documento", "telefono", "direccion", "barrio"})
        v[key] = devuelto(_campos.at(key)->text(), guardado(key));
    v["notas"] = devuelto(_notas->toPlainText(), guardado("notas"));
    v["rutaId"] = _ruta ? Json(_ruta->toStdString()) : Json(nullptr);
    return v;
}

void ClienteFormScreen::_ponerGuardando(bool guardando) {
    _guardando = guardando;
    _revisarGuardar();
}

// The fields are connected before the button exists, so the pointer is checked.
void ClienteFormScreen::_revisarGuardar() {
    if (_guardar)
        _guardar->setEnabled(!_guardando && camposValidos(this));
}

QCoro::Task<> ClienteFormScreen::guardar() {
    QPointer<ClienteFormScreen> self(this);
    Services* s = Services::instance();
    if (!s || _guardando || !camposValidos(this))
        co_return;
    const Json v = valores();
    // A name of only blanks passes the field check but becomes null in `valores()`, so it is
    // caught here.
    if (v["nombre"].is_null()) {
        showError(this, ArgumentError("El nombre es obligatorio."));
        co_return;
    }
    // Disables "Guardar", and the `_guardando` check above blocks a second save, until the reply
    // or failure.
    _ponerGuardando(true);
    try {
        if (_cliente) {
            auto envio = s->api->patch(
                QStringLiteral("/clientes/") + codificarSegmento(comoTexto(*_cliente, "id")), v);
            co_await std::move(envio);
        } else {
            // Built key by key: g++ 12 can free the temporaries of a braced list inside a coroutine.
            Json body = Json::object();
            body["id"] = _idNuevo.toStdString();
            for (const auto& [key, value] : v.items())
                body[key] = value;
            // Under the same id, what was first sent goes again: the server keeps that one.
            if (_cuerpoEnviado && _sostenidos.sostenidos())
                body = *_cuerpoEnviado;
            _cuerpoEnviado = body;
            auto envio = s->api->post(QStringLiteral("/clientes"), body);
            co_await std::move(envio);
        }
        if (!self)
            co_return;
        _ponerGuardando(false);
        cerrar(true);
    } catch (...) {
        if (!self)
            co_return;
        // A lost reply means the server may have saved the client, so the opener must re-read its
        // list.
        const bool perdida = owner::respuestaPerdida(std::current_exception());
        if (perdida)
            *_sinRespuesta = true;
        // A new client's fields are held until the server answers; an edit goes by its path.
        if (!_cliente) {
            // A definite failure was not stored, so the next try sends the current values rather
            // than the old body.
            if (!perdida)
                _cuerpoEnviado.reset();
            _sostenidos.sostener(perdida);
        }
        _ponerGuardando(false);
        showError(this, std::current_exception());
    }
}

} // namespace tamarel
