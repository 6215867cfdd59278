#pragma once

#include <QString>
#include <optional>

#include "ui/kit/widgets.h"

namespace tamarel {

class Actualizador;
class IconView;
enum class EstadoActualizacion;

// "Tamarel" with the running version and the updater's state; a tap checks now or installs.
class VersionTile : public ListRow {
    Q_OBJECT
public:
    explicit VersionTile(std::optional<QString> version, Actualizador* actualizador = nullptr,
                         QWidget* parent = nullptr);
    void setVersion(std::optional<QString> version);

    // The subtitle for a state: "Versión 1.2.22 · se actualiza sola" and the others.
    static QString subtitulo(const std::optional<QString>& version, EstadoActualizacion estado,
                             const std::optional<QString>& nueva);

private:
    void _mostrar();
    void _tocar();

    Actualizador* _actualizador;
    std::optional<QString> _version;
    IconView* _chevron;
};

} // namespace tamarel
