#include "ui/kit/pagina_desplazable.h"

#include <QEvent>

namespace tamarel {

PaginaDesplazable::PaginaDesplazable(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
}

void PaginaDesplazable::ponerPagina(QWidget* pagina) {
    if (pagina && pagina->parentWidget() == viewport()) {
        _pendiente.reset();
        setWidget(pagina);
        return;
    }
    _pendiente.reset(pagina);
    if (testAttribute(Qt::WA_WState_Polished))
        colocar();
}

void PaginaDesplazable::colocar() {
    if (_pendiente)
        setWidget(_pendiente.release());
}

bool PaginaDesplazable::event(QEvent* event) {
    if (event->type() == QEvent::Polish)
        colocar();
    return QScrollArea::event(event);
}

} // namespace tamarel
