/*
 * Shows one credit. The constructor builds a renew button in the app bar, a scroll area and a
 * floating "Registrar pago" button. It draws a spinner through `_mostrar`, then starts `_load`.
 * `_load` reads the credit and its payments from the repository and calls `_mostrar` again.
 * `_mostrar` rebuilds the scroll area's page from scratch: a spinner before loading, a notice when
 * no credit came back, otherwise the contact card, summary, installments and payments made by
 * `_contenido`. A payment opens `PagoSheet` as a modal and reloads when it reports success.
 * Renewing pushes `PrestarScreen` for this credit and closes this screen when that reports a
 * renewal. The static helpers depend only on their arguments.
 */
#include "ui/cobrador/credito_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <qcorofuture.h>

#include "data/store/repository.h"
#include "data/sync/sync_service.h"
#include "services.h"
#include "ui/ancho_lectura.h"
#include "ui/cobrador/iconos_cobro.h"
#include "ui/cobrador/pago_sheet.h"
#include "ui/cobrador/pago_texto.h"
#include "ui/cobrador/prestar_screen.h"
#include "ui/cobrador/sync_despues.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/lista.h"
#include "ui/kit/messages.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlays.h"
#include "ui/kit/widgets.h"

namespace tamarel {

namespace {

// The most unpaid installments `cuotasVisibles` lists.
constexpr int kCuotasVisibles = 8;
constexpr int kIconoEstado = 20;
constexpr int kIconoPago = 24;
constexpr int kMargenBoton = 96; // keeps the last row clear of the floating button

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The glyph and colour role that mark an installment or payment state.
struct IconoEstado {
    char16_t glyph;
    Role role;
};

// Pending leaves the switch and gets the empty circle in the return below.
IconoEstado iconoDe(InstallmentState estado) {
    switch (estado) {
    case InstallmentState::paid:
        return {Glyph::checkCircle, &ColorRoles::primary};
    case InstallmentState::partial:
        return {GlyphCobro::halfClock, &ColorRoles::tertiary};
    case InstallmentState::overdue:
        return {Glyph::error, &ColorRoles::error};
    case InstallmentState::pending:
        break;
    }
    return {GlyphCobro::radioEmpty, &ColorRoles::onSurfaceVariant};
}

// One label-and-value row of the summary card. A value that is a text (a name) may be longer than
// the row: it takes the row's room and wraps.
void dato(QVBoxLayout* col, QWidget* owner, const QString& etiqueta, const QString& valor,
          Tone tono = Tone::Normal, bool esTexto = false) {
    auto* fila = new QHBoxLayout;
    fila->setSpacing(Space::m);
    auto* e = makeLabel(etiqueta, TextStyle::BodyMedium, Tone::Muted, owner);
    e->setWordWrap(true);
    auto* v = makeLabel(valor, TextStyle::TitleSmall, tono, owner);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->setWordWrap(esTexto);
    // For a number the label takes the spare width and the value keeps its size at the right; for
    // a text (`esTexto`) the value stretches and wraps instead.
    fila->addWidget(e, esTexto ? 0 : 1);
    fila->addWidget(v, esTexto ? 1 : 0);
    col->addLayout(fila);
}

// A heading over a list, at the column's edge as the rows' insides.
QWidget* seccion(const QString& titulo, QWidget* owner) {
    auto* l = makeLabel(titulo, TextStyle::TitleMedium, Tone::Normal, owner);
    l->setContentsMargins(0, Space::s, 0, 0);
    return l;
}

// A payment: its sync mark, the amount (struck through when annulled), when and how it was paid.
QWidget* filaPago(const PagoLocal& p, QWidget* owner) {
    auto* fila = new QFrame(owner);
    fila->setObjectName(QStringLiteral("pago"));
    fila->setProperty("kitRole", QStringLiteral("listRow"));
    fila->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(fila);
    row->setContentsMargins(ListRow::kSangria, Space::s, ListRow::kSangria, Space::s);
    row->setSpacing(Space::l);
    // Starts as "to send"; annulled is checked before synced, so a payment that is both annulled
    // and synced shows the block icon in error colour.
    IconoEstado icono{GlyphCobro::cloudUpload, &ColorRoles::tertiary};
    if (p.anulado)
        icono = {GlyphCobro::block, &ColorRoles::error};
    else if (p.sincronizado)
        icono = {GlyphCobro::cloudDone, &ColorRoles::primary};
    auto* iv = new IconView(icono.glyph, kIconoPago, icono.role, fila);
    // The object name follows the same precedence as the icon: anulado, then sincronizado, then
    // porEnviar.
    iv->setObjectName(p.anulado        ? QStringLiteral("anulado")
                      : p.sincronizado ? QStringLiteral("sincronizado")
                                       : QStringLiteral("porEnviar"));
    row->addWidget(iv);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto* monto = new QLabel(pesos(p.monto), fila);
    monto->setObjectName(QStringLiteral("monto"));
    monto->setTextFormat(Qt::PlainText);
    QFont f = Theme::textFont(16, QFont::Medium);
    f.setStrikeOut(p.anulado);
    monto->setFont(f);
    textos->addWidget(monto);
    auto* sub = makeLabel(CreditoScreen::subtituloPago(p), TextStyle::BodyMedium, Tone::Muted, fila);
    sub->setObjectName(QStringLiteral("detalle"));
    textos->addWidget(sub);
    row->addLayout(textos, 1);
    return fila;
}

} // namespace

CreditoScreen::CreditoScreen(QString creditoId, QWidget* parent)
    : Screen(parent), _services(Services::instance()), _creditoId(std::move(creditoId)) {
    setObjectName(QStringLiteral("creditoScreen"));
    body()->setContentsMargins(0, 0, 0, 0);
    AppBar* barra = appBar();
    _botonRenovar = makeButton(GlyphCobro::renew, QStringLiteral("Renovar"), ButtonVariant::Text, barra);
    _botonRenovar->setObjectName(QStringLiteral("renovar"));
    _botonRenovar->setVisible(false);
    connect(_botonRenovar, &QPushButton::clicked, this, [this] { _renovar(); });
    barra->addWidget(_botonRenovar);

    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    body()->addWidget(_scroll);

    _botonPago = makeButton(Glyph::payments, QStringLiteral("Registrar pago"), ButtonVariant::Filled, this);
    _botonPago->setObjectName(QStringLiteral("registrarPago"));
    _botonPago->setVisible(false);
    connect(_botonPago, &QPushButton::clicked, this, [this] { _registrarPago(); });
    setBottomAction(_botonPago);

    // The first `_mostrar` runs with `_cargado` false, so the screen opens with a spinner and both
    // buttons hidden while `_load` works asynchronously.
    _mostrar();
    _load();
}

// A frozen credit lists nothing. Otherwise the list holds installments with something pending, in
// order, and stops as soon as the eighth is added. For a quieto credit, `s.next` is added only
// when its number matches none of the installments at all. Example: installments 1 to 3 fully paid
// and next number 4 absent gives just [4]. A next installment that exists but falls past the cap
// is not added.
std::vector<InstallmentStatus> CreditoScreen::cuotasVisibles(const CreditoItem& credito) {
    std::vector<InstallmentStatus> out;
    const CreditStatus& s = credito.status;
    if (s.frozenSince)
        return out;
    for (const InstallmentStatus& c : s.installments) {
        if (c.pending > 0)
            out.push_back(c);
        if (static_cast<int>(out.size()) == kCuotasVisibles)
            break;
    }
    if (credito.esQuieto() && s.next) {
        const bool yaEsta =
            std::any_of(s.installments.begin(), s.installments.end(), [&](const InstallmentStatus& c) {
                return c.installment.numero == s.next->installment.numero;
            });
        if (!yaEsta)
            out.push_back(*s.next);
    }
    return out;
}

// Picks the label in this order: a quieto credit gets "Interés mes", then an installment for which
// `esPorVencimiento` holds gets "Interés por vencimiento", else "Cuota". The result joins label,
// number and short date, e.g. "Cuota 3 · " plus the date.
QString CreditoScreen::tituloCuota(const CreditoItem& credito, const InstallmentStatus& cuota) {
    QString etiqueta;
    if (credito.esQuieto())
        etiqueta = QStringLiteral("Interés mes");
    else if (credito.esPorVencimiento(cuota))
        etiqueta = QStringLiteral("Interés por vencimiento");
    else
        etiqueta = QStringLiteral("Cuota");
    return QStringLiteral("%1 %2 · %3")
        .arg(etiqueta)
        .arg(cuota.installment.numero)
        .arg(fechaCorta(q(cuota.installment.fecha)));
}

// Annulled wins over unsynced; a synced payment that is not annulled gets no suffix.
QString CreditoScreen::subtituloPago(const PagoLocal& pago) {
    QString texto = fechaHoraPago(q(pago.pagadoEn)) + QStringLiteral(" · ") + nombreMedio(q(pago.medio));
    if (pago.anulado)
        texto += QStringLiteral(" · anulado");
    else if (!pago.sincronizado)
        texto += QStringLiteral(" · sin sincronizar");
    return texto;
}

// Reads the credit, then its payments, checking `self` after each await. Both are assigned
// together before redrawing, so `_mostrar` never pairs a new credit with old payments.
QCoro::Task<> CreditoScreen::_load() {
    QPointer<CreditoScreen> self(this);
    try {
        std::optional<CreditoItem> credito = co_await _services->repo->credito(_creditoId.toStdString());
        // A credit that no longer exists still completes the load: `_cargado` becomes true with
        // `_credito` empty, which `_mostrar` shows as no longer active.
        if (!self)
            co_return;
        std::vector<PagoLocal> pagos = co_await _services->repo->pagos(_creditoId.toStdString());
        if (!self)
            co_return;
        _credito = std::move(credito);
        _pagos = std::move(pagos);
        _cargado = true;
        _mostrar();
        emit cargadoCambio();
    } catch (...) {
        // A store error leaves the progress indicator; nothing else is known of this credit.
    }
}

void CreditoScreen::_mostrar() {
    // Deletion is deferred to the event loop, so a widget of the old page that is still handling
    // an event is not destroyed under it.
    if (QWidget* viejo = _scroll->takeWidget())
        viejo->deleteLater();
    const bool hayCredito = _cargado && _credito;
    const std::int64_t saldo = hayCredito ? _credito->status.balance : 0;
    appBar()->setTitle(hayCredito ? acotarTexto(q(_credito->nombre)) : QString());
    // Both buttons stay hidden until a loaded credit has a positive balance; with an integer
    // balance the two tests agree.
    _botonRenovar->setVisible(hayCredito && saldo > 0);
    _botonPago->setVisible(hayCredito && saldo >= 1);

    auto* pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("scrollContent"));
    auto* col = new QVBoxLayout(pagina);
    if (!_cargado) {
        col->addStretch(1);
        col->addWidget(new Spinner(40, pagina), 0, Qt::AlignCenter);
        col->addStretch(1);
    } else if (!_credito) {
        col->addStretch(1);
        auto* l = makeLabel(QStringLiteral("Este crédito ya no está activo."), TextStyle::BodyLarge,
                            Tone::Muted, pagina);
        l->setObjectName(QStringLiteral("inactivo"));
        l->setAlignment(Qt::AlignCenter);
        col->addWidget(l);
        col->addStretch(1);
    } else {
        // The empty page made above is discarded for the centred content built by `_contenido`.
        delete col;
        delete pagina;
        pagina = centrarContenido(_contenido());
    }
    _scroll->setWidget(pagina);
    // The floating button's visibility may have just changed, so it is placed again over the new
    // page.
    _colocarBoton();
}

