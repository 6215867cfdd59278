#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>
#include <vector>

#include "ui/kit/desglose.h"
#include "ui/owner/envio_dialogo.h"

namespace tamarel {

class PesosField;

// The owner's own closing: the count of all the business's money that is not lent out, compared
// with what the server says it should be.

// The rows of "Lo que dice la app" for the data of GET /capital/cierre; their total is "esperado".
std::vector<FilaDesglose> desgloseDueno(const nlohmann::ordered_json& datos);

// The live check of a count against the expected amount, in checked arithmetic.
struct RevisionCuenta {
    bool vacio = true;            // no cash typed: no result, nothing to save
    std::optional<QString> error; // an amount a field refuses, or a sum beyond 64 bits
    std::int64_t efectivo = 0;
    std::int64_t enCuentas = 0;
    std::int64_t contado = 0;
    std::int64_t diferencia = 0; // contado minus esperado
    bool guardable() const { return !vacio && !error; }
};
// The amounts are the fields' own reading (PesosField::montoLeido); no digits in "enCuentas" is 0.
RevisionCuenta revisarCuenta(const PesosField& efectivo, const PesosField& enCuentas, std::int64_t esperado);

// The last ten closings, each with its delete button. `ocupado` hears when a deletion is in flight.
class CierresDueno : public QWidget {
    Q_OBJECT
public:
    CierresDueno(nlohmann::ordered_json cierres, std::function<void()> onCambio,
                 std::function<void(bool)> ocupado = {}, QWidget* parent = nullptr);
    QCoro::Task<> eliminar(nlohmann::ordered_json cierre);

private:
    std::function<void()> _onCambio;
    std::function<void(bool)> _ocupado;
    std::vector<nlohmann::ordered_json> _cierres; // the rows' records, in their order
};

// Counts and saves a closing; true once the server stored it.
QCoro::Task<owner::Desenlace> cierreDuenoDialog(QWidget* context, nlohmann::ordered_json datos,
                                                std::function<void(bool)> ocupado = {});

} // namespace tamarel
