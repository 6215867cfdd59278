#include "ui/cobrador/mi_caja_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <qcorofuture.h>

#include "data/store/repository.h"
#include "data/sync/sync_service.h"
#include "domain/checked_math.h"
#include "services.h"
#include "ui/ancho_lectura.h"
#include "ui/cobrador/gasto_sheet.h"
#include "ui/cobrador/iconos_cobro.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/desglose.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/messages.h"
#include "ui/kit/overlays.h"
#include "ui/kit/widgets.h"

namespace tamarel {

namespace {

constexpr int kCifra = 28;
constexpr int kLinea = 12;
constexpr int kIconoFila = 20;
constexpr int kIconoTarjeta = 24;
constexpr int kEspera = 40;
constexpr int kMontoFila = 14;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

std::int64_t entero(const Json& objeto, const char* clave) {
    if (!objeto.is_object())
        return 0;
    auto it = objeto.find(clave);
    return it != objeto.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// One movement: an unsent entry (a cloud with an arrow) or a server movement (a tick).
QWidget* filaMovimiento(const QString& etiqueta, std::int64_t monto, bool pendiente, QWidget* owner) {
    auto* fila = new QFrame(owner);
    fila->setObjectName(pendiente ? QStringLiteral("movimientoLocal") : QStringLiteral("movimiento"));
    auto* row = new QHBoxLayout(fila);
    row->setContentsMargins(Space::s, Space::xs, Space::s, Space::xs);
    row->setSpacing(Space::m);
    row->addWidget(new IconView(pendiente ? GlyphCobro::cloudUpload : Glyph::check, kIconoFila,
                                &ColorRoles::onSurfaceVariant, fila));
    auto* nombre = makeLabel(etiqueta, TextStyle::BodyMedium, Tone::Normal, fila);
    nombre->setObjectName(QStringLiteral("etiqueta"));
    row->addWidget(nombre, 1);
    auto* valor = new QLabel(MiCajaScreen::montoMovimiento(monto), fila);
    valor->setTextFormat(Qt::PlainText);
    valor->setFont(Theme::textFont(kMontoFila, QFont::DemiBold));
    setTone(valor, monto >= 1 ? Tone::Primary : Tone::Error);
    valor->setObjectName(QStringLiteral("monto"));
    row->addWidget(valor);
    return fila;
}

// A label in its own size, on the primary container.
QLabel* conFuente(const QString& texto, const QFont& fuente, QWidget* owner) {
    auto* l = new QLabel(texto, owner);
    l->setTextFormat(Qt::PlainText);
    l->setFont(fuente);
    setTone(l, Tone::OnPrimaryContainer);
    return l;
}

QLabel* encabezado(const QString& texto, QWidget* owner) {
    auto* l = makeLabel(texto, TextStyle::TitleSmall, Tone::Normal, owner);
    l->setContentsMargins(Space::xs, Space::s, 0, 0);
    return l;
}

} // namespace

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

QString MiCajaScreen::montoMovimiento(std::int64_t monto) {
    if (monto >= 1)
        return QStringLiteral("+") + pesos(monto);
    return QStringLiteral("\u2212") + pesos(money::sub(0, monto));
}

QString MiCajaScreen::lineaPendiente(std::int64_t pendiente) {
    if (pendiente == 0)
        return {};
    return QStringLiteral("Incluye ") + pesos(pendiente > 0 ? pendiente : money::sub(0, pendiente)) +
           (pendiente > 0 ? QStringLiteral(" cobrados") : QStringLiteral(" gastados/prestados")) +
           QStringLiteral(" sin sincronizar");
}

QString MiCajaScreen::deberiaTener(const CajaEstimada& caja) {
    if (!caja.saldoFinal)
        return QStringLiteral("Sincronice para ver");
    return pesos(money::add(*caja.saldoFinal, caja.pendiente));
}

MiCajaScreen::MiCajaScreen(QWidget* parent) : Screen(parent), _services(Services::instance()) {
    setObjectName(QStringLiteral("miCajaScreen"));
    appBar()->setTitle(QStringLiteral("Mi caja de hoy"));
    body()->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->viewport()->installEventFilter(this);
    body()->addWidget(_scroll);

    connect(_services->sync.get(), &SyncService::changed, this, [this] { _load(); });
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    connect(f5, &QShortcut::activated, this, [this] { _refrescar(); });
    _mostrar();
    _load();
}

bool MiCajaScreen::eventFilter(QObject* watched, QEvent* event) {
    // The desktop's "pull down": turning the wheel up while the list is already at its top.
    if (watched == _scroll->viewport() && event->type() == QEvent::Wheel &&
        static_cast<QWheelEvent*>(event)->angleDelta().y() > 0 && _scroll->verticalScrollBar()->value() == 0)
        _refrescar();
    return Screen::eventFilter(watched, event);
}

QCoro::Task<> MiCajaScreen::_refrescar() {
    try {
        co_await _services->sync->sync();
    } catch (...) {
        // The figures follow the run's reports.
    }
}

QCoro::Task<> MiCajaScreen::_load() {
    QPointer<MiCajaScreen> self(this);
    std::optional<CajaEstimada> anterior = _caja;
    try {
        CajaEstimada caja = co_await _services->repo->cajaEstimada();
        if (!self)
            co_return;
        _caja = std::move(caja);
        _mostrar();
        emit cargado();
    } catch (...) {
        // A failed load, or figures that cannot be shown, keep the last figures.
        if (self)
            _caja = std::move(anterior);
    }
}

void MiCajaScreen::_mostrar() {
    // The new page is built before the old one goes: figures that cannot be shown keep the last.
    QWidget* pagina = nullptr;
    if (!_caja) {
        pagina = new QWidget;
        pagina->setObjectName(QStringLiteral("scrollContent"));
        auto* col = new QVBoxLayout(pagina);
        col->addStretch(1);
        col->addWidget(new Spinner(kEspera, pagina), 0, Qt::AlignCenter);
        col->addStretch(1);
    } else {
        pagina = centrarContenido(_contenido());
    }
    const int desplazado = _scroll->verticalScrollBar()->value();
    if (QWidget* viejo = _scroll->takeWidget())
        viejo->deleteLater();
    _scroll->setWidget(pagina);
    _scroll->verticalScrollBar()->setValue(desplazado);
}

QWidget* MiCajaScreen::_contenido() {
    const CajaEstimada& caja = *_caja;
    auto* pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("scrollContent"));
    auto* col = new QVBoxLayout(pagina);
    col->setContentsMargins(Space::l, Space::m, Space::l, Space::l);
    col->setSpacing(Space::m);

