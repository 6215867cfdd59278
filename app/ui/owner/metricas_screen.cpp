#include "ui/owner/metricas_screen.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "data/api/ruta_api.h"
#include "services.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/async_view.h"
#include "ui/kit/fecha_cajas.h"
#include "ui/kit/format.h"
#include "ui/kit/hoy.h"
#include "ui/kit/icons.h"
#include "ui/kit/messages.h"
#include "ui/kit/navigator.h"
#include "ui/kit/responsive_wrap.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"
#include "ui/owner/credito_admin_screen.h"
#include "ui/owner/informe_pdf.h"
#include "ui/owner/owner_comun.h"

namespace tamarel {

using Json = nlohmann::ordered_json;
using owner::comoTexto;
using owner::entero;
using owner::texto;

namespace {

constexpr int kIcono = 20;

std::int64_t monto(const Json& o, const char* clave) {
    return entero(o, clave).value_or(0);
}
const Json& sub(const Json& o, const char* clave) {
    static const Json kVacio = Json::object();
    return o.is_object() && o.contains(clave) && o[clave].is_object() ? o[clave] : kVacio;
}

// A figure card; the whole card is the tap target when it has an action.
class Kpi : public Card {
public:
    Kpi(const QString& titulo, const QString& valor, const QString& detalle, Tone tono,
        std::function<void()> tocar)
        : Card(Card::Variant::Outlined), _tocar(std::move(tocar)) {
        auto* fila = makeRow(Space::xs);
        fila->addWidget(makeLabel(titulo, TextStyle::LabelLarge, Tone::Muted), 1);
        if (_tocar) {
            fila->addWidget(new IconView(Glyph::chevronRight, kIcono));
            setCursor(Qt::PointingHandCursor);
        }
        content()->addLayout(fila);
        auto* v = makeLabel(valor, TextStyle::HeadlineSmall, tono);
        v->setObjectName(QStringLiteral("valor"));
        v->setWordWrap(true); // "efectivo / otros" can be wider than a narrow card
        content()->addWidget(v);
        content()->addWidget(makeLabel(detalle, TextStyle::BodySmall, Tone::Muted));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (_tocar && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            _tocar();
    }

private:
    std::function<void()> _tocar;
};

// A scroll area as tall as its content that scrolls only sideways.
class Lateral : public QScrollArea {
public:
    explicit Lateral(QWidget* w) {
        setWidget(w);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const int barra = horizontalScrollBar()->isVisible() ? horizontalScrollBar()->sizeHint().height() : 0;
        return {widget()->sizeHint().width(), widget()->sizeHint().height() + barra};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
};

QWidget* tabla(const QString& nombre, const QStringList& columnas, const std::vector<QStringList>& filas) {
    if (filas.empty())
        return makeLabel(QStringLiteral("Sin datos en este periodo."), TextStyle::BodyMedium, Tone::Muted);
    auto* w = new QWidget;
    w->setObjectName(nombre);
    auto* g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(Space::l);
    g->setVerticalSpacing(Space::s);
    for (int c = 0; c < columnas.size(); ++c) {
        auto* l = makeLabel(columnas[c], TextStyle::LabelLarge, Tone::Muted);
        g->addWidget(l, 0, c, c == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    for (std::size_t r = 0; r < filas.size(); ++r)
        for (int c = 0; c < filas[r].size(); ++c)
            g->addWidget(makeLabel(filas[r][c]), static_cast<int>(r) + 1, c,
                         c == 0 ? Qt::AlignLeft : Qt::AlignRight);
    g->setColumnStretch(0, 1);
    return new Lateral(w);
}

QHBoxLayout* encabezado(const QString& titulo, const QString& detalle, const QString& total, Tone tono) {
    auto* fila = makeRow(Space::m);
    fila->setContentsMargins(Space::l, Space::m, Space::l, Space::m);
    auto* col = new QVBoxLayout;
    col->setSpacing(Space::xs);
    col->addWidget(makeLabel(titulo, TextStyle::TitleMedium));
    auto* d = makeLabel(detalle, TextStyle::BodySmall, Tone::Muted);
    d->setObjectName(QStringLiteral("detalleEncabezado"));
    col->addWidget(d);
    fila->addLayout(col, 1);
    auto* t = makeLabel(total, TextStyle::TitleLarge, tono);
    t->setObjectName(QStringLiteral("totalEncabezado"));
    fila->addWidget(t);
    return fila;
}

QWidget* vacio(const QString& t) {
    auto* l = makeLabel(t, TextStyle::BodyMedium, Tone::Muted);
    l->setAlignment(Qt::AlignCenter);
    l->setObjectName(QStringLiteral("vacio"));
    return l;
}

// The overdue credits of the loaded reply; rows open the credit page.
class ListaMora : public Screen {
public:
    explicit ListaMora(Json m) {
        setObjectName(QStringLiteral("listaMora"));
        appBar()->setTitle(QStringLiteral("En mora"));
        const Json lista = owner::lista(m, "enMora");
        std::int64_t saldo = 0;
        for (const Json& e : lista)
            saldo += monto(e, "saldo");
        body()->addLayout(encabezado(QStringLiteral("Total vencido al ") +
                                         fechaLarga(texto(sub(m, "periodo"), "hasta").value_or(QString())),
                                     QString::number(lista.size()) +
                                         QStringLiteral(" crédito(s) · saldo total de ellos ") + pesos(saldo),
                                     pesos(monto(sub(m, "cartera"), "vencido")), Tone::Error));
        body()->addWidget(makeDivider());
        if (lista.empty()) {
            body()->addWidget(vacio(QStringLiteral("Nadie está en mora.")), 1);
            return;
        }
        Scroll s = makeScroll(this, 0);
        for (const Json& e : lista) {
            QString nombre = texto(e, "clienteNombre").value_or(QString());
            if (nombre.isEmpty())
                nombre = QStringLiteral("Cliente");
            auto* fila = new ListRow(
                nombre, comoTexto(e, "cuotasVencidas") + QStringLiteral(" cuota(s) vencida(s) · ") +
                            comoTexto(e, "diasMora") + QStringLiteral(" día(s) de mora\n") +
                            QStringLiteral("Saldo del crédito ") + pesos(monto(e, "saldo")));
            auto* derecha = new QWidget;
            auto* col = new QVBoxLayout(derecha);
            col->setContentsMargins(0, 0, 0, 0);
            col->setSpacing(0);
            auto* v = makeLabel(pesos(monto(e, "vencido")), TextStyle::TitleMedium, Tone::Error);
            v->setAlignment(Qt::AlignRight);
            col->addWidget(v);
            auto* palabra = makeLabel(QStringLiteral("vencido"), TextStyle::BodySmall, Tone::Muted);
            palabra->setAlignment(Qt::AlignRight);
            col->addWidget(palabra);
            fila->setTrailing(derecha);
            fila->setClickable(true);
            const QString id = texto(e, "creditoId").value_or(QString());
            QPointer<ListaMora> self(this);
            connect(fila, &ListRow::clicked, this, [self, id] {
                if (self && self->navigator())
                    self->navigator()->push(new CreditoAdminScreen(id));
            });
            s.column->addWidget(fila);
            s.column->addWidget(makeDivider());
        }
        s.column->addStretch(1);
        body()->addWidget(s.area, 1);
    }
};

// The period's expenses; rows open the expense actions and follow what they did.
class ListaGastos : public Screen {
public:
    ListaGastos(Json m, std::function<void()> onCambio) : _onCambio(std::move(onCambio)) {
        setObjectName(QStringLiteral("listaGastos"));
        appBar()->setTitle(QStringLiteral("Gastos"));
        const Json& periodo = sub(m, "periodo");
        _desde = texto(periodo, "desde").value_or(QString());
        _hasta = texto(periodo, "hasta").value_or(QString());
        for (const Json& g : owner::lista(sub(m, "gastos"), "lista"))
            _lista.push_back(g);
        _pintar();
    }

private:
    void _pintar() {
        while (QLayoutItem* item = body()->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            if (item->layout()) {
                while (QLayoutItem* sub = item->layout()->takeAt(0)) {
                    if (sub->widget())
                        sub->widget()->deleteLater();
                    delete sub;
                }
            }
            delete item;
        }
        std::int64_t total = 0;
        for (const Json& g : _lista)
            total += monto(g, "monto");
        const QString titulo = _desde == _hasta ? QStringLiteral("Total del ") + fechaLarga(_desde)
                                                : QStringLiteral("Total del ") + fechaCorta(_desde) +
                                                      QStringLiteral(" al ") + fechaLarga(_hasta);
        body()->addLayout(encabezado(titulo,
                                     QString::number(_lista.size()) +
                                         QStringLiteral(" gasto(s) · toque uno para editarlo o eliminarlo"),
                                     pesos(total), Tone::Normal));
        body()->addWidget(makeDivider());
        if (_lista.empty()) {
            body()->addWidget(vacio(QStringLiteral("No hay gastos en este periodo.")), 1);
            return;
        }
        Scroll s = makeScroll(nullptr, 0);
        for (const Json& g : _lista) {
            QStringList partes{fechaLarga(texto(g, "fecha").value_or(QString()))};
            for (const char* clave : {"cobrador", "nota"})
                if (auto t = texto(g, clave); t && !t->isEmpty())
                    partes << *t;
            auto* fila =
                new ListRow(texto(g, "categoria").value_or(QString()), partes.join(QStringLiteral(" · ")));
            auto* derecha = new QWidget;
            auto* r = makeRow(Space::s);
            derecha->setLayout(r);
            r->setContentsMargins(0, 0, 0, 0);
            r->addWidget(makeLabel(pesos(monto(g, "monto")), TextStyle::TitleMedium));
            r->addWidget(new IconView(Glyph::moreVert, kIcono));
            fila->setTrailing(derecha);
            fila->setClickable(true);
            const QString id = texto(g, "id").value_or(QString());
            connect(fila, &ListRow::clicked, this, [this, id] { ejecutar(this, _tocar(id)); });
            s.column->addWidget(fila);
            s.column->addWidget(makeDivider());
        }
        s.column->addStretch(1);
        body()->addWidget(s.area, 1);
    }

    QCoro::Task<> _tocar(QString id) {
        QPointer<ListaGastos> self(this);
        auto accion = accionesGasto(this, id);
        const std::optional<CambioGasto> cambio = co_await std::move(accion);
        if (!self || !cambio)
            co_return;
        if (_onCambio)
            _onCambio();
        auto it = std::find_if(_lista.begin(), _lista.end(),
                               [&](const Json& g) { return texto(g, "id").value_or(QString()) == id; });
        if (it == _lista.end())
            co_return;
        if (*cambio == CambioGasto::eliminado) {
            _lista.erase(it);
            _pintar();
            co_return;
        }
        try {
            Services* s = Services::instance();
            if (!s)
                co_return;
            auto lectura = s->api->get(QStringLiteral("/gastos/") + codificarSegmento(id));
            const Json nuevo = co_await std::move(lectura);
            if (!self)
                co_return;
            auto again = std::find_if(_lista.begin(), _lista.end(), [&](const Json& g) {
                return texto(g, "id").value_or(QString()) == id;
            });
            if (again == _lista.end())
                co_return;
            for (const char* clave : {"monto", "categoria", "nota", "fecha"})
                if (nuevo.is_object() && nuevo.contains(clave))
                    (*again)[clave] = nuevo[clave];
            _pintar();
        } catch (...) {
            // The row keeps its old values.
        }
    }

    std::function<void()> _onCambio;
    QString _desde, _hasta;
    std::vector<Json> _lista;
};

} // namespace

MetricasScreen::Rango MetricasScreen::fechas(Periodo periodo, const QString& hoy,
                                             const std::optional<Rango>& rango) {
    const QDate d = fechaDeIso(hoy);
    switch (periodo) {
    case Periodo::hoy:
        return {hoy, hoy};
    case Periodo::mes:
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
    auto* vista = new AsyncView<Json>(
        [self]() -> QCoro::Task<Json> {
            Services* s = Services::instance();
            if (!self || !s)
                co_return Json::object();
            // The two dates are plain ISO dates and go as they are.
            auto lectura = s->api->get(QStringLiteral("/metricas?desde=") + self->_desde +
                                       QStringLiteral("&hasta=") + self->_hasta);
            co_return co_await std::move(lectura);
        },
        [self](QWidget*, const Json& m, auto) -> QWidget* {
            return self ? self->_contenido(m) : new QWidget;
        },
        this);
    vista->setObjectName(QStringLiteral("vistaMetricas"));
    _vista = vista;
    connect(this, &Screen::claveCambiada, _vista, &AsyncViewBase::setKey);
    body()->addWidget(_vista, 1);
    aplicar(Periodo::mes);
}

void MetricasScreen::aplicar(Periodo periodo, std::optional<Rango> rango) {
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
    if (rango)
        aplicar(Periodo::personalizado, *rango);
    _pintarChips();
}

QWidget* MetricasScreen::_contenido(const Json& m) {
    Scroll s = makeScroll(nullptr, Space::m);
    s.column->setContentsMargins(Space::l, Space::s, Space::l, Space::l);
    const Json& cartera = sub(m, "cartera");
    const Json& recaudo = sub(m, "recaudo");
    const Json& gastos = sub(m, "gastos");
    const Json& desembolsos = sub(m, "desembolsos");
    const Json categorias = owner::lista(gastos, "porCategoria");
    const std::int64_t utilidad = monto(m, "utilidad");
    QPointer<MetricasScreen> self(this);
    const Json copia = m;
    auto abrirMora = [self, copia] {
        if (self && self->navigator())
            self->navigator()->push(new ListaMora(copia));
    };
    auto abrirGastos = [self, copia] {
        if (!self || !self->navigator())
            return;
        QPointer<MetricasScreen> screen = self;
        self->navigator()->push(new ListaGastos(copia, [screen] {
            if (screen)
                screen->recargar();
        }));
    };
    QList<QWidget*> tarjetas = {
        new Kpi(QStringLiteral("Plata en la calle"), pesos(monto(cartera, "capitalPendiente")),
                comoTexto(cartera, "creditosActivos") + QStringLiteral(" créditos activos"), Tone::Normal,
                {}),
        new Kpi(QStringLiteral("Por cobrar"), pesos(monto(cartera, "saldoTotal")),
                QStringLiteral("Con ") + pesos(monto(cartera, "interesPendiente")) +
                    QStringLiteral(" de intereses"),
                Tone::Normal, {}),
        new Kpi(QStringLiteral("En mora"), pesos(monto(cartera, "vencido")),
                comoTexto(cartera, "creditosEnMora") + QStringLiteral(" créditos · índice ") +
                    informe::pct(monto(cartera, "indiceMoraBps")),
                monto(cartera, "vencido") >= 1 ? Tone::Error : Tone::Normal, abrirMora),
        new Kpi(QStringLiteral("Recaudo"), pesos(monto(recaudo, "total")),
                QStringLiteral("de ") + pesos(monto(recaudo, "esperado")) + QStringLiteral(" esperados · ") +
                    informe::pct(monto(recaudo, "cumplimientoBps")),
                Tone::Normal, {}),
        new Kpi(QStringLiteral("Intereses cobrados"), pesos(monto(recaudo, "intereses")),
                QStringLiteral("Capital recuperado ") + pesos(monto(recaudo, "capital")), Tone::Normal, {}),
        new Kpi(QStringLiteral("Gastos"), pesos(monto(gastos, "total")),
                QString::number(categorias.size()) + QStringLiteral(" categoría(s)"), Tone::Normal,
                abrirGastos),
        new Kpi(QStringLiteral("Utilidad"), pesos(utilidad), QStringLiteral("Intereses menos gastos"),
                utilidad < 0 ? Tone::Error : Tone::Primary, {}),
        new Kpi(QStringLiteral("Préstamos entregados"), pesos(monto(desembolsos, "monto")),
                comoTexto(desembolsos, "cantidad") + QStringLiteral(" crédito(s)"), Tone::Normal, {}),
        new Kpi(QStringLiteral("Efectivo / otros medios"),
                pesos(monto(recaudo, "efectivo")) + QStringLiteral(" / ") + pesos(monto(recaudo, "otros")),
                QStringLiteral("Del recaudo"), Tone::Normal, {}),
    };
    const QStringList nombres = {
        QStringLiteral("kpiCalle"),    QStringLiteral("kpiPorCobrar"), QStringLiteral("kpiMora"),
        QStringLiteral("kpiRecaudo"),  QStringLiteral("kpiIntereses"), QStringLiteral("kpiGastos"),
        QStringLiteral("kpiUtilidad"), QStringLiteral("kpiPrestamos"), QStringLiteral("kpiMedios")};
    for (int i = 0; i < tarjetas.size(); ++i)
        tarjetas[i]->setObjectName(nombres[i]);
    s.column->addWidget(new ResponsiveWrap(tarjetas, 220));

    auto seccion = [&](const QString& titulo, QWidget* contenido) {
        s.column->addSpacing(Space::s);
        s.column->addWidget(makeLabel(titulo, TextStyle::TitleMedium));
        s.column->addWidget(contenido);
    };
    std::vector<QStringList> filas;
    for (const Json& c : owner::lista(m, "porCobrador"))
        filas.push_back({texto(c, "nombre").value_or(QString()), pesos(monto(c, "recaudo")),
                         pesos(monto(c, "gastos")), pesos(monto(c, "desembolsos")),
                         pesos(monto(c, "diferenciaCierres"))});
    seccion(QStringLiteral("Por cobrador"),
            tabla(QStringLiteral("tablaCobradores"),
                  {QStringLiteral("Cobrador"), QStringLiteral("Recaudo"), QStringLiteral("Gastos"),
                   QStringLiteral("Prestado"), QStringLiteral("Dif. cierres")},
                  filas));
    filas.clear();
    for (const Json& r : owner::lista(m, "porRuta"))
        filas.push_back({texto(r, "nombre").value_or(QString()), pesos(monto(r, "saldo")),
                         pesos(monto(r, "vencido")), comoTexto(r, "creditosActivos"),
                         pesos(monto(r, "recaudo"))});
    seccion(QStringLiteral("Por ruta"),
            tabla(QStringLiteral("tablaRutas"),
                  {QStringLiteral("Ruta"), QStringLiteral("Por cobrar"), QStringLiteral("Vencido"),
                   QStringLiteral("Créditos"), QStringLiteral("Recaudo")},
                  filas));
    if (!categorias.empty()) {
        filas.clear();
        for (const Json& g : categorias)
            filas.push_back({texto(g, "categoria").value_or(QString()), pesos(monto(g, "monto"))});
        seccion(QStringLiteral("Gastos por categoría"),
                tabla(QStringLiteral("tablaCategorias"),
                      {QStringLiteral("Categoría"), QStringLiteral("Monto")}, filas));
    }
    s.column->addStretch(1);
    return s.area;
}

} // namespace tamarel
