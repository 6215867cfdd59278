#pragma once

#include <QPointer>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>
#include <vector>

#include "ui/kit/async_view.h"
#include "ui/kit/lista.h"
#include "ui/kit/menu.h"
#include "ui/kit/screen.h"
#include "ui/owner/filas_json.h"

class QWidget;

namespace tamarel {

// The owner's team page: the business's routes and collectors, with every command on them. Every
// read and write goes to the server, which judges the business rules. No app bar of its own: the
// shell gives the title ("Equipo", or "Rutas" when the owner works alone).
class EquipoScreen : public Screen {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    static constexpr int kAnchoSelector = 180;
    static constexpr int kAnchoDialogo = 380;

    struct Datos {
        std::vector<Json> rutas;
        std::vector<Json> usuarios;
    };

    explicit EquipoScreen(QWidget* parent = nullptr);

    bool ocupado() const { return _ocupado; }
    const std::optional<Datos>& datos() const { return _datos; }
    AsyncViewBase* vista() const { return _vista; }
    // The lists of the page on screen (none before the first load; the collectors' when the
    // owner works alone neither). A row's key is the record's id.
    Lista* listaRutas() const { return _listaRutas; }
    Lista* listaCobradores() const { return _listaCobradores; }

    // Active and with no collector.
    static std::vector<Json> rutasLibres(const std::vector<Json>& rutas);
    // Role "cobrador" and active: those a route can be given to.
    static std::vector<Json> cobradoresActivos(const std::vector<Json>& usuarios);
    // "login · sueldo $ 1.300.000 mensual · inactivo".
    static QString subtitulo(const Json& usuario);

    QCoro::Task<> nuevaRuta();
    QCoro::Task<> renombrar(Json ruta);
    QCoro::Task<> desactivarRuta(Json ruta);
    QCoro::Task<> activarRuta(Json ruta);
    QCoro::Task<> eliminarRuta(Json ruta);
    // `cobradorId` none: the owner works the route.
    QCoro::Task<> asignar(Json ruta, std::optional<QString> cobradorId);
    QCoro::Task<> nuevoCobrador();
    QCoro::Task<> editar(Json usuario);
    QCoro::Task<> sueldo(Json usuario);
    QCoro::Task<> cambiarClave(Json usuario);
    QCoro::Task<> cambiarActivo(Json usuario, bool activo);

private:
    QWidget* _construir(QWidget* lugar, Datos datos);
    void _menuRuta(const QModelIndex& fila);
    void _elegirCobrador(const QModelIndex& fila);
    void _menuCobrador(const QModelIndex& fila);
    void _recargar();
    void _ponerOcupado(bool ocupado);
    std::function<void(bool)> _marcaOcupado();
    // The route chooser's options, made the first time a chooser opens.
    const QVector<OpcionElector>& _opciones();
    // A collector's list row.
    FilaLista _filaCobrador(const Json& usuario) const;

    bool _ocupado = false;
    std::optional<Datos> _datos;
    AsyncView<Datos>* _vista = nullptr;
    // The records behind the rows, in the rows' order: indices into the loaded lists, which are
    // kept once.
    std::vector<int> _rutasFila;
    std::vector<int> _usuariosFila;
    // The route chooser's options: "Sin cobrador (usted)", then the active collectors.
    QVector<OpcionElector> _opcionesCobrador;
    bool _dueno = false;
    QPointer<Lista> _listaRutas;
    QPointer<Lista> _listaCobradores;
};

} // namespace tamarel
