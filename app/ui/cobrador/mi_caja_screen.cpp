#include "ui/cobrador/mi_caja_screen.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <qcorofuture.h>

#include "data/store/repository.h"
#include "data/sync/sync_service.h"
#include "domain/checked_math.h"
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

constexpr int kCifra = 28;
constexpr int kLinea = 12;
constexpr int kIconoTarjeta = 24;
constexpr int kEspera = 40;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

const Json* campo(const Json& objeto, const char* clave) {
    if (!objeto.is_object())
        return nullptr;
    auto it = objeto.find(clave);
    return it == objeto.end() ? nullptr : &*it;
}

// A value that is not a whole number of pesos, shown as the server sent it.
QString comoLlego(const Json* valor) {
    return valor ? acotarTexto(q(valor->dump())) : QStringLiteral("—");
}

// "$ 5.000" for a whole number of pesos, otherwise the value as it came.
QString pesosDe(const Json* valor) {
    const auto monto = valor ? MiCajaScreen::pesosEnteros(*valor) : std::nullopt;
    return monto ? pesos(*monto) : comoLlego(valor);
}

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

// The movements of one list (unsent or the server's), their rows made when they are painted.
class MovimientosCaja : public QAbstractListModel {
public:
    struct Movimiento {
        QString etiqueta;
        std::optional<std::int64_t> monto;
        QString crudo; // the amount as it came, when it is not a whole number of pesos
    };

    MovimientosCaja(bool pendientes, QObject* parent) : QAbstractListModel(parent), _pendientes(pendientes) {}

