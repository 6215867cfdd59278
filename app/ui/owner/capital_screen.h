#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>
#include <vector>

#include "ui/kit/async_view.h"
#include "ui/kit/screen.h"

class QPushButton;

namespace tamarel {

class CierresDueno;
class FilasJson;

// Page 1 of the owner console: the capital base and its figures, its additions and withdrawals,
// the owner's closings, the collectors' salaries and the base's movements. Everything comes from
// four reads made at once and is read again after each change.
class CapitalScreen : public Screen {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    explicit CapitalScreen(std::function<void()> onCambio = {}, QWidget* parent = nullptr);

    bool ocupado() const { return _ocupado; }
    // The loaded record: "cierre", "estado", "historial", "sueldos"; none before the first load.
    const std::optional<Json>& datos() const { return _datos; }

    // The title of a base movement by its "tipo".
    static QString titulo(const Json& movimiento);
    // Deleting this movement would leave the business without any base addition.
    static bool esUnicaBase(const Json& movimiento, const Json& estado, const Json& historial);

    QCoro::Task<> movimiento(QString tipo, bool inicial = false, std::optional<std::int64_t> sugerido = {});
    QCoro::Task<> eliminar(Json movimiento);
    QCoro::Task<> pagarSueldo(Json sueldo);
    QCoro::Task<> hacerCierre();

private:
    QWidget* _construir(QWidget* lugar, Json d);
    void _recargar();
    void _ponerOcupado(bool ocupado);
    std::function<void(bool)> _ocupadoFn();

    std::function<void()> _onCambio;
    std::optional<Json> _datos;
    bool _ocupado = false;
    AsyncView<std::shared_ptr<Json>>* _vista = nullptr;
    // The shown page's actions, disabled while a write is in flight.
    std::vector<QPointer<QPushButton>> _acciones;
    QPointer<CierresDueno> _cierres;
    // The shown page's lists, owned by the page.
    QPointer<FilasJson> _modeloSueldos;
    QPointer<FilasJson> _modeloHistorial;
};

} // namespace tamarel
