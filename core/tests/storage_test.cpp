/*
 * Tests the SQLite-backed KvStore and two SecretStore implementations, using temporary folders.
 * The KvStore tests cover persistence across instances and reopening, a key whose write is
 * refused, and a file that cannot be opened. The secret store tests drive the asynchronous read,
 * write and delete calls synchronously through QCoro::waitFor.
 */
#include "kv_store.h"
#include "secret_store.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa::core;

TEST(KvStore, PersistsAcrossReopenInWalMode) {
    QTemporaryDir dir;
    // The "nested" folder does not exist yet, so opening the store has to create it.
    const QString path = dir.filePath(QStringLiteral("nested/kv.sqlite"));
    {
        KvStore kv(path);
        ASSERT_TRUE(kv.isOpen());
        EXPECT_EQ(kv.journalMode(), QStringLiteral("wal"));
        ASSERT_TRUE(kv.setItem(QStringLiteral("@kiwa/color_mode_v1"), QStringLiteral("dark")).ok());
        // The second write replaces the first, and removing a key that was never set still
        // succeeds.
        ASSERT_TRUE(kv.setItem(QStringLiteral("@kiwa/color_mode_v1"), QStringLiteral("light")).ok());
        ASSERT_TRUE(kv.setItem(QStringLiteral("kiwa.im.installId"), QStringLiteral("i-1")).ok());
        ASSERT_TRUE(kv.removeItem(QStringLiteral("kiwa.im.installId")).ok());
        ASSERT_TRUE(kv.removeItem(QStringLiteral("never.set")).ok());
        // A second store on the same file sees the writes at once (own connection).
        KvStore other(path);
        EXPECT_EQ(other.getItem(QStringLiteral("@kiwa/color_mode_v1")).value(), QStringLiteral("light"));
    }
    EXPECT_TRUE(QFile::exists(path));
    KvStore reopened(path);
    EXPECT_EQ(reopened.getItem(QStringLiteral("@kiwa/color_mode_v1")).value(), QStringLiteral("light"));
    EXPECT_EQ(reopened.getItem(QStringLiteral("kiwa.im.installId")).value(), std::nullopt);
    // Only the remaining key is listed, because the removed one is gone.
    EXPECT_EQ(reopened.getAllKeys().value(), QStringList{QStringLiteral("@kiwa/color_mode_v1")});
}

TEST(KvStore, RefusesCredentialsButLetsLegacyCopiesBeRemoved) {
    QTemporaryDir dir;
    KvStore kv(dir.filePath(QStringLiteral("kv.sqlite")));
    // Writing this session key is refused with a Validation error, but removing the
    // older-versioned key succeeds, and the refused key reads back as absent.
    const auto r =
        kv.setItem(QStringLiteral("orin.auth.session.v2"), QStringLiteral("{\"accessToken\":\"t\"}"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::Validation);
    EXPECT_TRUE(kv.removeItem(QStringLiteral("orin.auth.session.v1")).ok());
    EXPECT_EQ(kv.getItem(QStringLiteral("orin.auth.session.v2")).value(), std::nullopt);
}

TEST(KvStore, AnUnopenableStoreFailsEveryCallAndTheIgnoringHelpersSwallowIt) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The parent "folder" is a regular file, so the database cannot be opened. Every plain call
    // returns an error, while the OrIgnore variants give nullopt or do nothing.
    KvStore kv(dir.filePath(QStringLiteral("file/kv.sqlite"))); // its folder is a file
    EXPECT_FALSE(kv.isOpen());
    ASSERT_TRUE(kv.openError().has_value());
    EXPECT_FALSE(kv.getItem(QStringLiteral("k")).ok());
    EXPECT_FALSE(kv.setItem(QStringLiteral("k"), QStringLiteral("v")).ok());
    EXPECT_EQ(kv.getItemOrIgnore(QStringLiteral("k")), std::nullopt);
    kv.setItemOrIgnore(QStringLiteral("k"), QStringLiteral("v")); // no throw, no crash
}

TEST(KvStore, DefaultPathIsInTheApplicationDataFolder) {
    EXPECT_TRUE(KvStore::defaultPath().endsWith(QStringLiteral("/kv.sqlite")));
}

TEST(MemorySecretStore, ReadsWritesAndDeletes) {
    MemorySecretStore store;
    const QString key = QStringLiteral("orin.auth.session.v2");
    EXPECT_EQ(QCoro::waitFor(store.readSecret(key)).value(), std::nullopt);
    ASSERT_TRUE(QCoro::waitFor(store.writeSecret(key, QStringLiteral("{\"userNo\":\"u1\"}"))).ok());
    EXPECT_EQ(QCoro::waitFor(store.readSecret(key)).value(), QStringLiteral("{\"userNo\":\"u1\"}"));
    ASSERT_TRUE(QCoro::waitFor(store.deleteSecret(key)).ok());
    // Deleting a key that is already gone is not an error.
    ASSERT_TRUE(QCoro::waitFor(store.deleteSecret(key)).ok());
    EXPECT_EQ(QCoro::waitFor(store.readSecret(key)).value(), std::nullopt);
    EXPECT_FALSE(store.isPersistent());
}

TEST(KeychainSecretStore, WithoutAReachableCredentialStoreKeepsSecretsInMemoryAndWarns) {
    // No session bus: the OS credential store cannot be reached from this process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kiwa-test-bus");
    // Static, so the captureless lambda, which has to convert to a plain function pointer for
    // qInstallMessageHandler, can reach it.
    static QStringList warnings;
    warnings.clear();
    const auto prev = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
        if (type == QtWarningMsg)
            warnings << m;
    });
    KeychainSecretStore store(QStringLiteral("com.norvale.kiwa.desktop.test"));
    const QString key = QStringLiteral("orin.auth.session.v2");
    const QString secret = QStringLiteral("{\"accessToken\":\"secret-token-value\"}");
    // With no session bus, the store keeps secrets in memory. It warns exactly once with "memory
    // only", never includes the secret in any warning, and reports itself as not persistent.
    ASSERT_TRUE(QCoro::waitFor(store.writeSecret(key, secret)).ok());
    EXPECT_EQ(QCoro::waitFor(store.readSecret(key)).value(), secret);
    ASSERT_TRUE(QCoro::waitFor(store.deleteSecret(key)).ok());
    EXPECT_EQ(QCoro::waitFor(store.readSecret(key)).value(), std::nullopt);
    qInstallMessageHandler(prev);
    EXPECT_FALSE(store.isPersistent());
    EXPECT_EQ(warnings.filter(QStringLiteral("memory only")).size(), 1);
    for (const QString& w : warnings)
        EXPECT_FALSE(w.contains(QStringLiteral("secret-token-value")));
}