    void poner(std::vector<Movimiento> filas) {
        beginResetModel();
        _filas = std::move(filas);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(_filas.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= int(_filas.size()))
            return {};
        const Movimiento& m = _filas[std::size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return m.etiqueta;
        case RolLista::clave:
            return QString::number(index.row());
        case RolLista::lineas:
            return 0;
        case RolLista::actua:
            return false;
        case RolLista::fila:
            return QVariant::fromValue(fila(m));
        case Qt::AccessibleTextRole:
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
        if (m.monto) {
            f.valor = MiCajaScreen::montoMovimiento(*m.monto);
            f.tonoValor = *m.monto >= 1 ? Tone::Primary : Tone::Error;
        } else {
            f.valor = m.crudo;
        }
        return f;
    }

    bool _pendientes;
    std::vector<Movimiento> _filas;
};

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

std::optional<std::int64_t> MiCajaScreen::pesosEnteros(const Json& valor) {
    if (valor.is_number_unsigned())
        return valor.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())
                   ? std::optional<std::int64_t>(std::int64_t(valor.get<std::uint64_t>()))
                   : std::nullopt;
    if (valor.is_number_integer())
        return valor.get<std::int64_t>();
    if (valor.is_number_float()) {
        const double d = valor.get<double>();
        // 2^63 is exact as a double; every whole double below it fits.
        constexpr double kLimite = 9223372036854775808.0;
        if (std::isfinite(d) && std::trunc(d) == d && d >= -kLimite && d < kLimite)
            return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

bool MiCajaScreen::refrescando() const {
    return _tirar->refrescando();
}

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
    col->setContentsMargins(Space::l, Space::m, Space::l, Space::l);
    col->setSpacing(Space::m);

    _tirar = new TirarParaSincronizar(this, _scroll, interior, *_services->sync);
    col->addWidget(_tirar->indicador(), 0, Qt::AlignHCenter);

    // Until the first load: the spinner in the middle of the page, the rest hidden.
    _espera = new QWidget(interior);
    _espera->setObjectName(QStringLiteral("espera"));
    auto* e = new QVBoxLayout(_espera);
    e->addStretch(1);
    e->addWidget(new Spinner(kEspera, _espera), 0, Qt::AlignCenter);
    e->addStretch(1);
    col->addWidget(_espera, 1);

    _contenido = new QWidget(interior);
    _contenido->setObjectName(QStringLiteral("contenidoCaja"));
    auto* c = new QVBoxLayout(_contenido);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(Space::m);
    col->addWidget(_contenido);
    col->addStretch(0);

    auto* tarjeta = new QFrame(_contenido);
    tarjeta->setObjectName(QStringLiteral("deberiaTener"));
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
    c->addWidget(_locales);

    c->addWidget(encabezado(QStringLiteral("Movimientos de hoy"), _contenido));
    _sinMovimientos = makeLabel(QStringLiteral("Sin movimientos sincronizados."), TextStyle::BodyMedium,
                                Tone::Muted, _contenido);
    _sinMovimientos->setObjectName(QStringLiteral("sinMovimientos"));
    _sinMovimientos->setContentsMargins(Space::xs, 0, 0, 0);
    c->addWidget(_sinMovimientos);
    _modeloMovimientos = new MovimientosCaja(false, this);
    _movimientos = new Lista(_contenido);
    _movimientos->setObjectName(QStringLiteral("movimientos"));
    _movimientos->setAjustarAlContenido(true);
    _movimientos->setModel(_modeloMovimientos);
    c->addWidget(_movimientos);

    _scroll->ponerPagina(pagina);
    body()->addWidget(_scroll);
}

QCoro::Task<> MiCajaScreen::_load() {
    QPointer<MiCajaScreen> self(this);
    try {
        CajaEstimada caja = co_await _services->repo->cajaEstimada();
        if (!self)
            co_return;
        _caja = std::move(caja);
        _mostrar();
        emit cargado();
    } catch (...) {
        // A failed load keeps the last figures.
    }
}

void MiCajaScreen::_mostrar() {
    _espera->setVisible(!_caja);
    _contenido->setVisible(_caja.has_value());
    if (!_caja)
        return;
    const CajaEstimada& caja = *_caja;
    _figura->setText(deberiaTener(caja));
    const QString incluye = lineaPendiente(caja.pendiente);
    _incluye->setText(incluye);
    _incluye->setVisible(!incluye.isEmpty());
    _mostrarCierre(caja);

    std::vector<MovimientosCaja::Movimiento> locales;
    locales.reserve(caja.movimientosLocales.size());
    for (const auto& [etiqueta, monto] : caja.movimientosLocales)
        locales.push_back({q(etiqueta), monto, {}});
    _modeloLocales->poner(std::move(locales));
    _encabezadoLocales->setVisible(!caja.movimientosLocales.empty());
    _locales->setVisible(!caja.movimientosLocales.empty());

    // Every movement as the server sent it: an amount that is not a whole number of pesos shows
    // as it came rather than being left out of the day.
    std::vector<MovimientosCaja::Movimiento> servidor;
    servidor.reserve(caja.movimientos.size());
    for (const Json& m : caja.movimientos) {
        const Json* tipo = campo(m, "tipo");
        const Json* monto = campo(m, "monto");
        MovimientosCaja::Movimiento mov;
        mov.etiqueta = nombreMovimiento(tipo && tipo->is_string() ? q(tipo->get<std::string>()) : QString());
        mov.monto = monto ? pesosEnteros(*monto) : std::nullopt;
        if (!mov.monto)
            mov.crudo = comoLlego(monto);
        servidor.push_back(std::move(mov));
    }
    _modeloMovimientos->poner(std::move(servidor));
    _sinMovimientos->setVisible(caja.movimientos.empty());
    _movimientos->setVisible(!caja.movimientos.empty());
}

void MiCajaScreen::_mostrarCierre(const CajaEstimada& caja) {
    _iconoCierre->setGlyph(caja.cierre ? GlyphCobro::lockClock : Glyph::info);
    if (!caja.cierre) {
        _cierreTitulo->setText(QStringLiteral("El dueño cierra la caja"));
        _cierreTexto->setText(
            QStringLiteral("Al final del día, entregue el efectivo al dueño: él cuenta y cierra su caja."));
        return;
    }
    const Json& c = *caja.cierre;
    const Json* diferencia = campo(c, "diferencia");
    const auto exacta = diferencia ? pesosEnteros(*diferencia) : std::nullopt;
    // A difference that cannot be read is never taken for zero: "Cuadró exacto" would be a lie.
    _cierreTitulo->setText(QStringLiteral("Caja cerrada: ") +
                           (exacta ? resultadoCierre(*exacta, true).toLower()
                                   : QStringLiteral("diferencia ") + comoLlego(diferencia)));
    _cierreTexto->setText(QStringLiteral("Debía tener ") + pesosDe(campo(c, "esperado")) +
                          QStringLiteral(" · contó ") + pesosDe(campo(c, "contado")));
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
