#include "ui/cobrador/home_screen.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <qcorofuture.h>

#include "data/store/repository.h"
#include "data/sync/sync_service.h"
#include "services.h"
#include "ui/ancho_lectura.h"
#include "ui/cobrador/credito_screen.h"
#include "ui/cobrador/iconos_cobro.h"
#include "ui/cobrador/pantallas_cobro.h"
#include "ui/cobrador/tutorial_cobro.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/messages.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlays.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/login_screen.h"

namespace tamarel {

namespace {

constexpr int kEspacioBoton = 88; // free room under the list for the floating button
constexpr int kAvatar = 40;
constexpr int kIconoBarra = 24;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

bool congelado(const CreditoItem& c) {
    return c.status.frozenSince.has_value();
}

// The client's initial on a coloured circle.
class Avatar : public QWidget {
public:
    Avatar(const QString& nombre, bool enMora, QWidget* parent) : QWidget(parent), _mora(enMora) {
        const QString limpio = nombre.trimmed();
        _letra = limpio.isEmpty() ? QString() : limpio.left(1).toUpper();
        setFixedSize(kAvatar, kAvatar);
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::color(_mora ? &ColorRoles::errorContainer : &ColorRoles::secondaryContainer));
        p.drawEllipse(rect());
        p.setPen(Theme::color(_mora ? &ColorRoles::onErrorContainer : &ColorRoles::onSecondaryContainer));
        p.setFont(Theme::textFont(kAvatar * 2 / 5, QFont::Medium));
        p.drawText(rect(), Qt::AlignCenter, _letra);
    }

private:
    QString _letra;
    bool _mora;
};

// One row of the day's list.
class CreditoTile : public QFrame {
public:
    CreditoTile(const CreditoItem& item, std::function<void()> onTap, QWidget* parent)
        : QFrame(parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("credito-") + q(item.id));
        setProperty("kitRole", QStringLiteral("listRow"));
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(q(item.nombre));
        const CreditStatus& s = item.status;

        auto* fila = new QHBoxLayout(this);
        fila->setContentsMargins(Space::m, Space::s, Space::m, Space::s);
        fila->setSpacing(Space::l);
        fila->addWidget(new Avatar(q(item.nombre), s.overdueAmount > 0, this), 0, Qt::AlignTop);

        auto* textos = new QVBoxLayout;
        textos->setSpacing(2);
        auto* nombre = makeLabel(q(item.nombre), TextStyle::BodyLarge, Tone::Normal, this);
        nombre->setObjectName(QStringLiteral("nombre"));
        nombre->setMinimumWidth(0);
        nombre->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        _elidir(nombre);
        textos->addWidget(nombre);

        QStringList lugar;
        for (const auto& parte : {item.barrio, item.direccion})
            if (parte && !parte->empty())
                lugar << q(*parte);
        if (!lugar.isEmpty()) {
            auto* l = makeLabel(lugar.join(QStringLiteral(" · ")), TextStyle::BodyMedium, Tone::Muted, this);
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            _elidir(l);
            textos->addWidget(l);
        }
        if (congelado(item))
            textos->addWidget(makeLabel(QStringLiteral("Congelado: debe ") + pesos(s.balance),
                                        TextStyle::BodyMedium, Tone::Primary, this));
        if (s.overdueAmount > 0)
            textos->addWidget(makeLabel(
                QStringLiteral("Mora: %1 · %2 día(s)").arg(pesos(s.overdueAmount)).arg(s.daysInArrears),
                TextStyle::BodyMedium, Tone::Error, this));
        fila->addLayout(textos, 1);

