/*
 * Builds the sign-in page and runs a sign-in from it. The constructor centres a form column inside
 * a scrolling page. The column holds the logo, the user and password fields, an optional notice, a
 * reserved error line and a button with a spinner. Pressing the button, or Return in the password
 * field, runs _entrar, which checks the fields, sets the loading state and awaits _iniciarSesion.
 * _iniciarSesion signs in through the API, guards the local data when a different user takes the
 * device, stores the new user and syncs for a collector. _entrar then shows any failure on the
 * error line or in a dialog, or replaces the page with the right workspace. The _cargando flag is
 * shared state: it stops a second sign-in and, with both fields' validity, decides whether the
 * button is enabled.
 */
#include "ui/login_screen.h"

#include <QAction>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcorofuture.h>

#include <future>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "data/store/local_db.h"
#include "data/sync/sync_service.h"
#include "services.h"
#include "ui/enlaces.h"
#include "ui/kit/icons.h"
#include "ui/kit/messages.h"
#include "ui/kit/navigator.h"
#include "ui/kit/pagina_desplazable.h"
#include "ui/kit/text_field.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"

namespace tamarel {

namespace {

// The form column never grows wider than this; the stretches the constructor puts on both sides of
// it centre it in wider windows.
constexpr int kAnchoMaximo = 420;
// The field's own icon size, as the icon in front: one size of the icon font for the whole form.
constexpr int kIconoOjo = 24;

// The notice card, in the secondary container colour of the current scheme.
class Aviso : public QWidget {
public:
    // Listening to the theme's change signal repaints the card when the colour scheme switches, so
    // it never keeps an old fill.
    explicit Aviso(QWidget* parent) : QWidget(parent) {
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::color(&ColorRoles::secondaryContainer));
        // No pen is set, so the card is only a rounded fill whose corner radius is the medium
        // spacing step.
        p.drawRoundedRect(rect(), Space::m, Space::m);
    }
};

// The logo, read and scaled on a thread of its own while the rest of the screen is built (reading
// the picture costs as much as building the whole form); its first paint waits for it if it is not
// ready by then. Without the picture it shows the brand's glyph.
class Logo : public QWidget {
public:
    // std::launch::async starts the read on its own thread at once, while the caller goes on
    // building the form; the future waits in _lectura for the first paint.
    explicit Logo(QWidget* parent)
        : QWidget(parent), _lectura(std::async(std::launch::async, [] {
              // A picture that cannot be read stays a null image, which paintEvent turns into the
              // brand glyph.
              QImage imagen(QStringLiteral(":/assets/logo.png"));
              if (!imagen.isNull())
                  imagen =
                      imagen.scaled(Size::logo, Size::logo, Qt::KeepAspectRatio, Qt::SmoothTransformation);
              return imagen;
          })) {
        // The square is fixed before the picture exists, so the layout never waits for the read to
        // learn the logo's size.
        setFixedSize(Size::logo, Size::logo);
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // A std::future may be read only once: get() blocks until the thread is done, then valid()
        // turns false, so later paints reuse _imagen. The QImage from the thread becomes a pixmap
        // here, on the painting thread.
        if (_lectura.valid())
            _imagen = QPixmap::fromImage(_lectura.get());
        QPainter p(this);
        if (_imagen.isNull()) {
            drawGlyph(&p, rect(), Glyph::payments, Theme::color(&ColorRoles::primary));
            return;
        }
        // KeepAspectRatio can leave the picture narrower or shorter than the square, so it is
        // centred: in a 100-pixel square a 200×100 picture scales to 100×50 and is drawn at (0,
        // 25).
        p.drawPixmap((width() - _imagen.width()) / 2, (height() - _imagen.height()) / 2, _imagen);
    }

private:
    std::future<QImage> _lectura;
    QPixmap _imagen;
};

// Shown on the error line when the sign-in fails with OfflineException.
const QString kTextoSinConexion =
    QStringLiteral("No hay conexión. Para entrar la primera vez necesita internet.");

} // namespace

