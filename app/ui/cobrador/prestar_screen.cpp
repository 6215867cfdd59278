/*
 * A screen that lends money to a client or renews one of its credits. Every widget writes its
 * value into _forma and calls _tocar, which marks the form as touched unless _ponerCampos is
 * copying _forma into the widgets; _actualizar then recomputes the preview with vistaPrevia, shows
 * the block for the chosen mode and enables the button. _cargar runs once at start: it proposes
 * the last saved terms and, for a renewal, reads the old credit's balance. _confirmar re-reads
 * that balance, checks the owner's capital base, asks for confirmation, stores the loan, saves its
 * terms for next time and starts a sync. _guardando blocks a second loan while one is in progress.
 */
#include "ui/cobrador/prestar_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <qcorofuture.h>

#include "data/store/local_db.h"
#include "data/store/repository.h"
#include "data/sync/sync_service.h"
#include "errors.h"
#include "services.h"
#include "ui/ancho_lectura.h"
#include "ui/cobrador/iconos_cobro.h"
#include "ui/cobrador/sync_despues.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/campo_opciones.h"
#include "ui/kit/fecha_cajas.h"
#include "ui/kit/format.h"
#include "ui/kit/hoy.h"
#include "ui/kit/icons.h"
#include "ui/kit/messages.h"
#include "ui/kit/overlays.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/widgets.h"

namespace tamarel {

namespace {

// Pixel heights and font sizes for the button, the preview's large figures, the amount field and
// the dialog icon.
constexpr int kAlturaBoton = 52;
constexpr int kCifraGrande = 28;
constexpr int kCifraMonto = 22;
constexpr int kTextoEntregar = 15;
constexpr int kIconoDialogo = 36;
// The meta key under which the last loan's terms are stored and read back as the next proposal.
constexpr const char* kMetaCondiciones = "condiciones";

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// What a rate field keeps: digits and one kind of decimal mark.
QString soloDecimal(const QString& texto) {
    // Any number of marks is kept: "12,5 %" becomes "12,5" and "abc" becomes empty.
    QString out;
    for (QChar c : texto)
        if (c.isDigit() || c == QLatin1Char(',') || c == QLatin1Char('.'))
            out += c;
    return out;
}

QString soloDigitos(const QString& texto) {
    // "1 2x" becomes "12"; the installment count therefore never carries a sign or a decimal part.
    QString out;
    for (QChar c : texto)
        if (c.isDigit())
            out += c;
    return out;
}

// A large figure: its own font, so no type-scale style of the kit applies to it.
QLabel* cifra(QWidget* owner, int size) {
    // Plain text, so a name or a figure is never read as rich-text markup.
    auto* l = new QLabel(owner);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Theme::textFont(size, QFont::DemiBold));
    setTone(l, Tone::Normal);
    return l;
}

// A wrapping body-size label, used for the texts whose length depends on names and amounts.
QLabel* parrafo(const QString& texto, Tone tono, QWidget* owner) {
    auto* l = makeLabel(texto, TextStyle::BodyMedium, tono, owner);
    l->setWordWrap(true);
    return l;
}

} // namespace

PrestarScreen::PrestarScreen(QString clienteId, QString nombre, std::optional<QString> renovarCreditoId,
                             QWidget* parent)
    : Screen(parent), _services(Services::instance()), _clienteId(std::move(clienteId)),
      _nombre(acotarTexto(nombre)), _renovarId(std::move(renovarCreditoId)) {
    // Defaults: 100000 and today's date. The widgets are built, then filled from _forma, then the
    // preview is computed, and only then do the stored terms load, since they can replace those
    // defaults.
    setObjectName(QStringLiteral("prestarScreen"));
    _forma.monto = pesosCampo(100000);
    _forma.fecha = isoDeFecha(hoyBogota());
    _construir();
    _ponerCampos();
    _actualizar();
    _cargar();
}