        auto* derecha = new QVBoxLayout;
        derecha->setSpacing(2);
        auto* cobrar = makeLabel(pesos(s.toCollectToday()), TextStyle::TitleMedium, Tone::Normal, this);
        cobrar->setObjectName(QStringLiteral("porCobrar"));
        cobrar->setAlignment(Qt::AlignRight);
        derecha->addWidget(cobrar);
        auto* saldo =
            makeLabel(QStringLiteral("Saldo ") + pesos(s.balance), TextStyle::BodySmall, Tone::Muted, this);
        saldo->setAlignment(Qt::AlignRight);
        derecha->addWidget(saldo);
        derecha->addStretch(1);
        fila->addLayout(derecha);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return) && _onTap)
            _onTap();
        else
            QFrame::keyPressEvent(e);
    }
    void resizeEvent(QResizeEvent* e) override {
        QFrame::resizeEvent(e);
        for (auto* l : findChildren<QLabel*>())
            if (l->property("completo").isValid())
                _ajustar(l);
    }

private:
    static void _elidir(QLabel* l) {
        l->setProperty("completo", l->text());
        setPlainToolTip(l, l->text());
    }
    static void _ajustar(QLabel* l) {
        const QString completo = l->property("completo").toString();
        l->setText(l->fontMetrics().elidedText(completo, Qt::ElideRight, qMax(0, l->width())));
    }
    std::function<void()> _onTap;
};

} // namespace

QStringList lineasCredito(const CreditoItem& item) {
    QStringList out;
    QStringList lugar;
    for (const auto& parte : {item.barrio, item.direccion})
        if (parte && !parte->empty())
            lugar << q(*parte);
    if (!lugar.isEmpty())
        out << lugar.join(QStringLiteral(" · "));
    if (congelado(item))
        out << QStringLiteral("Congelado: debe ") + pesos(item.status.balance);
    if (item.status.overdueAmount > 0)
        out << QStringLiteral("Mora: %1 · %2 día(s)")
                   .arg(pesos(item.status.overdueAmount))
                   .arg(item.status.daysInArrears);
    return out;
}

// ---- SyncBadge

SyncBadge::SyncBadge(SyncService& sync, QWidget* parent) : QToolButton(parent), _sync(sync) {
    setObjectName(QStringLiteral("syncBadge"));
    setIconSize({kIconoBarra, kIconoBarra});
    _numero = new Badge(QString(), false, this);
    _numero->setObjectName(QStringLiteral("syncCount"));
    _numero->move(kIconoBarra, 0);
    actualizar();
}

SyncBadge::Aspecto SyncBadge::aspecto(const SyncService& sync) {
    const int numero = sync.pendingCount() + sync.errorCount();
    switch (sync.state()) {
    case SyncState::running:
        return {Glyph::sync, &ColorRoles::primary, QStringLiteral("Sincronizando…"), numero};
    case SyncState::offline:
        return {GlyphCobro::cloudOff, &ColorRoles::onSurfaceVariant,
                QStringLiteral("Sin conexión: los pagos se guardan en el celular"), numero};
    case SyncState::error:
    case SyncState::sessionExpired:
        return {Glyph::error, &ColorRoles::error, sync.lastError().value_or(QStringLiteral("Error")), numero};
    case SyncState::idle:
        break;
    }
    if (sync.errorCount() > 0)
        return {Glyph::warning, &ColorRoles::error,
                QStringLiteral("%1 operación(es) rechazada(s)").arg(sync.errorCount()), numero};
    if (sync.pendingCount() > 0)
        return {GlyphCobro::cloudUpload, &ColorRoles::tertiary,
                QStringLiteral("%1 por enviar").arg(sync.pendingCount()), numero};
    return {GlyphCobro::cloudDone, &ColorRoles::primary, QStringLiteral("Todo sincronizado"), numero};
}

void SyncBadge::actualizar() {
    const Aspecto a = aspecto(_sync);
    setIcon(glyphIcon(a.glyph, a.role));
    _texto = a.tooltip;
    // The last error is the server's own text: shown as plain text, never as markup.
    setPlainToolTip(this, a.tooltip);
    setAccessibleName(a.tooltip);
    _numero->setCount(a.numero);
    _numero->setVisible(a.numero > 0);
    _numero->adjustSize();
}

// ---- HomeScreen

