// The local index over the persistent message cache: matches inside Chinese and English words in any
// case, short keywords through the fallback, nothing recalled or deleted found, caches written before
// the index existed indexed on open, and the index gone with the cache at sign-out.

#include "messaging/cache/message_cache_db.h"
#include "messaging/cache/message_cache_persistence.h"
#include "messaging/cache/message_cache_store.h"

#include <QFile>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa::messaging;
using namespace Qt::StringLiterals;
using kiwa::core::ImMessage;

namespace {

// U is the user the fixture signs in; A and B are the two conversations it seeds.
const QString U = u"1001"_s;
const QString A = u"conv-a"_s;
const QString B = u"conv-b"_s;

ImMessage said(const QString& conversationId, double seq, const QString& text, int minute = 0) {
    ImMessage m;
    // Ids are "<conversation>-<seq>"; arg(double) prints 2.0 as "2", so said(A, 2, ...) gets
    // "conv-a-2", the form every expectation uses.
    m.messageId = u"%1-%2"_s.arg(conversationId).arg(seq);
    m.conversationId = conversationId;
    m.conversationSeq = seq;
    m.messageType = u"TEXT"_s;
    m.displayStatus = u"NORMAL"_s;
    m.displayPayload = QJsonObject{{u"text"_s, text}};
    m.displayTextPreview = text.left(20);
    // The minute is zero-padded into the received time, so conv-b-1 (minute 5) is newer than
    // conv-a-2 (minute 2), the order the "newest first" case expects.
    m.serverReceivedAt = u"2026-05-01T10:%1:00Z"_s.arg(minute, 2, 10, QChar(u'0'));
    return m;
}

// Turns results into ids in result order, so comparisons check both membership and order.
QStringList ids(const QList<ImMessage>& messages) {
    QStringList out;
    for (const ImMessage& m : messages)
        out.append(m.messageId);
    return out;
}

struct LocalIndex : ::testing::Test {
    QTemporaryDir dir;
    MessageCacheStore store;
    // Held by pointer so a test can destroy the persistence before writing a database file itself.
    std::unique_ptr<MessageCachePersistence> disk;

    QString folder() const { return dir.filePath(u"message_cache"_s); }
    void SetUp() override {
        // The persistence follows U before the store is seeded.
        disk = std::make_unique<MessageCachePersistence>(store, folder());
        disk->followUser(U);
        // A covers a Chinese sentence, a mixed-case English word, LIKE wildcard characters and a
        // two-letter word. B shares "kelp" with A, so a search across all chats returns two hits.
        store.seed(A,
                   {said(A, 1, u"我们明天去海边玩吧"_s, 1),
                    said(A, 2, u"The KelpForest is lovely today"_s, 2),
                    said(A, 3, u"100% sure, a_b is fine"_s, 3), said(A, 4, u"ok"_s, 4)},
                   false);
        store.seed(B, {said(B, 1, u"kelp again, in another chat"_s, 5)}, false);
    }
    QStringList find(const QString& keyword, const QString& conversationId = QString(), int limit = 50) {
        // An empty conversation id searches every conversation, as the cross-chat cases show; the
        // default limit of 50 exceeds the five seeded messages.
        return ids(disk->search({keyword, conversationId, limit}));
    }
};

} // namespace

TEST_F(LocalIndex, FindsInsideWordsInChineseAndEnglishInAnyCase) {
    struct Case {
        QString keyword, conversation;
        QStringList found;
    };
    const Case cases[] = {
        {u"去海边玩"_s, {}, {u"conv-a-1"_s}}, // trigram, inside a sentence
        {u"海边"_s, {}, {u"conv-a-1"_s}},     // two characters: the fallback
        {u"海"_s, {}, {u"conv-a-1"_s}},       // one
        {u"elpfor"_s, {}, {u"conv-a-2"_s}},   // inside a word, other case
        {u"KELPFOREST"_s, {}, {u"conv-a-2"_s}},
        {u"kelp"_s, {}, {u"conv-b-1"_s, u"conv-a-2"_s}}, // every chat, newest first
        {u"kelp"_s, A, {u"conv-a-2"_s}},                 // one chat
        {u"Ok"_s, {}, {u"conv-a-4"_s}},                  // two letters, other case
        {u"0%"_s, {}, {u"conv-a-3"_s}},                  // LIKE's wildcards are text
        {u"a_b"_s, {}, {u"conv-a-3"_s}},
        {u"a%b"_s, {}, {}},
        {u"\"kelp"_s, {}, {}}, // a quote is no syntax error
        {u"   "_s, {}, {}},
    };
    // The keyword is printed on failure, because one test covers many cases.
    for (const Case& c : cases)
        EXPECT_EQ(find(c.keyword, c.conversation), c.found) << c.keyword.toStdString();
    // A limit of 1 keeps only the first of the two kelp hits, the newer one from B.
    EXPECT_EQ(find(u"kelp"_s, QString(), 1), QStringList{u"conv-b-1"_s});
}

