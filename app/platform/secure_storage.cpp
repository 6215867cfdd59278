/*
 * Keeps one process-wide SecureStorage behind a mutex: secureStorage() hands it out,
 * installSecureStorage() swaps it. Callers get a shared_ptr, so a store already handed out stays
 * alive after being replaced.
 */
#include "platform/secure_storage.h"

#include <mutex>
#include <tamarel/build_config.h>

#include "platform/secure_storage_keyring.h"

namespace tamarel::platform {

namespace {

std::mutex gMutex;
std::shared_ptr<SecureStorage> gInstalled;

} // namespace

std::shared_ptr<SecureStorage> secureStorage() {
    std::lock_guard lock(gMutex);
    // Nothing installed yet, or null installed last: the keyring store is built here, named after
    // build::kProduct, with the default fallback file.
    if (!gInstalled)
        gInstalled = std::make_shared<KeyringSecureStorage>(QString::fromUtf8(build::kProduct),
                                                            KeyringSecureStorage::defaultFallbackFile());
    return gInstalled;
}

std::shared_ptr<SecureStorage> installSecureStorage(std::shared_ptr<SecureStorage> storage) {
    std::lock_guard lock(gMutex);
    auto previous = std::move(gInstalled);
    gInstalled = std::move(storage);
    return previous;
}

} // namespace tamarel::platform
