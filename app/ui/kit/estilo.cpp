#include "ui/kit/estilo.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>
#include <algorithm>
#include <optional>

#include "ui/kit/theme.h"

namespace tamarel {

namespace {

constexpr qreal kAnillo = 2.0;
// The ring stands this far inside the control's edge, clear of its outline.
constexpr qreal kDentro = 2.0;

struct Esquinas {
    qreal arribaIzq = 0, arribaDer = 0, abajoDer = 0, abajoIzq = 0;
};

// The corners the theme's style sheet gives the control, or none for a control it leaves square.
std::optional<Esquinas> esquinasDe(const QWidget* w) {
    const auto* boton = qobject_cast<const QAbstractButton*>(w);
    if (!boton)
        return std::nullopt;
    const qreal media = std::min(w->width(), w->height()) / 2.0;
    auto todas = [media](qreal r) {
        r = std::min(r, media);
        return Esquinas{r, r, r, r};
    };
    if (qobject_cast<const QToolButton*>(w))
        return todas(20);
    const QString rol = w->property("kitRole").toString();
    if (rol == QLatin1String("chip"))
        return todas(8);
    if (rol == QLatin1String("segment")) {
        const QString borde = w->property("segmentEdge").toString();
        const qreal r = std::min<qreal>(20, media);
        if (borde == QLatin1String("first"))
            return Esquinas{r, 0, 0, r};
        if (borde == QLatin1String("last"))
            return Esquinas{0, r, r, 0};
        if (borde == QLatin1String("single"))
            return Esquinas{r, r, r, r};
        return Esquinas{};
    }
    if (w->property("variant").toString() == QLatin1String("field"))
        return todas(12);
    if (w->property("buttonSize").toString() == QLatin1String("large"))
        return todas(Size::buttonLarge / 2.0);
    if (!w->inherits("QPushButton"))
        return std::nullopt;
    return todas(20);
}

QPainterPath contorno(const QRectF& r, const Esquinas& e) {
    QPainterPath p;
    p.moveTo(r.left() + e.arribaIzq, r.top());
    p.lineTo(r.right() - e.arribaDer, r.top());
    p.arcTo(r.right() - 2 * e.arribaDer, r.top(), 2 * e.arribaDer, 2 * e.arribaDer, 90, -90);
    p.lineTo(r.right(), r.bottom() - e.abajoDer);
    p.arcTo(r.right() - 2 * e.abajoDer, r.bottom() - 2 * e.abajoDer, 2 * e.abajoDer, 2 * e.abajoDer, 0, -90);
    p.lineTo(r.left() + e.abajoIzq, r.bottom());
    p.arcTo(r.left(), r.bottom() - 2 * e.abajoIzq, 2 * e.abajoIzq, 2 * e.abajoIzq, 270, -90);
    p.lineTo(r.left(), r.top() + e.arribaIzq);
    p.arcTo(r.left(), r.top(), 2 * e.arribaIzq, 2 * e.arribaIzq, 180, -90);
    p.closeSubpath();
    return p;
}

// On a filled control the ring takes the colour of its content, elsewhere the primary colour.
QColor tintaAnillo(const QWidget* w) {
    const ColorRoles& c = Theme::colors();
    const QString variante = w->property("variant").toString();
    if (w->property("kitRole").isValid() || qobject_cast<const QToolButton*>(w))
        return c.primary;
    if (variante == QLatin1String("danger"))
        return c.onError;
    if (variante.isEmpty() || variante == QLatin1String("filled"))
        return c.onPrimary;
    return c.primary;
}

// The ring inside `r`, clear of the control's outline, with the control's corners shrunk by as much.
void pintarDentro(QPainter& painter, const QRectF& r, const Esquinas& esquinas, const QColor& tinta) {
    const qreal d = kDentro + kAnillo / 2;
    auto menos = [d](qreal radio) { return std::max<qreal>(0, radio - d); };
    const Esquinas dentro{menos(esquinas.arribaIzq), menos(esquinas.arribaDer), menos(esquinas.abajoDer),
                          menos(esquinas.abajoIzq)};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tinta, kAnillo));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(contorno(r.adjusted(d, d, -d, -d), dentro));
    painter.restore();
}

