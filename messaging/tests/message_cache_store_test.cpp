// The in-memory message cache: window rules, pushes, quotes, the jump window and what the realtime
// layer's warm sync reads from it.

#include "chat_cache_support.h"
#include "messaging/cache/message_cache_store.h"
#include "messaging/chat/conversation_open_registry.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

using namespace kiwa::messaging;
using namespace kiwa::messaging::testing;
using kiwa::core::ImMessage;

namespace {

// Every case works on this one conversation id.
const QString C = QStringLiteral("c1");

// When hasEntry is false, the entry must be absent and no other field is checked. A nullopt
// detached means no jump window is expected.
struct Expected {
    bool hasEntry = true;
    QList<double> window;
    QList<double> older;
    std::optional<QList<double>> detached;
    bool hasMoreOlder = false;
    std::optional<double> synced;
};

struct CacheCase {
    const char* name;
    std::function<void(MessageCacheStore&)> act;
    Expected expected;
};

// Each field is compared in turn. The messages of the jump window are compared only when both
// sides have one, and whether it exists is compared separately.
void check(const MessageCacheStore& store, const CacheCase& c) {
    SCOPED_TRACE(c.name);
    const ConversationCache* e = store.entry(C);
    // The ASSERT returns from check on a mismatch, so a missing entry is never dereferenced.
    ASSERT_EQ(e != nullptr, c.expected.hasEntry);
    if (!e)
        return;
    EXPECT_EQ(seqs(e->messages), c.expected.window);
    EXPECT_EQ(seqs(e->olderMessages), c.expected.older);
    EXPECT_EQ(e->detached.has_value(), c.expected.detached.has_value());
    if (e->detached && c.expected.detached) {
        EXPECT_EQ(seqs(e->detached->messages), *c.expected.detached);
    }
    EXPECT_EQ(e->hasMoreOlder, c.expected.hasMoreOlder);
    EXPECT_EQ(e->syncedSeq, c.expected.synced);
}

} // namespace