HomeScreen::HomeScreen(QWidget* parent) : Screen(parent), _services(Services::instance()) {
    setObjectName(QStringLiteral("homeScreen"));
    _construirBarra();
    _construirCuerpo();

    // Opening, in order: listen to the sync service, restart the periodic sync, listen to the
    // tutorial replay and to the works-alone flag, then load, sync and maybe show the tutorial.
    connect(_services->sync.get(), &SyncService::changed, this, &HomeScreen::_onSync);
    _services->sync->startPeriodic();
    connect(&_services->pedidosTutorial, &Notifier::changed, this, &HomeScreen::_mostrarTutorial);
    connect(&_services->trabajaSolo, &Notifier::changed, this, [this] { _load(); });
    _load();
    _services->sync->sync();
    _tutorialSiPrimeraVez();

    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    connect(f5, &QShortcut::activated, this, [this] { _refrescar(); });
}

// The listeners go with the screen (Qt drops a receiver's connections); the periodic sync goes on
// until sign-out stops it.
HomeScreen::~HomeScreen() = default;

bool HomeScreen::_esDueno() const {
    return _services->usuario && _services->usuario->rol == QLatin1String("dueno");
}

void HomeScreen::_construirBarra() {
    AppBar* barra = appBar();
    barra->setTitle(QStringLiteral("Cobros de hoy"));

    QToolButton* soporte = barra->addAction(GlyphCobro::support, QStringLiteral("Soporte técnico"), [this] {
        if (auto& f = pantallasCobro().soporte)
            _abrir(f());
        else
            _avisarNoDisponible(QStringLiteral("Soporte técnico"));
    });
    soporte->setObjectName(QStringLiteral("soporte"));
    _objetivos.soporte = soporte;

    if (_esDueno()) {
        auto* resumen = makeButton(GlyphCobro::chart, QStringLiteral("Resumen"), ButtonVariant::Text, barra);
        resumen->setObjectName(QStringLiteral("resumen"));
        connect(resumen, &QPushButton::clicked, this, [this] { _abrirResumen(); });
        barra->addWidget(resumen);
        _objetivos.caja = resumen;
    } else {
        QToolButton* caja = barra->addAction(Glyph::wallet, QStringLiteral("Mi caja"), [this] {
            if (auto& f = pantallasCobro().miCaja)
                _abrir(f());
            else
                _avisarNoDisponible(QStringLiteral("Mi caja"));
        });
        caja->setObjectName(QStringLiteral("miCaja"));
        _objetivos.caja = caja;
    }

    _badge = new SyncBadge(*_services->sync, barra);
    connect(_badge, &QToolButton::clicked, this, [this] {
        if (auto& f = pantallasCobro().pendientes)
            _abrir(f());
        else
            _avisarNoDisponible(QStringLiteral("La cola de sincronización"));
    });
    barra->addWidget(_badge);
    _objetivos.sync = _badge;

    auto* menuBoton = new QToolButton(barra);
    menuBoton->setObjectName(QStringLiteral("menu"));
    menuBoton->setIcon(glyphIcon(Glyph::moreVert));
    menuBoton->setIconSize({kIconoBarra, kIconoBarra});
    menuBoton->setToolTip(QStringLiteral("Menú"));
    auto* menu = new QMenu(menuBoton);
    menu->setObjectName(QStringLiteral("menuHome"));
    QAction* quien = menu->addAction(_services->usuario ? _services->usuario->usuario : QString());
    quien->setEnabled(false);
    QAction* perfil = menu->addAction(glyphIcon(Glyph::settings), QStringLiteral("Configuración"));
    perfil->setData(QStringLiteral("perfil"));
    QAction* salir = menu->addAction(glyphIcon(Glyph::logout), QStringLiteral("Cerrar sesión"));
    salir->setData(QStringLiteral("salir"));
    connect(menu, &QMenu::triggered, this, [this](QAction* a) {
        if (a->data().toString() == QLatin1String("salir")) {
            _salir();
            return;
        }
        if (auto& f = pantallasCobro().perfil) {
            if (Navigator* nav = navigator())
                nav->open(f());
        } else {
            _avisarNoDisponible(QStringLiteral("Configuración"));
        }
    });
    connect(menuBoton, &QToolButton::clicked, menu, [menuBoton, menu] {
        menu->popup(menuBoton->mapToGlobal(
            QPoint(menuBoton->width() - menu->sizeHint().width(), menuBoton->height())));
    });
    barra->addWidget(menuBoton);
}

