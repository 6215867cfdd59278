/*
 * Builds the settings screen from top to bottom: the profile as the server reports it, the
 * password change, the owner's work mode, theme and thousands display, export and import, help,
 * about, sign-out and, for owners, the business reset and deletion. Every server operation goes
 * through _ponerOcupado, which disables each widget registered in _acciones, and the work-mode
 * card, so only one operation runs at a time. When the operation ends, the same call enables them
 * again. Each coroutine keeps a QPointer to the screen and checks it after every await, because
 * the page can be closed meanwhile. The follow-ups after a server's yes take only the services and
 * a navigator pointer, so they can finish without the page.
 */
#include "ui/perfil_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <tamarel/build_config.h>

#include "data/api/api_client.h"
#include "data/store/local_db.h"
#include "data/sync/sync_service.h"
#include "errors.h"
#include "services.h"
#include "ui/acerca_de.h"
#include "ui/ancho_lectura.h"
#include "ui/editar_persona.h"
#include "ui/enlaces.h"
#include "ui/forma_de_trabajo.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/async_view.h"
#include "ui/kit/icons.h"
#include "ui/kit/messages.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlays.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/login_screen.h"
#include "ui/perfil_iconos.h"
#include "ui/soporte_screen.h"

namespace tamarel {

using Json = nlohmann::ordered_json;

namespace {

// Diameter of the initial's circle; its letter is drawn at size kAvatar * 2 / 5, which is 19 in
// integer arithmetic.
constexpr int kAvatar = 48;
constexpr int kIconoAviso = 32;
constexpr int kChevron = 24;
constexpr int kAnchoClave = 360;
constexpr int kAnchoConfirmar = 420;

// Returns an empty string when the key is missing or holds something other than a string; for
// example, a number under "nombre" reads as "".
QString texto(const Json& mapa, const char* clave) {
    const auto it = mapa.find(clave);
    return it != mapa.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Unlike texto, this keeps "absent or not a string" (nullopt) apart from an empty string, so
// callers can tell the two cases apart.
std::optional<QString> textoOpcional(const Json& mapa, const char* clave) {
    const auto it = mapa.find(clave);
    if (it == mapa.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// What follows a server's yes runs to its end whether or not the page that asked still stands (the
// user went back, a forced sign-out replaced every page): it holds only what it was given.

// The new password: the session signs in again with it, or ends on the sign-in. True when it
// signed in again.
QCoro::Task<bool> trasCambioDeClave(Services* s, QPointer<Navigator> nav, QString nueva) {
    // The sign-in uses the user name stored in the session. When it succeeds, the session user is
    // replaced and the function returns at once. Any failure falls through to the sign-out below.
    try {
        const QString usuario = s->usuario ? s->usuario->usuario : QString();
        auto ingreso = s->api->login(usuario, nueva);
        s->usuario = co_await std::move(ingreso);
        co_return true;
    } catch (...) {
    }
    // A failing sign-out is swallowed, so the sign-in screen below is still shown.
    try {
        auto salida = s->cerrarSesion();
        co_await std::move(salida);
    } catch (...) {
    }
    // When the navigator is already gone, the session has still ended, but no screen is replaced.
    if (nav)
        nav->resetTo(new LoginScreen(
            QStringLiteral("Su clave se cambió. Inicie sesión de nuevo con la clave nueva.")));
    co_return false;
}

// The business is gone from the server: the session ends with this device's data wiped, on the
// sign-in with its notice.
QCoro::Task<> trasEliminarNegocio(Services* s, QPointer<Navigator> nav) {
    // The default notice is used only if the wipe below succeeds.
    QString aviso = QStringLiteral("Su cuenta y todos los datos del negocio fueron eliminados.");
    try {
        // Any failure here only changes the notice; the deletion on the server has already
        // happened and is not retried.
        auto salida = s->cerrarSesion(true);
        co_await std::move(salida);
    } catch (...) {
        aviso = QStringLiteral(
            "Su cuenta y los datos del negocio se eliminaron del servidor, pero no se pudieron "
            "borrar los datos de este equipo.");
    }
    if (nav)
        nav->resetTo(new LoginScreen(aviso));
}

// The first letter of the name on a primary-container circle.
class Inicial : public QWidget {
public:
    // A blank or whitespace-only name leaves the circle empty; "  ana" draws "A".
    explicit Inicial(const QString& nombre) {
        const QString limpio = nombre.trimmed();
        _letra = limpio.isEmpty() ? QString() : limpio.left(1).toUpper();
        setFixedSize(kAvatar, kAvatar);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::color(&ColorRoles::primaryContainer));
        p.drawEllipse(rect());
        p.setPen(Theme::color(&ColorRoles::onPrimaryContainer));
        p.setFont(Theme::textFont(kAvatar * 2 / 5, QFont::Medium));
        p.drawText(rect(), Qt::AlignCenter, _letra);
    }

private:
    QString _letra;
};

// Every row built here is clickable and carries an object name, so it can be found by name. The
// chevron marks rows that open another screen.
ListRow* filaAccion(char16_t glyph, const QString& titulo, const QString& subtitulo, const QString& nombre,
                    bool chevron, Role rolIcono = &ColorRoles::onSurfaceVariant) {
    auto* fila = new ListRow(titulo, subtitulo);
    fila->setObjectName(nombre);
    fila->setLeading(glyph, rolIcono);
    if (chevron)
        fila->setTrailing(new IconView(Glyph::chevronRight, kChevron));
    fila->setClickable(true);
    return fila;
}

// There are no horizontal margins and no spacing, so the rows reach the card's edges and touch
// each other; dividers are added explicitly where separation is wanted.
Card* tarjeta(Card::Variant variante = Card::Variant::Outlined) {
    auto* card = new Card(variante);
    card->content()->setContentsMargins(0, Space::xs, 0, Space::xs);
    card->content()->setSpacing(0);
    return card;
}

// Masks the typed text, as used for every password field on this screen.
TextField* campoClave(const QString& etiqueta, const QString& nombre) {
    auto* campo = new TextField(etiqueta);
    campo->setObjectName(nombre);
    campo->edit()->setEchoMode(QLineEdit::Password);
    return campo;
}

} // namespace

// Only the exact string "dueno" counts; a missing role is never the owner.
bool PerfilScreen::esDueno(const std::optional<QString>& rol) {
    return rol && *rol == QLatin1String("dueno");
}

// A missing role gives an empty label; an unknown role is shown as it came.
QString PerfilScreen::etiquetaRol(const std::optional<QString>& rol) {
    if (!rol)
        return {};
    if (*rol == QLatin1String("dueno"))
        return QStringLiteral("Dueño");
    if (*rol == QLatin1String("cobrador"))
        return QStringLiteral("Cobrador");
    return *rol;
}

// The word is compared after trimming and with case kept: " ELIMINAR " passes, "eliminar" does
// not. The password only has to be non-empty.
bool PerfilScreen::confirmacionValida(const QString& palabra, const QString& escrito, const QString& clave) {
    return escrito.trimmed() == palabra && !clave.isEmpty();
}

// The role is read from the session once, here. Without a session user there is no role, so the
// owner-only sections and the export section stay hidden.
PerfilScreen::PerfilScreen(QWidget* parent) : Screen(parent), _services(Services::instance()) {
    setObjectName(QStringLiteral("perfilScreen"));
    appBar()->setTitle(QStringLiteral("Configuración"));
    const std::optional<QString> rol =
        _services->usuario ? std::optional<QString>(_services->usuario->rol) : std::nullopt;
    const bool dueno = esDueno(rol);

    Scroll scroll = makeScroll(this, Space::l);
    auto* contenido = new QWidget;
    auto* col = new QVBoxLayout(contenido);
    col->setContentsMargins(Space::l, Space::l, Space::l, Space::xl);
    col->setSpacing(Space::m);

    // 1. The profile, as the server knows it.
    Services* s = _services;
    // The fetch captures only the services pointer, while the builder captures the screen; the
    // view owns both.
    _perfil = new AsyncView<Json>(
        [s]() -> QCoro::Task<Json> {
            auto pedido = s->api->get(QStringLiteral("/usuarios/yo"));
            co_return co_await std::move(pedido);
        },
        [this](QWidget* contexto, const Json& perfil, auto) { return _construirPerfil(contexto, perfil); });
    _perfil->setObjectName(QStringLiteral("perfil"));
    // Each key change of the screen is handed to the profile view.
    connect(this, &Screen::claveCambiada, _perfil, &AsyncViewBase::setKey);
    col->addWidget(_perfil);

    // 2. The password.
    auto* clave = tarjeta();
    auto* filaClave = filaAccion(GlyphPerfil::lock, QStringLiteral("Cambiar mi clave"), QString(),
                                 QStringLiteral("cambiarClave"), true);
    connect(filaClave, &ListRow::clicked, this, [this] { _cambiarClave(); });
    clave->content()->addWidget(filaClave);
    // Registered in _acciones, so it is disabled while an operation runs.
    _acciones.emplace_back(filaClave);
    col->addWidget(clave);

    // 3. The work mode.
    if (dueno) {
        col->addWidget(_encabezado(QStringLiteral("Forma de trabajo")));
        auto* forma = new FormaDeTrabajo;
        // One server operation at a time on this screen, the work mode's included.
        connect(forma, &FormaDeTrabajo::ocupadoCambiado, this,
                [this](bool ocupado) { _ponerOcupado(ocupado); });
        col->addWidget(forma);
        // Kept so that _ponerOcupado can disable the whole work-mode card during other operations.
        _forma = forma;
    }

    // 4. Appearance.
    col->addWidget(_encabezado(QStringLiteral("Apariencia")));
    col->addWidget(_construirApariencia());

    // 5. Export and import, built with its own section.
    auto* exportar = new QWidget;
    exportar->setObjectName(QStringLiteral("lugarExportar"));
    _lugarExportar = new QVBoxLayout(exportar);
    _lugarExportar->setContentsMargins(0, 0, 0, 0);
    _lugarExportar->setSpacing(Space::m);
    // Export is shown only for a non-empty role other than collector, and only when a section
    // builder is registered. The builder is called only in that case.
    const bool exporta =
        rol && !rol->isEmpty() && *rol != QLatin1String("cobrador") && enlaces().seccionExportar;
    exportar->setVisible(exporta);
    if (exporta) {
        _lugarExportar->addWidget(_encabezado(QStringLiteral("Exportar e importar")));
        _lugarExportar->addWidget(enlaces().seccionExportar());
    }
    col->addWidget(exportar);

    // 6. Help.
    col->addWidget(_encabezado(QStringLiteral("Ayuda")));
    col->addWidget(_construirAyuda());

    // 7. About.
    col->addWidget(_encabezado(QStringLiteral("Acerca de")));
    col->addWidget(new AcercaDe);

    // 8. Sign-out.
    col->addWidget(_construirSalir());

    // 9. The danger zone.
    if (dueno) {
        col->addWidget(_encabezado(QStringLiteral("Zona de peligro"), true));
        col->addWidget(_construirPeligro());
    }
    col->addStretch(1);

    // The scroll column holds the content centered, and the scroll area fills the body.
    scroll.column->addWidget(centrarContenido(contenido));
    body()->addWidget(scroll.area);
    // Leaving the page while an operation runs would leave its outcome (a sign-out, a deletion)
    // with no page to show it on.
    if (auto* volver = appBar()->findChild<QToolButton*>(QStringLiteral("back")))
        _acciones.emplace_back(volver);
}

// peligro switches the heading to the error tone, which is used for the danger zone.
QLabel* PerfilScreen::_encabezado(const QString& t, bool peligro) {
    auto* l = makeLabel(t, TextStyle::TitleMedium, peligro ? Tone::Error : Tone::Normal);
    l->setObjectName(QStringLiteral("encabezado"));
    return l;
}

// The owner check comes from the session's role, not from the profile's "rol" field. So the edit
// button follows who is signed in even if the server reports something else.
QWidget* PerfilScreen::_construirPerfil(QWidget*, const Json& perfil) {
    const QString nombre = texto(perfil, "nombre");
    const bool dueno =
        esDueno(_services->usuario ? std::optional<QString>(_services->usuario->rol) : std::nullopt);
    auto* card = new Card(Card::Variant::Outlined);
    card->setObjectName(QStringLiteral("tarjetaPerfil"));
    auto* fila = new QHBoxLayout;
    fila->setSpacing(Space::l);
    fila->addWidget(new Inicial(nombre), 0, Qt::AlignTop);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto* n = makeLabel(nombre, TextStyle::TitleMedium);
    n->setObjectName(QStringLiteral("perfilNombre"));
    n->setWordWrap(true);
    textos->addWidget(n);
    // For example, "Dueño · Mi negocio". An unknown role appears raw, and a missing role leaves
    // only " · " and the business name.
    auto* rol = makeLabel(etiquetaRol(textoOpcional(perfil, "rol")) + QStringLiteral(" · ") +
                              texto(perfil, "negocio"),
                          TextStyle::BodyMedium, Tone::Muted);
    rol->setObjectName(QStringLiteral("perfilRol"));
    rol->setWordWrap(true);
    textos->addWidget(rol);
    fila->addLayout(textos, 1);
    if (dueno) {
        auto* editar = new QToolButton;
        editar->setObjectName(QStringLiteral("editarMisDatos"));
        editar->setIcon(glyphIcon(Glyph::edit));
        editar->setToolTip(QStringLiteral("Editar mis datos"));
        editar->setAccessibleName(QStringLiteral("Editar mis datos"));
        // The view can rebuild while an operation runs, so the button starts disabled in that
        // case.
        editar->setEnabled(!_ocupado);
        // The profile is captured by value, so the edit dialog starts from the data this card was
        // built from.
        connect(editar, &QToolButton::clicked, this, [this, perfil] { _editar(perfil); });
        _acciones.emplace_back(editar);
        fila->addWidget(editar, 0, Qt::AlignTop);
    }
    card->content()->addLayout(fila);

    auto* usuario = new QHBoxLayout;
    usuario->setSpacing(Space::s);
    usuario->addWidget(new IconView(GlyphPerfil::atSign, 18));
    auto* u = makeLabel(QStringLiteral("Usuario: ") + texto(perfil, "usuario"));
    u->setObjectName(QStringLiteral("perfilUsuario"));
    usuario->addWidget(u, 1);
    card->content()->addLayout(usuario);
    // Non-owners get a note instead of an edit button.
    if (!dueno) {
        auto* nota = makeLabel(QStringLiteral("Para cambiar su nombre o usuario, pídaselo al dueño."),
                               TextStyle::BodySmall, Tone::Muted);
        nota->setObjectName(QStringLiteral("perfilNota"));
        nota->setWordWrap(true);
        card->content()->addWidget(nota);
    }
    return card;
}

QWidget* PerfilScreen::_construirApariencia() {
    auto* caja = new QWidget;
    auto* col = new QVBoxLayout(caja);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(Space::m);

    _tema = new SegmentedChoice;
    _tema->setObjectName(QStringLiteral("tema"));
    _tema->addOption(themeModeName(ThemeMode::Light), QStringLiteral("Claro"));
    _tema->addOption(themeModeName(ThemeMode::Dark), QStringLiteral("Oscuro"));
    _tema->addOption(themeModeName(ThemeMode::System), QStringLiteral("Como el PC"));
    // Starts on the stored theme. The notifier connection below keeps the choice in step when the
    // theme changes elsewhere.
    _tema->setSelected(themeModeName(_services->tema.value()));
    Services* s = _services;
    // The choice is applied through the services and not stored on the screen; the notifier then
    // reselects it.
    connect(_tema, &SegmentedChoice::chosen, this, [this, s](const QVariant& v) {
        ejecutar(this, s->cambiarTema(themeModeFromName(v.toString())));
    });
    connect(&s->tema, &Notifier::changed, _tema,
            [this, s] { _tema->setSelected(themeModeName(s->tema.value())); });
    col->addWidget(_tema);

    auto* card = tarjeta();
    auto* fila =
        new ListRow(QStringLiteral("Valores en miles"),
                    QStringLiteral("Ver y escribir los valores sin los tres últimos ceros: $ 2.500 es lo "
                                   "mismo que $ 2.500.000."));
    fila->setObjectName(QStringLiteral("filaMiles"));
    _miles = new Switch;
    _miles->setObjectName(QStringLiteral("miles"));
    _miles->setAccessibleName(QStringLiteral("Valores en miles"));
    // The switch starts from the stored setting.
    _miles->setChecked(s->miles.value());
    fila->setTrailing(_miles);
    // clicked fires only on user interaction, so the setChecked calls from the notifier never call
    // cambiarMiles.
    connect(_miles, &QAbstractButton::clicked, this,
            [this, s](bool enMiles) { ejecutar(this, s->cambiarMiles(enMiles)); });
    connect(&s->miles, &Notifier::changed, _miles, [this, s] {
        // The switch's signals are blocked while it follows the stored value, so its own toggled
        // listeners do not react to that update.
        const QSignalBlocker bloqueo(_miles);
        _miles->setChecked(s->miles.value());
    });
    card->content()->addWidget(fila);
    col->addWidget(card);
    return caja;
}

QWidget* PerfilScreen::_construirAyuda() {
    auto* card = tarjeta();
    auto* tutorial = filaAccion(GlyphPerfil::school, QStringLiteral("Ver el tutorial otra vez"),
                                QStringLiteral("La guía de primeros pasos con la flecha."),
                                QStringLiteral("verTutorial"), false);
    // _verTutorial itself refuses while an operation runs.
    connect(tutorial, &ListRow::clicked, this, &PerfilScreen::_verTutorial);
    // It leaves the page, like the back button: not while an operation runs.
    _acciones.emplace_back(tutorial);
    card->content()->addWidget(tutorial);
    card->content()->addWidget(makeDivider());
    auto* soporte = filaAccion(GlyphPerfil::supportAgent, QStringLiteral("Soporte técnico"),
                               QStringLiteral("WhatsApp ") + soporte::chatVisible() + QStringLiteral(" · ") +
                                   soporte::correo(),
                               QStringLiteral("soporteTecnico"), true);
    // Not registered in _acciones: support opens on top of this page and stays available while an
    // operation runs.
    connect(soporte, &ListRow::clicked, this, &PerfilScreen::_abrirSoporte);
    card->content()->addWidget(soporte);
    return card;
}

QWidget* PerfilScreen::_construirSalir() {
    auto* card = tarjeta();
    // With no session user, the subtitle simply leaves the name empty.
    const QString usuario = _services->usuario ? _services->usuario->usuario : QString();
    auto* fila =
        filaAccion(Glyph::logout, QStringLiteral("Cerrar sesión"),
                   QStringLiteral("Salir de la cuenta ") + usuario + QStringLiteral(" en este equipo"),
                   QStringLiteral("cerrarSesion"), false, &ColorRoles::error);
    // The row's title label is found by object name. When its font has no pixel size (0 or less,
    // as with point-sized fonts), size 16 is used.
    if (auto* titulo = fila->findChild<QLabel*>(QStringLiteral("rowTitle"))) {
        setTone(titulo, Tone::Error);
        titulo->setFont(Theme::textFont(titulo->font().pixelSize() > 0 ? titulo->font().pixelSize() : 16,
                                        QFont::DemiBold));
    }
    // Registered below, so sign-out is disabled while another operation runs.
    connect(fila, &ListRow::clicked, this, [this] { _cerrarSesion(); });
    _acciones.emplace_back(fila);
    card->content()->addWidget(fila);
    return card;
}

QWidget* PerfilScreen::_construirPeligro() {
    auto* card = tarjeta();
    card->setObjectName(QStringLiteral("zonaPeligro"));
    // The "danger" variant property lets the card be styled as the danger zone.
    card->setProperty("variant", QStringLiteral("danger"));
    auto* reiniciar =
        filaAccion(GlyphPerfil::restart, QStringLiteral("Dejar el negocio como nuevo"),
                   QStringLiteral("Borra clientes, créditos, cajas, rutas y todas las cuentas menos la "
                                  "suya."),
                   QStringLiteral("reiniciarNegocio"), false, &ColorRoles::error);
    connect(reiniciar, &ListRow::clicked, this, [this] { _reiniciar(); });
    auto* eliminar =
        filaAccion(GlyphPerfil::deleteForever, QStringLiteral("Eliminar mi cuenta y todos los datos"),
                   QStringLiteral("Borra el negocio completo del servidor."),
                   QStringLiteral("eliminarNegocio"), false, &ColorRoles::error);
    connect(eliminar, &ListRow::clicked, this, [this] { _eliminar(); });
    card->content()->addWidget(reiniciar);
    card->content()->addWidget(makeDivider());
    card->content()->addWidget(eliminar);
    // Both destructive rows are disabled while any operation runs.
    _acciones.emplace_back(reiniciar);
    _acciones.emplace_back(eliminar);
    return card;
}

// Pointers to destroyed widgets, such as edit buttons from an earlier profile build, are skipped.
void PerfilScreen::_ponerOcupado(bool ocupado) {
    _ocupado = ocupado;
    for (const QPointer<QWidget>& w : _acciones)
        if (w)
            w->setEnabled(!ocupado);
    // The work mode's own change disables only its rows; the others disable the whole card.
    if (_forma && !_forma->ocupado())
        _forma->setEnabled(!ocupado);
    // operacionTerminada is emitted only when the screen becomes free, never when it turns busy.
    if (!ocupado)
        emit operacionTerminada();
}

// It returns to the first page, then raises the request counter by one. Every request, even a
// repeated one, therefore produces a new value.
void PerfilScreen::_verTutorial() {
    if (_ocupado)
        return;
    if (Navigator* nav = navigator())
        nav->popUntilFirst();
    _services->pedidosTutorial.set(_services->pedidosTutorial.value() + 1);
}

void PerfilScreen::_abrirSoporte() {
    if (Navigator* nav = navigator())
        nav->open(new SoporteScreen(true));
}

// Owners only reach this through the edit button. The busy flag is set before the dialog opens and
// released at the end, if the screen still exists.
QCoro::Task<> PerfilScreen::_editar(Json perfil) {
    if (_ocupado)
        co_return;
    QPointer<PerfilScreen> self(this);
    Services* s = _services;
    _ponerOcupado(true);
    auto dialogo = editarPersonaDialog(this, perfil, true);
    const std::optional<Json> r = co_await std::move(dialogo);
    // Only for the session that made the change: a sign-out meanwhile leaves nothing to update.
    if (r && s->usuario && s->usuario->id == texto(perfil, "id")) {
        // The server changed the login name: the session keeps it even when the screen is gone,
        // in the form the sign-in always stores it.
        SessionUser u = *s->usuario;
        // A changed login name is stored trimmed and in lower case: " Ana.P " becomes "ana.p".
        if (const auto nuevo = textoOpcional(*r, "usuario"))
            u.usuario = nuevo->trimmed().toLower();
        // The session user is updated in memory even when saving it locally fails; the failure is
        // shown only while the screen exists.
        bool guardado = true;
        try {
            co_await s->api->saveUser(u);
        } catch (...) {
            guardado = false;
            if (self)
                showError(this, std::current_exception());
        }
        s->usuario = u;
        if (self) {
            if (guardado)
                showOk(this, QStringLiteral("Datos guardados"));
            // Reloads the screen, so the profile card shows the server's new data.
            recargar();
        }
    }
    if (self)
        _ponerOcupado(false);
}

// The dialog is shown before the screen turns busy. A cancelled or abandoned dialog therefore
// leaves nothing to release.
QCoro::Task<> PerfilScreen::_cambiarClave() {
    if (_ocupado)
        co_return;
    QPointer<PerfilScreen> self(this);
    Services* s = _services;
    auto* dialogo = new Dialog(QStringLiteral("Cambiar mi clave"));
    dialogo->setObjectName(QStringLiteral("dialogoClave"));
    dialogo->setContentWidth(kAnchoClave);
    auto* actual = campoClave(QStringLiteral("Clave actual"), QStringLiteral("claveActual"));
    auto* nueva = campoClave(QStringLiteral("Clave nueva"), QStringLiteral("claveNueva"));
    nueva->setSupportText(QStringLiteral("Mínimo 8 caracteres"));
    auto* repetida = campoClave(QStringLiteral("Repita la clave nueva"), QStringLiteral("claveRepetida"));
    for (TextField* campo : {actual, nueva, repetida})
        dialogo->content()->addWidget(campo);
    dialogo->setInitialFocus(actual->edit());
    dialogo->addCancel();
    // Accepting returns the three fields in order: current password, new password, repeated
    // password.
    dialogo->addAction(QStringLiteral("Cambiar"), ButtonVariant::Filled, [dialogo, actual, nueva, repetida] {
        dialogo->accept(QStringList{actual->text(), nueva->text(), repetida->text()});
    });
    auto respuesta = showModal(this, dialogo);
    const auto claves = resultAs<QStringList>(co_await std::move(respuesta));
    // Cancelling yields no list, and a closed screen ends the task silently.
    if (!self || !claves || claves->size() != 3)
        co_return;
    // Only the match between the two new passwords is checked here; nothing else in this function
    // checks the password itself.
    if (claves->at(1) != claves->at(2)) {
        showError(this, ArgumentError("Las claves nuevas no coinciden."));
        co_return;
    }

    _ponerOcupado(true);
    // The navigator is captured before the request, so the follow-up can still reach the sign-in
    // if this page is closed.
    QPointer<Navigator> nav(navigator());
    try {
        auto envio =
            s->api->post(QStringLiteral("/usuarios/yo/clave"), Json{{"actual", claves->at(0).toStdString()},
                                                                    {"nueva", claves->at(1).toStdString()}});
        co_await std::move(envio);
    } catch (...) {
        // A refused change frees the screen and stays on the page.
        if (self) {
            showError(this, std::current_exception());
            _ponerOcupado(false);
        }
        co_return;
    }

    // The server has the new password: whatever the sign-in that follows does, the change stands.
    auto tras = trasCambioDeClave(s, nav, claves->at(1));
    const bool entro = co_await std::move(tras);
    if (!self)
        co_return;
    // On success the user stays here with a confirmation. Otherwise trasCambioDeClave has already
    // replaced the screens with the sign-in.
    if (entro)
        showOk(this, QStringLiteral("Clave cambiada. Las sesiones en otros equipos se cerraron."));
    _ponerOcupado(false);
}

QCoro::Task<> PerfilScreen::_cerrarSesion() {
    if (_ocupado)
        co_return;
    QPointer<PerfilScreen> self(this);
    Services* s = _services;
    _ponerOcupado(true);
    try {
        // The pending count is refreshed so the question below reports current numbers.
        co_await s->sync->refreshCounts();
    } catch (...) {
        // The question below still asks; the count is the last one known.
    }
    if (!self)
        co_return;
    const int pendientes = s->sync->pendingCount();
    // For example, 3 pending operations give the title "Hay operaciones sin sincronizar" and the
    // text "3 operación(es) todavía no llegan…".
    const bool hay = pendientes >= 1;
    auto pregunta = confirmar(
        this, hay ? QStringLiteral("Hay operaciones sin sincronizar") : QStringLiteral("¿Cerrar sesión?"),
        hay ? QString::number(pendientes) +
                  QStringLiteral(" operación(es) todavía no llegan al servidor. Quedan guardadas "
                                 "en este equipo y se enviarán cuando vuelva a entrar.")
            : QStringLiteral("Tendrá que escribir su usuario y clave para volver a entrar."),
        QStringLiteral("Cerrar sesión"));
    const bool si = co_await std::move(pregunta);
    if (!self)
        co_return;
    // Declining frees the screen and keeps the session.
    if (!si) {
        _ponerOcupado(false);
        co_return;
    }
    // Kept apart from the page: whatever closed it meanwhile, the session ends on the sign-in.
    QPointer<Navigator> nav(navigator());
    try {
        auto salida = s->cerrarSesion();
        // A true result shows the sign-in with the notice that the owner deleted this account and
        // the device was wiped. A false result shows the sign-in with no notice.
        const bool borrado = co_await std::move(salida);
        if (nav) {
            nav->resetTo(new LoginScreen(borrado ? std::optional<QString>(QStringLiteral(
                                                       "Esta cuenta fue eliminada por el dueño del negocio. "
                                                       "Los datos se borraron de este equipo."))
                                                 : std::nullopt));
            // The screen is not freed here, because the navigator has replaced every page.
            co_return;
        }
    } catch (...) {
        // A failed sign-out is shown, and the screen is freed below. The same happens when the
        // navigator is gone.
        if (self)
            showError(this, std::current_exception());
    }
    if (self)
        _ponerOcupado(false);
}

// Returns the typed password, or nullopt when the dialog was cancelled or the screen is gone. The
// typed word is not returned, because the button only enables once it matches palabra.
QCoro::Task<std::optional<QString>> PerfilScreen::_confirmar(QString boton, QString palabra,
                                                             QStringList consecuencias, QString titulo) {
    QPointer<PerfilScreen> self(this);
    auto* dialogo = new Dialog(titulo);
    dialogo->setObjectName(QStringLiteral("dialogoConfirmar"));
    dialogo->setContentWidth(kAnchoConfirmar);
    dialogo->setScrollable(true);
    dialogo->content()->addWidget(new IconView(Glyph::warning, kIconoAviso, &ColorRoles::error), 0,
                                  Qt::AlignLeft);
    for (const QString& c : consecuencias) {
        auto* l = makeLabel(QStringLiteral("• ") + c);
        l->setWordWrap(true);
        dialogo->content()->addWidget(l);
    }
    auto* aviso = makeLabel(QStringLiteral("No se puede deshacer."), TextStyle::Strong, Tone::Error);
    dialogo->content()->addWidget(aviso);
    auto* clave = campoClave(QStringLiteral("Su clave"), QStringLiteral("suClave"));
    auto* confirmacion =
        new TextField(QStringLiteral("Escriba ") + palabra + QStringLiteral(" para confirmar"));
    confirmacion->setObjectName(QStringLiteral("confirmacion"));
    // Asks input methods for uppercase without prediction, since the word must be typed exactly.
    confirmacion->edit()->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    dialogo->content()->addWidget(clave);
    dialogo->content()->addWidget(confirmacion);
    dialogo->setInitialFocus(clave->edit());
    dialogo->addCancel();
    // Accepting hands back only the password field's text.
    QPushButton* si = dialogo->addAction(boton, ButtonVariant::Danger,
                                         [dialogo, clave] { dialogo->accept(clave->text()); });
    si->setObjectName(QStringLiteral("botonConfirmar"));
    // The button stays disabled until confirmacionValida holds for the current texts.
    si->setEnabled(false);
    // Re-checked on every edit of either field, so clearing the password disables the button
    // again.
    auto evaluar = [si, palabra, clave, confirmacion] {
        si->setEnabled(confirmacionValida(palabra, confirmacion->text(), clave->text()));
    };
    connect(clave, &TextField::textChanged, si, evaluar);
    connect(confirmacion, &TextField::textChanged, si, evaluar);

    auto respuesta = showModal(this, dialogo);
    const auto r = resultAs<QString>(co_await std::move(respuesta));
    if (!self)
        co_return std::nullopt;
    co_return r;
}

// Asks with `_confirmar`, then sends `ruta` the password and the typed word. False when the owner
// backed out or the server refused (the refusal shown and the screen free again).
QCoro::Task<bool> PerfilScreen::_confirmarYEnviar(QString boton, QString palabra, QStringList consecuencias,
                                                  QString titulo, QString ruta) {
    QPointer<PerfilScreen> self(this);
    Services* s = _services;
    auto pregunta = _confirmar(boton, palabra, std::move(consecuencias), std::move(titulo));
    const std::optional<QString> clave = co_await std::move(pregunta);
    // The busy flag is checked again after the dialog, because another operation, such as a
    // work-mode change, may have started while it was open.
    if (!self || !clave || _ocupado)
        co_return false;
    _ponerOcupado(true);
    try {
        // Key by key: a braced list of temporaries is miscompiled inside a coroutine by g++ 12.
        Json body;
        body["clave"] = clave->toStdString();
        // The expected word is sent rather than the field's text; the enabled button ensures the
        // two match after trimming.
        body["confirmacion"] = palabra.toStdString();
        auto envio = s->api->post(ruta, std::move(body));
        co_await std::move(envio);
    } catch (...) {
        if (self) {
            showError(this, std::current_exception());
            _ponerOcupado(false);
        }
        co_return false;
    }
    // The screen is left busy on success: the caller frees it after its own follow-up.
    co_return true;
}

QCoro::Task<> PerfilScreen::_reiniciar() {
    if (_ocupado)
        co_return;
    QPointer<PerfilScreen> self(this);
    Services* s = _services;
    auto envio = _confirmarYEnviar(
        QStringLiteral("Borrar todo"), QStringLiteral("BORRAR TODO"),
        {QStringLiteral("Se borran todos los clientes, créditos, pagos, gastos, cajas y rutas."),
         QStringLiteral("Se borran todas las cuentas de cobradores. Sus celulares quedan vacíos "
                        "al sincronizar."),
         QStringLiteral("Solo queda su cuenta de dueño, y el negocio sigue activo.")},
        QStringLiteral("¿Dejar el negocio como nuevo?"), QStringLiteral("/negocio/reiniciar"));
    // A false result needs no cleanup: the owner backed out, or _confirmarYEnviar already showed
    // the error and freed the screen.
    if (!co_await std::move(envio))
        co_return;
    bool borrado = false;
    try {
        // borrado turns true once the local wipe succeeds, so a later failure of the count refresh
        // does not change the message.
        co_await s->db->clearAll();
        borrado = true;
        co_await s->sync->refreshCounts();
    } catch (...) {
    }
    // Without the screen, the flag is not released and no message is shown.
    if (!self)
        co_return;
    // Either way the server has already reset the business; only the local wipe decides the
    // message.
    if (borrado)
        showOk(this, QStringLiteral("Listo: el negocio quedó como nuevo."));
    else
        showError(this,
                  ArgumentError("El negocio quedó como nuevo en el servidor, pero no se pudieron borrar los "
                                "datos de este equipo."));
    _ponerOcupado(false);
}

QCoro::Task<> PerfilScreen::_eliminar() {
    if (_ocupado)
        co_return;
    QPointer<PerfilScreen> self(this);
    Services* s = _services;
    // The navigator is captured before the dialog, so the sign-in can still be shown if the page
    // closes while the deletion runs.
    QPointer<Navigator> nav(navigator());
    auto envio = _confirmarYEnviar(
        QStringLiteral("Eliminar todo"), QStringLiteral("ELIMINAR"),
        {QStringLiteral("Se borra el negocio completo: su cuenta, las de su equipo, clientes, "
                        "créditos, pagos, gastos y cajas."),
         QStringLiteral("Nadie del negocio podrá volver a entrar."),
         QStringLiteral("Las copias de seguridad cifradas que ya existen se borran solas en 30 "
                        "días.")},
        QStringLiteral("¿Eliminar su cuenta y todo el negocio?"), QStringLiteral("/negocio/eliminar"));
    if (!co_await std::move(envio))
        co_return;
    // Runs to its end even if this screen is destroyed while it waits, because it takes only the
    // services and the navigator pointer.
    auto tras = trasEliminarNegocio(s, nav);
    co_await std::move(tras);
    // Normally the screen is gone by now, replaced by the sign-in, so this runs only when the
    // navigator was unavailable.
    if (self)
        _ponerOcupado(false);
}

} // namespace tamarel
