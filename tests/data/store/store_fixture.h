#pragma once

#include "data/store/local_db.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <qcorofuture.h>
#include <qcorotask.h>

#include <gtest/gtest.h>

#include "support/async_test.h"
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace tamarel::testing {

// The event loop that the coroutines need; created once per test program.
inline QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "store-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// A store in a temporary folder, opened afresh for every test.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        ASSERT_TRUE(dir.isValid());
    }

    std::unique_ptr<LocalDb> openDb() { return test::runTask(LocalDb::open(dir.path())); }

    template <typename F> auto onDb(LocalDb& db, F work) { return test::runTask(db.run(std::move(work))); }

    QTemporaryDir dir;
};

} // namespace tamarel::testing