void PrestarScreen::_construir() {
    appBar()->setTitle(esRenovacion() ? QStringLiteral("Renovar crédito")
                                      : QStringLiteral("Prestar a ") + _nombre);
    body()->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    body()->addWidget(scroll);

    auto* pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("scrollContent"));
    auto* col = new QVBoxLayout(pagina);
    col->setContentsMargins(Space::l, Space::m, Space::l, Space::l);
    col->setSpacing(Space::l);

    // The previous balance card starts hidden; _actualizar shows it once the balance is known.
    if (esRenovacion()) {
        auto* tarjeta = new QFrame(pagina);
        tarjeta->setObjectName(QStringLiteral("saldoAnterior"));
        tarjeta->setProperty("kitRole", QStringLiteral("box"));
        tarjeta->setProperty("variant", QStringLiteral("primary"));
        tarjeta->setAttribute(Qt::WA_StyledBackground);
        auto* c = new QVBoxLayout(tarjeta);
        c->setContentsMargins(Space::l, Space::m, Space::l, Space::m);
        _aviso = parrafo(QString(), Tone::OnPrimaryContainer, tarjeta);
        c->addWidget(_aviso);
        tarjeta->setVisible(false);
        col->addWidget(tarjeta);
    }

    _modo = new SegmentedChoice(pagina);
    _modo->setObjectName(QStringLiteral("modo"));
    _modo->addOption(QStringLiteral("cuotas"), QStringLiteral("Por cuotas"), Glyph::calendar);
    _modo->addOption(QStringLiteral("quieto"), QStringLiteral("Préstamo quieto"), GlyphCobro::savings);
    // The mode only flips _forma.quieto; _actualizar then swaps the rate field, the plan and the
    // preview block.
    connect(_modo, &SegmentedChoice::chosen, this, [this](const QVariant& v) {
        _forma.quieto = v.toString() == QLatin1String("quieto");
        _tocar();
    });
    col->addWidget(_modo);

    _monto = new PesosField(QStringLiteral("Monto del préstamo"), true, pagina);
    _monto->setObjectName(QStringLiteral("monto"));
    _monto->edit()->setFont(Theme::textFont(kCifraMonto, QFont::DemiBold));
    connect(_monto, &TextField::textChanged, this, [this](const QString& t) {
        _forma.monto = t;
        _tocar();
    });
    col->addWidget(_monto);

    _tasaQuieto = new TextField(QStringLiteral("Interés mensual"), pagina);
    _tasaQuieto->setObjectName(QStringLiteral("tasaQuieto"));
    _tasaQuieto->setSuffix(QStringLiteral("% al mes"));
    _tasaQuieto->setFilters({soloDecimal});
    connect(_tasaQuieto, &TextField::textChanged, this, [this](const QString& t) {
        _forma.tasaQuieto = t;
        _tocar();
    });
    col->addWidget(_tasaQuieto);

    _plan = _construirPlan(pagina);
    col->addWidget(_plan);

    // Only a new loan gets a date field; a renewal keeps the default date in _forma.fecha.
    if (!esRenovacion()) {
        _fecha = new FechaCampo(_forma.fecha, QStringLiteral("Fecha del préstamo"), pagina);
        _fecha->setObjectName(QStringLiteral("fecha"));
        connect(_fecha, &FechaCampo::changed, this, [this](const QString& f) {
            _fecha->setFecha(f);
            _forma.fecha = f;
            _tocar();
        });
        col->addWidget(_fecha);
    }

    col->addWidget(_construirOpciones(pagina));
    col->addWidget(_construirVista(pagina));

    _boton = makeButton(esRenovacion() ? QStringLiteral("Renovar") : QStringLiteral("Prestar"),
                        ButtonVariant::Filled, pagina);
    _boton->setObjectName(QStringLiteral("prestar"));
    _boton->setMinimumHeight(kAlturaBoton);
    connect(_boton, &QPushButton::clicked, this, [this] { _confirmar(); });
    col->addWidget(_boton);
    col->addStretch(1);

    // The page is centred and put into the scroll area only after all its widgets exist.
    scroll->setWidget(centrarContenido(pagina));
    setFocusProxy(_monto->edit());
    // Validity changes of any field recompute the preview and the button state.
    alCambiarValidez(this, [this] { _actualizar(); });
}

