#include "ui/kit/widgets.h"

#include <QCache>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QScrollArea>
#include <QStyle>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>
#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "ui/kit/estilo.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/lineas_partidas.h"
#include "ui/kit/pagina_desplazable.h"

namespace tamarel {

namespace {

// A label that keeps what it measured. While a page is laid out its layouts ask a wrapped label for
// its size and its height at the same few widths again and again, and the label lays its text out
// (shapes it) anew for every answer: on a page of figures and notes most of the layout goes there.
// The answers are kept for the label's state and shared by every label in that state, so that a
// page opened again, or a label that many rows or pages show, is not laid out again. An answer
// holds while nothing it depends on changed.
//
// A text set later with setText is bounded here too, before it is first measured or painted: a
// label laid out with megabytes of text freezes the page, whichever screen set it.
class EtiquetaMedida : public QLabel {
public:
    explicit EtiquetaMedida(QWidget* parent) : QLabel(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        _acotar();
        const Partir partir = _vigente() ? _partir() : Partir::no;
        if (partir == Partir::propio) {
            _pintarPartido();
            return;
        }
        if (partir == Partir::documento)
            _partirDocumento();
        QLabel::paintEvent(event);
    }

public:
    QSize sizeHint() const override {
        return _guardado(&Medidas::tam, [this] {
            switch (_partir()) {
            case Partir::propio:
                return _medidaPartida(-1).expandedTo(minimumSizeHint());
            case Partir::documento:
                return _medidaDocumento().expandedTo(minimumSizeHint());
            case Partir::no:
                break;
            }
            return QLabel::sizeHint();
        });
    }
    QSize minimumSizeHint() const override {
        return _guardado(&Medidas::minimo, [this] {
            if (_partir() == Partir::no)
                return QLabel::minimumSizeHint();
            // As narrow as the width kept for a word; on the height Qt gives one line.
            return QSize(_extraAncho() + _anchoPorPalabra(), QLabel::minimumSizeHint().height());
        });
    }
    int heightForWidth(int ancho) const override {
        _acotar();
        if (!_vigente())
            return QLabel::heightForWidth(ancho);
        for (const auto& [a, alto] : _medidas->alturas)
            if (a == ancho)
                return alto;
        int alto = 0;
        switch (_partir()) {
        case Partir::propio:
            alto = _medidaPartida(ancho).height();
            break;
        case Partir::documento:
            _partirDocumento();
            [[fallthrough]];
        case Partir::no:
            alto = QLabel::heightForWidth(ancho);
            break;
        }
        _medidas->alturas[_medidas->siguiente] = {ancho, alto};
        _medidas->siguiente = (_medidas->siguiente + 1) % static_cast<int>(_medidas->alturas.size());
        return alto;
    }

private:
    // Everything a plain text label's measure depends on.
    struct Forma {
        QString texto;
        QFont fuente;
        QMargins margenes;
        int alineado = 0, sangria = 0, margen = 0, marco = 0, formato = 0, interaccion = 0;
        int anchoMaximo = 0, politica = 0;
        QSize minimo;
        bool envuelve = false;
        bool operator==(const Forma& o) const {
            return texto == o.texto && fuente == o.fuente && margenes == o.margenes &&
                   alineado == o.alineado && sangria == o.sangria && margen == o.margen && marco == o.marco &&
                   formato == o.formato && interaccion == o.interaccion && anchoMaximo == o.anchoMaximo &&
                   politica == o.politica && minimo == o.minimo && envuelve == o.envuelve;
        }
        friend size_t qHash(const Forma& f, size_t semilla = 0) {
            return qHashMulti(semilla, f.texto, f.fuente, f.margenes.left(), f.margenes.top(),
                              f.margenes.right(), f.margenes.bottom(), f.alineado, f.sangria, f.margen,
                              f.marco, f.formato, f.interaccion, f.anchoMaximo, f.politica, f.minimo.width(),
                              f.minimo.height(), f.envuelve);
        }
    };

    // How a wrapped label breaks a word wider than the width kept for one (lineas_partidas.h): a
    // plain label lays out and paints its own lines; a selectable one keeps Qt's document, with
    // its selection and copy of the whole text, and only the document's wrapping changes.
    enum class Partir { no, propio, documento };

