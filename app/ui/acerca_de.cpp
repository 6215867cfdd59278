/*
 * Builds the "Acerca de" card as one column of three rows split by dividers: the version tile, the
 * developer row and the source-code row. Both clickable rows hand their link to _abrir. _abrir
 * asks the platform to open the link and shows an error on the card when the platform says no or
 * throws.
 */
#include "ui/acerca_de.h"

#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <tamarel/build_config.h>

#include "data/errors.h"
#include "platform/platform.h"
#include "ui/kit/icons.h"
#include "ui/kit/messages.h"
#include "ui/perfil_iconos.h"
#include "ui/soporte_screen.h"
#include "ui/version_tile.h"

namespace tamarel {

namespace {
constexpr int kChevron = 24;
}

// The subject is the build's product name passed through soporte::codificar before it joins the
// query; the address goes in as soporte::correo() gives it.
QString AcercaDe::enlaceDesarrollador() {
    return QStringLiteral("mailto:") + soporte::correo() + QStringLiteral("?subject=") +
           soporte::codificar(QString::fromUtf8(build::kProduct));
}

AcercaDe::AcercaDe(QWidget* parent) : Card(Card::Variant::Outlined, parent) {
    setObjectName(QStringLiteral("acercaDe"));
    content()->setContentsMargins(0, Space::xs, 0, Space::xs);
    content()->setSpacing(0);
    // The platform answers at once here; the tile shows "Versión …" while it has no answer.
    const QString version = platform::programVersion();
    // An empty version string becomes nullopt, the tile's state for having no answer, rather than
    // a version with no text.
    content()->addWidget(new VersionTile(version.isEmpty() ? std::nullopt : std::optional<QString>(version)));
    content()->addWidget(makeDivider());

    auto* desarrollador =
        new ListRow(QStringLiteral("Desarrollador"),
                    QString::fromUtf8(build::kDeveloperLine) + QStringLiteral("\n") + soporte::correo());
    desarrollador->setObjectName(QStringLiteral("desarrollador"));
    desarrollador->setLeading(GlyphPerfil::code);
    desarrollador->setClickable(true);
    // The link is built again on each click, so it always carries the current support address.
    connect(desarrollador, &ListRow::clicked, this, [this] { _abrir(enlaceDesarrollador()); });
    content()->addWidget(desarrollador);
    content()->addWidget(makeDivider());

    const QString fuente = QString::fromUtf8(build::kSourceUrl);
    auto* codigo = new ListRow(QStringLiteral("Código fuente"), fuente);
    codigo->setObjectName(QStringLiteral("codigoFuente"));
    codigo->setLeading(GlyphPerfil::openInNew);
    codigo->setTrailing(new IconView(Glyph::chevronRight, kChevron));
    codigo->setClickable(true);
    connect(codigo, &ListRow::clicked, this, [this, fuente] { _abrir(fuente); });
    content()->addWidget(codigo);
}

QCoro::Task<> AcercaDe::_abrir(QString enlace) {
    // The card may be destroyed while the platform opens the link; this guard keeps the error off
    // a deleted widget.
    QPointer<AcercaDe> self(this);
    bool abierto = false;
    // An exception while starting or awaiting the open counts the same as a false answer: both end
    // in the message below.
    try {
        auto abriendo = platform::openLink(QUrl::fromEncoded(enlace.toUtf8(), QUrl::StrictMode));
        abierto = co_await std::move(abriendo);
    } catch (...) {
        abierto = false;
    }
    if (!abierto && self)
        showError(this, ArgumentError(("No se pudo abrir " + enlace).toStdString()));
}

} // namespace tamarel
