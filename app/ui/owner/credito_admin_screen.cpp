/*
 * Shows one credit to the owner console and runs the office actions on it. An AsyncView reads
 * /creditos/<id> and hands the record to _construir, which keeps it in _credito so the summary
 * card, the menus and the rows of the adjustment, payment and installment lists all read that one
 * record in place. Each action opens a DialogoEnvio that posts through enviar, disables the
 * buttons gathered in _acciones while it is busy, and calls _recargar on success or on a lost
 * reply, so the view reads the record again and _construir rebuilds the page from scratch.
 */
#include "ui/owner/credito_admin_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "data/api/ruta_api.h"
#include "domain/checked_math.h"
#include "montos_servidor.h"
#include "services.h"
#include "ui/ancho_lectura.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/campo_opciones.h"
#include "ui/kit/fecha_cajas.h"
#include "ui/kit/format.h"
#include "ui/kit/hoy.h"
#include "ui/kit/icons.h"
#include "ui/kit/lista.h"
#include "ui/kit/menu.h"
#include "ui/kit/messages.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlays.h"
#include "ui/kit/pagina_desplazable.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/owner/credito_form_screen.h"
#include "ui/owner/envio_dialogo.h"
#include "ui/owner/iconos_owner.h"
#include "ui/owner/owner_comun.h"
#include "ui/owner/reloj_dueno.h"

