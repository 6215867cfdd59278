/*
 * Decides when a downloaded update is offered or installed, and shows its progress. At start,
 * instalarAlArrancar lets each ready version be tried once, recording it under the
 * "actualizacion_intento" meta key. seIntentaraAlArrancar reads that key, so the offer's text
 * promises a start-time install only while one is still due. VigilaActualizaciones wraps the app,
 * starts the updater after its first frame and offers each newly ready version once in a modal
 * dialog. ActualizandoScreen is the page shown while installing, keeping the next screen hidden
 * until the user goes on without updating; both install through instalarActualizacion.
 */
#include "ui/actualizaciones.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "data/store/local_db.h"
#include "data/updates/actualizador.h"
#include "errors.h"
#include "services.h"
#include "ui/kit/icons.h"
#include "ui/kit/messages.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlays.h"
#include "ui/kit/primer_cuadro.h"
#include "ui/kit/widgets.h"

namespace tamarel {

namespace {

constexpr char kIntento[] = "actualizacion_intento";
constexpr char16_t kGlyphActualizar = 0xe62a; // system_update
constexpr int kIconoPagina = 56;
constexpr int kIconoDialogo = 32;

// Every updater pointer taken in this file goes through here, so null anywhere means the
// process-wide updater.
Actualizador& elegido(Actualizador* a) {
    return a ? *a : Actualizador::instance();
}

} // namespace

QCoro::Task<bool> instalarAlArrancar(Actualizador& actualizador, LocalDb& db) {
    // The pending download is loaded first, so that estado() and nueva() describe it before they
    // are checked.
    co_await actualizador.cargarPendiente();
    if (actualizador.estado() != EstadoActualizacion::lista || !actualizador.nueva())
        co_return false;
    const std::string nueva = actualizador.nueva()->toStdString();
    const auto intento = co_await db.getMeta(kIntento);
    // When the key already holds the ready version, say "2.3", an earlier start has tried it, and
    // this start answers false.
    if (intento && *intento == nueva)
        co_return false;
    // The key is written before answering true, so the attempt stays recorded even if the install
    // never returns here.
    co_await db.setMeta(kIntento, nueva);
    co_return true;
}

// Without a published registry there is no store to record the attempt in, so nothing installs at
// start.
QCoro::Task<bool> instalarAlArrancar() {
    Services* s = Services::instance();
    if (!s)
        co_return false;
    co_return co_await instalarAlArrancar(Actualizador::instance(), *s->db);
}

// True while this version is not recorded as tried: either the key is missing or it holds another
// version. This only reads the key; instalarAlArrancar writes it.
QCoro::Task<bool> seIntentaraAlArrancar(LocalDb& db, QString version) {
    const auto intento = co_await db.getMeta(kIntento);
    co_return !intento || *intento != version.toStdString();
}

QString textoActualizacionLista(bool seInstalaAlAbrir) {
    const QString primero = QStringLiteral(
        "Ya está descargada. La app se cerrará unos segundos y se abrirá sola con la versión nueva.\n\n");
    if (seInstalaAlAbrir)
        return primero +
               QStringLiteral("Sus datos y lo que falta por sincronizar no se pierden. Si elige \"Más "
                              "tarde\", se instalará la próxima vez que abra la app.");
    // This version was already tried at a start: the next start will not try it again.
    return primero +
           QStringLiteral("Sus datos y lo que falta por sincronizar no se pierden. Si elige \"Más "
                          "tarde\", puede instalarla cuando quiera desde Configuración, en \"Acerca "
                          "de\".");
}

QCoro::Task<> instalarActualizacion(QWidget* contexto, Actualizador* actualizador) {
    // The context may be destroyed while the install runs; each error is shown only if the context
    // still exists.
    QPointer<QWidget> ctx(contexto);
    Actualizador& a = elegido(actualizador);
    // The state is checked again here because it can change between the offer and the tap, and
    // without an installer there is nothing to run.
    if (a.estado() != EstadoActualizacion::lista || !a.instalador()) {
        if (ctx)
            showError(ctx, ArgumentError("La actualización ya no está lista para instalarse."));
        co_return;
    }
    try {
        // Only std::exception failures become a message, with what() appended to the text.
        co_await a.instalar();
    } catch (const std::exception& e) {
        if (ctx)
            showError(ctx, ArgumentError(std::string("No se pudo instalar la actualización: ") + e.what()));
    }
}

// ---- VigilaActualizaciones

VigilaActualizaciones::VigilaActualizaciones(QWidget* child, Actualizador* actualizador, QWidget* parent)
    : QWidget(parent), _actualizador(&elegido(actualizador)) {
    setObjectName(QStringLiteral("vigilaActualizaciones"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (child)
        col->addWidget(child);
    // Connected at once, but _alCambiar returns early until a ready version exists and the window
    // is visible.
    connect(_actualizador, &Actualizador::changed, this, &VigilaActualizaciones::_alCambiar);
}

VigilaActualizaciones::~VigilaActualizaciones() = default;

void VigilaActualizaciones::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show starts the updater; later hide and show cycles do not start it again.
    if (_iniciado)
        return;
    _iniciado = true;
    // The checks go out once the first frame is drawn; they are no part of it.
    despuesDelPrimerCuadro(this, [this] {
        _actualizador->iniciar();
        // A version that was ready before this point may send no further change, so the state is
        // checked once here.
        _alCambiar();
    });
}

void VigilaActualizaciones::_alCambiar() {
    const auto nueva = _actualizador->nueva();
    // Comparing with _anunciada keeps each version from being offered twice when later changes
    // report the same version.
    if (_actualizador->estado() != EstadoActualizacion::lista || !nueva || nueva == _anunciada)
        return;
    Navigator* nav = navegadorKey;
    if (!nav || !nav->window()->isVisible())
        return; // the next change tries again
    // Set before the dialog's awaits, so a change signal that arrives while the dialog is being
    // built cannot open a second one.
    _anunciada = nueva;
    _ofrecer(*nueva);
}

QCoro::Task<> VigilaActualizaciones::_ofrecer(QString version) {
    QPointer<VigilaActualizaciones> self(this);
    // Stays true when there is no registry to ask; only a failed read turns it off.
    bool alAbrir = true;
    if (Services* s = Services::instance()) {
        try {
            alAbrir = co_await seIntentaraAlArrancar(*s->db, version);
        } catch (...) {
            alAbrir = false; // promise nothing that cannot be checked
        }
    }
    // Both this watcher and the navigator may be gone after the await, so each is checked again
    // before the dialog is built.
    QPointer<Navigator> nav(navegadorKey);
    if (!self || !nav)
        co_return;
    auto* dialogo = new Dialog(QStringLiteral("Versión ") + version + QStringLiteral(" disponible"));
    dialogo->setObjectName(QStringLiteral("dialogoActualizacion"));
    dialogo->setContentWidth(360);
    auto* icono = new IconView(kGlyphActualizar, kIconoDialogo, &ColorRoles::primary);
    dialogo->content()->addWidget(icono, 0, Qt::AlignHCenter);
    auto* texto = makeLabel(textoActualizacionLista(alAbrir));
    texto->setObjectName(QStringLiteral("textoActualizacion"));
    texto->setWordWrap(true);
    dialogo->content()->addWidget(texto);
    dialogo->addCancel(QStringLiteral("Más tarde"));
    dialogo->addAction(QStringLiteral("Actualizar ahora"), ButtonVariant::Filled,
                       [dialogo] { dialogo->accept(true); });
    auto respuesta = showModal(nav, dialogo);
    // Only an answer with a value, as from "Actualizar ahora", goes on to install; an empty answer
    // leaves the update for later.
    const std::optional<QVariant> r = co_await std::move(respuesta);
    if (!self || !nav || !r)
        co_return;
    // Errors from the install are shown on the navigator, not on this watcher.
    co_await instalarActualizacion(nav, _actualizador);
}

// ---- ActualizandoScreen

ActualizandoScreen::ActualizandoScreen(Screen* siguiente, Actualizador* actualizador, QWidget* parent)
    : Screen(parent), _actualizador(&elegido(actualizador)), _siguiente(siguiente) {
    setObjectName(QStringLiteral("actualizandoScreen"));
    // The next screen is parented here so that it lives as long as this page, and hidden so that
    // it stays off screen until _seguir hands it to the navigator.
    if (siguiente) {
        siguiente->setParent(this);
        siguiente->hide();
    }
    auto* centro = new QWidget;
    auto* col = new QVBoxLayout(centro);
    col->setSpacing(Space::l);
    col->addStretch(1);
    col->addWidget(new IconView(kGlyphActualizar, kIconoPagina, &ColorRoles::primary), 0, Qt::AlignHCenter);
    _titulo = makeLabel(QString(), TextStyle::TitleLarge);
    _titulo->setObjectName(QStringLiteral("tituloActualizando"));
    _titulo->setAlignment(Qt::AlignCenter);
    _titulo->setWordWrap(true);
    col->addWidget(_titulo);
    auto* aviso =
        makeLabel(QStringLiteral("La app se cerrará unos segundos y se abrirá sola con la versión nueva."));
    aviso->setAlignment(Qt::AlignCenter);
    aviso->setWordWrap(true);
    col->addWidget(aviso);

    _espera = new Spinner;
    _espera->setObjectName(QStringLiteral("esperaActualizando"));
    col->addWidget(_espera, 0, Qt::AlignHCenter);
    _botones = new QWidget;
    auto* bcol = new QVBoxLayout(_botones);
    bcol->setContentsMargins(0, 0, 0, 0);
    bcol->setSpacing(Space::s);
    auto* otraVez = makeButton(Glyph::refresh, QStringLiteral("Intentar de nuevo"), ButtonVariant::Filled);
    otraVez->setObjectName(QStringLiteral("intentarDeNuevo"));
    // A retry started by hand; its errors are shown on this page.
    connect(otraVez, &QPushButton::clicked, this, [this] { instalarActualizacion(this, _actualizador); });
    auto* seguir = makeButton(QStringLiteral("Seguir sin actualizar"), ButtonVariant::Text);
    seguir->setObjectName(QStringLiteral("seguirSinActualizar"));
    connect(seguir, &QPushButton::clicked, this, &ActualizandoScreen::_seguir);
    bcol->addWidget(otraVez, 0, Qt::AlignHCenter);
    bcol->addWidget(seguir, 0, Qt::AlignHCenter);
    col->addWidget(_botones);
    col->addStretch(1);
    body()->addWidget(centro);

    // Keeps the title, spinner and buttons in step with the updater; the first call sets them
    // before the page is shown.
    connect(_actualizador, &Actualizador::changed, this, &ActualizandoScreen::_mostrar);
    _mostrar();
}

ActualizandoScreen::~ActualizandoScreen() = default;

void ActualizandoScreen::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    // _intentado lets the automatic install run on the first show only; any later attempt comes
    // from the retry button.
    if (_intentado)
        return;
    _intentado = true;
    // After the first frame, so that the page is on screen while the installer starts.
    despuesDelPrimerCuadro(this, [this] { instalarActualizacion(this, _actualizador); });
}

void ActualizandoScreen::_mostrar() {
    // When nueva() is empty the title ends at "versión " with no number.
    _titulo->setText(QStringLiteral("Actualizando a la versión ") +
                     _actualizador->nueva().value_or(QString()));
    const bool instalando = _actualizador->estado() == EstadoActualizacion::instalando;
    // While installing only the spinner shows; in every other state, a failed install included,
    // the two buttons show instead.
    _espera->setVisible(instalando);
    _botones->setVisible(!instalando);
}

void ActualizandoScreen::_seguir() {
    Navigator* nav = navigator();
    if (!nav || !_siguiente)
        return;
    // Taken back from this page and the pointer cleared before replace, so that destroying this
    // page cannot take the next screen with it, and a second tap does nothing.
    Screen* siguiente = _siguiente;
    siguiente->setParent(nullptr);
    _siguiente = nullptr;
    nav->replace(siguiente);
}

} // namespace tamarel
