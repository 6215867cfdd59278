#include "ui/kit/menu.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <algorithm>

#include "ui/kit/format.h"
#include "ui/kit/theme.h"

namespace tamarel {

namespace {

constexpr char kPeligro[] = "kitPeligro";
// The side padding of an entry, as the theme's style sheet gives it.
constexpr int kMargenEntrada = 24;

QRect enGlobal(QWidget* widget, const QRect& r) {
    return {widget->mapToGlobal(r.topLeft()), r.size()};
}

QRect ventanaDe(QWidget* widget) {
    QWidget* ventana = widget->window();
    return enGlobal(ventana, ventana->rect());
}

// A combo box's list, sized for every row and placed inside the window, as it is shown.
void ajustarLista(QComboBox* combo, QWidget* contenedor) {
    QAbstractItemView* vista = combo->view();
    if (!vista || !vista->model())
        return;
    int filas = 0;
    for (int i = 0, n = combo->count(); i < n; ++i)
        filas += vista->sizeHintForRow(i);
    // Qt gives the list the box's own padding above and below and a frame, drawn in other colours
    // than the list's: the rows take the whole list, as a menu's entries do.
    if (auto* marco = qobject_cast<QFrame*>(contenedor))
        marco->setFrameShape(QFrame::NoFrame);
    if (QLayout* capa = contenedor->layout()) {
        for (int i = 0; i < capa->count(); ++i)
            if (QSpacerItem* hueco = capa->itemAt(i)->spacerItem())
                hueco->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        capa->invalidate();
        capa->activate();
    }
    // The room around the rows: the view's frame, and the box's frame and margins. Measured, not
    // read off the box, whose layout and viewport take their sizes only once the list is shown.
    const QSize marcoVista = vista->size() - vista->maximumViewportSize();
    QMargins alrededor = contenedor->contentsMargins();
    if (QLayout* capa = contenedor->layout())
        alrededor += capa->contentsMargins();
    const int extraAlto = std::max(0, marcoVista.height()) + alrededor.top() + alrededor.bottom();
    const int extraAncho = std::max(0, marcoVista.width()) + alrededor.left() + alrededor.right();
    const int ancho = std::max(combo->width(), vista->sizeHintForColumn(0) + extraAncho);
    const QRect lugar =
        lugarEmergente(QSize(ancho, filas + extraAlto), enGlobal(combo, combo->rect()), ventanaDe(combo));
    contenedor->setGeometry(lugar);
    // Qt masks the list to the shape it had before it was placed here, which would cut it.
    contenedor->clearMask();
    // The view takes its new height now, before Qt scrolls it to the current row; a list that
    // was scrolled while it was still short starts again at its first row.
    if (QLayout* capa = contenedor->layout())
        capa->activate();
    if (filas + extraAlto <= lugar.height())
        QTimer::singleShot(0, vista, [vista = QPointer<QAbstractItemView>(vista)] {
            if (vista)
                vista->scrollToTop();
        });
}

class Emergentes : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::Show && objeto->isWidgetType() &&
            objeto->inherits("QComboBoxPrivateContainer")) {
            auto* contenedor = static_cast<QWidget*>(objeto);
            if (auto* combo = qobject_cast<QComboBox*>(contenedor->parentWidget()))
                ajustarLista(combo, contenedor);
        }
        return false;
    }
};

} // namespace

QRect lugarEmergente(QSize tamano, const QRect& ancla, const QRect& ventana) {
    const QSize t = tamano.boundedTo(ventana.size());
    int x = ancla.left();
    if (x + t.width() > ventana.right() + 1)
        x = ancla.right() + 1 - t.width();
    x = std::clamp(x, ventana.left(), ventana.right() + 1 - t.width());
    int y = ancla.bottom() + 1;
    if (y + t.height() > ventana.bottom() + 1) {
        const int arriba = ancla.top() - t.height();
        y = arriba >= ventana.top() ? arriba : ventana.bottom() + 1 - t.height();
    }
    y = std::clamp(y, ventana.top(), ventana.bottom() + 1 - t.height());
    return {QPoint(x, y), t};
}

