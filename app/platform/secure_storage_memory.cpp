/*
 * Serves the store straight from the public `entries` map, awaiting nothing; a missing key reads
 * as nullopt, and removing one changes nothing.
 */
#include "platform/secure_storage_memory.h"

namespace tamarel::platform {

QCoro::Task<std::optional<QString>> MemorySecureStorage::read(QString key) {
    auto it = entries.constFind(key);
    if (it == entries.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStorage::write(QString key, QString value) {
    entries.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStorage::remove(QString key) {
    entries.remove(key);
    co_return;
}

} // namespace tamarel::platform