QWidget* PrestarScreen::_construirPlan(QWidget* owner) {
    auto* plan = new QWidget(owner);
    plan->setObjectName(QStringLiteral("plan"));
    auto* col = makeColumn(plan, Space::m);

    auto* fila = makeRow(Space::m);
    _tasa = new TextField(QStringLiteral("Tasa"), plan);
    _tasa->setObjectName(QStringLiteral("tasa"));
    _tasa->setSuffix(QStringLiteral("%"));
    _tasa->setFilters({soloDecimal});
    connect(_tasa, &TextField::textChanged, this, [this](const QString& t) {
        _forma.tasa = t;
        _tocar();
    });
    _cuotas = new TextField(QStringLiteral("Cuotas"), plan);
    _cuotas->setObjectName(QStringLiteral("cuotas"));
    _cuotas->setFilters({soloDigitos});
    connect(_cuotas, &TextField::textChanged, this, [this](const QString& t) {
        _forma.cuotas = t;
        _tocar();
    });
    fila->addWidget(_tasa, 1);
    fila->addWidget(_cuotas, 1);
    col->addLayout(fila);

    _frecuencia = new SegmentedChoice(plan);
    _frecuencia->setObjectName(QStringLiteral("frecuencia"));
    _frecuencia->addOption(QStringLiteral("daily"), QStringLiteral("Diario"));
    _frecuencia->addOption(QStringLiteral("weekly"), QStringLiteral("Semanal"));
    _frecuencia->addOption(QStringLiteral("biweekly"), QStringLiteral("Quincena"));
    _frecuencia->addOption(QStringLiteral("monthly"), QStringLiteral("Mes"));
    connect(_frecuencia, &SegmentedChoice::chosen, this, [this](const QVariant& v) {
        _forma.frecuencia = v.toString();
        _tocar();
    });
    col->addWidget(_frecuencia);

    auto* dias = new QWidget(plan);
    dias->setObjectName(QStringLiteral("dias"));
    auto* filaDias = new QHBoxLayout(dias);
    filaDias->setContentsMargins(0, 0, 0, 0);
    filaDias->setSpacing(Space::xs);
    // Days are numbered 1 (L) to 7 (D); each chip's click stores its number in _forma.dias.
    const QString letras[7] = {QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("X"),
                               QStringLiteral("J"), QStringLiteral("V"), QStringLiteral("S"),
                               QStringLiteral("D")};
    for (int i = 0; i < 7; ++i) {
        const int dia = i + 1;
        _dias[i] = new Chip(letras[i], dias);
        _dias[i]->setObjectName(QStringLiteral("dia%1").arg(dia));
        // The day is erased before it is pushed again, so it appears at most once; an unchecked
        // chip leaves it out. The list keeps the order in which days were checked.
        connect(_dias[i], &QPushButton::clicked, this, [this, dia](bool marcado) {
            auto& lista = _forma.dias;
            lista.erase(std::remove(lista.begin(), lista.end(), dia), lista.end());
            if (marcado)
                lista.push_back(dia);
            _tocar();
        });
        filaDias->addWidget(_dias[i], 1);
    }
    col->addWidget(dias);
    return plan;
}

QWidget* PrestarScreen::_construirOpciones(QWidget* owner) {
    _opciones = new ExpandableSection(QStringLiteral("Más opciones"), owner);
    _opciones->setObjectName(QStringLiteral("masOpciones"));
    QVBoxLayout* col = _opciones->content();
    col->setSpacing(Space::m);

    // The method and holidays row lives in _opcionesPlan, so that _actualizar can hide it for a
    // quieto loan while the rounding stays.
    _opcionesPlan = new QWidget(_opciones);
    auto* plan = makeColumn(_opcionesPlan, Space::m);
    _metodo = new SegmentedChoice(_opcionesPlan);
    _metodo->setObjectName(QStringLiteral("metodo"));
    _metodo->addOption(QStringLiteral("flat"), QStringLiteral("Interés fijo"));
    _metodo->addOption(QStringLiteral("declining"), QStringLiteral("Sobre saldo"));
    connect(_metodo, &SegmentedChoice::chosen, this, [this](const QVariant& v) {
        _forma.metodo = v.toString();
        _tocar();
    });
    plan->addWidget(_metodo);
    auto* filaFestivos = makeRow(Space::m);
    filaFestivos->addWidget(
        makeLabel(QStringLiteral("No cobrar en festivos"), TextStyle::BodyLarge, Tone::Normal, _opcionesPlan),
        1);
    _festivos = new Switch(_opcionesPlan);
    _festivos->setObjectName(QStringLiteral("festivos"));
    connect(_festivos, &QAbstractButton::toggled, this, [this](bool on) {
        _forma.festivos = on;
        _tocar();
    });
    filaFestivos->addWidget(_festivos);
    plan->addLayout(filaFestivos);
    col->addWidget(_opcionesPlan);

    _redondeo = new CampoOpciones(QString(), _opciones);
    _redondeo->setObjectName(QStringLiteral("redondeo"));
    // The item data is the rounding step; 1 stands for no rounding.
    _redondeo->addItem(QStringLiteral("Sin redondeo"), 1);
    _redondeo->addItem(QStringLiteral("$ 100"), 100);
    _redondeo->addItem(QStringLiteral("$ 500"), 500);
    _redondeo->addItem(QStringLiteral("$ 1.000"), 1000);
    // activated fires only on a user's pick, so setCurrentIndex in _ponerCampos does not come back
    // here.
    connect(_redondeo, &QComboBox::activated, this, [this](int i) {
        _forma.redondeo = _redondeo->itemData(i).toLongLong();
        _tocar();
    });
    col->addWidget(_redondeo);
    return _opciones;
}