Menu::Menu(QWidget* parent) : QMenu(parent) {
    connect(this, &QMenu::triggered, this, [this](QAction* a) { emit elegida(a->data()); });
}

QAction* Menu::agregar(const QString& texto, const QVariant& valor, bool peligro) {
    QAction* a = addAction(acotarTexto(texto, kTextoEtiquetaMaximo));
    a->setData(valor);
    marcarPeligro(a, peligro);
    return a;
}

void Menu::marcarPeligro(QAction* accion, bool peligro) {
    accion->setProperty(kPeligro, peligro);
}

void Menu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    if (action && action->property(kPeligro).toBool()) {
        const QColor error = Theme::color(&ColorRoles::error);
        for (QPalette::ColorRole rol :
             {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText})
            option->palette.setColor(rol, error);
    }
}

void Menu::paintEvent(QPaintEvent* event) {
    QMenu::paintEvent(event);
    // The style sheet gives every entry the menu's one text colour whatever the option's palette
    // says, so the entries in the error colour are written again over the menu's own painting.
    const ColorRoles& c = Theme::colors();
    QPainter p(this);
    for (QAction* a : actions()) {
        if (!a->property(kPeligro).toBool() || !a->isVisible() || a->isSeparator())
            continue;
        const QRect r = actionGeometry(a);
        if (!event->rect().intersects(r))
            continue;
        QStyleOptionMenuItem opcion;
        initStyleOption(&opcion, a);
        p.fillRect(r, c.surfaceContainer);
        if (a == activeAction()) {
            QColor capa = c.onSurface;
            capa.setAlphaF(0.08f);
            p.fillRect(r, capa);
        }
        QColor tinta = c.error;
        if (!a->isEnabled())
            tinta.setAlphaF(0.38f);
        p.setPen(tinta);
        p.setFont(opcion.font);
        p.drawText(r.adjusted(kMargenEntrada, 0, -kMargenEntrada, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   a->text());
    }
}

void abrirMenu(QMenu* menu, QWidget* widget, const QRect& ancla) {
    const QRect ventana = ventanaDe(widget);
    menu->ensurePolished();
    // A menu taller than the window scrolls inside it.
    menu->setMaximumSize(ventana.size());
    const QRect lugar = lugarEmergente(menu->sizeHint(), enGlobal(widget, ancla), ventana);
    menu->popup(lugar.topLeft());
}

Menu* abrirElector(QWidget* widget, const QRect& ancla, const QVector<OpcionElector>& opciones,
                   const QVariant& actual, std::function<void(const QVariant&)> elegido) {
    auto* menu = new Menu(widget);
    menu->setObjectName(QStringLiteral("elector"));
    menu->setMinimumWidth(ancla.width());
    auto* grupo = new QActionGroup(menu);
    grupo->setExclusive(true);
    for (const OpcionElector& o : opciones) {
        QAction* a = menu->agregar(o.texto, o.valor);
        a->setCheckable(true);
        a->setChecked(o.valor == actual);
        grupo->addAction(a);
    }
    // The chosen entry is handed over before the deferred delete.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    QObject::connect(menu, &Menu::elegida, menu, [actual, elegido = std::move(elegido)](const QVariant& v) {
        if (v != actual && elegido)
            elegido(v);
    });
    abrirMenu(menu, widget, ancla);
    return menu;
}

void instalarEmergentes(QApplication& app) {
    static QPointer<Emergentes> filtro;
    if (filtro && filtro->parent() == &app)
        return;
    filtro = new Emergentes(&app);
    app.installEventFilter(filtro);
    // The sliding combo list is laid out and scrolled while hidden, before it is sized here.
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
}

} // namespace tamarel
