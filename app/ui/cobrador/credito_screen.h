#pragma once

#include <QString>
#include <optional>
#include <qcorotask.h>
#include <vector>

#include "data/store/read_models.h"
#include "ui/kit/screen.h"

class QPushButton;
class QScrollArea;

namespace tamarel {

class Services;

// The collector's view of one active credit: contact, figures for today, open installments and
// payments, with the payment and renewal actions.
class CreditoScreen : public Screen {
    Q_OBJECT
public:
    explicit CreditoScreen(QString creditoId, QWidget* parent = nullptr);

    const QString& creditoId() const { return _creditoId; }
    bool cargado() const { return _cargado; }
    const std::optional<CreditoItem>& credito() const { return _credito; }

    // The installments the screen lists: the first 8 still open, then an interest-only credit's
    // coming month when it is not one of them. None for a frozen credit.
    static std::vector<InstallmentStatus> cuotasVisibles(const CreditoItem& credito);
    // "Cuota 3 · 5 mar", "Interés mes 1 · 5 abr" or "Interés por vencimiento 21 · 6 mar".
    static QString tituloCuota(const CreditoItem& credito, const InstallmentStatus& cuota);
    // "5 mar, 3:07 p. m. · Efectivo · sin sincronizar".
    static QString subtituloPago(const PagoLocal& pago);

signals:
    // A load ended and its outcome is on screen.
    void cargadoCambio();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> _load();
    void _mostrar();
    QWidget* _contenido();
    QCoro::Task<> _registrarPago();
    QCoro::Task<> _renovar();
    void _colocarBoton();

    Services* _services;
    QString _creditoId;
    std::optional<CreditoItem> _credito;
    std::vector<PagoLocal> _pagos;
    bool _cargado = false;

    QScrollArea* _scroll = nullptr;
    QPushButton* _botonRenovar = nullptr;
    QPushButton* _botonPago = nullptr;
};

} // namespace tamarel
