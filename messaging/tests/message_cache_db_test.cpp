// The message cache on disk: what a new start reads back, the bound per conversation, reads seeing
// queued writes, and signing out.

#include "chat_cache_support.h"
#include "messaging/cache/message_cache_db.h"
#include "messaging/cache/message_cache_persistence.h"
#include "messaging/cache/message_cache_store.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa::messaging;
using namespace kiwa::messaging::testing;
using kiwa::core::ImMessage;

namespace {

// U is a plain user number, so pathForUser keeps it readable, as the path test shows. A and B are
// the two conversations.
const QString U = QStringLiteral("1001");
const QString A = QStringLiteral("conv-a");
const QString B = QStringLiteral("conv-b");

// Each test gets its own temporary directory. folder() only names a subfolder inside it.
struct DiskFixture : ::testing::Test {
    QTemporaryDir dir;
    QString folder() const { return dir.filePath(QStringLiteral("message_cache")); }
};

// The display name repeats the id. After a reload, only the id and type are checked.
kiwa::core::ImParticipantItem participant(const QString& id, const QString& type) {
    kiwa::core::ImParticipantItem p;
    p.participantId = id;
    p.participantType = type;
    p.displayName = id;
    return p;
}

// Rows of a conversation in the file itself, read over a connection of its own.
int rowsOnDisk(const QString& path, const QString& conversationId) {
    // -1 means the file would not open or the query failed, which keeps that apart from a real
    // count of zero.
    int rows = -1;
    {
        // A separately named connection reads the file beside the cache's own. The inner scope
        // destroys db before removeDatabase, because Qt keeps a connection that a QSqlDatabase
        // copy still uses.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows-check"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT COUNT(*) FROM messages WHERE conversation_id = ?"));
            q.bindValue(0, conversationId);
            if (q.exec() && q.next())
                rows = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rows-check"));
    return rows;
}

} // namespace

// One session writes a mixed history, then a new store and persistence read it back. Expected: m2
// stays removed, m3 is recalled, participants and their order survive, the syncedSeq of 6
// survives, and B stays empty with syncedSeq 9.
TEST_F(DiskFixture, ANewStartShowsTheLastState) {
    {
        MessageCacheStore store;
        MessageCachePersistence disk(store, folder());
        disk.followUser(U);
        // true is the hasMoreOlder flag, which comes back as true after the reload.
        store.seed(A, range(A, 1, 4), true);
        store.receiveNewMessages(A, range(A, 5, 6));
        store.advanceSyncedSeq(A, 6);
        store.removeMessages(A, {QStringLiteral("m2")});
        // The update carries sequence 0, yet m3 reloads with sequence 3, so the merge keeps the
        // stored sequence.
        ImMessage recalled = msg(A, 0, QStringLiteral("m3"));
        recalled.displayStatus = QStringLiteral("RECALLED");
        store.mergeMessage(recalled);
        store.seedParticipants(A, {{participant(QStringLiteral("p1"), QStringLiteral("USER")),
                                    participant(QStringLiteral("ai"), QStringLiteral("AI_AGENT"))},
                                   QStringLiteral("p1")});
        store.seed(B, range(B, 1, 3), false);
        store.advanceSyncedSeq(B, 9);
        store.clearConversation(B);
        // Pages loaded above the window stay in memory only.
        store.appendOlder(A, range(A, -5, 0));
    } // closing commits what is queued

    MessageCacheStore store;
    MessageCachePersistence disk(store, folder());
    disk.followUser(U);
    const ConversationCache* a = store.entry(A);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(seqs(a->messages), seqList({1, 3, 4, 5, 6}));
    EXPECT_EQ(a->messages.at(1).displayStatus, QStringLiteral("RECALLED"));
    EXPECT_EQ(a->messages.at(1).conversationSeq, 3);
    EXPECT_TRUE(a->olderMessages.isEmpty());
    EXPECT_TRUE(a->hasMoreOlder);
    EXPECT_EQ(a->syncedSeq, 6.0);
    const auto people = store.participants(A);
    ASSERT_TRUE(people.has_value());
    EXPECT_EQ(people->myParticipantId, QStringLiteral("p1"));
    ASSERT_EQ(people->participants.size(), 2);
    EXPECT_EQ(people->participants.at(1).participantType, QStringLiteral("AI_AGENT"));

    const ConversationCache* b = store.entry(B);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->messages.isEmpty());
    EXPECT_EQ(b->syncedSeq, 9.0); // cleared messages are not fetched again
}

