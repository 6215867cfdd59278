#include "ui/kit/pagina_desplazable.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

namespace tamarel {

namespace {

// Whether a Tab or Backtab key is being handled: set when the key arrives, cleared once the event
// loop turns again, so that it holds while Qt moves the focus for it.
bool tabulando = false;

class VigiaTab : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* evento) override {
        if (evento->type() == QEvent::KeyPress && !tabulando) {
            const int tecla = static_cast<QKeyEvent*>(evento)->key();
            if (tecla == Qt::Key_Tab || tecla == Qt::Key_Backtab) {
                tabulando = true;
                QTimer::singleShot(0, this, [] { tabulando = false; });
            }
        }
        return false;
    }
};

void vigilarTab() {
    static QPointer<VigiaTab> vigia;
    if (!vigia && qApp) {
        vigia = new VigiaTab(qApp);
        qApp->installEventFilter(vigia);
    }
}

} // namespace

PaginaDesplazable::PaginaDesplazable(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    vigilarTab();
}

bool PaginaDesplazable::focusNextPrevChild(bool next) {
    if (tabulando)
        return QScrollArea::focusNextPrevChild(next);
    const int v = verticalScrollBar()->value();
    const int h = horizontalScrollBar()->value();
    const bool movido = QScrollArea::focusNextPrevChild(next);
    verticalScrollBar()->setValue(v);
    horizontalScrollBar()->setValue(h);
    return movido;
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

void PaginaDesplazable::reservarAbajo(int alto) {
    setViewportMargins(0, 0, 0, alto);
    // The scroll bar runs the height of the area: a blank piece at its end keeps it above the room.
    if (!_hueco) {
        _hueco = new QWidget;
        _hueco->setObjectName(QStringLiteral("huecoFlotante"));
        addScrollBarWidget(_hueco, Qt::AlignBottom);
    }
    _hueco->setFixedHeight(alto);
}

bool PaginaDesplazable::event(QEvent* event) {
    if (event->type() == QEvent::Polish)
        colocar();
    return QScrollArea::event(event);
}

} // namespace tamarel
