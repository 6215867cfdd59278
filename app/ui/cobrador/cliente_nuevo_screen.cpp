/*
 * The form for a new client. The constructor builds five text fields kept by name in `_campos`, a
 * route chooser, a notes box and two buttons, then starts `_cargarRutas` without waiting for it.
 * That task fills the chooser from the repository and announces the end with `rutasCargadas`.
 * `_guardar` checks the name and route, stores the client once through the repository, remembers
 * its id and asks for a later sync. It then either puts the lending screen in the form's place or
 * closes the form. `_ponerGuardando` is the one place that enables the buttons, from the saving
 * flag and field validity together.
 */
#include "ui/cobrador/cliente_nuevo_screen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/store/repository.h"
#include "errors.h"
#include "services.h"
#include "ui/ancho_lectura.h"
#include "ui/cobrador/pantallas_cobro.h"
#include "ui/cobrador/prestar_screen.h"
#include "ui/cobrador/sync_despues.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/campo_opciones.h"
#include "ui/kit/messages.h"
#include "ui/kit/navigator.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"

namespace tamarel {

namespace {

constexpr int kAlturaBoton = 48;
constexpr int kLineasNotas = 2;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Counts as owner only with a signed-in user whose role is "dueno"; no user counts as not owner.
// This decides which routes `_cargarRutas` asks for.
bool esDueno(const Services& s) {
    return s.usuario && s.usuario->rol == QLatin1String("dueno");
}

} // namespace

// Three cases, checked in order: an owner working alone, an owner with collectors, and anyone
// else.
QString ClienteNuevoScreen::textoSinRutas(bool dueno, bool trabajaSolo) {
    if (dueno && trabajaSolo)
        return QStringLiteral("No tiene rutas. Cree una en Resumen → Rutas y sincronice.");
    if (dueno)
        return QStringLiteral(
            "No tiene rutas propias. Cree una en Resumen → Equipo, sin cobrador, y sincronice.");
    return QStringLiteral("No tiene rutas asignadas. Pida al dueño que le asigne una.");
}

ClienteNuevoScreen::ClienteNuevoScreen(QWidget* parent) : Screen(parent), _services(Services::instance()) {
    setObjectName(QStringLiteral("clienteNuevoScreen"));
    appBar()->setTitle(QStringLiteral("Cliente nuevo"));
    body()->setContentsMargins(0, 0, 0, 0);

    auto* pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("scrollContent"));
    auto* col = new QVBoxLayout(pagina);
    col->setContentsMargins(Space::l, Space::m, Space::l, Space::l);
    col->setSpacing(Space::m);

    auto campo = [&](const char* nombre, const QString& etiqueta) {
        auto* f = new TextField(etiqueta, pagina);
        f->setObjectName(QString::fromLatin1(nombre));
        _campos[QString::fromLatin1(nombre)] = f;
        col->addWidget(f);
        return f;
    };
    campo("nombre", QStringLiteral("Nombre completo *"));
    campo("documento", QStringLiteral("Cédula"))->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    campo("telefono", QStringLiteral("Teléfono"))->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    campo("direccion", QStringLiteral("Dirección"));
    campo("barrio", QStringLiteral("Barrio"));

    _ruta = new CampoOpciones(QStringLiteral("Ruta *"), pagina);
    _ruta->setObjectName(QStringLiteral("ruta"));
    // Only a user's pick updates `_rutaId`; `setCurrentIndex` in `_cargarRutas` does not emit
    // `activated`, so the automatic single-route choice is set there directly.
    connect(_ruta, &QComboBox::activated, this, [this](int i) {
        if (i >= 0)
            _rutaId = _ruta->itemData(i).toString();
    });
    col->addWidget(_ruta);
    _sinRutas = makeLabel(textoSinRutas(esDueno(*_services), _services->trabajaSolo.value()),
                          TextStyle::BodySmall, Tone::Muted, pagina);
    _sinRutas->setObjectName(QStringLiteral("sinRutas"));
    _sinRutas->setWordWrap(true);
    col->addWidget(_sinRutas);

    auto* notas = new CampoNotas(QStringLiteral("Notas (referencias, negocio, etc.)"), kLineasNotas, pagina);
    _notas = notas->editor();
    _notas->setObjectName(QStringLiteral("notas"));
    col->addWidget(notas);

    _guardarYPrestar = makeButton(QStringLiteral("Guardar y prestar"), ButtonVariant::Filled, pagina);
    _guardarYPrestar->setObjectName(QStringLiteral("guardarYPrestar"));
    _guardarYPrestar->setMinimumHeight(kAlturaBoton);
    connect(_guardarYPrestar, &QPushButton::clicked, this, [this] { _guardar(true); });
    col->addWidget(_guardarYPrestar);
    _soloGuardar = makeButton(QStringLiteral("Solo guardar"), ButtonVariant::Outlined, pagina);
    _soloGuardar->setObjectName(QStringLiteral("soloGuardar"));
    _soloGuardar->setMinimumHeight(kAlturaBoton);
    connect(_soloGuardar, &QPushButton::clicked, this, [this] { _guardar(false); });
    col->addWidget(_soloGuardar);
    col->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(centrarContenido(pagina));
    body()->addWidget(scroll);
    setFocusProxy(_campos[QStringLiteral("nombre")]->edit());
    // Re-applies `_ponerGuardando` with the unchanged `_guardando`, so the buttons follow field
    // validity without altering the saving state.
    alCambiarValidez(this, [this] { _ponerGuardando(_guardando); });

