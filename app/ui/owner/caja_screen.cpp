/*
 * Shows and edits one collector's cash box for one day. The constructor loads the user list in an
 * AsyncView, and _construirInicio keeps the active collectors, picks the preselected or first one
 * and builds a selector row. Under it a second AsyncView reads /caja for the chosen collector and
 * day, using a read started in the constructor when one was preselected. _construirDia checks the
 * record, works out the breakdown and the movements that cancel out, and builds the cards,
 * closing, day buttons and a movement list backed by a FilasJson model that reads _caja in place.
 * Taps go through toquePara to corregir, accionesGasto or a sheet leading to _eliminar; the
 * buttons run nuevoMovimiento, cerrarDia and rehacer. _ocupado disables every widget in _acciones,
 * and _esperandoRecarga keeps it set after a lost reply until the day view's reload ends.
 */
#include "ui/owner/caja_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <memory>

#include "data/api/ruta_api.h"
#include "montos_servidor.h"
#include "services.h"
#include "ui/ancho_lectura.h"
#include "ui/kit/fecha_cajas.h"
#include "ui/kit/format.h"
#include "ui/kit/hoy.h"
#include "ui/kit/icons.h"
#include "ui/kit/lista.h"
#include "ui/kit/messages.h"
#include "ui/kit/overlays.h"
#include "ui/kit/pagina_desplazable.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/responsive_wrap.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/owner/acciones_gasto.h"
#include "ui/owner/envio_dialogo.h"
#include "ui/owner/owner_comun.h"

namespace tamarel {

using owner::booleano;
using owner::comoTexto;
using owner::dialogoEnviado;
using owner::DialogoEnvio;
using owner::entero;
using owner::texto;
using Json = CajaScreen::Json;

namespace {

// The content width of the movement and correction dialogs.
constexpr int kAnchoDialogo = 380;
// The collector selector has this fixed width, so long names are cut instead of pushing the day
// button off the row.
constexpr int kAnchoSelector = 260;
// The tile width ResponsiveWrap uses to put the summary card and the closing card side by side or
// one above the other.
constexpr int kAnchoTile = 300;
// The size of the icons in warning boxes and in the closing card's header.
constexpr int kIcono = 20;

namespace Marca {
constexpr char16_t entra = 0xe0b5; // call received
constexpr char16_t sale = 0xe0b2;  // call made
constexpr char16_t deshacer = 0xe166;
constexpr char16_t ajuste = 0xe429;
constexpr char16_t circulo = 0xef4a;
constexpr char16_t cerrada = 0xef57; // lock clock
} // namespace Marca

// When the caller passes respuesta, the server's reply is stored there, which is how _enviarCierre
// reads the difference after the await. Without a Services instance it throws ArgumentError.
QCoro::Task<> enviar(QString path, Json body, std::shared_ptr<Json> respuesta = nullptr) {
    Services* s = Services::instance();
    if (!s)
        throw ArgumentError("No hay sesión.");
    auto envio = s->api->post(std::move(path), std::move(body));
    Json r = co_await std::move(envio);
    if (respuesta)
        *respuesta = std::move(r);
}

// Any type not listed here gets the plain circle mark.
char16_t marcaDe(const QString& t) {
    if (t == QLatin1String("base") || t == QLatin1String("cobro"))
        return Marca::entra;
    if (t == QLatin1String("desembolso") || t == QLatin1String("gasto") || t == QLatin1String("entrega"))
        return Marca::sale;
    if (t == QLatin1String("anulacion"))
        return Marca::deshacer;
    if (t == QLatin1String("ajuste"))
        return Marca::ajuste;
    return Marca::circulo;
}

// Every type other than base and entrega, ajuste included, gets the adjustment label.
QString accionDe(const QString& tipo) {
    if (tipo == QLatin1String("base"))
        return QStringLiteral("Darle plata al cobrador");
    if (tipo == QLatin1String("entrega"))
        return QStringLiteral("Recibir plata del cobrador");
    return QStringLiteral("Ajuste (sobra o falta)");
}

QString explicacionDe(const QString& tipo) {
    if (tipo == QLatin1String("base"))
        return QStringLiteral(
            "Dinero que usted le da al cobrador (la base) para prestar o dar vueltas. La caja del "
            "cobrador SUBE.");
    if (tipo == QLatin1String("entrega"))
        return QStringLiteral(
            "Dinero que el cobrador le entrega a usted, por ejemplo lo cobrado en el día. La caja "
            "del cobrador BAJA.");
    return QStringLiteral(
        "Solo para cuadrar una diferencia que no tiene otra explicación. Si se equivocó en una base "
        "o una entrega, mejor toque ese movimiento en la lista y corríjalo o elimínelo.");
}

QLabel* parrafo(const QString& t, QWidget* parent, TextStyle style = TextStyle::BodyMedium,
                Tone tone = Tone::Normal) {
    auto* l = makeLabel(t, style, tone, parent);
    l->setWordWrap(true);
    return l;
}

// A framed box tagged with the kit's role and variant properties. The icon is aligned to the top,
// so it stays beside the first line of a paragraph that wraps.
QWidget* aviso(const QString& t, const char* nombre, QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(QString::fromLatin1(nombre));
    box->setProperty("kitRole", QStringLiteral("box"));
    box->setProperty("variant", QStringLiteral("error"));
    auto* fila = new QHBoxLayout(box);
    fila->setContentsMargins(Space::m, Space::m, Space::m, Space::m);
    fila->setSpacing(Space::s);
    fila->addWidget(new IconView(Glyph::info, kIcono, &ColorRoles::onErrorContainer, box), 0, Qt::AlignTop);
    fila->addWidget(parrafo(t, box, TextStyle::BodyMedium, Tone::OnErrorContainer), 1);
    return box;
}

// The label and the value share the row three to two by stretch. The value is right-aligned and
// named, so it can be found by object name.
void filaDato(QVBoxLayout* col, const QString& etiqueta, const QString& valor, TextStyle estilo, Tone tono,
              const char* nombre, QWidget* parent) {
    auto* fila = makeRow(Space::m);
    fila->addWidget(makeLabel(etiqueta, TextStyle::BodyMedium, Tone::Normal, parent), 3);
    auto* v = makeLabel(valor, estilo, tono, parent);
    v->setObjectName(QString::fromLatin1(nombre));
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fila->addWidget(v, 2);
    col->addLayout(fila);
}

// The day's buttons in rows of equal tiles: as many to a row as their widest text allows, and the
// rows balanced, so that no button is left alone on a row of its own while others fit beside it.
class FilaBotones : public QWidget {
public:
    // The buttons are reparented here, and from then on this widget places them by hand; there is
    // no layout.
    FilaBotones(const QList<QPushButton*>& botones, QWidget* parent) : QWidget(parent) {
        for (QPushButton* b : botones) {
            b->setParent(this);
            _botones << b;
        }
        QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The height depends on the width given, so the enclosing layout asks heightForWidth.
        p.setHeightForWidth(true);
        setSizePolicy(p);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override { return colocar(ancho, false); }
    // The preferred width is every button in one row at its natural width, with the gaps between
    // them.
    QSize sizeHint() const override {
        int ancho = 0;
        for (QPushButton* b : _botones)
            ancho += b->sizeHint().width();
        ancho += kGap * qMax(0, static_cast<int>(_botones.size()) - 1);
        return {ancho, heightForWidth(ancho)};
    }
    // The height comes from heightForWidth: a minimum of one row keeps the page from reserving
    // the height of the narrowest arrangement.
    QSize minimumSizeHint() const override { return {natural(), altoFila()}; }

protected:
    // Each resize places the buttons again for the new width.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        colocar(width(), true);
    }
    // A layout request comes when a child's size hint changes, for example with its text: the hint
    // is published again and the buttons are placed again.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            colocar(width(), true);
        }
        return QWidget::event(event);
    }

private:
    static constexpr int kGap = Space::m;
    // The widest natural width decides how many fit on a row, because every tile in a row gets the
    // same width.
    int natural() const {
        int n = 0;
        for (QPushButton* b : _botones)
            n = qMax(n, b->sizeHint().width());
        return n;
    }
    // One row height for all buttons: the tallest hint or minimum height among them.
    int altoFila() const {
        int alto = 0;
        for (QPushButton* b : _botones)
            alto = qMax(alto, qMax(b->sizeHint().height(), b->minimumHeight()));
        return alto;
    }
    // Works out the rows for a width and, with aplicar, sets each button's geometry; it returns
    // the total height. With four buttons of natural width 150, a gap of 10 and 480 pixels: caben
    // = 490 / 160 = 3, filas = 2 and porFila = 2, so there are two rows of two instead of three
    // and one.
    int colocar(int ancho, bool aplicar) const {
        const int n = static_cast<int>(_botones.size());
        if (n == 0)
            return 0;
        // At least one per row, even when the width is below one button's, and never more than
        // there are buttons.
        const int caben = qBound(1, (ancho + kGap) / (natural() + kGap), n);
        const int filas = (n + caben - 1) / caben;
        // This evens out the rows: after the row count is known, the buttons are spread over those
        // rows as equally as possible.
        const int porFila = (n + filas - 1) / filas;
        const int alto = altoFila();
        if (aplicar)
            for (int i = 0; i < n; ++i) {
                const int fila = i / porFila;
                // The last row can hold fewer buttons, and they still share the full width.
                const int enFila = qMin(porFila, n - fila * porFila);
                const int columna = i % porFila;
                // Each edge is computed from the column index, not by adding widths, so rounding
                // never piles up. In the example above: tiles 0 to 235 and 245 to 480.
                const int x = columna * (ancho + kGap) / enFila;
                const int fin = (columna + 1) * (ancho + kGap) / enFila - kGap;
                _botones[i]->setGeometry(x, fila * (alto + kGap), fin - x, alto);
            }
        // No gap below the last row.
        return filas * alto + (filas - 1) * kGap;
    }
    QList<QPushButton*> _botones;
};

