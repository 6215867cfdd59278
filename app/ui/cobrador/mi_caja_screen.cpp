/*
 * The collector's "Mi caja de hoy" screen reads the repository's estimated cash box and shows it
 * as a "Debería tener" card, a closing card and two lists: unsent movements kept on the phone, and
 * the movements the server sent. _construir makes every widget once. _load reads asynchronously,
 * keeping the last good read in _caja and any error in _fallo, and _mostrar then sets the texts
 * and visibilities from those two members alone. A load runs at construction, on each
 * SyncService::changed, on "Reintentar" and after the expense sheet closes, and emits cargado when
 * it ends unless the screen was destroyed meanwhile. One MovimientosCaja model per list builds its
 * rows only when they are asked for.
 */
#include "ui/cobrador/mi_caja_screen.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcorofuture.h>

#include "data/store/repository.h"
#include "data/sync/sync_service.h"
#include "domain/checked_math.h"
#include "montos_servidor.h"
#include "services.h"
#include "ui/ancho_lectura.h"
#include "ui/cobrador/gasto_sheet.h"
#include "ui/cobrador/iconos_cobro.h"
#include "ui/cobrador/tirar_para_sincronizar.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/desglose.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/lista.h"
#include "ui/kit/messages.h"
#include "ui/kit/overlays.h"
#include "ui/kit/pagina_desplazable.h"
#include "ui/kit/widgets.h"

namespace tamarel {

namespace {

// Sizes passed to the figure's font, to the "Incluye" line's font, to the closing card's icon and
// to the waiting spinner.
constexpr int kCifra = 28;
constexpr int kLinea = 12;
constexpr int kIconoTarjeta = 24;
constexpr int kEspera = 40;

// fromStdString reads the bytes as UTF-8, so names with accents coming from the store stay whole.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Lets callers test whether a field is present without throwing: anything that is not an object,
// or has no such key, gives nullptr.
const Json* campo(const Json& objeto, const char* clave) {
    if (!objeto.is_object())
        return nullptr;
    auto it = objeto.find(clave);
    return it == objeto.end() ? nullptr : &*it;
}

// Plain text so that figures and server text are never read as rich text; the tone matches the
// primary card these labels sit on.
QLabel* conFuente(const QString& texto, const QFont& fuente, QWidget* owner) {
    auto* l = new QLabel(texto, owner);
    l->setTextFormat(Qt::PlainText);
    l->setFont(fuente);
    setTone(l, Tone::OnPrimaryContainer);
    return l;
}

// A heading over a list, in the pages' one heading style, at the column's edge as the rows' insides.
QLabel* encabezado(const QString& texto, QWidget* owner) {
    auto* l = makeLabel(texto, TextStyle::TitleMedium, Tone::Normal, owner);
    l->setContentsMargins(0, Space::s, 0, 0);
    return l;
}

} // namespace

// The movements of one list (unsent or the server's), their rows made when they are painted.
class MovimientosCaja : public QAbstractListModel {
public:
    struct Movimiento {
        QString etiqueta;
        std::int64_t monto = 0;
    };

    // pendientes only chooses the row icon: an upload cloud for unsent entries, a check for the
    // server's.
    MovimientosCaja(bool pendientes, QObject* parent) : QAbstractListModel(parent), _pendientes(pendientes) {}

    // Always a full reset: a view drops every row and asks again, so no per-row change signals are
    // needed.
    void poner(std::vector<Movimiento> filas) {
        beginResetModel();
        _filas = std::move(filas);
        endResetModel();
    }

    // A flat list: any valid parent has no children.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(_filas.size());
    }

    // A row past the end gives an empty QVariant rather than indexing out of the vector.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= int(_filas.size()))
            return {};
        const Movimiento& m = _filas[std::size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return m.etiqueta;
        case RolLista::clave:
            // The key is the row's position, so a new list reuses keys by position, not by
            // movement.
            return QString::number(index.row());
        case RolLista::lineas:
            // No subtitle lines and no action: these rows only display.
            return 0;
        case RolLista::actua:
            return false;
        case RolLista::fila:
            return QVariant::fromValue(fila(m));
        case Qt::AccessibleTextRole:
            // The accessible text joins the label and the signed amount, the same value the row
            // shows.
            return m.etiqueta + QStringLiteral(", ") + fila(m).valor;
        default:
            return {};
        }
    }