// _iniciarSesion puts this text inside the ApiException it throws for unsent payments, and
// _entrar's handler for that exception shows it on the error line.
QString LoginScreen::textoPendientes() {
    return QStringLiteral(
        "Este celular tiene pagos de otro usuario sin sincronizar. Ese usuario debe entrar y "
        "sincronizar primero.");
}

LoginScreen::LoginScreen(std::optional<QString> mensaje, QWidget* parent)
    : Screen(parent), _services(Services::instance()) {
    setObjectName(QStringLiteral("loginScreen"));
    // The body has no margins so the scroll page reaches the screen's edges; the spacing lives on
    // the content row instead.
    body()->setContentsMargins(0, 0, 0, 0);

    auto* scroll = new PaginaDesplazable(this);
    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("scrollContent"));
    auto* fila = new QHBoxLayout(contenido);
    fila->setContentsMargins(Space::xl, Space::xl, Space::xl, Space::xl);
    fila->addStretch(1);
    // _construirFormulario has to run before the loop below, because it is what creates _usuario
    // and _clave.
    fila->addWidget(_construirFormulario(mensaje), 0, Qt::AlignVCenter);
    fila->addStretch(1);
    scroll->ponerPagina(contenido);
    body()->addWidget(scroll);
    // A field's change of validity reapplies the current loading state unchanged, only to work out
    // again whether the button may be enabled.
    for (TextField* campo : {_usuario, _clave})
        connect(campo, &TextField::validezCambio, this, [this] { _ponerCargando(_cargando); });
}

