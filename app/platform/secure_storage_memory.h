#pragma once

#include <QMap>

#include "platform/secure_storage.h"

namespace tamarel::platform {

// A store that lives in memory only; for tests and for runs that must leave nothing behind.
class MemorySecureStorage : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Direct access for test set-up and checks, without the event loop.
    QMap<QString, QString> entries;
};

} // namespace tamarel::platform