QWidget* PrestarScreen::_construirVista(QWidget* owner) {
    // The card holds an error paragraph, an installment block, a quieto block and the cash-to-hand
    // line; _actualizar decides which of them show.
    auto* tarjeta = new Card(Card::Variant::Filled, owner);
    tarjeta->setObjectName(QStringLiteral("vistaPrevia"));
    QVBoxLayout* col = tarjeta->content();
    col->setSpacing(Space::xs);

    _mensaje = parrafo(QString(), Tone::Error, tarjeta);
    _mensaje->setObjectName(QStringLiteral("mensaje"));
    col->addWidget(_mensaje);

    _vistaPlan = new QWidget(tarjeta);
    auto* plan = makeColumn(_vistaPlan, Space::xs);
    plan->addWidget(
        makeLabel(QStringLiteral("Total a pagar"), TextStyle::BodyMedium, Tone::Muted, _vistaPlan));
    _total = cifra(_vistaPlan, kCifraGrande);
    _total->setObjectName(QStringLiteral("total"));
    plan->addWidget(_total);
    _cuotasTexto = parrafo(QString(), Tone::Normal, _vistaPlan);
    _cuotasTexto->setObjectName(QStringLiteral("cuotasTexto"));
    plan->addWidget(_cuotasTexto);
    _fechasTexto = parrafo(QString(), Tone::Muted, _vistaPlan);
    _fechasTexto->setObjectName(QStringLiteral("fechasTexto"));
    plan->addWidget(_fechasTexto);
    col->addWidget(_vistaPlan);

    _vistaQuieto = new QWidget(tarjeta);
    auto* quieto = makeColumn(_vistaQuieto, Space::xs);
    quieto->addWidget(
        makeLabel(QStringLiteral("Interés cada mes"), TextStyle::BodyMedium, Tone::Muted, _vistaQuieto));
    _interesMes = cifra(_vistaQuieto, kCifraGrande);
    _interesMes->setObjectName(QStringLiteral("interesMes"));
    quieto->addWidget(_interesMes);
    _primerPago = parrafo(QString(), Tone::Normal, _vistaQuieto);
    _primerPago->setObjectName(QStringLiteral("primerPago"));
    quieto->addWidget(_primerPago);
    _capitalTexto = parrafo(QString(), Tone::Muted, _vistaQuieto);
    _capitalTexto->setObjectName(QStringLiteral("capitalTexto"));
    quieto->addWidget(_capitalTexto);
    col->addWidget(_vistaQuieto);

    _entregar = cifra(tarjeta, kTextoEntregar);
    _entregar->setObjectName(QStringLiteral("entregar"));
    _entregar->setWordWrap(true);
    col->addWidget(_entregar);
    return tarjeta;
}