// Types `contado` into the closing dialog just opened over `context`.
void ponerContado(QWidget* context, std::int64_t contado) {
    // The whole window is searched for panels named "cierreCaja", and the first PesosField in each
    // gets the count. It only works once cierreCajaDialog has shown its panel, which is why the
    // callers call it before awaiting the dialog.
    const auto panels = context->window()->findChildren<ModalPanel*>(QStringLiteral("cierreCaja"));
    for (ModalPanel* p : panels)
        if (auto* campo = p->findChild<PesosField*>())
            campo->setText(pesosCampo(contado));
}

// Both query values go through codificarConsulta before they join the path.
QString rutaDia(const QString& cobrador, const QString& dia) {
    return QStringLiteral("/caja?cobradorId=") + codificarConsulta(cobrador) + QStringLiteral("&fecha=") +
           codificarConsulta(dia);
}

} // namespace

// The day starts as today's date in Bogotá, as an ISO string.
CajaScreen::CajaScreen(std::optional<QString> cobradorId, QWidget* parent)
    : Screen(parent), _preseleccion(std::move(cobradorId)), _dia(isoDeFecha(hoyBogota())) {
    setObjectName(QStringLiteral("cajaScreen"));
    QPointer<CajaScreen> self(this);
    // The collectors are read once; a failed read offers "Reintentar".
    _vistaUsuarios = new AsyncView<std::vector<Json>>(
        []() -> QCoro::Task<std::vector<Json>> {
            Services* s = Services::instance();
            if (!s)
                co_return std::vector<Json>{};
            auto lectura = s->api->getList(QStringLiteral("/usuarios"));
            co_return co_await std::move(lectura);
        },
        [self](QWidget* lugar, const std::vector<Json>& u, auto) -> QWidget* {
            // A screen already destroyed gets an empty widget rather than a built page.
            return self ? self->_construirInicio(lugar, u) : new QWidget;
        },
        this);
    _vistaUsuarios->setObjectName(QStringLiteral("vistaCobradores"));
    body()->addWidget(_vistaUsuarios, 1);
    // Opened on one collector's box, whose day is read while the collectors are.
    if (Services* s = Services::instance(); s && _preseleccion) {
        const QString path = rutaDia(*_preseleccion, _dia);
        _diaAnticipado.emplace(path, s->api->get(path));
    }
}

// A type not listed here is shown as its raw text.
QString CajaScreen::titulo(const QString& t) {
    if (t == QLatin1String("base"))
        return QStringLiteral("Base entregada");
    if (t == QLatin1String("desembolso"))
        return QStringLiteral("Préstamo entregado");
    if (t == QLatin1String("cobro"))
        return QStringLiteral("Cobro en efectivo");
    if (t == QLatin1String("gasto"))
        return QStringLiteral("Gasto");
    if (t == QLatin1String("entrega"))
        return QStringLiteral("Entregado al dueño");
    if (t == QLatin1String("anulacion"))
        return QStringLiteral("Anulación");
    if (t == QLatin1String("ajuste"))
        return QStringLiteral("Ajuste");
    return t;
}

// A movement already marked corrected is never correctable. Base and entrega always are. A gasto
// is correctable only with a referencia_id, and an ajuste only without one.
bool CajaScreen::corregible(const Json& m) {
    if (booleano(m, "corregido") == true)
        return false;
    const QString t = comoTexto(m, "tipo");
    const bool conReferencia = texto(m, "referencia_id").has_value();
    // An expense is corrected through its own record: without one there is nothing to name.
    return t == QLatin1String("base") || t == QLatin1String("entrega") ||
           (t == QLatin1String("gasto") && conReferencia) || (t == QLatin1String("ajuste") && !conReferencia);
}

