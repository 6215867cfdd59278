#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>
#include <set>
#include <string>
#include <vector>

namespace tamarel {

// What a cash breakdown needs of one movement of a collector's day: its "id", "tipo", "monto"
// and "referencia_id". The kit keeps its own copy so that it does not depend on the store.
struct MovimientoDesglose {
    std::string id;
    std::string tipo;
    std::int64_t monto = 0;
    std::optional<std::string> referenciaId;
    // False for a movement without a text "tipo" or whose "monto" is not a whole number of pesos:
    // it keeps its place and is left out of the breakdown and its pairs.
    bool legible = true;
};

// From any movement record that has `id`, `tipo`, `monto` and `referenciaId` (the store's
// MovimientoCaja among them).
template <class M>
std::vector<MovimientoDesglose> movimientosParaDesglose(const std::vector<M>& movimientos) {
    std::vector<MovimientoDesglose> out;
    out.reserve(movimientos.size());
    for (const M& m : movimientos)
        out.push_back(MovimientoDesglose{m.id, m.tipo, m.monto, m.referenciaId, true});
    return out;
}
// From the "movimientos" list of a day as the server sends it; a missing or null list is empty.
std::vector<MovimientoDesglose> movimientosParaDesglose(const nlohmann::ordered_json& movimientos);

// One row of a breakdown: label and signed amount.
struct FilaDesglose {
    QString etiqueta;
    std::int64_t monto = 0;
    bool operator==(const FilaDesglose&) const = default;
};

// The movements (by their position in the list) that cancel each other out in pairs and are
// left out of a breakdown.
std::set<std::size_t> movimientosQueSeCancelan(const std::vector<MovimientoDesglose>& movimientos);

// "Empezó el día con", then one row per movement type with a nonzero sum, in the fixed order.
std::vector<FilaDesglose> desgloseCaja(std::int64_t saldoInicial,
                                       const std::vector<MovimientoDesglose>& movimientos);
// The same, for a caller that has already found the movements that cancel each other out.
std::vector<FilaDesglose> desgloseCaja(std::int64_t saldoInicial,
                                       const std::vector<MovimientoDesglose>& movimientos,
                                       const std::set<std::size_t>& queSeCancelan);

// The text of a closing difference: "Cuadra exacto", "Faltan $ 5.000", "Sobraron $ 2.000"...
QString resultadoCierre(std::int64_t diferencia, bool pasado = false);

// Draws the rows (the first one plain, the others with "+" or "−"), a divider and the total.
class DesgloseCaja : public QWidget {
    Q_OBJECT
public:
    DesgloseCaja(std::vector<FilaDesglose> filas, std::int64_t total, QString textoTotal,
                 QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};

// The owner counts the cash and closes a collector's day: the counted amount, or nothing when
// cancelled or dismissed.
QCoro::Task<std::optional<std::int64_t>> cierreCajaDialog(QWidget* context, std::vector<FilaDesglose> filas,
                                                          std::int64_t saldoApp,
                                                          QString boton = QStringLiteral("Cerrar el día"),
                                                          QString titulo = QStringLiteral("Cierre de caja"));

} // namespace tamarel