void PrestarScreen::_ponerCampos() {
    // While _poniendo is set, the textChanged and chosen signals from these setters reach _tocar
    // without marking the form as touched.
    _poniendo = true;
    _modo->setSelected(_forma.quieto ? QStringLiteral("quieto") : QStringLiteral("cuotas"));
    _monto->setText(_forma.monto);
    _tasaQuieto->setText(_forma.tasaQuieto);
    _tasa->setText(_forma.tasa);
    _cuotas->setText(_forma.cuotas);
    _frecuencia->setSelected(_forma.frecuencia);
    for (int i = 0; i < 7; ++i)
        _dias[i]->setChecked(std::find(_forma.dias.begin(), _forma.dias.end(), i + 1) != _forma.dias.end());
    _metodo->setSelected(_forma.metodo);
    _festivos->setChecked(_forma.festivos);
    // A stored rounding that is not among the items makes findData return -1, which falls back to
    // the first item, "Sin redondeo".
    _redondeo->setCurrentIndex(std::max(0, _redondeo->findData(QVariant::fromValue(_forma.redondeo))));
    _poniendo = false;
}

void PrestarScreen::_tocar() {
    if (!_poniendo)
        _tocado = true;
    _actualizar();
}

QCoro::Task<> PrestarScreen::_cargar() {
    // The stored terms and the renewal balance are read one after the other; a failure of the
    // first does not stop the second.
    QPointer<PrestarScreen> self(this);
    try {
        const std::optional<std::string> guardadas = co_await _services->db->getMeta(kMetaCondiciones);
        if (!self)
            co_return;
        // Terms that arrive once the user has started typing would undo the typing.
        if (guardadas && !_tocado) {
            // The terms are applied to a copy, so a throw from aplicarCondiciones leaves _forma as
            // it was.
            FormaPrestamo forma = _forma;
            aplicarCondiciones(forma, *guardadas);
            _forma = forma;
            _ponerCampos();
        }
    } catch (...) {
        // Unreadable stored terms leave the defaults.
    }
    // Reached also after the catch above, where the screen may have gone while the meta read was
    // pending.
    if (!self)
        co_return;
    if (_renovarId) {
        try {
            // On failure _saldoAnterior stays empty and the error is shown; _confirmar reads the
            // balance again before lending.
            const std::int64_t saldo = co_await _services->repo->saldo(_renovarId->toStdString());
            if (!self)
                co_return;
            _saldoAnterior = saldo;
        } catch (...) {
            if (!self)
                co_return;
            showError(this, std::current_exception());
        }
    }
    // From here the renewal button can be enabled even without a balance, since _confirmar reads
    // it first.
    _cargado = true;
    _actualizar();
    emit cargadoCambio();
}