QWidget* LoginScreen::_construirFormulario(const std::optional<QString>& mensaje) {
    auto* columna = new QWidget;
    columna->setMaximumWidth(kAnchoMaximo);
    // The minimum is 280, the smaller of the two widths, so the form can shrink on narrow screens
    // but not below that.
    columna->setMinimumWidth(qMin(kAnchoMaximo, 280));
    auto* col = makeColumn(columna, Space::l);

    auto* logo = new Logo(columna);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setAccessibleName(QStringLiteral("Logo de Tamarel"));
    col->addWidget(logo, 0, Qt::AlignHCenter);

    auto* titulo = makeLabel(QStringLiteral("Tamarel"), TextStyle::HeadlineSmall, Tone::Normal, columna);
    titulo->setAlignment(Qt::AlignHCenter);
    col->addWidget(titulo);
    auto* subtitulo =
        makeLabel(QStringLiteral("Créditos y cobranza"), TextStyle::BodyMedium, Tone::Muted, columna);
    subtitulo->setAlignment(Qt::AlignHCenter);
    col->addWidget(subtitulo);
    col->addSpacing(Space::s);

    _usuario = new TextField(QStringLiteral("Usuario"), columna);
    _usuario->setObjectName(QStringLiteral("usuario"));
    _usuario->setLeadingIcon(Glyph::person);
    // Prediction and automatic capitals are turned off so the user name reaches the server exactly
    // as typed.
    _usuario->edit()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    col->addWidget(_usuario);

    _clave = new TextField(QStringLiteral("Clave"), columna);
    _clave->setObjectName(QStringLiteral("clave"));
    _clave->setLeadingIcon(Glyph::lock);
    _clave->edit()->setEchoMode(QLineEdit::Password);
    // These hints ask the input method to hide the text and not to learn or suggest the password.
    _clave->edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    // The eye sits at the end of the field's own row, after the editor.
    _ojo = new QToolButton(_clave->edit()->parentWidget());
    _ojo->setObjectName(QStringLiteral("verClave"));
    _ojo->setIcon(glyphIcon(Glyph::visibility));
    _ojo->setIconSize({kIconoOjo, kIconoOjo});
    _ojo->setToolTip(QStringLiteral("Mostrar la clave"));
    _ojo->setAccessibleName(QStringLiteral("Mostrar la clave"));
    // NoFocus leaves the keyboard focus in the editor when the eye is clicked, and Tab skips the
    // eye.
    _ojo->setFocusPolicy(Qt::NoFocus);
    _ojo->setCursor(Qt::ArrowCursor);
    // The eye is added to the row only when the editor's parent uses a horizontal layout;
    // otherwise it stays an unplaced child of that widget.
    if (auto* fila = qobject_cast<QHBoxLayout*>(_clave->edit()->parentWidget()->layout()))
        fila->addWidget(_ojo, 0, Qt::AlignVCenter);
    connect(_ojo, &QToolButton::clicked, this, &LoginScreen::_alternarClave);
    col->addWidget(_clave);

    // Return in the user field moves on to the password; Return in the password submits, like the
    // button.
    connect(_usuario->edit(), &QLineEdit::returnPressed, this, [this] { _clave->focusEdit(); });
    connect(_clave->edit(), &QLineEdit::returnPressed, this, [this] { _entrar(); });

    // The notice card exists only when the constructor was given a message.
    if (mensaje) {
        auto* aviso = new Aviso(columna);
        aviso->setObjectName(QStringLiteral("aviso"));
        auto* filaAviso = new QVBoxLayout(aviso);
        filaAviso->setContentsMargins(Space::l, Space::m, Space::l, Space::m);
        auto* texto = makeLabel(*mensaje, TextStyle::BodyMedium, Tone::Normal, aviso);
        texto->setWordWrap(true);
        filaAviso->addWidget(texto);
        col->addWidget(aviso);
    }

    _error = makeLabel(QString(), TextStyle::BodyMedium, Tone::Error, columna);
    _error->setObjectName(QStringLiteral("error"));
    _error->setWordWrap(true);
    // The line keeps its room while empty, so that the form does not jump when an error shows.
    _error->ensurePolished();
    _error->setMinimumHeight(_error->fontMetrics().lineSpacing());
    QSizePolicy reservada = _error->sizePolicy();
    // With this flag the hidden label keeps its minimum height in the layout, which is what holds
    // the room open.
    reservada.setRetainSizeWhenHidden(true);
    _error->setSizePolicy(reservada);
    _error->setVisible(false);
    col->addWidget(_error);

    _boton = makeButton(QStringLiteral("Entrar"), ButtonVariant::Filled, columna);
    _boton->setObjectName(QStringLiteral("entrar"));
    setButtonSize(_boton, ButtonSize::Large);
    _boton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The spinner sits in a layout inside the button itself, centred on its face; _ponerCargando
    // clears the text so that, while loading, only the spinner shows.
    auto* dentro = new QHBoxLayout(_boton);
    dentro->setContentsMargins(0, 0, 0, 0);
    _spinner = new Spinner(Size::buttonSpinner, _boton);
    _spinner->setVisible(false);
    dentro->addWidget(_spinner, 0, Qt::AlignCenter);
    connect(_boton, &QPushButton::clicked, this, [this] { _entrar(); });
    col->addWidget(_boton);
    return columna;
}

// The echo mode, icon, tooltip and accessible name change together, so the eye always names the
// action its next click will do.
void LoginScreen::_alternarClave() {
    _claveVisible = !_claveVisible;
    _clave->edit()->setEchoMode(_claveVisible ? QLineEdit::Normal : QLineEdit::Password);
    _ojo->setIcon(glyphIcon(_claveVisible ? Glyph::visibilityOff : Glyph::visibility));
    const QString texto =
        _claveVisible ? QStringLiteral("Ocultar la clave") : QStringLiteral("Mostrar la clave");
    _ojo->setToolTip(texto);
    _ojo->setAccessibleName(texto);
}

// The only place _cargando is set. Validity changes also call it with the current value, just to
// recompute whether the button is enabled.
void LoginScreen::_ponerCargando(bool cargando) {
    _cargando = cargando;
    // A field that refuses its text (one too long) says so under its box and holds the button.
    _boton->setEnabled(!cargando && _usuario->valido() && _clave->valido());
    // The label comes back only when loading ends.
    _boton->setText(cargando ? QString() : QStringLiteral("Entrar"));
    _spinner->setVisible(cargando);
}

// nullopt empties and hides the line, though its room stays; any text, even an empty one, shows
// it.
void LoginScreen::_ponerError(const std::optional<QString>& texto) {
    _error->setText(texto.value_or(QString()));
    _error->setVisible(texto.has_value());
}