private:
    FilaLista fila(const Movimiento& m) const {
        FilaLista f;
        f.inicio = FilaLista::Inicio::icono;
        f.icono = _pendientes ? GlyphCobro::cloudUpload : Glyph::check;
        f.titulo = m.etiqueta;
        f.valor = MiCajaScreen::montoMovimiento(m.monto);
        // Zero and negative amounts both take the Error tone, matching montoMovimiento's minus
        // branch.
        f.tonoValor = m.monto >= 1 ? Tone::Primary : Tone::Error;
        return f;
    }

    bool _pendientes;
    std::vector<Movimiento> _filas;
};

// A linear search over six pairs; an unknown type, or the empty string a movement without a string
// "tipo" gets, falls through to "Ajuste".
QString MiCajaScreen::nombreMovimiento(const QString& tipo) {
    static const std::vector<std::pair<QString, QString>> nombres{
        {QStringLiteral("base"), QStringLiteral("Base recibida")},
        {QStringLiteral("desembolso"), QStringLiteral("Préstamo entregado")},
        {QStringLiteral("cobro"), QStringLiteral("Cobro en efectivo")},
        {QStringLiteral("gasto"), QStringLiteral("Gasto")},
        {QStringLiteral("entrega"), QStringLiteral("Entregado al dueño")},
        {QStringLiteral("anulacion"), QStringLiteral("Anulación")}};
    for (const auto& [clave, nombre] : nombres)
        if (clave == tipo)
            return nombre;
    return QStringLiteral("Ajuste");
}

// Only amounts of at least 1 get "+"; zero and below get U+2212 and the absolute formatting, so
// -5000 is shown as the minus sign followed by pesosAbsolutos(-5000), and 0 is shown with a minus
// too.
QString MiCajaScreen::montoMovimiento(std::int64_t monto) {
    if (monto >= 1)
        return QStringLiteral("+") + pesos(monto);
    return QStringLiteral("\u2212") + pesosAbsolutos(monto);
}

// Zero gives an empty string, which _mostrar uses to hide the line. The sign says which way the
// unsent money went: 12000 gives "Incluye " + pesosAbsolutos(12000) + " cobrados sin sincronizar",
// and -12000 gives the same amount with " gastados/prestados".
QString MiCajaScreen::lineaPendiente(std::int64_t pendiente) {
    if (pendiente == 0)
        return {};
    return QStringLiteral("Incluye ") + pesosAbsolutos(pendiente) +
           (pendiente > 0 ? QStringLiteral(" cobrados") : QStringLiteral(" gastados/prestados")) +
           QStringLiteral(" sin sincronizar");
}

// Without a server balance it asks for a sync. Otherwise it adds the unsent amount through
// money::add: saldoFinal 100000 with pendiente -20000 shows pesos(80000). A sum that does not fit
// throws, which _load turns into a failure.
QString MiCajaScreen::deberiaTener(const CajaEstimada& caja) {
    if (!caja.saldoFinal)
        return QStringLiteral("Sincronice para ver");
    return pesos(money::add(*caja.saldoFinal, caja.pendiente));
}

// Delegates to the pull-to-sync helper.
bool MiCajaScreen::refrescando() const {
    return _tirar->refrescando();
}

// The order matters: the widgets must exist before the first _mostrar. With neither _caja nor
// _fallo set yet, that call shows only the spinner until _load finishes.
MiCajaScreen::MiCajaScreen(QWidget* parent) : Screen(parent), _services(Services::instance()) {
    setObjectName(QStringLiteral("miCajaScreen"));
    appBar()->setTitle(QStringLiteral("Mi caja de hoy"));
    _construir();
    connect(_services->sync.get(), &SyncService::changed, this, [this] { _load(); });
    _mostrar();
    _load();
}