QWidget* CreditoScreen::_contenido() {
    const CreditoItem& k = *_credito;
    const CreditStatus& s = k.status;
    auto* pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("scrollContent"));
    auto* col = new QVBoxLayout(pagina);
    // The large bottom margin keeps the last payment row reachable above the floating button.
    col->setContentsMargins(Space::l, Space::s, Space::l, kMargenBoton);
    col->setSpacing(Space::m);

    // A missing address or phone reads as empty; the contact card is made only if at least one is
    // non-empty.
    const QString direccion = q(k.direccion.value_or(std::string()));
    const QString telefono = q(k.telefono.value_or(std::string()));
    if (!direccion.isEmpty() || !telefono.isEmpty()) {
        auto* contacto = new Card(Card::Variant::Outlined, pagina);
        contacto->setObjectName(QStringLiteral("contacto"));
        if (!direccion.isEmpty()) {
            QStringList partes{direccion};
            // The neighbourhood is shown only alongside an address, joined with a comma.
            if (k.barrio && !k.barrio->empty())
                partes << q(*k.barrio);
            auto* fila = new QHBoxLayout;
            fila->addWidget(new IconView(Glyph::home, kIconoEstado, &ColorRoles::onSurfaceVariant, contacto));
            auto* l =
                makeLabel(partes.join(QStringLiteral(", ")), TextStyle::BodyMedium, Tone::Normal, contacto);
            l->setObjectName(QStringLiteral("direccion"));
            l->setWordWrap(true);
            fila->addWidget(l, 1);
            contacto->content()->addLayout(fila);
        }
        if (!telefono.isEmpty()) {
            auto* fila = new QHBoxLayout;
            fila->addWidget(
                new IconView(Glyph::phone, kIconoEstado, &ColorRoles::onSurfaceVariant, contacto));
            auto* l =
                makeLabel(QStringLiteral("Tel. ") + telefono, TextStyle::BodyMedium, Tone::Normal, contacto);
            l->setObjectName(QStringLiteral("telefono"));
            // The phone can be selected by mouse or keyboard, so it can be copied.
            l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            l->setWordWrap(true);
            fila->addWidget(l, 1);
            contacto->content()->addLayout(fila);
        }
        col->addWidget(contacto);
    }

    auto* resumen = new Card(Card::Variant::Filled, pagina);
    resumen->setObjectName(QStringLiteral("resumen"));
    QVBoxLayout* r = resumen->content();
    dato(r, resumen, QStringLiteral("Cliente"), acotarTexto(q(k.nombre)), Tone::Normal, true);
    if (k.fechaInicio)
        dato(r, resumen, QStringLiteral("Fecha del préstamo"), fechaLarga(q(*k.fechaInicio)));
    // The last installment date is not shown for a quieto credit.
    if (k.vence && !k.esQuieto())
        dato(r, resumen, QStringLiteral("Última cuota"), fechaLarga(q(*k.vence)));
    r->addWidget(makeDivider(resumen));
    dato(r, resumen, QStringLiteral("Por cobrar hoy"), pesos(s.toCollectToday()), Tone::Primary);
    // The arrears row appears only with a positive overdue amount; its label carries the overdue
    // installment count and the days in arrears.
    if (s.overdueAmount > 0)
        dato(r, resumen,
             QStringLiteral("En mora (%1 cuota(s), %2 día(s))")
                 .arg(s.overdueInstallments)
                 .arg(s.daysInArrears),
             pesos(s.overdueAmount), Tone::Error);
    // Three summary variants, with frozen checked before quieto: frozen, quieto (capital and
    // monthly interest), or one paid by installments.
    if (s.frozenSince) {
        dato(r, resumen, QStringLiteral("Congelado desde"), fechaCorta(q(*s.frozenSince)), Tone::Primary);
        dato(r, resumen, QStringLiteral("Debe"), pesos(s.balance));
        // With no recorded frozen debt this row shows zero.
        dato(r, resumen, QStringLiteral("Debía al congelar"), pesos(s.frozenDebt.value_or(0)));
        dato(r, resumen, QStringLiteral("Pagado"), pesos(s.totalPaid));
    } else if (k.esQuieto()) {
        dato(r, resumen, QStringLiteral("Capital pendiente"), pesos(s.capitalPending.value_or(0)));
        dato(r, resumen, QStringLiteral("Interés mensual (%1)").arg(porcentaje(k.tasaBps)),
             pesos(s.nextInterest.value_or(0)));
        dato(r, resumen, QStringLiteral("Para cancelar todo hoy"), pesos(s.balance));
        dato(r, resumen, QStringLiteral("Pagado"), pesos(s.totalPaid));
        dato(r, resumen, QStringLiteral("Préstamo quieto"), pesos(k.capital));
    } else {
        dato(r, resumen, QStringLiteral("Saldo total"), pesos(s.balance));
        dato(r, resumen, QStringLiteral("Pagado"), pesos(s.totalPaid));
        dato(r, resumen, QStringLiteral("Préstamo"),
             pesos(k.capital) + QStringLiteral(" → ") + pesos(k.total));
        // The row for interest added by due date appears only when at least one such charge
        // exists, with its count in the label and the sum as the value.
        const auto [suma, cuantas] = k.interesPorVencimiento();
        if (cuantas > 0)
            dato(r, resumen, QStringLiteral("Intereses por vencimiento (%1)").arg(cuantas),
                 QStringLiteral("+ ") + pesos(suma), Tone::Error);
    }
    col->addWidget(resumen);

    // A frozen credit gets an explanatory note instead of a heading; `cuotasVisibles` returns
    // nothing for it, so the installments column stays empty.
    if (s.frozenSince) {
        auto* nota = makeLabel(
            QStringLiteral("Crédito congelado: no corren cuotas, intereses ni mora. Los abonos bajan el "
                           "saldo."),
            TextStyle::BodyMedium, Tone::Muted, pagina);
        nota->setWordWrap(true);
        col->addWidget(nota);
    } else {
        col->addWidget(
            seccion(k.esQuieto() ? QStringLiteral("Intereses") : QStringLiteral("Próximas cuotas"), pagina));
    }
    auto* cuotas = new QWidget(pagina);
    cuotas->setObjectName(QStringLiteral("cuotas"));
    auto* colCuotas = makeColumn(cuotas, 0);
    for (const InstallmentStatus& c : cuotasVisibles(k)) {
        auto* fila = new ListRow(tituloCuota(k, c), QString(), cuotas);
        const IconoEstado icono = iconoDe(c.state);
        fila->setLeading(icono.glyph, icono.role);
        // A partly paid installment shows what is pending out of its value, e.g. paid 20 of 50
        // shows pesos(30) de pesos(50); an untouched one shows just the pending amount.
        fila->setTrailingText(c.paid > 0
                                  ? pesos(c.pending) + QStringLiteral(" de ") + pesos(c.installment.valor)
                                  : pesos(c.pending));
        colCuotas->addWidget(fila);
    }
    ponerEnColumna(col, cuotas, ListRow::kSangria);

    col->addWidget(seccion(QStringLiteral("Pagos"), pagina));
    auto* pagos = new QWidget(pagina);
    pagos->setObjectName(QStringLiteral("pagos"));
    auto* colPagos = makeColumn(pagos, 0);
    // With no payments a muted line stands in, indented like the rows.
    if (_pagos.empty()) {
        auto* l = makeLabel(QStringLiteral("Sin pagos todavía."), TextStyle::BodyMedium, Tone::Muted, pagos);
        l->setContentsMargins(ListRow::kSangria, 0, ListRow::kSangria, 0);
        colPagos->addWidget(l);
    }
    for (const PagoLocal& p : _pagos)
        colPagos->addWidget(filaPago(p, pagos));
    ponerEnColumna(col, pagos, ListRow::kSangria);
    col->addStretch(1);
    return pagina;
}