    auto* tarjeta = new QFrame(pagina);
    tarjeta->setObjectName(QStringLiteral("deberiaTener"));
    tarjeta->setProperty("kitRole", QStringLiteral("box"));
    tarjeta->setProperty("variant", QStringLiteral("primary"));
    tarjeta->setAttribute(Qt::WA_StyledBackground);
    auto* t = new QVBoxLayout(tarjeta);
    t->setContentsMargins(Space::l, Space::l, Space::l, Space::l);
    t->setSpacing(Space::xs);
    t->addWidget(
        makeLabel(QStringLiteral("Debería tener"), TextStyle::BodyMedium, Tone::OnPrimaryContainer, tarjeta));
    auto* cifra = conFuente(deberiaTener(caja), Theme::textFont(kCifra, QFont::DemiBold), tarjeta);
    cifra->setObjectName(QStringLiteral("figura"));
    t->addWidget(cifra);
    const QString incluye = lineaPendiente(caja.pendiente);
    if (!incluye.isEmpty()) {
        auto* l = conFuente(incluye, Theme::textFont(kLinea), tarjeta);
        l->setObjectName(QStringLiteral("incluye"));
        l->setWordWrap(true);
        t->addWidget(l);
    }
    col->addWidget(tarjeta);

    auto* cierre = new Card(Card::Variant::Outlined, pagina);
    cierre->setObjectName(QStringLiteral("cierre"));
    auto* filaCierre = makeRow(Space::m);
    QString titulo;
    QString texto;
    if (caja.cierre) {
        const Json& c = *caja.cierre;
        titulo = QStringLiteral("Caja cerrada: ") + resultadoCierre(entero(c, "diferencia"), true).toLower();
        texto = QStringLiteral("Debía tener ") + pesos(entero(c, "esperado")) + QStringLiteral(" · contó ") +
                pesos(entero(c, "contado"));
    } else {
        titulo = QStringLiteral("El dueño cierra la caja");
        texto =
            QStringLiteral("Al final del día, entregue el efectivo al dueño: él cuenta y cierra su caja.");
    }
    filaCierre->addWidget(new IconView(caja.cierre ? GlyphCobro::lockClock : Glyph::info, kIconoTarjeta,
                                       &ColorRoles::onSurfaceVariant, cierre),
                          0, Qt::AlignTop);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(Space::xs);
    auto* lTitulo = makeLabel(titulo, TextStyle::TitleSmall, Tone::Normal, cierre);
    lTitulo->setObjectName(QStringLiteral("cierreTitulo"));
    lTitulo->setWordWrap(true);
    textos->addWidget(lTitulo);
    auto* lTexto = makeLabel(texto, TextStyle::BodyMedium, Tone::Muted, cierre);
    lTexto->setObjectName(QStringLiteral("cierreTexto"));
    lTexto->setWordWrap(true);
    textos->addWidget(lTexto);
    filaCierre->addLayout(textos, 1);
    cierre->content()->addLayout(filaCierre);
    col->addWidget(cierre);

