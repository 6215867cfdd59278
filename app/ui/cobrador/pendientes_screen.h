#pragma once

#include <QString>
#include <qcorotask.h>
#include <vector>

#include "data/store/read_models.h"
#include "ui/kit/screen.h"

class QLabel;
class QPushButton;

namespace tamarel {

class Lista;
class EntradasCola;
class Services;
class SyncService;

// "Sincronización": what this device still owes the server, the sync service's state in one
// line, a button to sync now, and one row per outbox entry, the rejected ones first.
class PendientesScreen : public Screen {
    Q_OBJECT
public:
    explicit PendientesScreen(QWidget* parent = nullptr);

    const std::vector<OutboxEntry>& filas() const;

    // The status line for the sync service's present state.
    static QString lineaEstado(const SyncService& sync);
    // A row's title: "Pago de $ 20.000" for a payment, else the type as stored; the type also
    // when the payload cannot be read.
    static QString tituloEntrada(const OutboxEntry& entrada);

signals:
    // A read of the outbox ended and its rows are on screen.
    void cargado();

private:
    QCoro::Task<> _load();
    void _mostrar();
    void _ponerFilas(std::vector<OutboxEntry> filas);
    QCoro::Task<> _reintentar(QString id);

    Services* _services;
    QLabel* _estado = nullptr;
    QPushButton* _sincronizar = nullptr;
    QLabel* _vacio = nullptr;
    EntradasCola* _modelo = nullptr;
    Lista* _lista = nullptr;
};

} // namespace tamarel