// toquePara picks what a tap does. An owner tapping a gasto that can be corrected gets the expense
// actions. An owner tapping a cobro with a reference gets a sheet with only deletion, because
// cobro is never correctable. A collector tapping a base gets corregir, and anything corrected
// gives nada.
CajaScreen::Toque CajaScreen::toquePara(const Json& m, bool dueno) {
    const QString t = comoTexto(m, "tipo");
    const bool conReferencia = texto(m, "referencia_id").has_value();
    const bool puedeCorregir = corregible(m);
    if (dueno && t == QLatin1String("gasto") && puedeCorregir)
        return Toque::accionesGasto;
    const bool borrable =
        dueno && (t == QLatin1String("base") || t == QLatin1String("entrega") ||
                  t == QLatin1String("ajuste") || (t == QLatin1String("cobro") && conReferencia));
    if (borrable)
        return puedeCorregir ? Toque::hoja : Toque::hojaSoloEliminar;
    return puedeCorregir ? Toque::corregir : Toque::nada;
}

// This is a plain comparison of ISO date strings against today in Bogotá.
bool CajaScreen::_esHoy() const {
    return _dia == isoDeFecha(hoyBogota());
}

void CajaScreen::_ponerOcupado(bool ocupado) {
    // A lost reply keeps the page busy until its reload has shown what the server holds.
    if (!ocupado && _esperandoRecarga)
        return;
    // Entries whose widget has been destroyed are skipped by the QPointer check.
    _ocupado = ocupado;
    for (const QPointer<QWidget>& w : _acciones)
        if (w)
            w->setEnabled(!ocupado);
}

// Handed to the dialogs so they can mark the page busy while they send. It does nothing once the
// screen is gone.
std::function<void(bool)> CajaScreen::_ocupadoFn() {
    QPointer<CajaScreen> self(this);
    return [self](bool o) {
        if (self)
            self->_ponerOcupado(o);
    };
}

// Calls the screen's recargar and then gives the day view the key from clave(); a collector or day
// not yet loaded leaves _vistaDia null, and then only the first step runs.
void CajaScreen::_recargar() {
    recargar();
    if (_vistaDia)
        _vistaDia->setKey(clave());
}

void CajaScreen::_recargarOcupado() {
    // The busy state is set before the flag, because once the flag is up _ponerOcupado(false) is
    // ignored until the day view's terminado handler clears it.
    _ponerOcupado(true);
    _esperandoRecarga = true;
    _recargar();
}

bool CajaScreen::eventFilter(QObject* watched, QEvent* event) {
    // The selector row's right margin follows the width the scroll bar takes from the viewport, so
    // the row's column lines up with the page's centred column under it.
    if (event->type() == QEvent::Resize && _paginaDia && _sobreElDia) {
        auto* area = static_cast<QScrollArea*>(_paginaDia.data());
        if (watched == area->viewport())
            _sobreElDia->setContentsMargins(0, 0, area->width() - area->viewport()->width(), 0);
    }
    // The desktop's "pull down": turning the wheel up while the day is already at its top.
    if (event->type() == QEvent::Wheel && _paginaDia && _vistaDia) {
        auto* area = static_cast<QScrollArea*>(_paginaDia.data());
        // Turning the wheel up with the page already at its top and the day loaded reloads the
        // day, and the event is consumed so nothing else scrolls.
        if (watched == area->viewport() && static_cast<QWheelEvent*>(event)->angleDelta().y() > 0 &&
            area->verticalScrollBar()->value() == 0 && _vistaDia->estado() == AsyncViewBase::Estado::Listo) {
            _vistaDia->recargar();
            return true;
        }
    }
    return Screen::eventFilter(watched, event);
}

QWidget* CajaScreen::_construirInicio(QWidget* lugar, const std::vector<Json>& usuarios) {
    // Only users with "activo" true and rol "cobrador" are kept, in the server's order.
    _cobradores.clear();
    for (const Json& u : usuarios)
        if (booleano(u, "activo") == true && comoTexto(u, "rol") == QLatin1String("cobrador"))
            _cobradores.push_back(u);
    _cargado = true;
    _cobrador.reset();
    // The preselection counts only when it names one of the active collectors; otherwise the first
    // collector is chosen.
    for (const Json& u : _cobradores)
        if (_preseleccion && comoTexto(u, "id") == *_preseleccion)
            _cobrador = *_preseleccion;
    if (!_cobrador && !_cobradores.empty())
        _cobrador = comoTexto(_cobradores.front(), "id");
    // The collectors are read once: from now on F5 belongs to the day's loader alone.
    if (_vistaUsuarios)
        _vistaUsuarios->refreshAction()->setEnabled(false);

    // With no active collector the page shows only an explanation, and no day view is made.
    if (!_cobrador) {
        auto* columna = new QWidget;
        // The page is made around the column while it is empty, so that nothing is moved afterwards.
        QWidget* raiz = centrarContenido(columna, lugar);
        auto* col = makeColumn(columna, Space::m);
        auto* t = parrafo(
            QStringLiteral("No tiene cobradores activos. La caja es para controlar el efectivo de cada "
                           "cobrador; lo que usted cobra y presta va directo a su capital."),
            columna, TextStyle::BodyLarge, Tone::Muted);
        t->setObjectName(QStringLiteral("sinCobradores"));
        t->setAlignment(Qt::AlignCenter);
        col->setContentsMargins(Space::l, 0, Space::l, 0);
        col->addStretch();
        col->addWidget(t);
        col->addStretch();
        return raiz;
    }
    // The selector row is centred like the day's page under it, which takes the whole width so
    // that its scroll bar lies at the window's edge; both share the column's edges.
    auto* raiz = new QWidget(lugar);
    auto* pila = makeColumn(raiz, Space::m);
    auto* columna = new QWidget(raiz);
    auto* sobreElDia = new QVBoxLayout;
    pila->addLayout(sobreElDia);
    // Kept so that eventFilter can set this layout's right margin.
    _sobreElDia = sobreElDia;
    centrarEn(sobreElDia, columna);
    auto* col = makeColumn(columna, Space::m);
    col->setContentsMargins(Space::l, Space::m, Space::l, 0);
    auto* arriba = makeRow(Space::m);
    auto* etiqueta = makeLabel(QStringLiteral("Caja de"), TextStyle::LabelLarge, Tone::Muted, columna);
    arriba->addWidget(etiqueta);
    auto* selector = new Desplegable(columna);
    selector->setObjectName(QStringLiteral("selectorCobrador"));
    selector->setAccessibleName(QStringLiteral("Caja de"));
    selector->setFixedWidth(kAnchoSelector);
    for (const Json& u : _cobradores)
        selector->addItem(acotarTexto(comoTexto(u, "nombre")), comoTexto(u, "id"));
    // The selector starts on the chosen collector's entry, found by its id stored as item data.
    selector->setCurrentIndex(selector->findData(*_cobrador));
    // activated fires only on the user's choice, not on setCurrentIndex, so the selector update in
    // elegirCobrador does not call it again.
    connect(selector, &QComboBox::activated, this,
            [this, selector](int i) { elegirCobrador(selector->itemData(i).toString()); });
    arriba->addWidget(selector);
    auto* fecha = makeButton(Glyph::calendar, fechaCorta(_dia), ButtonVariant::Outlined, columna);
    fecha->setObjectName(QStringLiteral("elegirDia"));
    connect(fecha, &QPushButton::clicked, this, [this] { ejecutar(this, _elegirFecha()); });
    arriba->addWidget(fecha);
    arriba->addStretch();
    col->addLayout(arriba);

    QPointer<CajaScreen> self(this);
    auto* vista = new AsyncView<Json>(
        [self]() -> QCoro::Task<Json> {
            Services* s = Services::instance();
            // The loader runs each time the key changes and reads the collector and day current at
            // that moment; without a session or collector it gives an empty object.
            if (!s || !self || !self->_cobrador)
                co_return Json::object();
            const QString path = rutaDia(*self->_cobrador, self->_dia);
            std::optional<std::pair<QString, QCoro::Task<Json>>> anticipado;
            // The swap leaves _diaAnticipado empty, so the early read is used at most once, and it
            // is dropped if the collector or the day changed first.
            anticipado.swap(self->_diaAnticipado);
            if (anticipado && anticipado->first == path)
                co_return co_await std::move(anticipado->second);
            auto lectura = s->api->get(path);
            co_return co_await std::move(lectura);
        },
        [self](QWidget* lugar, Json caja, auto) -> QWidget* {
            return self ? self->_construirDia(lugar, std::move(caja)) : new QWidget;
        },
        raiz);
    vista->setObjectName(QStringLiteral("vistaCaja"));
    vista->setKey(clave());
    // This ends a wait begun by _recargarOcupado. The flag is cleared first, so the following
    // _ponerOcupado(false) is not ignored.
    connect(vista, &AsyncViewBase::terminado, this, [this] {
        if (_esperandoRecarga) {
            _esperandoRecarga = false;
            _ponerOcupado(false);
        }
    });
    _vistaDia = vista;
    pila->addWidget(vista, 1);
    return raiz;
}

