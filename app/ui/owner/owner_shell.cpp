/*
 * Builds the owner's main shell: an app bar with the account menu, a navigation rail or a bottom
 * bar chosen by width, and a column that holds one page with an optional capital banner above it.
 * Navigation goes through ir, which sets _pagina and calls _reconstruir; that remakes both bars,
 * replaces the page only when a different one is wanted, and redraws the banner from the last
 * capital read. A timer calls tick, which checks for the closing reminder on every tick and
 * rereads /capital on every fourth. The reminder and the tour coordinate through shared flags, so
 * that the reminder waits for the tour and the tour waits for an open reminder dialog.
 */
#include "ui/owner/owner_shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

#include "data/api/api_client.h"
#include "montos_servidor.h"
#include "services.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/estilo.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/messages.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlays.h"
#include "ui/kit/primer_cuadro.h"
#include "ui/kit/theme.h"
#include "ui/kit/tutorial.h"
#include "ui/kit/widgets.h"
#include "ui/login_screen.h"
#include "ui/owner/caja_screen.h"
#include "ui/owner/capital_screen.h"
#include "ui/owner/clientes_screen.h"
#include "ui/owner/envio_dialogo.h"
#include "ui/owner/equipo_screen.h"
#include "ui/owner/iconos_owner.h"
#include "ui/owner/metricas_screen.h"
#include "ui/owner/owner_comun.h"
#include "ui/owner/tutorial_dueno.h"
#include "ui/perfil_screen.h"
#include "ui/soporte_screen.h"
#include "ui/tutorial_estado.h"

