#pragma once

#include <QString>

namespace QKeychain {
class Job;
}

#include "platform/secure_storage.h"

namespace tamarel::platform {

// The entries live in the operating system's keyring under one service name. When no keyring service
// answers (a machine without a desktop session) they go to `fallbackFile` instead, which is written
// readable and writable by its owner only. Reads also look in the file so that entries written while
// the keyring was away are not lost; removals clear both.
class KeyringSecureStorage : public SecureStorage {
public:
    KeyringSecureStorage(QString service, QString fallbackFile);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // The default file: "secure_storage.json" in the application-support folder.
    static QString defaultFallbackFile();

private:
    enum class Outcome { ok, notFound, unavailable };
    QCoro::Task<Outcome> _keyringRead(QString key, QString* value);
    QCoro::Task<Outcome> _keyringWrite(QString key, QString value);
    QCoro::Task<Outcome> _keyringRemove(QString key);
    // How a finished job went; a failure other than a missing entry or keyring raises `failure`.
    Outcome _outcomeOf(const QKeychain::Job& job, bool missingIsAnswer, const char* failure);

    QString _service;
    QString _fallbackFile;
    bool _keyringAway = false;
};

// The file half on its own: a JSON object of text values, replaced atomically on every change.
class FileSecureStorage : public SecureStorage {
public:
    explicit FileSecureStorage(QString path);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    std::optional<QString> readNow(const QString& key) const;
    void writeNow(const QString& key, const std::optional<QString>& value) const;

private:
    QString _path;
};

} // namespace tamarel::platform