    // What the labels in one state measured; invalid sizes and widths of -2 are not measured yet.
    struct Medidas {
        std::optional<Partir> partir;
        QSize tam, minimo;
        std::array<std::pair<int, int>, 8> alturas{
            {{-2, 0}, {-2, 0}, {-2, 0}, {-2, 0}, {-2, 0}, {-2, 0}, {-2, 0}, {-2, 0}}};
        int siguiente = 0;
    };

    // Bounded: the states of the labels shown lately. A label holds on to its own state's answers.
    static std::shared_ptr<Medidas> _compartidas(const Forma& forma) {
        static QCache<Forma, std::shared_ptr<Medidas>> guardadas(1024);
        if (std::shared_ptr<Medidas>* hechas = guardadas.object(forma))
            return *hechas;
        auto nuevas = std::make_shared<Medidas>();
        guardadas.insert(forma, new std::shared_ptr<Medidas>(nuevas));
        return nuevas;
    }

    void _acotar() const {
        if (text().size() > kTextoEtiquetaMaximo)
            const_cast<EtiquetaMedida*>(this)->setText(acotarTexto(text(), kTextoEtiquetaMaximo));
    }

    template <typename Medir> QSize _guardado(QSize Medidas::*guardado, Medir medir) const {
        _acotar();
        if (!_vigente())
            return medir();
        QSize& s = (*_medidas).*guardado;
        if (!s.isValid())
            s = medir();
        return s;
    }

    // Whether the kept answers may be used, after taking those of the label's new state if it
    // changed. A picture or a movie is measured by the label each time.
    bool _vigente() const {
        if (!pixmap().isNull() || movie() || !picture().isNull())
            return false;
        Forma ahora{text(),
                    font(),
                    contentsMargins(),
                    static_cast<int>(alignment()),
                    indent(),
                    margin(),
                    frameWidth(),
                    static_cast<int>(textFormat()),
                    static_cast<int>(textInteractionFlags()),
                    maximumWidth(),
                    static_cast<int>(sizePolicy().horizontalPolicy()) << 8 |
                        static_cast<int>(sizePolicy().verticalPolicy()),
                    minimumSize(),
                    wordWrap()};
        if (!_medidas || !(ahora == _forma)) {
            _medidas = _compartidas(ahora);
            _forma = std::move(ahora);
        }
        return true;
    }

    // Margins around the text, as Qt adds them to a label's measure.
    int _extraAncho() const {
        const QMargins m = contentsMargins();
        return 2 * margin() + m.left() + m.right();
    }
    int _extraAlto() const {
        const QMargins m = contentsMargins();
        return 2 * margin() + m.top() + m.bottom();
    }
    int _anchoPorPalabra() const { return anchoPorPalabra(font()); }

    // Only once the kept answers hold (`_vigente`).
    Partir _partir() const {
        if (!_medidas->partir) {
            Partir p = Partir::no;
            // An indent or a frame Qt would add to the measure, and rich text, stay Qt's alone.
            if (wordWrap() && textFormat() == Qt::PlainText && indent() <= 0 && frameWidth() == 0 &&
                partePalabras(font(), text())) {
                const bool selectable =
                    textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
                p = selectable ? Partir::documento : Partir::propio;
            }
            _medidas->partir = p;
        }
        return *_medidas->partir;
    }

    // The label's measure as Qt takes it (at a width, or at the label's own choice of width, -1),
    // of its own lines.
    QSize _medidaPartida(int ancho) const {
        const QFontMetrics fm = fontMetrics();
        const bool probar = ancho < 0;
        int w = probar ? std::min(fm.averageCharWidth() * 80, maximumWidth()) : ancho;
        w = std::max(0, w - _extraAncho());
        auto en = [this](int a) { return medidaPartida(font(), text(), a); };
        QSize r = en(w);
        if (probar && r.height() < 4 * fm.lineSpacing() && r.width() > w / 2)
            r = en(w / 2);
        if (probar && r.height() < 2 * fm.lineSpacing() && r.width() > w / 4)
            r = en(w / 4);
        return (r + QSize(_extraAncho(), _extraAlto())).expandedTo(minimumSize());
    }