namespace tamarel {

using owner::Json;

// The factories are built once, on first use. The reference returned is not const, so any entry
// can be reassigned; _page calls through it every time it builds a page.
PaginasDueno& paginasDueno() {
    static PaginasDueno paginas = [] {
        PaginasDueno p;
        p.capital = [](std::function<void()> onCambio) -> Screen* {
            return new CapitalScreen(std::move(onCambio));
        };
        p.caja = [](std::optional<QString> cobradorId) -> Screen* {
            return new CajaScreen(std::move(cobradorId));
        };
        p.metricas = [] { return static_cast<Screen*>(new MetricasScreen); };
        p.equipo = [] { return static_cast<Screen*>(new EquipoScreen); };
        p.soporte = [] { return static_cast<Screen*>(new SoporteScreen(false)); };
        return p;
    }();
    return paginas;
}

namespace {

// Page indices shared by nombre, iconoDe, _page and visibles: the summary is 0 and support is the
// last, so visibles counts from 0 through kPaginaSoporte.
constexpr int kPaginaCapital = 1;
constexpr int kPaginaClientes = 2;
constexpr int kPaginaEquipo = 3;
constexpr int kPaginaCaja = 4;
constexpr int kPaginaSoporte = 5;
constexpr int kIcono = 24;
constexpr int kAnchoDestino = 80;
constexpr int kAltoDestino = 64;
constexpr int kPildoraAncho = 56;
constexpr int kPildoraAlto = 32;
constexpr int kEtiqueta = 12;
constexpr qreal kTrazoContorno = 2; // the rim of an outlined icon

// The clock that recordatorioPara reads. setReloj replaces it, and passing an empty function
// restores the UTC clock.
std::function<QDateTime()>& reloj() {
    static std::function<QDateTime()> r = [] { return QDateTime::currentDateTimeUtc(); };
    return r;
}

// Every index above 4, including one out of range, gets the support icon, which matches nombre and
// _page.
char16_t iconoDe(int index) {
    switch (index) {
    case 0:
        return owner::Icono::insights;
    case 1:
        return owner::Icono::savings;
    case 2:
        return owner::Icono::people;
    case 3:
        return owner::Icono::badge;
    case 4:
        return owner::Icono::wallet;
    default:
        return owner::Icono::supportAgent;
    }
}

// The font draws every page icon filled; where it has no outlined twin, the outline is the filled
// glyph's contour stroked.
std::optional<char16_t> contornoDe(int index) {
    // Only the clients page has an outlined glyph. Every other unselected icon is drawn by
    // pintarIcono as the stroked contour of its filled glyph.
    if (index == 2)
        return owner::Icono::peopleOutline;
    return std::nullopt;
}

bool trabajaSolo() {
    Services* s = Services::instance();
    return s && s->trabajaSolo.value();
}

// One destination of the rail or the bottom bar: the page's icon on a pill while selected, and
// its label under it. An empty child covers the pill and the label so that a tour step's ring
// goes round both.
class Destino : public QAbstractButton {
public:
    // The child _icono ignores the mouse so clicks still reach the button. Its geometry is reset
    // on toggle because the label's visibility, and with it the area the child must cover, follows
    // the check state.
    Destino(int index, const QString& label, bool conEtiqueta, QWidget* parent)
        : QAbstractButton(parent), _index(index), _conEtiqueta(conEtiqueta), _icono(new QWidget(this)) {
        setText(label);
        setAccessibleName(label);
        setObjectName(QStringLiteral("destino-%1").arg(index));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        _icono->setObjectName(QStringLiteral("icono-destino-%1").arg(index));
        _icono->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Colors are read at paint time, so a theme change only needs a repaint.
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
        connect(this, &QAbstractButton::toggled, this, [this] { _icono->setGeometry(_objetivo()); });
    }
    int index() const { return _index; }
    QWidget* icono() const { return _icono; }
    QSize sizeHint() const override { return {kAnchoDestino, kAltoDestino}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QAbstractButton::resizeEvent(event);
        _icono->setGeometry(_objetivo());
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool sel = isChecked();
        const QRectF pildora = _pildora();
        if (sel) {
            QPainterPath path;
            path.addRoundedRect(pildora, kPildoraAlto / 2.0, kPildoraAlto / 2.0);
            p.fillPath(path, Theme::color(&ColorRoles::secondaryContainer));
        }
        QPainterPath anillo;
        // The ring path is inset one pixel on each side, with its radius reduced by the same
        // amount, so it follows the pill's rounded ends inside its bounds.
        anillo.addRoundedRect(pildora.adjusted(1, 1, -1, -1), kPildoraAlto / 2.0 - 1, kPildoraAlto / 2.0 - 1);
        pintarAnillo(p, this, anillo, Theme::color(&ColorRoles::primary));
        OwnerShell::pintarIcono(
            p, pildora, _index, sel,
            Theme::color(sel ? &ColorRoles::onSecondaryContainer : &ColorRoles::onSurfaceVariant));
        // The rail always shows labels; the bottom bar shows only the selected destination's
        // label.
        if (_conEtiqueta || sel) {
            p.setFont(Theme::textFont(kEtiqueta, sel ? QFont::Bold : QFont::Medium));
            p.setPen(Theme::color(sel ? &ColorRoles::onSurface : &ColorRoles::onSurfaceVariant));
            p.drawText(_abajo(), Qt::AlignHCenter | Qt::AlignTop, text());
        }
    }

private:
    QRectF _abajo() const {
        const qreal top = _pildora().bottom() + Space::xs;
        return {0, top, static_cast<qreal>(width()), height() - top};
    }
    // The pill, with the label when it shows (in its widest, bold form).
    QRect _objetivo() const {
        QRect r = _pildora().toAlignedRect();
        if (_conEtiqueta || isChecked())
            r |= QFontMetrics(Theme::textFont(kEtiqueta, QFont::Bold))
                     .boundingRect(_abajo().toAlignedRect(), Qt::AlignHCenter | Qt::AlignTop, text());
        // The area is clipped to the button so the child never extends outside it.
        return r & rect();
    }

    QRectF _pildora() const {
        // With a label, the pill sits Space::xs from the top and the label goes under it. Without
        // one, the pill is centred vertically: a height of 64 gives a top of (64 - 32) / 2 = 16.
        const int top = _conEtiqueta || isChecked() ? Space::xs : (height() - kPildoraAlto) / 2;
        return {(width() - kPildoraAncho) / 2.0, static_cast<double>(top), kPildoraAncho, kPildoraAlto};
    }

    int _index;
    bool _conEtiqueta;
    QWidget* _icono;
};

} // namespace

// The destinations, as a rail (vertical, every label) or a bottom bar (only the selected label).
class NavegacionDueno : public QFrame {
public:
    NavegacionDueno(bool vertical, std::function<void(int)> elegir, QWidget* parent)
        : QFrame(parent), _vertical(vertical), _elegir(std::move(elegir)) {
        setObjectName(vertical ? QStringLiteral("riel") : QStringLiteral("barraInferior"));
        setProperty("kitRole", QStringLiteral("screen"));
        if (vertical) {
            auto* col = new QVBoxLayout(this);
            col->setContentsMargins(0, Space::m, 0, Space::m);
            col->setSpacing(Space::m);
            _layout = col;
        } else {
            auto* row = new QHBoxLayout(this);
            row->setContentsMargins(0, Space::xs, 0, Space::xs);
            row->setSpacing(0);
            _layout = row;
        }
    }

