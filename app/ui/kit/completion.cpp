/*
 * Settles a Completion once and lets a coroutine wait for it: finish stores the value and queues
 * the finished signal.
 */
#include "ui/kit/completion.h"

#include <qcorosignal.h>

namespace tamarel {

void Completion::finish(std::optional<QVariant> value) {
    if (_done)
        return;
    _done = true;
    _value = std::move(value);
    QMetaObject::invokeMethod(
        this, [this] { emit finished(); }, Qt::QueuedConnection);
}

QCoro::Task<std::optional<QVariant>> awaitCompletion(std::shared_ptr<Completion> c) {
    // One that is already done returns at once instead of waiting for the signal.
    if (!c->done())
        co_await qCoro(c.get(), &Completion::finished);
    co_return c->value();
}

} // namespace tamarel
