#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <qcorotask.h>
#include <vector>

#include "ui/kit/async_view.h"
#include "ui/kit/screen.h"

class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tamarel {

class ModeloCreditos;
class PaginaDesplazable;

// One client with its data and credits: edit, deactivate, reactivate, delete, open a credit and
// start a new one. Closes with true after the client was deleted.
class ClienteDetalleScreen : public Screen {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    using Creditos = std::shared_ptr<const std::vector<Json>>;

    explicit ClienteDetalleScreen(Json cliente, QWidget* parent = nullptr);

    const Json& cliente() const { return _cliente; }
    bool ocupado() const { return _ocupado; }
    QMenu* menu() const { return _menu; }

    QCoro::Task<> cambiarActivo(bool activo);
    QCoro::Task<> eliminar();
    QCoro::Task<> editar();

private:
    void _construir();
    void _ponerOcupado(bool ocupado);
    // The kit's list of the client's credits.
    QWidget* _listaCreditos(QWidget* lugar, const Creditos& creditos);
    QCoro::Task<> _abrirCredito(QString id);
    QCoro::Task<> _nuevoCredito();

    Json _cliente;
    bool _ocupado = false;
    PaginaDesplazable* _area = nullptr;
    QWidget* _contenido = nullptr; // the page in the area
    QMenu* _menu = nullptr;
    QToolButton* _editar = nullptr;
    QPushButton* _flotante = nullptr;
    AsyncView<Creditos>* _creditos = nullptr;
    ModeloCreditos* _modeloCreditos = nullptr;
};

} // namespace tamarel
