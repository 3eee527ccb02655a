// Agent activity in virtual time: the looking delay and timeouts, the typing dwell, the reply hold and
// the realtime events that start and end them.

#include "messaging/agent/agent_timings.h"
#include "messaging/agent/agent_typing_store.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace kiwa::messaging;
using kiwa::core::ImMessage;
using kiwa::core::ImOutboxEvent;
using kiwa::core::VirtualClock;

namespace {

// Drives AgentTypingStore with a VirtualClock so that every delay, dwell, timeout and hold can be
// stepped to one millisecond before its deadline and then to the deadline itself. Each fixture
// test starts with a fresh clock and store, and the constructor records every phase change signal.
// That lets a test prove a phase was never shown, not only that it ended. Helpers build messages
// and realtime events for one conversation, where kAgent is the only AI participant. Looping tests
// call clearAll between cases so that entries and timers don't carry over.
const QString kConv = QStringLiteral("conv-1");
const QString kAgent = QStringLiteral("p-agent");
const QString kUser = QStringLiteral("p-user");
const QSet<QString> kAiIds{kAgent};

// Builds a message in kConv whose display payload carries its text under "text", the text whose
// length sets the reply hold.
ImMessage message(const QString& id, double seq, const QString& sender,
                  const QString& text = QStringLiteral("hi"), const QString& type = QStringLiteral("TEXT")) {
    ImMessage m;
    m.messageId = id;
    m.conversationId = kConv;
    m.conversationSeq = seq;
    m.senderParticipantId = sender;
    m.messageType = type;
    m.displayPayload = QJsonObject{{QStringLiteral("text"), text}};
    return m;
}

// The query id goes into the payload only when one is given, so the empty-id case sends an event
// with no queryImMessageId key at all.
ImOutboxEvent event(const QString& type, const QString& queryId = {}) {
    ImOutboxEvent e;
    e.conversationId = kConv;
    e.eventType = type;
    if (!queryId.isEmpty())
        e.payload = QJsonObject{{QStringLiteral("queryImMessageId"), queryId}};
    return e;
}

class AgentTypingStoreTest : public ::testing::Test {
protected:
    AgentTypingStoreTest() {
        // The store signals with the conversation id, and the phase is read right away inside the
        // emit rather than later.
        QObject::connect(&store, &AgentTypingStore::changed, &store,
                         [this](const QString& id) { phasesSeen.append(store.phase(id)); });
    }
    VirtualClock clock;
    AgentTypingStore store{clock};
    QStringList phasesSeen; // every phase the header could have shown, in order
};

// The table fits 600 ms plus 45 ms per unit, clamped to 1000..3000. For example, 9 gives 600 + 405
// = 1005, 53 gives 2985, and 54 would give 3030, so it is capped at 3000.
TEST(ReplyHold, GrowsWithLengthWithinBounds) {
    const struct {
        qint64 length, ms;
    } cases[] = {{0, 1000}, {5, 1000}, {8, 1000}, {9, 1005}, {20, 1500}, {53, 2985}, {54, 3000}, {100, 3000}};
    for (const auto& c : cases)
        EXPECT_EQ(replyHoldMs(c.length), c.ms) << "length " << c.length;
}

TEST_F(AgentTypingStoreTest, LookingShowsAfterDelayAndEndsByItself) {
    // The entry keeps this send time, not the moment looking became visible.
    const qint64 sentAt = clock.now();
    store.setLooking(kConv, 41);
    clock.advance(AGENT_LOOKING_DELAY_MS - 1);
    EXPECT_FALSE(store.entry(kConv));
    clock.advance(1);
    ASSERT_TRUE(store.entry(kConv));
    EXPECT_EQ(*store.entry(kConv), (AgentTypingEntry{QStringLiteral("looking"), 41, sentAt, std::nullopt}));
    // The looking timeout counts from when looking appeared, so it ends exactly
    // AGENT_LOOKING_TIMEOUT_MS after the delay, not after the send.
    clock.advance(AGENT_LOOKING_TIMEOUT_MS - 1);
    EXPECT_EQ(store.phase(kConv), QStringLiteral("looking"));
    clock.advance(1);
    EXPECT_FALSE(store.entry(kConv));
}

TEST_F(AgentTypingStoreTest, ReplyWithinTheDelayNeverShowsLooking) {
    // With the reply-started event first, and with the reply alone.
    for (const bool startedEvent : {true, false}) {
        store.clearAll();
        phasesSeen.clear();
        store.setLooking(kConv, 10);
        // The reply lands 500 ms after the send, which the test relies on being before
        // AGENT_LOOKING_DELAY_MS.
        clock.advance(300);
        if (startedEvent)
            store.handleRealtimeEvent(event(QStringLiteral("AGENT_REPLY_STARTED")),
                                      {message(QStringLiteral("q"), 10, kUser)}, kAiIds);
        clock.advance(200);
        store.receiveNewMessages(kConv, {message(QStringLiteral("a"), 11, kAgent)}, kAiIds);
        // Running past both timeouts shows that no leftover timer brings an entry back, and
        // pendingTimers confirms that every timer was cancelled.
        clock.advance(AGENT_LOOKING_TIMEOUT_MS + AGENT_TYPING_TIMEOUT_MS);
        EXPECT_FALSE(phasesSeen.contains(QStringLiteral("looking"))) << "started event " << startedEvent;
        EXPECT_FALSE(store.entry(kConv));
        EXPECT_EQ(clock.pendingTimers(), 0);
    }
}

TEST_F(AgentTypingStoreTest, TypingStaysForItsMinimumDwell) {
    // The cases imply a 600 ms minimum dwell: cleared at 200 it stays until 600, cleared at 0 or
    // 600 it leaves at 600, and cleared at 5000 it is gone at once.
    const struct { qint64 clearAfter, goneAfter; } cases[] = {{200, 600}, {0, 600}, {600, 600}, {5000, 5000}};
    for (const auto& c : cases) {
        store.clearAll();
        const qint64 start = clock.now();
        store.markTyping(kConv, 3);
        clock.advance(c.clearAfter);
        store.clearTyping(kConv);
        const qint64 elapsed = clock.now() - start;
        // Only a clear made before the dwell ends leaves a window to check. For example, cleared
        // at 200, it advances 399 more, is still typing at 599 and is gone at 600.
        if (c.goneAfter > elapsed) {
            clock.advance(c.goneAfter - elapsed - 1);
            EXPECT_EQ(store.phase(kConv), QStringLiteral("typing")) << "cleared at " << c.clearAfter;
            clock.advance(1);
        }
        EXPECT_FALSE(store.entry(kConv)) << "cleared at " << c.clearAfter;
    }
}

TEST_F(AgentTypingStoreTest, LookingClearsAtOnceAndClearWithoutEntryCancelsTheDelay) {
    store.setLooking(kConv, 1);
    clock.advance(AGENT_LOOKING_DELAY_MS);
    // Unlike typing, visible looking has no dwell and is removed at once.
    store.clearTyping(kConv);
    EXPECT_FALSE(store.entry(kConv));

    store.setLooking(kConv, 1);
    // Cleared before the delay fired, the pending show is cancelled, so nothing appears later.
    store.clearTyping(kConv);
    clock.advance(AGENT_LOOKING_DELAY_MS * 2);
    EXPECT_FALSE(store.entry(kConv));
}

TEST_F(AgentTypingStoreTest, TypingKeepsTheWaitItFollowsAndTimesOut) {
    const qint64 sentAt = clock.now();
    store.setLooking(kConv, 7);
    clock.advance(AGENT_LOOKING_DELAY_MS + 100);
    const qint64 typingAt = clock.now();
    // The new seq 99 is ignored: sinceSeq stays 7 and the send time stays, and only typingSince is
    // set.
    store.markTyping(kConv, 99);
    EXPECT_EQ(*store.entry(kConv), (AgentTypingEntry{QStringLiteral("typing"), 7, sentAt, typingAt}));
    // The looking timeout that was armed before must not end typing.
    clock.advance(AGENT_LOOKING_TIMEOUT_MS);
    EXPECT_EQ(store.phase(kConv), QStringLiteral("typing"));
    // Total time since markTyping is now AGENT_TYPING_TIMEOUT_MS - 1, so the typing timeout counts
    // from markTyping.
    clock.advance(AGENT_TYPING_TIMEOUT_MS - AGENT_LOOKING_TIMEOUT_MS - 1);
    EXPECT_EQ(store.phase(kConv), QStringLiteral("typing"));
    clock.advance(1);
    EXPECT_FALSE(store.entry(kConv));
}

TEST_F(AgentTypingStoreTest, ReplyIsHeldForItsLengthThenAppears) {
    store.markTyping(kConv, 10);
    const qint64 typingAt = clock.now();
    clock.advance(2000);
    QList<std::tuple<QString, qint64>> reported;
    QObject::connect(&store, &AgentTypingStore::aiReplyArrived, &store,
                     [&](const QString&, const QString& id, double, const QString&, qint64 waited) {
                         reported.append({id, waited});
                     });
    // 12 + 8 UTF-16 units (the emoji counts two) from the agent; the user's own and older ones don't count.
    const QList<ImMessage> incoming{
        message(QStringLiteral("old"), 9, kAgent, QStringLiteral("stale stale stale")),
        message(QStringLiteral("mine"), 11, kUser, QStringLiteral("ignored text")),
        message(QStringLiteral("r1"), 12, kAgent, QStringLiteral("hello there!")),
        message(QStringLiteral("r2"), 13, kAgent, QStringLiteral("bye \U0001F419!!"))};
    // The old reply at seq 9 is below the wait's sinceSeq of 10, and the user's message isn't from
    // an AI, so only r1 and r2 are held, in order.
    const QStringList held = store.receiveNewMessages(kConv, incoming, kAiIds);
    EXPECT_EQ(held, (QStringList{QStringLiteral("r1"), QStringLiteral("r2")}));
    EXPECT_EQ(store.holding(kConv), held);
    // The whole batch gives one report, carrying its first held message.
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0], std::make_tuple(QStringLiteral("r1"), qint64(2000)));
    // The entry stays through the hold with its typingSince unchanged.
    EXPECT_EQ(store.entry(kConv)->typingSince, typingAt);

    // While held, typing changes are ignored and a second batch is not held again.
    store.clearTyping(kConv);
    store.markTyping(kConv, 50);
    EXPECT_TRUE(
        store.receiveNewMessages(kConv, {message(QStringLiteral("r3"), 14, kAgent)}, kAiIds).isEmpty());
    // The hold lasts replyHoldMs of the 20 counted units, which is 1500 ms from the batch's
    // arrival. r3 was not held and does not extend it.
    clock.advance(replyHoldMs(20) - 1);
    EXPECT_TRUE(store.isHolding(kConv));
    clock.advance(1);
    EXPECT_FALSE(store.isHolding(kConv));
    // The end of the hold also removes the typing entry.
    EXPECT_FALSE(store.entry(kConv));
}

