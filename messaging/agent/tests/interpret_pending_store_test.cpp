// Pending divination readings: settled by the agent's first non-card answer, failed by the timeout or
// a skipped reply, pending again on retry.

#include "messaging/agent/agent_timings.h"
#include "messaging/agent/interpret_pending_store.h"

#include <gtest/gtest.h>

using namespace kiwa::messaging;
using kiwa::core::ImMessage;
using kiwa::core::VirtualClock;

namespace {

// Drives InterpretPendingStore with a VirtualClock through a reading's life in one conversation:
// begun as pending at a seq, settled by an agent message, failed by timeout or by a skipped reply,
// and begun again. The begin helper starts every test from the same reading at seq 30, and the seq
// boundaries below are measured from it. Where timers are involved, the tests also check that
// nothing fires after the state has moved on.
const QString kReadingConv = QStringLiteral("conv-1");
const QString kReadingAgent = QStringLiteral("p-agent");

ImMessage readingMessage(const QString& id, double seq, const QString& sender, const QString& type) {
    ImMessage m;
    m.messageId = id;
    m.conversationId = kReadingConv;
    m.conversationSeq = seq;
    m.senderParticipantId = sender;
    m.messageType = type;
    return m;
}

class InterpretPendingStoreTest : public ::testing::Test {
protected:
    void begin() {
        // The reading waits on messages after seq 30, and the entry's last field, clock.now(),
        // records when the wait began.
        store.begin(kReadingConv, QStringLiteral("tarot"), QStringLiteral("draw-1"), QStringLiteral("S1"),
                    30);
    }
    VirtualClock clock;
    InterpretPendingStore store{clock};
};

TEST_F(InterpretPendingStoreTest, CardReplyKeepsItPendingAndFirstTextSettlesIt) {
    begin();
    EXPECT_EQ(*store.entry(kReadingConv),
              (InterpretPending{QStringLiteral("tarot"), QStringLiteral("draw-1"), QStringLiteral("S1"),
                                QStringLiteral("pending"), 30, clock.now()}));
    // None of these settles it: a CARD message from the agent, a TEXT from a non-agent sender, and
    // an agent TEXT at seq 30 itself rather than after it all leave it pending.
    store.receiveNewMessages(
        kReadingConv, {readingMessage(QStringLiteral("card"), 31, kReadingAgent, QStringLiteral("CARD"))},
        {kReadingAgent});
    store.receiveNewMessages(
        kReadingConv, {readingMessage(QStringLiteral("u"), 32, QStringLiteral("me"), QStringLiteral("TEXT"))},
        {kReadingAgent});
    store.receiveNewMessages(
        kReadingConv, {readingMessage(QStringLiteral("old"), 30, kReadingAgent, QStringLiteral("TEXT"))},
        {kReadingAgent});
    EXPECT_TRUE(store.isPending(kReadingConv));
    store.receiveNewMessages(
        kReadingConv, {readingMessage(QStringLiteral("reading"), 33, kReadingAgent, QStringLiteral("TEXT"))},
        {kReadingAgent});
    // A settled entry is removed, not marked, and its timeout timer has to go with it.
    EXPECT_FALSE(store.entry(kReadingConv));
    clock.advance(INTERPRET_PENDING_TIMEOUT_MS);
    EXPECT_FALSE(store.entry(kReadingConv)) << "a settled reading must not come back as failed";
}

TEST_F(InterpretPendingStoreTest, FailsAfterTheTimeoutAndRetryStartsAFreshWait) {
    begin();
    clock.advance(INTERPRET_PENDING_TIMEOUT_MS - 1);
    EXPECT_TRUE(store.isPending(kReadingConv));
    clock.advance(1);
    EXPECT_TRUE(store.hasFailed(kReadingConv));

    // A failed entry stays until something replaces it, and begin turns it back into a pending
    // one.
    clock.advance(10'000);
    begin();
    EXPECT_TRUE(store.isPending(kReadingConv));
    // The timeout now counts from the second begin, not the first.
    clock.advance(INTERPRET_PENDING_TIMEOUT_MS - 1);
    EXPECT_TRUE(store.isPending(kReadingConv));
    clock.advance(1);
    EXPECT_TRUE(store.hasFailed(kReadingConv));
}

TEST_F(InterpretPendingStoreTest, SkippedCardReplyFails) {
    const QList<ImMessage> visible{
        readingMessage(QStringLiteral("card"), 31, kReadingAgent, QStringLiteral("CARD")),
        readingMessage(QStringLiteral("text"), 32, kReadingAgent, QStringLiteral("TEXT"))};
    begin();
    // Only the id of a CARD message in the visible list fails the reading; a TEXT message's id or
    // an id not in the list is ignored.
    store.replySkipped(kReadingConv, QStringLiteral("text"), visible);
    store.replySkipped(kReadingConv, QStringLiteral("missing"), visible);
    EXPECT_TRUE(store.isPending(kReadingConv));
    store.replySkipped(kReadingConv, QStringLiteral("card"), visible);
    EXPECT_TRUE(store.hasFailed(kReadingConv));
}

TEST_F(InterpretPendingStoreTest, FailIsIdempotentAndClearAllForgetsEverything) {
    int changes = 0;
    QObject::connect(&store, &InterpretPendingStore::changed, &store, [&] { ++changes; });
    // Failing a conversation with no entry emits nothing.
    store.fail(kReadingConv);
    EXPECT_EQ(changes, 0);
    begin();
    store.fail(kReadingConv);
    store.fail(kReadingConv);
    // Two changes are seen across begin and the two fail calls.
    EXPECT_EQ(changes, 2);
    store.clearAll();
    EXPECT_FALSE(store.entry(kReadingConv));
    // clearAll also cancels the timeout timer that begin started.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace
