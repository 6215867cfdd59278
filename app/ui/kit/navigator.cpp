/*
 * Keeps a stack of pages on a QStackedWidget, each page pairing a screen with a Completion that
 * its pusher may await. pushPage adds, shows and watches a screen; dropPage and replace take one
 * out, delete it later and finish its completion; forget drops a page whose screen was destroyed
 * elsewhere. The public operations emit pagesChanged once the new top is shown.
 */
#include "ui/kit/navigator.h"

#include "ui/kit/screen.h"

namespace tamarel {

QPointer<Navigator> navegadorKey;

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("navigator"));
}

Navigator::~Navigator() {
    // Awaiting pushers learn that their pages are gone.
    for (Page& p : _pages) {
        p.done->finish(std::nullopt);
        // The screens are children, deleted after this body runs, so their destroyed signal must
        // not reach forget on a half-destroyed navigator.
        if (p.screen)
            disconnect(p.screen, nullptr, this, nullptr);
    }
    _pages.clear();
}

std::shared_ptr<Completion> Navigator::pushPage(Screen* screen) {
    auto done = std::make_shared<Completion>();
    _pages.push_back(Page{screen, done});
    addWidget(screen);
    connect(screen, &QObject::destroyed, this, &Navigator::forget);
    setCurrentWidget(screen);
    emit pagesChanged();
    return done;
}

QCoro::Task<std::optional<QVariant>> Navigator::push(Screen* screen) {
    return awaitCompletion(pushPage(screen));
}

void Navigator::open(Screen* screen) {
    pushPage(screen);
}

void Navigator::dropPage(std::size_t index, std::optional<QVariant> result) {
    // Copied before erase, which would invalidate a reference into the vector.
    Page page = _pages[index];
    _pages.erase(_pages.begin() + static_cast<std::ptrdiff_t>(index));
    if (page.screen) {
        // Otherwise the deferred deletion would call forget for a page already gone.
        disconnect(page.screen, &QObject::destroyed, this, &Navigator::forget);
        removeWidget(page.screen);
        page.screen->hide();
        page.screen->deleteLater();
    }
    // Finished last, so a resumed pusher already sees the stack without this page.
    page.done->finish(std::move(result));
}

void Navigator::pop(std::optional<QVariant> result) {
    // The first page always stays: with depth 1 nothing is dropped and no completion finishes.
    if (_pages.size() <= 1)
        return;
    dropPage(_pages.size() - 1, std::move(result));
    setCurrentWidget(top());
    emit pagesChanged();
}

void Navigator::replace(Screen* screen) {
    if (_pages.empty()) {
        open(screen);
        return;
    }
    const std::size_t last = _pages.size() - 1;
    Page old = _pages[last];
    // The new page gets a completion nobody awaits; the old one finishes with nothing below.
    _pages[last] = Page{screen, std::make_shared<Completion>()};
    addWidget(screen);
    connect(screen, &QObject::destroyed, this, &Navigator::forget);
    setCurrentWidget(screen);
    if (old.screen) {
        disconnect(old.screen, &QObject::destroyed, this, &Navigator::forget);
        removeWidget(old.screen);
        old.screen->hide();
        old.screen->deleteLater();
    }
    old.done->finish(std::nullopt);
    emit pagesChanged();
}

void Navigator::popUntilFirst() {
    if (_pages.size() <= 1)
        return;
    while (_pages.size() > 1)
        dropPage(_pages.size() - 1, std::nullopt);
    setCurrentWidget(top());
    emit pagesChanged();
}

void Navigator::resetTo(Screen* screen) {
    while (!_pages.empty())
        dropPage(_pages.size() - 1, std::nullopt);
    open(screen);
}

Screen* Navigator::top() const {
    return _pages.empty() ? nullptr : _pages.back().screen.data();
}
Screen* Navigator::first() const {
    return _pages.empty() ? nullptr : _pages.front().screen.data();
}
bool Navigator::isFirst(const Screen* screen) const {
    return !_pages.empty() && _pages.front().screen == screen;
}

void Navigator::forget(QObject* screen) {
    for (std::size_t i = 0; i < _pages.size(); ++i) {
        // A null pointer also counts as the destroyed screen, and each call removes only the first
        // match.
        if (_pages[i].screen == nullptr || _pages[i].screen.data() == screen) {
            Page page = _pages[i];
            _pages.erase(_pages.begin() + static_cast<std::ptrdiff_t>(i));
            page.done->finish(std::nullopt);
            if (top())
                setCurrentWidget(top());
            emit pagesChanged();
            return;
        }
    }
}

Navigator* Navigator::of(const QWidget* widget) {
    // The search starts at the parent, so a navigator passed in is never returned for itself.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(w))
            return nav;
    return nullptr;
}

} // namespace tamarel