void MiCajaScreen::_construir() {
    body()->setContentsMargins(0, 0, 0, 0);
    _scroll = new PaginaDesplazable(this);
    auto* interior = new QWidget;
    // Made around the content while it is empty, so that each widget is made in its place.
    QWidget* pagina = centrarContenido(interior);
    interior->setObjectName(QStringLiteral("scrollContent"));
    auto* col = new QVBoxLayout(interior);
    col->setContentsMargins(0, Space::m, 0, Space::l);
    col->setSpacing(Space::m);

    // The pull-to-sync helper watches the scroll area and the content, and its indicator sits at
    // the top of the column.
    _tirar = new TirarParaSincronizar(this, _scroll, interior, *_services->sync);
    col->addWidget(_tirar->indicador(), 0, Qt::AlignHCenter);

    // Until the first load: the spinner in the middle of the page, the rest hidden.
    _espera = new QWidget(interior);
    _espera->setObjectName(QStringLiteral("espera"));
    auto* e = new QVBoxLayout(_espera);
    e->addStretch(1);
    e->addWidget(new Spinner(kEspera, _espera), 0, Qt::AlignCenter);
    e->addStretch(1);
    // Stretch 1 lets the waiting area take the page's height, so the spinner between its two
    // stretches sits in the middle.
    col->addWidget(_espera, 1);

    _contenido = new QWidget(interior);
    _contenido->setObjectName(QStringLiteral("contenidoCaja"));
    auto* c = new QVBoxLayout(_contenido);
    // The side margins hold the list rows' own inset (see ponerEnColumna).
    c->setContentsMargins(Space::l, 0, Space::l, 0);
    c->setSpacing(Space::m);
    col->addWidget(_contenido);
    col->addStretch(0);

    // A read that failed: its error and "Reintentar", above what could still be read.
    _falla = new QWidget(_contenido);
    _falla->setObjectName(QStringLiteral("falla"));
    auto* fl = new QVBoxLayout(_falla);
    fl->setContentsMargins(Space::l, Space::l, Space::l, Space::l);
    fl->setSpacing(Space::l);
    _fallaTexto = makeLabel(QString(), TextStyle::BodyLarge, Tone::Normal, _falla);
    _fallaTexto->setObjectName(QStringLiteral("fallaTexto"));
    _fallaTexto->setAlignment(Qt::AlignCenter);
    _fallaTexto->setWordWrap(true);
    fl->addWidget(_fallaTexto);
    auto* reintentar = makeButton(QStringLiteral("Reintentar"), ButtonVariant::Outlined, _falla);
    reintentar->setObjectName(QStringLiteral("reintentar"));
    connect(reintentar, &QPushButton::clicked, this, [this] { _load(); });
    fl->addWidget(reintentar, 0, Qt::AlignHCenter);
    // Hidden until a read fails; _mostrar decides it on every load.
    _falla->setVisible(false);
    c->addWidget(_falla);

    auto* tarjeta = new QFrame(_contenido);
    _tarjeta = tarjeta;
    tarjeta->setObjectName(QStringLiteral("deberiaTener"));
    // These properties select the kit's style rules for a primary box; WA_StyledBackground lets
    // the style sheet paint the frame's background.
    tarjeta->setProperty("kitRole", QStringLiteral("box"));
    tarjeta->setProperty("variant", QStringLiteral("primary"));
    tarjeta->setAttribute(Qt::WA_StyledBackground);
    auto* t = new QVBoxLayout(tarjeta);
    t->setContentsMargins(Space::l, Space::l, Space::l, Space::l);
    t->setSpacing(Space::xs);
    t->addWidget(
        makeLabel(QStringLiteral("Debería tener"), TextStyle::BodyMedium, Tone::OnPrimaryContainer, tarjeta));
    _figura = conFuente(QString(), Theme::textFont(kCifra, QFont::DemiBold), tarjeta);
    _figura->setObjectName(QStringLiteral("figura"));
    t->addWidget(_figura);
    _incluye = conFuente(QString(), Theme::textFont(kLinea), tarjeta);
    _incluye->setObjectName(QStringLiteral("incluye"));
    _incluye->setWordWrap(true);
    t->addWidget(_incluye);
    c->addWidget(tarjeta);

    auto* cierre = new Card(Card::Variant::Outlined, _contenido);
    _tarjetaCierre = cierre;
    cierre->setObjectName(QStringLiteral("cierre"));
    auto* filaCierre = makeRow(Space::m);
    _iconoCierre = new IconView(Glyph::info, kIconoTarjeta, &ColorRoles::onSurfaceVariant, cierre);
    filaCierre->addWidget(_iconoCierre, 0, Qt::AlignTop);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(Space::xs);
    _cierreTitulo = makeLabel(QString(), TextStyle::TitleSmall, Tone::Normal, cierre);
    _cierreTitulo->setObjectName(QStringLiteral("cierreTitulo"));
    _cierreTitulo->setWordWrap(true);
    textos->addWidget(_cierreTitulo);
    _cierreTexto = makeLabel(QString(), TextStyle::BodyMedium, Tone::Muted, cierre);
    _cierreTexto->setObjectName(QStringLiteral("cierreTexto"));
    _cierreTexto->setWordWrap(true);
    textos->addWidget(_cierreTexto);
    filaCierre->addLayout(textos, 1);
    cierre->content()->addLayout(filaCierre);
    c->addWidget(cierre);

    auto* gasto = makeButton(GlyphCobro::receipt, QStringLiteral("Registrar gasto"), ButtonVariant::Outlined,
                             _contenido);
    gasto->setObjectName(QStringLiteral("registrarGasto"));
    connect(gasto, &QPushButton::clicked, this, [this] { _registrarGasto(); });
    c->addWidget(gasto);

    // Both lists take the height of their rows; the page scrolls them with the cards above.
    _encabezadoLocales = encabezado(QStringLiteral("En el celular, sin sincronizar"), _contenido);
    c->addWidget(_encabezadoLocales);
    _modeloLocales = new MovimientosCaja(true, this);
    _locales = new Lista(_contenido);
    _locales->setObjectName(QStringLiteral("locales"));
    _locales->setAjustarAlContenido(true);
    _locales->setModel(_modeloLocales);
    ponerEnColumna(c, _locales);

    _encabezadoMovimientos = encabezado(QStringLiteral("Movimientos de hoy"), _contenido);
    c->addWidget(_encabezadoMovimientos);
    _sinMovimientos = makeLabel(QStringLiteral("Sin movimientos sincronizados."), TextStyle::BodyMedium,
                                Tone::Muted, _contenido);
    _sinMovimientos->setObjectName(QStringLiteral("sinMovimientos"));
    c->addWidget(_sinMovimientos);
    _modeloMovimientos = new MovimientosCaja(false, this);
    _movimientos = new Lista(_contenido);
    _movimientos->setObjectName(QStringLiteral("movimientos"));
    _movimientos->setAjustarAlContenido(true);
    _movimientos->setModel(_modeloMovimientos);
    ponerEnColumna(c, _movimientos);

    // The page made around the still-empty content goes into the scroll area only now that it is
    // filled.
    _scroll->ponerPagina(pagina);
    body()->addWidget(_scroll);
}

