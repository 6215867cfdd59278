/*
 * The owner's metrics screen: a row of period chips picks a date range, an async view fetches
 * `/metricas` for it, and the reply is laid out as nine figure cards and up to three tables on a
 * scrolling page. The reply is held once in a shared pointer, which the page and both drill-downs
 * (overdue credits and expenses) read through pointers into it. `aplicar` stores the range before
 * it calls `recargar`, so the next fetch reads the new dates. The expense list can replace edited
 * rows with fresh copies, and it calls back into the screen so the figures reload.
 */
#include "ui/owner/metricas_screen.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "data/api/ruta_api.h"
#include "montos_servidor.h"
#include "services.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/async_view.h"
#include "ui/kit/fecha_cajas.h"
#include "ui/kit/format.h"
#include "ui/kit/hoy.h"
#include "ui/kit/icons.h"
#include "ui/kit/lista.h"
#include "ui/kit/messages.h"
#include "ui/kit/navigator.h"
#include "ui/kit/pagina_desplazable.h"
#include "ui/kit/responsive_wrap.h"
#include "ui/kit/tabla.h"
#include "ui/kit/texto_pintado.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"
#include "ui/owner/credito_admin_screen.h"
#include "ui/owner/filas_json.h"
#include "ui/owner/informe_pdf.h"
#include "ui/owner/owner_comun.h"