// Qt keeps a window's keyboard focus mark until the next Tab; a click must end it.
class OlvidaTeclado : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::MouseButtonPress && objeto->isWidgetType()) {
            QWidget* ventana = static_cast<QWidget*>(objeto)->window();
            if (ventana->testAttribute(Qt::WA_KeyboardFocusChange)) {
                ventana->setAttribute(Qt::WA_KeyboardFocusChange, false);
                if (QWidget* foco = QApplication::focusWidget())
                    foco->update();
            }
        }
        return false;
    }
};

// Enter presses the focused button, as it does on the desktops the program runs on; Qt leaves that
// to Space outside its own dialogs. The key is the button's alone: Enter in a text field, which
// passes the key on to the field's parents, presses nothing. A held key presses once.
class EnterPulsa : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() != QEvent::KeyPress)
            return false;
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        if ((tecla->key() != Qt::Key_Return && tecla->key() != Qt::Key_Enter) ||
            (tecla->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto* boton = qobject_cast<QAbstractButton*>(objeto);
        if (!boton || boton != QApplication::focusWidget() || !boton->isEnabled())
            return false;
        if (!tecla->isAutoRepeat())
            boton->click();
        return true;
    }
};

// The page follows the keyboard: a control that takes the focus from it (Tab, Shift+Tab, or the
// focus given back when a dialog closes) is scrolled into view in every scroll area around it,
// also when the focus comes from outside the page (the rail, the bar on top), where Qt's scroll
// area is not asked. A list shows its own current row (Lista).
class SigueElFoco : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() != QEvent::FocusIn || !objeto->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(objeto);
        if (!focoDelTeclado(w, static_cast<QFocusEvent*>(evento)->reason()) ||
            qobject_cast<QAbstractItemView*>(w))
            return false;
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p))
                area->ensureWidgetVisible(w, 0, Space::s);
        return false;
    }
};

} // namespace

bool focoDelTeclado(const QWidget* widget, Qt::FocusReason motivo) {
    return widget && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange) &&
           motivo != Qt::MouseFocusReason && motivo != Qt::PopupFocusReason &&
           motivo != Qt::ActiveWindowFocusReason;
}

bool anilloVisible(const QWidget* widget) {
    return widget && widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void pintarAnillo(QPainter& painter, const QWidget* widget, const QPainterPath& forma, const QColor& tinta) {
    if (!anilloVisible(widget))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tinta, kAnillo));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(forma);
    painter.restore();
}

void pintarAnilloDentro(QPainter& painter, const QWidget* widget, qreal radio) {
    if (!anilloVisible(widget))
        return;
    radio = std::min(radio, std::min(widget->width(), widget->height()) / 2.0);
    pintarDentro(painter, widget->rect(), Esquinas{radio, radio, radio, radio}, Theme::colors().primary);
}

EstiloKit::EstiloKit() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void EstiloKit::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    if (element != PE_FrameFocusRect) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    if (!(option->state & State_KeyboardFocusChange))
        return;
    const std::optional<Esquinas> esquinas = widget ? esquinasDe(widget) : std::nullopt;
    if (!esquinas) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    pintarDentro(*painter, widget->rect(), *esquinas, tintaAnillo(widget));
}

void EstiloKit::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element != CE_ToolButtonLabel || !qobject_cast<const QToolButton*>(widget))
        return;
    const State teclado = State_HasFocus | State_KeyboardFocusChange;
    if ((option->state & teclado) == teclado)
        if (const std::optional<Esquinas> esquinas = esquinasDe(widget))
            pintarDentro(*painter, widget->rect(), *esquinas, tintaAnillo(widget));
}

void EstiloKit::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (qobject_cast<QScrollArea*>(widget))
        widget->setFocusPolicy(Qt::NoFocus);
}

void instalarEstilo(QApplication& app) {
    app.setStyle(new EstiloKit);
    static QPointer<OlvidaTeclado> filtro;
    if (filtro && filtro->parent() == &app)
        return;
    filtro = new OlvidaTeclado(&app);
    app.installEventFilter(filtro);
    app.installEventFilter(new EnterPulsa(filtro));
    app.installEventFilter(new SigueElFoco(filtro));
}

} // namespace tamarel