// The selector is moved to the new id as well, so the two agree when this is called from outside
// the combo box.
void CajaScreen::elegirCobrador(const QString& id) {
    _cobrador = id;
    if (_vistaUsuarios)
        if (auto* b = _vistaUsuarios->findChild<QComboBox*>(QStringLiteral("selectorCobrador")))
            b->setCurrentIndex(b->findData(id));
    _recargar();
}

// The day button's text follows the new day before the reload.
void CajaScreen::elegirDia(const QString& iso) {
    _dia = iso;
    if (auto* b = findChild<QPushButton*>(QStringLiteral("elegirDia")))
        b->setText(fechaCorta(_dia));
    _recargar();
}

QCoro::Task<> CajaScreen::_elegirFecha() {
    QPointer<CajaScreen> self(this);
    // The date picker allows days from 2024-01-01 to today and opens on the current day.
    auto pedido = pedirFecha(this, QStringLiteral("2024-01-01"), _dia, isoDeFecha(hoyBogota()),
                             QStringLiteral("Caja del día"));
    const std::optional<QString> elegida = co_await std::move(pedido);
    if (self && elegida)
        elegirDia(*elegida);
}

void CajaScreen::alternarCancelados() {
    _verCancelados = !_verCancelados;
    _llenarMovimientos();
}

// Refills the list from the current day record. The button counts the movements in the cancelling
// set, for example "Ver 2 movimientos que se cancelan entre sí (errores ya corregidos)".
void CajaScreen::_llenarMovimientos() {
    if (_verCanceladosBoton)
        _verCanceladosBoton->setText(
            _verCancelados
                ? QStringLiteral("Ocultar los movimientos que se cancelan entre sí")
                : QStringLiteral("Ver %1 movimientos que se cancelan entre sí (errores ya corregidos)")
                      .arg(_cancelados.size()));
    if (!_caja || !_modelo)
        return;
    // A reference into _caja: the model reads the records there through a pointer, so _caja must
    // not change while the model shows them, and _construirDia releases the model before replacing
    // it.
    const Json& movs = (*_caja)["movimientos"];
    // The rows shown belong to the model's reader, so the old ones stand while the list resets
    // (it still reads the current row's key then).
    auto filas = std::make_shared<std::vector<std::size_t>>();
    filas->reserve(movs.size());
    // A movement whose amount cannot be read is left out alone, as it is of the breakdown.
    for (std::size_t i = 0; i < movs.size(); ++i)
        if ((_verCancelados || !_cancelados.count(i)) && entero(movs[i], "monto"))
            filas->push_back(i);
    // The rows are made from the day's records when they are painted.
    const Json* lista = &movs;
    // The model gets a row count and an accessor from row to record. The shared index vector lives
    // as long as that accessor does.
    _modelo->poner(static_cast<int>(filas->size()), [lista, filas](int i) -> const Json& {
        return (*lista)[(*filas)[static_cast<std::size_t>(i)]];
    });
}

// Builds one list row from a record. A movement of -50000 gets the error tone and an
// unsigned-prefix value. Zero also gets the error tone, because only amounts above zero are shown
// with a sign and the primary tone.
FilaLista CajaScreen::filaDeMovimiento(const Json& m) {
    const QString tipo = comoTexto(m, "tipo");
    const bool corregido = booleano(m, "corregido") == true;
    const std::int64_t monto = entero(m, "monto").value_or(0);
    FilaLista f;
    f.inicio = FilaLista::Inicio::icono;
    f.icono = marcaDe(tipo);
    f.titulo = acotarTexto(titulo(tipo));
    f.tituloTachado = corregido;
    QStringList sub;
    if (const QString nota = comoTexto(m, "nota"); !nota.isEmpty())
        sub << acotarTexto(nota);
    if (corregido)
        sub << QStringLiteral("corregido");
    if (!sub.isEmpty())
        f.lineas.push_back(LineaFila{sub.join(QStringLiteral(" · "))});
    f.valor = pesosConSigno(monto, monto > 0);
    f.tonoValor = monto > 0 ? Tone::Primary : Tone::Error;
    return f;
}

