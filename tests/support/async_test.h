#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <qcorofuture.h>
#include <qcorotask.h>
#include <stdexcept>
#include <type_traits>

namespace tamarel::test {

// The one application object of a test process, made on first use; coroutines need its event loop.
// A test that needs widgets makes its QApplication first, and this one is never made.
inline QCoreApplication& qtTestApp() {
    static int argc = 1;
    static char name[] = "tamarel-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

template <typename A> struct ResultOf;
template <typename T> struct ResultOf<QCoro::Task<T>> { using type = T; };
template <typename T> struct ResultOf<QFuture<T>> { using type = T; };

// Runs a task or a future to its end in a nested event loop and gives its result or raises its
// exception. QCoro::waitFor of QCoro 0.8 never returns when a task raises before it first suspends,
// so tests use this instead. With a time limit, a task still running then raises here; it goes on
// in the background, and what it writes lives in shared state, so nothing dangles.
template <typename A>
typename ResultOf<A>::type runTask(A awaitable, std::optional<std::chrono::milliseconds> limit = {}) {
    using T = typename ResultOf<A>::type;
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    struct State {
        bool done = false;
        std::exception_ptr error;
        std::optional<Value> result;
        QEventLoop* loop = nullptr;
    };
    qtTestApp();
    auto state = std::make_shared<State>();
    auto driver = [](A a, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(a);
                s->result.emplace(true);
            } else {
                s->result.emplace(co_await std::move(a));
            }
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
        if (s->loop)
            s->loop->quit();
    };
    auto running = driver(std::move(awaitable), state);
    if (!state->done) {
        QEventLoop loop;
        QTimer timer;
        if (limit) {
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            timer.start(*limit);
        }
        state->loop = &loop;
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done)
        throw std::runtime_error("the task did not finish in time");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->result);
}

// A task held by the caller is run the same way; it is consumed.
template <typename T> T runTask(QCoro::Task<T>& task, std::optional<std::chrono::milliseconds> limit = {}) {
    return runTask(std::move(task), limit);
}

} // namespace tamarel::test
