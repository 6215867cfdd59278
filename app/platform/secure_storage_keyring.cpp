/*
 * Stores the session secrets in the system keyring through QtKeychain jobs, or in a JSON file of
 * string entries. KeyringSecureStorage tries the keyring on every call until a job reports it
 * unavailable, then uses only the file for the rest of that object's life. A value that reaches
 * the keyring is removed from the file, and a removal clears both places. FileSecureStorage
 * rewrites the whole file through QSaveFile with owner-only permissions, and its task methods run
 * to the end without suspending.
 */
#include "platform/secure_storage_keyring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace tamarel::platform {

namespace {

// Runs a keyring job to its end; the job may finish before control returns from start().
QCoro::Task<> runJob(QKeychain::Job* job) {
    // Catches a finished signal emitted inside start(); awaiting the signal after it has already
    // gone would never resume.
    bool done = false;
    QObject::connect(job, &QKeychain::Job::finished, job, [&done] { done = true; });
    job->start();
    if (!done)
        co_await qCoro(job, &QKeychain::Job::finished);
}

// These errors mean there is no keyring here, so the file takes over. Any other error, except a
// missing entry on read or remove, raises SecureStorageError in _outcomeOf.
bool keyringUnavailable(QKeychain::Error error) {
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

} // namespace

FileSecureStorage::FileSecureStorage(QString path) : _path(std::move(path)) {}

// A missing file gives none and an unopenable one throws. Text that is not JSON parses to an empty
// object, so it also gives none.
std::optional<QString> FileSecureStorage::readNow(const QString& key) const {
    QFile file(_path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw SecureStorageError("No se pudo leer el almacenamiento seguro.");
    const auto doc = QJsonDocument::fromJson(file.readAll());
    // A damaged file holds nothing usable; the next write replaces it.
    const auto value = doc.object().value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A nullopt value removes the key. A file that cannot be opened or parsed counts as empty, so the
// rewrite then holds only this key.
void FileSecureStorage::writeNow(const QString& key, const std::optional<QString>& value) const {
    QJsonObject entries;
    {
        QFile current(_path);
        if (current.open(QIODevice::ReadOnly))
            entries = QJsonDocument::fromJson(current.readAll()).object();
    }
    // Removing a key the file lacks returns early only when there is no file, so a removal never
    // creates one; an existing file is rewritten unchanged.
    if (value)
        entries.insert(key, *value);
    else if (entries.contains(key))
        entries.remove(key);
    else if (!QFileInfo::exists(_path))
        return;

    // On the first write the application-support folder may not exist yet.
    QDir().mkpath(QFileInfo(_path).absolutePath());
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly))
        throw SecureStorageError("No se pudo guardar el almacenamiento seguro.");
    // Owner only, before any content reaches the disk.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        throw SecureStorageError("No se pudo proteger el almacenamiento seguro.");
    }
    file.write(QJsonDocument(entries).toJson(QJsonDocument::Compact));
    // The old file is replaced only on commit; when commit fails, it stays as it was.
    if (!file.commit())
        throw SecureStorageError("No se pudo guardar el almacenamiento seguro.");
}

// Errors from readNow and writeNow come out when the task is awaited.
QCoro::Task<std::optional<QString>> FileSecureStorage::read(QString key) {
    co_return readNow(key);
}

QCoro::Task<> FileSecureStorage::write(QString key, QString value) {
    writeNow(key, value);
    co_return;
}

QCoro::Task<> FileSecureStorage::remove(QString key) {
    writeNow(key, std::nullopt);
    co_return;
}

KeyringSecureStorage::KeyringSecureStorage(QString service, QString fallbackFile)
    : _service(std::move(service)), _fallbackFile(std::move(fallbackFile)) {}

// The file is named secure_storage.json in AppDataLocation, and writeNow creates the folder when
// it is missing.
QString KeyringSecureStorage::defaultFallbackFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("secure_storage.json"));
}

QCoro::Task<KeyringSecureStorage::Outcome> KeyringSecureStorage::_keyringRead(QString key, QString* value) {
    // Set by _outcomeOf the first time a job reports the keyring unavailable; from then on these
    // calls skip the keyring.
    if (_keyringAway)
        co_return Outcome::unavailable;
    QKeychain::ReadPasswordJob job(_service);
    // The job lives in this coroutine's frame, so it must not delete itself once finished.
    job.setAutoDelete(false);
    job.setKey(key);
    co_await runJob(&job);
    const Outcome outcome = _outcomeOf(job, true, "No se pudo leer el almacenamiento seguro.");
    if (outcome == Outcome::ok)
        *value = job.textData();
    co_return outcome;
}

QCoro::Task<KeyringSecureStorage::Outcome> KeyringSecureStorage::_keyringWrite(QString key, QString value) {
    if (_keyringAway)
        co_return Outcome::unavailable;
    QKeychain::WritePasswordJob job(_service);
    job.setAutoDelete(false);
    job.setKey(key);
    job.setTextData(value);
    co_await runJob(&job);
    co_return _outcomeOf(job, false, "No se pudo guardar el almacenamiento seguro.");
}

QCoro::Task<KeyringSecureStorage::Outcome> KeyringSecureStorage::_keyringRemove(QString key) {
    if (_keyringAway)
        co_return Outcome::unavailable;
    QKeychain::DeletePasswordJob job(_service);
    job.setAutoDelete(false);
    job.setKey(key);
    co_await runJob(&job);
    co_return _outcomeOf(job, true, "No se pudo borrar del almacenamiento seguro.");
}

// For example, a read job with EntryNotFound gives notFound, while a write job with the same error
// throws. NoBackendAvailable from any job sets _keyringAway and gives unavailable.
KeyringSecureStorage::Outcome KeyringSecureStorage::_outcomeOf(const QKeychain::Job& job,
                                                               bool missingIsAnswer, const char* failure) {
    if (job.error() == QKeychain::NoError)
        return Outcome::ok;
    if (missingIsAnswer && job.error() == QKeychain::EntryNotFound)
        return Outcome::notFound;
    if (keyringUnavailable(job.error())) {
        _keyringAway = true;
        return Outcome::unavailable;
    }
    throw SecureStorageError(failure);
}

// Both notFound and unavailable fall back to the file. A value saved there during an earlier run
// without a keyring can still be read once the keyring answers again.
QCoro::Task<std::optional<QString>> KeyringSecureStorage::read(QString key) {
    QString value;
    if (co_await _keyringRead(key, &value) == Outcome::ok)
        co_return value;
    co_return FileSecureStorage(_fallbackFile).readNow(key);
}

QCoro::Task<> KeyringSecureStorage::write(QString key, QString value) {
    // Whether the value lands in the keyring or in this file, no second copy stays in the other
    // place.
    FileSecureStorage file(_fallbackFile);
    if (co_await _keyringWrite(key, value) == Outcome::ok)
        file.writeNow(key, std::nullopt); // the keyring now holds it; no copy stays in the file
    else
        file.writeNow(key, value);
}

QCoro::Task<> KeyringSecureStorage::remove(QString key) {
    // A missing entry or an absent keyring passes, and the file entry is cleared after it; a
    // keyring error that throws leaves the file untouched.
    co_await _keyringRemove(key);
    FileSecureStorage(_fallbackFile).writeNow(key, std::nullopt);
}

} // namespace tamarel::platform
