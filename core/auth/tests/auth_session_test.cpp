/*
 * Tests three things: reading the user number from a token, building an AuthSession from a login
 * response, and SessionStore persistence through a secret store, including moving a plain-text
 * copy out of the SQLite key-value table. Tokens are built locally with a fixed header and a fixed
 * signature segment, so only the payload varies between cases. The fixture owns a temporary
 * directory for that table and an in-memory secret store, and each test builds its own
 * SessionStore on top of them.
 */
#include "auth_session.h"
#include "kv_store.h"
#include "secret_store.h"
#include "session_store.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa::core;
using namespace Qt::StringLiterals;

namespace {

// Produces unpadded base64url, as used in token segments. The "padding needed" case relies on the
// '=' being dropped here.
QString b64url(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Joins header, payload and signature with dots into three segments. Only the middle segment
// changes from case to case.
QString tokenWithPayload(const QByteArray& payloadJson) {
    return b64url(R"({"alg":"HS256","typ":"JWT"})") + QLatin1Char('.') + b64url(payloadJson) +
           QStringLiteral(".c2ln");
}

// An empty `sub` means decodeUserNo is expected to give no value.
struct DecodeCase {
    const char* name;
    QString token;
    std::optional<QString> sub;
};

// Only a token with exactly three parts, a middle part that decodes from base64url to a JSON
// object, and a non-empty string `sub` gives a value. For "padding needed", the payload
// {"sub":"7"} is 11 bytes, which encodes to 15 characters once the single '=' is dropped, so the
// decoder has to cope with unpadded input.
TEST(DecodeUserNo, ReadsSubOrGivesNull) {
    const QByteArray nonAscii =
        QStringLiteral(R"({"name":"章鱼 🐙 Düsseldorf","sub":"10000001","x":"ÿ"})").toUtf8();
    const DecodeCase cases[] = {
        {"non-ASCII claims", tokenWithPayload(nonAscii), QStringLiteral("10000001")},
        {"padding needed", tokenWithPayload(R"({"sub":"7"})"), QStringLiteral("7")},
        {"two parts", b64url("{}") + QStringLiteral(".") + b64url(R"({"sub":"1"})"), std::nullopt},
        {"four parts", tokenWithPayload(R"({"sub":"1"})") + QStringLiteral(".x"), std::nullopt},
        {"not base64url", QStringLiteral("a.%%%.c"), std::nullopt},
        {"not JSON", tokenWithPayload("sub=1"), std::nullopt},
        {"no sub", tokenWithPayload(R"({"iss":"kiwa"})"), std::nullopt},
        {"empty sub", tokenWithPayload(R"({"sub":""})"), std::nullopt},
        {"numeric sub", tokenWithPayload(R"({"sub":42})"), std::nullopt},
        {"empty middle", QStringLiteral("a..c"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeUserNo(c.token), c.sub) << c.name;
}

// The status is checked before the token. A missing status is reported as "undefined". An empty
// token counts the same as a missing one, and an opaque token fails on the subject.
TEST(ToAuthSession, ChecksStatusTokenAndSubject) {
    struct Case {
        QJsonObject response;
        QString error;
    };
    const QString good = tokenWithPayload(R"({"sub":"10000001"})");
    const Case cases[] = {
        {{{u"status"_s, u"PENDING"_s}, {u"accessToken"_s, good}},
         QStringLiteral("Cannot build session from status PENDING")},
        {{{u"accessToken"_s, good}}, QStringLiteral("Cannot build session from status undefined")},
        {{{u"status"_s, u"LOGIN_COMPLETED"_s}}, QStringLiteral("Login response missing access token")},
        {{{u"status"_s, u"LOGIN_COMPLETED"_s}, {u"accessToken"_s, u""_s}},
         QStringLiteral("Login response missing access token")},
        {{{u"status"_s, u"LOGIN_COMPLETED"_s}, {u"accessToken"_s, u"opaque"_s}},
         QStringLiteral("Login response token has no userNo subject")},
    };
    for (const auto& c : cases) {
        const Result<AuthSession> r = toAuthSession(c.response);
        ASSERT_FALSE(r.ok()) << c.error.toStdString();
        EXPECT_EQ(r.error().message, c.error);
        // These failures come from local checks, so none of them is marked as an API response
        // error.
        EXPECT_FALSE(r.error().isApiResponseError());
    }
}

// A session needs only the status and a token with a subject. The refresh token stays empty and
// the spaces list starts empty.
TEST(ToAuthSession, WithoutRefreshTokenOrSpaces) {
    const QString token = tokenWithPayload(R"({"sub":"10000001"})");
    const Result<AuthSession> r =
        toAuthSession(QJsonObject{{u"status"_s, u"LOGIN_COMPLETED"_s}, {u"accessToken"_s, token}});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->userNo, QStringLiteral("10000001"));
    EXPECT_EQ(r->accessToken, token);
    EXPECT_FALSE(r->refreshToken.has_value());
    EXPECT_TRUE(r->spaces.isEmpty());
}

class SessionStoreTest : public ::testing::Test {
protected:
    // Returns the same values on every call, so toJson results from separate calls can be compared
    // for equality.
    AuthSession session() {
        AuthSession s;
        s.userNo = QStringLiteral("10000001");
        s.accessToken = tokenWithPayload(R"({"sub":"10000001"})");
        s.refreshToken = QStringLiteral("r-1");
        return s;
    }
    // Writes a row the way an earlier installation did, past KvStore's refusal of session keys.
    void writePlainRow(const QString& key, const QString& value) {
        const QString name = QStringLiteral("legacy-writer");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(kvPath());
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES(?, ?)"));
            q.addBindValue(key);
            q.addBindValue(value);
            ASSERT_TRUE(q.exec());
        }
        QSqlDatabase::removeDatabase(name);
    }
    QString kvPath() const { return dir.filePath(QStringLiteral("kv.sqlite")); }

    QTemporaryDir dir;
    MemorySecretStore secrets;
};

// After clear(), load gives no value and the secret store holds no entries at all.
TEST_F(SessionStoreTest, SavesAndLoadsThroughTheSecretStore) {
    SessionStore store(secrets, nullptr);
    ASSERT_TRUE(QCoro::waitFor(store.save(session())).ok());
    const auto loaded = QCoro::waitFor(store.load());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->toJson(), session().toJson());
    ASSERT_TRUE(QCoro::waitFor(store.clear()).ok());
    EXPECT_FALSE(QCoro::waitFor(store.load()).has_value());
    EXPECT_EQ(secrets.size(), 0);
}

// Both plain rows are removed. Only the current key's text is moved, unchanged, into the secret
// store. The legacy row is dropped without being parsed, so its content does not matter.
TEST_F(SessionStoreTest, MovesAPlainCopyOnceAndDropsTheOldFormatUnread) {
    KvStore plain(kvPath());
    ASSERT_TRUE(plain.isOpen());
    const QString text = QString::fromUtf8(QJsonDocument(session().toJson()).toJson());
    writePlainRow(QString(AUTH_SESSION_STORAGE_KEY), text);
    writePlainRow(QString(LEGACY_AUTH_SESSION_STORAGE_KEY), QStringLiteral("{\"token\":\"old\"}"));

    SessionStore store(secrets, &plain);
    const auto loaded = QCoro::waitFor(store.load());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->userNo, QStringLiteral("10000001"));
    // Nothing of the session is left in the clear; the protected store holds it now.
    EXPECT_FALSE(plain.getItem(QString(AUTH_SESSION_STORAGE_KEY)).value().has_value());
    EXPECT_FALSE(plain.getItem(QString(LEGACY_AUTH_SESSION_STORAGE_KEY)).value().has_value());
    const auto secret = QCoro::waitFor(secrets.readSecret(QString(AUTH_SESSION_STORAGE_KEY)));
    ASSERT_TRUE(secret.ok() && secret.value().has_value());
    // The moved text matches the plain row character for character.
    EXPECT_EQ(*secret.value(), text);
    // A second load still succeeds, now reading from the secret store alone.
    EXPECT_TRUE(QCoro::waitFor(store.load()).has_value());
}