TEST_F(AgentTypingStoreTest, NothingIsHeldWithoutAWaitOrAgentOrReply) {
    const QList<ImMessage> reply{message(QStringLiteral("r"), 5, kAgent)};
    EXPECT_TRUE(store.receiveNewMessages(kConv, reply, kAiIds).isEmpty()); // no wait
    store.markTyping(kConv, 4);
    EXPECT_TRUE(store.receiveNewMessages(kConv, reply, {}).isEmpty()); // no AI participants known
    // A batch with only a user message holds nothing and leaves typing as it was.
    EXPECT_TRUE(store.receiveNewMessages(kConv, {message(QStringLiteral("u"), 5, kUser)}, kAiIds).isEmpty());
    EXPECT_EQ(store.phase(kConv), QStringLiteral("typing"));
    EXPECT_FALSE(store.isHolding(kConv));
}

TEST_F(AgentTypingStoreTest, NewSendEndsAHoldAtOnceAndStartsANewWait) {
    // A hold started directly, with no wait before it.
    store.holdReply(kConv, {QStringLiteral("r1")}, 3000);
    clock.advance(500);
    // A new send mid-hold ends the hold immediately and restarts the looking delay from this
    // moment.
    store.setLooking(kConv, 20);
    EXPECT_FALSE(store.isHolding(kConv));
    EXPECT_FALSE(store.entry(kConv));
    clock.advance(AGENT_LOOKING_DELAY_MS);
    EXPECT_EQ(store.phase(kConv), QStringLiteral("looking"));
    EXPECT_EQ(store.entry(kConv)->sinceSeq, 20);
}

