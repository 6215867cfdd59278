#pragma once

#include "ui/owner/acciones_gasto.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>
#include <utility>

#include "ui/kit/screen.h"

class QHBoxLayout;

namespace tamarel {

class AsyncViewBase;
class Chip;

// The owner's summary page: the figures of one period as the server computes them, with the
// overdue and expense drill-downs.
class MetricasScreen : public Screen {
    Q_OBJECT
public:
    enum class Periodo { hoy, mes, mesAnterior, personalizado };
    using Rango = std::pair<QString, QString>;

    explicit MetricasScreen(QWidget* parent = nullptr);

    // The two ISO dates a period asks for on `hoy`; `rango` only with `personalizado`.
    static Rango fechas(Periodo periodo, const QString& hoy,
                        const std::optional<Rango>& rango = std::nullopt);

    void aplicar(Periodo periodo, std::optional<Rango> rango = std::nullopt);
    Periodo periodo() const { return _periodo; }
    QString desde() const { return _desde; }
    QString hasta() const { return _hasta; }
    AsyncViewBase* vista() const { return _vista; }

private:
    QCoro::Task<> _elegirRango();
    void _pintarChips();
    QWidget* _contenido(QWidget* lugar, std::shared_ptr<const nlohmann::ordered_json> datos);

    Periodo _periodo = Periodo::mes;
    QString _desde, _hasta;
    AsyncViewBase* _vista = nullptr;
    std::vector<Chip*> _chips;
};

} // namespace tamarel