    void poner(const std::vector<int>& indices, int actual, bool solo) {
        // The destinations are made again; the one that had the focus (Enter on it) keeps it.
        int conFoco = -1;
        for (int i = 0; i < _layout->count(); ++i)
            if (auto* d = dynamic_cast<Destino*>(_layout->itemAt(i)->widget()); d && d->hasFocus())
                conFoco = d->index();
        // Each old Destino is deleted along with its layout item, so the layout is empty before
        // the new ones are added.
        while (QLayoutItem* item = _layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (int index : indices) {
            auto* d = new Destino(index, OwnerShell::nombre(index, solo), _vertical, this);
            d->setChecked(index == actual);
            if (!_vertical)
                d->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // A click on a destination that is already checked toggles it off. setChecked(true)
            // restores it before _elegir runs.
            connect(d, &QAbstractButton::clicked, this, [this, index, d] {
                d->setChecked(true);
                _elegir(index);
            });
            _layout->addWidget(d);
            if (index == conFoco)
                d->setFocus(Qt::OtherFocusReason);
        }
        // The stretch keeps the rail's destinations packed at the top, while the bottom bar lets
        // each destination expand across the width.
        if (_vertical)
            qobject_cast<QVBoxLayout*>(_layout)->addStretch();
    }

    // Returns null when no destination has that index, for example the cash box while working
    // alone.
    QWidget* icono(int index) const {
        for (int i = 0; i < _layout->count(); ++i)
            if (auto* d = dynamic_cast<Destino*>(_layout->itemAt(i)->widget()); d && d->index() == index)
                return d->icono();
        return nullptr;
    }

private:
    bool _vertical;
    std::function<void(int)> _elegir;
    QBoxLayout* _layout;
};

OwnerShell::OwnerShell(QWidget* parent) : Screen(parent) {
    setObjectName(QStringLiteral("ownerShell"));
    _construir();
    _timer = new QTimer(this);
    _timer->setInterval(kTickMs);
    connect(_timer, &QTimer::timeout, this, &OwnerShell::tick);
    _timer->start();
    // The first check waits for the first frame.
    despuesDelPrimerCuadro(this, [this] { ejecutar(this, revisarCierre()); });
    // The capital is read once at start; after that, tick rereads it on every fourth tick.
    ejecutar(this, revisarCapital());
    if (Services* s = Services::instance()) {
        // The connections are stored so the destructor can disconnect them explicitly.
        _escuchaTutorial =
            connect(&s->pedidosTutorial, &Notifier::changed, this, &OwnerShell::_mostrarTutorial);
        _escuchaModo = connect(&s->trabajaSolo, &Notifier::changed, this, &OwnerShell::_onModo);
    }
    ejecutar(this, cargarModo());
    // _tutorialSiPrimeraVez sets _tutorialPorSaber before its first wait. Until the tour's state
    // is known, any reminder check holds back.
    ejecutar(this, _tutorialSiPrimeraVez());
}

OwnerShell::~OwnerShell() {
    disconnect(_escuchaModo);
    disconnect(_escuchaTutorial);
}

void OwnerShell::setReloj(std::function<QDateTime()> r) {
    reloj() = r ? std::move(r) : [] { return QDateTime::currentDateTimeUtc(); };
}

QString OwnerShell::nombre(int index, bool solo) {
    switch (index) {
    case 0:
        return QStringLiteral("Resumen");
    case 1:
        return QStringLiteral("Capital");
    case 2:
        return QStringLiteral("Clientes");
    case 3:
        return solo ? QStringLiteral("Rutas") : QStringLiteral("Equipo");
    case 4:
        return QStringLiteral("Caja");
    default:
        return QStringLiteral("Soporte");
    }
}

// Working alone gives 0, 1, 2, 3, 5: only the cash box is dropped, and the team page is still
// listed.
std::vector<int> OwnerShell::visibles(bool solo) {
    std::vector<int> v;
    for (int i = 0; i <= kPaginaSoporte; ++i)
        if (!(solo && i == kPaginaCaja))
            v.push_back(i);
    return v;
}

std::optional<OwnerShell::Aviso> OwnerShell::avisoPara(const std::optional<Json>& capital, int pagina) {
    // There is no banner before the first capital reply, and none while the capital page itself is
    // shown.
    if (!capital || pagina == kPaginaCapital)
        return std::nullopt;
    const std::optional<bool> configurado = owner::booleano(*capital, "configurado");
    // configurado must be exactly false to ask for a base: a missing or non-boolean value asks for
    // nothing.
    if (configurado == false)
        return Aviso::registrarBase;
    // A missing faltante counts as 0, so no shortfall banner appears.
    if (owner::entero(*capital, "faltante").value_or(0) != 0)
        return Aviso::faltante;
    return std::nullopt;
}

std::optional<OwnerShell::Recordatorio> OwnerShell::recordatorioPara(const QDateTime& utc) {
    // One reading of the clock gives both the hour and the day of the key.
    const QDateTime bogota = utc.toUTC().addSecs(-5 * 3600);
    const QTime t = bogota.time();
    // Only the last hour of the day gives a reminder: 23:10 gives the key "<day>-60", 23:50 gives
    // a late reminder with "<day>-15", and every other hour gives none.
    if (t.hour() != 23)
        return std::nullopt;
    const QString dia = bogota.date().toString(Qt::ISODate);
    Recordatorio r;
    r.tarde = t.minute() > 44;
    r.claveUnaHora = dia + QStringLiteral("-60");
    // A late reminder also carries the hour key, so that revisarCierre records both and never
    // shows the earlier reminder after the later one.
    r.clave = r.tarde ? dia + QStringLiteral("-15") : r.claveUnaHora;
    return r;
}

void OwnerShell::pintarIcono(QPainter& p, const QRectF& rect, int index, bool seleccionado,
                             const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QFont fuente = Theme::iconFont(kIcono);
    // A selected icon is always the filled glyph. An unselected one uses its outlined twin when it
    // has one.
    const std::optional<char16_t> contorno = seleccionado ? std::nullopt : contornoDe(index);
    if (seleccionado || contorno) {
        p.setFont(fuente);
        p.setPen(color);
        p.drawText(rect, Qt::AlignCenter, QString(QChar(contorno.value_or(iconoDe(index)))));
    } else {
        // The filled glyph hollowed out: its solid areas keep a rim, its thin lines stay whole.
        static std::map<int, QPainterPath> anillos;
        auto it = anillos.find(index);
        if (it == anillos.end()) {
            const QString glifo(QChar(iconoDe(index)));
            const QFontMetricsF fm(fuente);
            QPainterPath glifoPath;
            // Placed where drawText with Qt::AlignCenter puts the filled one, around (0, 0).
            glifoPath.addText(-fm.horizontalAdvance(glifo) / 2, (fm.ascent() - fm.descent()) / 2, fuente,
                              glifo);
            QPainterPathStroker borde;
            borde.setWidth(kTrazoContorno * 2);
            // With a stroke width of 4, dentro is the glyph minus a band of 2 on each side of its
            // outline. Subtracting dentro from the glyph leaves only that rim, and strokes thinner
            // than the band have no inside left, so they stay whole.
            const QPainterPath dentro = glifoPath.subtracted(borde.createStroke(glifoPath));
            it = anillos.emplace(index, glifoPath.subtracted(dentro).simplified()).first;
        }
        // The path was built around (0, 0), so moving the origin to the rect's centre places it
        // where drawText would centre the filled glyph.
        p.translate(rect.center());
        p.fillPath(it->second, color);
    }
    p.restore();
}

void OwnerShell::_construir() {
    AppBar* bar = appBar();
    auto* cuenta = new QToolButton(bar);
    cuenta->setObjectName(QStringLiteral("menuUsuario"));
    cuenta->setIcon(glyphIcon(owner::Icono::cuenta));
    cuenta->setIconSize({kIcono, kIcono});
    setPlainToolTip(cuenta, QStringLiteral("Cuenta"));
    cuenta->setAccessibleName(QStringLiteral("Cuenta"));
    _menu = new QMenu(cuenta);
    _menu->setObjectName(QStringLiteral("menuDueno"));
    Services* s = Services::instance();
    QString rolTexto;
    if (s && s->usuario) {
        const QString rol = s->usuario->rol;
        // The two known roles get a display name; any other role is shown as the server sent it,
        // lowercased.
        rolTexto = rol == QLatin1String("dueno")      ? QStringLiteral("Dueño")
                   : rol == QLatin1String("cobrador") ? QStringLiteral("Cobrador")
                                                      : rol;
    }
    // The session's texts come from the server: bounded, as every text a menu shows.
    QAction* quien = _menu->addAction(acotarTexto(s && s->usuario ? s->usuario->usuario : QString()) +
                                      QStringLiteral(" · ") + acotarTexto(rolTexto.toLower()));
    // The first entry only shows who is signed in; disabling it keeps it from triggering an
    // action.
    quien->setEnabled(false);
    _menu->addAction(glyphIcon(Glyph::settings), QStringLiteral("Configuración"))
        ->setData(QStringLiteral("perfil"));
    _menu->addAction(glyphIcon(Glyph::logout), QStringLiteral("Cerrar sesión"))
        ->setData(QStringLiteral("salir"));
    connect(_menu, &QMenu::triggered, this, [this](QAction* a) {
        if (a->data().toString() == QLatin1String("salir")) {
            ejecutar(this, _salir());
            return;
        }
        // Every entry except sign-out opens the profile screen, including any action without data.
        if (Navigator* nav = navigator())
            nav->open(new PerfilScreen);
    });
    connect(cuenta, &QToolButton::clicked, _menu, [cuenta, this] {
        // The menu opens just below the button, with its right edge aligned to the button's right
        // edge.
        _menu->popup(
            cuenta->mapToGlobal(QPoint(cuenta->width() - _menu->sizeHint().width(), cuenta->height())));
    });
    bar->addWidget(cuenta);

    auto* marco = new QWidget(this);
    auto* fila = new QHBoxLayout(marco);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    // Both bars call ir. Only one of them is visible at a time, as set by _aplicarAncho.
    auto elegir = [this](int index) { ir(index); };
    _rielNav = new NavegacionDueno(true, elegir, marco);
    _rielNav->setFixedWidth(kAnchoDestino + Space::l);
    fila->addWidget(_rielNav);
    _divisor = new QFrame(marco);
    _divisor->setProperty("kitRole", QStringLiteral("divider"));
    _divisor->setFixedWidth(1);
    fila->addWidget(_divisor);
    auto* derecha = new QWidget(marco);
    _columnaPagina = new QVBoxLayout(derecha);
    _columnaPagina->setContentsMargins(0, 0, 0, 0);
    _columnaPagina->setSpacing(0);
    fila->addWidget(derecha, 1);
    body()->addWidget(marco, 1);
    _barraNav = new NavegacionDueno(false, elegir, this);
    body()->addWidget(_barraNav);
    _reconstruir();
    _aplicarAncho();
    // Last, so that it covers the whole shell.
    _tutorial = new TutorialHost(this, [this] { _finTutorial(); });
}

void OwnerShell::_aplicarAncho() {
    // At kAnchoRiel or wider, the rail and divider show; below that width, the bottom bar shows
    // instead.
    _riel = width() >= kAnchoRiel;
    _rielNav->setVisible(_riel);
    _divisor->setVisible(_riel);
    _barraNav->setVisible(!_riel);
}

void OwnerShell::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    _aplicarAncho();
}

void OwnerShell::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    if (_tutorialAlMostrar) {
        // Once the show has finished, so that the targets are on screen; until then the tour is
        // still due, and the closing reminder keeps waiting for it.
        QTimer::singleShot(0, this, [this] {
            _tutorialAlMostrar = false;
            _mostrarTutorial();
        });
    }
}