QCoro::Task<> LoginScreen::_entrar() {
    // This guard covers both the click and Return: nothing runs while a sign-in is in flight or
    // while a field refuses its text.
    if (_cargando || !_usuario->valido() || !_clave->valido())
        co_return;
    const QString usuario = _usuario->text();
    const QString clave = _clave->text();
    // Only the user name is trimmed for this check, and the untrimmed text is what gets sent; a
    // password of spaces passes.
    if (usuario.trimmed().isEmpty() || clave.isEmpty()) {
        _ponerError(QStringLiteral("Escriba su usuario y su clave."));
        co_return;
    }
    _ponerCargando(true);
    _ponerError(std::nullopt);

    // The screen can be destroyed while it waits, for example when the navigator replaces it, so
    // every step after the await checks self first.
    QPointer<LoginScreen> self(this);
    std::optional<bool> cobrador;
    // An unexpected exception is kept until the loading state has been reset, so the form works
    // again before the dialog shows.
    std::exception_ptr inesperado;
    try {
        cobrador = co_await _iniciarSesion(usuario, clave);
    } catch (const ApiException& e) {
        if (self)
            _ponerError(errorText(e));
    } catch (const OfflineException&) {
        if (self)
            _ponerError(kTextoSinConexion);
    } catch (...) {
        inesperado = std::current_exception();
    }
    // A destroyed screen is not touched again, whatever the outcome.
    if (!self)
        co_return;
    _ponerCargando(false);
    if (inesperado) {
        showError(this, inesperado);
        co_return;
    }
    // cobrador stays empty after any caught error, so the page only moves on after a successful
    // sign-in.
    if (cobrador)
        _abrirEspacio(*cobrador);
}

// The strings are taken by value so they stay alive across the coroutine's suspensions.
QCoro::Task<bool> LoginScreen::_iniciarSesion(QString usuario, QString clave) {
    Services* s = _services;
    // The previous user's id is read before signing in, so it can be compared with the user the
    // server returns.
    const std::optional<std::string> anterior = co_await s->db->getMeta("usuario_id");
    SessionUser nuevo = co_await s->api->login(usuario, clave);

    // This branch runs only when the device already had a user and a different one signs in; the
    // same user, or a first sign-in, keeps the local data.
    if (anterior && *anterior != nuevo.id.toStdString()) {
        const int pendientes = co_await s->db->run([](SQLite::Database& db) {
            // Counts the outbox rows still in state 'pendiente'.
            SQLite::Statement q(db, "SELECT COUNT(*) FROM outbox WHERE estado = 'pendiente'");
            q.executeStep();
            return q.getColumn(0).getInt();
        });
        // With unsent rows the session just opened is closed again and the sign-in fails with a
        // 409 that carries textoPendientes; nothing local is cleared.
        if (pendientes > 0) {
            co_await s->api->logout();
            throw ApiException(409, "pendientes", textoPendientes().toStdString());
        }
        // With nothing pending, the whole local store is wiped, so the new user never sees the
        // previous user's data.
        co_await s->db->clearAll();
    }
    // The id is stored only after the clear. If the clear throws, the old id stays, and the next
    // sign-in compares against it again.
    co_await s->db->setMeta("usuario_id", nuevo.id.toStdString());
    s->usuario = nuevo;

    // When Services::enLaCalle is false the result opens the owner's workspace, and no sync runs
    // here.
    if (!Services::enLaCalle(nuevo))
        co_return false;
    // The workspace opens with the server's data; a failed run shows in the sync badge instead.
    try {
        // Sync errors are swallowed on purpose, so a failed sync never blocks the sign-in.
        co_await s->sync->sync();
    } catch (...) {
    }
    co_return true;
}

// A screen outside a navigator does nothing. replace takes the sign-in page off the stack rather
// than leaving it under the workspace.
void LoginScreen::_abrirEspacio(bool cobrador) {
    Navigator* nav = navigator();
    if (!nav)
        return;
    nav->replace(cobrador ? enlaces().espacioCobro() : enlaces().espacioDueno());
}

} // namespace tamarel
