/*
 * Implements the collector's home screen: a day summary card, the active credits with filter chips
 * and a search, a sync badge, a menu and a floating "Nuevo" button. A load goes through _load,
 * then _leer, leerDia and _cargar. It reads the active credits and today's saved collections, and
 * _cargar shows a reply only if it is not older than the one already shown. CreditosHoy keeps
 * every loaded credit plus the indices that pass the filter and search, so _refiltrar changes the
 * list without making widgets. Sync reports refresh the badge and reload the list when no run is
 * in progress. An expired session leads to _salir, which is guarded so that one expiry produces
 * one sign-out.
 */
#include "ui/cobrador/home_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <qcorofuture.h>

#include "data/store/repository.h"
#include "data/sync/sync_service.h"
#include "services.h"
#include "ui/ancho_lectura.h"
#include "ui/cobrador/cliente_nuevo_screen.h"
#include "ui/cobrador/credito_screen.h"
#include "ui/cobrador/elegir_cliente_screen.h"
#include "ui/cobrador/gasto_sheet.h"
#include "ui/cobrador/iconos_cobro.h"
#include "ui/cobrador/mi_caja_screen.h"
#include "ui/cobrador/pendientes_screen.h"
#include "ui/cobrador/tirar_para_sincronizar.h"
#include "ui/cobrador/tutorial_cobro.h"
#include "ui/enlaces.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/lista.h"
#include "ui/kit/messages.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlays.h"
#include "ui/kit/pagina_desplazable.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/perfil_screen.h"
#include "ui/soporte_screen.h"