QWidget* OwnerShell::iconoDestino(int index) const {
    // The tour points at the icon in whichever bar is currently visible.
    return (_riel ? _rielNav : _barraNav)->icono(index);
}

QWidget* OwnerShell::_page() {
    const PaginasDueno& p = paginasDueno();
    QPointer<OwnerShell> self(this);
    // The switch uses _paginaConstruida, which _reconstruir has already clamped, rather than
    // _pagina.
    switch (_paginaConstruida) {
    case 0:
        return p.metricas();
    case 1:
        // The callback holds a QPointer, so a capital change reported after the shell is gone does
        // nothing.
        return p.capital([self] {
            if (self)
                ejecutar(self, self->revisarCapital());
        });
    case 2:
        return new ClientesScreen;
    case 3:
        return p.equipo();
    case 4:
        return p.caja(_cobradorCaja);
    default:
        return p.soporte();
    }
}

void OwnerShell::_reconstruir(bool paginaNueva) {
    const bool solo = trabajaSolo();
    appBar()->setTitle(nombre(_pagina, solo));
    const auto v = visibles(solo);
    _rielNav->poner(v, _pagina, solo);
    _barraNav->poner(v, _pagina, solo);
    // The page shown stays, with its own state (a search, a selection, a scroll), unless another
    // one is wanted: another index, or the cash box of another collector.
    const int mostrada = _pagina < 0 || _pagina > kPaginaSoporte ? kPaginaSoporte : _pagina;
    // The cash page is rebuilt whenever the collector changes, even when the index stays 4.
    paginaNueva = paginaNueva || !_paginaActual || mostrada != _paginaConstruida ||
                  (mostrada == kPaginaCaja && _cobradorCaja != _cajaConstruida);
    if (paginaNueva) {
        if (_paginaActual) {
            // The old page leaves the layout now and is deleted later by the event loop.
            _columnaPagina->removeWidget(_paginaActual);
            _paginaActual->deleteLater();
        }
        _paginaConstruida = mostrada;
        _cajaConstruida = _cobradorCaja;
        _paginaActual = _page();
        _columnaPagina->addWidget(_paginaActual, 1);
    }
    // The banner depends on _pagina as well, so it is redone after every navigation.
    _reconstruirAviso();
}

