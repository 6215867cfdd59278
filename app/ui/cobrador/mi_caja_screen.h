#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <qcorotask.h>

#include "data/store/read_models.h"
#include "ui/kit/screen.h"

class QLabel;
class QPushButton;

namespace tamarel {

class Card;
class IconView;
class Lista;
class MovimientosCaja;
class PaginaDesplazable;
class Services;
class TirarParaSincronizar;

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
    // A pull-down's sync is running (its indicator shows).
    bool refrescando() const;

signals:
    // A load ended and its figures are on screen.
    void cargado();

private:
    QCoro::Task<> _load();
    void _construir();
    void _mostrar();
    void _mostrarCierre(const CajaEstimada& caja);
    QCoro::Task<> _registrarGasto();

    Services* _services;
    std::optional<CajaEstimada> _caja;
    std::optional<QString> _fallo; // the last load failed, with this text
    PaginaDesplazable* _scroll = nullptr;
    // The page is built once; each load only changes its texts and its lists' rows.
    QWidget* _espera = nullptr;
    TirarParaSincronizar* _tirar = nullptr;
    QWidget* _contenido = nullptr;
    QWidget* _falla = nullptr;
    QLabel* _fallaTexto = nullptr;
    QWidget* _tarjeta = nullptr;
    QWidget* _tarjetaCierre = nullptr;
    QLabel* _encabezadoMovimientos = nullptr;
    QLabel* _figura = nullptr;
    QLabel* _incluye = nullptr;
    IconView* _iconoCierre = nullptr;
    QLabel* _cierreTitulo = nullptr;
    QLabel* _cierreTexto = nullptr;
    QLabel* _encabezadoLocales = nullptr;
    Lista* _locales = nullptr;
    MovimientosCaja* _modeloLocales = nullptr;
    QLabel* _sinMovimientos = nullptr;
    Lista* _movimientos = nullptr;
    MovimientosCaja* _modeloMovimientos = nullptr;
};

} // namespace tamarel
