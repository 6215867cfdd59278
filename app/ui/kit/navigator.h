#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <QVariant>
#include <memory>
#include <optional>
#include <qcorotask.h>
#include <vector>

#include "ui/kit/completion.h"

namespace tamarel {

class Screen;

// The stack of pages. A pushed page's result is awaited by the pusher; a page that leaves by any
// other way than `pop` with a value (replaced, popped to the first, destroyed) gives nothing.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // Shows `screen` on top and completes with what it is popped with. Takes ownership.
    QCoro::Task<std::optional<QVariant>> push(Screen* screen);
    template <class T> QCoro::Task<std::optional<T>> pushFor(Screen* screen) {
        auto done = pushPage(screen);
        co_return resultAs<T>(co_await awaitCompletion(std::move(done)));
    }
    // Shows `screen` on top without anyone awaiting it.
    void open(Screen* screen);
    // Removes the top page (never the first) and hands it `result`.
    void pop(std::optional<QVariant> result = std::nullopt);
    // Puts `screen` in place of the top page (also of the first one).
    void replace(Screen* screen);
    // Removes every page above the first one.
    void popUntilFirst();
    // Puts `screen` as the only page.
    void resetTo(Screen* screen);

    int depth() const { return static_cast<int>(_pages.size()); }
    Screen* top() const;
    Screen* first() const;
    bool isFirst(const Screen* screen) const;

    // The navigator that holds `widget`, if any.
    static Navigator* of(const QWidget* widget);

signals:
    void pagesChanged();

private:
    struct Page {
        QPointer<Screen> screen;
        std::shared_ptr<Completion> done;
    };
    std::shared_ptr<Completion> pushPage(Screen* screen);
    void dropPage(std::size_t index, std::optional<QVariant> result);
    void forget(QObject* screen);

    std::vector<Page> _pages;
};

// The one navigator of the application. The root view sets it; overlays and the update watcher
// reach the main window through it.
extern QPointer<Navigator> navegadorKey;

} // namespace tamarel