void PrestarScreen::_actualizar() {
    const bool quieto = _forma.quieto;
    // A quieto loan shows only its monthly rate; a loan by installments shows the plan and its
    // extra options.
    _tasaQuieto->setVisible(quieto);
    _plan->setVisible(!quieto);
    _opcionesPlan->setVisible(!quieto);
    // A field that refuses its text (an amount that does not fit, a text too long) is named with
    // its own message, not as a term still missing.
    const QString rechazo = problemaDeCampos(this);
    // A field refusal gives a preview with no plan and the refusal as its message, so no figures
    // are shown for it.
    _vista = rechazo.isEmpty() ? vistaPrevia(_forma) : VistaPrevia{std::nullopt, std::nullopt, rechazo};
    _redondeo->setEtiqueta(quieto ? QStringLiteral("Redondear el interés a")
                                  : QStringLiteral("Redondear cuotas a"));

    // The card is shown only for a renewal whose balance has been read, and is not hidden again
    // afterwards.
    if (_aviso && _saldoAnterior) {
        _aviso->setText(_nombre + QStringLiteral(" debe ") + pesos(*_saldoAnterior) +
                        QStringLiteral(". Ese saldo se descuenta del nuevo préstamo."));
        _aviso->parentWidget()->setVisible(true);
    }

    const bool hayPlan = _vista.plan.has_value();
    _mensaje->setText(_vista.mensaje);
    _mensaje->setVisible(!hayPlan && !_vista.mensaje.isEmpty());
    _vistaPlan->setVisible(hayPlan && !quieto);
    _vistaQuieto->setVisible(hayPlan && quieto);
    // The loan's capital as typed, used both by the quieto text and for the cash to hand over.
    const std::int64_t capital = parsePesos(_forma.monto);
    if (hayPlan && quieto) {
        _interesMes->setText(pesos(_vista.interesMes.value_or(0)));
        // The first interest payment falls one month after the loan date, computed with addMonths.
        _primerPago->setText(QStringLiteral("Primer pago de intereses: ") +
                             fechaCorta(q(addMonths(_forma.fecha.toStdString(), 1))) +
                             QStringLiteral(", y luego el mismo día de cada mes."));
        _capitalTexto->setText(QStringLiteral("El capital de ") + pesos(capital) +
                               QStringLiteral(" se devuelve cuando el cliente quiera. Cada abono a capital "
                                              "baja el interés desde el mes siguiente."));
    } else if (hayPlan) {
        const auto& cuotas = _vista.plan->installments;
        _total->setText(pesos(_vista.plan->totalAmount()));
        // Three installments of 40000 and a last one of 40001 read "3 cuotas de $ 40.000 (última $
        // 40.001)".
        QString texto = QStringLiteral("%1 cuotas de %2").arg(cuotas.size()).arg(pesos(cuotas.front().valor));
        if (cuotas.back().valor != cuotas.front().valor)
            texto += QStringLiteral(" (última ") + pesos(cuotas.back().valor) + QStringLiteral(")");
        _cuotasTexto->setText(texto);
        _fechasTexto->setText(QStringLiteral("Desde el ") + fechaCorta(q(cuotas.front().fecha)) +
                              QStringLiteral(" hasta el ") + fechaCorta(q(cuotas.back().fecha)));
    }
    const bool conSaldo = esRenovacion() && _saldoAnterior.has_value();
    _entregar->setVisible(hayPlan && conSaldo);
    if (conSaldo) {
        // Capital 500000 over a balance of 650000 gives −150000: the line shows $ 0 in the error
        // tone.
        const std::int64_t diferencia = capital - *_saldoAnterior;
        _entregar->setText(QStringLiteral("Entregar en efectivo: ") +
                           pesos(std::max<std::int64_t>(diferencia, 0)));
        setTone(_entregar, diferencia < 0 ? Tone::Error : Tone::Normal);
    }
    // A renewal's cash to hand over depends on the balance: nothing goes before it is known. A
    // read that failed is offered again by the button, which reads the balance first.
    _boton->setEnabled(hayPlan && !_guardando && (!esRenovacion() || _saldoAnterior.has_value() || _cargado));
}

void PrestarScreen::_ponerGuardando(bool guardando) {
    _guardando = guardando;
    _actualizar();
}

// sinSincronizar is true when there is no local capital record at all, so the text asks for a
// sync; otherwise the owner has not registered the base. The result is always true.
QCoro::Task<bool> PrestarScreen::_avisarSinBase(bool sinSincronizar) {
    auto* d = new Dialog(QStringLiteral("Todavía no hay base"));
    d->setObjectName(QStringLiteral("sinBase"));
    d->content()->addWidget(new IconView(GlyphCobro::bank, kIconoDialogo, &ColorRoles::primary, d), 0,
                            Qt::AlignHCenter);
    d->content()->addWidget(
        parrafo(sinSincronizar
                    ? QStringLiteral("Sincronice el celular (deslice hacia abajo en la lista de cobros) para "
                                     "saber si el dueño ya registró la base de capital.")
                    : QStringLiteral("Los préstamos salen de la base de capital del dueño. Pídale que la "
                                     "registre en su app y sincronice para poder prestar."),
                Tone::Muted, d));
    d->addAction(QStringLiteral("Entendido"), ButtonVariant::Filled, [d] { d->accept(true); });
    co_await showModal(this, d);
    co_return true;
}