namespace tamarel {

using owner::comoTexto;
using owner::dialogoEnviado;
using owner::DialogoEnvio;
using owner::entero;
using owner::texto;

namespace {

// A figure of the statement that does not fit 64 bits when summed.
const QString kNoCabe = QStringLiteral("La cifra es demasiado grande.");
// Content width of the dialogs that cancel or freeze the credit.
constexpr int kAnchoDialogo = 400;
// Content width of the adjustment dialog, which holds the amount field, the difference line, a
// note and the reason.
constexpr int kAnchoAjuste = 420;
// Minimum length of a trimmed reason, counted in QString characters; the cancel and freeze dialogs
// keep their confirm button off below it.
constexpr int kMotivoMinimo = 3;

using Json = CreditoAdminScreen::Json;

// Sends one request and keeps its reply; parameters by value, so nothing dangles across the await.
QCoro::Task<> enviar(QString path, Json body, std::shared_ptr<Json> respuesta) {
    // Without a session the request is refused by throwing before anything is sent.
    Services* s = Services::instance();
    if (!s)
        throw ArgumentError("No hay sesión.");
    // The request is built before the await; path and body are moved in because this coroutine
    // owns its copies.
    auto envio = s->api->post(std::move(path), std::move(body));
    Json reply = co_await std::move(envio);
    // A null holder discards the reply; only dialogs that read figures back from the server pass
    // one.
    if (respuesta)
        *respuesta = std::move(reply);
}

// Turns a payment method code into its label; any code not listed here, including "otro", shows as
// "Otro".
QString medioTexto(const QString& medio) {
    if (medio == QLatin1String("efectivo"))
        return QStringLiteral("Efectivo");
    if (medio == QLatin1String("nequi"))
        return QStringLiteral("Nequi");
    if (medio == QLatin1String("transferencia"))
        return QStringLiteral("Transferencia");
    return QStringLiteral("Otro");
}

// A word-wrapped label, so long explanations in dialogs break across lines instead of widening
// them.
QLabel* parrafo(const QString& t, QWidget* parent, TextStyle style = TextStyle::BodyMedium,
                Tone tone = Tone::Normal) {
    auto* l = makeLabel(t, style, tone, parent);
    l->setWordWrap(true);
    return l;
}

// A reason counts only after trimming, so "  a  " is one character long and is refused.
bool motivoValido(const TextField* campo) {
    return campo->text().trimmed().size() >= kMotivoMinimo;
}

// A label and value row of the summary card.
void dato(QVBoxLayout* col, const QString& etiqueta, const QString& valor, bool error = false,
          const char* nombre = nullptr) {
    // The label takes the left half and the value the right half, both with stretch 1.
    auto* fila = makeRow(Space::m);
    fila->addWidget(makeLabel(etiqueta, TextStyle::BodyMedium, Tone::Muted), 1);
    auto* v = makeLabel(valor, TextStyle::TitleSmall, error ? Tone::Error : Tone::Normal);
    // Values are right-aligned so the figures of all rows line up on the card's edge.
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->setWordWrap(true);
    // Rows that tests or callers need to find get an object name; the others stay unnamed.
    if (nombre)
        v->setObjectName(QString::fromLatin1(nombre));
    // The value carries its label as accessible name, so a screen reader says what the figure is.
    v->setAccessibleName(etiqueta);
    fila->addWidget(v, 1);
    col->addLayout(fila);
}

// A list of the record, read in place (the record can hold thousands of items).
const Json& listaDe(const Json& record, const char* key) {
    // A static empty array lets callers keep the returned reference for as long as they like, even
    // when the key is absent.
    static const Json vacia = Json::array();
    if (!record.is_object())
        return vacia;
    auto it = record.find(key);
    // A missing key, or a key that holds anything but an array, reads as an empty list.
    return it != record.end() && it->is_array() ? *it : vacia;
}

// A server text as the page shows it: bounded, the record keeps it whole.
QString mostrado(const Json& record, const char* key) {
    // The record keeps the full server text; only the copy on screen is bounded by acotarTexto.
    return acotarTexto(comoTexto(record, key));
}

} // namespace

// The screen only holds the credit's id; everything else comes from the view's load.
CreditoAdminScreen::CreditoAdminScreen(QString creditoId, QWidget* parent)
    : Screen(parent), _creditoId(std::move(creditoId)) {
    setObjectName(QStringLiteral("creditoAdmin"));
    appBar()->setTitle(QStringLiteral("Crédito"));
    // The builder outlives nothing it can't check: if the screen is gone when a load finishes, it
    // returns an empty widget.
    QPointer<CreditoAdminScreen> self(this);
    // The id is encoded as a single path segment before it joins the path, and the path is built
    // once for every later reload.
    const QString path = QStringLiteral("/creditos/") + codificarSegmento(_creditoId);
    _vista = new AsyncView<Registro>(
        [path]() -> QCoro::Task<Registro> {
            Services* s = Services::instance();
            // With no services the builder receives an empty object instead of a server record.
            if (!s)
                co_return std::make_shared<const Json>(Json::object());
            auto lectura = s->api->get(path);
            // Shared, not copied: the page keeps the record its rows and menus read.
            co_return std::make_shared<const Json>(co_await std::move(lectura));
        },
        [self](QWidget* lugar, const Registro& d, auto) -> QWidget* {
            // The third builder argument is ignored; only the place and the record are used.
            return self ? self->_construir(lugar, d) : new QWidget;
        },
        this);
    _vista->setObjectName(QStringLiteral("vistaCredito"));
    body()->addWidget(_vista, 1);
}

// Builds the action paths, such as "/creditos/<encoded id>/anular" for the suffix "/anular"; the
// suffix is expected in Latin-1.
QString CreditoAdminScreen::_ruta(const char* sufijo) const {
    return QStringLiteral("/creditos/") + codificarSegmento(_creditoId) + QString::fromLatin1(sufijo);
}

// Tells whether an installment falls after the credit's last installment date. With no last date,
// or with either date unreadable, the answer is false; it is strictly later, so a due date equal
// to the limit is a normal installment and one a day later counts.
bool CreditoAdminScreen::esPorVencimiento(const std::optional<QString>& vence, const QString& dueDate) {
    if (!vence)
        return false;
    const auto limite = owner::diaDe(*vence);
    const auto dia = owner::diaDe(dueDate);
    return limite && dia && *dia > *limite;
}

// recargar() runs before clave() is read, so the view receives the key as it stands after it.
void CreditoAdminScreen::_recargar() {
    recargar();
    _vista->setKey(clave());
}

// The callback handed to each dialog to mark the page busy; the QPointer makes it do nothing once
// the screen is destroyed.
std::function<void(bool)> CreditoAdminScreen::_ocupadoFn() {
    QPointer<CreditoAdminScreen> self(this);
    return [self](bool o) {
        if (self)
            self->_ponerOcupado(o);
    };
}

// _acciones holds guarded pointers, so buttons of an earlier page that are already deleted are
// skipped.
void CreditoAdminScreen::_ponerOcupado(bool ocupado) {
    _ocupado = ocupado;
    for (const QPointer<QWidget>& w : _acciones)
        if (w)
            w->setEnabled(!ocupado);
}

// Runs on every load; it stores the record first so every row, menu and action built below reads
// that same shared record.
QWidget* CreditoAdminScreen::_construir(QWidget* lugar, Registro registro) {
    _credito = std::move(registro);
    const Json& d = *_credito;
    // The buttons of the previous page are forgotten; this build adds its own.
    _acciones.clear();
    const QString estado = comoTexto(d, "estado");
    const bool activo = estado == QLatin1String("activo");
    const bool quieto = comoTexto(d, "metodo") == QLatin1String("quieto");
    // A record without an object estadoCuenta reads every statement figure from an empty object.
    static const Json sinEstado = Json::object();
    const auto itEc = d.is_object() ? d.find("estadoCuenta") : d.end();
    const Json& ec = itEc != d.end() && itEc->is_object() ? *itEc : sinEstado;
    const Json& cuotas = listaDe(ec, "installments");
    // The frozen block is copied only when it is an object; anything else counts as not frozen.
    const Json frozen = ec.contains("frozen") && ec["frozen"].is_object() ? ec["frozen"] : Json(nullptr);
    // A quiet loan has no last installment date; for the others only the date part of "vence", its
    // first 10 characters, is kept.
    std::optional<QString> vence;
    if (!quieto)
        if (auto v = texto(d, "vence"))
            vence = v->left(10);
    // Installments due after that date are counted and summed; after an overflow the sum stops but
    // the count goes on, so the row still shows how many there are, with kNoCabe as its value. Two
    // such installments of 1000 and 2500 give a count of 2 and a sum of 3500.
    std::int64_t sumaMaduradas = 0;
    int maduradas = 0;
    bool sumaCabe = true;
    for (const Json& c : cuotas)
        if (esPorVencimiento(vence, comoTexto(c, "dueDate"))) {
            ++maduradas;
            // The sum is the statement's figure: an installment that cannot be read refuses the page.
            const std::int64_t monto = montoDe(c, "amount", "estado de cuenta");
            if (sumaCabe) {
                try {
                    sumaMaduradas = money::add(sumaMaduradas, monto);
                } catch (const std::exception&) {
                    sumaCabe = false;
                }
            }
        }
    // The capital and month-interest changes are offered only to frozen or quiet credits.
    const bool congOQuieto = !frozen.is_null() || quieto;
    // The month's interest comes from the frozen block when frozen, else from the last
    // installment's pending amount on a quiet loan; otherwise there is none and that menu option
    // is not offered.
    std::optional<std::int64_t> interesMes;
    if (!frozen.is_null())
        interesMes = montoDe(frozen, "interestPending", "estado de cuenta");
    else if (quieto && !cuotas.empty())
        interesMes = montoDe(cuotas.back(), "pending", "estado de cuenta");
    const bool admin = owner::esAdministrador();
    const bool dueno = owner::esDueno();
    // Fail closed: without a signed-in role nothing can be done here.
    const bool conRol = !owner::rolActual().isEmpty();
    // The statement's figures are the page's: one that cannot be read refuses the page.
    const char* r = "estado de cuenta";
    const std::int64_t balance = montoDe(ec, "balance", r);
    const std::int64_t pagado = montoDe(ec, "totalPaid", r);
    const std::int64_t interesCobrado = montoDe(ec, "interestCollected", r);
    const std::int64_t enMora = montoDe(ec, "overdueAmount", r);
    // Capital pending may be absent from the statement; then the capital change is not offered.
    const std::optional<std::int64_t> capitalPendiente = montoOpcional(ec, "capitalPending", r);

    // The page is made in its place, around its content while that is empty, so that every widget
    // is styled once, where it stays.
    auto* area = new PaginaDesplazable(lugar);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* contenido = new QWidget;
    // centrarContenido wraps the content for the scroll area's viewport; the wrapper is what
    // ponerPagina receives at the end.
    QWidget* pagina = centrarContenido(contenido, area->viewport());
    contenido->setObjectName(QStringLiteral("scrollContent"));
    auto* col = makeColumn(contenido, Space::m);
    col->setContentsMargins(Space::l, Space::l, Space::l, Space::xl);

    // Summary card.
    auto* card = new Card(Card::Variant::Outlined, contenido);
    card->setObjectName(QStringLiteral("resumenCredito"));
    QVBoxLayout* c = card->content();
    if (!owner::esNulo(d, "cliente"))
        dato(c, QStringLiteral("Cliente"), mostrado(d, "cliente"), false, "cliente");
    if (auto f = texto(d, "fecha_inicio"))
        dato(c, QStringLiteral("Fecha del préstamo"), fechaLarga(f->left(10)));
    if (vence)
        dato(c, QStringLiteral("Última cuota"), fechaLarga(*vence));
    c->addWidget(makeDivider());
    // The credit's own congelado_desde field decides the "Congelar"/"Descongelar" choice, apart
    // from the statement's frozen block.
    const bool congelado = !owner::esNulo(d, "congelado_desde");
    // "congelado" replaces the state only on an active credit; an "anulado" state is shown in the
    // error tone.
    dato(c, QStringLiteral("Estado"), congelado && activo ? QStringLiteral("congelado") : acotarTexto(estado),
         estado == QLatin1String("anulado"), "estado");
    if (!frozen.is_null()) {
        dato(c, QStringLiteral("Congelado desde"), fechaLarga(comoTexto(frozen, "since").left(10)));
        dato(c, QStringLiteral("Debía al congelar"), pesos(montoDe(frozen, "amount", r)));
        if (!owner::esNulo(d, "motivo_congelado"))
            dato(c, QStringLiteral("Motivo"), mostrado(d, "motivo_congelado"), false, "motivoCongelado");
    }
    if (estado == QLatin1String("anulado") && !owner::esNulo(d, "motivo_anulacion"))
        dato(c, QStringLiteral("Motivo de anulación"), mostrado(d, "motivo_anulacion"), false,
             "motivoAnulacion");
    // Three layouts: a frozen credit shows what it owes today, a quiet loan its capital, rate and
    // month interest, and any other credit its capital, total and matured interest.
    if (!frozen.is_null()) {
        dato(c, QStringLiteral("Debe hoy"), pesos(balance), false, "saldo");
    } else if (quieto) {
        dato(c, QStringLiteral("Préstamo quieto"),
             pesos(montoDe(d, "capital", "crédito")) + QStringLiteral(" al ") +
                 porcentaje(montoDe(d, "tasa_bps", "crédito")) + QStringLiteral(" mensual"));
        dato(c, QStringLiteral("Capital pendiente"), pesos(montoDe(ec, "capitalPending", r)));
        if (interesMes)
            dato(c, QStringLiteral("Interés pendiente del mes"), pesos(*interesMes), false, "interesMes");
        dato(c, QStringLiteral("Interés del próximo mes"), pesos(montoDe(ec, "nextInterest", r)));
        dato(c, QStringLiteral("Para cancelar todo hoy"), pesos(balance), false, "saldo");
    } else {
        dato(c, QStringLiteral("Préstamo"),
             pesos(montoDe(d, "capital", "crédito")) + QStringLiteral(" → ") +
                 pesos(montoDe(d, "total", "crédito")));
        // The matured-interest row shows only when at least one installment falls after the last
        // date; its value is prefixed with "+" and a non-breaking space.
        if (maduradas > 0)
            dato(c, QStringLiteral("Intereses por vencimiento (%1)").arg(maduradas),
                 sumaCabe ? QStringLiteral("+\u00A0") + pesos(sumaMaduradas) : kNoCabe, true, "maduradas");
        dato(c, QStringLiteral("Saldo"), pesos(balance), false, "saldo");
    }
    dato(c, QStringLiteral("Pagado"), pesos(pagado), false, "pagado");
    dato(c, QStringLiteral("Intereses cobrados"), pesos(interesCobrado));
    // The arrears row appears only for a positive overdue amount, with the installment and day
    // counts taken as the server's text.
    if (enMora > 0)
        dato(c,
             QStringLiteral("En mora (") + mostrado(ec, "overdueInstallments") + QStringLiteral(" cuotas, ") +
                 mostrado(ec, "daysInArrears") + QStringLiteral(" días)"),
             pesos(enMora), true, "mora");
    col->addWidget(card);

    // Action bar.
    if (conRol && (activo || (dueno && estado == QLatin1String("pagado")))) {
        auto* barra = new QWidget(contenido);
        barra->setObjectName(QStringLiteral("barraAcciones"));
        auto* row = makeRow(Space::s);
        barra->setLayout(row);
        if (activo) {
            auto* b = makeButton(owner::Icono::caja, QStringLiteral("Registrar pago en oficina"),
                                 ButtonVariant::Text, barra);
            b->setObjectName(QStringLiteral("pagoOficina"));
            _acciones.push_back(b);
            // The balance captured at build time labels the payment dialog; a reload rebuilds the
            // button with the new one.
            connect(b, &QPushButton::clicked, this, [this, balance] { ejecutar(this, pago(balance)); });
            row->addWidget(b);
        }
        if (dueno) {
            auto* b = makeButton(Glyph::edit, QStringLiteral("Editar crédito"), ButtonVariant::Tonal, barra);
            b->setObjectName(QStringLiteral("editarCredito"));
            _acciones.push_back(b);
            connect(b, &QPushButton::clicked, this, [this] {
                // The edit reads the stored record when clicked, not a copy taken at build.
                if (_credito)
                    ejecutar(this, editar(*_credito));
            });
            row->addWidget(b);
        }
        // The options menu exists only on active credits for administrators; several of its
        // entries are owner-only.
        if (activo && admin) {
            auto* menu = new Menu(barra);
            menu->setObjectName(QStringLiteral("menuOpciones"));
            if (dueno)
                menu->agregar(QStringLiteral("Escribir cuánto debe hoy"), QStringLiteral("saldo"));
            // Each per-value change needs the owner, a frozen or quiet credit, and a readable
            // current value.
            if (dueno && congOQuieto && capitalPendiente)
                menu->agregar(QStringLiteral("Cambiar solo el capital"), QStringLiteral("capital"));
            if (dueno && congOQuieto && interesMes)
                menu->agregar(QStringLiteral("Cambiar solo el interés del mes"), QStringLiteral("interes"));
            menu->agregar(congelado ? QStringLiteral("Descongelar") : QStringLiteral("Congelar"),
                          QStringLiteral("congelar"));
            if (dueno)
                menu->agregar(QStringLiteral("Anular crédito"), QStringLiteral("anular"), true);
            // Live payments, those without anulado_en, are counted once per build; cancelling the
            // credit is refused while any remains.
            int vivos = 0;
            for (const Json& p : listaDe(d, "pagos"))
                if (owner::esNulo(p, "anulado_en"))
                    ++vivos;
            // Values are captured by copy at build time; any choice not matched above, which is
            // only "anular", cancels the credit.
            connect(menu, &Menu::elegida, this, [=, this](const QVariant& valor) {
                const QString v = valor.toString();
                if (v == QLatin1String("saldo"))
                    ejecutar(this, ajustar(QStringLiteral("total"), balance));
                else if (v == QLatin1String("capital"))
                    ejecutar(this, ajustar(QStringLiteral("capital"), capitalPendiente.value_or(0)));
                else if (v == QLatin1String("interes"))
                    ejecutar(this, ajustar(QStringLiteral("interes"), interesMes.value_or(0)));
                else if (v == QLatin1String("congelar"))
                    ejecutar(this, congelado ? descongelar() : congelar());
                else if (_credito)
                    ejecutar(this, anularCredito(*_credito, vivos));
            });
            auto* mas = makeButton(owner::Icono::desplegar, QStringLiteral("Más opciones"),
                                   ButtonVariant::Text, barra);
            mas->setObjectName(QStringLiteral("masOpciones"));
            _acciones.push_back(mas);
            // Right-to-left layout places the dropdown icon after the text.
            mas->setLayoutDirection(Qt::RightToLeft);
            setPlainToolTip(mas, QStringLiteral("Más opciones"));
            // The menu opens anchored to the whole button.
            connect(mas, &QPushButton::clicked, menu, [mas, menu] { abrirMenu(menu, mas, mas->rect()); });
            row->addWidget(mas);
        }
        row->addStretch();
        col->addWidget(barra);
    }

    // Sections follow the card in this order: debt changes, payments, installments.
    _filasAjustes(contenido, col, listaDe(d, "ajustes"));
    _filasPagos(contenido, col, dueno, admin);
    _filasCuotas(contenido, col, cuotas, quieto, vence);
    col->addStretch();
    area->ponerPagina(pagina);
    // New buttons take the current busy state, so a page rebuilt while a dialog is still sending
    // starts disabled.
    _ponerOcupado(_ocupado);
    return area;
}

namespace {

// How the items of one list of the record become rows.
struct FormaFila {
    // The row's key; read for every row when the list looks for the row it was on.
    std::function<QString(const Json& item, int fila)> clave;
    // The lines under the title; read for every row when the list lays out.
    std::function<int(const Json& item)> lineas;
    // The whole row; made only for the rows on screen.
    std::function<FilaLista(const Json& item)> fila;
    // Whether the item's amounts that its row shows are whole numbers of pesos; one that fails it is
    // left out alone.
    std::function<bool(const Json& item)> legible;
};

// The rows of one list of the credit's record, made when they are painted: a credit with
// thousands of payments makes no row ahead, and the rows read the record in place.
class FilasDelRegistro : public QAbstractListModel {
public:
    // Items are kept by pointer into the record, and the record is held here so that pointer stays
    // valid; unreadable items are filtered once, at construction, and later rows index only into
    // _legibles.
    FilasDelRegistro(CreditoAdminScreen::Registro registro, const Json& items, bool recientesPrimero,
                     FormaFila forma, QObject* parent)
        : QAbstractListModel(parent), _registro(std::move(registro)), _items(&items),
          _invertir(recientesPrimero), _forma(std::move(forma)) {
        for (std::size_t i = 0; i < _items->size(); ++i) {
            const Json& it = (*_items)[i];
            if (_forma.legible(it))
                _legibles.push_back(i);
        }
    }

