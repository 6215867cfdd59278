/*
 * Lays a guided tour over a page: the page is dimmed except for a rounded hole around the current
 * step's target, with a pulsing ring, a curved arrow and a step card. setPasos starts the tour,
 * and _entrar fills the card and restarts a 120 ms one-shot. When it fires, _medir maps the target
 * into host coordinates as _hueco. _colocar then sizes and places the card through the
 * geometria_tutorial functions, and _prepararCapa rebuilds the masked CapaPulso band from a fresh
 * snapshot of the page. A 16 ms frame timer re-measures the target and repaints only that band.
 * The event filters follow page resizes, keep the host on top and hold back the page's shortcuts.
 */
#include "ui/kit/tutorial.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/kit/icons.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"

namespace tamarel {

namespace ClavesTutorial {
// A function-local static gives one key per process, built on first call, so the mark a screen
// sets is the one a step's objetivo() later reads.
ClaveTutorial& equipoCobrador() {
    static ClaveTutorial clave(QStringLiteral("equipoCobrador"));
    return clave;
}
ClaveTutorial& equipoRuta() {
    static ClaveTutorial clave(QStringLiteral("equipoRuta"));
    return clave;
}
ClaveTutorial& capitalAgregar() {
    static ClaveTutorial clave(QStringLiteral("capitalAgregar"));
    return clave;
}
} // namespace ClavesTutorial

ObjetivoTutorial objetivoDe(QWidget* elemento) {
    QPointer<QWidget> p(elemento);
    // The QPointer makes the lambda return null once the widget is destroyed, which _medir treats
    // as a step without a target.
    return [p] { return static_cast<QWidget*>(p); };
}

namespace geometria_tutorial {

double anchoTarjeta(double anchoArea) {
    // For an area 300 wide this is min(268, 380) = 268; below 32 it goes negative, and _colocar
    // then places nothing.
    return std::min(anchoArea - 2 * kMargen, 380.0);
}

QRectF hueco(const QRectF& objetivo) {
    return objetivo.adjusted(-6, -6, 6, 6);
}

QRectF tarjeta(QSizeF area, std::optional<QRectF> h, double alto) {
    const double W = area.width();
    const double H = area.height();
    const double w = anchoTarjeta(W);
    // Without a hole the card is centred: an 800×600 area with alto 230 gives (210, 185, 380,
    // 230).
    if (!h)
        return {(W - w) / 2, (H - alto) / 2, w, alto};
    const QPointF c = h->center();
    // The upper bound is raised to kMargen so it never falls below the lower one, as std::clamp
    // requires, even when the area is narrower than the card.
    double left = std::clamp(c.x() - w / 2, kMargen, std::max(kMargen, W - w - kMargen));
    // A hole whose centre is in the lower half gets the card above it, else below, 70 px away:
    // with H = 600 and a centre at y = 400, top = h.top − 70 − alto.
    double top = c.y() >= H / 2 ? h->top() - 70 - alto : h->bottom() + 70;
    // A hole in the left quarter and shorter than half the area puts the card 80 px to its right,
    // vertically centred on it. For example, W = 1000 with the hole's right edge at 200, which is
    // under 250.
    if (h->right() < W * 0.25 && h->height() < H * 0.5) {
        left = std::min(h->right() + 80, W - w - kMargen);
        top = c.y() - alto / 2;
    }
    // This final clamp keeps the whole card inside when it fits; a card taller than the area is
    // pinned at the top margin.
    top = std::clamp(top, kMargen, std::max(kMargen, H - alto - kMargen));
    return {left, top, w, alto};
}

QPointF puntoMasCercano(const QRectF& r, QPointF p) {
    if (r.contains(p))
        return {r.center().x(), r.top()};
    return {std::clamp(p.x(), r.left(), r.right()), std::clamp(p.y(), r.top(), r.bottom())};
}

QRectF anillo(const QRectF& h, double t) {
    // As t runs from 0 to 1, the ring's outset d grows from 2 to 5 px.
    const double d = 3 * t + 2;
    return h.adjusted(-d, -d, d, d);
}

Flecha flecha(const QRectF& tarjeta, const QRectF& h, double t) {
    Flecha f;
    // The arrow leaves the card at the point nearest the hole's centre.
    f.inicio = puntoMasCercano(tarjeta, h.center());
    const double g = 6 * t + 8;
    // The end lies on the hole grown by 8 to 14 px, so the tip stops short of the ring as it
    // pulses.
    f.fin = puntoMasCercano(h.adjusted(-g, -g, g, g), f.inicio);
    const QPointF m = (f.inicio + f.fin) / 2;
    const QPointF v = f.fin - f.inicio;
    const double L = std::hypot(v.x(), v.y());
    // The control point is the midpoint pushed sideways by 18% of the length. For a start at (0,0)
    // and an end at (100,0) it is (50,18). max(L, 1) avoids a division by zero when start and end
    // meet.
    f.control = m + QPointF(-v.y(), v.x()) / std::max(L, 1.0) * (L * 0.18);
    const QPointF d = f.fin - f.control;
    // The head follows the curve's tangent at the end, which for a quadratic runs from the control
    // point to the end.
    const double a = std::atan2(d.y(), d.x());
    // Each head corner is 18 px back from the tip, 0.45 rad to either side of the tangent.
    f.punta1 = f.fin - 18 * QPointF(std::cos(a - 0.45), std::sin(a - 0.45));
    f.punta2 = f.fin - 18 * QPointF(std::cos(a + 0.45), std::sin(a + 0.45));
    return f;
}

} // namespace geometria_tutorial

namespace {

namespace g = geometria_tutorial;

// Delay before a step's first measurement, which lets the page settle after alEntrar.
constexpr int kMedirMs = 120;
constexpr int kCuadroMs = 16;
// Half a pulse; _pulso rises for 900 ms and falls for 900 ms.
constexpr int kPulsoMs = 900;
// Alpha of the black dimming, shared by the host and the pulse layer so both dim alike.
constexpr double kOscuridad = 0.62;
constexpr double kRadioHueco = 12;
constexpr int kRadioTarjeta = 16;
constexpr int kSombra = 8;
constexpr int kPuntaEtiqueta = 12;

// The tour's highlight colour, the same in both schemes.
QColor ambar(double opacidad = 1.0) {
    QColor c(0xFF, 0xC1, 0x07);
    c.setAlphaF(static_cast<float>(opacidad));
    return c;
}

// The step card: the surface colour with rounded corners.
class Tarjeta : public QFrame {
public:
    explicit Tarjeta(QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("tarjetaTutorial"));
        auto* sombra = new QGraphicsDropShadowEffect(this);
        // Blur of 24 and a 4 px downward offset, from kSombra.
        sombra->setBlurRadius(kSombra * 3);
        sombra->setOffset(0, kSombra / 2);
        QColor c = Theme::colors().shadow;
        c.setAlphaF(0.35f);
        sombra->setColor(c);
        setGraphicsEffect(sombra);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::color(&ColorRoles::surface));
        // Only the rounded shape is filled; the corners outside it stay unpainted.
        p.drawRoundedRect(rect(), kRadioTarjeta, kRadioTarjeta);
    }

