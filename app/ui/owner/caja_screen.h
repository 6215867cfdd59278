#pragma once

#include <QBoxLayout>
#include <QPointer>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>
#include <set>
#include <utility>
#include <vector>

#include "ui/kit/async_view.h"
#include "ui/kit/desglose.h"
#include "ui/kit/lista.h"
#include "ui/kit/screen.h"
#include "ui/owner/filas_json.h"

class QComboBox;
class QPushButton;

namespace tamarel {

// Page 4 of the owner console: one collector's cash box for one day as the server computes it,
// with hand-overs, adjustments, corrections, deletions, the expense actions and the day's closing.
class CajaScreen : public Screen {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    explicit CajaScreen(std::optional<QString> cobradorId = std::nullopt, QWidget* parent = nullptr);

    // What tapping a movement does.
    enum class Toque { nada, accionesGasto, corregir, hoja, hojaSoloEliminar };
    static Toque toquePara(const Json& movimiento, bool dueno);
    static bool corregible(const Json& movimiento);
    // The title of a movement type in the list, the sheet and the correction dialog.
    static QString titulo(const QString& tipo);
    // The list row of one movement of the day.
    static FilaLista filaDeMovimiento(const Json& movimiento);

    const std::vector<Json>& cobradores() const { return _cobradores; }
    std::optional<QString> cobrador() const { return _cobrador; }
    QString dia() const { return _dia; }
    bool ocupado() const { return _ocupado; }
    bool mostrandoCancelados() const { return _verCancelados; }
    // The shown day, none before its first load.
    const std::optional<Json>& caja() const { return _caja; }

    void elegirCobrador(const QString& id);
    void elegirDia(const QString& iso);
    void alternarCancelados();

    QCoro::Task<> tocar(Json movimiento);
    QCoro::Task<> corregir(Json movimiento);
    QCoro::Task<> nuevoMovimiento(QString tipo);
    QCoro::Task<> cerrarDia();
    QCoro::Task<> rehacer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Both are made in `lugar`, their loader's place for them.
    QWidget* _construirInicio(QWidget* lugar, const std::vector<Json>& usuarios);
    QWidget* _construirDia(QWidget* lugar, Json caja);
    // Puts the shown movements in the list's model, with or without the cancelled pairs.
    void _llenarMovimientos();
    QCoro::Task<> _tocar(Json movimiento);
    QCoro::Task<> _eliminar(Json movimiento);
    QCoro::Task<> _elegirFecha();
    void _recargar();
    // After a write whose record the server names: the page loads again and stays busy until then.
    void _recargarOcupado();
    QCoro::Task<bool> _enviarCierre(QString ruta, Json body, QString hecho);
    void _ponerOcupado(bool ocupado);
    std::function<void(bool)> _ocupadoFn();
    std::vector<FilaDesglose> _filas() const { return _desglose; }
    bool _esHoy() const;

    std::vector<Json> _cobradores;
    bool _cargado = false;
    std::optional<QString> _preseleccion;
    // The day of the collector the page opens on, asked for beside the collectors: its path and
    // its read, taken by the day's first load when it asks for that same path.
    std::optional<std::pair<QString, QCoro::Task<Json>>> _diaAnticipado;
    std::optional<QString> _cobrador;
    QString _dia;
    bool _verCancelados = false;
    bool _ocupado = false;
    bool _esperandoRecarga = false;
    bool _tocando = false;
    std::optional<Json> _caja;
    std::vector<FilaDesglose> _desglose;
    std::set<std::size_t> _cancelados;
    AsyncView<std::vector<Json>>* _vistaUsuarios = nullptr;
    QPointer<AsyncView<Json>> _vistaDia;
    // What the shown day is made of: its scroll area, its list, its toggle and the buttons that
    // a write in flight disables.
    QPointer<QWidget> _paginaDia;
    // The selector row's place: it leaves the day's scroll bar its width, so that both are
    // centred in the same width.
    QPointer<QBoxLayout> _sobreElDia;
    QPointer<Lista> _lista;
    QPointer<FilasJson> _modelo;
    QPointer<QPushButton> _verCanceladosBoton;
    std::vector<QPointer<QWidget>> _acciones;
};

} // namespace tamarel