QWidget* HomeScreen::_construirResumen() {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("resumenCard"));
    card->setProperty("kitRole", QStringLiteral("box"));
    card->setProperty("variant", QStringLiteral("primary"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(Space::l, Space::l, Space::l, Space::l);
    col->setSpacing(Space::s);
    auto* fila = new QHBoxLayout;
    fila->setSpacing(Space::m);
    auto columna = [&](const QString& etiqueta, const QString& nombre) {
        auto* c = new QVBoxLayout;
        c->setSpacing(Space::xs);
        auto* e = makeLabel(etiqueta, TextStyle::BodySmall, Tone::OnPrimaryContainer, card);
        auto* v = makeLabel(QString(), TextStyle::Figure, Tone::OnPrimaryContainer, card);
        v->setObjectName(nombre);
        c->addWidget(e);
        c->addWidget(v);
        fila->addLayout(c, 1);
        return v;
    };
    _cobrado = columna(QStringLiteral("Cobrado hoy"), QStringLiteral("cobradoHoy"));
    _esperado = columna(QStringLiteral("Cuotas de hoy"), QStringLiteral("cuotasHoy"));
    _clientes = columna(QStringLiteral("Clientes"), QStringLiteral("clientesHoy"));
    col->addLayout(fila);
    if (_esDueno()) {
        auto* ver = new QHBoxLayout;
        ver->addStretch(1);
        auto* texto =
            makeLabel(QStringLiteral("Ver resumen"), TextStyle::LabelLarge, Tone::OnPrimaryContainer, card);
        ver->addWidget(texto);
        ver->addWidget(new IconView(Glyph::chevronRight, 18, &ColorRoles::onPrimaryContainer, card));
        col->addLayout(ver);
        card->setCursor(Qt::PointingHandCursor);
        card->installEventFilter(this);
    }
    card->setVisible(false);
    return card;
}

void HomeScreen::_construirCuerpo() {
    body()->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("scrollContent"));
    auto* col = new QVBoxLayout(contenido);
    col->setContentsMargins(Space::l, Space::s, Space::l, kEspacioBoton);
    col->setSpacing(Space::m);

    _resumenCard = _construirResumen();
    col->addWidget(_resumenCard);
    _objetivos.resumen = _resumenCard;

    _buscar = new TextField(QString(), contenido);
    _buscar->setObjectName(QStringLiteral("buscar"));
    _buscar->setHint(QStringLiteral("Buscar cliente o barrio"));
    _buscar->edit()->setAccessibleName(QStringLiteral("Buscar cliente o barrio"));
    _buscar->setLeadingIcon(Glyph::search);
    connect(_buscar, &TextField::textChanged, this, [this](const QString& t) {
        _busqueda = t;
        _reconstruir();
    });
    col->addWidget(_buscar);

    auto* chips = new QWidget(contenido);
    chips->setObjectName(QStringLiteral("filtros"));
    auto* filaChips = new QHBoxLayout(chips);
    filaChips->setContentsMargins(0, 0, 0, 0);
    filaChips->setSpacing(Space::s);
    _chipHoy = new Chip(QStringLiteral("Por cobrar hoy"), chips);
    _chipHoy->setObjectName(QStringLiteral("filtroHoy"));
    _chipTodos = new Chip(QStringLiteral("Todos"), chips);
    _chipTodos->setObjectName(QStringLiteral("filtroTodos"));
    _chipCongelados = new Chip(QString(), chips);
    _chipCongelados->setObjectName(QStringLiteral("filtroCongelados"));
    _chipCongelados->setIcon(glyphIcon(GlyphCobro::snowflake, &ColorRoles::onSurfaceVariant));
    _chipCongelados->setVisible(false);
    connect(_chipHoy, &QPushButton::clicked, this, [this] { _ponerFiltro(Filtro::hoy); });
    connect(_chipTodos, &QPushButton::clicked, this, [this] { _ponerFiltro(Filtro::todos); });
    connect(_chipCongelados, &QPushButton::clicked, this, [this] { _ponerFiltro(Filtro::congelados); });
    filaChips->addWidget(_chipHoy);
    filaChips->addWidget(_chipTodos);
    filaChips->addWidget(_chipCongelados);
    filaChips->addStretch(1);
    col->addWidget(chips);
    _objetivos.filtros = chips;

    auto* listaBox = new QWidget(contenido);
    _lista = new QVBoxLayout(listaBox);
    _lista->setContentsMargins(0, 0, 0, 0);
    _lista->setSpacing(Space::xs);
    col->addWidget(listaBox);
    col->addStretch(1);
    _scroll->setWidget(centrarContenido(contenido));
    _scroll->viewport()->installEventFilter(this);
    body()->addWidget(_scroll);

    _botonNuevo = makeButton(Glyph::add, QStringLiteral("Nuevo"), ButtonVariant::Tonal, this);
    _botonNuevo->setObjectName(QStringLiteral("nuevo"));
    auto* sombra = new QGraphicsDropShadowEffect(_botonNuevo);
    sombra->setBlurRadius(Space::l);
    sombra->setOffset(0, 2);
    sombra->setColor(QColor(0, 0, 0, 70));
    _botonNuevo->setGraphicsEffect(sombra);
    connect(_botonNuevo, &QPushButton::clicked, this, [this] { _nuevo(); });
    _objetivos.nuevo = _botonNuevo;
    setBottomAction(_botonNuevo);
    _reconstruir();
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    _botonNuevo->adjustSize();
    _botonNuevo->move(width() - _botonNuevo->width() - Space::l, height() - _botonNuevo->height() - Space::l);
    _botonNuevo->raise();
}

