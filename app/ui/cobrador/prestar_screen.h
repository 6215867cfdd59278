#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <qcorotask.h>

#include "ui/cobrador/prestar_terminos.h"
#include "ui/kit/screen.h"

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace tamarel {

class CampoOpciones;
class Card;
class Chip;
class ExpandableSection;
class FechaCampo;
class PesosField;
class SegmentedChoice;
class Services;
class Switch;
class TextField;

// Lending to a client, or renewing one of the client's credits, offline: the terms with a live
// plan from the credit engine, the capital base check, the confirmation, then the store and a
// sync. Closes with true once the loan is registered.
class PrestarScreen : public Screen {
    Q_OBJECT
public:
    PrestarScreen(QString clienteId, QString nombre, std::optional<QString> renovarCreditoId = std::nullopt,
                  QWidget* parent = nullptr);

    const FormaPrestamo& forma() const { return _forma; }
    bool esRenovacion() const { return _renovarId.has_value(); }
    // The renewed credit's balance, none until it is read.
    std::optional<std::int64_t> saldoAnterior() const { return _saldoAnterior; }
    bool cargado() const { return _cargado; }
    bool guardando() const { return _guardando; }

signals:
    // The stored terms and the renewed balance were read (or their read failed).
    void cargadoCambio();

private:
    void _construir();
    QWidget* _construirPlan(QWidget* owner);
    QWidget* _construirOpciones(QWidget* owner);
    QWidget* _construirVista(QWidget* owner);
    QCoro::Task<> _cargar();
    // Puts the form's values into the widgets without counting it as the user's doing.
    void _ponerCampos();
    // The user changed something: stored terms that arrive later leave the form alone.
    void _tocar();
    void _actualizar();
    QCoro::Task<> _confirmar();
    QCoro::Task<bool> _avisarSinBase(bool sinSincronizar);
    void _ponerGuardando(bool guardando);

    Services* _services;
    QString _clienteId;
    QString _nombre; // as shown, bounded
    std::optional<QString> _renovarId;
    FormaPrestamo _forma;
    std::optional<std::int64_t> _saldoAnterior;
    VistaPrevia _vista;
    bool _cargado = false;
    bool _tocado = false;
    bool _poniendo = false;
    bool _guardando = false;

    QLabel* _aviso = nullptr;
    SegmentedChoice* _modo = nullptr;
    PesosField* _monto = nullptr;
    TextField* _tasaQuieto = nullptr;
    QWidget* _plan = nullptr;
    TextField* _tasa = nullptr;
    TextField* _cuotas = nullptr;
    SegmentedChoice* _frecuencia = nullptr;
    Chip* _dias[7] = {};
    FechaCampo* _fecha = nullptr;
    ExpandableSection* _opciones = nullptr;
    QWidget* _opcionesPlan = nullptr;
    SegmentedChoice* _metodo = nullptr;
    Switch* _festivos = nullptr;
    CampoOpciones* _redondeo = nullptr;
    QWidget* _vistaPlan = nullptr;
    QWidget* _vistaQuieto = nullptr;
    QLabel* _mensaje = nullptr;
    QLabel* _total = nullptr;
    QLabel* _cuotasTexto = nullptr;
    QLabel* _fechasTexto = nullptr;
    QLabel* _interesMes = nullptr;
    QLabel* _primerPago = nullptr;
    QLabel* _capitalTexto = nullptr;
    QLabel* _entregar = nullptr;
    QPushButton* _boton = nullptr;
};

} // namespace tamarel