    // A selectable label's choice of width: its text on one line, up to the width Qt tries first,
    // at the height its document takes there.
    QSize _medidaDocumento() const {
        _partirDocumento();
        const QFontMetrics fm = fontMetrics();
        const int linea = fm.boundingRect(0, 0, QWIDGETSIZE_MAX, 2000, 0, text()).width() + _extraAncho();
        const int ancho = std::min({linea, fm.averageCharWidth() * 80, maximumWidth()});
        return QSize(ancho, QLabel::heightForWidth(ancho)).expandedTo(minimumSize());
    }

    void _pintarPartido() {
        QPainter p(this);
        drawFrame(&p);
        QPalette paleta = palette();
        paleta.setCurrentColorGroup(isEnabled() ? QPalette::Active : QPalette::Disabled);
        p.setPen(paleta.color(foregroundRole()));
        pintarPartido(p, contentsRect().adjusted(margin(), margin(), -margin(), -margin()), font(), text(),
                      QStyle::visualAlignment(layoutDirection(), alignment()));
    }

    // Qt sets its document's wrapping again each time it lays the text out anew; it is laid out
    // first, then told to break a word that does not fit.
    void _partirDocumento() const {
        (void)QLabel::heightForWidth(std::max(1, width()));
        auto* documento = findChild<QTextDocument*>();
        if (!documento)
            return;
        QTextOption opcion = documento->defaultTextOption();
        if (opcion.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere)
            return;
        opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        documento->setDefaultTextOption(opcion);
    }

