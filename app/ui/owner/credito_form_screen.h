#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>
#include <set>
#include <vector>

#include "ui/kit/screen.h"
#include "ui/owner/envio_dialogo.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace tamarel {

class CampoOpciones;
class Card;
class Chip;
class FechaCampo;
class PesosField;
class SegmentedChoice;
class Switch;
class TextField;

// The owner's form for lending to a client and for changing a credit's terms. It does no credit
// arithmetic: 400 ms after the last change it asks the server to simulate the terms and shows the
// server's preview; creating or saving is possible only while the preview answers the terms in the
// fields. Closes with true after a successful create or save.
class CreditoFormScreen : public Screen {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    static constexpr int kAnchoDosColumnas = 900;
    static constexpr int kEsperaMs = 400;

    // `credito` is the credit's detail when editing, none for a new credit.
    CreditoFormScreen(Json cliente, std::optional<Json> credito = std::nullopt, QWidget* parent = nullptr);
    ~CreditoFormScreen() override;

    // The values of the fields that make up the terms.
    struct Campos {
        QString capital;
        QString tasa;
        QString cuotas;
        QString metodo;
        QString frecuencia;
        std::set<int> dias;
        bool saltaFestivos = true;
        std::int64_t unidad = 1;
        QString fecha;
    };
    // The terms object sent for a simulation and inside the credit bodies; none when incomplete.
    static std::optional<Json> terminosDe(const Campos& campos);
    // A rate text in percent as basis points, halves away from zero; none when it is not a
    // non-negative decimal number. Figures beyond any valid rate are kept beyond it, never wrapped.
    static std::optional<std::int64_t> tasaBps(const QString& texto);
    // A stored rate as the rate field shows it: 2000 gives "20", 1250 gives "12.50".
    static QString textoTasa(std::int64_t bps);
    // The change of capital, the typed one minus the stored one; none when it does not fit 64 bits.
    static std::optional<std::int64_t> diferenciaCapital(std::int64_t nuevo, std::int64_t anterior);
    // The title of the cash-box row for a change of capital other than 0.
    static QString textoFilaCaja(std::optional<std::int64_t> diferencia);
    // The confirmation's paragraph on the cash box for a change of capital other than 0.
    static QString textoCajaConfirmacion(std::optional<std::int64_t> diferencia);
    // What would be left to pay: the total minus what was paid, never below 0; none when it does
    // not fit 64 bits.
    static std::optional<std::int64_t> quedariaDebiendo(std::int64_t total, std::int64_t pagado);

    Campos campos() const;
    // The terms of the fields; none while one of them refuses its text.
    std::optional<Json> terminos() const;
    bool editando() const { return _credito.has_value(); }
    bool quieto() const { return _metodo == QLatin1String("quieto"); }
    std::int64_t pagado() const;
    const std::optional<Json>& preview() const { return _preview; }
    const std::optional<QString>& error() const { return _error; }
    // Whether the preview shown answers the terms now in the fields.
    bool previewAlDia() const;
    bool ocupado() const { return _ocupado; }
    bool simulacionPendiente() const;
    bool dosColumnas() const { return _dosColumnas; }
    QString idNuevo() const { return _idNuevo; }
    std::optional<QString> desembolsadoPor() const { return _desembolsa; }
    // The owner's credit body and the edit body for the given terms.
    Json cuerpoCredito(const Json& terminos) const;
    Json cuerpoEdicion(const Json& terminos) const;

    // Set once a request of the form got no answer: the server may hold it, so whoever opened the
    // form reads its page again when the form goes, however it goes. It outlives the form.
    std::shared_ptr<const bool> sinRespuesta() const { return _sinRespuesta; }
    // While a new credit's reply is lost, its terms are held and a retry sends the body first sent.
    bool sostenido() const { return _sostenidos.sostenidos(); }

    QCoro::Task<> simular();
    QCoro::Task<> crear();
    QCoro::Task<> guardarCambios();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _construir();
    QWidget* _columnaFormulario();
    void _llenarDesdeCredito();
    void _cambio();
    void _refrescar();
    void _pintarPreview();
    void _ponerUnidades();
    void _ponerUsuarios();
    void _aplicarAncho();
    // After a create whose answer did not come the fields the body was built from are held; any
    // answer of the server lets them go.
    void _sostener(bool sostenido);
    QCoro::Task<> _cargarUsuarios();

    Json _cliente;
    std::optional<Json> _credito;
    QString _idNuevo;

    QString _metodo = QStringLiteral("flat");
    QString _frecuencia = QStringLiteral("daily");
    std::set<int> _dias{1, 2, 3, 4, 5, 6};
    bool _festivos = true;
    std::int64_t _unidad = 100;
    std::optional<QString> _desembolsa;
    QString _fecha;
    std::vector<Json> _usuarios;
    std::optional<Json> _preview;
    std::optional<Json> _previewTerminos; // the terms that the preview answers
    std::optional<QString> _error;
    QTimer* _timer = nullptr;
    bool _ocupado = false;
    std::shared_ptr<bool> _sinRespuesta = std::make_shared<bool>(false);
    owner::CamposSostenidos _sostenidos;
    std::optional<Json> _cuerpoEnviado;
    bool _moverCaja = true;
    bool _dosColumnas = false;

    PesosField* _capital = nullptr;
    TextField* _tasa = nullptr;
    TextField* _cuotas = nullptr;
    TextField* _motivo = nullptr;
    QWidget* _filaCaja = nullptr;
    QCheckBox* _checkCaja = nullptr;
    QLabel* _tituloCaja = nullptr;
    FechaCampo* _fechaCampo = nullptr;
    SegmentedChoice* _metodos = nullptr;
    QLabel* _explicacion = nullptr;
    QWidget* _bloquePlan = nullptr;
    QComboBox* _frecuencias = nullptr;
    std::vector<Chip*> _chips;
    Switch* _switchFestivos = nullptr;
    CampoOpciones* _unidades = nullptr;
    QWidget* _bloqueUsuarios = nullptr;
    QComboBox* _quien = nullptr;
    Card* _tarjeta = nullptr;
    QVBoxLayout* _tarjetaCol = nullptr;
    QPushButton* _boton = nullptr;
    QWidget* _formulario = nullptr;
    QScrollArea* _scrollIzq = nullptr;
    QVBoxLayout* _colIzq = nullptr;
    QScrollArea* _scrollDer = nullptr;
    QVBoxLayout* _colDer = nullptr;
};

} // namespace tamarel
