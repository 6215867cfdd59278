#pragma once

#include <QObject>
#include <QVariant>
#include <memory>
#include <optional>
#include <qcorotask.h>

namespace tamarel {

// The awaited end of a page or an overlay: it completes once, with a value or with nothing.
// The awaiting coroutine resumes on the next turn of the event loop, never inside the code that
// closed the page, so that code can finish tearing its widgets down first.
class Completion : public QObject {
    Q_OBJECT
public:
    void finish(std::optional<QVariant> value);
    bool done() const { return _done; }
    const std::optional<QVariant>& value() const { return _value; }

signals:
    void finished();

private:
    bool _done = false;
    std::optional<QVariant> _value;
};

// Waits for `c`; the shared pointer keeps it alive for as long as the coroutine waits.
QCoro::Task<std::optional<QVariant>> awaitCompletion(std::shared_ptr<Completion> c);

// A value of type T out of an awaited result; nothing when there was none or it has another type.
template <class T> std::optional<T> resultAs(const std::optional<QVariant>& v) {
    if (!v || !v->canConvert<T>())
        return std::nullopt;
    return v->value<T>();
}

} // namespace tamarel
