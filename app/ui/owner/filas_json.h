#pragma once

#include <QAbstractListModel>
#include <functional>
#include <nlohmann/json.hpp>

#include "ui/kit/lista.h"

namespace tamarel {

// A model of the kit's list over server records kept as JSON: each row is built from its record
// when it is painted, so a list of thousands costs what its visible rows cost. An optional heading
// row comes first, and a list without records shows one line that says so.
class FilasJson : public QAbstractListModel {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    struct Forma {
        std::function<FilaLista(const Json&)> fila;
        std::function<int(const Json&)> lineas; // lines under the title, without building the row
        std::function<QString(const Json&)> clave;
        std::function<bool(const Json&)> actua; // empty: every record acts
    };

    explicit FilasJson(Forma forma, QObject* parent = nullptr);

    // The records: `cuantos` of them, the i-th given by `en`; they must outlive the model or
    // the next `poner` or `soltar`.
    void poner(int cuantos, std::function<const Json&(int)> en);
    // The rows of a JSON array, kept where it is.
    void poner(const Json& lista);
    // The same, but a record whose amount under one of `montos` is missing or not a whole number
    // of pesos is left out alone: its row would show a figure the server did not send.
    void poner(const Json& lista, std::initializer_list<const char*> montos);
    // The same, with the records that `legible` refuses left out alone.
    void poner(const Json& lista, const std::function<bool(const Json&)>& legible);
    // No records: nothing of the old ones is read again.
    void soltar();
    // Rows read their records again (a record changed in place, or the model's state did).
    void refrescar();
    // One row reads its record again.
    void refrescar(int fila);

    void setEncabezado(QString titulo) { _encabezado = std::move(titulo); }
    void setVacio(QString texto) { _vacio = std::move(texto); }

    // The record a row shows; none for the heading and the empty line.
    const Json* registro(int fila) const;
    int filaDe(const QString& clave) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    int _primera() const { return _encabezado.isEmpty() ? 0 : 1; }
    FilaLista _fija(int fila) const;

    Forma _forma;
    int _cuantos = 0;
    std::function<const Json&(int)> _en;
    QString _encabezado, _vacio;
};

} // namespace tamarel
