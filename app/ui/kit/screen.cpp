#include "ui/kit/screen.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/kit/app_bar.h"
#include "ui/kit/kit_avisos.h"
#include "ui/kit/navigator.h"
#include "ui/kit/theme.h"

namespace tamarel {

void reconstruirPantallas() {
    emit KitAvisos::instance().reconstruir();
}

Screen::Screen(QWidget* parent) : QWidget(parent) {
    setProperty("kitRole", QStringLiteral("screen"));
    // The page paints its whole surface itself, so Qt paints nothing beneath it (the navigator and
    // the window, each as large as the page) and a list scrolling on it repaints only the page.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _outer = new QVBoxLayout(this);
    _outer->setContentsMargins(0, 0, 0, 0);
    _outer->setSpacing(0);
    _body = new QVBoxLayout;
    _body->setContentsMargins(Space::l, Space::s, Space::l, Space::l);
    _body->setSpacing(Space::m);
    _outer->addLayout(_body, 1);
    connect(&KitAvisos::instance(), &KitAvisos::reconstruir, this, &Screen::recargar);
}

void Screen::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), Theme::color(&ColorRoles::surface));
}

AppBar* Screen::appBar() {
    if (!_appBar) {
        _appBar = new AppBar(this);
        _outer->insertWidget(0, _appBar);
        connect(_appBar, &AppBar::backClicked, this, [this] { cerrar(); });
        syncBack();
    }
    return _appBar;
}

void Screen::syncBack() {
    if (!_appBar)
        return;
    Navigator* nav = navigator();
    _appBar->setBackVisible(nav && !nav->isFirst(this));
}

void Screen::showEvent(QShowEvent* event) {
    // The page is shown once it is on top, which is when its place on the stack is known.
    syncBack();
    QWidget::showEvent(event);
}

Navigator* Screen::navigator() const {
    return Navigator::of(this);
}

void Screen::cerrar(std::optional<QVariant> result) {
    Navigator* nav = navigator();
    if (nav && nav->top() == this && !nav->isFirst(this))
        nav->pop(std::move(result));
}

void Screen::recargar() {
    emit claveCambiada(++_clave);
}

} // namespace tamarel