    mutable Forma _forma;
    mutable std::shared_ptr<Medidas> _medidas;
};

const char* variantName(ButtonVariant v) {
    switch (v) {
    case ButtonVariant::Filled:
        return "filled";
    case ButtonVariant::Tonal:
        return "tonal";
    case ButtonVariant::Outlined:
        return "outlined";
    case ButtonVariant::Text:
        return "text";
    case ButtonVariant::Danger:
        return "danger";
    }
    return "filled";
}

Role contentRole(ButtonVariant v) {
    switch (v) {
    case ButtonVariant::Filled:
        return &ColorRoles::onPrimary;
    case ButtonVariant::Tonal:
        return &ColorRoles::onSecondaryContainer;
    case ButtonVariant::Danger:
        return &ColorRoles::onError;
    case ButtonVariant::Outlined:
    case ButtonVariant::Text:
        break;
    }
    return &ColorRoles::primary;
}

} // namespace

QPushButton* makeButton(const QString& text, ButtonVariant variant, QWidget* parent) {
    auto* b = new QPushButton(acotarTexto(text, kTextoEtiquetaMaximo), parent);
    b->setProperty("variant", QString::fromLatin1(variantName(variant)));
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(Size::button);
    return b;
}

void setButtonSize(QPushButton* button, ButtonSize size) {
    const bool large = size == ButtonSize::Large;
    button->setProperty("buttonSize", large ? QStringLiteral("large") : QStringLiteral("regular"));
    button->setMinimumHeight(large ? Size::buttonLarge : Size::button);
    button->style()->unpolish(button);
    button->style()->polish(button);
}

QPushButton* makeButton(char16_t glyph, const QString& text, ButtonVariant variant, QWidget* parent) {
    QPushButton* b = makeButton(text, variant, parent);
    b->setIcon(glyphIcon(glyph, contentRole(variant)));
    b->setIconSize({18, 18});
    return b;
}

QLabel* makeLabel(const QString& text, TextStyle style, Tone tone, QWidget* parent) {
    auto* l = new EtiquetaMedida(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(acotarTexto(text, kTextoEtiquetaMaximo));
    setTextStyle(l, style);
    if (tone != Tone::Normal)
        setTone(l, tone);
    return l;
}

void setPlainToolTip(QWidget* widget, const QString& textoEntero) {
    const QString text = acotarTexto(textoEntero, kTextoEtiquetaMaximo);
    // Tool tips guess the format. Text that cannot pass for markup shows as plain text, on one line;
    // text that could goes as escaped rich text, which can only show as itself. Rich text would wrap
    // into a narrow column, so it keeps its own line breaks only.
    if (text.isEmpty() || !Qt::mightBeRichText(text)) {
        widget->setToolTip(text);
        return;
    }
    widget->setToolTip(QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() +
                       QStringLiteral("</p>"));
}

QFrame* makeDivider(QWidget* parent) {
    auto* d = new QFrame(parent);
    d->setProperty("kitRole", QStringLiteral("divider"));
    d->setFixedHeight(1);
    d->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return d;
}

QVBoxLayout* makeColumn(QWidget* owner, int spacing) {
    auto* c = new QVBoxLayout(owner);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(spacing);
    return c;
}

QHBoxLayout* makeRow(int spacing) {
    auto* r = new QHBoxLayout;
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(spacing);
    return r;
}

Scroll makeScroll(QWidget* parent, int spacing) {
    auto* area = new PaginaDesplazable(parent);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("scrollContent"));
    QVBoxLayout* column = makeColumn(content, spacing);
    area->setWidget(content);
    return {area, column};
}

SombraGuardada::SombraGuardada(QObject* parent) : QGraphicsDropShadowEffect(parent) {
    auto olvidar = [this] { _fuente = QImage(); };
    connect(this, &QGraphicsDropShadowEffect::offsetChanged, this, olvidar);
    connect(this, &QGraphicsDropShadowEffect::blurRadiusChanged, this, olvidar);
    connect(this, &QGraphicsDropShadowEffect::colorChanged, this, olvidar);
}

void SombraGuardada::draw(QPainter* painter) {
    QPoint origen;
    const QPixmap fuente = sourcePixmap(Qt::DeviceCoordinates, &origen, PadToEffectiveBoundingRect);
    if (fuente.isNull())
        return;
    QImage imagen = fuente.toImage();
    if (_fuente.isNull() || imagen != _fuente) {
        const qreal dpr = fuente.devicePixelRatio();
        // The shadow reaches past the padded picture by its offset.
        _margen = QPoint(qCeil(qAbs(offset().x())) + 1, qCeil(qAbs(offset().y())) + 1);
        const QSize tamano = (QSizeF(fuente.size()) / dpr).toSize() + QSize(2 * _margen.x(), 2 * _margen.y());
        QImage salida((QSizeF(tamano) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        salida.setDevicePixelRatio(dpr);
        salida.fill(Qt::transparent);
        QPainter p(&salida);
        // The plain effect paints at the widget's place on the device, without a world transform:
        // the window takes that place to this picture's margin.
        const QRect lienzo(QPoint(0, 0), tamano);
        p.setWindow(lienzo.translated(origen - _margen));
        p.setViewport(lienzo);
        QGraphicsDropShadowEffect::draw(&p);
        p.end();
        _fuente = std::move(imagen);
        _salida = std::move(salida);
    }
    const QTransform antes = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(origen - _margen, _salida);
    painter->setWorldTransform(antes);
}

Card::Card(Variant variant, QWidget* parent) : QFrame(parent) {
    setProperty("kitRole", QStringLiteral("card"));
    if (variant == Variant::Filled)
        setProperty("variant", QStringLiteral("filled"));
    else if (variant == Variant::Outlined)
        setProperty("variant", QStringLiteral("outlined"));
    _content = new QVBoxLayout(this);
    _content->setContentsMargins(Space::l, Space::l, Space::l, Space::l);
    _content->setSpacing(Space::s);
}

ListRow::ListRow(const QString& title, const QString& subtitle, QWidget* parent) : QFrame(parent) {
    setProperty("kitRole", QStringLiteral("listRow"));
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(kSangria, Space::s, kSangria, Space::s);
    _row->setSpacing(Space::l);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = makeLabel(title, TextStyle::BodyLarge);
    _title->setObjectName(QStringLiteral("rowTitle"));
    _subtitle = makeLabel(subtitle, TextStyle::BodyMedium, Tone::Muted);
    _subtitle->setObjectName(QStringLiteral("rowSubtitle"));
    _subtitle->setWordWrap(true);
    _subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    _row->addLayout(texts, 1);
    setMinimumHeight(56);
}

void ListRow::setLeading(char16_t glyph, Role role) {
    if (!_leading) {
        _leading = new IconView(glyph, 24, role, this);
        _row->insertWidget(0, _leading);
    }
    _leading->setGlyph(glyph);
    _leading->setRole(role);
}

void ListRow::setLeadingEnCirculo(char16_t glyph, Role role, Role fondo) {
    setLeading(glyph, role);
    _leading->setCirculo(fondo);
}

void ListRow::setTrailingText(const QString& text, Tone tone) {
    if (!_trailingText) {
        _trailingText = makeLabel(text, TextStyle::LabelLarge, tone, this);
        _trailingText->setObjectName(QStringLiteral("rowTrailing"));
        _row->addWidget(_trailingText);
    }
    _trailingText->setText(acotarTexto(text, kTextoEtiquetaMaximo));
    setTone(_trailingText, tone);
}

void ListRow::setTrailing(QWidget* widget) {
    _row->addWidget(widget);
}

void ListRow::setSubtitle(const QString& subtitle) {
    _subtitle->setText(acotarTexto(subtitle, kTextoEtiquetaMaximo));
    _subtitle->setVisible(!subtitle.isEmpty());
}

void ListRow::setClickable(bool clickable) {
    _clickable = clickable;
    // Only a row that acts lights up under the pointer.
    setProperty("clickable", clickable);
    style()->unpolish(this);
    style()->polish(this);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
}

void ListRow::mouseReleaseEvent(QMouseEvent* event) {
    if (_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

namespace {
// A list row's corners, as the style sheet rounds them.
constexpr qreal kRadioFila = 12;
} // namespace

void ListRow::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (_clickable) {
        QPainter p(this);
        pintarAnilloDentro(p, this, kRadioFila);
    }
}

void ListRow::keyPressEvent(QKeyEvent* event) {
    // Like a button of the kit: Space or Enter.
    const int k = event->key();
    if (_clickable && (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        emit clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

Desplegable::Desplegable(QWidget* parent) : QComboBox(parent) {
    // Entries come from the server (routes, collectors): each is bounded as it is put in or changed,
    // and the chosen one keeps its value.
    const auto acotar = [this](int desde, int hasta) {
        for (int i = desde; i <= hasta; ++i)
            if (const QString t = itemText(i); t.size() > kTextoEtiquetaMaximo)
                setItemText(i, acotarTexto(t, kTextoEtiquetaMaximo));
    };
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [acotar](const QModelIndex&, int desde, int hasta) { acotar(desde, hasta); });
    connect(
        model(), &QAbstractItemModel::dataChanged, this,
        [acotar](const QModelIndex& desde, const QModelIndex& hasta) { acotar(desde.row(), hasta.row()); });
}

void Desplegable::changeEvent(QEvent* event) {
    // The font the box is first styled with reaches the popup when the popup is made. The popup's
    // frame is the box's only child frame, so without one there is no popup yet.
    if (event->type() == QEvent::FontChange && !testAttribute(Qt::WA_WState_Polished) &&
        !findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly)) {
        _fuentePendiente = true;
        QWidget::changeEvent(event);
        return;
    }
    QComboBox::changeEvent(event);
}

void Desplegable::showPopup() {
    if (std::exchange(_fuentePendiente, false)) {
        QEvent cambio(QEvent::FontChange);
        QComboBox::changeEvent(&cambio);
    }
    QComboBox::showPopup();
}

void Desplegable::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QStyleOptionComboBox opcion;
    initStyleOption(&opcion);
    const QRect flecha =
        style()->subControlRect(QStyle::CC_ComboBox, &opcion, QStyle::SC_ComboBoxArrow, this);
    QPainter p(this);
    p.setFont(Theme::iconFont(20));
    p.setPen(tintaFlecha());
    p.drawText(flecha, Qt::AlignCenter, QString(QChar(Glyph::expandMore)));
}

QColor Desplegable::tintaFlecha() const {
    if (isEnabled())
        return Theme::color(hasFocus() ? &ColorRoles::primary : &ColorRoles::onSurfaceVariant);
    QColor tinta = Theme::color(&ColorRoles::onSurface);
    tinta.setAlphaF(0.38f);
    return tinta;
}

QSize Desplegable::sizeHint() const {
    ensurePolished();
    return QComboBox::sizeHint();
}

QSize Desplegable::minimumSizeHint() const {
    ensurePolished();
    return QComboBox::minimumSizeHint();
}

Chip::Chip(const QString& text, QWidget* parent)
    : QPushButton(acotarTexto(text, kTextoEtiquetaMaximo), parent) {
    setProperty("kitRole", QStringLiteral("chip"));
    setCheckable(true);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
}

SegmentedChoice::SegmentedChoice(QWidget* parent) : QWidget(parent) {
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(0);
}

void SegmentedChoice::addOption(const QVariant& value, const QString& text, char16_t glyph) {
    auto* b = new QPushButton(acotarTexto(text, kTextoEtiquetaMaximo), this);
    b->setProperty("kitRole", QStringLiteral("segment"));
    b->setCheckable(true);
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (glyph) {
        b->setIcon(glyphIcon(glyph, &ColorRoles::onSurface));
        b->setIconSize({18, 18});
    }
    connect(b, &QPushButton::clicked, this, [this, value] {
        const bool changed = value != _selected;
        setSelected(value);
        if (changed)
            emit chosen(value);
    });
    _options.append({value, b});
    _row->addWidget(b);
    if (_options.size() == 1)
        _selected = value;
    restyleEdges();
    setSelected(_selected);
}

void SegmentedChoice::setSelected(const QVariant& value) {
    _selected = value;
    for (auto& [v, b] : _options)
        b->setChecked(v == value);
}

QVariant SegmentedChoice::selected() const {
    return _selected;
}

QPushButton* SegmentedChoice::button(const QVariant& value) const {
    for (const auto& [v, b] : _options)
        if (v == value)
            return b;
    return nullptr;
}

void SegmentedChoice::restyleEdges() {
    for (int i = 0; i < _options.size(); ++i) {
        QPushButton* b = _options[i].second;
        const char* edge = _options.size() == 1       ? "single"
                           : i == 0                   ? "first"
                           : i == _options.size() - 1 ? "last"
                                                      : "middle";
        b->setProperty("segmentEdge", QString::fromLatin1(edge));
        b->style()->unpolish(b);
        b->style()->polish(b);
    }
}

Switch::Switch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Switch::sizeHint() const {
    return {52, 32};
}

void Switch::paintEvent(QPaintEvent*) {
    const ColorRoles& c = Theme::colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal r = track.height() / 2;
    const bool on = isChecked();
    QColor trackFill = on ? c.primary : c.surfaceContainerHighest;
    QColor thumb = on ? c.onPrimary : c.outline;
    QColor border = on ? c.primary : c.outline;
    if (!isEnabled()) {
        trackFill.setAlphaF(on ? 0.12f : 0.12f);
        thumb.setAlphaF(0.38f);
        border.setAlphaF(0.12f);
    }
    p.setPen(QPen(border, 2));
    p.setBrush(trackFill);
    p.drawRoundedRect(track, r, r);
    const qreal d = on ? 24 : 16;
    const qreal cx = on ? track.right() - r : track.left() + r;
    p.setPen(Qt::NoPen);
    p.setBrush(thumb);
    p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
    QPainterPath pista;
    pista.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), r, r);
    pintarAnillo(p, this, pista, c.primary);
}

Badge::Badge(const QString& text, bool neutral, QWidget* parent) : QLabel(parent) {
    setProperty("kitRole", QStringLiteral("badge"));
    if (neutral)
        setProperty("variant", QStringLiteral("neutral"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setFixedHeight(16);
    setMinimumWidth(16);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(text);
    setVisible(!text.isEmpty());
}

void Badge::setCount(int count) {
    setText(count > 999 ? QStringLiteral("999+") : QString::number(count));
    setVisible(count > 0);
}

IndicadorAnimado::IndicadorAnimado(int pasos, int inicial, QWidget* parent)
    : QWidget(parent), _pasos(pasos), _paso(inicial), _timer(new QTimer(this)) {
    _timer->setInterval(16);
    connect(_timer, &QTimer::timeout, this, [this] {
        _paso = (_paso + 1) % _pasos;
        update();
    });
}

void IndicadorAnimado::showEvent(QShowEvent* event) {
    if (Theme::animationsEnabled())
        _timer->start();
    QWidget::showEvent(event);
}

void IndicadorAnimado::hideEvent(QHideEvent* event) {
    _timer->stop();
    QWidget::hideEvent(event);
}

namespace {
// The arc turns a full circle in this many steps of the timer.
constexpr int kPasosGiro = 60;
// One run of the bar along the track, in steps of the timer.
constexpr int kPasosBarra = 90;
} // namespace

Spinner::Spinner(int size, QWidget* parent) : IndicadorAnimado(kPasosGiro, 0, parent), _size(size) {
    setObjectName(QStringLiteral("spinner"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Spinner::sizeHint() const {
    return {_size, _size};
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax<qreal>(3, _size / 10.0);
    const qreal side = qMin(width(), height()) - stroke;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    QColor track = Theme::colors().secondaryContainer;
    p.setPen(QPen(track, stroke, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(box);
    p.setPen(QPen(Theme::colors().primary, stroke, Qt::SolidLine, Qt::RoundCap));
    const int angulo = paso() * 360 / kPasosGiro;
    p.drawArc(box, -angulo * 16, 270 * 16);
}

// Still, the bar stands in the track's first half.
BarraProgreso::BarraProgreso(QWidget* parent) : IndicadorAnimado(kPasosBarra, kPasosBarra / 3, parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kAlto);
    setAccessibleName(QStringLiteral("Cargando"));
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize BarraProgreso::sizeHint() const {
    return {Size::button * 4, kAlto};
}

void BarraProgreso::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal radio = height() / 2.0;
    QPainterPath pista;
    pista.addRoundedRect(QRectF(rect()), radio, radio);
    p.fillPath(pista, Theme::colors().secondaryContainer);
    // A bar a third of the track wide runs from past the left edge to past the right one.
    const qreal ancho = width() / 3.0;
    const qreal x = -ancho + (width() + ancho) * paso() / kPasosBarra;
    const QRectF barra = QRectF(x, 0, ancho, height()).intersected(QRectF(rect()));
    if (barra.isEmpty())
        return;
    QPainterPath forma;
    forma.addRoundedRect(barra, radio, radio);
    p.fillPath(forma, Theme::colors().primary);
}

ExpandableSection::ExpandableSection(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* col = makeColumn(this, 0);
    _header = new QPushButton(this);
    _header->setObjectName(QStringLiteral("sectionHeader"));
    _header->setProperty("variant", QStringLiteral("text"));
    _header->setAutoDefault(false);
    _header->setCheckable(true);
    _header->setCursor(Qt::PointingHandCursor);
    auto* headerRow = new QHBoxLayout(_header);
    headerRow->setContentsMargins(Space::l, 0, Space::m, 0);
    QLabel* titleLabel = makeLabel(title, TextStyle::TitleSmall);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(titleLabel, 1);
    _arrow = new IconView(Glyph::expandMore, 24, &ColorRoles::onSurfaceVariant, _header);
    _arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(_arrow);
    _header->setMinimumHeight(48);
    col->addWidget(_header);
    _body = new QWidget(this);
    _content = makeColumn(_body, Space::s);
    _content->setContentsMargins(Space::l, Space::s, Space::l, Space::s);
    col->addWidget(_body);
    _body->setVisible(false);
    connect(_header, &QPushButton::toggled, this, [this](bool on) {
        _body->setVisible(on);
        _arrow->setGlyph(on ? Glyph::expandLess : Glyph::expandMore);
        emit toggled(on);
    });
}

void ExpandableSection::setExpanded(bool expanded) {
    _header->setChecked(expanded);
}
bool ExpandableSection::isExpanded() const {
    return _header->isChecked();
}

} // namespace tamarel
