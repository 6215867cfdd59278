#pragma once

#include <QPointer>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>
#include <vector>

#include "ui/kit/async_view.h"
#include "ui/kit/screen.h"

class QMenu;
class QVBoxLayout;

namespace tamarel {

class Lista;

// The owner console's page for one credit: the server's statement, the actions by role, the debt
// changes, the payments and the installments. It computes no credit arithmetic of its own.
class CreditoAdminScreen : public Screen {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    explicit CreditoAdminScreen(QString creditoId, QWidget* parent = nullptr);

    QString creditoId() const { return _creditoId; }
    bool ocupado() const { return _ocupado; }
    using Registro = std::shared_ptr<const Json>;

    // The loaded credit, none before the first load.
    const Registro& credito() const { return _credito; }

    // An installment past the credit's last scheduled date (both compared as calendar days).
    static bool esPorVencimiento(const std::optional<QString>& vence, const QString& dueDate);

    // The actions; each asks in a dialog that closes once the server has accepted.
    QCoro::Task<> pago(std::int64_t saldo);
    QCoro::Task<> anular(Json pago);
    QCoro::Task<> eliminarPago(Json pago);
    QCoro::Task<> anularCredito(Json credito, int pagosVivos);
    QCoro::Task<> congelar();
    QCoro::Task<> descongelar();
    QCoro::Task<> ajustar(QString tipo, std::int64_t actual);
    QCoro::Task<> editar(Json credito);

private:
    QWidget* _construir(QWidget* lugar, Registro registro);
    // The sections that grow with the credit, each on the kit's list.
    void _filasAjustes(QWidget* contenido, QVBoxLayout* col, const Json& ajustes);
    void _filasPagos(QWidget* contenido, QVBoxLayout* col, bool dueno, bool admin);
    void _filasCuotas(QWidget* contenido, QVBoxLayout* col, const Json& cuotas, bool quieto,
                      const std::optional<QString>& vence);
    // The menu of one payment, at its row's button.
    void _menuPago(Lista* lista, const QModelIndex& fila, Json pago, bool dueno);
    void _recargar();
    void _ponerOcupado(bool ocupado);
    std::function<void(bool)> _ocupadoFn();
    QString _ruta(const char* sufijo) const;

    QString _creditoId;
    Registro _credito;
    bool _ocupado = false;
    // The page's action buttons, disabled while a request of this page runs.
    std::vector<QPointer<QWidget>> _acciones;
    AsyncView<Registro>* _vista = nullptr;
};

} // namespace tamarel