    auto* gasto =
        makeButton(GlyphCobro::receipt, QStringLiteral("Registrar gasto"), ButtonVariant::Outlined, pagina);
    gasto->setObjectName(QStringLiteral("registrarGasto"));
    connect(gasto, &QPushButton::clicked, this, [this] { _registrarGasto(); });
    col->addWidget(gasto);

    if (!caja.movimientosLocales.empty()) {
        col->addWidget(encabezado(QStringLiteral("En el celular, sin sincronizar"), pagina));
        auto* locales = new QWidget(pagina);
        locales->setObjectName(QStringLiteral("locales"));
        auto* c = makeColumn(locales, 0);
        for (const auto& [etiqueta, monto] : caja.movimientosLocales)
            c->addWidget(filaMovimiento(q(etiqueta), monto, true, locales));
        col->addWidget(locales);
    }

    col->addWidget(encabezado(QStringLiteral("Movimientos de hoy"), pagina));
    auto* servidor = new QWidget(pagina);
    servidor->setObjectName(QStringLiteral("movimientos"));
    auto* c = makeColumn(servidor, 0);
    int filas = 0;
    for (const Json& m : caja.movimientos) {
        auto monto = m.is_object() ? m.find("monto") : Json::const_iterator{};
        if (!m.is_object() || monto == m.end() || !monto->is_number_integer())
            continue; // nothing to show for a movement without an amount
        auto tipo = m.find("tipo");
        const QString nombre =
            nombreMovimiento(tipo != m.end() && tipo->is_string() ? q(tipo->get<std::string>()) : QString());
        c->addWidget(filaMovimiento(nombre, monto->get<std::int64_t>(), false, servidor));
        ++filas;
    }
    if (filas == 0) {
        auto* l = makeLabel(QStringLiteral("Sin movimientos sincronizados."), TextStyle::BodyMedium,
                            Tone::Muted, servidor);
        l->setObjectName(QStringLiteral("sinMovimientos"));
        l->setContentsMargins(Space::xs, 0, 0, 0);
        c->addWidget(l);
    }
    col->addWidget(servidor);
    col->addStretch(1);
    return pagina;
}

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