// Any of these counts as no session: text that is not JSON, a JSON array, an empty userNo, an
// empty accessToken, or `spaces` missing or not an array.
TEST_F(SessionStoreTest, UnreadableOrIncompleteSessionsCountAsNone) {
    SessionStore store(secrets, nullptr);
    const QString good = tokenWithPayload(R"({"sub":"1"})");
    const QString texts[] = {
        QStringLiteral("not json"),
        QStringLiteral("[]"),
        QStringLiteral(R"({"userNo":"","accessToken":"%1","spaces":[]})").arg(good),
        QStringLiteral(R"({"userNo":"1","accessToken":"","spaces":[]})"),
        QStringLiteral(R"({"userNo":"1","accessToken":"%1"})").arg(good),
        QStringLiteral(R"({"userNo":"1","accessToken":"%1","spaces":{}})").arg(good),
    };
    for (const QString& text : texts) {
        ASSERT_TRUE(QCoro::waitFor(secrets.writeSecret(QString(AUTH_SESSION_STORAGE_KEY), text)).ok());
        EXPECT_FALSE(QCoro::waitFor(store.load()).has_value()) << text.toStdString();
    }
    // A null refreshToken is accepted and loads as an empty optional.
    ASSERT_TRUE(QCoro::waitFor(
                    secrets.writeSecret(
                        QString(AUTH_SESSION_STORAGE_KEY),
                        QStringLiteral(R"({"userNo":"1","accessToken":"%1","refreshToken":null,"spaces":[]})")
                            .arg(good)))
                    .ok());
    const auto minimal = QCoro::waitFor(store.load());
    ASSERT_TRUE(minimal.has_value());
    EXPECT_FALSE(minimal->refreshToken.has_value());
}

} // namespace
