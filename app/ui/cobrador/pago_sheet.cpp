/*
 * A bottom sheet that records one payment on one credit. The constructor builds a summary line, an
 * amount field prefilled from propuesta, two shortcut chips and a split explanation when
 * isQuieto() holds, a payment method choice, a date field, an error line and the register button.
 * Every edit ends in _actualizar, which relabels the button, refreshes the explanation and enables
 * the button only while nothing is being saved and every field is valid. _guardar checks the
 * amount against the balance and stores it through the repository under the signed-in user's id.
 * It then closes the sheet with true, or shows the failure; _guardando stops a second save while
 * one is under way.
 */
#include "ui/cobrador/pago_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/store/repository.h"
#include "errors.h"
#include "services.h"
#include "ui/cobrador/iconos_cobro.h"
#include "ui/kit/fecha_cajas.h"
#include "ui/kit/format.h"
#include "ui/kit/hoy.h"
#include "ui/kit/messages.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/widgets.h"

namespace tamarel {

namespace {
QString q(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

// With capitalPending 300000 and a balance of 315000 this gives 15000. Without a known capital,
// the whole balance is returned.
std::int64_t PagoSheet::interesDebido(const CreditStatus& s) {
    return s.capitalPending ? s.balance - *s.capitalPending : s.balance;
}

// The cases are checked in order: a frozen credit proposes nothing, a known capital proposes the
// interest owed, a day with nothing due proposes the next installment's pending amount (or the
// balance when there is none), and otherwise today's amount. Example: nothing due today, next
// pending 20000, balance 12000 gives 12000 after the cut below.
std::optional<std::int64_t> PagoSheet::propuesta(const CreditStatus& s) {
    std::int64_t p = 0;
    if (s.frozenSince)
        return std::nullopt;
    if (s.capitalPending)
        p = interesDebido(s);
    else if (s.toCollectToday() < 1)
        p = s.next ? s.next->pending : s.balance;
    else
        p = s.toCollectToday();
    if (p < 1)
        return std::nullopt;
    return std::min(p, s.balance);
}

// With interest owed 15000 and 50000 typed, this reads "$ 15.000 a intereses y $ 35.000 a capital
// (…)". An amount of zero or less gets one of two general sentences instead.
QString PagoSheet::explicacion(const CreditStatus& s, std::int64_t monto) {
    const std::int64_t interes = interesDebido(s);
    if (monto > 0) {
        QStringList partes;
        const std::int64_t aInteres = std::min(monto, interes);
        if (aInteres > 0)
            partes << pesos(aInteres) + QStringLiteral(" a intereses");
        // A negative interest figure makes aInteres negative; clamping it to zero sends the whole
        // amount to capital instead of more than was typed.
        const std::int64_t aCapital = monto - std::max<std::int64_t>(aInteres, 0);
        if (aCapital > 0)
            partes << pesos(aCapital) + QStringLiteral(" a capital (baja el interés desde el mes siguiente)");
        return partes.join(QStringLiteral(" y "));
    }
    if (interes < 1)
        return QStringLiteral("No debe intereses ahora: lo que pague se abona a capital.");
    return QStringLiteral("Primero se pagan los intereses; lo que sobre baja el capital.");
}

// _fecha starts as hoyBogota() in ISO form and is what registrarPago receives.
PagoSheet::PagoSheet(CreditoItem credito, QWidget* parent)
    : BottomSheet(parent), _services(Services::instance()), _credito(std::move(credito)),
      _fecha(isoDeFecha(hoyBogota())) {
    setObjectName(QStringLiteral("pagoSheet"));
    const CreditStatus& s = _credito.status;
    QVBoxLayout* col = content();

    setTitulo(QStringLiteral("Pago de ") + acotarTexto(q(_credito.nombre)));
    // A frozen credit wins over a known capital, so a frozen interest-only credit shows only its
    // debt.
    QString resumen;
    if (s.frozenSince)
        resumen = QStringLiteral("Crédito congelado: debe ") + pesos(s.balance);
    else if (s.capitalPending)
        resumen = QStringLiteral("Intereses que debe %1 · Capital %2")
                      .arg(pesos(interesDebido(s)), pesos(*s.capitalPending));
    else
        resumen =
            QStringLiteral("Por cobrar hoy %1 · Saldo %2").arg(pesos(s.toCollectToday()), pesos(s.balance));
    auto* lineaResumen = makeLabel(resumen, TextStyle::BodyMedium, Tone::Muted, this);
    lineaResumen->setObjectName(QStringLiteral("resumenPago"));
    lineaResumen->setWordWrap(true);
    col->addWidget(lineaResumen);

    _monto = new PesosField(QStringLiteral("Monto"), true, this);
    _monto->setObjectName(QStringLiteral("monto"));
    _monto->setLarge(true);
    // When propuesta gives none, the field starts empty and the button stays on plain "Registrar".
    if (auto p = propuesta(s))
        _monto->setText(pesosCampo(*p));
    connect(_monto, &TextField::textChanged, this, [this] {
        // A refusal speaks of what was typed before; it goes once the amount changes.
        _ponerError(std::nullopt);
        _actualizar();
    });
    setInitialFocus(_monto->edit());
    col->addWidget(_monto);

    // The chips and the explanation exist only here; elsewhere _explicacion stays null, which
    // _actualizar checks before writing to it.
    if (s.isQuieto()) {
        auto* chips = new QHBoxLayout;
        chips->setSpacing(Space::s);
        if (interesDebido(s) > 0) {
            auto* soloIntereses = new Chip(QStringLiteral("Solo intereses"), this);
            soloIntereses->setObjectName(QStringLiteral("soloIntereses"));
            soloIntereses->setCheckable(false);
            connect(soloIntereses, &QPushButton::clicked, this,
                    [this] { _poner(interesDebido(_credito.status)); });
            chips->addWidget(soloIntereses);
        }
        auto* todo = new Chip(QStringLiteral("Cancelar todo (%1)").arg(pesos(s.balance)), this);
        todo->setObjectName(QStringLiteral("cancelarTodo"));
        todo->setCheckable(false);
        connect(todo, &QPushButton::clicked, this, [this] { _poner(_credito.status.balance); });
        chips->addWidget(todo);
        chips->addStretch(1);
        col->addLayout(chips);
        _explicacion = makeLabel(QString(), TextStyle::BodySmall, Tone::Muted, this);
        _explicacion->setObjectName(QStringLiteral("explicacion"));
        _explicacion->setWordWrap(true);
        col->addWidget(_explicacion);
    }

    _medio = new SegmentedChoice(this);
    _medio->setObjectName(QStringLiteral("medio"));
    _medio->addOption(QStringLiteral("efectivo"), QStringLiteral("Efectivo"), GlyphCobro::cash);
    _medio->addOption(QStringLiteral("nequi"), QStringLiteral("Nequi"));
    _medio->addOption(QStringLiteral("transferencia"), QStringLiteral("Transf."));
    _medio->setSelected(QStringLiteral("efectivo"));
    connect(_medio, &SegmentedChoice::chosen, this, [this](const QVariant& v) { _medio->setSelected(v); });
    col->addWidget(_medio);

    _campoFecha = new FechaCampo(_fecha, QStringLiteral("Fecha del pago"), this);
    // A refusal can concern the date, so picking another one clears the error line as a new amount
    // does.
    connect(_campoFecha, &FechaCampo::changed, this, [this](const QString& f) {
        _fecha = f;
        _campoFecha->setFecha(f);
        _ponerError(std::nullopt);
    });
    col->addWidget(_campoFecha);

    _error = makeLabel(QString(), TextStyle::BodyMedium, Tone::Error, this);
    _error->setObjectName(QStringLiteral("error"));
    _error->setWordWrap(true);
    _error->setVisible(false);
    col->addWidget(_error);

    _boton = makeButton(QStringLiteral("Registrar"), ButtonVariant::Filled, this);
    _boton->setObjectName(QStringLiteral("registrar"));
    setButtonSize(_boton, ButtonSize::Large);
    connect(_boton, &QPushButton::clicked, this, [this] { _guardar(); });
    col->addWidget(_boton);
    // Field validity can change without a text change, so the button's state is recomputed then
    // too; the call below sets the first state.
    alCambiarValidez(this, [this] { _actualizar(); });
    _actualizar();
}

QString PagoSheet::medio() const {
    return _medio->selected().toString();
}

void PagoSheet::_poner(std::int64_t monto) {
    _monto->setText(pesosCampo(monto));
    _actualizar();
}

void PagoSheet::_actualizar() {
    const std::int64_t valor = _monto->monto();
    // A valid 20000 reads "Registrar $ 20.000"; an empty or zero amount leaves the bare label.
    _boton->setText(valor < 1 ? QStringLiteral("Registrar") : QStringLiteral("Registrar ") + pesos(valor));
    if (_explicacion)
        _explicacion->setText(explicacion(_credito.status, valor));
    // A refused amount is named under its field; the sheet adds nothing of its own.
    _boton->setEnabled(!_guardando && camposValidos(this));
}

// No text empties the error line and hides it.
void PagoSheet::_ponerError(const std::optional<QString>& texto) {
    _error->setText(texto.value_or(QString()));
    _error->setVisible(texto.has_value());
}

void PagoSheet::_ponerGuardando(bool guardando) {
    _guardando = guardando;
    _actualizar();
}

// Refusals that need no store call (no amount, an amount above the balance) are shown here and
// leave the sheet as it was.
QCoro::Task<> PagoSheet::_guardar() {
    if (_guardando || !camposValidos(this))
        co_return;
    const std::int64_t monto = _monto->monto();
    const std::int64_t saldo = _credito.status.balance;
    if (monto <= 0) {
        _ponerError(QStringLiteral("Escriba un monto."));
        co_return;
    }
    if (monto > saldo) {
        _ponerError(QStringLiteral("El pago supera el saldo (%1).").arg(pesos(saldo)));
        co_return;
    }
    // The button is disabled before the first await, so a second press during the store call finds
    // _guardando set and returns.
    _ponerGuardando(true);
    _ponerError(std::nullopt);
    // The sheet can be destroyed while the store call is pending; every step after an await checks
    // self first.
    QPointer<PagoSheet> self(this);
    try {
        // A missing user is thrown into the handlers below, so it ends the save the same way a
        // failed store call does.
        if (!_services->usuario)
            throw ArgumentError("Inicie sesión de nuevo para registrar pagos.");
        co_await _services->repo->registrarPago(_credito.id, _fecha.toStdString(), medio().toStdString(),
                                                monto, _services->usuario->id.toStdString());
        if (!self)
            co_return;
        // The window is read before accept(true), so the confirmation goes to the window rather
        // than to the sheet that is closing.
        QWidget* ventana = window();
        accept(true);
        showOk(ventana, QStringLiteral("Pago de %1 registrado").arg(pesos(monto)));
        co_return;
    } catch (const std::invalid_argument& e) {
        if (self) {
            _ponerGuardando(false);
            _ponerError(QString::fromStdString(e.what()));
        }
        co_return;
    } catch (...) {
        if (self) {
            _ponerGuardando(false);
            showError(this, std::current_exception());
        }
    }
}

} // namespace tamarel