// The floating button's position depends on the screen size, so every resize places it again.
void CreditoScreen::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    _colocarBoton();
}

void CreditoScreen::_colocarBoton() {
    // Width is the screen width less two `Space::l` margins, capped at 420 and never below zero.
    // The button is centred horizontally, `Space::l` above the bottom edge, and raised over the
    // scroll area.
    const int ancho = qMin(width() - 2 * Space::l, 420);
    _botonPago->setFixedWidth(qMax(0, ancho));
    _botonPago->adjustSize();
    _botonPago->move((width() - _botonPago->width()) / 2, height() - _botonPago->height() - Space::l);
    _botonPago->raise();
}

QCoro::Task<> CreditoScreen::_registrarPago() {
    if (!_credito)
        co_return;
    QPointer<CreditoScreen> self(this);
    try {
        // Only an explicit true from the sheet reloads; an empty result or false leaves the screen
        // as it is.
        const std::optional<bool> hecho = co_await showModalFor<bool>(this, new PagoSheet(*_credito));
        if (!self || !hecho || !*hecho)
            co_return;
        // The reload is awaited before the sync request, so the new payment is already listed when
        // syncing starts; `_load` handles its own store errors.
        co_await _load();
        if (!self)
            co_return;
        sincronizarDespues(*_services->sync);
    } catch (...) {
        if (self)
            showError(this, std::current_exception());
    }
}

QCoro::Task<> CreditoScreen::_renovar() {
    if (!_credito)
        co_return;
    QPointer<CreditoScreen> self(this);
    // Without a navigator there is nowhere to push the renewal screen, so nothing happens.
    Navigator* nav = navigator();
    if (!nav)
        co_return;
    try {
        // Passing this credit's id as the third argument makes `PrestarScreen` a renewal. This
        // screen closes only when that screen returns true, and only if it still exists.
        const std::optional<bool> renovado = co_await nav->pushFor<bool>(
            new PrestarScreen(q(_credito->clienteId), q(_credito->nombre), q(_credito->id)));
        if (self && renovado && *renovado)
            cerrar();
    } catch (...) {
        if (self)
            showError(this, std::current_exception());
    }
}

} // namespace tamarel