void OwnerShell::_reconstruirAviso() {
    // The banner is made again at every read of the capital; its button keeps the focus it had.
    const bool conFoco = _aviso && _aviso->isAncestorOf(QApplication::focusWidget());
    if (_aviso) {
        _columnaPagina->removeWidget(_aviso);
        delete _aviso;
        _aviso = nullptr;
    }
    const auto aviso = avisoPara(_capital, _pagina);
    if (!aviso)
        return;
    const bool registrar = *aviso == Aviso::registrarBase;
    auto* tira = new QFrame;
    tira->setObjectName(QStringLiteral("avisoCapital"));
    tira->setProperty("kitRole", QStringLiteral("box"));
    tira->setProperty("variant", registrar ? QStringLiteral("primary") : QStringLiteral("error"));
    auto* fila = new QHBoxLayout(tira);
    fila->setContentsMargins(Space::l, Space::s, Space::l, Space::s);
    fila->setSpacing(Space::m);
    fila->addWidget(new IconView(registrar ? owner::Icono::flag : Glyph::warning, kIcono,
                                 registrar ? &ColorRoles::onPrimaryContainer : &ColorRoles::onErrorContainer,
                                 tira));
    // The faltante value is dereferenced without a check because avisoPara returns faltante only
    // when entero gave a nonzero value.
    const QString texto = registrar
                              ? QStringLiteral("Registre su base de capital: sin base nadie puede prestar.")
                              : QStringLiteral("Los préstamos superaron la base en ") +
                                    pesos(*owner::entero(*_capital, "faltante")) +
                                    QStringLiteral(". Agregue lo que falta.");
    auto* label = makeLabel(texto, TextStyle::BodyMedium,
                            registrar ? Tone::OnPrimaryContainer : Tone::OnErrorContainer, tira);
    label->setObjectName(QStringLiteral("textoAviso"));
    label->setWordWrap(true);
    fila->addWidget(label, 1);
    auto* boton = makeButton(registrar ? QStringLiteral("Registrar base") : QStringLiteral("Ver capital"),
                             ButtonVariant::Filled, tira);
    boton->setObjectName(QStringLiteral("botonAviso"));
    connect(boton, &QPushButton::clicked, this, [this] { ir(kPaginaCapital); });
    fila->addWidget(boton);
    _aviso = tira;
    // Inserted at index 0 so the banner sits above the page.
    _columnaPagina->insertWidget(0, tira);
    if (conFoco)
        boton->setFocus(Qt::OtherFocusReason);
}

