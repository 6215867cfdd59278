#pragma once

#include "data/store/local_db.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <qcorofuture.h>
#include <qcorotask.h>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace tamarel::testing {

// The event loop that QCoro::waitFor needs; created once per test program.
inline QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "store-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Runs a task or future to its end and gives its result, rethrowing its exception here
// (QCoro::waitFor alone would never return when the awaited step throws).
template <typename A> struct ResultOf;
template <typename T> struct ResultOf<QCoro::Task<T>> { using type = T; };
template <typename T> struct ResultOf<QFuture<T>> { using type = T; };

template <typename A> auto runToEnd(A awaitable) {
    using T = typename ResultOf<A>::type;
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([](A a, std::exception_ptr& e) -> QCoro::Task<void> {
            try {
                co_await std::move(a);
            } catch (...) {
                e = std::current_exception();
            }
        }(std::move(awaitable), error));
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        std::optional<T> out;
        QCoro::waitFor([](A a, std::exception_ptr& e, std::optional<T>& o) -> QCoro::Task<void> {
            try {
                o.emplace(co_await std::move(a));
            } catch (...) {
                e = std::current_exception();
            }
        }(std::move(awaitable), error, out));
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*out);
    }
}

// A store in a temporary folder, opened afresh for every test.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        ASSERT_TRUE(dir.isValid());
    }

    std::unique_ptr<LocalDb> openDb() { return runToEnd(LocalDb::open(dir.path())); }

    template <typename F> auto onDb(LocalDb& db, F work) { return runToEnd(db.run(std::move(work))); }

    QTemporaryDir dir;
};

} // namespace tamarel::testing