QWidget* CajaScreen::_construirDia(QWidget* lugar, Json leida) {
    const char* r = "caja del día";
    // These reads only check the totals before the day is taken; the values are read again below.
    montoDe(leida, "saldoInicial", r);
    montoDe(leida, "saldoFinal", r);
    // A missing or non-list "movimientos" throws before _caja is replaced, so the day shown before
    // stays.
    if (!leida.contains("movimientos") || !leida["movimientos"].is_array())
        throw RegistroInvalido("caja del día: \"movimientos\" debe ser una lista.");
    // The closing is read whole before anything is shown: a difference missing is not "Cuadró exacto".
    if (leida.contains("cierre") && leida["cierre"].is_object())
        for (const char* clave : {"esperado", "contado", "diferencia"})
            montoDe(leida["cierre"], clave, "cierre de caja");
    // The day moves into the screen: the list reads its movements where they lie, so the list of
    // the day before lets go of them first.
    if (_modelo)
        _modelo->soltar();
    _caja = std::move(leida);
    const Json& caja = *_caja;
    const Json& movs = caja["movimientos"];
    // The breakdown starts from saldoInicial and leaves out the movements found to cancel each
    // other.
    const std::vector<MovimientoDesglose> paraDesglose = movimientosParaDesglose(movs);
    _cancelados = movimientosQueSeCancelan(paraDesglose);
    _desglose = desgloseCaja(montoDe(caja, "saldoInicial"), paraDesglose, _cancelados);
    // The old action widgets are dropped. accion registers each new one and gives it the current
    // busy state at once.
    _acciones.clear();
    const bool hoy = _esHoy();
    const bool dueno = owner::esDueno();
    const std::int64_t saldoFinal = montoDe(caja, "saldoFinal");
    // The closing is copied out; null, when it is absent or not an object, chooses the layout
    // without a closing card.
    const Json cierre =
        caja.contains("cierre") && caja["cierre"].is_object() ? caja["cierre"] : Json(nullptr);
    auto accion = [this](QWidget* w) {
        w->setEnabled(!_ocupado);
        _acciones.emplace_back(w);
    };

    // Made in its place, the page in its viewport: nothing is moved afterwards, so it is styled once.
    auto* area = new PaginaDesplazable(lugar);
    area->setObjectName(QStringLiteral("paginaCaja"));
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport's events feed eventFilter for the margin and the wheel reload.
    area->viewport()->installEventFilter(this);
    _paginaDia = area;
    auto* pagina = new QWidget;
    QWidget* centrada = centrarContenido(pagina, area->viewport());
    QVBoxLayout* col = makeColumn(pagina, Space::m);
    col->setContentsMargins(Space::l, 0, Space::l, Space::xl);

    auto* cuentas = new Card(Card::Variant::Outlined, pagina);
    cuentas->setObjectName(QStringLiteral("cuentasDelDia"));
    cuentas->content()->addWidget(
        makeLabel(QStringLiteral("Cuentas del día"), TextStyle::TitleSmall, Tone::Normal, cuentas));
    cuentas->content()->addWidget(new DesgloseCaja(
        _desglose, saldoFinal,
        hoy ? QStringLiteral("Debería tener ahora") : QStringLiteral("Debería tener al final"), cuentas));
    // Without a closing the summary card stands alone; with one, both cards go into a
    // ResponsiveWrap.
    if (cierre.is_null()) {
        col->addWidget(cuentas);
    } else {
        auto* tarjeta = new Card(Card::Variant::Outlined, pagina);
        tarjeta->setObjectName(QStringLiteral("cierreCard"));
        QVBoxLayout* tc = tarjeta->content();
        auto* cab = makeRow(Space::s);
        cab->addWidget(new IconView(Marca::cerrada, kIcono, &ColorRoles::onSurfaceVariant, tarjeta));
        cab->addWidget(
            makeLabel(QStringLiteral("Caja cerrada"), TextStyle::TitleSmall, Tone::Normal, tarjeta));
        if (const QString por = comoTexto(cierre, "cerrado_por"); !por.isEmpty()) {
            auto* p = makeLabel(QStringLiteral("por ") + acotarTexto(por), TextStyle::BodySmall, Tone::Muted,
                                tarjeta);
            p->setObjectName(QStringLiteral("cerradoPor"));
            cab->addWidget(p);
        }
        cab->addStretch();
        tc->addLayout(cab);
        const std::int64_t esperado = montoDe(cierre, "esperado");
        const std::int64_t diferencia = montoDe(cierre, "diferencia");
        filaDato(tc, QStringLiteral("Al cerrar debía tener"), pesos(esperado), TextStyle::LabelLarge,
                 Tone::Normal, "esperado", tarjeta);
        filaDato(tc, QStringLiteral("Contó"), pesos(montoDe(cierre, "contado")), TextStyle::LabelLarge,
                 Tone::Normal, "contado", tarjeta);
        tc->addWidget(makeDivider(tarjeta));
        filaDato(tc, QStringLiteral("Resultado"), resultadoCierre(diferencia, true), TextStyle::Total,
                 diferencia != 0 ? Tone::Error : Tone::Primary, "resultado", tarjeta);
        // The day's balance no longer matches the one recorded at closing. For example, esperado
        // 200000 against saldoFinal 180000 shows the warning and makes the redo button filled.
        const bool cambio = saldoFinal != esperado;
        if (cambio)
            tc->addWidget(
                aviso(QStringLiteral("Después del cierre cambiaron los movimientos: ahora la caja debería "
                                     "tener ") +
                          pesos(saldoFinal) + QStringLiteral(", no ") + pesos(esperado) +
                          QStringLiteral(". Rehaga el cierre para que el resultado quede bien."),
                      "avisoRehacer", tarjeta));
        // There is always a redo button under a closing; it is prominent only when the movements
        // changed since.
        auto* b = makeButton(QStringLiteral("Rehacer el cierre"),
                             cambio ? ButtonVariant::Filled : ButtonVariant::Text, tarjeta);
        b->setObjectName(QStringLiteral("rehacer"));
        accion(b);
        connect(b, &QPushButton::clicked, this, [this] { ejecutar(this, rehacer()); });
        tc->addWidget(b, 0, Qt::AlignLeft);
        col->addWidget(new ResponsiveWrap({cuentas, tarjeta}, kAnchoTile, pagina));
    }

    // A negative final balance gets its own warning.
    if (saldoFinal < 0)
        col->addWidget(
            aviso(QStringLiteral("La caja está en negativo: salió más dinero del que entró. Casi siempre "
                                 "falta registrar una base (el dinero que usted le dio al cobrador). "
                                 "Regístrela con \"Dar base\"."),
                  "avisoNegativo", pagina));

    // The day buttons exist only for today. "Cerrar el día" is added only while the day has no
    // closing.
    if (hoy) {
        QList<QPushButton*> botones;
        for (const char* tipo : {"base", "entrega", "ajuste"}) {
            const QString t = QString::fromLatin1(tipo);
            auto* b = makeButton(
                accionDe(t), t == QLatin1String("ajuste") ? ButtonVariant::Outlined : ButtonVariant::Tonal,
                pagina);
            b->setObjectName(QStringLiteral("nuevo-") + t);
            accion(b);
            connect(b, &QPushButton::clicked, this, [this, t] { ejecutar(this, nuevoMovimiento(t)); });
            botones << b;
        }
        if (cierre.is_null()) {
            auto* b = makeButton(QStringLiteral("Cerrar el día"), ButtonVariant::Filled, pagina);
            b->setObjectName(QStringLiteral("cerrarDia"));
            accion(b);
            connect(b, &QPushButton::clicked, this, [this] { ejecutar(this, cerrarDia()); });
            botones << b;
        }
        auto* fila = new FilaBotones(botones, pagina);
        fila->setObjectName(QStringLiteral("accionesDia"));
        col->addWidget(fila);
    }

    col->addSpacing(Space::s);
    col->addWidget(
        makeLabel(QStringLiteral("Movimientos del día"), TextStyle::TitleMedium, Tone::Normal, pagina));
    // The list is made even for an empty day, hidden, so _modelo and the tap handler always exist
    // after a build.
    if (movs.empty()) {
        col->addWidget(
            makeLabel(QStringLiteral("Sin movimientos."), TextStyle::BodyMedium, Tone::Muted, pagina));
    } else {
        auto* pista =
            makeLabel(QStringLiteral("Toque un movimiento para corregirlo") +
                          (dueno ? QStringLiteral(" o eliminarlo") : QString()) + QStringLiteral("."),
                      TextStyle::BodySmall, Tone::Muted, pagina);
        pista->setObjectName(QStringLiteral("pista"));
        col->addWidget(pista);
    }
    // One view over the model, as tall as its rows: the page scrolls it with the cards above.
    _lista = new Lista(pagina);
    _lista->setObjectName(QStringLiteral("movimientos"));
    _lista->setAjustarAlContenido(true);
    // The row's line count, read from the record without making its texts: a note or the
    // corrected mark.
    auto lineas = [](const Json& m) {
        return owner::hayTexto(m, "nota") || booleano(m, "corregido") == true ? 1 : 0;
    };
    auto clave = [](const Json& m) { return comoTexto(m, "id"); };
    // Marks the rows a tap would act on for this user.
    auto actua = [dueno](const Json& m) { return toquePara(m, dueno) != Toque::nada; };
    // The model is parented to the list, so it goes with the list when the page is rebuilt.
    _modelo = new FilasJson({&CajaScreen::filaDeMovimiento, lineas, clave, actua}, _lista);
    _lista->setModel(_modelo);
    accion(_lista);
    // A row with no record behind it does nothing.
    connect(_lista, &Lista::activada, this, [this](const QModelIndex& i) {
        if (const Json* m = _modelo ? _modelo->registro(i.row()) : nullptr)
            ejecutar(this, tocar(*m));
    });
    _lista->setVisible(!movs.empty());
    ponerEnColumna(col, _lista);
    // Reset on every build; the button is made only when the day has cancelling movements, and
    // _llenarMovimientos checks for it.
    _verCanceladosBoton = nullptr;
    if (!_cancelados.empty()) {
        _verCanceladosBoton = makeButton(QString(), ButtonVariant::Text, pagina);
        _verCanceladosBoton->setObjectName(QStringLiteral("verCancelados"));
        connect(_verCanceladosBoton, &QPushButton::clicked, this, [this] { alternarCancelados(); });
        col->addWidget(_verCanceladosBoton, 0, Qt::AlignLeft);
    }
    col->addStretch();
    // The list is filled last, once the toggle button exists to receive its text.
    _llenarMovimientos();
    area->ponerPagina(centrada);
    return area;
}

