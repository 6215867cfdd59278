#pragma once

#include <QObject>

namespace tamarel {

// Process-wide notices of the kit to its own widgets.
class KitAvisos : public QObject {
    Q_OBJECT
public:
    static KitAvisos& instance();

signals:
    // The thousands mode changed: screens reload, money fields take the new suffix and filters.
    void reconstruir();
};

} // namespace tamarel
