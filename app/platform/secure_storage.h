#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <qcorotask.h>
#include <stdexcept>

// Secure key-value storage for the session (the refresh token and the signed-in user). The real store
// keeps the entries in the operating system's keyring; where no keyring service answers it falls
// back to a file in the application-support folder that only its owner may read. Values are never
// printed or logged.
namespace tamarel::platform {

// The store could not be read or written.
class SecureStorageError : public std::runtime_error {
public:
    explicit SecureStorageError(const std::string& what) : std::runtime_error(what) {}
};

class SecureStorage {
public:
    virtual ~SecureStorage() = default;
    // None when the key holds nothing.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a missing key is not an error.
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The process-wide store: the one installed last, or the keyring store with its file fallback.
std::shared_ptr<SecureStorage> secureStorage();
// Replaces the process-wide store (null puts the default back); gives the one it replaces.
std::shared_ptr<SecureStorage> installSecureStorage(std::shared_ptr<SecureStorage> storage);

} // namespace tamarel::platform