// The third argument bounds each conversation to 5 rows. After 117 single pushes, only sequences
// 116 to 120 remain. Because rows were cut, hasMoreOlder is set, while B's 2 rows fit under the
// bound and keep false.
TEST_F(DiskFixture, KeepsTheNewestMessagesOfEachConversation) {
    {
        MessageCacheStore store;
        MessageCachePersistence disk(store, folder(), 5);
        disk.followUser(U);
        store.seed(A, range(A, 1, 3), false);
        for (int seq = 4; seq <= 120; ++seq) // more than one batch
            store.receiveNewMessages(A, {msg(A, seq)});
        store.seed(B, range(B, 1, 2), false);
    }
    // The count is read straight from the file, so the bound is shown to hold on disk and not only
    // after loading.
    EXPECT_EQ(rowsOnDisk(MessageCacheDb::pathForUser(U, folder()), A), 5); // the file itself stays small
    MessageCacheStore store;
    MessageCachePersistence disk(store, folder(), 5);
    disk.followUser(U);
    EXPECT_EQ(seqs(store.entry(A)->messages), seqList({116, 117, 118, 119, 120}));
    EXPECT_TRUE(store.entry(A)->hasMoreOlder); // cut to the bound: older history exists
    EXPECT_EQ(seqs(store.entry(B)->messages), seqList({1, 2}));
    EXPECT_FALSE(store.entry(B)->hasMoreOlder);
}

// 130 upserts minus m130 leave 129 rows, the last one with sequence 129. saveState records a
// syncedSeq of 129, and load must see all of this without a flush.
TEST_F(DiskFixture, AReadSeesEveryEarlierWrite) {
    MessageCacheDb db(MessageCacheDb::pathForUser(U, folder()));
    ASSERT_TRUE(db.isOpen());
    for (int seq = 1; seq <= 130; ++seq)
        db.upsertMessages(A, {msg(A, seq)});
    db.removeMessages(A, {QStringLiteral("m130")});
    db.saveState(A, false, 129);
    const MessageCacheSnapshot snapshot = db.load(); // no wait: the load queues behind the writes
    ASSERT_TRUE(snapshot.entries.contains(A));
    EXPECT_EQ(snapshot.entries.value(A).messages.size(), 129);
    EXPECT_EQ(snapshot.entries.value(A).messages.last().conversationSeq, 129);
    EXPECT_EQ(snapshot.entries.value(A).syncedSeq, 129.0);
}

// A restored entry does not replace one that the network already seeded, so sequences 7 and 8 stay
// and the disk's 1 and 2 are dropped.
TEST_F(DiskFixture, NetworkStateIsNotOverwrittenByTheDisk) {
    {
        MessageCacheStore store;
        MessageCachePersistence disk(store, folder());
        disk.followUser(U);
        store.seed(A, range(A, 1, 2), false);
    }
    MessageCacheStore store;
    // A store following the user without persistence loads nothing from disk on its own.
    store.followUser(U);
    store.seed(A, range(A, 7, 8), false); // the network was faster
    store.restore({{A, ConversationCache{range(A, 1, 2), false, {}, std::nullopt, 2.0}}}, {});
    EXPECT_EQ(seqs(store.entry(A)->messages), seqList({7, 8}));
}

// Switching users hides the other user's conversations from memory. Signing out removes the user's
// file, its -wal companion and the in-memory entries, while the other user's file stays. Following
// that user later reloads it.
TEST_F(DiskFixture, SigningOutDeletesOnlyThatUsersFile) {
    const QString other = QStringLiteral("2002");
    MessageCacheStore store;
    MessageCachePersistence disk(store, folder());
    disk.followUser(other);
    store.seed(A, range(A, 1, 2), false);
    disk.followUser(U);
    EXPECT_FALSE(store.hasConversation(A)); // another user's cache never shows
    store.seed(B, range(B, 1, 2), false);
    const QString path = disk.currentPath();
    // The flush makes sure the file exists before the deletion is checked.
    disk.flush();
    ASSERT_TRUE(QFile::exists(path));

    disk.signOut(U);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(store.hasConversation(B));
    EXPECT_TRUE(QFile::exists(MessageCacheDb::pathForUser(other, folder())));

    disk.followUser(U);
    EXPECT_TRUE(store.byConversation().isEmpty());
    disk.followUser(other);
    EXPECT_EQ(seqs(store.entry(A)->messages), seqList({1, 2}));
}

// A plain numeric id maps to "messages_<id>.sqlite". An id like "../../etc/x" is digested, so the
// name keeps the prefix and contains no "..".
TEST(MessageCacheDbPaths, UserNumbersThatAreNotPlainTokensAreDigested) {
    const QString folder = QStringLiteral("/data");
    EXPECT_EQ(MessageCacheDb::pathForUser(QStringLiteral("1001"), folder),
              QStringLiteral("/data/messages_1001.sqlite"));
    const QString odd = MessageCacheDb::pathForUser(QStringLiteral("../../etc/x"), folder);
    EXPECT_TRUE(odd.startsWith(QStringLiteral("/data/messages_")));
    EXPECT_FALSE(odd.contains(QStringLiteral("..")));
}

TEST(MessageCacheDbPaths, AnUnopenableFileLosesNothingElse) {
    MessageCacheStore store;
    // A directory under /proc cannot be created, so the database stays closed.
    MessageCacheDb db(QStringLiteral("/proc/no-such-dir/messages.sqlite"));
    EXPECT_FALSE(db.isOpen());
    store.setWriter(&db);
    store.seed(A, range(A, 1, 2), false); // the in-memory cache still works
    EXPECT_TRUE(db.load().entries.isEmpty());
    EXPECT_EQ(seqs(store.entry(A)->messages), seqList({1, 2}));
    // db is declared after store and is destroyed first, so the writer is detached before the
    // scope ends.
    store.setWriter(nullptr);
}
