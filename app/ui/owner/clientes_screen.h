#pragma once

#include <QStringList>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>
#include <vector>

#include "ui/kit/async_view.h"
#include "ui/kit/lista.h"
#include "ui/kit/screen.h"

class QLabel;
class QPushButton;

namespace tamarel {

class Lista;
class FilasJson;
class TextField;

// Page 2 of the owner console: searches the business's clients, opens one, creates new ones and
// moves a chosen group, with their credits, to another route.
class ClientesScreen : public Screen {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    using Clientes = std::shared_ptr<const std::vector<Json>>;

    explicit ClientesScreen(QWidget* parent = nullptr);

    QString busqueda() const { return _busqueda; }
    bool seleccionando() const { return _seleccion.has_value(); }
    QStringList seleccion() const { return _seleccion.value_or(QStringList()); }
    bool ocupado() const { return _ocupado; }
    // The path of the client read for the current search.
    QString rutaLectura() const;

    // Leaves the selection mode or enters it with nothing chosen.
    void cambiarModo(bool seleccion);
    void alternar(const QString& id);
    QCoro::Task<> mover();

private:
    void _recargar();
    void _buscar();
    void _pintarModo();
    // The rows of the loaded clients, in the mode shown.
    void _pintarLista();
    FilaLista _fila(const Json& cliente) const;
    QCoro::Task<> _abrir(Json cliente);
    QCoro::Task<> _nuevo();

    QString _busqueda;
    std::optional<QStringList> _seleccion;
    bool _ocupado = false;
    Clientes _clientes;
    TextField* _campo = nullptr;
    QPushButton* _cambiarRuta = nullptr;
    QPushButton* _cancelar = nullptr;
    QPushButton* _flotante = nullptr;
    AsyncView<Clientes>* _vista = nullptr;
    FilasJson* _modelo = nullptr;
    QPointer<QWidget> _areaLista; // the page that scrolls the list
    QPointer<Lista> _lista;
    QPointer<QLabel> _vacio;
};

} // namespace tamarel