// _tocando is cleared on both paths: on an exception it is cleared and the exception is thrown
// again.
QCoro::Task<> CajaScreen::tocar(Json m) {
    QPointer<CajaScreen> self(this);
    // One tap at a time: a second tap while the first one still reads or asks does nothing.
    if (_ocupado || _tocando)
        co_return;
    _tocando = true;
    try {
        auto t = _tocar(std::move(m));
        co_await std::move(t);
    } catch (...) {
        if (self)
            self->_tocando = false;
        throw;
    }
    if (self)
        _tocando = false;
}

QCoro::Task<> CajaScreen::_tocar(Json m) {
    QPointer<CajaScreen> self(this);
    const Toque toque = toquePara(m, owner::esDueno());
    const QString tipo = comoTexto(m, "tipo");
    switch (toque) {
    case Toque::nada:
        co_return;
    case Toque::corregir:
        co_await corregir(m);
        co_return;
    case Toque::accionesGasto: {
        // The day is reloaded only when accionesGasto reports a change.
        auto acciones = accionesGasto(this, comoTexto(m, "referencia_id"));
        const std::optional<CambioGasto> cambio = co_await std::move(acciones);
        if (self && cambio)
            _recargar();
        co_return;
    }
    case Toque::hoja:
    case Toque::hojaSoloEliminar:
        break;
    }
    auto* sheet = new BottomSheet;
    sheet->setObjectName(QStringLiteral("hojaMovimiento"));
    // The sheet title shows the amount without its sign.
    sheet->setTitulo(acotarTexto(titulo(tipo)) + QStringLiteral(" de ") +
                     pesosAbsolutos(entero(m, "monto").value_or(0)));
    // The correction option appears only when the movement can be corrected.
    if (toque == Toque::hoja)
        sheet->agregarOpcion(QStringLiteral("corregir"), Glyph::edit, QStringLiteral("Corregir el monto"))
            ->setObjectName(QStringLiteral("corregir"));
    // Deleting a cobro goes to the payment's own route by its referencia_id, not to the movement.
    const bool cobro = tipo == QLatin1String("cobro");
    sheet
        ->agregarOpcion(QStringLiteral("eliminar"), Glyph::del,
                        cobro ? QStringLiteral("Eliminar el pago") : QStringLiteral("Eliminar"),
                        cobro ? QStringLiteral("Se borra el pago del crédito y desaparece de la caja.")
                              : QStringLiteral("Desaparece de la caja, con su corrección si la tiene."),
                        true)
        ->setObjectName(QStringLiteral("eliminar"));
    auto hoja = showModalFor<QString>(this, sheet);
    const std::optional<QString> eleccion = co_await std::move(hoja);
    if (!self || !eleccion)
        co_return;
    if (*eleccion == QLatin1String("corregir"))
        co_await corregir(m);
    else
        co_await _eliminar(m);
}

QCoro::Task<> CajaScreen::_eliminar(Json m) {
    const bool cobro = comoTexto(m, "tipo") == QLatin1String("cobro");
    auto* d = new DialogoEnvio(QStringLiteral("¿Eliminar?"), QStringLiteral("dialogoEliminar"), _ocupadoFn());
    d->content()->addWidget(parrafo(QStringLiteral("No se puede deshacer."), d));
    const QString path = cobro
                             ? QStringLiteral("/pagos/") + codificarSegmento(comoTexto(m, "referencia_id")) +
                                   QStringLiteral("/eliminar")
                             : QStringLiteral("/caja/movimientos/") + codificarSegmento(comoTexto(m, "id")) +
                                   QStringLiteral("/eliminar");
    d->confirmar(QStringLiteral("Eliminar"), ButtonVariant::Danger,
                 [=]() { return enviar(path, Json::object()); });
    // A false outcome means nothing was confirmed. A lost reply then reloads the day while busy,
    // since the delete may have landed.
    const owner::Desenlace fin = co_await dialogoEnviado(this, d);
    if (!fin) {
        if (fin.sinRespuesta)
            _recargarOcupado();
        co_return;
    }
    showOk(this, QStringLiteral("Eliminado"));
    _recargar();
}

