#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <qcorotask.h>

#include "data/store/read_models.h"
#include "ui/kit/screen.h"

class QScrollArea;

namespace tamarel {

class Services;

// "Mi caja de hoy": the cash the collector should hold (the server's last figure of today
// corrected by what this device has not sent), the day's closing, the unsent operations and the
// day's movements. Follows the sync service while it is open.
class MiCajaScreen : public Screen {
    Q_OBJECT
public:
    explicit MiCajaScreen(QWidget* parent = nullptr);

    const std::optional<CajaEstimada>& caja() const { return _caja; }

    // The label of a server movement's "tipo".
    static QString nombreMovimiento(const QString& tipo);
    // "+$ 20.000" for 1 or more, "−$ 5.000" (U+2212) for 0 and below.
    static QString montoMovimiento(std::int64_t monto);
    // "Incluye $ 15.000 cobrados sin sincronizar"; empty when nothing is pending.
    static QString lineaPendiente(std::int64_t pendiente);
    // The figure under "Debería tener", or "Sincronice para ver" without a report of today.
    static QString deberiaTener(const CajaEstimada& caja);

signals:
    // A load ended and its figures are on screen.
    void cargado();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> _load();
    void _mostrar();
    QWidget* _contenido();
    QCoro::Task<> _registrarGasto();
    QCoro::Task<> _refrescar();

    Services* _services;
    std::optional<CajaEstimada> _caja;
    QScrollArea* _scroll = nullptr;
};

} // namespace tamarel
