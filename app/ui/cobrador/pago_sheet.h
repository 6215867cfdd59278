#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <qcorotask.h>

#include "data/store/read_models.h"
#include "ui/kit/overlays.h"

class QLabel;
class QPushButton;

namespace tamarel {

class Chip;
class FechaCampo;
class PesosField;
class SegmentedChoice;
class Services;

// The bottom sheet in which a collector records a payment on a credit. It closes with true once
// the payment is stored with its outbox entry.
class PagoSheet : public BottomSheet {
    Q_OBJECT
public:
    explicit PagoSheet(CreditoItem credito, QWidget* parent = nullptr);

    // Interest still owed: the balance less the capital pending when that is known.
    static std::int64_t interesDebido(const CreditStatus& s);
    // The amount the field starts with, already cut to the balance; none leaves it empty.
    static std::optional<std::int64_t> propuesta(const CreditStatus& s);
    // How a typed amount is split on an interest-only credit.
    static QString explicacion(const CreditStatus& s, std::int64_t monto);

    QString medio() const;
    QString fecha() const { return _fecha; }
    bool guardando() const { return _guardando; }

private:
    QCoro::Task<> _guardar();
    void _poner(std::int64_t monto);
    void _actualizar();
    void _ponerError(const std::optional<QString>& texto);
    void _ponerGuardando(bool guardando);

    Services* _services;
    CreditoItem _credito;
    QString _fecha;
    bool _guardando = false;

    PesosField* _monto = nullptr;
    QLabel* _explicacion = nullptr;
    SegmentedChoice* _medio = nullptr;
    FechaCampo* _campoFecha = nullptr;
    QLabel* _error = nullptr;
    QPushButton* _boton = nullptr;
};

} // namespace tamarel
