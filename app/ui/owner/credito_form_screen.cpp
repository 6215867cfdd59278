/*
 * Builds the owner's form to create a credit for a client, or to edit an existing one, with a live
 * preview computed by the server. Each field writes its value into a member and calls _cambio,
 * which repaints at once and restarts a single-shot timer. When the timer fires, simular posts the
 * terms built by terminosDe and stores the reply together with the exact terms it answered. The
 * main button, crear and guardarCambios act only while the current terms still equal those stored
 * terms. A confirmation dialog then shows the preview's figures before the body is posted, and
 * _ocupado blocks a second submission meanwhile. The rate travels as an integer in hundredths of a
 * percent, read from the text as an exact decimal.
 */
#include "ui/owner/credito_form_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "data/api/ruta_api.h"
#include "domain/checked_math.h"
#include "montos_servidor.h"
#include "services.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/campo_opciones.h"
#include "ui/kit/fecha_cajas.h"
#include "ui/kit/format.h"
#include "ui/kit/hoy.h"
#include "ui/kit/messages.h"
#include "ui/kit/overlays.h"
#include "ui/kit/pagina_desplazable.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/owner/owner_comun.h"

namespace tamarel {

using owner::comoTexto;
using owner::entero;
using owner::texto;

namespace {

using Json = CreditoFormScreen::Json;

constexpr int kAnchoDerecha = 380;
constexpr int kAltoCuotas = 220;
constexpr int kCeldaNumero = 36;
constexpr int kAltoBoton = 48;
constexpr int kCifra = 28;
// Any percentage above this is far beyond a valid rate; it is sent as this, never converted wrapped.
constexpr std::int64_t kTopeEntero = 10000000;

// Messages drawn on the preview card. The first is used when no terms can be built and no field
// reports its own problem. The second is used when a capital difference cannot be computed. The
// third is used when the remaining debt cannot be computed.
const char* const kIncompleto = "Complete capital, tasa, cuotas y días de cobro.";
const char* const kDiferenciaGrande = "La diferencia con el capital anterior es demasiado grande.";
const char* const kCifraGrande = "La cifra es demasiado grande.";

// One lending method. valor is the key sent as "metodo" and offered by the segmented chooser.
// segmento is the chooser's text. etiqueta and sufijo label the rate field, and explicacion is the
// paragraph shown under the chooser.
struct Metodo {
    const char* valor;
    const char* segmento;
    const char* etiqueta;
    const char* sufijo;
    const char* explicacion;
};
constexpr Metodo kMetodos[] = {
    {"flat", "Interés fijo", "Tasa", "%",
     "La tasa es el interés total del crédito (ej.: 20% sobre 100.000 = 120.000)."},
    {"declining", "Sobre saldo", "Tasa", "%",
     "La tasa es por cada periodo de pago, sobre lo que se debe (cuota fija)."},
    {"quieto", "Quieto", "Interés mensual", "% al mes",
     "Préstamo quieto: el cliente paga solo el interés cada mes y devuelve el capital cuando quiera. "
     "Los abonos a capital bajan el interés desde el mes siguiente."},
};

// Linear lookup by key, used only for the texts shown in _refrescar.
const Metodo& metodoDe(const QString& valor) {
    for (const Metodo& m : kMetodos)
        if (valor == QLatin1String(m.valor))
            return m;
    // Any unknown key falls back to the last entry, so the quieto texts are shown for it.
    return kMetodos[2];
}

// Frequency keys sent as "frecuencia", each paired with its label. A loaded credit whose frequency
// is not in this list gets its own item in _columnaFormulario.
constexpr std::pair<const char*, const char*> kFrecuencias[] = {{"daily", "Diaria"},
                                                                {"weekly", "Semanal"},
                                                                {"biweekly", "Quincenal (cada 15 días)"},
                                                                {"monthly", "Mensual"}};
// Rounding units sent as "unidadRedondeo", paired with their labels. A loaded credit's unit that
// is not listed is appended by _ponerUnidades.
constexpr std::pair<std::int64_t, const char*> kUnidades[] = {
    {1, "Sin redondeo"}, {100, "$ 100"}, {500, "$ 500"}, {1000, "$ 1.000"}};
// Day letters for the chips. Chip d, counted from 1 to 7, shows kDias[d - 1], and the number d is
// what goes into diasCobro.
constexpr const char* kDias[] = {"L", "M", "X", "J", "V", "S", "D"};

// Builds a text filter that drops every character not in permitidos instead of refusing the whole
// text. For example, "12a,5" filtered with "0123456789.," becomes "12,5".
FiltroTexto soloCaracteres(QString permitidos) {
    return [permitidos](const QString& t) {
        QString out;
        for (QChar c : t)
            if (permitidos.contains(c))
                out += c;
        return out;
    };
}

QLabel* parrafo(const QString& t, QWidget* parent, TextStyle style = TextStyle::BodyMedium,
                Tone tone = Tone::Normal) {
    auto* l = makeLabel(t, style, tone, parent);
    l->setWordWrap(true);
    return l;
}

// Keeps only the first ten characters, the calendar-date part of an ISO-style value, before
// formatting it short.
QString fechaDe(const Json& j, const char* key) {
    return fechaCorta(comoTexto(j, key).left(10));
}

// Tells the quieto family from the instalment family by the "metodo" of a terms object.
bool familiaQuieto(const Json& terminos) {
    return owner::texto(terminos, "metodo") == QStringLiteral("quieto");
}

// Name of the record passed to montoDe with every preview figure.
const char* const kSimulacion = "simulación";

// The preview is the card's one record: a figure of it that cannot be read refuses it whole, with
// the card's error, so the card and the confirmations never show a figure the server did not send.
void revisarPreview(const Json& p, bool quieto) {
    // A quieto preview carries only the monthly interest. Instalment previews carry totals, the
    // instalment values and one amount per instalment.
    if (quieto) {
        montoDe(p, "interesMensual", kSimulacion);
        return;
    }
    for (const char* clave : {"total", "interesTotal", "cuotaValor", "ultimaCuotaValor"})
        montoDe(p, clave, kSimulacion);
    for (const Json& c : owner::lista(p, "cuotas"))
        montoDe(c, "amount", kSimulacion);
}

} // namespace

// Turns the typed rate into hundredths of a percent. A comma is accepted as the decimal point, and
// at most one point may appear. For example, "12,345" splits into "12" and "345". That gives 1200
// + 30 + 4 = 1234, and the third digit 5 rounds it up to 1235. Digits past the third are ignored.
// Empty text, a lone ".", a sign or a second point all give none. ".5" reads as 50, and "5." reads
// as 500.
std::optional<std::int64_t> CreditoFormScreen::tasaBps(const QString& textoTasa) {
    QString t = textoTasa.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    // Read as an exact decimal: the binary form of 12.345 is below 12.345 and would round down.
    const qsizetype punto = t.indexOf(QLatin1Char('.'));
    const QString entera = punto < 0 ? t : t.left(punto);
    const QString fraccion = punto < 0 ? QString() : t.mid(punto + 1);
    if (entera.isEmpty() && fraccion.isEmpty())
        return std::nullopt;
    for (const QString& parte : {entera, fraccion})
        for (QChar c : parte)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
    std::int64_t unidades = 0;
    // The cap is checked after every digit, so unidades never exceeds ten times kTopeEntero plus 9
    // before the check. The multiplication by 100 below therefore stays within range.
    for (QChar c : entera) {
        unidades = unidades * 10 + (c.unicode() - '0');
        if (unidades > kTopeEntero)
            return kTopeEntero * 100;
    }
    std::int64_t bps = unidades * 100;
    for (int i = 0; i < 2 && i < fraccion.size(); ++i)
        bps += (fraccion[i].unicode() - '0') * (i == 0 ? 10 : 1);
    // Rounds half up on the third decimal only. For example, "0.004" gives 0 and "0.005" gives 1.
    if (fraccion.size() > 2 && fraccion[2] >= QLatin1Char('5'))
        ++bps;
    return bps;
}

// Inverse of tasaBps for display, always with "." as the point. For example, 2000 gives "20", 1235
// gives "12.35", 5 gives "0.05" and -150 gives "-1.50". The output reads back through tasaBps to
// the same value when it is not negative.
QString CreditoFormScreen::textoTasa(std::int64_t bps) {
    const QString signo = bps < 0 ? QStringLiteral("-") : QString();
    // The magnitude in unsigned arithmetic: the most negative rate has no positive counterpart.
    const std::uint64_t a = bps < 0 ? 0 - static_cast<std::uint64_t>(bps) : static_cast<std::uint64_t>(bps);
    if (a % 100 == 0)
        return signo + QString::number(a / 100);
    // The remainder is padded to two digits, so 5 becomes "05" and not "5".
    return signo + QString::number(a / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(static_cast<int>(a % 100), 2, 10, QLatin1Char('0'));
}

// New capital minus old capital through money::sub. Any std::exception that money::sub throws
// becomes none, which the callers show as kDiferenciaGrande.
std::optional<std::int64_t> CreditoFormScreen::diferenciaCapital(std::int64_t nuevo, std::int64_t anterior) {
    try {
        return money::sub(nuevo, anterior);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

// The size of a change of capital, none when it does not fit.
std::optional<std::int64_t> magnitudDe(std::optional<std::int64_t> d) {
    if (!d || *d >= 0)
        return d;
    // The magnitude of a negative change is computed as 0 minus d with the same checked
    // subtraction, so a failure there also yields none.
    return CreditoFormScreen::diferenciaCapital(0, *d);
}

} // namespace

// Text for the cash row while editing. A positive difference asks to take the extra from the cash
// box, and a negative one asks to return it. A difference of 0 would read as "menos", so
// _refrescar calls this only when the difference is not 0.
QString CreditoFormScreen::textoFilaCaja(std::optional<std::int64_t> d) {
    const std::optional<std::int64_t> m = magnitudDe(d);
    if (!m)
        return QString::fromUtf8(kDiferenciaGrande);
    return *d > 0 ? QStringLiteral("Se entregaron ") + pesos(*m) + QStringLiteral(" más: sacarlos de la caja")
                  : QStringLiteral("Se entregaron ") + pesos(*m) +
                        QStringLiteral(" menos: devolverlos a la caja");
}

// Same choice as textoFilaCaja, worded for the save confirmation. guardarCambios adds it only when
// the difference is not 0 and the cash box is to move.
QString CreditoFormScreen::textoCajaConfirmacion(std::optional<std::int64_t> d) {
    const std::optional<std::int64_t> m = magnitudDe(d);
    if (!m)
        return QString::fromUtf8(kDiferenciaGrande);
    return *d > 0 ? QStringLiteral("Salen ") + pesos(*m) +
                        QStringLiteral(" más de la caja de quien entregó el préstamo.")
                  : QStringLiteral("Vuelven ") + pesos(*m) +
                        QStringLiteral(" a la caja de quien entregó el préstamo.");
}

// What would remain owed after the payments already made, never below 0. For example, a total of
// 120000 with 130000 paid gives 0. A total of 120000 with 20000 paid gives 100000.
std::optional<std::int64_t> CreditoFormScreen::quedariaDebiendo(std::int64_t total, std::int64_t pagado) {
    try {
        return std::max<std::int64_t>(0, money::sub(total, pagado));
    } catch (const std::exception&) {
        // Below the range it is below 0, so nothing is left to pay.
        if (total < pagado)
            return 0;
        return std::nullopt;
    }
}

// Builds the terms object that is simulated, created or edited, or none when the fields cannot
// make one. The capital must be positive and the rate readable. Quieto terms carry only capital,
// method, rate, rounding unit and start date. Other methods also need a count of instalments and
// at least one collection day. Keys are always added in this order, so two builds from equal
// fields compare equal as ordered JSON.
std::optional<Json> CreditoFormScreen::terminosDe(const Campos& c) {
    const std::int64_t capital = parsePesos(c.capital);
    const std::optional<std::int64_t> tasa = tasaBps(c.tasa);
    if (capital <= 0 || !tasa)
        return std::nullopt;
    Json t = Json::object();
    t["capital"] = capital;
    t["metodo"] = c.metodo.toStdString();
    t["tasaBps"] = *tasa;
    if (c.metodo == QLatin1String("quieto")) {
        t["unidadRedondeo"] = c.unidad;
        t["fechaInicio"] = c.fecha.toStdString();
        return t;
    }
    const std::optional<std::int64_t> n = leerEntero(c.cuotas);
    // A missing count, a count of 0 or less, or a count past int range becomes 0, which the next
    // check refuses.
    const int cuotas = n && *n > 0 && *n <= std::numeric_limits<int>::max() ? static_cast<int>(*n) : 0;
    if (cuotas <= 0 || c.dias.empty())
        return std::nullopt;
    t["cuotas"] = cuotas;
    t["frecuencia"] = c.frecuencia.toStdString();
    Json dias = Json::array();
    for (int d : c.dias) // a std::set is already ascending
        dias.push_back(d);
    t["diasCobro"] = dias;
    t["saltaFestivos"] = c.saltaFestivos;
    t["unidadRedondeo"] = c.unidad;
    t["fechaInicio"] = c.fecha.toStdString();
    return t;
}

// Member state must be final before _construir, because the widgets are created from it. The first
// simulation starts right away, without waiting for the timer.
CreditoFormScreen::CreditoFormScreen(Json cliente, std::optional<Json> credito, QWidget* parent)
    : Screen(parent), _cliente(std::move(cliente)), _credito(std::move(credito)), _idNuevo(owner::nuevoId()) {
    setObjectName(QStringLiteral("creditoForm"));
    // Today's date is set first, so a credit's fecha_inicio replaces it and a credit without one
    // keeps today.
    _fecha = isoDeFecha(hoyBogota());
    if (_credito)
        _llenarDesdeCredito();
    // The signed-in user is the default giver of the money until someone is picked in the users
    // field.
    if (Services* s = Services::instance(); s && s->usuario)
        _desembolsa = s->usuario->id;
    // Debounce timer: _cambio restarts it on every edit, so a burst of typing yields one
    // simulation after kEsperaMs of quiet.
    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    _timer->setInterval(kEsperaMs);
    connect(_timer, &QTimer::timeout, this, [this] { ejecutar(this, simular()); });
    _construir();
    ejecutar(this, _cargarUsuarios());
    ejecutar(this, simular());
}

CreditoFormScreen::~CreditoFormScreen() {
    _timer->stop();
}

// Copies the stored credit's snake_case keys into the form's members. Missing keys keep the
// defaults, so holidays are skipped by default and the rounding unit is 1. The days are replaced
// only when dias_cobro is an array, and its entries that are not integers are skipped. Capital,
// rate and instalment count are read later, when their fields are built.
void CreditoFormScreen::_llenarDesdeCredito() {
    const Json& k = *_credito;
    if (auto m = texto(k, "metodo"))
        _metodo = *m;
    if (auto f = texto(k, "frecuencia"))
        _frecuencia = *f;
    if (k.contains("dias_cobro") && k["dias_cobro"].is_array()) {
        _dias.clear();
        for (const Json& d : k["dias_cobro"])
            if (d.is_number_integer())
                _dias.insert(d.get<int>());
    }
    _festivos = owner::booleano(k, "salta_festivos").value_or(true);
    _unidad = entero(k, "unidad_redondeo").value_or(1);
    if (auto f = texto(k, "fecha_inicio"))
        _fecha = f->left(10);
}

// The credit statement's totalPaid. It is 0 with no credit, no statement or no readable value.
std::int64_t CreditoFormScreen::pagado() const {
    if (!_credito || !_credito->is_object() || !_credito->contains("estadoCuenta"))
        return 0;
    return entero((*_credito)["estadoCuenta"], "totalPaid").value_or(0);
}

// Snapshot of the widgets' texts and the members, the only input that terminosDe reads.
CreditoFormScreen::Campos CreditoFormScreen::campos() const {
    Campos c;
    c.capital = _capital->text();
    c.tasa = _tasa->text();
    c.cuotas = _cuotas->text();
    c.metodo = _metodo;
    c.frecuencia = _frecuencia;
    c.dias = _dias;
    c.saltaFestivos = _festivos;
    c.unidad = _unidad;
    c.fecha = _fecha;
    return c;
}

// The kit's validity check on the form's fields comes first. A field that refuses its text gives
// no terms, even if the text would parse.
std::optional<Json> CreditoFormScreen::terminos() const {
    if (!camposValidos(this))
        return std::nullopt;
    return terminosDe(campos());
}

// True only when a preview exists and it answered exactly the current terms. The main button,
// crear and guardarCambios all depend on it.
bool CreditoFormScreen::previewAlDia() const {
    return _preview && _previewTerminos && terminos() == _previewTerminos;
}

// True while an edit's simulation is still waiting for its pause to end.
bool CreditoFormScreen::simulacionPendiente() const {
    return _timer->isActive();
}

// Lays out two scrolling columns: the form on the left and a fixed-width right column. The preview
// card and the button start after the form, and _aplicarAncho then moves them to the column that
// the width calls for.
void CreditoFormScreen::_construir() {
    appBar()->setTitle(_credito
                           ? QStringLiteral("Editar crédito")
                           : QStringLiteral("Crédito para ") + acotarTexto(comoTexto(_cliente, "nombre")));
    auto* fila = new QHBoxLayout;
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    // Each column's page goes into its scroll area once the area has its place, so that the
    // form's widgets are styled once, where they stay.
    auto columna = [this](QVBoxLayout*& col, QWidget*& pagina) {
        auto* area = new PaginaDesplazable(this);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pagina = new QWidget;
        pagina->setObjectName(QStringLiteral("scrollContent"));
        col = makeColumn(pagina, Space::m);
        col->setContentsMargins(Space::l, Space::l, Space::l, Space::l);
        return area;
    };
    QWidget* paginaIzq = nullptr;
    QWidget* paginaDer = nullptr;
    auto* izq = columna(_colIzq, paginaIzq);
    auto* der = columna(_colDer, paginaDer);
    _scrollIzq = izq;
    _scrollDer = der;
    // The right column is the card's width plus the page margins on both sides and a small gap.
    _scrollDer->setFixedWidth(kAnchoDerecha + 2 * Space::l + Space::s);
    fila->addWidget(_scrollIzq, 1);
    fila->addWidget(_scrollDer);
    body()->addLayout(fila, 1);

    _formulario = _columnaFormulario();
    _colIzq->addWidget(_formulario);

    _tarjeta = new Card(Card::Variant::Filled);
    _tarjeta->setObjectName(QStringLiteral("preview"));
    _tarjetaCol = _tarjeta->content();
    _boton = makeButton(_credito ? QStringLiteral("Guardar cambios") : QStringLiteral("Crear crédito"),
                        ButtonVariant::Filled);
    _boton->setObjectName(QStringLiteral("principal"));
    _boton->setMinimumHeight(kAltoBoton);
    _boton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The same button creates a credit or saves an edit, depending on whether a credit was given
    // to the screen.
    connect(_boton, &QPushButton::clicked, this,
            [this] { ejecutar(this, _credito ? guardarCambios() : crear()); });
    _colIzq->addWidget(_tarjeta);
    _colIzq->addWidget(_boton);
    _colIzq->addStretch();
    _colDer->addStretch();
    _dosColumnas = true; // so that the first call lays out the narrow form
    _aplicarAncho();
    // Changes in field validity also go through _cambio, so they repaint and simulate again like
    // edits do.
    alCambiarValidez(this, [this] { _cambio(); });
    _refrescar();
    izq->ponerPagina(paginaIzq);
    der->ponerPagina(paginaDer);
}

// Builds the form column. Every control that changes the terms stores its value and calls _cambio.
// The cash box checkbox and the giver field only repaint, because they do not change the terms.
QWidget* CreditoFormScreen::_columnaFormulario() {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(Space::m);

    _capital = new PesosField(QStringLiteral("Monto a prestar"), false, w);
    _capital->setObjectName(QStringLiteral("capital"));
    // A new credit starts at 100000. An edit shows the stored capital, or 0 when the credit lacks
    // it.
    _capital->setText(pesosCampo(_credito ? entero(*_credito, "capital").value_or(0) : 100000));
    col->addWidget(_capital);

    // The cash row exists only when editing. Elsewhere _filaCaja stays null, and _refrescar checks
    // for that.
    if (_credito) {
        _filaCaja = new QWidget(w);
        _filaCaja->setObjectName(QStringLiteral("filaCaja"));
        auto* filaCaja = new QHBoxLayout(_filaCaja);
        filaCaja->setContentsMargins(0, 0, 0, 0);
        filaCaja->setSpacing(Space::s);
        _checkCaja = new QCheckBox(_filaCaja);
        _checkCaja->setObjectName(QStringLiteral("moverCaja"));
        _checkCaja->setChecked(_moverCaja);
        filaCaja->addWidget(_checkCaja, 0, Qt::AlignTop);
        auto* textos = new QVBoxLayout;
        textos->setSpacing(Space::xs);
        _tituloCaja = parrafo(QString(), _filaCaja);
        _tituloCaja->setObjectName(QStringLiteral("tituloCaja"));
        textos->addWidget(_tituloCaja);
        textos->addWidget(
            parrafo(QStringLiteral("Desmárquelo si el dinero entregado no cambió (solo se escribió mal)."),
                    _filaCaja, TextStyle::BodySmall, Tone::Muted));
        filaCaja->addLayout(textos, 1);
        // Only the edit body's moverCaja depends on this, so no new simulation is needed.
        connect(_checkCaja, &QCheckBox::toggled, this, [this](bool on) {
            _moverCaja = on;
            _refrescar();
        });
        col->addWidget(_filaCaja);
    }

    _fechaCampo = new FechaCampo(_fecha, QStringLiteral("Fecha del préstamo"), w);
    _fechaCampo->setObjectName(QStringLiteral("fecha"));
    connect(_fechaCampo, &FechaCampo::changed, this, [this](const QString& f) {
        _fecha = f;
        _cambio();
    });
    col->addWidget(_fechaCampo, 0, Qt::AlignLeft);

    _metodos = new SegmentedChoice(w);
    _metodos->setObjectName(QStringLiteral("metodo"));
    for (const Metodo& m : kMetodos)
        _metodos->addOption(QString::fromLatin1(m.valor), QString::fromUtf8(m.segmento));
    _metodos->setSelected(_metodo);
    connect(_metodos, &SegmentedChoice::chosen, this, [this](const QVariant& v) {
        _metodo = v.toString();
        _cambio();
    });
    col->addWidget(_metodos, 0, Qt::AlignLeft);
    _explicacion = parrafo(QString(), w, TextStyle::BodySmall, Tone::Muted);
    _explicacion->setObjectName(QStringLiteral("explicacion"));
    col->addWidget(_explicacion);

    auto* filaTasa = new QHBoxLayout;
    filaTasa->setSpacing(Space::m);
    _tasa = new TextField(QString(), w);
    _tasa->setObjectName(QStringLiteral("tasa"));
    _tasa->setFilters({soloCaracteres(QStringLiteral("0123456789.,"))});
    _tasa->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // An edit shows the stored tasa_bps through textoTasa, so 2000 appears as "20".
    _tasa->setText(_credito ? textoTasa(entero(*_credito, "tasa_bps").value_or(0)) : QStringLiteral("20"));
    filaTasa->addWidget(_tasa, 1);
    _cuotas = new TextField(QStringLiteral("Número de cuotas"), w);
    _cuotas->setObjectName(QStringLiteral("cuotas"));
    _cuotas->setFilters({soloCaracteres(QStringLiteral("0123456789"))});
    _cuotas->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    const std::optional<std::int64_t> numCuotas = _credito ? entero(*_credito, "num_cuotas") : std::nullopt;
    _cuotas->setText(numCuotas ? QString::number(*numCuotas) : QStringLiteral("24"));
    filaTasa->addWidget(_cuotas, 1);
    col->addLayout(filaTasa);

    _bloquePlan = new QWidget(w);
    auto* plan = new QVBoxLayout(_bloquePlan);
    plan->setContentsMargins(0, 0, 0, 0);
    plan->setSpacing(Space::s);
    _frecuencias = new CampoOpciones(QStringLiteral("Frecuencia"), _bloquePlan);
    _frecuencias->setObjectName(QStringLiteral("frecuencia"));
    for (const auto& [valor, etiqueta] : kFrecuencias)
        _frecuencias->addItem(QString::fromUtf8(etiqueta), QString::fromLatin1(valor));
    // A frequency from the credit that is not offered is appended with its raw key as the label.
    // It stays selected and is sent unchanged.
    if (_frecuencias->findData(_frecuencia) < 0)
        _frecuencias->addItem(acotarTexto(_frecuencia), _frecuencia);
    _frecuencias->setCurrentIndex(_frecuencias->findData(_frecuencia));
    connect(_frecuencias, &QComboBox::activated, this, [this](int i) {
        _frecuencia = _frecuencias->itemData(i).toString();
        _cambio();
    });
    plan->addWidget(_frecuencias);
    plan->addWidget(
        makeLabel(QStringLiteral("Días de cobro"), TextStyle::LabelLarge, Tone::Muted, _bloquePlan));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(Space::xs);
    for (int d = 1; d <= 7; ++d) {
        auto* chip = new Chip(QString::fromLatin1(kDias[d - 1]), _bloquePlan);
        chip->setObjectName(QStringLiteral("dia-%1").arg(d));
        chip->setChecked(_dias.count(d) > 0);
        // The days are a std::set, so toggling keeps them unique and in ascending order for
        // diasCobro.
        connect(chip, &QPushButton::toggled, this, [this, d](bool on) {
            if (on)
                _dias.insert(d);
            else
                _dias.erase(d);
            _cambio();
        });
        _chips.push_back(chip);
        chips->addWidget(chip);
    }
    chips->addStretch();
    plan->addLayout(chips);
    auto* filaFestivos = new QHBoxLayout;
    filaFestivos->addWidget(
        makeLabel(QStringLiteral("No cobrar en festivos"), TextStyle::BodyLarge, Tone::Normal, _bloquePlan),
        1);
    _switchFestivos = new Switch(_bloquePlan);
    _switchFestivos->setObjectName(QStringLiteral("festivos"));
    _switchFestivos->setChecked(_festivos);
    connect(_switchFestivos, &QAbstractButton::toggled, this, [this](bool on) {
        _festivos = on;
        _cambio();
    });
    filaFestivos->addWidget(_switchFestivos);
    plan->addLayout(filaFestivos);
    col->addWidget(_bloquePlan);

    // No label yet: _refrescar sets it to interest or instalment wording, depending on the method.
    _unidades = new CampoOpciones(QString(), w);
    _unidades->setObjectName(QStringLiteral("unidad"));
    _ponerUnidades();
    connect(_unidades, &QComboBox::activated, this, [this](int i) {
        _unidad = _unidades->itemData(i).toLongLong();
        _cambio();
    });
    col->addWidget(_unidades);

    if (_credito) {
        _motivo = new TextField(QStringLiteral("Motivo del cambio (opcional)"), w);
        _motivo->setObjectName(QStringLiteral("motivo"));
        col->addWidget(_motivo);
    } else {
        // New credits only. The giver field stays hidden until the active users arrive.
        _bloqueUsuarios = new QWidget(w);
        auto* u = new QVBoxLayout(_bloqueUsuarios);
        u->setContentsMargins(0, 0, 0, 0);
        u->setSpacing(Space::s);
        _quien = new CampoOpciones(QStringLiteral("¿Quién entrega el dinero?"), _bloqueUsuarios);
        _quien->setObjectName(QStringLiteral("desembolsa"));
        // desembolsadoPor is not part of the terms, so choosing a giver only repaints.
        connect(_quien, &QComboBox::activated, this, [this](int i) {
            _desembolsa = _quien->itemData(i).toString();
            _refrescar();
        });
        u->addWidget(_quien);
        _bloqueUsuarios->hide();
        col->addWidget(_bloqueUsuarios);
    }

    // The cast gives the initializer list a single element type.
    for (TextField* f : {static_cast<TextField*>(_capital), _tasa, _cuotas})
        connect(f, &TextField::textChanged, this, [this] { _cambio(); });
    return w;
}

// Fills the rounding choices. A unit from a credit that is not listed, such as 250, is appended
// and labelled in pesos so that it can stay selected.
void CreditoFormScreen::_ponerUnidades() {
    _unidades->clear();
    bool hay = false;
    for (const auto& [valor, etiqueta] : kUnidades) {
        _unidades->addItem(QString::fromUtf8(etiqueta), QVariant::fromValue<qlonglong>(valor));
        hay = hay || valor == _unidad;
    }
    if (!hay)
        _unidades->addItem(pesos(_unidad), QVariant::fromValue<qlonglong>(_unidad));
    _unidades->setCurrentIndex(_unidades->findData(QVariant::fromValue<qlonglong>(_unidad)));
}

// Lists the active users as "nombre (rol)", with their id as the data. The "dueno" role is shown
// with its accent. The selection is the current giver, or none when that id is not among the
// active users.
void CreditoFormScreen::_ponerUsuarios() {
    if (!_quien)
        return;
    _quien->clear();
    for (const Json& u : _usuarios) {
        const QString rol = comoTexto(u, "rol");
        const QString palabra = rol == QLatin1String("dueno") ? QStringLiteral("dueño") : rol;
        _quien->addItem(acotarTexto(comoTexto(u, "nombre")) + QStringLiteral(" (") + acotarTexto(palabra) +
                            QStringLiteral(")"),
                        comoTexto(u, "id"));
    }
    _quien->setCurrentIndex(_desembolsa ? _quien->findData(*_desembolsa) : -1);
    _bloqueUsuarios->setVisible(!_usuarios.empty());
}

// Loads the users for the giver field. Only those whose "activo" is exactly true are kept, so a
// missing or non-boolean flag drops the user. self is checked after the await because the screen
// may be closed while the request runs.
QCoro::Task<> CreditoFormScreen::_cargarUsuarios() {
    QPointer<CreditoFormScreen> self(this);
    Services* s = Services::instance();
    if (!s)
        co_return;
    try {
        auto lectura = s->api->getList(QStringLiteral("/usuarios"));
        std::vector<Json> usuarios = co_await std::move(lectura);
        if (!self)
            co_return;
        _usuarios.clear();
        for (const Json& u : usuarios)
            if (owner::booleano(u, "activo") == true)
                _usuarios.push_back(u);
        _ponerUsuarios();
    } catch (...) {
        // Without the list the field is left out; the signed-in user still hands over the money.
    }
}

// Repaints now and delays the simulation, so the card and the button follow every edit at once.
void CreditoFormScreen::_cambio() {
    _refrescar();
    _timer->start(); // restarts a pending one
}

// Applies the method's texts and hides the instalment plan for quieto. It shows the cash row when
// the capital changed, repaints the card, and enables the button only when idle and the preview
// matches the fields.
void CreditoFormScreen::_refrescar() {
    const Metodo& m = metodoDe(_metodo);
    const bool q = quieto();
    _explicacion->setText(QString::fromUtf8(m.explicacion));
    _tasa->setLabel(QString::fromUtf8(m.etiqueta));
    _tasa->setSuffix(QString::fromUtf8(m.sufijo));
    _cuotas->setVisible(!q);
    _bloquePlan->setVisible(!q);
    _unidades->setEtiqueta(q ? QStringLiteral("Redondear el interés a")
                             : QStringLiteral("Redondear cuotas a"));
    if (_filaCaja) {
        // A capital the field refuses is no capital: no difference is told for it.
        const bool legible = _capital->valido();
        const std::optional<std::int64_t> d =
            diferenciaCapital(_capital->montoLeido().value_or(0), entero(*_credito, "capital").value_or(0));
        // A difference that could not be computed is none, which is not equal to 0. The row then
        // shows kDiferenciaGrande rather than hiding.
        _filaCaja->setVisible(legible && d != 0);
        if (legible && d != 0)
            _tituloCaja->setText(textoFilaCaja(d));
    }
    _pintarPreview();
    _boton->setEnabled(!_ocupado && previewAlDia());
}

// Empties the card and rebuilds it from the stored preview, deleting each item's widget and nested
// layout.
void CreditoFormScreen::_pintarPreview() {
    while (QLayoutItem* item = _tarjetaCol->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
    auto linea = [this](const QString& t, const char* nombre = nullptr, TextStyle st = TextStyle::BodyMedium,
                        Tone tone = Tone::Normal) {
        QLabel* l = parrafo(t, _tarjeta, st, tone);
        if (nombre)
            l->setObjectName(QString::fromLatin1(nombre));
        _tarjetaCol->addWidget(l);
        return l;
    };
    // An old preview of the other kind of credit has none of the keys that this one reads.
    if (!_preview || !_previewTerminos || familiaQuieto(*_previewTerminos) != quieto()) {
        // A preview of the same family but for older terms is still drawn while the new one is
        // awaited. Only the button follows previewAlDia.
        if (_error)
            linea(*_error, "estadoPreview", TextStyle::BodyMedium, Tone::Error);
        else
            linea(QStringLiteral("Calculando…"), "estadoPreview", TextStyle::BodyMedium, Tone::Muted);
        return;
    }
    const Json& p = *_preview;
    // The large figure line, drawn as plain text in the figure font.
    auto cifra = [&](std::int64_t valor) {
        auto* l = new QLabel(pesos(valor), _tarjeta);
        l->setObjectName(QStringLiteral("cifra"));
        l->setTextFormat(Qt::PlainText);
        l->setFont(Theme::textFont(kCifra, QFont::DemiBold));
        setTone(l, Tone::Normal);
        _tarjetaCol->addWidget(l);
    };
    if (quieto()) {
        linea(QStringLiteral("Interés cada mes"), nullptr, TextStyle::TitleSmall, Tone::Muted);
        cifra(montoDe(p, "interesMensual", kSimulacion));
        linea(QStringLiteral("Primer pago de intereses: ") + fechaDe(p, "primeraFecha") +
              QStringLiteral(", y el mismo día de cada mes."));
        linea(QStringLiteral("Sin plazo: el capital se devuelve cuando el cliente quiera."));
        if (_credito)
            linea(QStringLiteral("Ya pagó: ") + pesos(pagado()), "yaPago");
        return;
    }
    linea(QStringLiteral("Total a pagar"), nullptr, TextStyle::TitleSmall, Tone::Muted);
    const std::int64_t total = montoDe(p, "total", kSimulacion);
    cifra(total);
    linea(QStringLiteral("Intereses: ") + pesos(montoDe(p, "interesTotal", kSimulacion)));
    const std::int64_t cuota = montoDe(p, "cuotaValor", kSimulacion);
    const std::int64_t ultima = montoDe(p, "ultimaCuotaValor", kSimulacion);
    // The last instalment is named only when it differs from the rest. For example, 10.000 with a
    // last one of 9.800 shows "(última $ 9.800)".
    linea(
        QStringLiteral("Cuota: ") + pesos(cuota) +
            (ultima != cuota ? QStringLiteral(" (última ") + pesos(ultima) + QStringLiteral(")") : QString()),
        "cuota");
    linea(QStringLiteral("Primera cuota: ") + fechaDe(p, "primeraFecha") + QStringLiteral(" · Última: ") +
              fechaDe(p, "ultimaFecha"),
          "fechas");
    // When editing, the card also tells what is already paid and what the new total would leave
    // owed.
    if (_credito) {
        linea(QStringLiteral("Ya pagó: ") + pesos(pagado()), "yaPago");
        const std::optional<std::int64_t> resto = quedariaDebiendo(total, pagado());
        linea(QStringLiteral("Quedaría debiendo: ") +
                  (resto ? pesos(*resto) : QString::fromUtf8(kCifraGrande)),
              "quedaria", TextStyle::Strong);
    }
    _tarjetaCol->addWidget(makeDivider(_tarjeta));
    // One row per instalment: number, due date and amount. The table itself is not editable and
    // cannot be selected.
    const Json cuotas = owner::lista(p, "cuotas");
    auto* tabla = new QTableWidget(static_cast<int>(cuotas.size()), 3, _tarjeta);
    tabla->setObjectName(QStringLiteral("listaCuotas"));
    tabla->horizontalHeader()->hide();
    tabla->verticalHeader()->hide();
    tabla->setShowGrid(false);
    tabla->setFrameShape(QFrame::NoFrame);
    tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla->setSelectionMode(QAbstractItemView::NoSelection);
    tabla->setFocusPolicy(Qt::NoFocus);
    tabla->setFixedHeight(kAltoCuotas);
    // The rows sit on the card's own surface.
    tabla->setAutoFillBackground(false);
    tabla->viewport()->setAutoFillBackground(false);
    tabla->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    tabla->setColumnWidth(0, kCeldaNumero);
    tabla->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    tabla->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    int fila = 0;
    for (const Json& c : cuotas) {
        auto* n = new QTableWidgetItem(acotarTexto(comoTexto(c, "number")));
        auto* f = new QTableWidgetItem(fechaDe(c, "dueDate"));
        auto* v = new QTableWidgetItem(pesos(montoDe(c, "amount", kSimulacion)));
        v->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tabla->setItem(fila, 0, n);
        tabla->setItem(fila, 1, f);
        tabla->setItem(fila, 2, v);
        ++fila;
    }
    _tarjetaCol->addWidget(tabla);
}

void CreditoFormScreen::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    _aplicarAncho();
}

// At or above kAnchoDosColumnas, the card and the button go to the top of the right column. Below
// it, they go right after the form, which sits at index 0 of the left column. Both are removed
// from both columns first, since either column may hold them. Resizes that do not cross the
// threshold return early and move nothing.
void CreditoFormScreen::_aplicarAncho() {
    const bool dos = width() >= kAnchoDosColumnas;
    if (dos == _dosColumnas)
        return;
    _dosColumnas = dos;
    _colIzq->removeWidget(_tarjeta);
    _colIzq->removeWidget(_boton);
    _colDer->removeWidget(_tarjeta);
    _colDer->removeWidget(_boton);
    QVBoxLayout* destino = dos ? _colDer : _colIzq;
    const int en = dos ? 0 : 1;
    destino->insertWidget(en, _tarjeta);
    destino->insertWidget(en + 1, _boton);
    _scrollDer->setVisible(dos);
}

// Sends the current terms for a server preview. Terms that cannot be built clear the preview and
// show an error without any request. A reply, or a failure, that arrives after the fields changed
// is ignored, so an older request never replaces the state of a newer one. A reply that is not an
// object, or one with an unreadable figure, is treated as a failure.
QCoro::Task<> CreditoFormScreen::simular() {
    QPointer<CreditoFormScreen> self(this);
    Services* s = Services::instance();
    const std::optional<Json> t = terminos();
    if (!t) {
        _preview.reset();
        _previewTerminos.reset();
        // A field that refuses its text says so itself; the form does not call it empty.
        const QString rechazo = problemaDeCampos(this);
        _error = rechazo.isEmpty() ? QString::fromUtf8(kIncompleto) : rechazo;
        _refrescar();
        co_return;
    }
    if (!s)
        co_return;
    // The terms are copied before the await, so the comparison after it sees what was actually
    // sent.
    const Json pedidos = *t;
    try {
        auto envio = s->api->post(QStringLiteral("/creditos/simular"), pedidos);
        Json reply = co_await std::move(envio);
        if (!self)
            co_return;
        // A late reply to terms that are no longer in the fields is dropped.
        if (terminos() != pedidos)
            co_return;
        if (!reply.is_object())
            throw ArgumentError("Ocurrió un error inesperado.");
        revisarPreview(reply, familiaQuieto(pedidos));
        _preview = std::move(reply);
        _previewTerminos = pedidos;
        _error.reset();
        _refrescar();
    } catch (...) {
        if (!self || terminos() != pedidos)
            co_return;
        _preview.reset();
        _previewTerminos.reset();
        _error = acotarTexto(errorText(std::current_exception()));
        _refrescar();
    }
}

// Body for creating a credit. The id was generated once, at construction, so every retry of this
// screen uses the same id. All keys of the terms are copied in, and desembolsadoPor is added only
// when a giver is known.
Json CreditoFormScreen::cuerpoCredito(const Json& terminos) const {
    Json body = Json::object();
    body["id"] = _idNuevo.toStdString();
    body["clienteId"] = comoTexto(_cliente, "id").toStdString();
    for (const auto& [k, v] : terminos.items())
        body[k] = v;
    if (_desembolsa)
        body["desembolsadoPor"] = _desembolsa->toStdString();
    return body;
}

// Body for an edit: the terms, plus the trimmed reason when one was typed, plus moverCaja.
// moverCaja is true only when the capital changed and the checkbox is on.
Json CreditoFormScreen::cuerpoEdicion(const Json& terminos) const {
    Json body = terminos;
    if (_motivo)
        if (const QString m = _motivo->text().trimmed(); !m.isEmpty())
            body["motivo"] = m.toStdString();
    // A change too large to count is still a change.
    const std::optional<std::int64_t> d = diferenciaCapital(
        entero(terminos, "capital").value_or(0), _credito ? entero(*_credito, "capital").value_or(0) : 0);
    body["moverCaja"] = d != 0 && _moverCaja;
    return body;
}

// Creates the credit after a confirmation whose figures come from the preview that matched the
// terms. _ocupado is checked again after the dialog, since another submission may have started
// while it was open.
QCoro::Task<> CreditoFormScreen::crear() {
    QPointer<CreditoFormScreen> self(this);
    Services* s = Services::instance();
    const std::optional<Json> t = terminos();
    if (!s || _ocupado || !t || !previewAlDia())
        co_return;
    const Json terms = *t;
    const Json p = *_preview;
    const QString nombre = acotarTexto(comoTexto(_cliente, "nombre"));
    const std::int64_t capital = entero(terms, "capital").value_or(0);
    QString texto = quieto()
                        ? nombre + QStringLiteral(" recibe ") + pesos(capital) + QStringLiteral(" y paga ") +
                              pesos(montoDe(p, "interesMensual", kSimulacion)) +
                              QStringLiteral(" de intereses cada mes, sin plazo para devolver el capital.")
                        : nombre + QStringLiteral(" recibe ") + pesos(capital) + QStringLiteral(" y paga ") +
                              pesos(montoDe(p, "total", kSimulacion)) + QStringLiteral(" en ") +
                              comoTexto(terms, "cuotas") + QStringLiteral(" cuotas de ") +
                              pesos(montoDe(p, "cuotaValor", kSimulacion)) + QStringLiteral(".");
    texto += QStringLiteral("\n\nEl dinero sale de la caja de quien lo entrega.");
    auto pregunta =
        confirmar(this, QStringLiteral("Confirmar crédito"), texto, QStringLiteral("Crear crédito"));
    const bool si = co_await std::move(pregunta);
    if (!self || !si || _ocupado)
        co_return;
    // Under the same id, what was first sent goes again: the server keeps that one.
    const Json body = _cuerpoEnviado && sostenido() ? *_cuerpoEnviado : cuerpoCredito(terms);
    // Marked busy and repainted before posting, so the button is disabled for the whole request.
    _ocupado = true;
    _refrescar();
    try {
        auto envio = s->api->post(QStringLiteral("/creditos"), body);
        co_await std::move(envio);
        if (!self)
            co_return;
        _ocupado = false;
        showOk(this, QStringLiteral("Crédito creado"));
        cerrar(true);
    } catch (...) {
        if (!self)
            co_return;
        // When the response was lost, the sent body is kept and the fields are held, so a retry
        // posts the same body. Any other failure forgets the body and frees the fields.
        const bool perdida = owner::respuestaPerdida(std::current_exception());
        _ocupado = false;
        if (perdida) {
            *_sinRespuesta = true;
            _cuerpoEnviado = body;
        } else {
            _cuerpoEnviado.reset();
        }
        _sostener(perdida);
        _refrescar();
        showError(this, std::current_exception());
    }
}

// The set of held fields, including every day chip, is built on the first hold and reused. Later
// calls only switch it on or off.
void CreditoFormScreen::_sostener(bool sostenido) {
    if (sostenido && !_sostenidos.sostenidos()) {
        _sostenidos = owner::CamposSostenidos({_capital, _tasa, _cuotas, _fechaCampo, _metodos, _frecuencias,
                                               _switchFestivos, _unidades, _quien});
        for (Chip* c : _chips)
            _sostenidos.agregar(c);
    }
    _sostenidos.sostener(sostenido);
}

// Saves the edit after a confirmation. It shows the new figures and says that the payments made
// are applied again. It warns that earlier debt changes are replaced when the credit has any, and
// it tells the cash box movement when one applies. The credit id is encoded as a path segment.
QCoro::Task<> CreditoFormScreen::guardarCambios() {
    QPointer<CreditoFormScreen> self(this);
    Services* s = Services::instance();
    const std::optional<Json> t = terminos();
    if (!s || !_credito || _ocupado || !t || !previewAlDia())
        co_return;
    const Json terms = *t;
    const Json p = *_preview;
    const std::optional<std::int64_t> d =
        diferenciaCapital(entero(terms, "capital").value_or(0), entero(*_credito, "capital").value_or(0));
    QStringList parrafos;
    if (quieto())
        parrafos << QStringLiteral("Nuevo interés mensual: ") +
                        pesos(montoDe(p, "interesMensual", kSimulacion)) + QStringLiteral(".");
    else
        parrafos << QStringLiteral("Nuevo total: ") + pesos(montoDe(p, "total", kSimulacion)) +
                        QStringLiteral(" en ") + comoTexto(terms, "cuotas") + QStringLiteral(" cuotas de ") +
                        pesos(montoDe(p, "cuotaValor", kSimulacion)) + QStringLiteral(".");
    parrafos << QStringLiteral("Los pagos ya hechos (") + pesos(pagado()) +
                    QStringLiteral(") se vuelven a aplicar a las cuotas nuevas.");
    if (!owner::lista(*_credito, "ajustes").empty())
        parrafos << QStringLiteral(
            "Los cambios de deuda anteriores quedan reemplazados por estas condiciones.");
    if (d != 0 && _moverCaja)
        parrafos << textoCajaConfirmacion(d);
    auto pregunta = confirmar(this, QStringLiteral("¿Guardar los cambios del crédito?"),
                              parrafos.join(QStringLiteral("\n\n")), QStringLiteral("Guardar"));
    const bool si = co_await std::move(pregunta);
    if (!self || !si || _ocupado)
        co_return;
    const Json body = cuerpoEdicion(terms);
    const QString path = QStringLiteral("/creditos/") + codificarSegmento(comoTexto(*_credito, "id")) +
                         QStringLiteral("/editar");
    _ocupado = true;
    _refrescar();
    try {
        auto envio = s->api->post(path, body);
        Json reply = co_await std::move(envio);
        if (!self)
            co_return;
        _ocupado = false;
        // A reply without estadoCuenta gives an empty object, so the balance in the message comes
        // only from montoDe's reading.
        const Json ec =
            reply.is_object() && reply.contains("estadoCuenta") ? reply["estadoCuenta"] : Json::object();
        // Saved all the same; a balance that cannot be read is never told as another figure.
        owner::confirmarConCifras(this, [&] {
            return QStringLiteral("Crédito modificado. Ahora debe ") +
                   pesos(montoDe(ec, "balance", "estado de cuenta")) + QStringLiteral(".");
        });
        cerrar(true);
    } catch (...) {
        if (!self)
            co_return;
        _ocupado = false;
        _refrescar();
        // A lost response is flagged here as in crear. No body is kept, though, and the fields are
        // not held.
        if (owner::respuestaPerdida(std::current_exception()))
            *_sinRespuesta = true;
        showError(this, std::current_exception());
    }
}

} // namespace tamarel
