#pragma once

#include <qcorotask.h>

#include "ui/kit/widgets.h"

namespace tamarel {

class ListRow;

// How the business works: the owner alone, or with collectors. The choice goes to the server
// (PATCH /negocio/modo) and then to the registry's works-alone setting, as the server stored it.
class FormaDeTrabajo : public Card {
    Q_OBJECT
public:
    explicit FormaDeTrabajo(QWidget* parent = nullptr);
    bool ocupado() const { return _ocupado; }

    QCoro::Task<> cambiar(bool trabajaSolo);

signals:
    // A change started being sent, or ended either way.
    void ocupadoCambiado(bool ocupado);

private:
    void _mostrar();

    bool _ocupado = false;
    ListRow* _solo;
    ListRow* _conCobradores;
};

} // namespace tamarel