    // Tab and Shift+Tab go round the card's own buttons, never out to the page.
    bool focusNextPrevChild(bool next) override {
        // The chain holds every visible, enabled descendant that takes Tab focus.
        QList<QWidget*> cadena;
        for (QWidget* w : findChildren<QWidget*>())
            if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
                cadena.append(w);
        // Returning true even with nothing to focus keeps Qt from moving focus out of the card.
        if (cadena.isEmpty())
            return true;
        const int i = static_cast<int>(cadena.indexOf(QApplication::focusWidget()));
        const int n = static_cast<int>(cadena.size());
        // With three buttons, Tab from the last (i = 2) wraps to 0 and Shift+Tab from 0 gives
        // (0+2) % 3 = 2. Focus outside the chain (i = −1) goes to the first.
        const int j = i < 0 ? 0 : (i + (next ? 1 : n - 1)) % n;
        cadena[j]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
};

// Whether `w` is `ancestro` or lies inside it.
bool dentroDe(const QWidget* w, const QWidget* ancestro) {
    // A null on either side gives false.
    return w && ancestro && (w == ancestro || ancestro->isAncestorOf(w));
}

} // namespace

// The layer that pulses: an opaque band around the hole (the ring and the arrow), drawn over a
// picture of the page. Being opaque and masked to the band, its repaints stop at it: the page under
// it, and the target in the hole, are not repainted by the pulse.
class CapaPulso : public QWidget {
public:
    explicit CapaPulso(TutorialHost* host) : QWidget(host), _host(host) {
        setObjectName(QStringLiteral("pulsoTutorial"));
        // With this attribute Qt does not clear the area first; paintEvent covers every pixel with
        // the snapshot.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Clicks pass through to the host, which swallows them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    // The page as it shows now without the tour, in the host's coordinates.
    void fotografiar(QWidget* pagina) {
        const qreal dpr = pagina->devicePixelRatioF();
        // Taken at the page's device pixel ratio so the snapshot matches the screen's pixels.
        _foto = QImage(pagina->size() * dpr, QImage::Format_ARGB32_Premultiplied);
        _foto.setDevicePixelRatio(dpr);
        // Prefilled so that pixels the page leaves unpainted show the surface colour.
        _foto.fill(Theme::color(&ColorRoles::surface));
        // Only the page's own background here; its children follow one by one so the host can be
        // left out, otherwise the overlay would be photographed into itself.
        pagina->render(&_foto, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        for (QObject* o : pagina->children()) {
            auto* hijo = qobject_cast<QWidget*>(o);
            if (!hijo || hijo == _host || hijo->isWindow() || !hijo->isVisibleTo(pagina))
                continue;
            hijo->render(&_foto, hijo->pos(), QRegion(), QWidget::DrawChildren);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const qreal dpr = _foto.devicePixelRatio();
        // The host covers the page from its origin, so pos() indexes both the page snapshot and
        // the host. The source rectangle is this layer's own area, scaled to device pixels.
        p.drawImage(QRectF(rect()), _foto, QRectF(QPointF(pos()) * dpr, QSizeF(size()) * dpr));
        // After this translation, pintarPulso draws in host coordinates.
        p.translate(-pos());
        p.setRenderHint(QPainter::Antialiasing);
        _host->pintarPulso(p, _host->_pulso());
    }

private:
    TutorialHost* _host;
    QImage _foto;
};

TutorialHost::TutorialHost(QWidget* pagina, std::function<void()> alTerminar)
    : QWidget(pagina), _pagina(pagina), _alTerminar(std::move(alTerminar)), _medicion(new QTimer(this)),
      _cuadro(new QTimer(this)) {
    setObjectName(QStringLiteral("tutorialHost"));
    // The host's background is not filled, so the hole left out of the dimming path shows the
    // page.
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    if (pagina) {
        pagina->installEventFilter(this);
        setGeometry(pagina->rect());
    }

    _medicion->setSingleShot(true);
    _medicion->setInterval(kMedirMs);
    connect(_medicion, &QTimer::timeout, this, [this] {
        // From here on each frame re-checks the target.
        _medido = true;
        _medir(false);
    });
    _cuadro->setInterval(kCuadroMs);
    connect(_cuadro, &QTimer::timeout, this, [this] {
        if (_medido)
            _medir(true);
        // The band repaints only while it is shown and animations are on; a still ring needs no
        // frames.
        if (Theme::animationsEnabled() && _capa->isVisible())
            _capa->update();
    });

    // Created before the card, and later stacked under it, so the card stays on top.
    _capa = new CapaPulso(this);
    _tarjeta = new Tarjeta(this);
    auto* col = new QVBoxLayout(_tarjeta);
    // These margins are repeated in _colocar: 20 + 12 for the inner width and 16 + 8 in the
    // natural height. Change both together.
    col->setContentsMargins(20, 16, 12, 8);
    col->setSpacing(Space::s);

    auto* textosBox = new QWidget;
    textosBox->setObjectName(QStringLiteral("scrollContent"));
    auto* textosCol = new QVBoxLayout(textosBox);
    // _colocar subtracts this right margin to get the texts' width.
    textosCol->setContentsMargins(0, 0, Space::s, 0);
    textosCol->setSpacing(Space::s);
    _etiqueta = makeLabel(QString(), TextStyle::LabelMedium, Tone::Primary);
    _etiqueta->setObjectName(QStringLiteral("etiquetaPaso"));
    _etiqueta->setFont(Theme::textFont(kPuntaEtiqueta, QFont::DemiBold));
    _titulo = makeLabel(QString(), TextStyle::TitleMedium);
    _titulo->setObjectName(QStringLiteral("tituloPaso"));
    QFont negrita = _titulo->font();
    negrita.setBold(true);
    _titulo->setFont(negrita);
    _titulo->setWordWrap(true);
    _texto = makeLabel(QString(), TextStyle::BodyMedium);
    _texto->setObjectName(QStringLiteral("textoPaso"));
    _texto->setWordWrap(true);
    textosCol->addWidget(_etiqueta);
    textosCol->addWidget(_titulo);
    textosCol->addWidget(_texto);
    // The texts scroll when the card is capped at the window's height; the buttons below stay in
    // view.
    _textos = new QScrollArea;
    _textos->setWidgetResizable(true);
    _textos->setFrameShape(QFrame::NoFrame);
    _textos->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _textos->setWidget(textosBox);
    col->addWidget(_textos, 1);

    _omitir = makeButton(QStringLiteral("Omitir tutorial"), ButtonVariant::Text);
    _omitir->setObjectName(QStringLiteral("omitirTutorial"));
    // _terminar only runs the callback; the overlay stays until setPasos receives none.
    connect(_omitir, &QPushButton::clicked, this, [this] { _terminar(); });
    _atras = new QToolButton;
    _atras->setObjectName(QStringLiteral("atrasTutorial"));
    _atras->setIcon(glyphIcon(Glyph::arrowBack));
    _atras->setToolTip(QStringLiteral("Atrás"));
    _atras->setAccessibleName(QStringLiteral("Atrás"));
    connect(_atras, &QToolButton::clicked, this, [this] {
        if (_indice > 0)
            _entrar(_indice - 1);
    });
    _primario = makeButton(QString(), ButtonVariant::Filled);
    _primario->setObjectName(QStringLiteral("siguienteTutorial"));
    connect(_primario, &QPushButton::clicked, this, [this] { _siguiente(); });

    auto* botones = new QWidget;
    botones->setObjectName(QStringLiteral("botonesTutorial"));
    auto* grid = new QGridLayout(botones);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(Space::s);
    grid->setVerticalSpacing(0);
    auto* grupo = new QWidget;
    auto* fila = new QHBoxLayout(grupo);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(Space::xs);
    fila->addWidget(_atras);
    fila->addWidget(_primario);
    // The skip button takes column 0 and the back/next group column 1. _colocar may move the group
    // to a second row.
    grid->addWidget(_omitir, 0, 0, Qt::AlignLeft);
    grid->addWidget(grupo, 0, 1, Qt::AlignRight);
    col->addWidget(botones);

    connect(&Theme::instance(), &Theme::changed, this, [this] {
        _tarjeta->update();
        // The layer's snapshot holds the old colours, so it is rebuilt.
        if (_pasos)
            _prepararCapa();
        update();
    });
}

TutorialHost::~TutorialHost() {
    // Removes the application-wide filter and the focus connection, which would otherwise still
    // point at this host.
    _vigilar(false);
}

void TutorialHost::_vigilar(bool activo) {
    if (activo) {
        // The filter is installed on the whole application so shortcut events from anywhere reach
        // eventFilter.
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* ahora) {
            // Focus that lands on the page (a screen may set it; a click cannot) goes back to the
            // card, once Qt has finished moving it.
            if (_pasos && dentroDe(ahora, _pagina) && !dentroDe(ahora, this))
                QTimer::singleShot(0, this, [this] {
                    if (_pasos && !dentroDe(QApplication::focusWidget(), this))
                        _primario->setFocus(Qt::OtherFocusReason);
                });
        });
    } else {
        qApp->removeEventFilter(this);
        // A null slot drops every focusChanged connection to this host.
        disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    }
}

// Step 0 is an introduction and is not counted: with n = 4, steps 1 to 3 read "Paso 1 de 3" to
// "Paso 3 de 3".
QString TutorialHost::etiquetaPaso(int i, int n) {
    if (i == 0)
        return QStringLiteral("Primeros pasos");
    return QStringLiteral("Paso %1 de %2").arg(i).arg(n - 1);
}

void TutorialHost::setPasos(std::optional<std::vector<PasoTutorial>> pasos) {
    // Computed before an empty vector is turned into none, so empty steps given to a tour that is
    // not running take the ending path and do nothing else.
    const bool empezar = !_pasos && pasos;
    if (pasos && pasos->empty())
        pasos.reset();
    _pasos = std::move(pasos);
    if (!_pasos) {
        // Ending stops both timers, clears the hole and hides everything, so a later start
        // restarts the clock.
        _medicion->stop();
        _cuadro->stop();
        _hueco.reset();
        _capa->hide();
        _vigilar(false);
        hide();
        return;
    }
    if (empezar) {
        _vigilar(true);
        _entrar(0);
    }
}

void TutorialHost::_entrar(int i) {
    // An out-of-range index is ignored.
    if (!_pasos || i < 0 || i >= static_cast<int>(_pasos->size()))
        return;
    if (!_cuadro->isActive()) {
        _reloj.start();
        _cuadro->start();
    }
    _indice = i;
    // The old hole is cleared so the card stays centred until the new target is measured.
    _hueco.reset();
    // A measurement scheduled for an earlier step is dropped: the timer starts again for this one.
    _medido = false;
    // Restarting the one-shot drops a measurement still pending for an earlier step.
    _medicion->start();

    const int n = static_cast<int>(_pasos->size());
    const PasoTutorial& paso = (*_pasos)[static_cast<std::size_t>(i)];
    _etiqueta->setText(etiquetaPaso(i, n));
    _titulo->setText(paso.titulo);
    _texto->setText(paso.texto);
    _atras->setVisible(i > 0);
    _primario->setText(i == 0       ? QStringLiteral("Empezar")
                       : i == n - 1 ? QStringLiteral("Terminar")
                                    : QStringLiteral("Siguiente"));
    if (_pagina)
        setGeometry(_pagina->rect());
    show();
    // Puts the host back above any of the page's children added since.
    raise();
    _colocar();
    _primario->setFocus();
    if (paso.alEntrar) {
        // The action may change the page, or even end the tour.
        QPointer<TutorialHost> self(this);
        // The callable is copied because the action may replace the steps and leave `paso`
        // dangling.
        auto accion = paso.alEntrar;
        accion();
        // If the action destroyed the host, nothing of it may be touched.
        if (!self)
            return;
    }
}

void TutorialHost::_medir(bool remedir) {
    if (!_pasos || !isVisible())
        return;
    const PasoTutorial& paso = (*_pasos)[static_cast<std::size_t>(_indice)];
    QWidget* w = paso.objetivo ? paso.objetivo() : nullptr;
    std::optional<QRectF> nuevo;
    // The target counts only if it is visible, non-empty and in the same top-level window. Its
    // origin is mapped through that window into host coordinates.
    if (w && w->isVisible() && !w->size().isEmpty() && w->window() == window())
        nuevo = QRectF(QPointF(mapFrom(window(), w->mapTo(window(), QPoint(0, 0)))), QSizeF(w->size()));
    // A target that disappears keeps its last hole until the next step.
    if (!nuevo) {
        // If the first measurement finds nothing, the card is centred with no hole; a failing
        // frame re-check leaves the last hole.
        if (!remedir) {
            _hueco.reset();
            _colocar();
        }
        return;
    }
    // An unchanged target returns here, so still frames skip re-placing the card and
    // re-photographing the page.
    if (_hueco && *_hueco == *nuevo)
        return;
    _hueco = nuevo;
    _colocar();
    update();
}

QRectF TutorialHost::rectTarjeta() const {
    return QRectF(_tarjeta->geometry());
}

void TutorialHost::_colocar() {
    const QSizeF area = size();
    const int w = static_cast<int>(g::anchoTarjeta(area.width()));
    if (w <= 0)
        return;
    // The buttons go under "Omitir tutorial" when one row cannot hold them.
    auto* grid = static_cast<QGridLayout*>(_omitir->parentWidget()->layout());
    QWidget* grupo = _primario->parentWidget();
    // Card width minus the column's 20 and 12 side margins: 380 gives 348.
    const int interior = w - 20 - 12;
    const bool estrecho = _omitir->sizeHint().width() + grupo->sizeHint().width() + Space::s > interior;
    // The group is removed and re-added in either case, so a widening card moves it back to the
    // first row.
    grid->removeWidget(grupo);
    if (estrecho)
        grid->addWidget(grupo, 1, 0, 1, 2, Qt::AlignRight);
    else
        grid->addWidget(grupo, 0, 1, Qt::AlignRight);

    // Placed by its real height; taller than the window allows, its texts scroll.
    const int maximo = std::max(0, static_cast<int>(area.height() - 2 * g::kMargen));
    QLayout* col = _tarjeta->layout();
    // Activating applies the grid change before the heights below are read.
    col->activate();
    QWidget* textosBox = _textos->widget();
    const int anchoTextos = interior - Space::s;
    const int altoTextos = textosBox->layout()->hasHeightForWidth()
                               ? textosBox->layout()->totalHeightForWidth(anchoTextos)
                               : textosBox->sizeHint().height();
    const int altoBotones = _omitir->parentWidget()->layout()->totalSizeHint().height();
    // The natural height is the 16 top margin, the texts, the spacing, the buttons and the 8
    // bottom margin. A 400-tall area caps it at maximo = 368.
    const int natural = 16 + altoTextos + Space::s + altoBotones + 8;
    const int alto = std::min(natural, maximo);
    std::optional<QRectF> h;
    if (_hueco)
        h = g::hueco(*_hueco);
    const QRectF r = g::tarjeta(area, h, alto);
    _tarjeta->setGeometry(r.toRect());
    _tarjeta->raise();
    // The layer's mask and the arrow's start depend on the card, so the layer is rebuilt after
    // every placement.
    _prepararCapa();
    update();
}

void TutorialHost::_prepararCapa() {
    auto* capa = static_cast<CapaPulso*>(_capa);
    // Without a hole there is no ring; without the layer, paintEvent draws the ring itself.
    if (!_hueco || !_pagina || !isVisible()) {
        capa->hide();
        return;
    }
    // The band that the ring and the arrow cover over a whole pulse.
    const QRectF h = g::hueco(*_hueco);
    // The ring at t = 1 is the largest one, grown 4 more px for its 3 px pen.
    QRectF banda = g::anillo(h, 1).adjusted(-4, -4, 4, 4);
    // The arrow is sampled at five pulse values, and each sample's box is grown 6 px for the 4 px
    // round-capped pen.
    for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const g::Flecha f = g::flecha(rectTarjeta(), h, t);
        QPolygonF puntos;
        puntos << f.inicio << f.control << f.fin << f.punta1 << f.punta2;
        banda |= puntos.boundingRect().adjusted(-6, -6, 6, 6);
    }
    // Clipped to the host; an empty band leaves the pulse to the host's paintEvent.
    const QRect geometria = banda.toAlignedRect() & rect();
    if (geometria.isEmpty()) {
        capa->hide();
        return;
    }
    // The hole stays the live page; the card lies above and needs nothing from below.
    QPainterPath agujero;
    agujero.addRoundedRect(h.adjusted(1, 1, -1, -1), kRadioHueco, kRadioHueco);
    QRegion mascara(geometria);
    // Cut out of the mask so the live target shows through the hole and is never repainted by the
    // pulse.
    mascara -= QRegion(agujero.toFillPolygon().toPolygon());
    mascara -= QRegion(_tarjeta->geometry());
    // setMask takes the region in the layer's own coordinates.
    mascara.translate(-geometria.topLeft());
    capa->setGeometry(geometria);
    capa->setMask(mascara);
    // The page is photographed here, on each rebuild, never per frame.
    capa->fotografiar(_pagina);
    capa->show();
    capa->stackUnder(_tarjeta);
    capa->update();
}

