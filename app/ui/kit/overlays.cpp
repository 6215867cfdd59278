#include "ui/kit/overlays.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <deque>

#include "ui/kit/format.h"
#include "ui/kit/lista.h"
#include "ui/kit/navigator.h"
#include "ui/kit/screen.h"
#include "ui/kit/text_field.h"

namespace tamarel {

namespace {

constexpr int kWindowMargin = Space::xl;
constexpr int kSheetMaxWidth = 640;
constexpr int kSnackMaxWidth = 560;

// The scrim that covers the window while a panel is open, and places the panel on it.
class OverlayLayer : public QWidget {
public:
    OverlayLayer(QWidget* window, ModalPanel* panel, bool sheet)
        : QWidget(window), _window(window), _panel(panel), _sheet(sheet) {
        setObjectName(QStringLiteral("overlayLayer"));
        setAttribute(Qt::WA_NoSystemBackground);
        // The focus to give back on closing. A panel that opens while another window of the program
        // is active (a file dialog just closed) gives it back to where this window had it.
        QWidget* antes = QApplication::focusWidget();
        _previousFocus = antes && antes->window() == window ? antes : window->focusWidget();
        panel->setParent(this);
        window->installEventFilter(this);
        panel->installEventFilter(this);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        escape->setContext(Qt::WidgetWithChildrenShortcut);
        connect(escape, &QShortcut::activated, this, [this] {
            if (_panel && _panel->dismissible())
                _panel->dismiss();
        });
        connect(panel, &ModalPanel::closed, this, [this] {
            hide();
            if (_previousFocus)
                _previousFocus->setFocus(Qt::OtherFocusReason);
            deleteLater();
        });
        connect(panel, &QObject::destroyed, this, &QObject::deleteLater);
        setGeometry(window->rect());
        show();
        raise();
        panel->show();
        place();
        // Once the panel's layouts have settled, size it again; from then on it keeps its place.
        QTimer::singleShot(0, this, [this] {
            place();
            _asentado = true;
            place();
        });
        QWidget* focus = panel->initialFocus();
        if (!focus) {
            panel->setFocus(Qt::OtherFocusReason);
        } else {
            focus->setFocus(Qt::OtherFocusReason);
        }
        // The keyboard stays inside the panel on top, so that Escape and Tab reach it, also when
        // the window gets its focus back from another one and gives it to the page under the scrim.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* ahora) {
            if (!ahora || !_panel || !isVisible() || ahora->window() != _window)
                return;
            if (isAncestorOf(ahora)) {
                _ultimoFoco = ahora;
                return;
            }
            if (!arriba())
                return;
            QWidget* destino = _ultimoFoco ? _ultimoFoco.data() : _panel->initialFocus();
            if (!destino || !destino->isVisible() || !destino->isEnabled())
                destino = _panel;
            destino->setFocus(Qt::OtherFocusReason);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _window && event->type() == QEvent::Resize) {
            setGeometry(_window->rect());
            _arriba.reset();
            place();
        } else if (watched == _panel && event->type() == QEvent::LayoutRequest) {
            QTimer::singleShot(0, this, [this] { place(); });
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor scrim = Theme::colors().scrim;
        scrim.setAlphaF(0.32f);
        p.fillRect(rect(), scrim);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (_panel && !_panel->geometry().contains(event->position().toPoint()) && _panel->dismissible())
            _panel->dismiss();
        event->accept();
    }

private:
    // Whether this is the topmost panel of its window.
    bool arriba() const {
        const QObjectList& hermanos = _window->children();
        for (auto it = hermanos.crbegin(); it != hermanos.crend(); ++it)
            if (auto* capa = dynamic_cast<OverlayLayer*>(*it); capa && capa->isVisible())
                return capa == this;
        return false;
    }