    // Maps a shown row to its place among the readable items; reversed for newest first, so with 5
    // rows row 0 is place 4 and row 4 is place 0.
    int posicion(int fila) const { return _invertir ? rowCount() - 1 - fila : fila; }
    const Json& item(int fila) const {
        // Two steps: the shown row becomes a place in _legibles, which then gives the position in
        // the record's list.
        return (*_items)[_legibles[static_cast<std::size_t>(posicion(fila))]];
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(_legibles.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        // Rows past the end, or invalid indexes, give an empty value for every role.
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const Json& it = item(index.row());
        switch (role) {
        case RolLista::clave:
            // The key function receives the place among readable items, not the position in the
            // record's list.
            return _forma.clave(it, posicion(index.row()));
        case RolLista::lineas:
            return _forma.lineas(it);
        // No row activates as a whole; payments react only through their action button.
        case RolLista::actua:
            return false;
        case RolLista::fila:
            return QVariant::fromValue(_forma.fila(it));
        case Qt::DisplayRole:
            // Each role builds the row anew from the record; nothing is cached.
            return _forma.fila(it).titulo;
        case Qt::AccessibleTextRole: {
            const FilaLista f = _forma.fila(it);
            // A struck-through title would not be heard, so ", anulado" is added to the spoken
            // text.
            return ModeloLista::textoAccesible(f) +
                   (f.tituloTachado ? QStringLiteral(", anulado") : QString());
        }
        case Qt::AccessibleDescriptionRole: {
            const FilaLista f = _forma.fila(it);
            // A row with no action gives no description instead of an empty one.
            return f.accion.isEmpty() ? QVariant() : QVariant(f.accion);
        }
        default:
            return {};
        }
    }

private:
    CreditoAdminScreen::Registro _registro; // keeps `_items` alive
    const Json* _items;
    std::vector<std::size_t> _legibles; // positions in `_items` of the rows shown
    // True for newest-first lists; used only by posicion.
    bool _invertir;
    FormaFila _forma;
};

// A list inside the page: as tall as its rows, the page scrolls it.
Lista* listaEnPagina(QWidget* contenido, const char* nombre, CreditoAdminScreen::Registro registro,
                     const Json& items, bool recientesPrimero, FormaFila forma) {
    // The model is parented to the list, so the list deletes it.
    auto* lista = new Lista(contenido);
    lista->setObjectName(QString::fromLatin1(nombre));
    // The list grows to fit its rows and lets the page do the scrolling.
    lista->setAjustarAlContenido(true);
    lista->setModel(
        new FilasDelRegistro(std::move(registro), items, recientesPrimero, std::move(forma), lista));
    return lista;
}

QLabel* tituloSeccion(QWidget* contenido, const QString& t) {
    return makeLabel(t, TextStyle::TitleMedium, Tone::Normal, contenido);
}

// A change of capital or of the month's interest shows its own figures besides the balances.
bool ajusteDeValor(const QString& tipo) {
    // Only "capital" and "interes" changes carry the before and after value of what changed.
    return tipo == QLatin1String("capital") || tipo == QLatin1String("interes");
}

// An adjustment is shown only when its balances, and for value changes also its values, are
// readable whole amounts.
bool ajusteLegible(const Json& a) {
    return owner::montosLegibles(a, {"saldo_antes", "saldo_despues"}) &&
           (!ajusteDeValor(comoTexto(a, "tipo")) ||
            owner::montosLegibles(a, {"valor_antes", "valor_despues"}));
}

// Dereferences the amounts without checks; rows are built only for items that passed
// ajusteLegible.
FilaLista filaAjuste(const Json& a) {
    const QString tipo = comoTexto(a, "tipo");
    // Equal balances before and after count as a rise in the icon.
    const bool baja = *entero(a, "saldo_despues") < *entero(a, "saldo_antes");
    FilaLista f;
    f.inicio = FilaLista::Inicio::icono;
    f.icono = baja ? owner::Icono::baja : owner::Icono::sube;
    f.rolIcono = &ColorRoles::onSurfaceVariant;
    // Value changes title the changed figure; other adjustments title the balance before and
    // after.
    if (ajusteDeValor(tipo))
        f.titulo = (tipo == QLatin1String("capital") ? QStringLiteral("Capital: ")
                                                     : QStringLiteral("Interés del mes: ")) +
                   pesos(*entero(a, "valor_antes")) + QStringLiteral(" → ") +
                   pesos(*entero(a, "valor_despues"));
    else
        f.titulo =
            pesos(*entero(a, "saldo_antes")) + QStringLiteral(" → ") + pesos(*entero(a, "saldo_despues"));
    // The line under the title is the date, then the reason unless it is empty or "Sin motivo",
    // then who made it, joined by " · ".
    QStringList sub{fechaCorta(comoTexto(a, "fecha").left(10))};
    const QString motivo = comoTexto(a, "motivo");
    if (!motivo.isEmpty() && motivo != QLatin1String("Sin motivo"))
        sub << acotarTexto(motivo);
    if (const QString por = mostrado(a, "por"); !por.isEmpty())
        sub << por;
    f.lineas.push_back({sub.join(QStringLiteral(" · ")), Tone::Muted});
    return f;
}

// A payment is cancelled as soon as anulado_en holds anything but null.
bool pagoAnulado(const Json& p) {
    return !owner::esNulo(p, "anulado_en");
}

FilaLista filaPago(const Json& p, bool dueno, bool admin) {
    const bool anulado = pagoAnulado(p);
    const QString medio = comoTexto(p, "medio");
    FilaLista f;
    f.inicio = FilaLista::Inicio::icono;
    f.icono = anulado ? owner::Icono::bloqueado : Glyph::payments;
    f.rolIcono = anulado ? &ColorRoles::error : &ColorRoles::primary;
    // Only payments whose amount is readable become rows, so the 0 fallback is not reached through
    // the list.
    f.titulo = pesos(entero(p, "monto").value_or(0));
    f.tituloTachado = anulado;
    f.lineas.push_back({fechaCorta(comoTexto(p, "fecha").left(10)) + QStringLiteral(", ") +
                            hora(comoTexto(p, "pagado_en")) + QStringLiteral(" · ") + medioTexto(medio),
                        Tone::Muted});
    // A cancelled payment has a second line with its reason, which is why its line count is 2.
    if (anulado)
        f.lineas.push_back({QStringLiteral("Anulado: ") + mostrado(p, "motivo_anulacion"), Tone::Muted});
    // Renewal payments never get actions; the owner gets them on every other payment, an
    // administrator only on live ones.
    if (medio != QLatin1String("renovacion") && (dueno || (admin && !anulado))) {
        f.accion = QStringLiteral("Opciones del pago");
        f.iconoAccion = Glyph::moreVert;
    }
    return f;
}

// Icon by state: paid, overdue and partial have their own; any other state keeps the plain circle.
FilaLista filaCuota(const Json& q, bool quieto, const std::optional<QString>& vence) {
    const QString st = comoTexto(q, "state");
    FilaLista f;
    f.inicio = FilaLista::Inicio::icono;
    f.icono = owner::Icono::circulo;
    f.rolIcono = &ColorRoles::onSurfaceVariant;
    if (st == QLatin1String("paid")) {
        f.icono = Glyph::checkCircle;
        f.rolIcono = &ColorRoles::primary;
    } else if (st == QLatin1String("overdue")) {
        f.icono = Glyph::error;
        f.rolIcono = &ColorRoles::error;
    } else if (st == QLatin1String("partial")) {
        f.icono = owner::Icono::reloj;
    }
    const QString due = comoTexto(q, "dueDate");
    // Quiet loans label each row as a month's interest; on other loans an installment due after
    // the last date is labelled as matured interest.
    const QString etiqueta = quieto ? QStringLiteral("Interés mes")
                             : CreditoAdminScreen::esPorVencimiento(vence, due)
                                 ? QStringLiteral("Interés por vencimiento")
                                 : QStringLiteral("Cuota");
    f.titulo = etiqueta + QStringLiteral(" ") + mostrado(q, "number") + QStringLiteral(" · ") +
               fechaCorta(due.left(10));
    const std::int64_t paid = entero(q, "paid").value_or(0);
    const std::int64_t pending = entero(q, "pending").value_or(0);
    const std::int64_t amount = entero(q, "amount").value_or(0);
    // A partly paid installment shows what remains of its amount: paid 300 and pending 700 of 1000
    // gives "700 de 1000", in pesos; otherwise just the amount.
    f.valor =
        paid >= 1 && pending >= 1 ? pesos(pending) + QStringLiteral(" de ") + pesos(amount) : pesos(amount);
    return f;
}

} // namespace

// Without adjustments the section, title included, is left out; they are listed oldest first and
// keyed by place.
void CreditoAdminScreen::_filasAjustes(QWidget* contenido, QVBoxLayout* col, const Json& ajustes) {
    if (ajustes.empty())
        return;
    col->addWidget(tituloSeccion(contenido, QStringLiteral("Cambios de la deuda")));
    ponerEnColumna(col, listaEnPagina(contenido, "ajustes", _credito, ajustes, false,
                                      {[](const Json&, int i) { return QString::number(i); },
                                       [](const Json&) { return 1; }, filaAjuste, ajusteLegible}));
}

// The payments title always shows; an empty list gets a note instead of rows.
void CreditoAdminScreen::_filasPagos(QWidget* contenido, QVBoxLayout* col, bool dueno, bool admin) {
    col->addWidget(tituloSeccion(contenido, QStringLiteral("Pagos")));
    const Json& pagos = listaDe(*_credito, "pagos");
    if (pagos.empty()) {
        col->addWidget(
            makeLabel(QStringLiteral("Sin pagos."), TextStyle::BodyMedium, Tone::Muted, contenido));
        return;
    }
    // Newest first.
    Lista* lista = listaEnPagina(contenido, "pagos", _credito, pagos, true,
                                 {[](const Json& p, int) { return comoTexto(p, "id"); },
                                  [](const Json& p) { return pagoAnulado(p) ? 2 : 1; },
                                  [dueno, admin](const Json& p) { return filaPago(p, dueno, admin); },
                                  [](const Json& p) { return owner::montosLegibles(p, {"monto"}); }});
    // Ignored while busy, for an index from another model, or for a row gone after a reload;
    // otherwise the menu opens only when the row has an action.
    connect(lista, &Lista::accionada, this, [this, lista, dueno, admin](const QModelIndex& i) {
        auto* filas = static_cast<const FilasDelRegistro*>(i.model());
        if (_ocupado || filas != lista->model() || i.row() >= filas->rowCount())
            return;
        const Json& p = filas->item(i.row());
        if (!filaPago(p, dueno, admin).accion.isEmpty())
            _menuPago(lista, i, p, dueno);
    });
    ponerEnColumna(col, lista);
}

// The payment is taken by value so the menu's choice does not read a record a reload may replace.
void CreditoAdminScreen::_menuPago(Lista* lista, const QModelIndex& fila, Json p, bool dueno) {
    auto* menu = new Menu(this);
    menu->setObjectName(QStringLiteral("menuPago"));
    // The menu deletes itself on close, since each click makes a new one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A cancelled payment offers only deletion, and that only to the owner.
    if (owner::esNulo(p, "anulado_en"))
        menu->agregar(QStringLiteral("Anular (queda tachado)"), QStringLiteral("anular"));
    if (dueno)
        menu->agregar(QStringLiteral("Eliminar"), QStringLiteral("eliminar"), true);
    // Any choice other than "anular" is "eliminar", the only other entry.
    connect(menu, &Menu::elegida, this, [this, p](const QVariant& valor) {
        if (valor.toString() == QLatin1String("anular"))
            ejecutar(this, anular(p));
        else
            ejecutar(this, eliminarPago(p));
    });
    // Anchored to the row's action button inside the list's viewport.
    abrirMenu(menu, lista->viewport(), lista->rectAccion(fila));
}

// Installments are listed in the record's order and keyed by their number.
void CreditoAdminScreen::_filasCuotas(QWidget* contenido, QVBoxLayout* col, const Json& cuotas, bool quieto,
                                      const std::optional<QString>& vence) {
    col->addWidget(
        tituloSeccion(contenido, quieto ? QStringLiteral("Intereses por mes") : QStringLiteral("Cuotas")));
    // An empty quiet loan gets a note; an empty list of any kind ends here without a list.
    if (quieto && cuotas.empty())
        col->addWidget(makeLabel(QStringLiteral("Todavía no empieza el primer mes."), TextStyle::BodyMedium,
                                 Tone::Muted, contenido));
    if (cuotas.empty())
        return;
    ponerEnColumna(col, listaEnPagina(contenido, "cuotas", _credito, cuotas, false,
                                      {[](const Json& q, int) { return comoTexto(q, "number"); },
                                       [](const Json&) { return 0; },
                                       [quieto, vence](const Json& q) { return filaCuota(q, quieto, vence); },
                                       [](const Json& q) {
                                           return owner::montosLegibles(q, {"amount", "paid", "pending"});
                                       }}));
}

// The dialog starts from the balance passed in and posts one payment to /pagos.
QCoro::Task<> CreditoAdminScreen::pago(std::int64_t saldo) {
    auto* d = new DialogoEnvio(QStringLiteral("Registrar pago en oficina"), QStringLiteral("dialogoPago"),
                               _ocupadoFn());
    auto* monto =
        new PesosField(QStringLiteral("Monto (saldo ") + pesos(saldo) + QStringLiteral(")"), true, d);
    monto->setObjectName(QStringLiteral("monto"));
    d->content()->addWidget(monto);
    d->setInitialFocus(monto->edit());
    auto* medio = new CampoOpciones(QStringLiteral("Medio"), d);
    medio->setObjectName(QStringLiteral("medio"));
    // Each method keeps a server code as item data and shows its label.
    for (const auto& [valor, etiqueta] :
         {std::pair{"efectivo", "Efectivo"}, std::pair{"nequi", "Nequi"},
          std::pair{"transferencia", "Transferencia"}, std::pair{"otro", "Otro"}})
        medio->addItem(QString::fromLatin1(etiqueta), QString::fromLatin1(valor));
    d->content()->addWidget(medio);
    // The date defaults to today in Bogotá.
    auto* fecha = new FechaCampo(isoDeFecha(hoyBogota()), QStringLiteral("Fecha del pago"), d);
    fecha->setObjectName(QStringLiteral("fechaPago"));
    d->content()->addWidget(fecha);
    // One id for this dialog: a retry after a lost reply cannot register the payment twice.
    const QString id = owner::nuevoId();
    const QString creditoId = _creditoId;
    d->sostenerSinRespuesta({monto, medio, fecha});
    QPushButton* registrar = d->confirmar(
        QStringLiteral("Registrar"), ButtonVariant::Filled,
        [=]() {
            Json body = d->cuerpo([&] {
                const QString elegido = fecha->fecha();
                // Decided when the request is first built: a date that is today by then is the
                // moment itself.
                const QString pagadoEn = elegido == isoDeFecha(hoyBogota())
                                             ? owner::ahoraUtc().toUTC().toString(Qt::ISODateWithMs)
                                             : elegido + QStringLiteral("T17:00:00Z");
                return Json{{"id", id.toStdString()},
                            {"creditoId", creditoId.toStdString()},
                            {"monto", monto->monto()},
                            {"medio", medio->currentData().toString().toStdString()},
                            {"pagadoEn", pagadoEn.toStdString()}};
            });
            // The reply is not kept; the page reloads to show the result.
            return enviar(QStringLiteral("/pagos"), std::move(body), nullptr);
        },
        [monto] { return monto->monto() >= 1; });
    registrar->setObjectName(QStringLiteral("registrar"));
    d->revisarCon(monto);
    // On failure nothing changes, except that a lost reply reloads, since the server may have
    // recorded the payment.
    const owner::Desenlace fin = co_await dialogoEnviado(this, d);
    if (!fin) {
        if (fin.sinRespuesta)
            _recargar();
        co_return;
    }
    showOk(this, QStringLiteral("Pago registrado"));
    _recargar();
}

// Cancelling keeps the payment, struck through, with a reason of at least three characters.
QCoro::Task<> CreditoAdminScreen::anular(Json pago) {
    auto* d = new DialogoEnvio(QStringLiteral("Anular pago de ") + pesos(entero(pago, "monto").value_or(0)),
                               QStringLiteral("dialogoAnularPago"), _ocupadoFn());
    TextField* motivo = d->agregarCampo(QStringLiteral("Motivo"), QStringLiteral("motivo"));
    const QString path =
        QStringLiteral("/pagos/") + codificarSegmento(comoTexto(pago, "id")) + QStringLiteral("/anular");
    d->confirmar(
        QStringLiteral("Aceptar"), ButtonVariant::Filled,
        [=]() {
            return enviar(path, Json{{"motivo", motivo->text().trimmed().toStdString()}}, nullptr);
        },
        [motivo] { return motivoValido(motivo); });
    const owner::Desenlace fin = co_await dialogoEnviado(this, d);
    if (!fin) {
        if (fin.sinRespuesta)
            _recargar();
        co_return;
    }
    showOk(this, QStringLiteral("Pago anulado"));
    _recargar();
}

// Deletion sends an empty body and needs no reason.
QCoro::Task<> CreditoAdminScreen::eliminarPago(Json pago) {
    auto* d = new DialogoEnvio(QStringLiteral("¿Eliminar el pago de ") +
                                   pesos(entero(pago, "monto").value_or(0)) + QStringLiteral("?"),
                               QStringLiteral("dialogoEliminarPago"), _ocupadoFn());
    d->content()->addWidget(
        parrafo(QStringLiteral("Desaparece del crédito y de la caja del cobrador, como si nunca se "
                               "hubiera registrado. No se puede deshacer."),
                d));
    const QString path =
        QStringLiteral("/pagos/") + codificarSegmento(comoTexto(pago, "id")) + QStringLiteral("/eliminar");
    d->confirmar(QStringLiteral("Eliminar"), ButtonVariant::Danger,
                 [=]() { return enviar(path, Json::object(), nullptr); });
    const owner::Desenlace fin = co_await dialogoEnviado(this, d);
    if (!fin) {
        if (fin.sinRespuesta)
            _recargar();
        co_return;
    }
    showOk(this, QStringLiteral("Pago eliminado"));
    _recargar();
}

// Refused before any dialog while live payments remain: with 2 it says the credit has 2 payments
// to cancel or delete first.
QCoro::Task<> CreditoAdminScreen::anularCredito(Json credito, int pagosVivos) {
    if (pagosVivos >= 1) {
        showError(this, ArgumentError(
                            QStringLiteral("Este crédito tiene %1 pago(s). Anúlelos o elimínelos primero.")
                                .arg(pagosVivos)
                                .toStdString()));
        co_return;
    }
    auto* d = new DialogoEnvio(QStringLiteral("¿Anular el crédito de ") +
                                   pesos(entero(credito, "capital").value_or(0)) + QStringLiteral("?"),
                               QStringLiteral("dialogoAnularCredito"), _ocupadoFn());
    d->setContentWidth(kAnchoDialogo);
    d->content()->addWidget(parrafo(
        QStringLiteral(
            "Úselo solo si el crédito se registró por error. No se borra: queda anulado, con su motivo."),
        d));
    d->content()->addWidget(
        parrafo(QStringLiteral("• El dinero entregado vuelve a la caja del cobrador."), d));
    // The renewal note appears only when the credit has a previous credit id.
    if (!owner::esNulo(credito, "credito_anterior_id"))
        d->content()->addWidget(parrafo(
            QStringLiteral("• Es una renovación: el crédito anterior vuelve a quedar activo, con su saldo."),
            d));
    TextField* motivo = d->agregarCampo(QStringLiteral("Motivo (obligatorio)"), QStringLiteral("motivo"));
    motivo->setSupportText(QStringLiteral("Escriba el motivo (mínimo 3 letras)."));
    const QString path = _ruta("/anular");
    d->confirmar(
        QStringLiteral("Anular crédito"), ButtonVariant::Danger,
        [=]() {
            return enviar(path, Json{{"motivo", motivo->text().trimmed().toStdString()}}, nullptr);
        },
        [motivo] { return motivoValido(motivo); });
    const owner::Desenlace fin = co_await dialogoEnviado(this, d);
    if (!fin) {
        if (fin.sinRespuesta)
            _recargar();
        co_return;
    }
    showOk(this, QStringLiteral("Crédito anulado"));
    _recargar();
}

// The reply is kept, since its statement gives the balance told after freezing.
QCoro::Task<> CreditoAdminScreen::congelar() {
    auto* d = new DialogoEnvio(QStringLiteral("Congelar el crédito"), QStringLiteral("dialogoCongelar"),
                               _ocupadoFn());
    d->setContentWidth(kAnchoDialogo);
    d->content()->addWidget(
        parrafo(QStringLiteral("Desde esa fecha el cliente debe solo el capital pendiente más los "
                               "intereses ya vencidos. No corren más cuotas, ni mora, ni intereses; "
                               "los abonos bajan ese saldo."),
                d));
    auto* fecha = new FechaCampo(isoDeFecha(hoyBogota()), QStringLiteral("Congelar desde"), d);
    fecha->setObjectName(QStringLiteral("fechaCongelar"));
    d->content()->addWidget(fecha);
    TextField* motivo = d->agregarCampo(QStringLiteral("Motivo (obligatorio)"), QStringLiteral("motivo"));
    motivo->setSupportText(QStringLiteral("Escriba el motivo."));
    auto respuestaServidor = std::make_shared<Json>();
    const QString path = _ruta("/congelar");
    d->confirmar(
        QStringLiteral("Congelar"), ButtonVariant::Filled,
        [=]() {
            return enviar(path,
                          Json{{"motivo", motivo->text().trimmed().toStdString()},
                               {"fecha", fecha->fecha().toStdString()}},
                          respuestaServidor);
        },
        [motivo] { return motivoValido(motivo); });
    const owner::Desenlace fin = co_await dialogoEnviado(this, d);
    if (!fin) {
        if (fin.sinRespuesta)
            _recargar();
        co_return;
    }
    // A reply without estadoCuenta is read as an empty object.
    const Json ec = respuestaServidor->is_object() && respuestaServidor->contains("estadoCuenta")
                        ? (*respuestaServidor)["estadoCuenta"]
                        : Json::object();
    // Frozen all the same; a balance that cannot be read is never told as another figure.
    owner::confirmarConCifras(this, [&] {
        return QStringLiteral("Crédito congelado. Debe ") +
               pesos(montoDe(ec, "balance", "estado de cuenta")) + QStringLiteral(".");
    });
    _recargar();
}

// Unfreezing sends an empty body and needs no reason.
QCoro::Task<> CreditoAdminScreen::descongelar() {
    auto* d = new DialogoEnvio(QStringLiteral("¿Descongelar el crédito?"),
                               QStringLiteral("dialogoDescongelar"), _ocupadoFn());
    d->content()->addWidget(
        parrafo(QStringLiteral("Vuelve a sus condiciones originales, como si nunca se hubiera "
                               "congelado: vuelven las cuotas, los intereses y la mora de esos días."),
                d));
    const QString path = _ruta("/descongelar");
    d->confirmar(QStringLiteral("Descongelar"), ButtonVariant::Filled,
                 [=]() { return enviar(path, Json::object(), nullptr); });
    const owner::Desenlace fin = co_await dialogoEnviado(this, d);
    if (!fin) {
        if (fin.sinRespuesta)
            _recargar();
        co_return;
    }
    showOk(this, QStringLiteral("Crédito descongelado"));
    _recargar();
}

// One dialog for three changes: "capital", "interes", and any other type, which edits the total
// balance.
QCoro::Task<> CreditoAdminScreen::ajustar(QString tipo, std::int64_t actual) {
    struct Clase {
        const char* titulo;
        const char* etiqueta;
        QString linea;
        const char* nota;
        const char* clave;
        const char* prefijo;
    };
    Clase k;
    if (tipo == QLatin1String("capital"))
        k = {"Cambiar el capital",
             "Nuevo capital",
             QStringLiteral("Capital pendiente: ") + pesos(actual) + QStringLiteral("."),
             "Los intereses que ya corren no cambian; los meses siguientes se cobran sobre el nuevo capital. "
             "No mueve "
             "dinero de la caja.",
             "nuevoCapital",
             "Capital modificado"};
    else if (tipo == QLatin1String("interes"))
        k = {"Cambiar el interés del mes",
             "Nuevo interés pendiente del mes",
             QStringLiteral("Interés pendiente del mes: ") + pesos(actual) + QStringLiteral("."),
             "Solo cambia el interés del mes que corre; el capital y los meses siguientes no cambian. No "
             "mueve dinero "
             "de la caja.",
             "nuevoInteresMes",
             "Interés del mes modificado"};
    else
        k = {"Modificar la deuda total",
             "Nuevo saldo total",
             QStringLiteral("Hoy debe ") + pesos(actual) + QStringLiteral("."),
             "El nuevo saldo se reparte en partes iguales entre las cuotas pendientes, con las mismas "
             "fechas. No mueve "
             "dinero de la caja.",
             "nuevoSaldo",
             "Deuda modificada"};
    // Only the total change explains how a cut or a rise is applied.
    const bool total = tipo != QLatin1String("capital") && tipo != QLatin1String("interes");
    auto* d = new DialogoEnvio(QString::fromUtf8(k.titulo), QStringLiteral("dialogoAjustar"), _ocupadoFn());
    d->setContentWidth(kAnchoAjuste);
    d->content()->addWidget(parrafo(k.linea, d));
    auto* campo = new PesosField(QString::fromUtf8(k.etiqueta), true, d);
    campo->setObjectName(QStringLiteral("valor"));
    d->content()->addWidget(campo);
    d->setInitialFocus(campo->edit());
    auto* diferencia = parrafo(QString(), d);
    diferencia->setObjectName(QStringLiteral("diferencia"));
    diferencia->hide();
    d->content()->addWidget(diferencia);
    d->content()->addWidget(parrafo(QString::fromUtf8(k.nota), d, TextStyle::Note, Tone::Muted));
    auto* motivo = new TextField(QStringLiteral("Motivo (opcional)"), d);
    motivo->setObjectName(QStringLiteral("motivo"));
    d->content()->addWidget(motivo);
    // A text that is no amount is no value; the difference is the engine's checked one.
    auto valor = [campo] { return campo->montoLeido(); };
    // Off while the difference does not fit 64 bits: the line says so, and nothing is sent.
    auto valido = [valor, actual] {
        const auto v = valor();
        if (!v || *v == actual)
            return false;
        try {
            money::sub(*v, actual);
            return true;
        } catch (const ArgumentError&) {
            return false;
        }
    };
    auto respuestaServidor = std::make_shared<Json>();
    const QString path = _ruta("/ajustar");
    // The body key depends on the type: nuevoCapital, nuevoInteresMes or nuevoSaldo.
    const std::string clave = k.clave;
    d->confirmar(
        QStringLiteral("Guardar"), ButtonVariant::Filled,
        [=]() {
            // valido has passed by now, so the value is present; the reason is sent only when not
            // blank.
            Json body{{clave, *valor()}};
            if (const QString m = motivo->text().trimmed(); !m.isEmpty())
                body["motivo"] = m.toStdString();
            return enviar(path, std::move(body), respuestaServidor);
        },
        valido);
    d->revisarCon(campo);
    // The difference line follows each edit; it is hidden when there is no value or no change.
    connect(campo, &TextField::textChanged, d, [=] {
        // An amount the field refuses is named by the field alone.
        const auto v = valor();
        std::optional<std::int64_t> dif;
        if (v) {
            try {
                dif = money::sub(*v, actual);
            } catch (const ArgumentError&) {
                diferencia->setText(QStringLiteral("La diferencia es demasiado grande."));
                diferencia->setVisible(true);
                return;
            }
        }
        diferencia->setVisible(dif && *dif != 0);
        if (!dif || *dif == 0)
            return;
        // A cut shows its absolute size: current 5000 and typed 4000 give "Rebaja de" 1000 in
        // pesos.
        if (*dif < 0)
            diferencia->setText(QStringLiteral("Rebaja de ") + pesosAbsolutos(*dif) +
                                (total ? QStringLiteral(": sale primero de los intereses pendientes.")
                                       : QStringLiteral(".")));
        else
            diferencia->setText(QStringLiteral("Aumento de ") + pesos(*dif) +
                                (total ? QStringLiteral(": se cuenta como interés.") : QStringLiteral(".")));
    });
    const owner::Desenlace fin = co_await dialogoEnviado(this, d);
    if (!fin) {
        if (fin.sinRespuesta)
            _recargar();
        co_return;
    }
    // The confirmation shows the before and after figures from the server's reply.
    owner::confirmarConCifras(this, [&] {
        return QString::fromUtf8(k.prefijo) + QStringLiteral(": ") +
               pesos(montoDe(*respuestaServidor, "antes")) + QStringLiteral(" → ") +
               pesos(montoDe(*respuestaServidor, "despues"));
    });
    _recargar();
}

// The screen may be gone after the form closes, so a guard is taken first.
QCoro::Task<> CreditoAdminScreen::editar(Json credito) {
    QPointer<CreditoAdminScreen> self(this);
    Navigator* nav = navigator();
    if (!nav)
        co_return;
    // The form starts from the credit's terms: one it cannot read never opens as 0.
    if (!owner::terminosLegibles(credito)) {
        showError(this, RegistroInvalido("crédito: sus términos no son enteros de 64 bits."));
        co_return;
    }
    // The form opens on the credit's current terms.
    auto* form = new CreditoFormScreen(Json::object(), credito);
    // The shared flag is read after the form closes, to know whether a save lost its reply.
    const std::shared_ptr<const bool> sinRespuesta = form->sinRespuesta();
    auto abierto = nav->pushFor<bool>(form);
    const std::optional<bool> guardado = co_await std::move(abierto);
    // Reloads only if this screen still exists and the form saved or lost its reply.
    if (self && (guardado == true || *sinRespuesta))
        _recargar();
}

} // namespace tamarel
