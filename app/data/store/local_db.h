#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>

#include <qcorofuture.h>
#include <qcorotask.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "data/store/esquema.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace tamarel {

// The store on disk is not one this program wrote: its tables, indexes, triggers or views differ
// from those of its version. It is refused whole rather than trusted.
class SchemaMismatchError : public std::runtime_error {
public:
    SchemaMismatchError();
};

// The local SQLite store: one connection, owned by one worker thread. Every statement runs on that
// thread; callers on the UI thread await the QFuture that run() gives. A closure must not await:
// it runs to its end on the worker, so one closure is one unit of work (and, through transaction(),
// one SQLite transaction).
class LocalDb {
public:
    static constexpr int kSchemaVersion = esquema::kVersionActual;
    static constexpr const char* kFileName = "tamarel.db";
    // How long a statement waits for a lock held by another connection before it fails.
    static constexpr int kBusyTimeoutMs = 5000;

    // Opens (creating or upgrading) tamarel.db inside `folder`; an empty folder means the
    // application-support folder. The folder is made private to the user (0700) and the file
    // (0600) before SQLite opens it; a file whose schema differs from the one of its version is
    // refused with SchemaMismatchError. A file SQLite cannot open or read is refused with
    // LocalStoreException, whose Spanish message says why and what the user can do.
    static QCoro::Task<std::unique_ptr<LocalDb>> open(QString folder = {});
    // Why the store cannot be opened or read, in Spanish with what the user can do: the words
    // open() gives, for a failure of the reads that follow it at start-up.
    static std::string whyUnreadable(const SQLite::Exception& e);

    ~LocalDb();
    LocalDb(const LocalDb&) = delete;
    LocalDb& operator=(const LocalDb&) = delete;

    // Queues `work(database)` to the worker. Its result, or the exception it throws, reaches
    // whoever awaits the future: unchanged, but for a full disk and a store that stayed locked,
    // which reach it as LocalStoreException.
    // Inside a coroutine, keep the future in a named variable before co_await when the closure
    // captures anything with a destructor: g++ 12 destroys such a temporary of a co_await
    // expression twice.
    template <typename F> auto run(F work) -> QFuture<std::invoke_result_t<F&, SQLite::Database&>> {
        using R = std::invoke_result_t<F&, SQLite::Database&>;
        return call([this, work = std::move(work)]() mutable -> R { return work(database()); });
    }

    // Like run(), inside one transaction: committed when `work` returns, rolled back whole when it
    // throws.
    template <typename F> auto transaction(F work) -> QFuture<std::invoke_result_t<F&, SQLite::Database&>> {
        using R = std::invoke_result_t<F&, SQLite::Database&>;
        return run([work = std::move(work)](SQLite::Database& db) mutable -> R {
            SQLite::Transaction tx(db);
            if constexpr (std::is_void_v<R>) {
                work(db);
                tx.commit();
            } else {
                R result = work(db);
                tx.commit();
                return result;
            }
        });
    }

    // Awaits a future of run() or transaction() and moves its result out (awaiting the future
    // itself copies the result). The closure's exception is rethrown unchanged.
    template <typename T> static QCoro::Task<T> take(QFuture<T> future) {
        QFuture<void> done(future);
        co_await done;
        co_return future.takeResult();
    }

    QCoro::Task<std::optional<std::string>> getMeta(std::string key);
    QCoro::Task<void> setMeta(std::string key, std::string value);
    // Wipes the local data, keeping the theme, the thousands switch and every tutorial_ key.
    QCoro::Task<void> clearAll();

    // The same meta access for code already running on the worker (inside a closure).
    static std::optional<std::string> getMetaIn(SQLite::Database& db, const std::string& key);
    static void setMetaIn(SQLite::Database& db, const std::string& key, const std::string& value);

    // The path of the open file.
    QString path() const { return _path; }

private:
    class Worker;
    LocalDb(QString path, std::unique_ptr<Worker> worker);

    // Queues a job to the worker thread, in order.
    void post(std::function<void()> job);
    // The connection; only valid on the worker thread, throws before the file is open.
    SQLite::Database& database();

    template <typename F> auto call(F work) -> QFuture<std::invoke_result_t<F&>> {
        using R = std::invoke_result_t<F&>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        // Shared so that the queued job stays copyable whatever the closure holds.
        auto job = std::make_shared<F>(std::move(work));
        post([promise, job] {
            try {
                if constexpr (std::is_void_v<R>) {
                    (*job)();
                } else {
                    promise->addResult((*job)());
                }
            } catch (...) {
                promise->setException(explained(std::current_exception()));
            }
            promise->finish();
        });
        return future;
    }

    // A full disk or a store held by another program as the user reads it (LocalStoreException);
    // any other failure unchanged.
    static std::exception_ptr explained(std::exception_ptr error);

    static void createVersion1(SQLite::Database& db);
    static void upgrade(SQLite::Database& db, int storedVersion);
    static void clearAllIn(SQLite::Database& db);

    QString _path;
    std::unique_ptr<Worker> _worker;
};

} // namespace tamarel
