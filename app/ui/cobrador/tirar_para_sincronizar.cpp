/*
 * Connects a collector page's pull gesture to the sync service. An event filter on the page's
 * scroll viewport and an F5 shortcut both call refrescar. refrescar shows the spinner, awaits one
 * sync run and hides the spinner again, while the _refrescando flag turns away pulls that come
 * during that run.
 */
#include "ui/cobrador/tirar_para_sincronizar.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>
#include <qcorofuture.h>

#include "data/sync/sync_service.h"
#include "ui/kit/widgets.h"

namespace tamarel {

namespace {
constexpr int kIndicador = 24;
} // namespace

TirarParaSincronizar::TirarParaSincronizar(QWidget* pantalla, QScrollArea* pagina, QWidget* contenido,
                                           SyncService& sync)
    : QObject(pantalla), _pagina(pagina), _sync(sync), _indicador(new Spinner(kIndicador, contenido)) {
    _indicador->setObjectName(QStringLiteral("indicadorSync"));
    _indicador->setVisible(false);
    _pagina->viewport()->installEventFilter(this);
    auto* f5 = new QShortcut(QKeySequence::Refresh, pantalla);
    connect(f5, &QShortcut::activated, this, [this] { refrescar(); });
}

bool TirarParaSincronizar::eventFilter(QObject* watched, QEvent* event) {
    // Only an upward wheel turn while the scroll bar sits at 0 counts as a pull; the event is
    // passed on, so the page still gets it.
    if (watched == _pagina->viewport() && event->type() == QEvent::Wheel &&
        static_cast<QWheelEvent*>(event)->angleDelta().y() > 0 && _pagina->verticalScrollBar()->value() == 0)
        refrescar();
    return QObject::eventFilter(watched, event);
}

QCoro::Task<> TirarParaSincronizar::refrescar() {
    if (_refrescando)
        co_return;
    // The screen can be destroyed while the run is awaited; the guard below then leaves every
    // member untouched.
    QPointer<TirarParaSincronizar> self(this);
    _refrescando = true;
    _indicador->setVisible(true);
    try {
        co_await _sync.sync();
    } catch (...) {
        // The page follows the run's reports; the badge shows its outcome.
    }
    if (!self)
        co_return;
    _refrescando = false;
    _indicador->setVisible(false);
}

} // namespace tamarel