TEST_F(AgentTypingStoreTest, ReplyStartedEventPicksTheQuestionOrStaysQuiet) {
    // In the visible list q1 is already followed by the agent's a1, and q2 has no agent message
    // after it.
    const QList<ImMessage> visible{message(QStringLiteral("q1"), 3, kUser),
                                   message(QStringLiteral("a1"), 4, kAgent),
                                   message(QStringLiteral("q2"), 5, kUser)};
    const struct {
        const char* queryId;
        std::optional<double> typingSince; // nullopt: no change
    } cases[] = {{"q1", std::nullopt}, {"q2", 5}, {"unknown", 5}, {"", 5}};
    for (const auto& c : cases) {
        store.clearAll();
        store.handleRealtimeEvent(event(QStringLiteral("AGENT_REPLY_STARTED"), QString::fromUtf8(c.queryId)),
                                  visible, kAiIds);
        if (c.typingSince) {
            ASSERT_TRUE(store.entry(kConv)) << c.queryId;
            EXPECT_EQ(store.entry(kConv)->sinceSeq, *c.typingSince) << c.queryId;
        } else {
            EXPECT_FALSE(store.entry(kConv)) << c.queryId;
        }
    }
}

TEST_F(AgentTypingStoreTest, ReplySkippedEndsTypingButNotLooking) {
    store.setLooking(kConv, 1);
    clock.advance(AGENT_LOOKING_DELAY_MS);
    // A skipped reply leaves looking as it is.
    store.handleRealtimeEvent(event(QStringLiteral("ASSISTANT_REPLY_SKIPPED")), {}, kAiIds);
    EXPECT_EQ(store.phase(kConv), QStringLiteral("looking"));

    store.markTyping(kConv, 1);
    // The dwell has passed, so the skip clears typing at once instead of after a dwell.
    clock.advance(AGENT_TYPING_MIN_DWELL_MS);
    store.handleRealtimeEvent(event(QStringLiteral("ASSISTANT_REPLY_SKIPPED")), {}, kAiIds);
    EXPECT_FALSE(store.entry(kConv));
}

