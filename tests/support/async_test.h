#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <qcorotask.h>
#include <type_traits>

namespace tamarel::test {

// The one application object of a test process, made on first use; coroutines need its event loop.
inline QCoreApplication& qtTestApp() {
    static int argc = 1;
    static char name[] = "tamarel-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

// Runs `task` to its end in a nested event loop and gives its result or raises its exception.
// QCoro::waitFor of QCoro 0.8 never returns when the task raises, so tests use this instead.
template <typename T> T runTask(QCoro::Task<T> task) {
    qtTestApp();
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result.emplace(true);
            } else {
                result.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace tamarel::test
