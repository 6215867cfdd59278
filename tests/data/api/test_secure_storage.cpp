/*
 * Tests the SecureStorage implementations that keep the refresh token and the user record. The
 * memory store, the JSON file store and the keyring store are each tested; with no session bus,
 * the keyring store falls back to a file. Each is driven through the same asynchronous read, write
 * and remove calls run to completion with runTask. The file checks cover owner-only permissions,
 * writes that tighten an open file, and damaged files being replaced.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/secure_storage_keyring.h"
#include "platform/secure_storage_memory.h"
#include "support/async_test.h"

using tamarel::platform::FileSecureStorage;
using tamarel::platform::KeyringSecureStorage;
using tamarel::platform::SecureStorage;
using tamarel::test::runTask;

namespace {

// The mode the file store is expected to leave: read and write for the owner, nothing for group or
// others.
const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The permission bits Qt reports besides the owner's own (ReadUser and friends mirror them).
QFileDevice::Permissions othersBits(const QString& path) {
    // Masking out every owner and user bit leaves only the group and other bits, so an empty
    // result means nobody else can read the file.
    return QFile(path).permissions() & ~(kOwnerOnly | QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                         QFileDevice::WriteUser | QFileDevice::ExeUser);
}

// A write overwrites the earlier value for its key. Removing a key twice is accepted, and removing
// one key leaves the others. Each call is awaited before the next.
void expectRoundTrip(SecureStorage& storage) {
    EXPECT_EQ(runTask(storage.read("tm_refresh_token")), std::nullopt);
    runTask(storage.write("tm_refresh_token", "rt-1"));
    runTask(storage.write("tm_user", R"({"id":"u-1","usuario":"peña"})"));
    runTask(storage.write("tm_refresh_token", "rt-2"));
    EXPECT_EQ(runTask(storage.read("tm_refresh_token")), QStringLiteral("rt-2"));
    EXPECT_EQ(runTask(storage.read("tm_user")), QStringLiteral(R"({"id":"u-1","usuario":"peña"})"));
    runTask(storage.remove("tm_refresh_token"));
    runTask(storage.remove("tm_refresh_token"));
    EXPECT_EQ(runTask(storage.read("tm_refresh_token")), std::nullopt);
    EXPECT_TRUE(runTask(storage.read("tm_user")).has_value());
    runTask(storage.remove("tm_user"));
}

TEST(SecureStorageTest, MemoryAndFileStoresKeepAndForgetEntries) {
    tamarel::platform::MemorySecureStorage memory;
    expectRoundTrip(memory);
    // After the round trip removes both keys, the memory store holds no entries.
    EXPECT_TRUE(memory.entries.isEmpty());

    QTemporaryDir dir;
    // The "sub" folder does not exist yet, so the file store must create missing parent folders on
    // its first write.
    FileSecureStorage file(dir.filePath("sub/secure_storage.json"));
    expectRoundTrip(file);
}

TEST(SecureStorageTest, TheFileIsReadableByItsOwnerOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath("secure_storage.json");
    FileSecureStorage storage(path);
    runTask(storage.remove("tm_user"));
    EXPECT_FALSE(QFile::exists(path)); // removing from nothing writes nothing

    runTask(storage.write("tm_refresh_token", "rt-1"));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(othersBits(path), QFileDevice::Permissions());

    // An existing file that was left open to others is tightened on the next write.
    QFile::setPermissions(path, kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // This write is what tightens the group and other bits set just above, and the earlier entry
    // survives it.
    runTask(storage.write("tm_user", "{}"));
    EXPECT_EQ(othersBits(path), QFileDevice::Permissions());
    EXPECT_EQ(runTask(storage.read("tm_refresh_token")), QStringLiteral("rt-1"));
}

TEST(SecureStorageTest, ADamagedFileHoldsNothingAndIsReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath("secure_storage.json");
    {
        QFile damaged(path);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // The content is invalid JSON with a non-string value, so a read must yield nothing and
        // the next write must replace the file.
        damaged.write("{\"tm_refresh_token\": 12, roto");
    }
    FileSecureStorage storage(path);
    EXPECT_EQ(runTask(storage.read("tm_refresh_token")), std::nullopt);
    runTask(storage.write("tm_refresh_token", "rt-9"));
    EXPECT_EQ(runTask(storage.read("tm_refresh_token")), QStringLiteral("rt-9"));
}

TEST(SecureStorageTest, WithoutAKeyringServiceTheEntriesGoToTheOwnersFile) {
    // No session bus, so no keyring service can answer: the fallback file is what is tested.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tamarel-test-bus");
    QTemporaryDir dir;
    const QString fallback = dir.filePath("secure_storage.json");
    // The service name includes the process id so parallel test runs do not share entries.
    KeyringSecureStorage storage(QStringLiteral("tamarel-test-%1").arg(QCoreApplication::applicationPid()),
                                 fallback);
    expectRoundTrip(storage);
    runTask(storage.write("tm_refresh_token", "rt-1"));
    ASSERT_TRUE(QFile::exists(fallback));
    EXPECT_EQ(othersBits(fallback), QFileDevice::Permissions());
    // readNow reads the fallback file synchronously, proving the keyring store wrote there and not
    // only to memory.
    EXPECT_EQ(FileSecureStorage(fallback).readNow("tm_refresh_token"), QStringLiteral("rt-1"));
    runTask(storage.remove("tm_refresh_token"));
    EXPECT_EQ(runTask(storage.read("tm_refresh_token")), std::nullopt);
    EXPECT_EQ(FileSecureStorage(fallback).readNow("tm_refresh_token"), std::nullopt);
}

} // namespace