TEST_F(AgentTypingStoreTest, VisibleReplyResolvesTheWait) {
    store.markTyping(kConv, 8);
    clock.advance(AGENT_TYPING_MIN_DWELL_MS);
    // Neither message ends the wait: the agent's is at sinceSeq 8 rather than after it, and q
    // comes from the user.
    store.resolveFinishedReply(
        kConv, {message(QStringLiteral("old"), 8, kAgent), message(QStringLiteral("q"), 9, kUser)}, kAiIds);
    EXPECT_EQ(store.phase(kConv), QStringLiteral("typing"));
    // An agent message after sinceSeq ends the wait, and since the dwell has passed it ends at
    // once.
    store.resolveFinishedReply(kConv, {message(QStringLiteral("a"), 10, kAgent)}, kAiIds);
    EXPECT_FALSE(store.entry(kConv));
}

TEST_F(AgentTypingStoreTest, ClearAllCancelsEveryTimer) {
    // One conversation in each timed state: looking delay, typing, and hold.
    store.setLooking(QStringLiteral("a"), 1);
    store.markTyping(QStringLiteral("b"), 1);
    store.holdReply(QStringLiteral("c"), {QStringLiteral("m")}, 1000);
    store.clearAll();
    EXPECT_EQ(clock.pendingTimers(), 0);
    // Advancing the clock proves that no cancelled timer fires and recreates an entry.
    clock.advance(AGENT_LOOKING_DELAY_MS);
    for (const char* id : {"a", "b", "c"}) {
        EXPECT_FALSE(store.entry(QString::fromLatin1(id))) << id;
        EXPECT_FALSE(store.isHolding(QString::fromLatin1(id))) << id;
    }
}

} // namespace