    // Not awaited: the constructor returns before the routes arrive, and
    // `rutasLeidas`/`rutasCargadas` tell when they have.
    _cargarRutas();
}

QString ClienteNuevoScreen::_texto(const char* campo) const {
    return _campos.at(QString::fromLatin1(campo))->text();
}

QCoro::Task<> ClienteNuevoScreen::_cargarRutas() {
    // The screen may be destroyed while the repository call is pending; every resume checks `self`
    // before touching a member.
    QPointer<ClienteNuevoScreen> self(this);
    // An owner with collectors is offered only routes without a collector, matching what
    // `textoSinRutas` tells such an owner to create.
    const bool soloSinCobrador = esDueno(*_services) && !_services->trabajaSolo.value();
    try {
        std::vector<RutaLocal> rutas = co_await _services->repo->rutas(soloSinCobrador);
        if (!self)
            co_return;
        _rutas = std::move(rutas);
        for (const RutaLocal& r : _rutas)
            _ruta->addItem(q(r.nombre), q(r.id));
        // With exactly one route it is chosen without a user action and shown at index 0; with
        // none or several, the chooser stays at -1 until the user picks.
        if (_rutas.size() == 1)
            _rutaId = q(_rutas.front().id);
        _ruta->setCurrentIndex(_rutaId ? 0 : -1);
    } catch (...) {
        if (!self)
            co_return;
        showError(this, std::current_exception());
    }
    // Reached after success and after a caught error. A failed load leaves `_rutas` empty, so the
    // "no routes" line shows then too.
    _rutasLeidas = true;
    _sinRutas->setVisible(_rutas.empty());
    emit rutasCargadas();
}

void ClienteNuevoScreen::_ponerGuardando(bool guardando) {
    _guardando = guardando;
    // A field that refuses its text (one too long) says so under its box and holds both buttons.
    const bool puede = !guardando && camposValidos(this);
    _guardarYPrestar->setEnabled(puede);
    _soloGuardar->setEnabled(puede);
}

QCoro::Task<> ClienteNuevoScreen::_guardar(bool prestar) {
    // A second press while a save runs, or with an invalid field, does nothing.
    if (_guardando || !camposValidos(this))
        co_return;
    QPointer<ClienteNuevoScreen> self(this);
    // Name and route are checked only before the first store; once `_guardadoId` is set, a later
    // press reuses the stored client.
    if (!_guardadoId) {
        if (_texto("nombre").trimmed().isEmpty()) {
            showError(this, ArgumentError("Escriba el nombre del cliente."));
            co_return;
        }
        if (!_rutaId) {
            showError(this, ArgumentError("Elija la ruta del cliente."));
            co_return;
        }
    }
    _ponerGuardando(true);
    try {
        if (!_guardadoId) {
            // The trimmed name goes to the next screen, while the store receives the field's text
            // untrimmed.
            const QString nombre = _texto("nombre").trimmed();
            // Kept in a local so the sync below can still be requested after the await even if the
            // screen is gone.
            Services* services = _services;
            const std::string id = co_await services->repo->crearCliente(
                _texto("nombre").toStdString(), _texto("documento").toStdString(),
                _texto("direccion").toStdString(), _texto("barrio").toStdString(),
                _notas->toPlainText().toStdString(), _texto("telefono").toStdString(),
                _rutaId->toStdString());
            // The id is recorded only if the form survived; the sync is requested either way,
            // since the client is already stored.
            if (self) {
                _guardadoId = q(id);
                _guardadoNombre = nombre;
            }
            sincronizarDespues(*services->sync);
        }
        if (!self)
            co_return;
        if (prestar) {
            Navigator* nav = navigator();
            if (!nav)
                co_return;
            auto& f = pantallasCobro().prestar;
            // A registered `prestar` factory takes precedence over the default `PrestarScreen`.
            // The empty third argument is where `CreditoScreen::_renovar` passes a credit id.
            Screen* siguiente = f ? f(*_guardadoId, _guardadoNombre, QString())
                                  : new PrestarScreen(*_guardadoId, _guardadoNombre);
            // The lending screen takes this form's place, and the buttons are left disabled as it
            // goes.
            nav->replace(siguiente);
            co_return;
        }
        showOk(this, QStringLiteral("Cliente guardado"));
        cerrar(true);
        co_return;
    } catch (...) {
        if (self)
            showError(this, std::current_exception());
    }
    // Only reached after a caught error. It re-enables the buttons for a retry; if the client was
    // already stored, the retry does not store it again.
    if (self)
        _ponerGuardando(false);
}

} // namespace tamarel
