#pragma once

#include <QString>
#include <optional>
#include <qcorotask.h>
#include <vector>

#include "ui/kit/overlays.h"

class QPushButton;

namespace tamarel {

class Chip;
class FechaCampo;
class PesosField;
class Services;
class TextField;

// "Registrar gasto": the bottom sheet in which a collector records an expense paid from his cash.
// It closes with true once the expense is stored with its outbox entry.
class GastoSheet : public BottomSheet {
    Q_OBJECT
public:
    explicit GastoSheet(QWidget* parent = nullptr);

    static const std::vector<QString>& categorias();

    const std::optional<QString>& categoria() const { return _categoria; }
    QString fecha() const { return _fecha; }
    bool guardando() const { return _guardando; }

private:
    QCoro::Task<> _guardar();
    void _elegir(const QString& categoria);
    void _ponerGuardando(bool guardando);

    Services* _services;
    std::optional<QString> _categoria;
    QString _fecha;
    bool _guardando = false;

    std::vector<Chip*> _chips;
    PesosField* _monto = nullptr;
    TextField* _nota = nullptr;
    FechaCampo* _campoFecha = nullptr;
    QPushButton* _boton = nullptr;
};

} // namespace tamarel
