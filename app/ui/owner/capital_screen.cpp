/*
 * Builds the owner's capital page from one combined record. The record holds the base's closing
 * state, its balances, its movement history and the collectors' salaries, all loaded together by
 * an asynchronous view. A configured base shows the available amount, a shortfall warning,
 * add/withdraw/close buttons, six summary figures and the closings list; an unconfigured one shows
 * only a first-step card. The salary and movement lists read their rows from the record held in
 * `_datos`. Every write goes through a `DialogoEnvio` whose busy callback disables the registered
 * action buttons, and an outcome that asks for a re-read calls `_recargar`, which reloads the view
 * and notifies `_onCambio`.
 */
#include "ui/owner/capital_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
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
#include "ui/kit/tutorial.h"
#include "ui/kit/widgets.h"
#include "ui/owner/cierres_dueno.h"
#include "ui/owner/envio_dialogo.h"
#include "ui/owner/filas_json.h"
#include "ui/owner/iconos_owner.h"
#include "ui/owner/owner_comun.h"

namespace tamarel {

using owner::booleano;
using owner::comoTexto;
using owner::dialogoEnviado;
using owner::DialogoEnvio;
using owner::entero;
using owner::texto;
using Json = CapitalScreen::Json;

namespace {

// Content width shared by the movement, deletion and salary dialogs.
constexpr int kAnchoDialogo = 400;
// Minimum width of each summary figure when the responsive wrap lays them out.
constexpr int kAnchoCifra = 150;
// Size of the warning and first-step icons.
constexpr int kIcono = 24;
constexpr int kIconoFila = 20;

namespace Marca {
constexpr char16_t retiro = 0xef5f;   // outbox
constexpr char16_t prestamo = 0xe870; // credit card
constexpr char16_t gasto = 0xe8b0;    // receipt
constexpr char16_t entra = 0xe0b5;    // call received
} // namespace Marca

// Throws when there is no session, so the awaiting dialog sees a failure instead of a silent
// no-op. The reply's body is not used.
QCoro::Task<> enviar(QString path, Json body) {
    Services* s = Services::instance();
    if (!s)
        throw ArgumentError("No hay sesión.");
    auto envio = s->api->post(std::move(path), std::move(body));
    co_await std::move(envio);
}

// Any type other than the five named, including "cobros", gets the incoming mark.
char16_t marcaDe(const QString& tipo) {
    if (tipo == QLatin1String("aporte"))
        return owner::Icono::savings;
    if (tipo == QLatin1String("retiro"))
        return Marca::retiro;
    if (tipo == QLatin1String("sueldo"))
        return Glyph::payments;
    if (tipo == QLatin1String("prestamo"))
        return Marca::prestamo;
    if (tipo == QLatin1String("gasto"))
        return Marca::gasto;
    return Marca::entra;
}

QLabel* parrafo(const QString& t, QWidget* parent, TextStyle style = TextStyle::BodyMedium,
                Tone tone = Tone::Normal) {
    auto* l = makeLabel(t, style, tone, parent);
    l->setWordWrap(true);
    return l;
}

QWidget* encabezado(const QString& t, QWidget* parent) {
    return makeLabel(t, TextStyle::TitleMedium, Tone::Normal, parent);
}

// Builds, for example, "<amount> mensual · sin pagos aún". Any frequency other than "quincenal"
// shows as monthly, and dates keep their first ten characters, the date part of an ISO timestamp.
// A missing salary gives a hint to set it in Equipo instead.
QString lineaSueldo(const Json& s) {
    auto monto = entero(s, "sueldo");
    if (!monto)
        return QStringLiteral("Sin sueldo configurado (Equipo → Sueldo)");
    QString linea =
        pesos(*monto) + QStringLiteral(" ") +
        (comoTexto(s, "sueldo_frecuencia") == QLatin1String("quincenal") ? QStringLiteral("quincenal")
                                                                         : QStringLiteral("mensual"));
    linea += QStringLiteral(" · ");
    const auto ultimo = texto(s, "ultimo_pago");
    linea += ultimo ? QStringLiteral("último pago ") + fechaCorta(ultimo->left(10))
                    : QStringLiteral("sin pagos aún");
    if (auto proximo = texto(s, "proximo"))
        linea += QStringLiteral(" · próximo ") + fechaCorta(proximo->left(10));
    return linea;
}

// The "Por pagar" tag appears only when "pendiente" is exactly true. Every row offers the tonal
// Pagar action.
FilaLista filaSueldo(const Json& s) {
    FilaLista f;
    f.inicio = FilaLista::Inicio::icono;
    f.icono = Glyph::payments;
    f.rolIcono = &ColorRoles::primary;
    f.titulo = acotarTexto(comoTexto(s, "nombre"));
    f.lineas = {{lineaSueldo(s)}};
    if (booleano(s, "pendiente") == true)
        f.etiqueta = QStringLiteral("Por pagar");
    f.accion = QStringLiteral("Pagar");
    f.accionTonal = true;
    return f;
}

// The subtitle is always the date. Loans add "prestó" and the user, expenses add the user, and the
// four owner-facing types add the note when there is one. Any other type shows only the date.
QString subtituloMovimiento(const Json& m) {
    const QString tipo = comoTexto(m, "tipo");
    QStringList partes{fechaCorta(comoTexto(m, "fecha").left(10))};
    const QString usuario = comoTexto(m, "usuario");
    const QString nota = comoTexto(m, "nota");
    if (tipo == QLatin1String("prestamo") && !usuario.isEmpty())
        partes << QStringLiteral("prestó ") + usuario;
    else if (tipo == QLatin1String("gasto") && !usuario.isEmpty())
        partes << usuario;
    else if ((tipo == QLatin1String("cobros") || tipo == QLatin1String("aporte") ||
              tipo == QLatin1String("retiro") || tipo == QLatin1String("sueldo")) &&
             !nota.isEmpty())
        partes << nota;
    return acotarTexto(partes.join(QStringLiteral(" · ")));
}

// A missing amount counts as 0. Positive amounts get the primary tone, while zero and negative
// amounts get the error tone.
FilaLista filaMovimiento(const Json& m) {
    FilaLista f;
    f.inicio = FilaLista::Inicio::icono;
    f.icono = marcaDe(comoTexto(m, "tipo"));
    f.titulo = acotarTexto(CapitalScreen::titulo(m));
    f.lineas = {{subtituloMovimiento(m)}};
    const std::int64_t monto = entero(m, "monto").value_or(0);
    f.valor = pesosConSigno(monto, monto > 0);
    f.tonoValor = monto > 0 ? Tone::Primary : Tone::Error;
    // Only rows flagged deletable by the server offer the delete action.
    if (booleano(m, "borrable") == true) {
        f.accion = QStringLiteral("Eliminar");
        f.iconoAccion = Glyph::del;
    }
    f.huecoAccion = true;
    return f;
}

// A list of the page, as tall as its rows: the page scrolls it with everything above.
Lista* listaDePagina(const char* nombre, FilasJson* modelo, QWidget* parent) {
    auto* l = new Lista(parent);
    l->setObjectName(QString::fromLatin1(nombre));
    l->setAjustarAlContenido(true);
    l->setModel(modelo);
    return l;
}

} // namespace

// `self` is a guarded pointer, so the builder makes an empty widget when the screen is already
// gone.
CapitalScreen::CapitalScreen(std::function<void()> onCambio, QWidget* parent)
    : Screen(parent), _onCambio(std::move(onCambio)) {
    setObjectName(QStringLiteral("capitalScreen"));
    QPointer<CapitalScreen> self(this);
    _vista = new AsyncView<std::shared_ptr<Json>>(
        []() -> QCoro::Task<std::shared_ptr<Json>> {
            // With no services the loader returns an empty object, and the page builds with every
            // value at its default.
            auto d = std::make_shared<Json>(Json::object());
            Services* s = Services::instance();
            if (!s)
                co_return d;
            // The four reads go out together.
            auto cierre = s->api->get(QStringLiteral("/capital/cierre"));
            auto estado = s->api->get(QStringLiteral("/capital"));
            auto historial = s->api->getList(QStringLiteral("/capital/movimientos"));
            auto sueldos = s->api->getList(QStringLiteral("/sueldos"));
            (*d)["cierre"] = co_await std::move(cierre);
            (*d)["estado"] = co_await std::move(estado);
            // The list replies are moved into JSON arrays so the row models can read them from the
            // record.
            Json h = Json::array();
            for (Json& m : co_await std::move(historial))
                h.push_back(std::move(m));
            (*d)["historial"] = std::move(h);
            Json l = Json::array();
            for (Json& x : co_await std::move(sueldos))
                l.push_back(std::move(x));
            (*d)["sueldos"] = std::move(l);
            co_return d;
        },
        [self](QWidget* lugar, const std::shared_ptr<Json>& d, auto) -> QWidget* {
            // The loaded record moves into the screen: the lists read it where it lies.
            return self ? self->_construir(lugar, std::move(*d)) : new QWidget;
        },
        this);
    _vista->setObjectName(QStringLiteral("vistaCapital"));
    body()->addWidget(_vista, 1);
}

// The loan title names its borrower from "nota", while the salary title uses "usuario". Unknown
// types show their raw type string.
QString CapitalScreen::titulo(const Json& m) {
    const QString tipo = comoTexto(m, "tipo");
    if (tipo == QLatin1String("aporte"))
        return QStringLiteral("Base agregada");
    if (tipo == QLatin1String("retiro"))
        return QStringLiteral("Retiro");
    if (tipo == QLatin1String("sueldo"))
        return QStringLiteral("Sueldo de ") + comoTexto(m, "usuario");
    if (tipo == QLatin1String("prestamo"))
        return QStringLiteral("Préstamo a ") + comoTexto(m, "nota");
    if (tipo == QLatin1String("gasto"))
        return QStringLiteral("Gasto: ") + comoTexto(m, "nota");
    if (tipo == QLatin1String("cobros"))
        return QStringLiteral("Cobros del día");
    return tipo;
}

// The server's "numAportes" is used when present; otherwise the aportes in the history are
// counted. Only a count of exactly 1 is true, so numAportes 2 gives false even when the history
// shows a single aporte.
bool CapitalScreen::esUnicaBase(const Json& m, const Json& estado, const Json& historial) {
    if (comoTexto(m, "tipo") != QLatin1String("aporte"))
        return false;
    std::int64_t n = 0;
    if (auto num = entero(estado, "numAportes")) {
        n = *num;
    } else if (historial.is_array()) {
        for (const Json& h : historial)
            if (comoTexto(h, "tipo") == QLatin1String("aporte"))
                ++n;
    }
    return n == 1;
}

// Gives the view the screen's key from `clave()` after `recargar()`, then calls `onCambio` when
// one was given.
void CapitalScreen::_recargar() {
    recargar();
    _vista->setKey(clave());
    if (_onCambio)
        _onCambio();
}

void CapitalScreen::_ponerOcupado(bool ocupado) {
    _ocupado = ocupado;
    // Null entries are skipped, so buttons already destroyed do no harm.
    for (QPushButton* b : _acciones)
        if (b)
            b->setEnabled(!ocupado);
    if (_cierres)
        _cierres->setEnabled(!ocupado);
}

// The callback holds a guarded pointer, so a dialog that outlives the screen changes nothing.
std::function<void(bool)> CapitalScreen::_ocupadoFn() {
    QPointer<CapitalScreen> self(this);
    return [self](bool o) {
        if (self)
            self->_ponerOcupado(o);
    };
}

QWidget* CapitalScreen::_construir(QWidget* lugar, Json d) {
    // The old page's lists stop reading the old record before it goes; each page has its own.
    for (FilasJson* viejo : {_modeloSueldos.data(), _modeloHistorial.data()})
        if (viejo)
            viejo->soltar();
    // The old page's buttons and closings list are forgotten; the new page registers its own
    // below.
    _acciones.clear();
    _cierres = nullptr;
    // The record moves into `_datos` and the lists later point into it, which is why the old
    // models let go of it first.
    _datos = std::move(d);
    const Json& datos = *_datos;
    // A static empty object stands in for a missing key, so the references stay valid for the
    // whole build.
    static const Json kVacio = Json::object();
    const Json& estado = datos.contains("estado") ? datos["estado"] : kVacio;
    const Json& cierre = datos.contains("cierre") ? datos["cierre"] : kVacio;
    const std::int64_t disponible = montoDe(estado, "disponible", "capital");
    const std::int64_t faltante = montoDe(estado, "faltante", "capital");
    // The base counts as configured only when the flag is exactly true.
    const bool configurado = booleano(estado, "configurado") == true;

    // The page is made in its place, around its column while that is empty: nothing is moved
    // afterwards, so nothing is restyled.
    auto* area = new PaginaDesplazable(lugar);
    area->setObjectName(QStringLiteral("paginaCapital"));
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* contenido = new QWidget;
    QWidget* pagina = centrarContenido(contenido, area->viewport());
    QVBoxLayout* col = makeColumn(contenido, Space::m);
    col->setContentsMargins(Space::l, Space::l, Space::l, Space::xl);
    // Names the button, starts it disabled while a write is in flight (so a rebuild during a write
    // keeps it blocked), and registers it for `_ponerOcupado`.
    auto accion = [this](QPushButton* b, const char* nombre) {
        b->setObjectName(QString::fromLatin1(nombre));
        b->setEnabled(!_ocupado);
        _acciones.push_back(b);
        return b;
    };

    if (configurado) {
        auto* base = new QFrame(contenido);
        base->setObjectName(QStringLiteral("tarjetaBase"));
        base->setProperty("kitRole", QStringLiteral("box"));
        // A negative available amount switches the card to the error variant and shows the amount
        // with its sign.
        base->setProperty("variant", disponible >= 0 ? QStringLiteral("primary") : QStringLiteral("error"));
        const Tone tono = disponible >= 0 ? Tone::OnPrimaryContainer : Tone::OnErrorContainer;
        auto* bc = new QVBoxLayout(base);
        bc->setContentsMargins(Space::l, Space::l, Space::l, Space::l);
        bc->addWidget(makeLabel(QStringLiteral("Base disponible"), TextStyle::TitleSmall, tono, base));
        auto* monto = makeLabel(disponible >= 0 ? pesos(disponible) : pesosConSigno(disponible),
                                TextStyle::DisplaySmall, tono, base);
        monto->setObjectName(QStringLiteral("disponible"));
        bc->addWidget(monto);
        bc->addWidget(makeLabel(QStringLiteral("Incluye el efectivo que tienen sus cobradores."),
                                TextStyle::BodySmall, tono, base));
        col->addWidget(base);

        // The warning appears only for a shortfall of at least 1. Its button opens the aporte
        // dialog with the shortfall as the suggested amount.
        if (faltante >= 1) {
            auto* aviso = new Card(Card::Variant::Outlined, contenido);
            aviso->setObjectName(QStringLiteral("avisoFaltante"));
            auto* fila = makeRow(Space::m);
            fila->addWidget(new IconView(Glyph::warning, kIcono, &ColorRoles::error, aviso), 0, Qt::AlignTop);
            auto* textos = new QVBoxLayout;
            textos->addWidget(parrafo(QStringLiteral("Los préstamos superaron la base en ") + pesos(faltante),
                                      aviso, TextStyle::TitleSmall));
            textos->addWidget(
                parrafo(QStringLiteral("Agregue lo que falta para que la base vuelva a cuadrar."), aviso,
                        TextStyle::BodyMedium, Tone::Muted));
            auto* b =
                accion(makeButton(QStringLiteral("Agregar ") + pesos(faltante), ButtonVariant::Filled, aviso),
                       "agregarFaltante");
            connect(b, &QPushButton::clicked, this, [this, faltante] {
                ejecutar(this, movimiento(QStringLiteral("aporte"), false, faltante));
            });
            textos->addWidget(b, 0, Qt::AlignLeft);
            fila->addLayout(textos, 1);
            aviso->content()->addLayout(fila);
            col->addWidget(aviso);
        }

        auto* botones = new QWidget(contenido);
        auto* filaBotones = new QHBoxLayout(botones);
        filaBotones->setContentsMargins(0, 0, 0, 0);
        filaBotones->setSpacing(Space::s);
        auto* agregar =
            accion(makeButton(Glyph::add, QStringLiteral("Agregar base"), ButtonVariant::Filled, botones),
                   "agregarBase");
        // Marks the button as the tutorial's target for adding base.
        ClavesTutorial::capitalAgregar().marcar(agregar);
        connect(agregar, &QPushButton::clicked, this,
                [this] { ejecutar(this, movimiento(QStringLiteral("aporte"))); });
        auto* retirar =
            accion(makeButton(QStringLiteral("Retirar"), ButtonVariant::Outlined, botones), "retirar");
        connect(retirar, &QPushButton::clicked, this,
                [this] { ejecutar(this, movimiento(QStringLiteral("retiro"))); });
        auto* cerrar =
            accion(makeButton(QStringLiteral("Hacer cierre"), ButtonVariant::Tonal, botones), "hacerCierre");
        connect(cerrar, &QPushButton::clicked, this, [this] { ejecutar(this, hacerCierre()); });
        filaBotones->addWidget(agregar);
        filaBotones->addWidget(retirar);
        filaBotones->addWidget(cerrar);
        filaBotones->addStretch();
        col->addWidget(botones);

        QList<QWidget*> cifras;
        // Six figures; each key both names the cell and selects the amount read from the state.
        for (const auto& [etiqueta, clave] :
             {std::pair{"Bases agregadas", "aportes"}, std::pair{"Prestado", "prestado"},
              std::pair{"Cobrado", "cobrado"}, std::pair{"Gastos", "gastos"}, std::pair{"Sueldos", "sueldos"},
              std::pair{"Retiros", "retiros"}}) {
            auto* cifra = new QWidget(contenido);
            cifra->setObjectName(QStringLiteral("cifra-") + QString::fromLatin1(clave));
            auto* cc = makeColumn(cifra, 0);
            cc->addWidget(makeLabel(QString::fromUtf8(etiqueta), TextStyle::LabelMedium, Tone::Muted, cifra));
            auto* v = makeLabel(pesos(montoDe(estado, clave, "capital")), TextStyle::TitleMedium,
                                Tone::Normal, cifra);
            v->setObjectName(QStringLiteral("valor"));
            cc->addWidget(v);
            cifras << cifra;
        }
        col->addWidget(new ResponsiveWrap(cifras, kAnchoCifra, contenido));
    } else {
        // Unconfigured base: only the first-step card. Its button opens the aporte dialog in its
        // initial form.
        auto* primero = new QFrame(contenido);
        primero->setObjectName(QStringLiteral("primerPaso"));
        primero->setProperty("kitRole", QStringLiteral("box"));
        primero->setProperty("variant", QStringLiteral("primary"));
        auto* pc = new QVBoxLayout(primero);
        pc->setContentsMargins(Space::l, Space::l, Space::l, Space::l);
        auto* fila = makeRow(Space::s);
        fila->addWidget(new IconView(owner::Icono::flag, kIcono, &ColorRoles::onPrimaryContainer, primero));
        fila->addWidget(makeLabel(QStringLiteral("Primer paso: su base de capital"), TextStyle::TitleMedium,
                                  Tone::OnPrimaryContainer, primero),
                        1);
        pc->addLayout(fila);
        pc->addWidget(
            parrafo(QStringLiteral("Es el dinero con el que empieza a prestar. Sin base nadie puede prestar, "
                                   "ni usted ni sus cobradores. Cada préstamo sale de aquí y cada cobro "
                                   "vuelve aquí."),
                    primero, TextStyle::BodyMedium, Tone::OnPrimaryContainer));
        auto* b = accion(makeButton(QStringLiteral("Registrar base inicial"), ButtonVariant::Filled, primero),
                         "registrarBase");
        ClavesTutorial::capitalAgregar().marcar(b);
        connect(b, &QPushButton::clicked, this,
                [this] { ejecutar(this, movimiento(QStringLiteral("aporte"), true)); });
        pc->addWidget(b, 0, Qt::AlignLeft);
        col->addWidget(primero);
    }

    // Closings exist only once the base is configured; otherwise `_cierres` stays null.
    if (configurado) {
        col->addWidget(makeDivider(contenido));
        col->addWidget(encabezado(QStringLiteral("Cierres de caja"), contenido));
        col->addWidget(makeLabel(QStringLiteral("Cuente su plata y compárela con lo que dice la app."),
                                 TextStyle::BodySmall, Tone::Muted, contenido));
        QPointer<CapitalScreen> self(this);
        // The closings list reloads the page through a guarded pointer and shares the screen's
        // busy callback.
        _cierres = new CierresDueno(
            owner::lista(cierre, "cierres"),
            [self] {
                if (self)
                    self->_recargar();
            },
            _ocupadoFn(), contenido);
        _cierres->setEnabled(!_ocupado);
        ponerEnColumna(col, _cierres);
    }

    // The salaries and the base's movements grow with the business: the kit's list, each under
    // a heading of the page.
    col->addWidget(makeDivider(contenido));
    col->addWidget(encabezado(QStringLiteral("Sueldos de los cobradores"), contenido));
    const auto idDe = [](const Json& x) { return comoTexto(x, "id"); };
    const auto unaLinea = [](const Json&) { return 1; };
    const auto noActua = [](const Json&) { return false; };
    // Each row has one line and is keyed by its "id". The models are parented to the scroll area,
    // so they go away with the page.
    _modeloSueldos = new FilasJson({filaSueldo, unaLinea, idDe, noActua}, area);
    _modeloSueldos->setVacio(QStringLiteral("Todavía no tiene cobradores. Agréguelos en Equipo."));
    // A salary that is there but cannot be read is not "Sin sueldo configurado": its row is left out.
    _modeloSueldos->poner((*_datos)["sueldos"],
                          [](const Json& s) { return owner::montosLegibles(s, {}, {"sueldo"}); });
    Lista* sueldos = listaDePagina("sueldos", _modeloSueldos, contenido);
    // Taps are ignored while busy, or when the index no longer maps to a record.
    connect(sueldos, &Lista::accionada, this, [this](const QModelIndex& i) {
        const Json* s = _modeloSueldos->registro(i.row());
        if (s && !_ocupado)
            ejecutar(this, pagarSueldo(*s));
    });
    ponerEnColumna(col, sueldos);

    col->addWidget(makeDivider(contenido));
    col->addWidget(encabezado(QStringLiteral("Movimientos de la base"), contenido));
    _modeloHistorial = new FilasJson({filaMovimiento, unaLinea, idDe, noActua}, area);
    _modeloHistorial->setVacio(QStringLiteral("Sin movimientos todavía."));
    // The history is filtered on its "monto" field the same way.
    _modeloHistorial->poner((*_datos)["historial"], {"monto"});
    Lista* historial = listaDePagina("historial", _modeloHistorial, contenido);
    connect(historial, &Lista::accionada, this, [this](const QModelIndex& i) {
        const Json* m = _modeloHistorial->registro(i.row());
        // Deletion is checked again here: it needs the row to be deletable and no write to be in
        // flight.
        if (m && !_ocupado && booleano(*m, "borrable") == true)
            ejecutar(this, eliminar(*m));
    });
    ponerEnColumna(col, historial);
    col->addStretch();
    // The page is handed to the area only after its column is complete.
    area->ponerPagina(pagina);
    return area;
}

// `inicial` picks the first-base title and explanation, and `sugerido`, when given, pre-fills the
// amount.
QCoro::Task<> CapitalScreen::movimiento(QString tipo, bool inicial, std::optional<std::int64_t> sugerido) {
    const bool aporte = tipo == QLatin1String("aporte");
    auto* d = new DialogoEnvio(inicial  ? QStringLiteral("Base de capital inicial")
                               : aporte ? QStringLiteral("Agregar base")
                                        : QStringLiteral("Retirar de la base"),
                               QStringLiteral("dialogoMovimiento"), _ocupadoFn());
    d->setContentWidth(kAnchoDialogo);
    if (inicial)
        d->content()->addWidget(parrafo(
            QStringLiteral(
                "Escriba el dinero con el que empieza a prestar hoy. Si ya tiene préstamos en la calle, no "
                "los sume: ponga solo lo que tiene disponible."),
            d));
    else if (!aporte)
        d->content()->addWidget(
            parrafo(QStringLiteral("Dinero que saca del negocio (por ejemplo, sus ganancias)."), d));
    auto* valor = new PesosField(QStringLiteral("Valor"), true, d);
    valor->setObjectName(QStringLiteral("valor"));
    if (sugerido)
        valor->setText(pesosCampo(*sugerido));
    d->content()->addWidget(valor);
    d->setInitialFocus(valor->edit());
    auto* nota = new TextField(QStringLiteral("Nota (opcional)"), d);
    nota->setObjectName(QStringLiteral("nota"));
    d->content()->addWidget(nota);
    auto* fecha = new FechaCampo(isoDeFecha(hoyBogota()), QStringLiteral("Fecha"), d);
    fecha->setObjectName(QStringLiteral("fecha"));
    d->content()->addWidget(fecha);
    // One id for this dialog: a retry after a lost reply cannot record the movement twice.
    const std::string id = owner::nuevoId().toStdString();
    d->sostenerSinRespuesta({valor, nota, fecha});
    // Shared so that the success message, shown after the dialog ends, reports the amount that was
    // actually sent.
    auto enviado = std::make_shared<std::int64_t>(0);
    d->confirmar(
        aporte ? QStringLiteral("Agregar") : QStringLiteral("Retirar"), ButtonVariant::Filled,
        [=]() {
            Json body = d->cuerpo([&] {
                Json b{{"id", id},
                       {"tipo", tipo.toStdString()},
                       {"monto", valor->monto()},
                       {"fecha", fecha->fecha().toStdString()}};
                if (const QString n = nota->text().trimmed(); !n.isEmpty())
                    b["nota"] = n.toStdString();
                return b;
            });
            *enviado = body["monto"].get<std::int64_t>();
            return enviar(QStringLiteral("/capital/movimientos"), std::move(body));
        },
        [valor] { return valor->monto() >= 1; });
    d->revisarCon(valor);
    // The success message and the reload are separate checks: the reload follows `releer()`
    // regardless of whether the message was shown.
    const owner::Desenlace fin = co_await dialogoEnviado(this, d);
    if (fin)
        showOk(this, (aporte ? QStringLiteral("Base agregada: ") : QStringLiteral("Retiro registrado: ")) +
                         pesos(*enviado));
    if (fin.releer())
        _recargar();
}

QCoro::Task<> CapitalScreen::eliminar(Json m) {
    // Without a loaded record the stronger only-base warning is never shown.
    const bool unica = _datos && esUnicaBase(m, (*_datos)["estado"], (*_datos)["historial"]);
    const std::int64_t monto = entero(m, "monto").value_or(0);
    auto* d = new DialogoEnvio(unica ? QStringLiteral("¿Eliminar su única base?")
                                     : QStringLiteral("¿Eliminar este movimiento?"),
                               QStringLiteral("dialogoEliminar"), _ocupadoFn());
    d->setContentWidth(kAnchoDialogo);
    d->content()->addWidget(parrafo(acotarTexto(titulo(m)) + QStringLiteral(" de ") + pesosAbsolutos(monto) +
                                        QStringLiteral(". Úselo solo si lo registró por error."),
                                    d));
    if (unica) {
        auto* w = parrafo(
            QStringLiteral("Es el único aporte de capital. Sin él, ni usted ni sus cobradores podrán "
                           "prestar hasta que registre una base nueva. Si lo que quiere es corregir el "
                           "monto, registre primero la base correcta y después borre esta."),
            d, TextStyle::Strong, Tone::Error);
        w->setObjectName(QStringLiteral("avisoUnicaBase"));
        d->content()->addWidget(w);
    }
    // The id is encoded as a single path segment; the request body is an empty object.
    const QString path = QStringLiteral("/capital/movimientos/") + codificarSegmento(comoTexto(m, "id")) +
                         QStringLiteral("/eliminar");
    d->confirmar(QStringLiteral("Eliminar"), ButtonVariant::Danger,
                 [=]() { return enviar(path, Json::object()); });
    const owner::Desenlace fin = co_await dialogoEnviado(this, d);
    if (fin)
        showOk(this, QStringLiteral("Movimiento eliminado"));
    if (fin.releer())
        _recargar();
}

QCoro::Task<> CapitalScreen::pagarSueldo(Json s) {
    auto* d = new DialogoEnvio(QStringLiteral("Pagar sueldo a ") + acotarTexto(comoTexto(s, "nombre")),
                               QStringLiteral("dialogoSueldo"), _ocupadoFn());
    d->setContentWidth(kAnchoDialogo);
    auto* valor = new PesosField(QStringLiteral("Valor"), true, d);
    valor->setObjectName(QStringLiteral("valor"));
    // Pre-fills the configured salary; without one the field starts empty.
    if (auto sueldo = entero(s, "sueldo"))
        valor->setText(pesosCampo(*sueldo));
    d->content()->addWidget(valor);
    d->setInitialFocus(valor->edit());
    auto* nota = new TextField(QStringLiteral("Nota (opcional, ej.: primera quincena)"), d);
    nota->setObjectName(QStringLiteral("nota"));
    d->content()->addWidget(nota);
    d->content()->addWidget(parrafo(QStringLiteral("El pago sale de su base de capital."), d,
                                    TextStyle::BodyMedium, Tone::Muted));
    // One id for this dialog: a retry after a lost reply cannot pay the salary twice.
    const std::string id = owner::nuevoId().toStdString();
    // The collector is named by the salary row's "id".
    const std::string cobrador = comoTexto(s, "id").toStdString();
    d->sostenerSinRespuesta({valor, nota});
    auto enviado = std::make_shared<std::int64_t>(0);
    d->confirmar(
        QStringLiteral("Pagar"), ButtonVariant::Filled,
        [=]() {
            Json body = d->cuerpo([&] {
                Json b{{"id", id}, {"cobradorId", cobrador}, {"monto", valor->monto()}};
                if (const QString n = nota->text().trimmed(); !n.isEmpty())
                    b["nota"] = n.toStdString();
                return b;
            });
            *enviado = body["monto"].get<std::int64_t>();
            return enviar(QStringLiteral("/sueldos"), std::move(body));
        },
        [valor] { return valor->monto() >= 1; });
    d->revisarCon(valor);
    const owner::Desenlace fin = co_await dialogoEnviado(this, d);
    if (fin)
        showOk(this, QStringLiteral("Sueldo pagado: ") + pesos(*enviado));
    if (fin.releer())
        _recargar();
}

// Nothing happens before the first load. The guarded pointer is checked after the dialog ends,
// because the screen may be gone by then.
QCoro::Task<> CapitalScreen::hacerCierre() {
    QPointer<CapitalScreen> self(this);
    if (!_datos)
        co_return;
    auto dialogo = cierreDuenoDialog(this, (*_datos)["cierre"], _ocupadoFn());
    const owner::Desenlace fin = co_await std::move(dialogo);
    if (self && fin.releer())
        _recargar();
}

} // namespace tamarel