QCoro::Task<> CajaScreen::corregir(Json m) {
    const QString tipo = comoTexto(m, "tipo");
    const bool esAjuste = tipo == QLatin1String("ajuste");
    const bool esGasto = tipo == QLatin1String("gasto");
    const std::int64_t monto = entero(m, "monto").value_or(0);
    // Entregas and gastos are stored negative and shown positive; -30000 shows 30000. INT64_MIN
    // has no positive counterpart, so it shows INT64_MAX.
    const std::int64_t mostrado =
        tipo == QLatin1String("entrega") || esGasto ? (monto == INT64_MIN ? INT64_MAX : -monto) : monto;
    auto* d = new DialogoEnvio(QStringLiteral("Corregir: ") + acotarTexto(titulo(tipo)).toLower() +
                                   QStringLiteral(" de ") + pesos(mostrado),
                               QStringLiteral("dialogoCorregir"), _ocupadoFn());
    d->setContentWidth(kAnchoDialogo);
    d->content()->addWidget(parrafo(
        esGasto ? QStringLiteral(
                      "El gasto no se borra: queda anulado y el dinero vuelve a la caja. Si escribe el "
                      "monto correcto, se registra el gasto bien hecho, con la misma categoría y fecha.")
                : QStringLiteral(
                      "El movimiento no se borra: se cancela con un ajuste y, si escribe el monto correcto, "
                      "se registra hoy el movimiento bien hecho. Todo queda en la historia."),
        d));
    const QString etiqueta = QStringLiteral("Monto correcto (vacío para solo cancelarlo)");
    MontoConSigno* conSigno = nullptr;
    PesosField* campo = nullptr;
    if (esAjuste) {
        conSigno = new MontoConSigno(etiqueta, monto < 0, false, QStringLiteral("Sobra dinero"),
                                     QStringLiteral("Falta dinero"), d);
        conSigno->setObjectName(QStringLiteral("montoConSigno"));
        campo = conSigno->campo();
        d->content()->addWidget(conSigno);
    } else {
        campo = new PesosField(etiqueta, false, d);
        d->content()->addWidget(campo);
    }
    campo->setObjectName(QStringLiteral("montoCorrecto"));
    auto* motivo = new TextField(QStringLiteral("Motivo (obligatorio)"), d);
    motivo->setObjectName(QStringLiteral("motivo"));
    d->content()->addWidget(motivo);
    d->setInitialFocus(motivo->edit());
    const QString path = esGasto
                             ? QStringLiteral("/gastos/") + codificarSegmento(comoTexto(m, "referencia_id")) +
                                   QStringLiteral("/corregir")
                             : QStringLiteral("/caja/movimientos/") + codificarSegmento(comoTexto(m, "id")) +
                                   QStringLiteral("/corregir");
    auto conNuevo = std::make_shared<bool>(false);
    // The motive is required. The amount may be left blank, which only cancels the movement, or
    // must read as a non-zero amount.
    auto valido = [campo, motivo] {
        const QString t = campo->text().trimmed();
        return !motivo->text().trimmed().isEmpty() && (t.isEmpty() || campo->montoLeido().value_or(0) != 0);
    };
    d->confirmar(
        QStringLiteral("Corregir"), ButtonVariant::Filled,
        [=]() -> QCoro::Task<> {
            Json body;
            body["motivo"] = motivo->text().trimmed().toStdString();
            const QString t = campo->text().trimmed();
            *conNuevo = !t.isEmpty();
            if (*conNuevo) {
                std::int64_t nuevo = campo->montoLeido().value_or(0);
                // For an adjustment, "Falta dinero" sends the amount as negative.
                if (conSigno && conSigno->falta())
                    nuevo = -nuevo;
                body["montoNuevo"] = nuevo;
            }
            auto envio = enviar(path, std::move(body));
            co_await std::move(envio);
        },
        valido);
    // The server names the correcting movements: a lost reply may have landed, so the page shows
    // what the server holds before anything is sent again.
    d->cerrarSinRespuesta();
    // The dialog's check runs again when either field changes.
    d->revisarCon(campo);
    d->revisarCon(motivo);
    const owner::Desenlace fin = co_await dialogoEnviado(this, d);
    if (!fin) {
        if (fin.sinRespuesta)
            _recargarOcupado();
        co_return;
    }
    showOk(this, *conNuevo ? QStringLiteral("Movimiento corregido") : QStringLiteral("Movimiento cancelado"));
    _recargar();
}

