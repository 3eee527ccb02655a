// Pending divination readings: settled by the agent's first non-card answer, failed by the timeout or
// a skipped reply, pending again on retry.

#include "messaging/agent/agent_timings.h"
#include "messaging/agent/interpret_pending_store.h"

#include <gtest/gtest.h>

using namespace kiwa::messaging;
using kiwa::core::ImMessage;
using kiwa::core::VirtualClock;

namespace {

const QString kConv = QStringLiteral("conv-1");
const QString kAgent = QStringLiteral("p-agent");

ImMessage message(const QString& id, double seq, const QString& sender, const QString& type) {
    ImMessage m;
    m.messageId = id;
    m.conversationId = kConv;
    m.conversationSeq = seq;
    m.senderParticipantId = sender;
    m.messageType = type;
    return m;
}

class InterpretPendingStoreTest : public ::testing::Test {
protected:
    void begin() {
        store.begin(kConv, QStringLiteral("tarot"), QStringLiteral("draw-1"), QStringLiteral("S1"), 30);
    }
    VirtualClock clock;
    InterpretPendingStore store{clock};
};

TEST_F(InterpretPendingStoreTest, CardReplyKeepsItPendingAndFirstTextSettlesIt) {
    begin();
    EXPECT_EQ(*store.entry(kConv),
              (InterpretPending{QStringLiteral("tarot"), QStringLiteral("draw-1"), QStringLiteral("S1"),
                                QStringLiteral("pending"), 30, clock.now()}));
    store.receiveNewMessages(kConv, {message(QStringLiteral("card"), 31, kAgent, QStringLiteral("CARD"))},
                             {kAgent});
    store.receiveNewMessages(
        kConv, {message(QStringLiteral("u"), 32, QStringLiteral("me"), QStringLiteral("TEXT"))}, {kAgent});
    store.receiveNewMessages(kConv, {message(QStringLiteral("old"), 30, kAgent, QStringLiteral("TEXT"))},
                             {kAgent});
    EXPECT_TRUE(store.isPending(kConv));
    store.receiveNewMessages(kConv, {message(QStringLiteral("reading"), 33, kAgent, QStringLiteral("TEXT"))},
                             {kAgent});
    EXPECT_FALSE(store.entry(kConv));
    clock.advance(INTERPRET_PENDING_TIMEOUT_MS);
    EXPECT_FALSE(store.entry(kConv)) << "a settled reading must not come back as failed";
}

TEST_F(InterpretPendingStoreTest, FailsAfterTheTimeoutAndRetryStartsAFreshWait) {
    begin();
    clock.advance(INTERPRET_PENDING_TIMEOUT_MS - 1);
    EXPECT_TRUE(store.isPending(kConv));
    clock.advance(1);
    EXPECT_TRUE(store.hasFailed(kConv));

    clock.advance(10'000);
    begin();
    EXPECT_TRUE(store.isPending(kConv));
    clock.advance(INTERPRET_PENDING_TIMEOUT_MS - 1);
    EXPECT_TRUE(store.isPending(kConv));
    clock.advance(1);
    EXPECT_TRUE(store.hasFailed(kConv));
}

TEST_F(InterpretPendingStoreTest, SkippedCardReplyFails) {
    const QList<ImMessage> visible{message(QStringLiteral("card"), 31, kAgent, QStringLiteral("CARD")),
                                   message(QStringLiteral("text"), 32, kAgent, QStringLiteral("TEXT"))};
    begin();
    store.replySkipped(kConv, QStringLiteral("text"), visible);
    store.replySkipped(kConv, QStringLiteral("missing"), visible);
    EXPECT_TRUE(store.isPending(kConv));
    store.replySkipped(kConv, QStringLiteral("card"), visible);
    EXPECT_TRUE(store.hasFailed(kConv));
}

TEST_F(InterpretPendingStoreTest, FailIsIdempotentAndClearAllForgetsEverything) {
    int changes = 0;
    QObject::connect(&store, &InterpretPendingStore::changed, &store, [&] { ++changes; });
    store.fail(kConv);
    EXPECT_EQ(changes, 0);
    begin();
    store.fail(kConv);
    store.fail(kConv);
    EXPECT_EQ(changes, 2);
    store.clearAll();
    EXPECT_FALSE(store.entry(kConv));
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace
