/*
 * Builds the technical-support screen: a centred column with a chat row and a mail row whose links
 * carry a prefilled help message naming the signed-in user, if any. The functions in soporte only
 * assemble strings. The constructor computes both links once and binds them into the row click
 * handlers. A click runs _abrir, which tries to open the link and, if that fails, copies the
 * visible contact to the clipboard and says so.
 */
#include "ui/soporte_screen.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <tamarel/build_config.h>

#include "platform/platform.h"
#include "services.h"
#include "ui/ancho_lectura.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/icons.h"
#include "ui/kit/messages.h"
#include "ui/kit/widgets.h"
#include "ui/perfil_iconos.h"

namespace tamarel {

namespace soporte {

// With a user "u1" this gives "Hola, necesito ayuda con Tamarel (usuario u1)."; without one, the
// sentence ends right after "Tamarel".
QString mensaje(const std::optional<QString>& usuario) {
    QString m = QStringLiteral("Hola, necesito ayuda con Tamarel");
    if (usuario)
        m += QStringLiteral(" (usuario ") + *usuario + QStringLiteral(")");
    return m + QStringLiteral(".");
}

// Percent-encodes the UTF-8 bytes, leaving unreserved characters and !*'() as they are. "a b,c"
// becomes "a%20b%2Cc". The result is pure ASCII, so fromLatin1 loses nothing.
QString codificar(const QString& texto) {
    return QString::fromLatin1(QUrl::toPercentEncoding(texto, QByteArrayLiteral("!*'()")));
}

QString correo() {
    return QString::fromUtf8(build::kSupportMail);
}

QString chatVisible() {
    return QString::fromUtf8(build::kSupportChatDisplay);
}

// The base URL and the number are joined with no separator added. The message is encoded so its
// spaces and punctuation stay inside the text parameter.
QString enlaceChat(const std::optional<QString>& usuario) {
    return QString::fromUtf8(build::kChatBaseUrl) + QString::fromUtf8(build::kSupportChatNumber) +
           QStringLiteral("?text=") + codificar(mensaje(usuario));
}

// Subject and body are encoded separately, so a "&" or "?" in the message cannot start a new query
// field.
QString enlaceCorreo(const std::optional<QString>& usuario) {
    return QStringLiteral("mailto:") + correo() + QStringLiteral("?subject=") +
           codificar(QStringLiteral("Soporte Tamarel")) + QStringLiteral("&body=") +
           codificar(mensaje(usuario));
}

} // namespace soporte

namespace {
constexpr int kIcono = 56;
constexpr int kAncho = 560;
constexpr int kNota = 12;

// The caller supplies the object name, so each row can be found by name. The trailing open-in-new
// icon marks the row as leading outside the app.
ListRow* filaContacto(char16_t glyph, const QString& titulo, const QString& subtitulo,
                      const QString& nombre) {
    auto* fila = new ListRow(titulo, subtitulo);
    fila->setObjectName(nombre);
    fila->setLeadingEnCirculo(glyph, &ColorRoles::onPrimaryContainer, &ColorRoles::primaryContainer);
    fila->setTrailing(new IconView(GlyphPerfil::openInNew, 20));
    fila->setClickable(true);
    return fila;
}
} // namespace

SoporteScreen::SoporteScreen(bool conBarra, QWidget* parent) : Screen(parent) {
    setObjectName(QStringLiteral("soporteScreen"));
    // The user is read only here: signing in or out later does not change these links. With no
    // Services or no user, the message carries no user part.
    if (Services* s = Services::instance(); s && s->usuario)
        _usuario = s->usuario->usuario;
    if (conBarra)
        appBar()->setTitle(QStringLiteral("Soporte técnico"));

    Scroll scroll = makeScroll(this, Space::l);
    auto* contenido = new QWidget;
    auto* col = new QVBoxLayout(contenido);
    col->setContentsMargins(Space::l, Space::xl, Space::l, Space::xl);
    col->setSpacing(Space::l);
    col->addWidget(new IconView(GlyphPerfil::supportAgent, kIcono, &ColorRoles::primary), 0,
                   Qt::AlignHCenter);
    auto* titulo = makeLabel(QStringLiteral("Soporte técnico"), TextStyle::HeadlineSmall);
    titulo->setAlignment(Qt::AlignCenter);
    col->addWidget(titulo);
    auto* intro = makeLabel(QStringLiteral("¿Tiene una duda o algo no funciona? Escríbanos y le ayudamos."),
                            TextStyle::BodyMedium, Tone::Muted);
    intro->setAlignment(Qt::AlignCenter);
    intro->setWordWrap(true);
    col->addWidget(intro);

    // Computed once and captured by value, so each click reuses the same strings.
    const QString chat = soporte::enlaceChat(_usuario);
    const QString mail = soporte::enlaceCorreo(_usuario);
    auto* cardChat = new Card(Card::Variant::Outlined);
    cardChat->content()->setContentsMargins(0, Space::xs, 0, Space::xs);
    auto* filaChat = filaContacto(GlyphPerfil::chat, QStringLiteral("WhatsApp"), soporte::chatVisible(),
                                  QStringLiteral("soporteWhatsApp"));
    connect(filaChat, &ListRow::clicked, this, [this, chat] { _abrir(chat, soporte::chatVisible()); });
    cardChat->content()->addWidget(filaChat);
    col->addWidget(cardChat);

    auto* cardMail = new Card(Card::Variant::Outlined);
    cardMail->content()->setContentsMargins(0, Space::xs, 0, Space::xs);
    auto* filaMail = filaContacto(GlyphPerfil::mail, QStringLiteral("Correo"), soporte::correo(),
                                  QStringLiteral("soporteCorreo"));
    connect(filaMail, &ListRow::clicked, this, [this, mail] { _abrir(mail, soporte::correo()); });
    cardMail->content()->addWidget(filaMail);
    col->addWidget(cardMail);

    auto* nota =
        makeLabel(QStringLiteral("Cuéntenos qué estaba haciendo y, si puede, envíe una foto de la pantalla."),
                  TextStyle::BodySmall, Tone::Muted);
    nota->setFont(Theme::textFont(kNota));
    nota->setAlignment(Qt::AlignCenter);
    nota->setWordWrap(true);
    col->addWidget(nota);
    col->addStretch(1);

    // The width cap goes on the content inside the centring wrapper, so wide windows keep the
    // column at 560 px in the middle.
    QWidget* centrado = centrarContenido(contenido);
    contenido->setMaximumWidth(kAncho);
    scroll.column->addWidget(centrado);
    body()->addWidget(scroll.area);
}

// Any exception from opening counts as a failure. The fallback copies the readable contact, not
// the encoded link.
QCoro::Task<> SoporteScreen::_abrir(QString enlace, QString contacto) {
    // The screen may be destroyed while the open is awaited. The guard is checked before showing
    // the message, but the clipboard copy happens regardless.
    QPointer<SoporteScreen> self(this);
    bool abierto = false;
    try {
        // The link is already percent-encoded, so it is parsed as encoded text rather than encoded
        // a second time.
        auto abriendo = platform::openLink(QUrl::fromEncoded(enlace.toUtf8(), QUrl::StrictMode));
        abierto = co_await std::move(abriendo);
    } catch (...) {
        abierto = false;
    }
    if (abierto)
        co_return;
    platform::copyToClipboard(contacto);
    if (self)
        showOk(this, QStringLiteral("No se pudo abrir. Se copió ") + contacto + QStringLiteral("."));
}

} // namespace tamarel