    void place() {
        if (!_panel)
            return;
        const QSize area = size();
        if (_sheet) {
            const int w = qMin(area.width(), kSheetMaxWidth);
            int h = _panel->hasHeightForWidth() ? _panel->heightForWidth(w) : _panel->sizeHint().height();
            h = qMin(qMax(h, _panel->minimumSizeHint().height()), area.height() * 9 / 10);
            _panel->setGeometry((area.width() - w) / 2, area.height() - h, w, h);
        } else {
            const QSize hint = _panel->sizeHint();
            const int w = qMin(hint.width(), area.width() - 2 * kWindowMargin);
            // A dialog's own size hint accounts for its content at its width; narrower, it wraps.
            const int alto =
                w < hint.width() && _panel->hasHeightForWidth() ? _panel->heightForWidth(w) : hint.height();
            const int h = qMin(alto, area.height() - 2 * kWindowMargin);
            int y = (area.height() - h) / 2;
            // Once shown, a dialog that grows or shrinks (an error line) keeps its top edge, and
            // moves up only as far as its new height needs.
            if (_arriba)
                y = qMax(kWindowMargin, qMin(*_arriba, area.height() - kWindowMargin - h));
            _panel->setGeometry((area.width() - w) / 2, y, w, h);
            if (_asentado)
                _arriba = y;
        }
    }

    QWidget* _window;
    QPointer<ModalPanel> _panel;
    bool _sheet;
    bool _asentado = false;
    std::optional<int> _arriba;
    QPointer<QWidget> _previousFocus;
    QPointer<QWidget> _ultimoFoco;
};

// The snack bars of one window: one at a time, each for four seconds, in the order asked.
class SnackHost : public QObject {
public:
    explicit SnackHost(QWidget* window) : QObject(window), _window(window) {
        setObjectName(QStringLiteral("snackHost"));
        _timer.setSingleShot(true);
        // A coarse timer may fire up to 5 % early; a snack bar stays its full four seconds.
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(kSnackMs);
        connect(&_timer, &QTimer::timeout, this, &SnackHost::next);
        window->installEventFilter(this);
    }

    static SnackHost* of(QWidget* window) {
        for (QObject* child : window->children())
            if (child->objectName() == QLatin1String("snackHost"))
                return static_cast<SnackHost*>(child);
        return new SnackHost(window);
    }