// Each case starts from a fresh store, so no state leaks between rows.
TEST(MessageCacheStore, WindowOperations) {
    const CacheCase cases[] = {
        {"seed sorts and takes the newest sequence as synced",
         [](MessageCacheStore& s) {
             // The input is out of order and comes back sorted. The synced value is the highest
             // sequence, 3, and true becomes hasMoreOlder.
             s.seed(C, {msg(C, 3), msg(C, 1), msg(C, 2)}, true);
         },
         {true, seqList({1, 2, 3}), {}, std::nullopt, true, 3.0}},
        {"seed replaces older pages and the jump window",
         [](MessageCacheStore& s) {
             s.seed(C, range(C, 10, 12), true);
             s.appendOlder(C, range(C, 5, 6));
             s.enterDetached(C, range(C, 1, 2), false, true, 1);
             // The second seed drops the older pages and the jump window. Its false resets
             // hasMoreOlder, and synced moves to 21.
             s.seed(C, range(C, 20, 21), false);
         },
         {true, seqList({20, 21}), {}, std::nullopt, false, 21.0}},
        {"mergeDelta creates an entry without a synced sequence",
         [](MessageCacheStore& s) { s.mergeDelta(C, {msg(C, 4)}); },
         {true, seqList({4}), {}, std::nullopt, false, {}}},
        {"mergeDelta replaces by id and keeps the rest and syncedSeq",
         [](MessageCacheStore& s) {
             s.seed(C, range(C, 1, 3), false);
             // m2 is replaced by id with new text, and seq 4 is added. syncedSeq stays at 3,
             // because mergeDelta does not move it.
             s.mergeDelta(C, {msg(C, 4), msg(C, 2, QStringLiteral("m2"), QStringLiteral("edited"))});
         },
         {true, seqList({1, 2, 3, 4}), {}, std::nullopt, false, 3.0}},
        {"advanceSyncedSeq never lowers",
         [](MessageCacheStore& s) {
             s.seed(C, range(C, 1, 5), false);
             // 3 is below the current 5, so the value is kept.
             s.advanceSyncedSeq(C, 3);
         },
         {true, seqList({1, 2, 3, 4, 5}), {}, std::nullopt, false, 5.0}},
        {"advanceSyncedSeq raises",
         [](MessageCacheStore& s) {
             s.seed(C, range(C, 1, 2), false);
             s.advanceSyncedSeq(C, 9);
         },
         {true, seqList({1, 2}), {}, std::nullopt, false, 9.0}},
        {"operations without an entry do nothing",
         [](MessageCacheStore& s) {
             // None of these calls creates an entry, unlike mergeDelta and enterDetached.
             s.advanceSyncedSeq(C, 4);
             s.setOlder(C, range(C, 1, 2));
             s.appendOlder(C, range(C, 1, 2));
             s.setHasMoreOlder(C, true);
             s.mergeMessage(msg(C, 1));
             s.removeMessages(C, {QStringLiteral("m1")});
             s.clearConversation(C);
             s.appendDetachedNewer(C, range(C, 1, 2), false);
             s.exitDetached(C);
         },
         {false, {}, {}, std::nullopt, false, {}}},
        {"enterDetached creates the entry",
         [](MessageCacheStore& s) { s.enterDetached(C, range(C, 40, 42), true, true, 41); },
         {true, {}, {}, seqList({40, 41, 42}), false, {}}},
        {"removeMessages removes from the window, older pages and the jump window",
         [](MessageCacheStore& s) {
             s.seed(C, range(C, 10, 12), true);
             s.appendOlder(C, range(C, 5, 6));
             s.enterDetached(C, range(C, 1, 2), true, true, 1);
             // One id is removed from each of the three lists: m11 from the window, m5 from the
             // older pages, m1 from the jump window.
             s.removeMessages(C, {QStringLiteral("m11"), QStringLiteral("m5"), QStringLiteral("m1")});
         },
         {true, seqList({10, 12}), seqList({6}), seqList({2}), true, 12.0}},
        {"clearConversation empties everything but syncedSeq",
         [](MessageCacheStore& s) {
             s.seed(C, range(C, 1, 3), true);
             s.appendOlder(C, range(C, -1, 0));
             s.enterDetached(C, range(C, 1, 2), true, true, 1);
             // The sync point is raised to 7 so the test can show that clearing keeps it while
             // hasMoreOlder resets to false.
             s.advanceSyncedSeq(C, 7);
             s.clearConversation(C);
         },
         {true, {}, {}, std::nullopt, false, 7.0}},
        {"older pages merge by id and sort",
         [](MessageCacheStore& s) {
             s.seed(C, range(C, 10, 11), true);
             s.appendOlder(C, range(C, 7, 9));
             // Sequence 7 appears in both pages. It is merged by id, so the older pages end up as
             // 4 to 9 with no duplicate.
             s.appendOlder(C, range(C, 4, 7));
         },
         {true, seqList({10, 11}), seqList({4, 5, 6, 7, 8, 9}), std::nullopt, true, 11.0}},
        {"jump window reaching the present joins the older pages",
         [](MessageCacheStore& s) {
             s.seed(C, range(C, 50, 52), false);
             s.enterDetached(C, range(C, 10, 12), true, true, 11);
             s.appendDetachedOlder(C, range(C, 8, 9), true);
             s.appendDetachedNewer(C, range(C, 13, 14), false);
             // With the same anchor, 11, and nothing newer, pages 8 to 14 move into the older
             // pages and the jump window is dropped. hasMoreOlder ends true although seed passed
             // false, so the merge carries over the jump window's more-older state.
             EXPECT_TRUE(s.mergeDetachedIntoLatest(C, 11));
         },
         {true, seqList({50, 51, 52}), seqList({8, 9, 10, 11, 12, 13, 14}), std::nullopt, true, 52.0}},
        {"jump window with more after or another anchor stays",
         [](MessageCacheStore& s) {
             s.seed(C, range(C, 50, 52), false);
             s.enterDetached(C, range(C, 10, 12), true, true, 11);
             // The window still has more newer messages, so it is not merged.
             EXPECT_FALSE(s.mergeDetachedIntoLatest(C, 11));
             s.appendDetachedNewer(C, range(C, 13, 13), false);
             // With nothing newer the anchor still has to match, and 12 is not the 11 it was
             // entered with.
             EXPECT_FALSE(s.mergeDetachedIntoLatest(C, 12));
         },
         {true, seqList({50, 51, 52}), {}, seqList({10, 11, 12, 13}), false, 52.0}},
    };
    for (const CacheCase& c : cases) {
        MessageCacheStore store;
        c.act(store);
        check(store, c);
    }
}