QCoro::Task<> PrestarScreen::_confirmar() {
    // Guarded from the first step: a second press while the capital is read or a dialog is open
    // must not start a second loan.
    if (_guardando)
        co_return;
    _ponerGuardando(true);
    QPointer<PrestarScreen> self(this);
    try {
        // _vista is copied because _actualizar replaces it during the awaits below, while the
        // dialog must describe the plan that was shown.
        const std::optional<CreditTerms> terms = terminosDe(_forma);
        const VistaPrevia vista = _vista;
        if (!terms || !vista.plan) {
            _ponerGuardando(false);
            co_return;
        }
        // The renewed credit may have changed since the screen opened (a payment, a sync).
        std::int64_t saldo = 0;
        if (_renovarId) {
            saldo = co_await _services->repo->saldo(_renovarId->toStdString());
            if (!self)
                co_return;
            _saldoAnterior = saldo;
            _actualizar();
        }
        // Capital 800000 over a balance of 650000 leaves 150000 to hand over in cash.
        const std::int64_t entregar = terms->capital - saldo;
        if (entregar < 0) {
            // Thrown into the outer handler, which shows it and enables the button again.
            throw ArgumentError((QStringLiteral("El préstamo debe cubrir el saldo anterior de ") +
                                 pesos(saldo) + QStringLiteral("."))
                                    .toStdString());
        }
        const std::optional<CapitalLocal> base = co_await _services->repo->capitalLocal();
        if (!self)
            co_return;
        // No record or a base not yet configured stops the loan after the notice; a configured
        // base that falls short only adds a warning below.
        if (!base || !base->configurado) {
            co_await _avisarSinBase(!base);
            if (self)
                _ponerGuardando(false);
            co_return;
        }

        QStringList parrafos;
        const QString capital = pesos(terms->capital);
        // The quieto text names the monthly interest; the other names the total and the first
        // installment's value.
        if (terms->metodo == "quieto") {
            parrafos << _nombre + QStringLiteral(" recibe ") + capital + QStringLiteral(" y paga ") +
                            pesos(vista.interesMes.value_or(0)) +
                            QStringLiteral(" de intereses cada mes, desde el ") +
                            fechaCorta(q(addMonths(terms->fechaInicio, 1))) +
                            QStringLiteral(
                                ". El capital lo devuelve cuando quiera; cada abono a capital baja "
                                "los intereses desde el mes siguiente.");
        } else {
            parrafos << _nombre + QStringLiteral(" recibe ") + capital + QStringLiteral(" y paga ") +
                            pesos(vista.plan->totalAmount()) +
                            QStringLiteral(" en %1 cuotas de ").arg(terms->cuotas) +
                            pesos(vista.plan->installments.front().valor) + QStringLiteral(".");
        }
        if (saldo > 0)
            parrafos << QStringLiteral("Se descuenta el saldo anterior de ") + pesos(saldo) +
                            QStringLiteral(".");
        parrafos << QStringLiteral("Entregue en efectivo: ") + pesos(entregar) + QStringLiteral(".");
        if (base->disponible < entregar)
            parrafos << QStringLiteral(
                "Este préstamo supera la base disponible del dueño. Se hace igual: cuando "
                "el celular sincronice, el dueño verá el aviso para agregar lo que falta.");
        // The paragraphs are joined with blank lines into one confirmation text.
        const bool si = co_await confirmar(
            this,
            esRenovacion() ? QStringLiteral("Confirmar renovación") : QStringLiteral("Confirmar préstamo"),
            parrafos.join(QStringLiteral("\n\n")), QStringLiteral("Confirmar"), QStringLiteral("Cancelar"));
        if (!self)
            co_return;
        if (!si) {
            _ponerGuardando(false);
            co_return;
        }
        // Checked after the dialog, since the session can end while it is open.
        if (!_services->usuario)
            throw ArgumentError("Inicie sesión de nuevo para prestar.");

        std::optional<std::string> renovar;
        if (_renovarId)
            renovar = _renovarId->toStdString();
        // Taken before the store is awaited: the screen may be gone when it answers.
        Services* services = _services;
        const std::string condiciones = condicionesDe(_forma);
        co_await services->repo->prestar(_clienteId.toStdString(), renovar, *terms,
                                         services->usuario->id.toStdString());
        // The loan is stored: whatever fails from here on must not leave the screen open for a
        // second one.
        try {
            co_await services->db->setMeta(kMetaCondiciones, condiciones);
        } catch (...) {
            // The next loan proposes the terms it last knew.
        }
        try {
            // Started without waiting for its run, so the screen closes right after the loan is
            // stored.
            sincronizarDespues(*services->sync);
        } catch (...) {
            // The periodic sync carries the loan.
        }
        // Reached after both inner handlers; a screen already gone gets no message.
        if (!self)
            co_return;
        showOk(this,
               QStringLiteral("Préstamo registrado. Entregue ") + pesos(entregar) + QStringLiteral("."));
        cerrar(true);
    } catch (...) {
        // Failures before the loan is stored land here and enable the button again with the form
        // unchanged.
        if (!self)
            co_return;
        _ponerGuardando(false);
        showError(this, std::current_exception());
    }
}

} // namespace tamarel