void OwnerShell::ir(int index) {
    // An index outside the pages shows the support page with no destination selected.
    _pagina = index;
    _reconstruir();
}

void OwnerShell::_onModo() {
    // Counting changes lets cargarModo tell that a mode was set while its read was still pending.
    ++_cambiosModo;
    const auto v = visibles(trabajaSolo());
    // The cash box is hidden when working alone, so a shell that was on it moves to the summary.
    if (_pagina == kPaginaCaja && std::find(v.begin(), v.end(), _pagina) == v.end())
        _pagina = 0;
    // The team page is built for one work mode; every other page keeps its state.
    _reconstruir(_pagina == kPaginaEquipo);
    // Steps built for the other mode would point at a collector or a cash box that is not there
    // (the server's answer often comes after a first tour has started).
    if (_tutorial->activo() && _tutorialSolo != trabajaSolo())
        _mostrarTutorial();
}

bool OwnerShell::_tutorialDebido() const {
    // The tour counts as due while its state is being read, while it waits for the shell to show,
    // or while it is on screen.
    return _tutorialPorSaber || _tutorialAlMostrar || _tutorial->activo();
}

void OwnerShell::tick() {
    ejecutar(this, revisarCierre());
    ++_ticks;
    if (_ticks % 4 == 0)
        ejecutar(this, revisarCapital());
}