namespace tamarel {

using Json = nlohmann::ordered_json;
using owner::comoTexto;
using owner::entero;
using owner::texto;

namespace {

// Size in px of the chevron that marks a tappable card.
constexpr int kIcono = 20;
constexpr int kCifraMinima = 14; // px: a figure that shrinks to fit stays readable

// A figure of the reply: anything but a whole number of pesos is a broken reply, never 0.
std::int64_t monto(const Json& o, const char* clave) {
    return montoDe(o, clave, "métricas");
}
// The sum of `clave` over rows that all hold it; none when it does not fit 64 bits.
template <class Filas, class Registro>
std::optional<std::int64_t> suma(const Filas& filas, const char* clave, Registro registro) {
    // The running total is 128-bit, so adding many 64-bit amounts cannot wrap before the range
    // check. A row without the key adds 0, which is why callers filter rows first. Example: two
    // rows of INT64_MAX sum to about 1.8e19, which is past the range, so the result is none.
    __int128 total = 0;
    for (const auto& f : filas)
        total += entero(registro(f), clave).value_or(0);
    if (total > INT64_MAX || total < INT64_MIN)
        return std::nullopt;
    return static_cast<std::int64_t>(total);
}
// An amount that never breaks between "$" and its digits: a narrow card wraps at the " / ".
QString enteros(QString monto) {
    // The parameter is a copy, so the caller's string is untouched. Every plain space becomes
    // U+00A0, a no-break space: "$ 1.500" keeps "$" and "1.500" together, and only the literal " /
    // " between two amounts stays breakable.
    return monto.replace(QLatin1Char(' '), QChar(0x00A0));
}

// A list of the reply, read where it is; a missing or null one is empty.
const Json& listaDe(const Json& o, const char* clave) {
    // The key is checked before `o[clave]` is read, because the const operator[] requires the key
    // to exist. The result refers into `o` (or into the static empty array), so `o` must outlive
    // it.
    static const Json kVacia = Json::array();
    return o.is_object() && o.contains(clave) && o[clave].is_array() ? o[clave] : kVacia;
}
// Same as `listaDe` for sections: an absent, null or non-object section reads as a shared empty
// object.
const Json& sub(const Json& o, const char* clave) {
    static const Json kVacio = Json::object();
    return o.is_object() && o.contains(clave) && o[clave].is_object() ? o[clave] : kVacio;
}

// A figure card; the whole card is the tap target when it has an action. Its texts are painted
// where the card's layout places them, as its labels were: nine cards of three labels were most
// of what the page cost to make.
class Kpi : public Card {
public:
    Kpi(const QString& titulo, const QString& valor, const QString& detalle, Tone tono,
        std::function<void()> tocar, QWidget* parent)
        : Card(Card::Variant::Outlined, parent), _tocar(std::move(tocar)) {
        // The title takes the row's spare width through stretch 1. The chevron and the hand cursor
        // appear only when the card has an action.
        auto* fila = makeRow(Space::xs);
        fila->addItem(new TextoPintado(titulo, TextStyle::LabelLarge, Tone::Muted));
        fila->setStretch(0, 1);
        if (_tocar) {
            fila->addWidget(new IconView(Glyph::chevronRight, kIcono, &ColorRoles::onSurfaceVariant, this));
            setCursor(Qt::PointingHandCursor);
        }
        content()->addLayout(fila);
        // "efectivo / otros" can be wider than a narrow card: it is painted smaller rather than
        // wrapped, so that the card stays as tall as the others of its row.
        auto* cifra = new TextoPintado(valor, TextStyle::HeadlineSmall, tono);
        // The figure may shrink down to `kCifraMinima` px to fit on one line, but no further.
        cifra->setEncoger(kCifraMinima);
        auto* pie = new TextoPintado(detalle, TextStyle::BodySmall, Tone::Muted);
        content()->addItem(cifra);
        content()->addItem(pie);
        setAccessibleName(titulo);
        // The figure and footer are painted, not label widgets, so their texts are handed to
        // accessibility here, joined by a newline.
        setAccessibleDescription(cifra->texto() + QLatin1Char('\n') + pie->texto());
        // The texts are painted in `paintEvent`, so a theme change only needs a repaint to show
        // the new colours.
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    // The card background is painted first, then each text over it at the rectangle the layout
    // gave its item.
    void paintEvent(QPaintEvent* e) override {
        Card::paintEvent(e);
        QPainter p(this);
        pintarTextos(layout(), p);
    }
    // The action fires only when the left button is released inside the card, so dragging off the
    // card before releasing cancels the tap.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (_tocar && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            _tocar();
    }

private:
    std::function<void()> _tocar;
};

// A scroll area as tall as its content that scrolls only sideways.
// Made before its content, which is then made in place (`lugar()`) and set with `poner`: a
// content moved in would be restyled, label by label.
class Lateral : public QScrollArea {
public:
    // The vertical bar is always off, and the fixed vertical policy keeps the height at
    // `sizeHint`, so the area grows to its content's height and scrolls only sideways.
    explicit Lateral(QWidget* parent) : QScrollArea(parent) {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The viewport is the parent the content is created under, before `poner` hands that content
    // to `setWidget`.
    QWidget* lugar() { return viewport(); }
    void poner(QWidget* w) { setWidget(w); }
    QSize sizeHint() const override {
        if (!widget())
            return QScrollArea::sizeHint();
        // When the horizontal bar is showing, its height is added so the bar does not cover the
        // table's last row.
        const int barra = horizontalScrollBar()->isVisible() ? horizontalScrollBar()->sizeHint().height() : 0;
        return {widget()->sizeHint().width(), widget()->sizeHint().height() + barra};
    }
    // A minimum width of 0 lets the area become narrower than its table and scroll; the height
    // never shrinks.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
};

QWidget* tabla(const QString& nombre, const QStringList& columnas, const std::vector<QStringList>& filas,
               QWidget* parent) {
    // With no rows, a muted note takes the table's place.
    if (filas.empty())
        return makeLabel(QStringLiteral("Sin datos en este periodo."), TextStyle::BodyMedium, Tone::Muted,
                         parent);
    auto* lateral = new Lateral(parent);
    // The table is created under the viewport and only then set as the area's widget, as the
    // `Lateral` comment requires.
    auto* t = new Tabla(columnas, filas, lateral->lugar());
    t->setObjectName(nombre);
    lateral->poner(t);
    return lateral;
}

using Datos = std::shared_ptr<const Json>;

// The line above a drill-down list: its title, a detail and a total, kept to be rewritten.
class Encabezado : public QWidget {
public:
    Encabezado(const QString& titulo, Tone tono, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("encabezado"));
        auto* fila = new QHBoxLayout(this);
        fila->setSpacing(Space::m);
        fila->setContentsMargins(Space::m, Space::m, Space::m, Space::m);
        auto* col = new QVBoxLayout;
        col->setSpacing(Space::xs);
        _titulo = makeLabel(titulo, TextStyle::TitleMedium, Tone::Normal, this);
        _titulo->setObjectName(QStringLiteral("tituloEncabezado"));
        _titulo->setWordWrap(true);
        col->addWidget(_titulo);
        _detalle = makeLabel(QString(), TextStyle::BodySmall, Tone::Muted, this);
        _detalle->setObjectName(QStringLiteral("detalleEncabezado"));
        _detalle->setWordWrap(true);
        col->addWidget(_detalle);
        fila->addLayout(col, 1);
        _total = makeLabel(QString(), TextStyle::TitleLarge, tono, this);
        _total->setObjectName(QStringLiteral("totalEncabezado"));
        fila->addWidget(_total);
    }
    void poner(const QString& detalle, const QString& total) {
        _detalle->setText(detalle);
        _total->setText(total);
    }

private:
    QLabel* _titulo;
    QLabel* _detalle;
    QLabel* _total;
};

QLabel* vacio(const QString& t, QWidget* parent) {
    auto* l = makeLabel(t, TextStyle::BodyMedium, Tone::Muted, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setObjectName(QStringLiteral("vacio"));
    return l;
}

// A drill-down page: its header, a divider, and the list or the line that says it is empty.
struct PaginaLista {
    Encabezado* encabezado;
    Lista* lista;
    QLabel* vacio;
};
// The list and the empty note are both added with stretch 1, and the caller shows exactly one of
// them.
PaginaLista construirPagina(Screen* pantalla, const QString& titulo, Tone tono, const QString& textoVacio,
                            QAbstractItemModel* modelo, const char* nombreLista) {
    PaginaLista p{};
    p.encabezado = new Encabezado(titulo, tono, pantalla);
    pantalla->body()->addWidget(p.encabezado);
    pantalla->body()->addWidget(makeDivider(pantalla));
    p.lista = new Lista(pantalla);
    p.lista->setObjectName(QString::fromLatin1(nombreLista));
    p.lista->setDivisores(true);
    p.lista->setModel(modelo);
    pantalla->body()->addWidget(p.lista, 1);
    p.vacio = vacio(textoVacio, pantalla);
    pantalla->body()->addWidget(p.vacio, 1);
    return p;
}

// A missing or empty client name shows as "Cliente". A missing amount would show as 0, but
// `ListaMora` keeps only credits whose saldo and vencido are readable.
FilaLista filaMora(const Json& e) {
    FilaLista f;
    f.titulo = acotarTexto(texto(e, "clienteNombre").value_or(QString()));
    if (f.titulo.isEmpty())
        f.titulo = QStringLiteral("Cliente");
    f.lineas = {{comoTexto(e, "cuotasVencidas") + QStringLiteral(" cuota(s) vencida(s) · ") +
                 comoTexto(e, "diasMora") + QStringLiteral(" día(s) de mora")},
                {QStringLiteral("Saldo del crédito ") + pesos(entero(e, "saldo").value_or(0))}};
    f.valor = pesos(entero(e, "vencido").value_or(0));
    f.tonoValor = Tone::Error;
    f.detalle = QStringLiteral("vencido");
    return f;
}

FilaLista filaGasto(const Json& g) {
    FilaLista f;
    f.titulo = acotarTexto(texto(g, "categoria").value_or(QString()));
    // The date always leads, followed by cobrador and nota only when present and non-empty, joined
    // with " · ".
    QStringList partes{fechaLarga(texto(g, "fecha").value_or(QString()))};
    for (const char* clave : {"cobrador", "nota"})
        if (auto t = texto(g, clave); t && !t->isEmpty())
            partes << acotarTexto(*t);
    f.lineas = {{partes.join(QStringLiteral(" · "))}};
    f.valor = pesos(entero(g, "monto").value_or(0));
    f.accion = QStringLiteral("Editar o eliminar");
    f.iconoAccion = Glyph::moreVert;
    return f;
}

// A missing key gives an empty string, which is then used as a row key or as an id to look up.
QString claveDe(const Json& r, const char* clave) {
    return texto(r, clave).value_or(QString());
}

// The overdue credits of the loaded reply; rows open the credit page.
class ListaMora : public Screen {
public:
    explicit ListaMora(Datos m) : _m(std::move(m)) {
        setObjectName(QStringLiteral("listaMora"));
        appBar()->setTitle(QStringLiteral("En mora"));
        // The parts are the row builder, a per-row count that returns 2 (the two lines `filaMora`
        // builds), the row key (the credit id) and an empty last part.
        _modelo = new FilasJson({filaMora,
                                 [](const Json&) { return 2; },
                                 [](const Json& e) { return claveDe(e, "creditoId"); },
                                 {}},
                                this);
        // A credit whose amounts cannot be read is left out alone.
        for (const Json& e : listaDe(*_m, "enMora"))
            if (entero(e, "saldo") && entero(e, "vencido"))
                _filas.push_back(&e);
        const int cuantos = static_cast<int>(_filas.size());
        // The model reads rows through this lambda, which indexes `_filas`. The pointers aim into
        // `*_m`, and `_m` keeps the reply alive for as long as the screen exists.
        _modelo->poner(cuantos,
                       [this](int i) -> const Json& { return *_filas[static_cast<std::size_t>(i)]; });
        // When the saldo sum overflows, the header simply leaves out the "saldo total" part.
        const auto saldo = suma(_filas, "saldo", [](const Json* e) -> const Json& { return *e; });
        // The header's total is the reply's own `cartera.vencido`, not a sum of the listed rows,
        // so it still counts credits that were left out.
        const auto vencido = entero(sub(*_m, "cartera"), "vencido");
        PaginaLista p =
            construirPagina(this,
                            QStringLiteral("Total vencido al ") +
                                fechaLarga(texto(sub(*_m, "periodo"), "hasta").value_or(QString())),
                            Tone::Error, QStringLiteral("Nadie está en mora."), _modelo, "listaCreditosMora");
        p.encabezado->poner(
            QString::number(cuantos) + QStringLiteral(" crédito(s)") +
                (saldo ? QStringLiteral(" · saldo total de ellos ") + pesos(*saldo) : QString()),
            vencido ? pesos(*vencido) : QString());
        // Exactly one of the list and the empty note is visible.
        p.lista->setVisible(cuantos > 0);
        p.vacio->setVisible(cuantos == 0);
        connect(p.lista, &Lista::activada, this, [this](const QModelIndex& i) {
            // `registro` may return null for a row it cannot resolve, so the pointer is checked
            // before a credit page is pushed.
            const Json* e = _modelo->registro(i.row());
            if (e && navigator())
                navigator()->push(new CreditoAdminScreen(claveDe(*e, "creditoId")));
        });
    }

private:
    Datos _m;
    std::vector<const Json*> _filas; // into the reply
    FilasJson* _modelo;
};

// The period's expenses; rows open the expense actions and follow what they did. The rows are
// the reply's, in its order; an edited one keeps its new values beside them.
class ListaGastos : public Screen {
public:
    // `onCambio` runs after any change an expense action reports, so the owner screen can reload.
    ListaGastos(Datos m, std::function<void()> onCambio) : _m(std::move(m)), _onCambio(std::move(onCambio)) {
        setObjectName(QStringLiteral("listaGastos"));
        appBar()->setTitle(QStringLiteral("Gastos"));
        const Json& periodo = sub(*_m, "periodo");
        const QString desde = texto(periodo, "desde").value_or(QString());
        const QString hasta = texto(periodo, "hasta").value_or(QString());
        const Json& lista = listaDe(sub(*_m, "gastos"), "lista");
        // The pointers aim into the reply's own array, which `_m` keeps alive, so they stay valid
        // even though the vector only holds them.
        _filas.reserve(lista.size());
        // An expense whose amount cannot be read is left out alone.
        for (const Json& g : lista)
            if (entero(g, "monto"))
                _filas.push_back(&g);
        _modelo = new FilasJson(
            {filaGasto, [](const Json&) { return 1; }, [](const Json& g) { return claveDe(g, "id"); }, {}},
            this);
        _pagina = construirPagina(this,
                                  desde == hasta ? QStringLiteral("Total del ") + fechaLarga(desde)
                                                 : QStringLiteral("Total del ") + fechaCorta(desde) +
                                                       QStringLiteral(" al ") + fechaLarga(hasta),
                                  Tone::Normal, QStringLiteral("No hay gastos en este periodo."), _modelo,
                                  "listaDeGastos");
        // A tap on the row and a tap on its action button both open the same expense actions.
        auto tocar = [this](const QModelIndex& i) {
            if (const Json* g = _modelo->registro(i.row()))
                ejecutar(this, _tocar(claveDe(*g, "id")));
        };
        connect(_pagina.lista, &Lista::activada, this, tocar);
        connect(_pagina.lista, &Lista::accionada, this, tocar);
        _mostrar();
    }

private:
    void _mostrar() {
        // Called after every change to `_filas`: it re-points the model, recomputes the total and
        // switches between the list and the empty note.
        _modelo->poner(static_cast<int>(_filas.size()),
                       [this](int i) -> const Json& { return *_filas[static_cast<std::size_t>(i)]; });
        const auto total = suma(_filas, "monto", [](const Json* g) -> const Json& { return *g; });
        _pagina.encabezado->poner(QString::number(_filas.size()) +
                                      QStringLiteral(" gasto(s) · toque uno para editarlo o eliminarlo"),
                                  total ? pesos(*total) : QString());
        _pagina.lista->setVisible(!_filas.empty());
        _pagina.vacio->setVisible(_filas.empty());
    }

    // A linear search that compares ids as text; it is redone after each await because `_filas`
    // may have changed meanwhile.
    std::vector<const Json*>::iterator _buscar(const QString& id) {
        return std::find_if(_filas.begin(), _filas.end(),
                            [&](const Json* g) { return claveDe(*g, "id") == id; });
    }

    QCoro::Task<> _tocar(QString id) {
        // One expense's actions at a time: a second tap while they run does nothing.
        if (_enCurso)
            co_return;
        // The screen can be closed while the actions dialog or the fetch is pending; `self` is
        // checked after each await.
        QPointer<ListaGastos> self(this);
        std::optional<CambioGasto> cambio;
        {
            _enCurso = true;
            // The destructor clears `_enCurso` when the block ends, whether `accionesGasto`
            // returns or throws. It goes through the QPointer so that a page already destroyed is
            // not touched.
            struct Liberar {
                QPointer<ListaGastos> pagina;
                ~Liberar() {
                    if (pagina)
                        pagina->_enCurso = false;
                }
            } liberar{self};
            auto accion = accionesGasto(this, id);
            cambio = co_await std::move(accion);
        }
        // The action may have changed nothing (an empty optional), or the screen may be gone;
        // either way there is nothing to update.
        if (!self || !cambio)
            co_return;
        // The owner is told before the row is looked up, so it reloads even when this list no
        // longer holds the expense.
        if (_onCambio)
            _onCambio();
        if (_buscar(id) == _filas.end())
            co_return;
        if (*cambio == CambioGasto::eliminado) {
            // The row is found again rather than reused: `_enCurso` was released when the block
            // ended, so `_filas` may have been changed by then.
            _filas.erase(_buscar(id));
            _mostrar();
            co_return;
        }
        try {
            Services* s = Services::instance();
            // Without services, the edited row keeps its old values.
            if (!s)
                co_return;
            auto lectura = s->api->get(QStringLiteral("/gastos/") + codificarSegmento(id));
            const Json nuevo = co_await std::move(lectura);
            if (!self)
                co_return;
            // The lock was released before this read, so another tap may have erased rows during
            // the await. An iterator taken earlier could be stale, so the row is searched again.
            auto again = _buscar(id);
            if (again == _filas.end())
                co_return;
            // The row is copied, and only the four editable keys present in the fresh reply are
            // overwritten, so fields such as `cobrador` keep the values from the metrics reply.
            Json fila = **again;
            for (const char* clave : {"monto", "categoria", "nota", "fecha"})
                if (nuevo.is_object() && nuevo.contains(clave))
                    fila[clave] = nuevo[clave];
            // The copy is owned by `_editados` and `_filas` now points at it. An expense edited
            // twice leaves its earlier copy in `_editados`, no longer referenced.
            _editados.push_back(std::make_unique<Json>(std::move(fila)));
            *again = _editados.back().get();
            _mostrar();
        } catch (...) {
            // The row keeps its old values.
        }
    }

    Datos _m;
    std::function<void()> _onCambio;
    std::vector<const Json*> _filas;              // into the reply, or into `_editados`
    std::vector<std::unique_ptr<Json>> _editados; // rows as they stand after an edit
    FilasJson* _modelo = nullptr;
    PaginaLista _pagina{};
    bool _enCurso = false;
};

} // namespace

// Worked example with hoy "2025-03-15": hoy gives 2025-03-15 to 2025-03-15; mes gives 2025-03-01
// to 2025-03-15; mesAnterior gives 2025-02-01 to 2025-02-28. In January, QDate carries the year
// back: 2025-01-10 gives 2024-12-01 to 2024-12-31. A custom range has any time part cut to its
// first 10 characters; with no range given, it falls back to today.
MetricasScreen::Rango MetricasScreen::fechas(Periodo periodo, const QString& hoy,
                                             const std::optional<Rango>& rango) {
    const QDate d = fechaDeIso(hoy);
    switch (periodo) {
    case Periodo::hoy:
        return {hoy, hoy};
    case Periodo::mes:
        // `left(8)` keeps "YYYY-MM-", and "01" completes the first day of the month.
        return {hoy.left(8) + QStringLiteral("01"), hoy};
    case Periodo::mesAnterior: {
        const QDate primero = QDate(d.year(), d.month(), 1).addMonths(-1);
        return {isoDeFecha(primero), isoDeFecha(QDate(d.year(), d.month(), 1).addDays(-1))};
    }
    case Periodo::personalizado:
        if (rango)
            return {rango->first.left(10), rango->second.left(10)};
        break;
    }
    return {hoy, hoy};
}

// Chip index i is cast to `Periodo` and compared with it in `_pintarChips`, so the chips' order
// must follow the enum's; index 3 is the custom range.
MetricasScreen::MetricasScreen(QWidget* parent) : Screen(parent) {
    setObjectName(QStringLiteral("metricasScreen"));
    auto* chips = makeRow(Space::s);
    chips->setContentsMargins(Space::l, Space::m, Space::l, Space::s);
    const QStringList nombres = {QStringLiteral("Hoy"), QStringLiteral("Este mes"),
                                 QStringLiteral("Mes anterior"), QStringLiteral("Otro periodo")};
    for (int i = 0; i < nombres.size(); ++i) {
        auto* chip = new Chip(nombres[i], this);
        chip->setObjectName(QStringLiteral("periodo%1").arg(i));
        connect(chip, &QPushButton::clicked, this, [this, i] {
            // The custom chip opens the range dialog instead of applying a period. The repaint
            // that follows resets the chip's checked state to the current period until a range is
            // actually applied.
            if (i == 3)
                ejecutar(this, _elegirRango());
            else
                aplicar(static_cast<Periodo>(i));
            _pintarChips();
        });
        chips->addWidget(chip);
        _chips.push_back(chip);
    }
    chips->addStretch(1);
    body()->addLayout(chips);

    QPointer<MetricasScreen> self(this);
    // The reply is shared, never copied, by the page and its drill-downs.
    auto* vista = new AsyncView<Datos>(
        [self]() -> QCoro::Task<Datos> {
            // If the screen is gone or there are no services, an empty reply is returned instead
            // of a request.
            Services* s = Services::instance();
            if (!self || !s)
                co_return std::make_shared<const Json>(Json::object());
            // The two dates are plain ISO dates and go as they are.
            auto lectura = s->api->get(QStringLiteral("/metricas?desde=") + self->_desde +
                                       QStringLiteral("&hasta=") + self->_hasta);
            co_return std::make_shared<const Json>(co_await std::move(lectura));
        },
        [self](QWidget* lugar, const Datos& m, auto) -> QWidget* {
            return self ? self->_contenido(lugar, m) : new QWidget;
        },
        this);
    vista->setObjectName(QStringLiteral("vistaMetricas"));
    _vista = vista;
    connect(this, &Screen::claveCambiada, _vista, &AsyncViewBase::setKey);
    body()->addWidget(_vista, 1);
    // The screen opens on the current month.
    aplicar(Periodo::mes);
}

void MetricasScreen::aplicar(Periodo periodo, std::optional<Rango> rango) {
    // "Today" is taken in Bogotá and passed as an ISO date.
    const Rango r = fechas(periodo, isoDeFecha(hoyBogota()), rango);
    _periodo = periodo;
    _desde = r.first;
    _hasta = r.second;
    _pintarChips();
    recargar();
}

void MetricasScreen::_pintarChips() {
    for (std::size_t i = 0; i < _chips.size(); ++i)
        _chips[i]->setChecked(static_cast<int>(i) == static_cast<int>(_periodo));
    // While a custom range is active, the fourth chip shows that range instead of its label.
    _chips[3]->setText(_periodo == Periodo::personalizado
                           ? fechaCorta(_desde) + QStringLiteral(" – ") + fechaCorta(_hasta)
                           : QStringLiteral("Otro periodo"));
}

QCoro::Task<> MetricasScreen::_elegirRango() {
    QPointer<MetricasScreen> self(this);
    auto pedido = pedirPeriodo(this, _desde, QStringLiteral("2024-01-01"), _hasta, isoDeFecha(hoyBogota()));
    const auto rango = co_await std::move(pedido);
    if (!self)
        co_return;
    // A cancelled dialog leaves the period as it was; the chips are repainted either way to undo
    // the click's toggle.
    if (rango)
        aplicar(Periodo::personalizado, *rango);
    _pintarChips();
}

QWidget* MetricasScreen::_contenido(QWidget* lugar, std::shared_ptr<const Json> datos) {
    // The page is made in its place, each widget where it stays: every widget is styled once.
    auto* area = new PaginaDesplazable(lugar);
    area->setObjectName(QStringLiteral("paginaMetricas"));
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* pagina = new QWidget(area->viewport());
    pagina->setObjectName(QStringLiteral("scrollContent"));
    Scroll s{area, makeColumn(pagina, Space::m)};
    s.column->setContentsMargins(Space::l, Space::s, Space::l, Space::l);
    const Json& m = *datos;
    const Json& cartera = sub(m, "cartera");
    const Json& recaudo = sub(m, "recaudo");
    const Json& gastos = sub(m, "gastos");
    const Json& desembolsos = sub(m, "desembolsos");
    const Json& categorias = listaDe(gastos, "porCategoria");
    const std::int64_t utilidad = monto(m, "utilidad");
    QPointer<MetricasScreen> self(this);
    // Each drill-down captures the shared reply, so it keeps the reply alive even after a reload
    // replaces this page.
    auto abrirMora = [self, datos] {
        if (self && self->navigator())
            self->navigator()->push(new ListaMora(datos));
    };
    auto abrirGastos = [self, datos] {
        if (!self || !self->navigator())
            return;
        QPointer<MetricasScreen> screen = self;
        // The callback holds its own QPointer, so it reloads the metrics only if this screen still
        // exists when an expense changes.
        self->navigator()->push(new ListaGastos(datos, [screen] {
            if (screen)
                screen->recargar();
        }));
    };
    // The cards are made in their row, which then only places them.
    auto* fila = new ResponsiveWrap({}, 220, pagina);
    QList<QWidget*> tarjetas = {
        new Kpi(QStringLiteral("Plata en la calle"), pesos(monto(cartera, "capitalPendiente")),
                acotarTexto(comoTexto(cartera, "creditosActivos"), 40) + QStringLiteral(" créditos activos"),
                Tone::Normal, {}, fila),
        new Kpi(QStringLiteral("Por cobrar"), pesos(monto(cartera, "saldoTotal")),
                QStringLiteral("Con ") + pesos(monto(cartera, "interesPendiente")) +
                    QStringLiteral(" de intereses"),
                Tone::Normal, {}, fila),
        new Kpi(QStringLiteral("En mora"), pesos(monto(cartera, "vencido")),
                comoTexto(cartera, "creditosEnMora") + QStringLiteral(" créditos · índice ") +
                    informe::pct(monto(cartera, "indiceMoraBps")),
                monto(cartera, "vencido") >= 1 ? Tone::Error : Tone::Normal, abrirMora, fila),
        new Kpi(QStringLiteral("Recaudo"), pesos(monto(recaudo, "total")),
                QStringLiteral("de ") + pesos(monto(recaudo, "esperado")) + QStringLiteral(" esperados · ") +
                    informe::pct(monto(recaudo, "cumplimientoBps")),
                Tone::Normal, {}, fila),
        new Kpi(QStringLiteral("Intereses cobrados"), pesos(monto(recaudo, "intereses")),
                QStringLiteral("Capital recuperado ") + pesos(monto(recaudo, "capital")), Tone::Normal, {},
                fila),
        new Kpi(QStringLiteral("Gastos"), pesos(monto(gastos, "total")),
                QString::number(categorias.size()) + QStringLiteral(" categoría(s)"), Tone::Normal,
                abrirGastos, fila),
        new Kpi(QStringLiteral("Utilidad"), pesos(utilidad), QStringLiteral("Intereses menos gastos"),
                utilidad < 0 ? Tone::Error : Tone::Primary, {}, fila),
        new Kpi(QStringLiteral("Préstamos entregados"), pesos(monto(desembolsos, "monto")),
                comoTexto(desembolsos, "cantidad") + QStringLiteral(" crédito(s)"), Tone::Normal, {}, fila),
        new Kpi(QStringLiteral("Efectivo / otros medios"),
                enteros(pesos(monto(recaudo, "efectivo"))) + QStringLiteral(" / ") +
                    enteros(pesos(monto(recaudo, "otros"))),
                QStringLiteral("Del recaudo"), Tone::Normal, {}, fila),
    };
    // The names follow the cards' order, and the loop indexes them by card, so both lists must
    // keep the same nine entries.
    const QStringList nombres = {
        QStringLiteral("kpiCalle"),    QStringLiteral("kpiPorCobrar"), QStringLiteral("kpiMora"),
        QStringLiteral("kpiRecaudo"),  QStringLiteral("kpiIntereses"), QStringLiteral("kpiGastos"),
        QStringLiteral("kpiUtilidad"), QStringLiteral("kpiPrestamos"), QStringLiteral("kpiMedios")};
    for (int i = 0; i < tarjetas.size(); ++i)
        tarjetas[i]->setObjectName(nombres[i]);
    fila->addTiles(tarjetas);
    s.column->addWidget(fila);

    // Each section is a small gap, a title, and then the table or its empty note.
    auto seccion = [&](const QString& titulo, QWidget* contenido) {
        s.column->addSpacing(Space::s);
        s.column->addWidget(makeLabel(titulo, TextStyle::TitleMedium, Tone::Normal, pagina));
        s.column->addWidget(contenido);
    };
    std::vector<QStringList> filas;
    for (const Json& c : listaDe(m, "porCobrador"))
        filas.push_back({texto(c, "nombre").value_or(QString()), pesos(monto(c, "recaudo")),
                         pesos(monto(c, "gastos")), pesos(monto(c, "desembolsos")),
                         pesos(monto(c, "diferenciaCierres"))});
    seccion(QStringLiteral("Por cobrador"),
            tabla(QStringLiteral("tablaCobradores"),
                  {QStringLiteral("Cobrador"), QStringLiteral("Recaudo"), QStringLiteral("Gastos"),
                   QStringLiteral("Prestado"), QStringLiteral("Dif. cierres")},
                  filas, pagina));
    filas.clear();
    for (const Json& r : listaDe(m, "porRuta"))
        filas.push_back({texto(r, "nombre").value_or(QString()), pesos(monto(r, "saldo")),
                         pesos(monto(r, "vencido")), comoTexto(r, "creditosActivos"),
                         pesos(monto(r, "recaudo"))});
    seccion(QStringLiteral("Por ruta"),
            tabla(QStringLiteral("tablaRutas"),
                  {QStringLiteral("Ruta"), QStringLiteral("Por cobrar"), QStringLiteral("Vencido"),
                   QStringLiteral("Créditos"), QStringLiteral("Recaudo")},
                  filas, pagina));
    // Unlike the cobrador and route tables, which show "Sin datos" when empty, the category
    // section is left out entirely when there are no categories.
    if (!categorias.empty()) {
        filas.clear();
        for (const Json& g : categorias)
            filas.push_back({texto(g, "categoria").value_or(QString()), pesos(monto(g, "monto"))});
        seccion(QStringLiteral("Gastos por categoría"),
                tabla(QStringLiteral("tablaCategorias"),
                      {QStringLiteral("Categoría"), QStringLiteral("Monto")}, filas, pagina));
    }
    s.column->addStretch(1);
    // The finished page is handed to the scroll area last, after all its widgets were made in
    // place.
    area->ponerPagina(pagina);
    return area;
}

} // namespace tamarel