// self watches the screen across the await: if the screen is destroyed while the read is pending,
// the coroutine returns without touching any member.
QCoro::Task<> MiCajaScreen::_load() {
    QPointer<MiCajaScreen> self(this);
    try {
        CajaEstimada caja = co_await _services->repo->cajaEstimada();
        if (!self)
            co_return;
        // A good read replaces the previous one and clears any earlier error.
        _caja = std::move(caja);
        _fallo.reset();
    } catch (...) {
        if (!self)
            co_return;
        // Never a spinner that stays: the error is offered again, over the last entries read.
        _fallo = errorText(std::current_exception());
    }
    // _mostrar can throw from money::add. It then runs again with _fallo set, which skips the
    // figure code that threw.
    try {
        _mostrar();
    } catch (...) {
        // A figure that does not fit is refused like a record that cannot be read.
        _fallo = errorText(std::current_exception());
        _mostrar();
    }
    // Emitted after a success and after a failure alike, so anyone waiting on a load always gets
    // the signal.
    emit cargado();
}

void MiCajaScreen::_mostrar() {
    // Nothing read yet and no error: only the spinner shows.
    const bool hayAlgo = _caja.has_value() || _fallo.has_value();
    _espera->setVisible(!hayAlgo);
    _contenido->setVisible(hayAlgo);
    if (!hayAlgo)
        return;
    // A failed read leaves the figures unknown; what the last read gave of the unsent entries stays.
    std::optional<QString> falla = _fallo;
    // A read that succeeded can still carry its own error for the day, shown the same way as a
    // failed read.
    if (!falla && _caja && _caja->fallaDia)
        falla = errorText(_caja->fallaDia);
    _falla->setVisible(falla.has_value());
    _fallaTexto->setText(falla.value_or(QString()));
    // On failure the cards and the server list are hidden rather than shown with stale figures.
    _tarjeta->setVisible(!falla);
    _tarjetaCierre->setVisible(!falla);
    _encabezadoMovimientos->setVisible(!falla);
    if (falla) {
        _sinMovimientos->setVisible(false);
        _movimientos->setVisible(false);
    }
    // No read has ever succeeded, so only the error can show; the local list has nothing to draw
    // from.
    if (!_caja) {
        _encabezadoLocales->setVisible(false);
        _locales->setVisible(false);
        return;
    }
    const CajaEstimada& caja = *_caja;
    // The figures are only set when there is no failure; on failure the labels keep older text but
    // stay hidden.
    if (!falla) {
        _figura->setText(deberiaTener(caja));
        const QString incluye = lineaPendiente(caja.pendiente);
        _incluye->setText(incluye);
        _incluye->setVisible(!incluye.isEmpty());
        _mostrarCierre(caja);
    }

    std::vector<MovimientosCaja::Movimiento> locales;
    locales.reserve(caja.movimientosLocales.size());
    for (const auto& [etiqueta, monto] : caja.movimientosLocales)
        locales.push_back({q(etiqueta), monto});
    _modeloLocales->poner(std::move(locales));
    // The heading and the list hide together when nothing is waiting to be sent.
    _encabezadoLocales->setVisible(!caja.movimientosLocales.empty());
    _locales->setVisible(!caja.movimientosLocales.empty());

    // Every movement as the server sent it; one whose amount is not a whole number of pesos is
    // left out alone, never shown as another figure.
    std::vector<MovimientosCaja::Movimiento> servidor;
    servidor.reserve(caja.movimientos.size());
    for (const Json& m : caja.movimientos) {
        const Json* tipo = campo(m, "tipo");
        const Json* monto = campo(m, "monto");
        const auto exacto = monto ? montoExacto(*monto) : std::nullopt;
        // A missing or inexact "monto" skips that one movement; the rest of the list still shows.
        if (!exacto)
            continue;
        servidor.push_back(
            {nombreMovimiento(tipo && tipo->is_string() ? q(tipo->get<std::string>()) : QString()), *exacto});
    }
    const bool vacia = servidor.empty();
    _modeloMovimientos->poner(std::move(servidor));
    // On failure the earlier branch already hid this list, so its visibility is left as it is.
    if (!falla) {
        _sinMovimientos->setVisible(vacia);
        _movimientos->setVisible(!vacia);
    }
}