void TutorialHost::_terminar() {
    if (_alTerminar) {
        // Called through a copy, so setAlTerminar inside the callback cannot replace the function
        // while it runs.
        auto fin = _alTerminar;
        fin();
    }
}

void TutorialHost::_siguiente() {
    if (!_pasos)
        return;
    // The last step's button ends the tour instead of advancing.
    if (_indice + 1 < static_cast<int>(_pasos->size()))
        _entrar(_indice + 1);
    else
        _terminar();
}

double TutorialHost::_pulso() const {
    if (!Theme::animationsEnabled() || !_reloj.isValid())
        return 0;
    // A triangle wave with a 1800 ms period: an elapsed time of 1350 gives a phase of 1.5 and a
    // pulse of 0.5. With animations off the ring stays at 0.
    const double fase = static_cast<double>(_reloj.elapsed() % (2 * kPulsoMs)) / kPulsoMs;
    return fase <= 1 ? fase : 2 - fase;
}

bool TutorialHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _pagina && event->type() == QEvent::Resize) {
        setGeometry(_pagina->rect());
        if (_pasos) {
            // The page may raise its own floating widgets while it handles the resize.
            QTimer::singleShot(0, this, [this] {
                if (_pasos)
                    raise();
            });
            _colocar();
            if (_medido)
                _medir(true);
        }
    }
    // A child added to the page stacks above the host, so the host is raised again.
    if (watched == _pagina && event->type() == QEvent::ChildAdded && _pasos)
        raise();
    // The page's own shortcuts are part of the page: they wait while the tour shows.
    if (_pasos && event->type() == QEvent::Shortcut) {
        QWidget* duenoAtajo = nullptr;
        // A QShortcut belongs to its parent widget; a QAction belongs to any associated widget
        // inside the page and outside the host.
        if (auto* atajo = qobject_cast<QShortcut*>(watched))
            duenoAtajo = qobject_cast<QWidget*>(atajo->parent());
        else if (auto* accion = qobject_cast<QAction*>(watched))
            for (QObject* o : accion->associatedObjects())
                if (auto* w = qobject_cast<QWidget*>(o); w && dentroDe(w, _pagina) && !dentroDe(w, this))
                    duenoAtajo = w;
        // Consuming the event keeps the page's shortcut from firing; shortcuts of the card and of
        // other windows pass on.
        if (dentroDe(duenoAtajo, _pagina) && !dentroDe(duenoAtajo, this))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TutorialHost::paintEvent(QPaintEvent*) {
    if (!_pasos)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = _pulso();

    QPainterPath oscuro;
    // With the odd-even rule, the hole's rounded rectangle cuts out of the full-size rectangle.
    oscuro.setFillRule(Qt::OddEvenFill);
    oscuro.addRect(QRectF(rect()));
    std::optional<QRectF> h;
    if (_hueco) {
        h = g::hueco(*_hueco);
        oscuro.addRoundedRect(*h, kRadioHueco, kRadioHueco);
    }
    QColor negro(Qt::black);
    negro.setAlphaF(static_cast<float>(kOscuridad));
    p.fillPath(oscuro, negro);
    // The ring and the arrow belong to the pulse layer; only when it has no room are they drawn here.
    if (!h || _capa->isVisible())
        return;
    pintarPulso(p, t);
}

// When called from CapaPulso the painter is already translated to host coordinates.
void TutorialHost::pintarPulso(QPainter& p, double t) const {
    if (!_hueco)
        return;
    const QRectF h = g::hueco(*_hueco);
    // The pulse layer paints over a picture of the page: it dims it as the host dims the page.
    if (_capa->isVisible()) {
        // The snapshot is undimmed, so the layer's area is dimmed again except for the hole.
        QPainterPath oscuro;
        oscuro.setFillRule(Qt::OddEvenFill);
        oscuro.addRect(QRectF(_capa->geometry()));
        oscuro.addRoundedRect(h, kRadioHueco, kRadioHueco);
        QColor negro(Qt::black);
        negro.setAlphaF(static_cast<float>(kOscuridad));
        p.fillPath(oscuro, negro);
    }

    const QRectF anillo = g::anillo(h, t);
    p.setBrush(Qt::NoBrush);
    // The ring fades from 0.9 to 0.5 opacity as it grows.
    p.setPen(QPen(ambar(0.9 - 0.4 * t), 3));
    // The corner radius grows with the ring's outset so the corners stay parallel to the hole's.
    const double radio = kRadioHueco + 3 * t + 2;
    p.drawRoundedRect(anillo, radio, radio);

    const g::Flecha f = g::flecha(rectTarjeta(), h, t);
    QPainterPath curva(f.inicio);
    curva.quadTo(f.control, f.fin);
    p.setPen(QPen(ambar(), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(curva);
    p.setPen(Qt::NoPen);
    p.setBrush(ambar());
    const QPointF punta[3] = {f.fin, f.punta1, f.punta2};
    p.drawPolygon(punta, 3);
}

// The page underneath cannot be used while the tour shows.
void TutorialHost::mousePressEvent(QMouseEvent* event) {
    // Accepting keeps the press from reaching the page; the host covers the hole too, so the
    // target cannot be clicked.
    event->accept();
}
void TutorialHost::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}
void TutorialHost::wheelEvent(QWheelEvent* event) {
    event->accept();
}

} // namespace tamarel