QCoro::Task<> OwnerShell::revisarCapital() {
    QPointer<OwnerShell> self(this);
    Services* s = Services::instance();
    if (!s)
        co_return;
    // Each read gets a number, and a reply older than the last applied one is dropped. If reads 3
    // and 4 are in flight and 4 is applied first, 3 arrives with 3 < 4 and changes nothing.
    const int pedido = ++_pedidoCapital;
    try {
        auto lectura = s->api->get(QStringLiteral("/capital"));
        Json capital = co_await std::move(lectura);
        // The shell may be gone after the await, so the QPointer is checked before any member is
        // touched.
        if (!self)
            co_return;
        ++_respuestasCapital;
        // A shortfall that is there but cannot be read is an unreadable reply, never "no shortfall":
        // like a failed read, it leaves the last known state and banner.
        montoOpcional(capital, "faltante", "capital");
        if (pedido < _capitalAplicado)
            co_return;
        _capitalAplicado = pedido;
        _capital = std::move(capital);
        _reconstruirAviso();
    } catch (...) {
        // The banner keeps the last known state.
    }
}

QCoro::Task<> OwnerShell::cargarModo() {
    QPointer<OwnerShell> self(this);
    Services* s = Services::instance();
    if (!s)
        co_return;
    const int cambios = _cambiosModo;
    try {
        auto lectura = s->api->get(QStringLiteral("/negocio"));
        Json negocio = co_await std::move(lectura);
        if (!self)
            co_return;
        ++_respuestasModo;
        // A mode chosen meanwhile is newer than this reply.
        if (cambios != _cambiosModo)
            co_return;
        // Only a definite true selects working alone; a missing or non-boolean value saves false.
        auto guardar = s->guardarModo(owner::booleano(negocio, "trabajaSolo") == true);
        co_await std::move(guardar);
    } catch (...) {
    }
}

QCoro::Task<> OwnerShell::revisarCierre() {
    QPointer<OwnerShell> self(this);
    Services* s = Services::instance();
    // _revisando allows only one check at a time. No reminder is shown when working alone.
    if (_revisando || !s || s->trabajaSolo.value())
        co_return;
    // The tour's cards and the reminder never stack: the reminder waits for the tour to end.
    if (_tutorialDebido())
        co_return;
    const auto r = recordatorioPara(reloj()());
    // A key already recorded means this reminder has been handled for the day.
    if (!r || _claves.contains(r->clave))
        co_return;
    _revisando = true;
    try {
        auto lectura = s->api->getList(QStringLiteral("/cierres/pendientes"));
        std::vector<Json> pendientes = co_await std::move(lectura);
        if (!self)
            co_return;
        if (_tutorialDebido()) {
            // Asked again once the tour ends.
            _revisando = false;
            co_return;
        }
        // Keys are recorded even when nothing is pending, so each reminder asks the server at most
        // once unless the read fails.
        _claves.insert(r->clave);
        if (r->tarde)
            _claves.insert(r->claveUnaHora);
        if (pendientes.empty()) {
            _revisando = false;
            co_return;
        }
        auto* dialogo = new Dialog(r->tarde ? QStringLiteral("Quedan 15 minutos para medianoche")
                                            : QStringLiteral("Falta 1 hora para medianoche"));
        dialogo->setObjectName(QStringLiteral("recordatorioCierre"));
        dialogo->content()->addWidget(
            new IconView(owner::Icono::alarma, kIcono * 2, &ColorRoles::primary, dialogo), 0,
            Qt::AlignHCenter);
        dialogo->content()->addWidget(makeLabel(
            pendientes.size() == 1 ? QStringLiteral("Esta caja de hoy todavía no está cerrada:")
                                   : QStringLiteral("Estas cajas de hoy todavía no están cerradas:"),
            TextStyle::BodyMedium, Tone::Normal, dialogo));
        for (const Json& p : pendientes) {
            auto* l = makeLabel(QStringLiteral("• ") + acotarTexto(owner::comoTexto(p, "nombre")),
                                TextStyle::Strong, Tone::Normal, dialogo);
            l->setObjectName(QStringLiteral("cajaPendiente"));
            dialogo->content()->addWidget(l);
        }
        auto* cierre = makeLabel(QStringLiteral("Ciérrela antes de las 12:00 a. m. para que el día cuadre."),
                                 TextStyle::BodyMedium, Tone::Normal, dialogo);
        cierre->setWordWrap(true);
        dialogo->content()->addWidget(cierre);
        dialogo->addAction(QStringLiteral("Más tarde"), ButtonVariant::Text,
                           [dialogo] { dialogo->accept(false); });
        dialogo->addAction(QStringLiteral("Ir a la caja"), ButtonVariant::Filled,
                           [dialogo] { dialogo->accept(true); });
        // While this flag is set, _mostrarTutorial defers the tour instead of stacking it over the
        // dialog.
        _avisoAbierto = true;
        auto respuesta = showModalFor<bool>(this, dialogo);
        const std::optional<bool> ir = co_await std::move(respuesta);
        if (!self)
            co_return;
        _avisoAbierto = false;
        if (ir == true) {
            // A dialog the page left behind would stand over the cash box; one that is sending
            // ends with its answer first.
            auto cierre = owner::cerrarPaneles(window());
            co_await std::move(cierre);
            if (!self)
                co_return;
            // Pages pushed over the shell would hide the cash box.
            if (Navigator* nav = navigator())
                while (nav->top() && nav->top() != this && !nav->isFirst(nav->top()))
                    nav->pop();
            // The first pending cash box opens. A record without an id passes none as the
            // collector.
            _cobradorCaja = owner::texto(pendientes.front(), "id");
            this->ir(kPaginaCaja);
        }
        // A tour asked for while the dialog was open starts now.
        if (_tutorialTrasAviso) {
            _tutorialTrasAviso = false;
            _mostrarTutorial();
        }
    } catch (...) {
        // No key is recorded: the next tick asks again.
    }
    // Reset here so that a failed read also frees the next check; skipped when the shell is gone.
    if (self) {
        _revisando = false;
        _avisoAbierto = false;
    }
}