// Each update carries sequence 0 and finds its message by id in the window, the older pages or the
// jump window. The stored sequence is kept and one change signal is emitted, so three updates give
// a count of 3.
TEST(MessageCacheStore, MergeMessageUpdatesWhereverCachedAndKeepsSequence) {
    MessageCacheStore store;
    store.seed(C, range(C, 10, 11), true);
    store.appendOlder(C, range(C, 5, 6));
    store.enterDetached(C, range(C, 1, 2), true, true, 1);
    QSignalSpy changed(&store, &MessageCacheStore::conversationChanged);

    const struct {
        const char* name;
        QString id;
        std::function<const QList<ImMessage>&(const ConversationCache&)> list;
        double seq;
    } cases[] = {
        {"window", QStringLiteral("m11"),
         [](const ConversationCache& e) -> const QList<ImMessage>& { return e.messages; }, 11},
        {"older", QStringLiteral("m5"),
         [](const ConversationCache& e) -> const QList<ImMessage>& { return e.olderMessages; }, 5},
        {"jump", QStringLiteral("m2"),
         [](const ConversationCache& e) -> const QList<ImMessage>& { return e.detached->messages; }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImMessage update = msg(C, 0, c.id, QStringLiteral("recalled"));
        update.displayStatus = QStringLiteral("RECALLED");
        store.mergeMessage(update);
        const ConversationCache* e = store.entry(C);
        bool found = false;
        for (const ImMessage& m : c.list(*e)) {
            if (m.messageId != c.id)
                continue;
            found = true;
            EXPECT_EQ(m.conversationSeq, c.seq);
            EXPECT_EQ(m.displayStatus, QStringLiteral("RECALLED"));
        }
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(changed.count(), 3);

    // Not cached: nothing is added anywhere.
    store.mergeMessage(msg(C, 99, QStringLiteral("stranger")));
    // 4 is 2 window messages plus 2 older ones. The jump window's two are not counted, and the
    // stranger was not added.
    EXPECT_EQ(store.loadedMessages(C).size(), 4);
    EXPECT_EQ(seqs(store.entry(C)->messages), seqList({10, 11}));
    // Another conversation without an entry stays absent.
    store.mergeMessage(msg(QStringLiteral("other"), 1));
    EXPECT_FALSE(store.hasConversation(QStringLiteral("other")));
}

// How a pushed source state updates the quotes of it: recalled stays RECALLED, deleted and
// redacted become UNAVAILABLE and keep their status, and edited stays AVAILABLE and takes the new
// text. An unknown or missing status is UNAVAILABLE and clears the status. An image placeholder
// keeps the old quote text, while a text message takes its preview even when that preview looks
// like a placeholder.
TEST(MessageCacheStore, QuoteStateFollowsTheSource) {
    struct QuoteCase {
        const char* name;
        QString messageType;
        std::optional<QString> status;
        QString preview;
        QString state;
        std::optional<QString> sourceStatus;
        std::optional<QString> quotePreview;
    };
    const QuoteCase cases[] = {
        {"recalled", QStringLiteral("TEXT"), QStringLiteral("RECALLED"), QStringLiteral("x"),
         QStringLiteral("RECALLED"), QStringLiteral("RECALLED"), std::nullopt},
        {"deleted", QStringLiteral("TEXT"), QStringLiteral("DELETED"), QStringLiteral("x"),
         QStringLiteral("UNAVAILABLE"), QStringLiteral("DELETED"), std::nullopt},
        {"redacted", QStringLiteral("TEXT"), QStringLiteral("REDACTED"), QStringLiteral("x"),
         QStringLiteral("UNAVAILABLE"), QStringLiteral("REDACTED"), std::nullopt},
        {"edited", QStringLiteral("TEXT"), QStringLiteral("EDITED"), QStringLiteral("new words"),
         QStringLiteral("AVAILABLE"), QStringLiteral("EDITED"), QStringLiteral("new words")},
        {"unknown status", QStringLiteral("TEXT"), QStringLiteral("HIDDEN"), QStringLiteral("x"),
         QStringLiteral("UNAVAILABLE"), std::nullopt, std::nullopt},
        {"missing status", QStringLiteral("TEXT"), std::nullopt, QStringLiteral("x"),
         QStringLiteral("UNAVAILABLE"), std::nullopt, std::nullopt},
        {"image placeholder keeps the quote text", QStringLiteral("IMAGE"), QStringLiteral("NORMAL"),
         QStringLiteral("[image]"), QStringLiteral("AVAILABLE"), QStringLiteral("NORMAL"),
         QStringLiteral("old quote")},
        {"placeholder text of a text message is taken", QStringLiteral("TEXT"), QStringLiteral("NORMAL"),
         QStringLiteral("[image]"), QStringLiteral("AVAILABLE"), QStringLiteral("NORMAL"),
         QStringLiteral("[image]")},
    };
    for (const QuoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        MessageCacheStore store;
        ImMessage source = msg(C, 1, QStringLiteral("src"));
        ImMessage quoting = msg(C, 2, QStringLiteral("q"));
        quoting.quotedMessageId = QStringLiteral("src");
        kiwa::core::ImQuotedMessage quote;
        quote.messageId = QStringLiteral("src");
        quote.quoteState = QStringLiteral("AVAILABLE");
        quote.sourceDisplayStatus = QStringLiteral("NORMAL");
        quote.contentPreview = QStringLiteral("old quote");
        quoting.quotedMessage = quote;
        store.seed(C, {source, quoting}, false);

        source.messageType = c.messageType;
        source.displayStatus = c.status;
        source.displayTextPreview = c.preview;
        store.mergeMessage(source); // a pushed state refreshes the quotes pointing at it

        // The entries are sorted by sequence, so index 1 is the quoting message at sequence 2.
        const ImMessage& after = store.entry(C)->messages.at(1);
        ASSERT_TRUE(after.quotedMessage.has_value());
        EXPECT_EQ(after.quotedMessage->quoteState, c.state);
        EXPECT_EQ(after.quotedMessage->sourceDisplayStatus, c.sourceStatus);
        EXPECT_EQ(after.quotedMessage->contentPreview, c.quotePreview);
    }
}

// The cache is read through the MessageCacheSink interface that warm sync uses.
TEST(MessageCacheStore, SinkGivesWarmSyncItsInputs) {
    ConversationOpenRegistry open;
    MessageCacheStore store(&open);
    kiwa::core::MessageCacheSink& sink = store;
    const QString cold = QStringLiteral("c2");

    store.seed(C, range(C, 10, 12), true);
    store.appendOlder(C, range(C, 1, 3));
    store.enterDetached(C, range(C, 500, 501), true, true, 500); // the jump window never counts
    store.mergeDelta(cold, range(cold, 30, 31));

    EXPECT_EQ(sink.cachedConversationIds(), QStringList({C, cold}));
    EXPECT_EQ(sink.syncedSeq(C), 12.0);
    EXPECT_EQ(sink.syncedSeq(cold), std::nullopt); // warm sync then starts a page below the newest
    // The highest cached sequence covers only the window, 12. It ignores the jump window's 501;
    // the older pages hold only 1 to 3, which are lower. An unknown conversation gives 0.
    EXPECT_EQ(sink.highestCachedSeq(C), 12.0);
    EXPECT_EQ(sink.highestCachedSeq(cold), 31.0);
    EXPECT_EQ(sink.highestCachedSeq(QStringLiteral("none")), 0.0);

    // markConversationOpen returns a release callable. isOpenOnScreen follows the registry until
    // that callable runs.
    auto release = open.markConversationOpen(C);
    EXPECT_TRUE(sink.isOpenOnScreen(C));
    EXPECT_FALSE(sink.isOpenOnScreen(cold));
    release();
    EXPECT_FALSE(sink.isOpenOnScreen(C));

    // Fetched messages pass the hook before they land in the window.
    QList<double> seenBeforeMerge;
    store.setIncomingHook([&](const QString& id, const QList<ImMessage>& incoming) {
        // The hook reads the window while it still holds only 10 to 12, which proves it runs
        // before the merge.
        seenBeforeMerge = seqs(store.entry(id)->messages);
        EXPECT_EQ(seqs(incoming), seqList({13, 14}));
    });
    sink.receiveMessages(C, range(C, 13, 14));
    EXPECT_EQ(seenBeforeMerge, seqList({10, 11, 12}));
    EXPECT_EQ(seqs(store.entry(C)->messages), seqList({10, 11, 12, 13, 14}));

    sink.setSyncedSeq(C, 14);
    // 13 is below the stored 14, so the value is kept.
    sink.setSyncedSeq(C, 13);
    EXPECT_EQ(sink.syncedSeq(C), 14.0);

    // A cleared conversation keeps its sync point, so the next sync does not bring the messages back.
    sink.clearConversation(C);
    EXPECT_TRUE(sink.hasConversation(C));
    EXPECT_EQ(sink.syncedSeq(C), 14.0);
    // The cleared window holds nothing, so the highest cached sequence falls back to 0 while the
    // sync point stays.
    EXPECT_EQ(sink.highestCachedSeq(C), 0.0);

    sink.removeMessages(cold, {QStringLiteral("m30")});
    EXPECT_EQ(seqs(store.entry(cold)->messages), seqList({31}));
}

// Following the same user again keeps the cache. A different user empties both the messages and
// the participants.
TEST(MessageCacheStore, UserChangeEmptiesTheCache) {
    MessageCacheStore store;
    store.followUser(QStringLiteral("u1"));
    store.seed(C, range(C, 1, 2), false);
    store.seedParticipants(C, {{}, QStringLiteral("p1")});
    store.followUser(QStringLiteral("u1"));
    EXPECT_TRUE(store.hasConversation(C));
    store.followUser(QStringLiteral("u2"));
    EXPECT_FALSE(store.hasConversation(C));
    EXPECT_FALSE(store.participants(C).has_value());
}

// Two marks are counted separately, and each release works only once. openChanged fires only on
// the closed-to-open and open-to-closed transitions, which gives 2.
TEST(ConversationOpenRegistry, CountsScreensAndReleasesOnce) {
    ConversationOpenRegistry open;
    QSignalSpy changed(&open, &ConversationOpenRegistry::openChanged);
    auto first = open.markConversationOpen(C);
    auto second = open.markConversationOpen(C);
    first();
    first(); // a second call must not release the other screen
    EXPECT_TRUE(open.isConversationOpen(C));
    second();
    EXPECT_FALSE(open.isConversationOpen(C));
    EXPECT_EQ(changed.count(), 2); // opened, closed
}