namespace tamarel {

namespace {

constexpr int kEspacioBoton = 88; // free room under the list for the floating button
constexpr int kIconoBarra = 24;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// A credit counts as frozen exactly when its status has a frozenSince date, whatever its amounts
// are.
bool congelado(const CreditoItem& c) {
    return c.status.frozenSince.has_value();
}

// The subtitle lines of a credit's row with their tones: the place, the frozen debt, the arrears.
QVector<LineaFila> lineasFila(const CreditoItem& item) {
    // The lines come in a fixed order. For example, barrio "Centro" with no address, not frozen,
    // and 20000 overdue for 3 days gives two lines: "Centro" in the muted tone, then "Mora: " +
    // pesos(20000) + " · 3 día(s)" in the error tone.
    QVector<LineaFila> out;
    QStringList lugar;
    for (const auto& parte : {item.barrio, item.direccion})
        if (parte && !parte->empty())
            lugar << q(*parte);
    if (!lugar.isEmpty())
        out.push_back({lugar.join(QStringLiteral(" · ")), Tone::Muted});
    if (congelado(item))
        out.push_back({QStringLiteral("Congelado: debe ") + pesos(item.status.balance), Tone::Primary});
    if (item.status.overdueAmount > 0)
        out.push_back({QStringLiteral("Mora: %1 · %2 día(s)")
                           .arg(pesos(item.status.overdueAmount))
                           .arg(item.status.daysInArrears),
                       Tone::Error});
    return out;
}

// How many lines lineasFila gives, without formatting them (read for every row at layout).
int numeroLineas(const CreditoItem& item) {
    const bool lugar = (item.barrio && !item.barrio->empty()) || (item.direccion && !item.direccion->empty());
    // These conditions must stay the same as in lineasFila. For example, a frozen credit with
    // arrears and no place counts 2 lines.
    return int(lugar) + int(congelado(item)) + int(item.status.overdueAmount > 0);
}

FilaLista filaCredito(const CreditoItem& item) {
    FilaLista f;
    f.inicio = FilaLista::Inicio::avatar;
    const QString nombre = q(item.nombre);
    f.inicial = inicialDe(nombre);
    // The avatar is marked whenever any amount is overdue, whether or not the row is frozen.
    f.avatarAlerta = item.status.overdueAmount > 0;
    f.titulo = nombre;
    f.lineas = lineasFila(item);
    // The value column shows what is due today. The detail below it shows the whole balance.
    f.valor = pesos(item.status.toCollectToday());
    f.detalle = QStringLiteral("Saldo ") + pesos(item.status.balance);
    return f;
}

// The filter and the search over one credit; `nombre`, `barrio` and `buscado` are lower-cased.
bool pasa(const CreditoItem& c, const QString& nombre, const QString& barrio, HomeScreen::Filtro filtro,
          const QString& buscado) {
    // The "hoy" filter drops credits with nothing due today, and it also drops frozen credits even
    // when they show an amount due.
    if (filtro == HomeScreen::Filtro::hoy && (c.status.toCollectToday() == 0 || congelado(c)))
        return false;
    if (filtro == HomeScreen::Filtro::congelados && !congelado(c))
        return false;
    // An empty search lets every credit through. Otherwise the row must contain the text in its
    // lower-cased name or neighbourhood; the address is not searched.
    return buscado.isEmpty() || nombre.contains(buscado) || barrio.contains(buscado);
}

QString nombreBuscable(const CreditoItem& c) {
    return q(c.nombre).toLower();
}
QString barrioBuscable(const CreditoItem& c) {
    // A credit without a neighbourhood gets an empty key, which contains no non-empty search text.
    return c.barrio ? q(*c.barrio).toLower() : QString();
}

} // namespace

// Gives the plain texts of the row lines, without tones, for the accessible description.
QStringList lineasCredito(const CreditoItem& item) {
    QStringList out;
    for (const LineaFila& l : lineasFila(item))
        out << l.texto;
    return out;
}

// ---- CreditosHoy

CreditosHoy::CreditosHoy(QObject* parent) : FilasAlPintar(parent) {}

// The frozen count covers every loaded credit, not just the visible ones, so the chip's number
// does not change with the filter.
void CreditosHoy::poner(std::vector<CreditoItem> items) {
    beginResetModel();
    _items = std::move(items);
    // The search keys are made by the first search, not by every load.
    _claves.clear();
    _congelados = 0;
    for (const CreditoItem& c : _items)
        _congelados += congelado(c) ? 1 : 0;
    _aplicar();
    endResetModel();
}

void CreditosHoy::filtrar(HomeScreen::Filtro filtro, const QString& busqueda) {
    const QString buscado = busqueda.toLower();
    // If neither the filter nor the lower-cased search changed, nothing is reset, and the view
    // keeps its scroll position and rows.
    if (filtro == _filtro && buscado == _busqueda)
        return;
    beginResetModel();
    _filtro = filtro;
    _busqueda = buscado;
    _aplicar();
    endResetModel();
}

void CreditosHoy::_aplicar() {
    _visibles.clear();
    // Without a search text the lower-cased keys are not needed, so empty strings are passed and
    // no keys are built.
    if (_busqueda.isEmpty()) {
        const QString ninguna;
        for (int i = 0, n = int(_items.size()); i < n; ++i)
            if (pasa(_items[i], ninguna, ninguna, _filtro, _busqueda))
                _visibles.push_back(i);
        return;
    }
    // Keys are stored in pairs: the name at 2i and the neighbourhood at 2i+1. For example, 3
    // credits give 6 keys. poner clears them, so the size check rebuilds them after every load.
    if (_claves.size() != 2 * _items.size()) {
        _claves.clear();
        _claves.reserve(2 * _items.size());
        for (const CreditoItem& c : _items) {
            _claves.push_back(nombreBuscable(c));
            _claves.push_back(barrioBuscable(c));
        }
    }
    for (int i = 0, n = int(_items.size()); i < n; ++i)
        if (pasa(_items[i], _claves[2 * i], _claves[2 * i + 1], _filtro, _busqueda))
            _visibles.push_back(i);
}

int CreditosHoy::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_visibles.size());
}

QString CreditosHoy::tituloDe(int fila) const {
    return q(item(fila).nombre);
}

QString CreditosHoy::claveDe(int fila) const {
    return q(item(fila).id);
}

int CreditosHoy::lineasDe(int fila) const {
    return numeroLineas(item(fila));
}

FilaLista CreditosHoy::filaDe(int fila) const {
    return filaCredito(item(fila));
}

