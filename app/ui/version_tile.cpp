/*
 * Drives a list row from the updater's state. The constructor and setVersion store the version and
 * redraw, and every change signal from the updater redraws again. A redraw rebuilds the subtitle,
 * shows the update glyph and chevron only when an update is ready, and turns taps off while
 * downloading or installing. A tap asks the updater to check, or hands it to the install flow.
 */
#include "ui/version_tile.h"

#include "data/updates/actualizador.h"
#include "ui/actualizaciones.h"
#include "ui/kit/icons.h"

namespace tamarel {

namespace {
constexpr char16_t kGlyphActualizar = 0xe62a; // system_update
constexpr int kChevron = 24;
} // namespace

VersionTile::VersionTile(std::optional<QString> version, Actualizador* actualizador, QWidget* parent)
    : ListRow(QStringLiteral("Tamarel"), QString(), parent),
      _actualizador(actualizador ? actualizador : &Actualizador::instance()), _version(std::move(version)) {
    setObjectName(QStringLiteral("versionTile"));
    _chevron = new IconView(Glyph::chevronRight, kChevron);
    setTrailing(_chevron);
    connect(_actualizador, &Actualizador::changed, this, &VersionTile::_mostrar);
    connect(this, &ListRow::clicked, this, &VersionTile::_tocar);
    // Paints the current state now instead of waiting for the first change signal.
    _mostrar();
}

void VersionTile::setVersion(std::optional<QString> version) {
    _version = std::move(version);
    _mostrar();
}

QString VersionTile::subtitulo(const std::optional<QString>& version, EstadoActualizacion estado,
                               const std::optional<QString>& nueva) {
    // Without a known version the subtitle reads "Versión …"; without a new version its name is
    // simply left out of the text.
    const QString v = QStringLiteral("Versión ") + version.value_or(QStringLiteral("…"));
    const QString n = nueva.value_or(QString());
    switch (estado) {
    case EstadoActualizacion::alDia:
        return v + QStringLiteral(" · se actualiza sola");
    case EstadoActualizacion::descargando:
        return v + QStringLiteral(" · descargando la ") + n + QStringLiteral("…");
    case EstadoActualizacion::lista:
        return v + QStringLiteral(" · la ") + n + QStringLiteral(" está lista: toque para instalar");
    case EstadoActualizacion::instalando:
        return v + QStringLiteral(" · instalando la ") + n + QStringLiteral("…");
    case EstadoActualizacion::error:
        return v + QStringLiteral(" · no se pudo actualizar; toque para reintentar");
    }
    // Reached only for a value outside the listed states.
    return v;
}

void VersionTile::_mostrar() {
    const EstadoActualizacion estado = _actualizador->estado();
    setSubtitle(subtitulo(_version, estado, _actualizador->nueva()));
    const bool lista = estado == EstadoActualizacion::lista;
    setLeading(lista ? kGlyphActualizar : Glyph::info);
    _chevron->setVisible(lista);
    setClickable(estado != EstadoActualizacion::descargando && estado != EstadoActualizacion::instalando);
}

void VersionTile::_tocar() {
    switch (_actualizador->estado()) {
    case EstadoActualizacion::alDia:
    case EstadoActualizacion::error:
        _actualizador->revisar();
        break;
    case EstadoActualizacion::lista:
        instalarActualizacion(this, _actualizador);
        break;
    case EstadoActualizacion::descargando:
    // _mostrar makes the row unclickable in these states, and a tap that still arrives does
    // nothing.
    case EstadoActualizacion::instalando:
        break;
    }
}

} // namespace tamarel