void MiCajaScreen::_mostrarCierre(const CajaEstimada& caja) {
    // The icon tells apart a day whose box is already closed from one still open.
    _iconoCierre->setGlyph(caja.cierre ? GlyphCobro::lockClock : Glyph::info);
    // With no closing yet, the card explains who closes the box instead.
    if (!caja.cierre) {
        _cierreTitulo->setText(QStringLiteral("El dueño cierra la caja"));
        _cierreTexto->setText(
            QStringLiteral("Al final del día, entregue el efectivo al dueño: él cuenta y cierra su caja."));
        return;
    }
    // The repository gives a closing only when its three amounts are whole pesos.
    const Json& c = *caja.cierre;
    _cierreTitulo->setText(QStringLiteral("Caja cerrada: ") +
                           resultadoCierre(montoDe(c, "diferencia"), true).toLower());
    _cierreTexto->setText(QStringLiteral("Debía tener ") + pesos(montoDe(c, "esperado")) +
                          QStringLiteral(" · contó ") + pesos(montoDe(c, "contado")));
}

// The screen reloads after the sheet closes whatever the user did in it, so a saved expense shows
// at once. An error is only shown if the screen still exists.
QCoro::Task<> MiCajaScreen::_registrarGasto() {
    QPointer<MiCajaScreen> self(this);
    try {
        co_await showModal(this, new GastoSheet);
        if (self)
            co_await _load();
    } catch (...) {
        if (self)
            showError(this, std::current_exception());
    }
}

} // namespace tamarel
