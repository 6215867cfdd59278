#pragma once

#include <QFuture>
#include <exception>
#include <optional>
#include <qcorofuture.h>
#include <qcorotask.h>

namespace tamarel::bench {

// A store task run to its end outside any event loop of the benchmark's own; its error comes back
// as it was thrown.
template <typename T> T await(QCoro::Task<T> task) {
    std::optional<T> out;
    std::exception_ptr error;
    QCoro::waitFor([](QCoro::Task<T> t, std::optional<T>& o, std::exception_ptr& e) -> QCoro::Task<void> {
        try {
            o.emplace(co_await std::move(t));
        } catch (...) {
            e = std::current_exception();
        }
    }(std::move(task), out, error));
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*out);
}

template <typename T> QCoro::Task<T> asTask(QFuture<T> future) {
    co_return co_await future;
}

template <typename T> T await(QFuture<T> future) {
    return await(asTask(std::move(future)));
}

} // namespace tamarel::bench