bool HomeScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _resumenCard && event->type() == QEvent::MouseButtonRelease) {
        _abrirResumen();
        return true;
    }
    // The desktop's "pull down": turning the wheel up while the list is already at its top.
    if (watched == _scroll->viewport() && event->type() == QEvent::Wheel &&
        static_cast<QWheelEvent*>(event)->angleDelta().y() > 0 && _scroll->verticalScrollBar()->value() == 0)
        _refrescar();
    return Screen::eventFilter(watched, event);
}

std::vector<CreditoItem> HomeScreen::filtrar(const std::vector<CreditoItem>& items, Filtro filtro,
                                             const QString& busqueda) {
    std::vector<CreditoItem> out;
    const QString buscado = busqueda.toLower();
    for (const CreditoItem& c : items) {
        if (filtro == Filtro::hoy && (c.status.toCollectToday() == 0 || congelado(c)))
            continue;
        if (filtro == Filtro::congelados && !congelado(c))
            continue;
        if (!buscado.isEmpty()) {
            const bool porNombre = q(c.nombre).toLower().contains(buscado);
            const bool porBarrio = q(c.barrio.value_or(std::string())).toLower().contains(buscado);
            if (!porNombre && !porBarrio)
                continue;
        }
        out.push_back(c);
    }
    return out;
}

std::vector<CreditoItem> HomeScreen::visibles() const {
    return filtrar(_creditos, _filtro, _busqueda);
}

void HomeScreen::_ponerFiltro(Filtro filtro) {
    _filtro = filtro;
    _reconstruir();
}