TEST_F(LocalIndex, RecalledDeletedClearedAndReplacedMessagesAreNeverFound) {
    ImMessage recalled = said(A, 2, u"The KelpForest is lovely today"_s, 2);
    recalled.displayStatus = u"RECALLED"_s;
    recalled.recalledAt = u"2026-05-01T10:03:00Z"_s;
    // A recall clears the payload. Both the exact word and the shared prefix must then miss A's
    // message, while B's "kelp" still matches.
    recalled.displayPayload.reset();
    store.mergeMessage(recalled);
    EXPECT_EQ(find(u"kelpforest"_s), QStringList());
    EXPECT_EQ(find(u"kelp"_s), QStringList{u"conv-b-1"_s});

    store.removeMessages(A, {u"conv-a-1"_s});
    // Both the two-character fallback and the longer keyword must miss a removed message.
    EXPECT_EQ(find(u"海边"_s), QStringList());
    EXPECT_EQ(find(u"去海边玩"_s), QStringList());

    store.clearConversation(B);
    EXPECT_EQ(find(u"another chat"_s), QStringList());

    store.seed(A, {said(A, 9, u"a fresh window"_s, 9)}, false);
    // Seeding A again replaces its messages rather than adding to them, so conv-a-3's "sure" is
    // gone.
    EXPECT_EQ(find(u"sure"_s), QStringList());
    EXPECT_EQ(find(u"fresh"_s), QStringList{u"conv-a-9"_s});

    // An edit is found by its new text only.
    store.mergeMessage(said(A, 9, u"an edited window"_s, 9));
    EXPECT_EQ(find(u"fresh"_s), QStringList());
    EXPECT_EQ(find(u"edited"_s), QStringList{u"conv-a-9"_s});
}

TEST_F(LocalIndex, ACacheWrittenBeforeTheIndexIsIndexedOnOpen) {
    // Closes U's persistence before another user's database is written by hand.
    disk.reset();
    const QString path = MessageCacheDb::pathForUser(u"2002"_s, folder());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"old-cache"_s);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(
            q.exec(u"CREATE TABLE messages (conversation_id TEXT NOT NULL, message_id TEXT NOT NULL, "
                   u"seq REAL NOT NULL, body TEXT NOT NULL, PRIMARY KEY (conversation_id, message_id))"_s));
        q.prepare(u"INSERT INTO messages VALUES (?, ?, ?, ?)"_s);
        const ImMessage old = said(A, 5, u"written by last year's build"_s);
        q.addBindValue(A);
        q.addBindValue(old.messageId);
        q.addBindValue(5);
        // The body is the message's compact JSON, read back on open.
        q.addBindValue(QString::fromUtf8(QJsonDocument(old.toJson()).toJson(QJsonDocument::Compact)));
        ASSERT_TRUE(q.exec());
    }
    QSqlDatabase::removeDatabase(u"old-cache"_s);

    // A fresh store and persistence open the old file. A longer keyword and a two-letter keyword
    // both finding conv-a-5 show that both search paths were filled on open.
    MessageCacheStore other;
    MessageCachePersistence reopened(other, folder());
    reopened.followUser(u"2002"_s);
    EXPECT_EQ(ids(reopened.search({u"last year"_s, QString(), 10})), QStringList{u"conv-a-5"_s});
    EXPECT_EQ(ids(reopened.search({u"by"_s, QString(), 10})), QStringList{u"conv-a-5"_s});
    // Opening also loaded the cached conversation into the new store.
    EXPECT_TRUE(other.hasConversation(A));
}

TEST_F(LocalIndex, SignOutRemovesTheIndexWithTheCache) {
    ASSERT_EQ(find(u"kelp"_s).size(), 2);
    // Flushing makes sure the database file exists, so its deletion below proves something.
    disk->flush();
    const QString path = MessageCacheDb::pathForUser(U, folder());
    ASSERT_TRUE(QFile::exists(path));
    disk->signOut(U);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(find(u"kelp"_s), QStringList()); // nobody signed in
    // Following U again must not bring back hits on either search path.
    disk->followUser(U);
    EXPECT_EQ(find(u"kelp"_s), QStringList());
    EXPECT_EQ(find(u"海边"_s), QStringList());
}
