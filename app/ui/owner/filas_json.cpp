/*
 * Serves the kit's list view from server records held as JSON. Each `poner` overload hands the
 * model a row count and an accessor that returns the i-th record by reference, so rows are built
 * from their records only when the view asks. An optional heading row sits before the records and
 * shifts every record row down by one. When there are no records, the model can show a single
 * empty-list line. The filtering overloads keep a table of the positions of the records they
 * accept, and the accessor reads the caller's array through that table.
 */
#include "ui/owner/filas_json.h"

#include <memory>
#include <vector>

#include "ui/owner/owner_comun.h"

namespace tamarel {

// The model starts with no records, so it shows only the heading and the empty line if they are
// set.
FilasJson::FilasJson(Forma forma, QObject* parent) : QAbstractListModel(parent), _forma(std::move(forma)) {}

// The count and the accessor are swapped inside one model reset, so a view never reads the new
// count through the old accessor.
void FilasJson::poner(int cuantos, std::function<const Json&(int)> en) {
    beginResetModel();
    _cuantos = cuantos;
    _en = std::move(en);
    endResetModel();
}

void FilasJson::poner(const Json& lista) {
    // A value that is not an array gives no records, the same as `soltar`.
    if (!lista.is_array()) {
        soltar();
        return;
    }
    // The accessor indexes the caller's array on every read, so an element changed in place shows
    // after `refrescar`.
    const Json* l = &lista;
    poner(static_cast<int>(lista.size()),
          [l](int i) -> const Json& { return (*l)[static_cast<std::size_t>(i)]; });
}

void FilasJson::poner(const Json& lista, std::initializer_list<const char*> montos) {
    // A record passes only when it is an object and `owner::montosLegibles` accepts its listed
    // amounts.
    poner(lista, [montos](const Json& r) { return r.is_object() && owner::montosLegibles(r, montos); });
}

void FilasJson::poner(const Json& lista, const std::function<bool(const Json&)>& legible) {
    if (!lista.is_array()) {
        soltar();
        return;
    }
    // This holds the original positions of the accepted records. It is shared so that every copy
    // of the accessor keeps it alive. Example: in 5 records where 1 and 3 are refused, the table
    // is {0,2,4}, and row 1 reads `lista[2]`.
    auto legibles = std::make_shared<std::vector<std::size_t>>();
    legibles->reserve(lista.size());
    for (std::size_t i = 0; i < lista.size(); ++i)
        if (legible(lista[i]))
            legibles->push_back(i);
    // When every record passes, the position table is skipped and the array is read directly.
    if (legibles->size() == lista.size()) {
        poner(lista);
        return;
    }
    const Json* l = &lista;
    poner(static_cast<int>(legibles->size()),
          [l, legibles](int i) -> const Json& { return (*l)[(*legibles)[static_cast<std::size_t>(i)]]; });
}

void FilasJson::soltar() {
    // With a count of zero, `registro` and `filaDe` never call the empty accessor.
    poner(0, std::function<const Json&(int)>());
}

void FilasJson::refrescar() {
    // The guard avoids sending a range ending at row -1 when the model has no rows.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

void FilasJson::refrescar(int fila) {
    if (fila >= 0 && fila < rowCount())
        emit dataChanged(index(fila), index(fila));
}

const FilasJson::Json* FilasJson::registro(int fila) const {
    // Record rows come after the heading. With a heading, row 1 is record 0. The heading and the
    // empty line get nullptr.
    const int i = fila - _primera();
    return i >= 0 && i < _cuantos ? &_en(i) : nullptr;
}

int FilasJson::filaDe(const QString& clave) const {
    // This is a linear scan that calls `clave` on each record, so its cost grows with the list.
    // The result is a view row, so the heading offset is added back.
    for (int i = 0; i < _cuantos; ++i)
        if (_forma.clave(_en(i)) == clave)
            return i + _primera();
    return -1;
}

int FilasJson::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // Example: with a heading, no records and an empty text, there are 1 + 1 = 2 rows. With no
    // heading and 3 records, there are 3 rows.
    return _primera() + (_cuantos > 0 ? _cuantos : (_vacio.isEmpty() ? 0 : 1));
}

FilaLista FilasJson::_fija(int fila) const {
    FilaLista f;
    // Rows before the first record are the heading. Any other row without a record is the empty
    // line.
    if (fila < _primera()) {
        f.titulo = _encabezado;
        // ENCABEZADO
    } else {
        f.titulo = _vacio;
    }
    return f;
}

QVariant FilasJson::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Json* r = registro(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // The heading row has no display text. Its title is reached through the `fila` role
        // instead.
        if (!r && index.row() < _primera())
            return {};
        return r ? _forma.fila(*r).titulo : _fija(index.row()).titulo;
    case RolLista::encabezado:
        return !r && index.row() < _primera();
    case RolLista::clave:
        return r ? _forma.clave(*r) : QString();
    case RolLista::lineas:
        return r ? _forma.lineas(*r) : 0;
    case RolLista::fila:
        return QVariant::fromValue(r ? _forma.fila(*r) : _fija(index.row()));
    case RolLista::actua:
        // Only record rows act. The heading and the empty line never do.
        return r && (!_forma.actua || _forma.actua(*r));
    case Qt::AccessibleTextRole:
        return ModeloLista::textoAccesible(r ? _forma.fila(*r) : _fija(index.row()));
    case Qt::AccessibleDescriptionRole: {
        if (!r)
            return {};
        const FilaLista f = _forma.fila(*r);
        // An empty action gives a null variant, not an empty string.
        return f.accion.isEmpty() ? QVariant() : QVariant(f.accion);
    }
    case Qt::CheckStateRole:
        return r ? ModeloLista::estadoDeMarca(_forma.fila(*r)) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags FilasJson::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractListModel::flags(index);
    const Json* r = index.isValid() ? registro(index.row()) : nullptr;
    // A row is checkable only when its record's row has a valid check state, so the heading and
    // the empty line never are.
    if (r && ModeloLista::estadoDeMarca(_forma.fila(*r)).isValid())
        f |= Qt::ItemIsUserCheckable;
    return f;
}

} // namespace tamarel