QCoro::Task<> OwnerShell::_salir() {
    QPointer<OwnerShell> self(this);
    Services* s = Services::instance();
    if (!s)
        co_return;
    // Sign-out finishes before the login screen replaces the navigation stack.
    auto salida = s->cerrarSesion();
    co_await std::move(salida);
    if (!self)
        co_return;
    if (Navigator* nav = navigator())
        nav->resetTo(new LoginScreen());
}

} // namespace tamarel

namespace tamarel {

QCoro::Task<> OwnerShell::_tutorialSiPrimeraVez() {
    QPointer<OwnerShell> self(this);
    Services* s = Services::instance();
    if (!s || !s->usuario)
        co_return;
    bool pendiente = false;
    // Set before the first wait, so a reminder check that runs in the meantime holds back.
    _tutorialPorSaber = true;
    try {
        auto consulta = EstadoTutorial::pendiente(*s->db, s->usuario->id);
        pendiente = co_await std::move(consulta);
    } catch (...) {
        // Without the store the tour simply does not show.
    }
    if (!self)
        co_return;
    _tutorialPorSaber = false;
    if (pendiente)
        _mostrarTutorial();
    else
        ejecutar(this, revisarCierre());
}

void OwnerShell::_mostrarTutorial() {
    // A hidden shell defers the tour to showEvent, where its targets exist on screen.
    if (!isVisible()) {
        _tutorialAlMostrar = true;
        return;
    }
    if (_avisoAbierto) {
        _tutorialTrasAviso = true;
        return;
    }
    QPointer<OwnerShell> self(this);
    DestinosDueno destinos;
    // The steps reach the shell only through a QPointer, so a tour that outlives the shell gets
    // null targets and no navigation.
    destinos.destino = [self](int index) { return self ? self->iconoDestino(index) : nullptr; };
    // Only a change of page rebuilds it: two steps on the team page keep its loaded lists.
    destinos.ir = [self](int index) {
        if (self && self->_pagina != index)
            self->ir(index);
    };
    // Records the mode the steps were built for; _onModo rebuilds the steps when the mode changes
    // during the tour.
    _tutorialSolo = trabajaSolo();
    // A replay while the tour shows starts it again from its first step.
    _tutorial->setPasos(std::nullopt);
    _tutorial->setPasos(pasosTutorialDueno(std::move(destinos), _tutorialSolo));
}

void OwnerShell::_finTutorial() {
    Services* s = Services::instance();
    if (s && s->usuario) {
        // Not awaited: the tour closes at once.
        [](LocalDb* db, QString id) -> QCoro::Task<> {
            try {
                co_await EstadoTutorial::marcarVisto(*db, id);
            } catch (...) {
            }
        }(s->db.get(), s->usuario->id);
    }
    _tutorial->setPasos(std::nullopt);
    // An owner who ends the tour without a configured capital is taken to the capital page.
    if (_capital && owner::booleano(*_capital, "configurado") == false)
        ir(kPaginaCapital);
    // A reminder held back by the tour comes now.
    ejecutar(this, revisarCierre());
}

} // namespace tamarel
