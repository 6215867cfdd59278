#pragma once

#include <QString>
#include <qcorotask.h>

#include "ui/kit/widgets.h"

namespace tamarel {

class VersionTile;

// The "Acerca de" card: the version with its update state, the developer's contact and the
// source code's link.
class AcercaDe : public Card {
    Q_OBJECT
public:
    explicit AcercaDe(QWidget* parent = nullptr);

    // The developer row's mail link: the support address with the subject "Tamarel".
    static QString enlaceDesarrollador();

private:
    // Opens `enlace` in the system's handler; "No se pudo abrir " + the link when none takes it.
    QCoro::Task<> _abrir(QString enlace);
};

} // namespace tamarel