// The screen reader hears the name, the row lines, the amount due and the balance, joined by ", ".
QString CreditosHoy::accesibleDe(int fila) const {
    const CreditoItem& c = item(fila);
    QStringList partes{q(c.nombre)};
    partes << lineasCredito(c);
    partes << QStringLiteral("Por cobrar ") + pesos(c.status.toCollectToday());
    partes << QStringLiteral("Saldo ") + pesos(c.status.balance);
    return partes.join(QStringLiteral(", "));
}

// ---- SyncBadge

SyncBadge::SyncBadge(SyncService& sync, QWidget* parent) : QToolButton(parent), _sync(sync) {
    setObjectName(QStringLiteral("syncBadge"));
    setIconSize({kIconoBarra, kIconoBarra});
    _numero = new Badge(QString(), false, this);
    _numero->setObjectName(QStringLiteral("syncCount"));
    // The number is placed at the top of the button, just right of the icon.
    _numero->move(kIconoBarra, 0);
    // The badge shows the service's current state before any change report arrives.
    actualizar();
}

SyncBadge::Aspecto SyncBadge::aspecto(const SyncService& sync) {
    // The count adds operations still to be sent and operations that were rejected.
    const int numero = sync.pendingCount() + sync.errorCount();
    // The running, offline, error and expired states decide the look first. Only when idle are the
    // counts checked, with rejections ahead of pending operations.
    switch (sync.state()) {
    case SyncState::running:
        return {Glyph::sync, &ColorRoles::primary, QStringLiteral("Sincronizando…"), numero};
    case SyncState::offline:
        return {GlyphCobro::cloudOff, &ColorRoles::onSurfaceVariant,
                QStringLiteral("Sin conexión: los pagos se guardan en el celular"), numero};
    case SyncState::error:
    case SyncState::sessionExpired:
        return {Glyph::error, &ColorRoles::error,
                acotarTexto(sync.lastError().value_or(QStringLiteral("Error"))), numero};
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
    // At zero the number is hidden, not shown as 0.
    _numero->setVisible(a.numero > 0);
    // A hidden count keeps its size until there is one to show.
    if (a.numero > 0)
        _numero->adjustSize();
}

// ---- HomeScreen

namespace {

// Both reads are queued on the store's thread at once, with no round trip between them.
QCoro::Task<HomeScreen::Lectura> leerDia(Repository& repo, bool soloSinCobrador) {
    QCoro::Task<CreditosActivos> activos = repo.creditosActivos(soloSinCobrador);
    QCoro::Task<CobrosGuardadosHoy> guardados = repo.cobrosGuardadosHoy();
    HomeScreen::Lectura out;
    // If the credits read fails, the exception leaves here and the result of the other read is
    // never collected.
    out.activos = co_await std::move(activos);
    out.guardados = co_await std::move(guardados);
    co_return out;
}

} // namespace

HomeScreen::HomeScreen(QWidget* parent) : Screen(parent), _services(Services::instance()) {
    setObjectName(QStringLiteral("homeScreen"));
    // The first read goes to the store at once, so that it runs while the page is built and shown.
    QCoro::Task<Lectura> lectura = _leer();
    _construirBarra();
    _construirCuerpo();

    // Opening, in order: listen to the sync service, restart the periodic sync, listen to the
    // tutorial replay and to the works-alone flag, then load, sync and maybe show the tutorial.
    connect(_services->sync.get(), &SyncService::changed, this, &HomeScreen::_onSync);
    _services->sync->startPeriodic();
    connect(&_services->pedidosTutorial, &Notifier::changed, this, &HomeScreen::_mostrarTutorial);
    // This flag changes what _leer asks for, so the list is read again.
    connect(&_services->trabajaSolo, &Notifier::changed, this, [this] { _load(); });
    // The first load uses the read started at the top. The immediate sync below is separate from
    // the periodic one started above.
    _cargar(std::move(lectura));
    _services->sync->sync();
    _tutorialSiPrimeraVez();
}

// The listeners go with the screen (Qt drops a receiver's connections); the periodic sync goes on
// until sign-out stops it.
HomeScreen::~HomeScreen() = default;

bool HomeScreen::_esDueno() const {
    // The owner role is identified by the exact string "dueno". If no user is signed in, the
    // screen is not an owner's.
    return _services->usuario && _services->usuario->rol == QLatin1String("dueno");
}

void HomeScreen::_construirBarra() {
    AppBar* barra = appBar();
    barra->setTitle(QStringLiteral("Cobros de hoy"));

    QToolButton* soporte = barra->addAction(GlyphCobro::support, QStringLiteral("Soporte técnico"),
                                            [this] { _abrir(new SoporteScreen(true)); });
    soporte->setObjectName(QStringLiteral("soporte"));
    _objetivos.soporte = soporte;

    // Owners get a "Resumen" button that opens the owner space and then syncs. Everyone else gets
    // "Mi caja".
    if (_esDueno()) {
        auto* resumen = makeButton(GlyphCobro::chart, QStringLiteral("Resumen"), ButtonVariant::Text, barra);
        resumen->setObjectName(QStringLiteral("resumen"));
        connect(resumen, &QPushButton::clicked, this, [this] { _abrirResumen(); });
        barra->addWidget(resumen);
        _objetivos.caja = resumen;
    } else {
        QToolButton* caja =
            barra->addAction(Glyph::wallet, QStringLiteral("Mi caja"), [this] { _abrir(new MiCajaScreen); });
        caja->setObjectName(QStringLiteral("miCaja"));
        _objetivos.caja = caja;
    }

    _badge = new SyncBadge(*_services->sync, barra);
    connect(_badge, &QToolButton::clicked, this, [this] { _abrir(new PendientesScreen); });
    barra->addWidget(_badge);
    _objetivos.sync = _badge;

    auto* menuBoton = new QToolButton(barra);
    menuBoton->setObjectName(QStringLiteral("menu"));
    menuBoton->setIcon(glyphIcon(Glyph::moreVert));
    menuBoton->setIconSize({kIconoBarra, kIconoBarra});
    menuBoton->setToolTip(QStringLiteral("Menú"));
    auto* menu = new QMenu(menuBoton);
    menu->setObjectName(QStringLiteral("menuHome"));
    QAction* quien =
        menu->addAction(acotarTexto(_services->usuario ? _services->usuario->usuario : QString()));
    quien->setEnabled(false);
    QAction* perfil = menu->addAction(glyphIcon(Glyph::settings), QStringLiteral("Configuración"));
    perfil->setData(QStringLiteral("perfil"));
    QAction* salir = menu->addAction(glyphIcon(Glyph::logout), QStringLiteral("Cerrar sesión"));
    salir->setData(QStringLiteral("salir"));
    connect(menu, &QMenu::triggered, this, [this](QAction* a) {
        // Actions are told apart by their data string. Anything other than "salir" opens the
        // profile.
        if (a->data().toString() == QLatin1String("salir")) {
            _salir();
            return;
        }
        if (Navigator* nav = navigator())
            nav->open(new PerfilScreen);
    });
    connect(menuBoton, &QToolButton::clicked, menu, [menuBoton, menu] {
        // The menu's right edge is lined up with the button's right edge, just below the button.
        // For a button 48 wide and a menu 200 wide, the x offset is 48 - 200 = -152.
        menu->popup(menuBoton->mapToGlobal(
            QPoint(menuBoton->width() - menu->sizeHint().width(), menuBoton->height())));
    });
    barra->addWidget(menuBoton);
}

QWidget* HomeScreen::_construirResumen(QWidget* contenido) {
    auto* card = new QFrame(contenido);
    card->setObjectName(QStringLiteral("resumenCard"));
    card->setProperty("kitRole", QStringLiteral("box"));
    card->setProperty("variant", QStringLiteral("primary"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(Space::l, Space::l, Space::l, Space::l);
    col->setSpacing(Space::s);
    auto* fila = new QHBoxLayout;
    fila->setSpacing(Space::m);
    // Builds one labelled column in the row and returns its value label, which _mostrarResumen
    // fills in later.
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
    // Only owners get the "Ver resumen" link. The card becomes clickable through eventFilter.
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
    // The card stays hidden until a load gives a summary.
    card->setVisible(false);
    return card;
}

void HomeScreen::_construirCuerpo() {
    body()->setContentsMargins(0, 0, 0, 0);
    _scroll = new PaginaDesplazable(this);
    auto* contenido = new QWidget;
    // The page is made around the content while it is empty: each widget is then made in its
    // place, and none is moved into another parent (and its style looked up again) afterwards.
    QWidget* pagina = centrarContenido(contenido);
    contenido->setObjectName(QStringLiteral("scrollContent"));
    auto* col = new QVBoxLayout(contenido);
    col->setContentsMargins(Space::l, Space::s, Space::l, kEspacioBoton);
    col->setSpacing(Space::m);

    // Pull-to-sync works over this scroll area and content, and starts a run on the sync service.
    _tirar = new TirarParaSincronizar(this, _scroll, contenido, *_services->sync);
    col->addWidget(_tirar->indicador(), 0, Qt::AlignHCenter);

    _resumenCard = _construirResumen(contenido);
    col->addWidget(_resumenCard);
    _objetivos.resumen = _resumenCard;

    _apartados = new QFrame(contenido);
    _apartados->setObjectName(QStringLiteral("creditosSinMostrar"));
    _apartados->setProperty("kitRole", QStringLiteral("box"));
    _apartados->setProperty("variant", QStringLiteral("error"));
    _apartados->setAttribute(Qt::WA_StyledBackground);
    auto* apartados = new QVBoxLayout(_apartados);
    apartados->setContentsMargins(Space::l, Space::m, Space::l, Space::m);
    _textoApartados = makeLabel(QString(), TextStyle::BodyMedium, Tone::OnErrorContainer, _apartados);
    _textoApartados->setObjectName(QStringLiteral("textoSinMostrar"));
    _textoApartados->setWordWrap(true);
    apartados->addWidget(_textoApartados);
    _apartados->setVisible(false);
    col->addWidget(_apartados);

    _buscar = new TextField(QString(), contenido);
    _buscar->setObjectName(QStringLiteral("buscar"));
    _buscar->setHint(QStringLiteral("Buscar cliente o barrio"));
    _buscar->edit()->setAccessibleName(QStringLiteral("Buscar cliente o barrio"));
    _buscar->setLeadingIcon(Glyph::search);
    connect(_buscar, &TextField::textChanged, this, [this] { _refiltrar(); });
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
    // The frozen chip stays hidden until _mostrarResumen counts at least one frozen credit.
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

    _vacio = makeLabel(QString(), TextStyle::BodyMedium, Tone::Muted, contenido);
    _vacio->setObjectName(QStringLiteral("vacio"));
    _vacio->setAlignment(Qt::AlignCenter);
    _vacio->setWordWrap(true);
    _vacio->setContentsMargins(0, Space::xl, 0, 0);
    col->addWidget(_vacio);

    // One view over the model, as tall as its rows: the page scrolls it with the summary above.
    _modelo = new CreditosHoy(this);
    _lista = new Lista(contenido);
    _lista->setObjectName(QStringLiteral("creditos"));
    _lista->setAjustarAlContenido(true);
    _lista->setModel(_modelo);
    connect(_lista, &Lista::activada, this, [this](const QModelIndex& i) {
        // The activated row is a visible row, and the model's item() gives the credit for it.
        _abrir(new CreditoScreen(QString::fromStdString(_modelo->item(i.row()).id)));
    });
    col->addWidget(_lista);
    col->addStretch(1);
    _scroll->ponerPagina(pagina);
    // Shown with the first load, so that the first frame already holds the day's list.
    _scroll->hide();
    body()->addWidget(_scroll);

    _botonNuevo = makeButton(Glyph::add, QStringLiteral("Nuevo"), ButtonVariant::Tonal, this);
    _botonNuevo->setObjectName(QStringLiteral("nuevo"));
    auto* sombra = new SombraGuardada(_botonNuevo);
    sombra->setBlurRadius(Space::l);
    sombra->setOffset(0, 2);
    sombra->setColor(QColor(0, 0, 0, 70));
    _botonNuevo->setGraphicsEffect(sombra);
    connect(_botonNuevo, &QPushButton::clicked, this, [this] { _nuevo(); });
    _objetivos.nuevo = _botonNuevo;
    setBottomAction(_botonNuevo);
    _mostrarResumen();
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    _botonNuevo->adjustSize();
    // The button is pinned to the bottom-right corner with a Space::l margin. For a 400×800 screen
    // and a 120×48 button, it sits at (400 - 120 - Space::l, 800 - 48 - Space::l).
    _botonNuevo->move(width() - _botonNuevo->width() - Space::l, height() - _botonNuevo->height() - Space::l);
    // Raised so that it stays above the scroll area it floats over.
    _botonNuevo->raise();
}

bool HomeScreen::eventFilter(QObject* watched, QEvent* event) {
    // The filter is installed only on the owner's card. A release on it opens the summary and is
    // consumed.
    if (watched == _resumenCard && event->type() == QEvent::MouseButtonRelease) {
        _abrirResumen();
        return true;
    }
    return Screen::eventFilter(watched, event);
}

// For 5 entries the text is "5 créditos no se pueden mostrar:", then three lines of "name:
// reason", then "y 2 más.", then the advice line. An empty list gives an empty text, which hides
// the box.
QString HomeScreen::textoSinMostrar(const std::vector<CreditoSinEstado>& apartados) {
    if (apartados.empty())
        return QString();
    // A few names are enough to find them; the rest are counted.
    constexpr std::size_t kNombrados = 3;
    constexpr int kNombre = 80;
    const auto n = static_cast<qsizetype>(apartados.size());
    // A single entry uses the singular wording.
    QString texto = n == 1 ? QStringLiteral("1 crédito no se puede mostrar:")
                           : QStringLiteral("%1 créditos no se pueden mostrar:").arg(n);
    for (std::size_t i = 0; i < apartados.size() && i < kNombrados; ++i)
        texto += QLatin1Char('\n') + acotarTexto(QString::fromStdString(apartados[i].nombre), kNombre) +
                 QStringLiteral(": ") + acotarTexto(QString::fromStdString(apartados[i].motivo), kNombre * 2);
    if (apartados.size() > kNombrados)
        texto += QStringLiteral("\ny %1 más.").arg(n - static_cast<qsizetype>(kNombrados));
    return texto + QStringLiteral("\nSus cuotas no se cuentan en el día. Sincronice; si sigue igual, "
                                  "comuníquese con soporte técnico.");
}

std::vector<CreditoItem> HomeScreen::filtrar(const std::vector<CreditoItem>& items, Filtro filtro,
                                             const QString& busqueda) {
    std::vector<CreditoItem> out;
    const QString buscado = busqueda.toLower();
    for (const CreditoItem& c : items)
        if (pasa(c, nombreBuscable(c), barrioBuscable(c), filtro, buscado))
            out.push_back(c);
    return out;
}

std::vector<CreditoItem> HomeScreen::visibles() const {
    std::vector<CreditoItem> out;
    out.reserve(_modelo->rowCount());
    for (int i = 0, n = _modelo->rowCount(); i < n; ++i)
        out.push_back(_modelo->item(i));
    return out;
}

// The chips' checked state is redrawn before the list is filtered again.
void HomeScreen::_ponerFiltro(Filtro filtro) {
    _filtro = filtro;
    _mostrarResumen();
    _refiltrar();
}

// The summary card and the chips, from the last load and the filter.
void HomeScreen::_mostrarResumen() {
    if (_resumen) {
        _cobrado->setText(pesos(_resumen->cobrado));
        _esperado->setText(pesos(_resumen->esperado));
        _clientes->setText(QString::number(_resumen->clientes));
        _resumenCard->setVisible(true);
    }
    const int congelados = _modelo->congelados();
    _chipCongelados->setText(QStringLiteral("Congelados (%1)").arg(congelados));
    _chipCongelados->setVisible(congelados > 0);
    _chipHoy->setChecked(_filtro == Filtro::hoy);
    _chipTodos->setChecked(_filtro == Filtro::todos);
    _chipCongelados->setChecked(_filtro == Filtro::congelados);
}

// The list shows the loaded credits again through the filter and the search: no widget is made.
void HomeScreen::_refiltrar() {
    _modelo->filtrar(_filtro, _buscar->text());
    const bool vacia = _modelo->rowCount() == 0;
    // The empty-list message tells apart two cases: no credits were loaded at all, or the loaded
    // credits were all filtered out.
    if (vacia)
        _vacio->setText(_modelo->todos().empty()
                            ? QStringLiteral("No hay créditos activos. Deslice hacia abajo para sincronizar.")
                            : QStringLiteral("Nada por cobrar con este filtro."));
    _vacio->setVisible(vacia);
    _lista->setVisible(!vacia);
}

// A sheet or dialog still open over the window belongs to the session that ends.
void HomeScreen::_cerrarModales() {
    // findChildren searches the whole window tree, so nested sheets and dialogs are closed as
    // well.
    if (QWidget* ventana = window())
        for (ModalPanel* panel : ventana->findChildren<ModalPanel*>())
            panel->dismiss();
}

QCoro::Task<> HomeScreen::_load() {
    return _cargar(_leer());
}

QCoro::Task<HomeScreen::Lectura> HomeScreen::_leer() {
    // An owner who does not work alone reads only credits without a collector. Every other user
    // passes false.
    const bool soloSinCobrador = _esDueno() && !_services->trabajaSolo.value();
    return leerDia(*_services->repo, soloSinCobrador);
}

QCoro::Task<> HomeScreen::_cargar(QCoro::Task<Lectura> lectura) {
    QPointer<HomeScreen> self(this);
    // Every load takes a number. A reply is shown only if it is not older than the one shown last.
    // For example, if loads 1 and 2 start and 2 answers first, _cargaMostrada becomes 2 and the
    // late reply of load 1 is dropped.
    const int carga = ++_cargaActual;
    try {
        Lectura leida = co_await std::move(lectura);
        if (!self || carga < _cargaMostrada)
            co_return;
        _cargaMostrada = carga;
        // The summary is computed before the items are moved into the model below.
        _resumen = Repository::resumenDia(leida.guardados, leida.activos.items, leida.activos.sinEstado);
        const QString apartados = textoSinMostrar(leida.activos.sinEstado);
        _textoApartados->setText(apartados);
        _apartados->setVisible(!apartados.isEmpty());
        _modelo->poner(std::move(leida.activos.items));
        // This runs after poner, because the frozen chip reads its count from the new model.
        _mostrarResumen();
        _refiltrar();
        _mostrarCuerpo();
        emit cargado();
    } catch (...) {
        // A failed load leaves what is shown; the next sync report or action loads again.
        if (self && _scroll->isHidden()) {
            // If the first load fails, the page is shown with its empty message instead of staying
            // hidden.
            _refiltrar();
            _mostrarCuerpo();
        }
    }
}

// The page shows once the first load has ended.
void HomeScreen::_mostrarCuerpo() {
    _scroll->colocar();
    // Later loads only lay the page out again; the forced flushing below happens only once.
    if (!_scroll->isHidden())
        return;
    _scroll->show();
    // Shown from a load's reply, which may come behind a paint already due. What showing posts
    // is handed over now, or it would come after that paint and paint the page a second time:
    // the layout, the scroll areas' queued scroll bar updates, the list's delayed row layout and
    // the repaint of every shown widget.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(_scroll, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    _lista->doItemsLayout();
    QCoreApplication::sendPostedEvents(_lista, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

void HomeScreen::_onSync() {
    const SyncState estado = _services->sync->state();
    // An expired session signs out without asking the user.
    if (estado == SyncState::sessionExpired) {
        _salir(true);
        return;
    }
    // While a run is in progress the list is not reloaded. Any other state reloads it.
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
        // A repeated request returns here without starting a second sign-out.
        co_return;
    }
    _saliendo = true;
    QPointer<HomeScreen> self(this);
    Services* s = _services;
    try {
        // The counts are refreshed first, so the question is about the latest number of unsent
        // operations.
        co_await s->sync->refreshCounts();
        // A forced sign-out never asks, even when operations are still waiting to be sent.
        if (!forzado && s->sync->pendingCount() > 0) {
            if (!self)
                co_return;
            // While this is set, a forced call closes the dialog through _cerrarModales instead of
            // waiting for the user's answer.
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
            // Cancelling keeps the session only if it has not expired in the meantime.
            if (!salir && s->sync->state() != SyncState::sessionExpired) {
                _saliendo = false;
                co_return;
            }
        }
        // A run that ended the session while the user was asked ends it here as well.
        const bool vencida = forzado || s->sync->state() == SyncState::sessionExpired;
        // The result is true when the account was deleted. That notice takes precedence over the
        // expiry notice.
        const bool borrado = co_await s->cerrarSesion();
        if (!self)
            co_return;
        std::optional<QString> aviso;
        if (borrado)
            aviso = QStringLiteral(
                "Esta cuenta fue eliminada por el dueño del negocio. Los datos se borraron de este "
                "celular.");
        else if (vencida)
            // The user did not ask to leave: the sign-in says why it is back.
            aviso = QStringLiteral("La sesión venció. Inicie sesión de nuevo.");
        // Open sheets and dialogs are closed before the sign-in screen replaces the stack.
        _cerrarModales();
        if (Navigator* nav = navigator())
            nav->resetTo(enlaces().ingreso(aviso));
    } catch (...) {
        if (self) {
            // On failure the guard is cleared, so a later sign-out can start again.
            _saliendo = false;
            showError(this, std::current_exception());
        }
    }
}

QCoro::Task<> HomeScreen::_nuevo() {
    QPointer<HomeScreen> self(this);
    // Each option's value is also its object name. The chosen value comes back from the sheet, and
    // dismissing it gives no value.
    auto* sheet = new BottomSheet;
    sheet->setObjectName(QStringLiteral("nuevoSheet"));
    auto fila = [sheet](char16_t glyph, const QString& texto, const QString& valor) {
        sheet->agregarOpcion(valor, glyph, texto)->setObjectName(valor);
    };
    fila(GlyphCobro::personAdd, QStringLiteral("Cliente nuevo"), QStringLiteral("cliente"));
    fila(GlyphCobro::card, QStringLiteral("Prestar a un cliente"), QStringLiteral("prestar"));
    fila(GlyphCobro::receipt, QStringLiteral("Registrar gasto"), QStringLiteral("gasto"));
    try {
        const std::optional<QString> eleccion = co_await showModalFor<QString>(this, sheet);
        if (!self || !eleccion)
            co_return;
        if (*eleccion == QLatin1String("cliente")) {
            co_await _abrir(new ClienteNuevoScreen);
        } else if (*eleccion == QLatin1String("prestar")) {
            co_await _abrir(new ElegirClienteScreen);
        } else if (*eleccion == QLatin1String("gasto")) {
            // The expense sheet opens over this screen. The list is reloaded once it closes,
            // whatever the outcome.
            co_await showModal(this, new GastoSheet);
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
        // Without a navigator the screen is never shown, so it is deleted here.
        delete pantalla;
        co_return;
    }
    try {
        // The wait lasts until the opened screen is closed. The list is then reloaded to show what
        // may have changed there.
        co_await nav->push(pantalla);
        if (self)
            co_await _load();
    } catch (...) {
        if (self)
            showError(this, std::current_exception());
    }
}

QCoro::Task<> HomeScreen::_abrirResumen() {
    QPointer<HomeScreen> self(this);
    // After the owner space closes, a sync run follows the reload.
    co_await _abrir(enlaces().espacioDueno());
    if (self)
        _services->sync->sync();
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