    void enqueue(const QString& text, bool error) {
        // The page on top can change under a snack bar (a sheet closes, a page opens).
        for (Navigator* nav : _window->findChildren<Navigator*>())
            connect(nav, &Navigator::pagesChanged, this, &SnackHost::place, Qt::UniqueConnection);
        _queue.push_back({text, error});
        if (!_current)
            next();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (watched == _window && t == QEvent::Resize)
            place();
        else if (watched == _window && t == QEvent::ChildAdded && _current)
            // A sheet may be opening under the bar: once it is placed, the bar moves above it.
            QTimer::singleShot(0, this, [this] {
                place();
                if (_current)
                    _current->raise();
            });
        else if (watched == _action &&
                 (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::Hide))
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    void next() {
        if (_current) {
            _current->hide();
            _current->deleteLater();
            _current = nullptr;
        }
        if (_queue.empty())
            return;
        const auto [text, error] = _queue.front();
        _queue.pop_front();
        auto* bar = new QFrame(_window);
        bar->setObjectName(QStringLiteral("snack"));
        bar->setProperty("kitRole", QStringLiteral("snack"));
        if (error)
            bar->setProperty("variant", QStringLiteral("error"));
        bar->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(Space::l, 14, Space::l, 14);
        auto* label = new QLabel(bar);
        label->setObjectName(QStringLiteral("snackText"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setText(text);
        row->addWidget(label);
        _current = bar;
        place();
        bar->show();
        bar->raise();
        _timer.start();
    }

    // What the bar stays above: an open bottom sheet, whose form it would cover, or else the
    // bottom action of the page on top of the window's navigator, while it is shown.
    QWidget* bottomAction() const {
        for (BottomSheet* sheet : _window->findChildren<BottomSheet*>())
            if (sheet->isVisibleTo(_window))
                return sheet;
        for (Navigator* nav : _window->findChildren<Navigator*>()) {
            if (!nav->isVisibleTo(_window))
                continue;
            Screen* top = nav->top();
            QWidget* action = top ? top->bottomAction() : nullptr;
            if (action && action->isVisibleTo(_window))
                return action;
        }
        return nullptr;
    }

    void place() {
        if (!_current)
            return;
        QWidget* action = bottomAction();
        if (action != _action) {
            if (_action)
                _action->removeEventFilter(this);
            _action = action;
            if (_action)
                _action->installEventFilter(this);
        }
        const int w = qMin(kSnackMaxWidth, _window->width() - 2 * Space::l);
        const int h =
            _current->heightForWidth(w) > 0 ? _current->heightForWidth(w) : _current->sizeHint().height();
        int bottom = _window->height() - Space::l;
        if (_action && _action->isVisibleTo(_window))
            bottom = qMin(bottom, _action->mapTo(_window, QPoint(0, 0)).y() - Space::s);
        _current->setGeometry((_window->width() - w) / 2, qMax(0, bottom - h), w, h);
    }

    QWidget* _window;
    QTimer _timer;
    QPointer<QFrame> _current;
    QPointer<QWidget> _action;
    std::deque<std::pair<QString, bool>> _queue;
};

QWidget* windowOf(QWidget* context) {
    if (context)
        return context->window();
    return navegadorKey ? navegadorKey->window() : nullptr;
}

} // namespace

ModalPanel::ModalPanel(QWidget* parent) : QFrame(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground);
}

ModalPanel::~ModalPanel() {
    _done->finish(std::nullopt);
}

void ModalPanel::accept(QVariant value) {
    close(std::move(value));
}
void ModalPanel::dismiss() {
    close(std::nullopt);
}

void ModalPanel::close(std::optional<QVariant> value) {
    if (_done->done())
        return;
    _done->finish(std::move(value));
    emit closed();
}

void ModalPanel::agregarCompuerta(QWidget* w) {
    _compuertas.append(w);
    w->setEnabled(camposValidos(this));
}

void ModalPanel::revisarCampos() {
    const bool validos = camposValidos(this);
    for (const QPointer<QWidget>& w : std::as_const(_compuertas))
        if (w)
            w->setEnabled(validos);
}

void ModalPanel::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // A field may have been filled, or hidden, before the panel was shown.
    revisarCampos();
}

bool ModalPanel::focusNextPrevChild(bool next) {
    QList<QWidget*> chain;
    for (QWidget* w : findChildren<QWidget*>())
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            chain.append(w);
    if (chain.isEmpty())
        return true;
    // Follow Qt's own focus order, but wrap around inside the panel.
    QWidget* current = QApplication::focusWidget();
    QWidget* w = current ? current : this;
    for (int guard = 0; guard < 1000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == current)
            break;
        if (chain.contains(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

Dialog::Dialog(const QString& title, QWidget* parent) : ModalPanel(parent) {
    setObjectName(QStringLiteral("dialog"));
    setProperty("kitRole", QStringLiteral("dialog"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(Space::xl, Space::xl, Space::xl, Space::xl);
    col->setSpacing(Space::l);
    QLabel* titleLabel = makeLabel(title, TextStyle::HeadlineSmall);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    titleLabel->setWordWrap(true);
    titleLabel->setVisible(!title.isEmpty());
    col->addWidget(titleLabel);

    _contentBox = new QWidget;
    _contentBox->setObjectName(QStringLiteral("scrollContent"));
    _content = makeColumn(_contentBox, Space::m);
    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(_contentBox);
    _contentBox->installEventFilter(this);
    _scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The dialog is as tall as its content (heightAt); a scroll area would otherwise ask for the
    // room of a scroll bar, taller than a one-line content, and push the actions out of the dialog.
    _scroll->setMinimumHeight(1);
    col->addWidget(_scroll, 1);

    _actions = new QHBoxLayout;
    _actions->setSpacing(Space::s);
    _actions->addStretch(1);
    col->addLayout(_actions);
}

void Dialog::setContentWidth(int width) {
    _width = width;
    updateGeometry();
}

void Dialog::setScrollable(bool scrollable) {
    _scrollable = scrollable;
    ajustarBarra();
}

bool Dialog::event(QEvent* event) {
    // After the window has placed the dialog again for its new content (a height it may not get).
    if (event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, [this] { ajustarBarra(); });
    return ModalPanel::event(event);
}

void Dialog::resizeEvent(QResizeEvent* event) {
    ModalPanel::resizeEvent(event);
    ajustarBarra();
}

void Dialog::ajustarBarra() {
    // A scroll bar only while the window keeps the dialog shorter than its content: one shown for
    // a moment, as the content grows before the dialog does, narrows the content, which then wraps
    // taller and keeps the bar.
    const bool corto = height() < heightForWidth(width());
    _scroll->setVerticalScrollBarPolicy(_scrollable && corto ? Qt::ScrollBarAsNeeded
                                                             : Qt::ScrollBarAlwaysOff);
}

QSize Dialog::sizeHint() const {
    const QMargins m = layout()->contentsMargins();
    return {_width + m.left() + m.right(), heightAt(_width)};
}

int Dialog::heightForWidth(int width) const {
    const QMargins m = layout()->contentsMargins();
    return heightAt(qMin(_width, width - m.left() - m.right()));
}

int Dialog::heightAt(int width) const {
    const QMargins m = layout()->contentsMargins();
    const int contentH = _contentBox->hasHeightForWidth() ? _contentBox->heightForWidth(width)
                                                          : _contentBox->sizeHint().height();
    int h = m.top() + m.bottom();
    int shown = 0;
    for (int i = 0; i < layout()->count(); ++i) {
        QLayoutItem* item = layout()->itemAt(i);
        const bool isScroll = item->widget() == _scroll;
        if (!isScroll && item->isEmpty())
            continue;
        if (shown++ > 0)
            h += layout()->spacing();
        if (isScroll)
            h += contentH;
        else if (item->hasHeightForWidth())
            h += item->heightForWidth(width);
        else
            h += item->sizeHint().height();
    }
    return h;
}

bool Dialog::eventFilter(QObject* watched, QEvent* event) {
    // The content sits in a scroll area, whose layout changes do not reach the dialog by themselves.
    if (watched == _contentBox && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }
    return ModalPanel::eventFilter(watched, event);
}

namespace {
// The box that holds a dialog's action: disabled while a field is invalid, so that the action's own
// enabled state, which its screen sets, stays untouched. It shows and hides with its action.
class CajaAccion : public QWidget {
public:
    CajaAccion(QPushButton* accion, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("cajaAccion"));
        auto* fila = new QHBoxLayout(this);
        fila->setContentsMargins(0, 0, 0, 0);
        accion->setParent(this);
        fila->addWidget(accion);
        accion->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShowToParent)
            show();
        else if (event->type() == QEvent::HideToParent)
            hide();
        return QWidget::eventFilter(watched, event);
    }
};
} // namespace

QPushButton* Dialog::agregarAccion(const QString& text, ButtonVariant variant, std::function<void()> onClick,
                                   bool leeCampos) {
    QPushButton* b = makeButton(text, variant, this);
    connect(b, &QPushButton::clicked, this, [onClick = std::move(onClick)] {
        if (onClick)
            onClick();
    });
    if (!leeCampos) {
        _actions->addWidget(b);
        return b;
    }
    auto* caja = new CajaAccion(b, this);
    _actions->addWidget(caja);
    agregarCompuerta(caja);
    return b;
}

QPushButton* Dialog::addAction(const QString& text, ButtonVariant variant, std::function<void()> onClick) {
    return agregarAccion(text, variant, std::move(onClick), true);
}

QPushButton* Dialog::addCancel(const QString& text) {
    return agregarAccion(
        text, ButtonVariant::Text, [this] { dismiss(); }, false);
}

BottomSheet::BottomSheet(QWidget* parent) : ModalPanel(parent) {
    setObjectName(QStringLiteral("sheet"));
    setProperty("kitRole", QStringLiteral("sheet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, Space::m, 0, Space::xl);
    col->setSpacing(Space::l);
    auto* handle = new QFrame(this);
    handle->setProperty("kitRole", QStringLiteral("sheetHandle"));
    handle->setFixedSize(32, 4);
    col->addWidget(handle, 0, Qt::AlignHCenter);
    // The content spans the sheet, its side margins inside it: a choice's row lays its own inset there.
    auto* box = new QWidget(this);
    _content = makeColumn(box, Space::m);
    _content->setContentsMargins(Space::xl, 0, Space::xl, 0);
    col->addWidget(box, 1);
}

ListRow* BottomSheet::agregarOpcion(const QVariant& valor, char16_t glyph, const QString& titulo,
                                    const QString& detalle, bool peligro) {
    auto* fila = new ListRow(titulo, detalle, this);
    fila->setLeading(glyph, peligro ? &ColorRoles::error : &ColorRoles::onSurfaceVariant);
    if (peligro)
        if (auto* t = fila->findChild<QLabel*>(QStringLiteral("rowTitle")))
            setTone(t, Tone::Error);
    fila->setClickable(true);
    connect(fila, &ListRow::clicked, this, [this, valor] { accept(valor); });
    ponerEnColumna(_content, fila, ListRow::kSangria);
    return fila;
}

void BottomSheet::setTitulo(const QString& titulo, const QString& detalle) {
    auto* cabeza = new QWidget(this);
    cabeza->setObjectName(QStringLiteral("cabezaHoja"));
    QVBoxLayout* c = makeColumn(cabeza, Space::xs);
    QLabel* t = makeLabel(titulo, TextStyle::TitleLarge, Tone::Normal, cabeza);
    t->setObjectName(QStringLiteral("tituloHoja"));
    t->setWordWrap(true);
    c->addWidget(t);
    if (!detalle.isEmpty()) {
        QLabel* d = makeLabel(detalle, TextStyle::BodyMedium, Tone::Muted, cabeza);
        d->setObjectName(QStringLiteral("detalleHoja"));
        d->setWordWrap(true);
        c->addWidget(d);
    }
    _content->insertWidget(0, cabeza);
}

QCoro::Task<std::optional<QVariant>> showModal(QWidget* context, ModalPanel* panel) {
    auto done = panel->completion();
    QWidget* window = windowOf(context);
    if (!window) {
        delete panel;
        co_return std::nullopt;
    }
    new OverlayLayer(window, panel, qobject_cast<BottomSheet*>(panel) != nullptr);
    co_return co_await awaitCompletion(std::move(done));
}

QCoro::Task<bool> confirmar(QWidget* context, QString titulo, QString texto, QString si, QString no) {
    auto* d = new Dialog(titulo);
    QLabel* body = makeLabel(texto, TextStyle::BodyMedium, Tone::Muted);
    body->setWordWrap(true);
    d->content()->addWidget(body);
    d->addCancel(no);
    d->addAction(si, ButtonVariant::Filled, [d] { d->accept(true); });
    const auto r = co_await showModal(context, d);
    co_return r.has_value() && r->toBool();
}

void showSnack(QWidget* context, const QString& text, bool error) {
    QWidget* window = windowOf(context);
    if (!window)
        return;
    SnackHost::of(window)->enqueue(acotarTexto(text, kTextoEtiquetaMaximo), error);
}

} // namespace tamarel
