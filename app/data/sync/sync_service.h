#pragma once

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>

class QTimer;

namespace SQLite {
class Database;
}

namespace tamarel {

class LocalDb;
class ApiClient;

enum class SyncState { idle, running, offline, sessionExpired, error };

// Keeps the local store and the server in step: pushes the outbox row by row, then pulls every
// change since the cursor in one transaction. One run at a time; screens listen to changed().
class SyncService : public QObject {
    Q_OBJECT
public:
    SyncService(LocalDb& db, ApiClient& api, QObject* parent = nullptr);
    ~SyncService() override;

    LocalDb& db;
    ApiClient& api;
    // Given the business's works-alone flag after each pull that carries it.
    std::function<void(bool)> onTrabajaSolo;

    SyncState state() const { return _state; }
    const std::optional<QString>& lastError() const { return _lastError; }
    const std::optional<QDateTime>& lastSync() const { return _lastSync; }
    int pendingCount() const { return _pendingCount; }
    int errorCount() const { return _errorCount; }
    bool running() const { return _inFlight.has_value(); }

    // Starts a run unless one is in flight and gives the run in flight. The future finishes after
    // the counts are refreshed; it carries an error only when refreshing the counts failed.
    QFuture<void> sync();
    // A tick every `period` (120 seconds unless a test asks otherwise) calls sync(); replaces an
    // earlier timer; does not run at once.
    void startPeriodic(std::chrono::milliseconds period = std::chrono::seconds(kPeriodSeconds));
    // Forgets the timer; a run in flight goes on.
    void stopPeriodic();
    bool periodicActive() const { return _timer != nullptr; }
    QCoro::Task<> refreshCounts();

    static constexpr int kPeriodSeconds = 120;

signals:
    // A run started, or the counts were refreshed (at the end of every run).
    void changed();

private:
    QCoro::Task<> _run();
    QCoro::Task<> _push();
    QCoro::Task<> _pull();
    static QFuture<void> aplicarPull(LocalDb& db, nlohmann::ordered_json reply, bool cobrador);

    SyncState _state = SyncState::idle;
    std::optional<QString> _lastError;
    std::optional<QDateTime> _lastSync;
    int _pendingCount = 0;
    int _errorCount = 0;
    std::optional<QFuture<void>> _inFlight;
    QTimer* _timer = nullptr;
};

} // namespace tamarel
