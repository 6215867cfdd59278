#pragma once

#include <QObject>
#include <QPointer>
#include <qcorotask.h>

class QScrollArea;
class QWidget;

namespace tamarel {

class SyncService;
class Spinner;

// A collector page's "pull down": turning the wheel up while the page is at its top, or F5, runs
// the sync service's one run, and a spinner at the top of the page shows until that run ends.
// The page places indicador() at the top of its content.
class TirarParaSincronizar : public QObject {
public:
    TirarParaSincronizar(QWidget* pantalla, QScrollArea* pagina, QWidget* contenido, SyncService& sync);

    Spinner* indicador() const { return _indicador; }
    // A pull's sync is running (its indicator shows).
    bool refrescando() const { return _refrescando; }
    QCoro::Task<> refrescar();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea* _pagina;
    SyncService& _sync;
    Spinner* _indicador;
    bool _refrescando = false;
};

} // namespace tamarel