void HomeScreen::_reconstruir() {
    if (_resumen) {
        _cobrado->setText(pesos(_resumen->cobrado));
        _esperado->setText(pesos(_resumen->esperado));
        _clientes->setText(QString::number(_resumen->clientes));
        _resumenCard->setVisible(true);
    }
    const auto congelados = std::count_if(_creditos.begin(), _creditos.end(), congelado);
    _chipCongelados->setText(QStringLiteral("Congelados (%1)").arg(congelados));
    _chipCongelados->setVisible(congelados > 0);
    _chipHoy->setChecked(_filtro == Filtro::hoy);
    _chipTodos->setChecked(_filtro == Filtro::todos);
    _chipCongelados->setChecked(_filtro == Filtro::congelados);

    while (QLayoutItem* item = _lista->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::vector<CreditoItem> lista = visibles();
    if (lista.empty()) {
        auto* vacio =
            makeLabel(_creditos.empty()
                          ? QStringLiteral("No hay créditos activos. Deslice hacia abajo para sincronizar.")
                          : QStringLiteral("Nada por cobrar con este filtro."),
                      TextStyle::BodyMedium, Tone::Muted);
        vacio->setObjectName(QStringLiteral("vacio"));
        vacio->setAlignment(Qt::AlignCenter);
        vacio->setWordWrap(true);
        _lista->addSpacing(Space::xl);
        _lista->addWidget(vacio);
        return;
    }
    for (const CreditoItem& c : lista) {
        const std::string id = c.id;
        _lista->addWidget(new CreditoTile(
            c, [this, id] { _abrir(new CreditoScreen(QString::fromStdString(id))); }, nullptr));
    }
}

// A sheet or dialog still open over the window belongs to the session that ends.
void HomeScreen::_cerrarModales() {
    if (QWidget* ventana = window())
        for (ModalPanel* panel : ventana->findChildren<ModalPanel*>())
            panel->dismiss();
}

void HomeScreen::_avisarNoDisponible(const QString& que) {
    showOk(this, textoNoDisponible(que));
}

QCoro::Task<> HomeScreen::_load() {
    QPointer<HomeScreen> self(this);
    const int carga = ++_cargaActual;
    try {
        const bool soloSinCobrador = _esDueno() && !_services->trabajaSolo.value();
        CreditosActivos activos = co_await _services->repo->creditosActivos(soloSinCobrador);
        if (!self || carga != _cargaActual)
            co_return;
        ResumenDia resumen = co_await _services->repo->resumenHoy(activos.items);
        if (!self || carga != _cargaActual)
            co_return;
        _creditos = std::move(activos.items);
        _resumen = resumen;
        _reconstruir();
        emit cargado();
    } catch (...) {
        // A failed load leaves what is shown; the next sync report or action loads again.
    }
}

void HomeScreen::_onSync() {
    const SyncState estado = _services->sync->state();
    if (estado == SyncState::sessionExpired) {
        _salir(true);
        return;
    }
    if (estado != SyncState::running)
        _load();
    _badge->actualizar();
}

QCoro::Task<> HomeScreen::_salir(bool forzado) {
    // Sign-out refreshes the counts, which reports again while the state is still sessionExpired:
    // one session end must lead to one sign-out.
    if (_saliendo) {
        // An expiry while the user is still asked ends the session without waiting for the answer.
        if (forzado && _preguntando)
            _cerrarModales();
        co_return;
    }
    _saliendo = true;
    QPointer<HomeScreen> self(this);
    Services* s = _services;
    try {
        co_await s->sync->refreshCounts();
        if (!forzado && s->sync->pendingCount() > 0) {
            if (!self)
                co_return;
            _preguntando = true;
            const bool salir = co_await confirmar(
                this, QStringLiteral("Hay pagos sin sincronizar"),
                QStringLiteral(
                    "%1 operación(es) todavía no llegan al servidor. Quedan guardadas en este celular y se "
                    "enviarán cuando vuelva a entrar.")
                    .arg(s->sync->pendingCount()),
                QStringLiteral("Salir"), QStringLiteral("Cancelar"));
            if (!self)
                co_return;
            _preguntando = false;
            if (!salir && s->sync->state() != SyncState::sessionExpired) {
                _saliendo = false;
                co_return;
            }
        }
        const bool borrado = co_await s->cerrarSesion();
        if (!self)
            co_return;
        std::optional<QString> aviso;
        if (borrado)
            aviso = QStringLiteral(
                "Esta cuenta fue eliminada por el dueño del negocio. Los datos se borraron de este "
                "celular.");
        _cerrarModales();
        if (Navigator* nav = navigator())
            nav->resetTo(new LoginScreen(aviso));
    } catch (...) {
        if (self) {
            _saliendo = false;
            showError(this, std::current_exception());
        }
    }
}

QCoro::Task<> HomeScreen::_nuevo() {
    QPointer<HomeScreen> self(this);
    auto* sheet = new BottomSheet;
    sheet->setObjectName(QStringLiteral("nuevoSheet"));
    auto fila = [sheet](char16_t glyph, const QString& texto, const QString& valor) {
        auto* r = new ListRow(texto, QString(), sheet);
        r->setObjectName(valor);
        r->setLeading(glyph, &ColorRoles::onSurfaceVariant);
        r->setClickable(true);
        QObject::connect(r, &ListRow::clicked, sheet, [sheet, valor] { sheet->accept(valor); });
        sheet->content()->addWidget(r);
    };
    fila(GlyphCobro::personAdd, QStringLiteral("Cliente nuevo"), QStringLiteral("cliente"));
    fila(GlyphCobro::card, QStringLiteral("Prestar a un cliente"), QStringLiteral("prestar"));
    fila(GlyphCobro::receipt, QStringLiteral("Registrar gasto"), QStringLiteral("gasto"));
    try {
        const std::optional<QString> eleccion = co_await showModalFor<QString>(this, sheet);
        if (!self || !eleccion)
            co_return;
        PantallasCobro& p = pantallasCobro();
        if (*eleccion == QLatin1String("cliente")) {
            if (p.clienteNuevo)
                co_await _abrir(p.clienteNuevo());
            else
                _avisarNoDisponible(QStringLiteral("Cliente nuevo"));
        } else if (*eleccion == QLatin1String("prestar")) {
            if (p.elegirCliente)
                co_await _abrir(p.elegirCliente());
            else
                _avisarNoDisponible(QStringLiteral("Prestar a un cliente"));
        } else if (*eleccion == QLatin1String("gasto")) {
            if (!p.gasto) {
                _avisarNoDisponible(QStringLiteral("Registrar gasto"));
                co_return;
            }
            co_await showModal(this, p.gasto());
            if (self)
                _load();
        }
    } catch (...) {
        if (self)
            showError(this, std::current_exception());
    }
}

QCoro::Task<> HomeScreen::_abrir(Screen* pantalla) {
    QPointer<HomeScreen> self(this);
    Navigator* nav = navigator();
    if (!nav) {
        delete pantalla;
        co_return;
    }
    try {
        co_await nav->push(pantalla);
        if (self)
            co_await _load();
    } catch (...) {
        if (self)
            showError(this, std::current_exception());
    }
}

QCoro::Task<> HomeScreen::_abrirResumen() {
    auto& shell = pantallasCobro().ownerShell;
    if (!shell) {
        _avisarNoDisponible(QStringLiteral("El resumen del negocio"));
        co_return;
    }
    QPointer<HomeScreen> self(this);
    co_await _abrir(shell());
    if (self)
        _services->sync->sync();
}

QCoro::Task<> HomeScreen::_refrescar() {
    try {
        co_await _services->sync->sync();
    } catch (...) {
        // The badge shows the run's outcome.
    }
}

// The guided tour attaches here: it is shown at the first opening for a user who has not seen
// it, and again on every replay request.
void HomeScreen::_tutorialSiPrimeraVez() {
    tutorialCobroSiPrimeraVez(this);
}
void HomeScreen::_mostrarTutorial() {
    mostrarTutorialCobro(this);
}

} // namespace tamarel
