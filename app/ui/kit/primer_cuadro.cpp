#include "ui/kit/primer_cuadro.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <utility>

namespace tamarel {

namespace {

// Watches `dentro` until it is shown, then its native window until that is exposed: the frame
// for an exposure is drawn while the event is handled, so what is queued then comes after it.
class AlPrimerCuadro : public QObject {
public:
    AlPrimerCuadro(QWidget* dentro, std::function<void()> hacer)
        : QObject(dentro), _dentro(dentro), _hacer(std::move(hacer)) {
        // A window that starts minimised is not on view until the user brings it up.
        QTimer::singleShot(kAlMasTardeMs, this, [this] { _hacerLuego(); });
        if (!_vigilarVentana())
            dentro->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _dentro && event->type() == QEvent::Show) {
            if (_vigilarVentana())
                _dentro->removeEventFilter(this);
        } else if (watched == _ventana && event->type() == QEvent::Expose && _ventana->isExposed()) {
            _ventana->removeEventFilter(this);
            _hacerLuego();
        }
        return false;
    }

private:
    // False while `dentro` is not yet shown in a native window.
    bool _vigilarVentana() {
        if (!_dentro->isVisible())
            return false;
        QWindow* ventana = _dentro->window()->windowHandle();
        if (!ventana)
            return false;
        if (ventana->isExposed()) {
            _hacerLuego();
        } else {
            _ventana = ventana;
            ventana->installEventFilter(this);
        }
        return true;
    }

    void _hacerLuego() {
        if (!_hacer)
            return;
        QTimer::singleShot(0, _dentro, [hacer = std::exchange(_hacer, nullptr)] { hacer(); });
        deleteLater();
    }

    static constexpr int kAlMasTardeMs = 1000;

    QWidget* _dentro;
    QPointer<QWindow> _ventana;
    std::function<void()> _hacer;
};

} // namespace

void despuesDelPrimerCuadro(QWidget* dentro, std::function<void()> hacer) {
    if (dentro && hacer)
        new AlPrimerCuadro(dentro, std::move(hacer));
}

} // namespace tamarel