QCoro::Task<> CajaScreen::nuevoMovimiento(QString tipo) {
    if (!_caja || !_cobrador)
        co_return;
    // The current final balance is used only for the preview line.
    const std::int64_t saldoFinal = entero(*_caja, "saldoFinal").value_or(0);
    const bool esAjuste = tipo == QLatin1String("ajuste");
    auto* d = new DialogoEnvio(accionDe(tipo), QStringLiteral("dialogoMovimiento"), _ocupadoFn());
    d->setContentWidth(kAnchoDialogo);
    d->content()->addWidget(parrafo(explicacionDe(tipo), d, TextStyle::BodyMedium, Tone::Muted));
    MontoConSigno* conSigno = nullptr;
    PesosField* campo = nullptr;
    if (esAjuste) {
        conSigno = new MontoConSigno(QStringLiteral("Monto"), false, true, QStringLiteral("Sobra dinero"),
                                     QStringLiteral("Falta dinero"), d);
        conSigno->setObjectName(QStringLiteral("montoConSigno"));
        campo = conSigno->campo();
        d->content()->addWidget(conSigno);
    } else {
        campo = new PesosField(QStringLiteral("Monto"), true, d);
        d->content()->addWidget(campo);
    }
    campo->setObjectName(QStringLiteral("monto"));
    d->setInitialFocus(campo->edit());
    auto* pasa = makeLabel(QString(), TextStyle::Strong, Tone::Normal, d);
    pasa->setObjectName(QStringLiteral("pasaDe"));
    pasa->setWordWrap(true);
    pasa->hide();
    d->content()->addWidget(pasa);
    auto* nota = new TextField(
        esAjuste ? QStringLiteral("Motivo (obligatorio)") : QStringLiteral("Nota (opcional)"), d);
    nota->setObjectName(QStringLiteral("nota"));
    d->content()->addWidget(nota);
    // The date starts as today and is sent only when the user changed it.
    auto* fecha = new FechaCampo(isoDeFecha(hoyBogota()), QStringLiteral("Fecha"), d);
    fecha->setObjectName(QStringLiteral("fecha"));
    d->content()->addWidget(fecha);
    const QString cobrador = *_cobrador;
    // The amount with its sign: negative only for an adjustment marked "Falta dinero".
    auto montoFirmado = [campo, conSigno] {
        const std::int64_t a = campo->monto();
        return conSigno && conSigno->falta() ? -a : a;
    };
    d->confirmar(
        QStringLiteral("Guardar"), ButtonVariant::Filled,
        [=]() -> QCoro::Task<> {
            Json body;
            body["cobradorId"] = cobrador.toStdString();
            body["tipo"] = tipo.toStdString();
            body["monto"] = montoFirmado();
            if (fecha->fecha() != isoDeFecha(hoyBogota()))
                body["fecha"] = fecha->fecha().toStdString();
            if (const QString n = nota->text().trimmed(); !n.isEmpty())
                body["nota"] = n.toStdString();
            auto envio = enviar(QStringLiteral("/caja/movimientos"), std::move(body));
            co_await std::move(envio);
        },
        [campo] { return campo->monto() >= 1; });
    // The server names the movement: after a lost reply only a reload tells whether it is there.
    d->cerrarSinRespuesta();
    // Previews the new balance. With saldoFinal 100000, an entrega of 30000 gives e = -30000 and
    // shows the change from 100000 to 70000. A base adds, and an adjustment uses its signed
    // amount.
    auto revisar = [=] {
        d->revisar();
        const std::int64_t a = campo->monto();
        std::int64_t e = 0, despues = 0;
        if (tipo == QLatin1String("base"))
            e = a;
        else if (tipo == QLatin1String("entrega"))
            e = -a;
        else
            e = montoFirmado();
        // The preview hides while the amount is zero, or when adding would overflow 64 bits.
        const bool ver = a > 0 && !__builtin_add_overflow(saldoFinal, e, &despues);
        pasa->setVisible(ver);
        if (ver)
            pasa->setText(QStringLiteral("La caja del cobrador pasa de ") + pesos(saldoFinal) +
                          QStringLiteral(" a ") + pesos(despues) + QStringLiteral("."));
    };
    connect(campo, &TextField::textChanged, d, revisar);
    // For an adjustment, flipping the sign also refreshes the preview.
    if (conSigno)
        connect(conSigno, &MontoConSigno::signo, d, revisar);
    const owner::Desenlace fin = co_await dialogoEnviado(this, d);
    if (!fin) {
        if (fin.sinRespuesta)
            _recargarOcupado();
        co_return;
    }
    showOk(this, QStringLiteral("Movimiento guardado"));
    _recargar();
}

// Sends a closing or its redo and tells whether the server refused it, so that the owner can
// correct what was typed; after a success or a lost reply the day is read again.
QCoro::Task<bool> CajaScreen::_enviarCierre(QString ruta, Json body, QString hecho) {
    // Returns true only when the server refused the closing, so the caller opens the dialog again.
    // A success or a lost reply returns false after a busy reload.
    QPointer<CajaScreen> self(this);
    _ponerOcupado(true);
    try {
        auto respuesta = std::make_shared<Json>();
        auto envio = enviar(std::move(ruta), std::move(body), respuesta);
        co_await std::move(envio);
        if (!self)
            co_return false;
        // Stored all the same; a difference that cannot be read is never told as "cuadró exacto".
        owner::confirmarConCifras(this, [&] {
            return hecho +
                   resultadoCierre(montoDe(*respuesta, "diferencia", "cierre de caja"), true).toLower();
        });
        _recargarOcupado();
        co_return false;
    } catch (...) {
        if (!self)
            co_return false;
        showError(this, std::current_exception());
        // The server names the closing: after a lost reply only a reload tells whether it is there.
        if (owner::respuestaPerdida(std::current_exception())) {
            _recargarOcupado();
            co_return false;
        }
        _ponerOcupado(false);
        co_return true;
    }
}

// The dialog opens again with the refused count until a closing is saved, the dialog is cancelled,
// a reply is lost or the screen is gone.
QCoro::Task<> CajaScreen::cerrarDia() {
    QPointer<CajaScreen> self(this);
    if (!_caja || !_cobrador || _ocupado)
        co_return;
    const std::int64_t saldoFinal = entero(*_caja, "saldoFinal").value_or(0);
    std::optional<std::int64_t> rechazado;
    for (;;) {
        auto dialogo = cierreCajaDialog(this, _filas(), saldoFinal);
        // A count the server refused comes back typed in.
        if (rechazado)
            ponerContado(this, *rechazado);
        const std::optional<std::int64_t> contado = co_await std::move(dialogo);
        // _ocupado is checked again because another action may have started while the dialog was
        // open.
        if (!self || !contado || _ocupado)
            co_return;
        Json body;
        body["cobradorId"] = _cobrador->toStdString();
        body["fecha"] = _dia.toStdString();
        body["contado"] = *contado;
        auto envio =
            _enviarCierre(QStringLiteral("/cierres"), std::move(body), QStringLiteral("Caja cerrada: "));
        const bool rehusado = co_await std::move(envio);
        if (!self || !rehusado)
            co_return;
        rechazado = *contado;
    }
}

// A redo asks for the count and then for a motive. After a refusal both come back prefilled, the
// motive through AskTextOptions.initial.
QCoro::Task<> CajaScreen::rehacer() {
    QPointer<CajaScreen> self(this);
    if (!_caja || _ocupado)
        co_return;
    // The closing is copied from the day, and its id names the redo route.
    const Json cierre = (*_caja)["cierre"];
    const std::int64_t saldoFinal = entero(*_caja, "saldoFinal").value_or(0);
    std::optional<std::int64_t> rechazado;
    QString motivoRechazado;
    for (;;) {
        auto dialogo = cierreCajaDialog(this, _filas(), saldoFinal, QStringLiteral("Guardar el cierre nuevo"),
                                        QStringLiteral("Rehacer el cierre"));
        // A redo the server refused comes back with its count and its motive typed in.
        if (rechazado)
            ponerContado(this, *rechazado);
        const std::optional<std::int64_t> contado = co_await std::move(dialogo);
        if (!self || !contado)
            co_return;
        AskTextOptions opciones;
        opciones.initial = motivoRechazado;
        auto pregunta = askText(this, QStringLiteral("¿Por qué lo rehace? (obligatorio)"),
                                QStringLiteral("Rehacer el cierre"), opciones);
        const std::optional<QString> motivo = co_await std::move(pregunta);
        // Being busy is checked only after the motive, the last answer before sending.
        if (!self || !motivo || _ocupado)
            co_return;
        Json body;
        body["contado"] = *contado;
        body["motivo"] = motivo->toStdString();
        auto envio = _enviarCierre(QStringLiteral("/cierres/") + codificarSegmento(comoTexto(cierre, "id")) +
                                       QStringLiteral("/rehacer"),
                                   std::move(body), QStringLiteral("Cierre rehecho: "));
        const bool rehusado = co_await std::move(envio);
        if (!self || !rehusado)
            co_return;
        rechazado = *contado;
        motivoRechazado = *motivo;
    }
}

} // namespace tamarel
