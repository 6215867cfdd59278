/*
 * Implements a bottom sheet that records a collector's expense: one category chosen from fixed
 * chips, an amount, an optional note and a date. The date starts as today's Bogotá date in ISO
 * form, and every change of the date field is written back into _fecha. The save button is enabled
 * only while every field is valid and no save is running. alCambiarValidez re-evaluates this
 * through _ponerGuardando whenever a field's validity changes. _guardar validates the input,
 * stores the expense with the signed-in user's id, asks for a sync, closes the sheet with true and
 * shows the confirmation on the window.
 */
#include "ui/cobrador/gasto_sheet.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/store/repository.h"
#include "errors.h"
#include "services.h"
#include "ui/cobrador/sync_despues.h"
#include "ui/kit/fecha_cajas.h"
#include "ui/kit/format.h"
#include "ui/kit/hoy.h"
#include "ui/kit/messages.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/responsive_wrap.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"

namespace tamarel {

namespace {
constexpr int kAlturaBoton = 48;
// Three chips a row on a phone, every category readable.
constexpr qreal kAnchoChip = 3 * Space::xxl;
} // namespace

// The static list is built on the first call. Its order is the order of the chips, and each name
// also forms a chip's object name, such as "categoria-Gasolina".
const std::vector<QString>& GastoSheet::categorias() {
    static const std::vector<QString> lista{QStringLiteral("Gasolina"), QStringLiteral("Comida"),
                                            QStringLiteral("Almuerzo"), QStringLiteral("Transporte"),
                                            QStringLiteral("Recargas"), QStringLiteral("Otro")};
    return lista;
}

GastoSheet::GastoSheet(QWidget* parent)
    : BottomSheet(parent), _services(Services::instance()), _fecha(isoDeFecha(hoyBogota())) {
    setObjectName(QStringLiteral("gastoSheet"));
    QVBoxLayout* col = content();
    setTitulo(QStringLiteral("Registrar gasto"));
    col->addWidget(makeLabel(QStringLiteral("¿En qué se gastó?"), TextStyle::BodyMedium, Tone::Muted, this));

    QList<QWidget*> chips;
    for (const QString& c : categorias()) {
        auto* chip = new Chip(c, this);
        chip->setObjectName(QStringLiteral("categoria-") + c);
        // The category is captured by value, so each chip carries its own name after the loop
        // ends.
        connect(chip, &QPushButton::clicked, this, [this, c] { _elegir(c); });
        _chips.push_back(chip);
        chips << chip;
    }
    auto* filas = new ResponsiveWrap(chips, kAnchoChip, this);
    filas->setObjectName(QStringLiteral("categorias"));
    col->addWidget(filas);

    _monto = new PesosField(QStringLiteral("Monto"), true, this);
    _monto->setObjectName(QStringLiteral("monto"));
    setInitialFocus(_monto->edit());
    col->addWidget(_monto);

    _nota = new TextField(QStringLiteral("Nota (opcional)"), this);
    _nota->setObjectName(QStringLiteral("nota"));
    col->addWidget(_nota);

    _campoFecha = new FechaCampo(_fecha, QStringLiteral("Fecha del gasto"), this);
    _campoFecha->setObjectName(QStringLiteral("fecha"));
    // The chosen date is kept in _fecha, which _guardar stores, and is shown again in the field.
    connect(_campoFecha, &FechaCampo::changed, this, [this](const QString& f) {
        _fecha = f;
        _campoFecha->setFecha(f);
    });
    col->addWidget(_campoFecha);

    _boton = makeButton(QStringLiteral("Guardar gasto"), ButtonVariant::Filled, this);
    _boton->setObjectName(QStringLiteral("guardarGasto"));
    _boton->setMinimumHeight(kAlturaBoton);
    connect(_boton, &QPushButton::clicked, this, [this] { _guardar(); });
    col->addWidget(_boton);
    // The button's state is recomputed on every validity change, and the current _guardando value
    // is kept.
    alCambiarValidez(this, [this] { _ponerGuardando(_guardando); });
}

void GastoSheet::_elegir(const QString& categoria) {
    _categoria = categoria;
    // Only the chip whose text equals the category stays checked, so the chips work as a single
    // choice.
    for (Chip* chip : _chips)
        chip->setChecked(chip->text() == categoria);
}

void GastoSheet::_ponerGuardando(bool guardando) {
    _guardando = guardando;
    // A refused amount or note is named under its field; the sheet adds nothing of its own.
    _boton->setEnabled(!guardando && camposValidos(this));
}

QCoro::Task<> GastoSheet::_guardar() {
    // A second tap while a save is running, or one made while a field is invalid, does nothing.
    if (_guardando || !camposValidos(this))
        co_return;
    // No category is preselected, so the user must tap a chip before the expense can be saved.
    if (!_categoria) {
        showError(this, ArgumentError("Elija la categoría del gasto."));
        co_return;
    }
    // Taken before any wait: the sheet is gone when the confirmation shows.
    QPointer<GastoSheet> self(this);
    QPointer<QWidget> ventana(window());
    // The button stays disabled while the store write is pending.
    _ponerGuardando(true);
    try {
        // The amount is read before any await, so the same value is stored and shown in the
        // confirmation.
        const std::int64_t monto = _monto->monto();
        if (!_services->usuario)
            throw ArgumentError("Inicie sesión de nuevo para registrar gastos.");
        Services* services = _services;
        // Every argument is converted to std::string before the wait, so edits made during the
        // write cannot change what is stored.
        co_await services->repo->registrarGasto(_categoria->toStdString(), _fecha.toStdString(), monto,
                                                _nota->text().toStdString(),
                                                services->usuario->id.toStdString());
        // The sync is requested before the guard check, so it runs even if the sheet is already
        // gone.
        sincronizarDespues(*services->sync);
        if (!self)
            co_return;
        // Closing with true tells the caller that the expense was stored. From here on, only
        // ventana is used.
        accept(true);
        if (ventana)
            showOk(ventana, QStringLiteral("Gasto de ") + pesos(monto) + QStringLiteral(" registrado"));
        co_return;
    } catch (...) {
        if (self)
            showError(this, std::current_exception());
    }
    // This point is reached only after a failure. The button becomes enabled again so the user can
    // retry.
    if (self)
        _ponerGuardando(false);
}

} // namespace tamarel
