// The realtime connection and its lifecycle against a real kiwa-service: pushes are acknowledged, a
// dropped socket comes back, and what was missed meanwhile arrives through the warm sync.

#include "analytics.h"
#include "counting_list.h"
#include "http_client.h"
#include "im/im_api.h"
#include "im/merge_messages.h"
#include "local_service.h"
#include "realtime/realtime_lifecycle.h"
#include "realtime/realtime_manager.h"
#include "signed_in_http.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>

using namespace kiwa::core;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

// The message cache as the lifecycle sees it: messages per conversation and the synced sequence.
class FakeMessageCache : public MessageCacheSink {
public:
    // A conversation counts as cached only once it has a key in messages; tests seed that key
    // before any push so that mergeMessage keeps the pushed message.
    QStringList cachedConversationIds() const override { return messages.keys(); }
    bool hasConversation(const QString& id) const override { return messages.contains(id); }
    bool isOpenOnScreen(const QString& id) const override { return id == openOnScreen; }
    // Returns nullopt for a conversation never given a sync point, which is distinct from an
    // explicit 0 like the one the gap test sets for the group.
    std::optional<double> syncedSeq(const QString& id) const override {
        return synced.contains(id) ? std::optional<double>(synced.value(id)) : std::nullopt;
    }
    // For an unknown id, value() yields an empty list, so the result is whatever maxSeq gives for
    // no messages.
    double highestCachedSeq(const QString& id) const override { return maxSeq(messages.value(id)); }
    void setSyncedSeq(const QString& id, double seq) override { synced.insert(id, seq); }
    // received grows by the size of the delivered batch, not by how many messages were new, so a
    // redelivered batch is counted again.
    void receiveMessages(const QString& id, const QList<ImMessage>& list) override {
        messages[id] = mergeMessages(messages.value(id), list);
        received += int(list.size());
    }
    // A push for a conversation with no key in messages is dropped instead of creating one.
    void mergeMessage(const ImMessage& m) override {
        if (messages.contains(m.conversationId))
            messages[m.conversationId] = mergeMessages(messages.value(m.conversationId), {m});
    }
    // operator[] inserts an empty list for an unknown id, after which hasConversation reports it
    // as cached; clearConversation below does the same.
    void removeMessages(const QString& id, const QStringList& ids) override {
        messages[id].removeIf([&](const ImMessage& m) { return ids.contains(m.messageId); });
    }
    void clearConversation(const QString& id) override { messages[id].clear(); }

    // Reads the text field of each display payload; a message without a payload is read as an
    // empty object, so its text is empty and never matches a non-empty probe.
    bool hasText(const QString& id, const QString& text) const {
        for (const ImMessage& m : messages.value(id))
            if (m.displayPayload.value_or(QJsonObject()).value(QStringLiteral("text")).toString() == text)
                return true;
        return false;
    }

    QMap<QString, QList<ImMessage>> messages;
    QMap<QString, double> synced;
    // Empty by default, so isOpenOnScreen is false for every conversation with a non-empty id
    // unless a test sets it.
    QString openOnScreen;
    int received = 0;
};

using kiwa::core::testing::CountingList;

// Each test gets its own service process, signed-in HTTP client, realtime manager and lifecycle;
// client and lifecycle take the virtual clock, so tests step back-off and debounce with
// clock.advance while spinUntil pumps real time for network traffic.
class RealtimeE2E : public ::testing::Test {
protected:
    void SetUp() override {
        // The 300 ms resend interval is what the first test's 1200 ms wait measures against: four
        // intervals pass with no frame resent.
        service = std::make_unique<ServiceFixture>(
            QStringList{QStringLiteral("--ws-resend-ms"), QStringLiteral("300")});
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
        token = service->signIn();
        ASSERT_FALSE(token.isEmpty());
        // The first space's group conversation is the one every test posts into and syncs.
        groupId = service->firstSpace()
                      .value(QStringLiteral("group"))
                      .toObject()
                      .value(QStringLiteral("conversationId"))
                      .toString();
        ASSERT_FALSE(groupId.isEmpty());

        client = kiwa::testing::signedInHttp(service->baseUrl(), token);
        im = std::make_unique<ImApi>(*client);
        analytics.setSink(&sink);

        RealtimeManagerConfig config;
        const QString ws = service->wsUrl();
        config.client.wsUrl = [ws] { return ws; };
        // Captures this and reads token on each call, so the connection uses the token SetUp
        // signed in with.
        config.client.getAccessToken = [this] { return token; };
        config.client.clock = &clock;
        config.client.livenessInBackground = true;
        config.analytics = &analytics;
        manager = std::make_unique<RealtimeManager>(config);
        // The lifecycle gets raw pointers to the manager, API, list, cache, analytics and clock
        // members; the final callback counts session clears, which the first test expects once on
        // sign-in and once more on sign-out.
        lifecycle = std::make_unique<RealtimeLifecycle>(RealtimeLifecycleConfig{
            manager.get(), im.get(), &list, &cache, &analytics, &clock, true, [this] { ++sessionClears; }});
    }

    // Posts as the agent through the service's test hook; a nonzero code fails the test, though
    // ASSERT_EQ inside this void helper returns only from the helper.
    void post(const QString& text) {
        const auto reply = service->call("POST", QStringLiteral("/__test/post-message"),
                                         {{QStringLiteral("conversationId"), groupId},
                                          {QStringLiteral("as"), QStringLiteral("agent")},
                                          {QStringLiteral("text"), text}});
        ASSERT_EQ(reply.body.value(QStringLiteral("code")).toInt(-1), 0) << text.toStdString();
    }

    // Declared before analytics, which is constructed from it; members initialize in declaration
    // order, so moving clock below analytics would hand it an unconstructed clock.
    VirtualClock clock;
    std::unique_ptr<ServiceFixture> service;
    QString token;
    QString groupId;
    std::unique_ptr<HttpClient> client;
    std::unique_ptr<ImApi> im;
    Analytics analytics{clock};
    RecordingAnalyticsSink sink;
    FakeMessageCache cache;
    CountingList list;
    int sessionClears = 0;
    // Declared last so they are destroyed first, before the cache, list, analytics and clock they
    // point to.
    std::unique_ptr<RealtimeManager> manager;
    std::unique_ptr<RealtimeLifecycle> lifecycle;
};

TEST_F(RealtimeE2E, PushesAreAcknowledgedAndMergedIntoTheCache) {
    QStringList events;
    // Collects the type of every outbox event the manager publishes, so the test can see the push
    // was accepted.
    auto unsubscribe = manager->subscribe([&](const ImOutboxEvent& e) { events.append(e.eventType); });
    lifecycle->setAuth(QStringLiteral("authed"), service->userNo());
    EXPECT_EQ(sessionClears, 1);
    ASSERT_TRUE(spinUntil([&] { return manager->getStatus() == WS_STATUS_READY; }));

    // Seeding the cache with the latest page makes the group a cached conversation; without it the
    // pushed message would not be merged.
    const Result<ImMessagePage> latest = QCoro::waitFor(im->fetchMessages(groupId, {.limit = 20}));
    ASSERT_TRUE(latest.ok());
    cache.messages.insert(groupId, latest->items);
    post(QStringLiteral("pushed to you"));
    ASSERT_TRUE(spinUntil([&] { return cache.hasText(groupId, QStringLiteral("pushed to you")); }));
    EXPECT_TRUE(events.contains(QStringLiteral("MESSAGE_ACCEPTED")));

    // Acknowledged: nothing is re-sent after several resend intervals.
    spinUntil([] { return false; }, 1200);
    EXPECT_EQ(service->call("GET", QStringLiteral("/__test/stats"))
                  .data()
                  .toObject()
                  .value(QStringLiteral("framesResent"))
                  .toInt(-1),
              0);

    // The list refresh is debounced to 800 ms after the last push.
    EXPECT_EQ(list.refreshes, 0);
    // Real time spent spinning did not fire the refresh; advancing the virtual clock by 800 ms
    // does, exactly once.
    clock.advance(800);
    EXPECT_EQ(list.refreshes, 1);

    // Switching to anon closes the socket before returning and clears the session a second time.
    lifecycle->setAuth(QStringLiteral("anon"), QString());
    EXPECT_EQ(manager->getStatus(), WS_STATUS_CLOSED);
    EXPECT_EQ(sessionClears, 2);
}

TEST_F(RealtimeE2E, AfterADroppedSocketTheMissedMessagesArriveThroughTheWarmSyncOnceEach) {
    const Result<ImMessagePage> latest = QCoro::waitFor(im->fetchMessages(groupId, {.limit = 30}));
    ASSERT_TRUE(latest.ok());
    ASSERT_FALSE(latest->items.isEmpty());
    cache.messages.insert(groupId, latest->items);
    // Marking the latest page as synced makes the warm sync ask only for what follows its highest
    // sequence.
    cache.synced.insert(groupId, maxSeq(latest->items));
    const double firstSeq = latest->items.first().conversationSeq;

    lifecycle->setAuth(QStringLiteral("authed"), service->userNo());
    ASSERT_TRUE(spinUntil([&] { return manager->getStatus() == WS_STATUS_READY; }));
    post(QStringLiteral("before the drop"));
    ASSERT_TRUE(spinUntil([&] { return cache.hasText(groupId, QStringLiteral("before the drop")); }));

    // The service closes every socket of this user; at least one must have been open.
    const auto dropped = service->call("POST", QStringLiteral("/__test/drop-ws"),
                                       {{QStringLiteral("userNo"), service->userNo()}});
    EXPECT_GE(dropped.data().toObject().value(QStringLiteral("dropped")).toInt(), 1);
    ASSERT_TRUE(spinUntil([&] { return manager->getStatus() == WS_STATUS_CONNECTING; }));
    post(QStringLiteral("missed one"));
    post(QStringLiteral("missed two"));
    // Gives 200 ms in which a push delivered while the socket is down would show up.
    spinUntil([] { return false; }, 200);
    EXPECT_FALSE(cache.hasText(groupId, QStringLiteral("missed one")))
        << "nothing can arrive while the socket is down";

    clock.advance(1000); // the first back-off step
    ASSERT_TRUE(spinUntil([&] { return manager->getStatus() == WS_STATUS_READY; }));
    // "ready" asks for a resync, but the first one ran only 1 s ago: it trails to the 3 s mark.
    spinUntil([] { return false; }, 200);
    EXPECT_FALSE(cache.hasText(groupId, QStringLiteral("missed one")));
    // 1000 plus 2000 brings the virtual clock to the 3 s mark, where the trailing resync fetches
    // both missed messages.
    clock.advance(2000);
    ASSERT_TRUE(spinUntil([&] {
        return cache.hasText(groupId, QStringLiteral("missed one")) &&
               cache.hasText(groupId, QStringLiteral("missed two"));
    }));
    post(QStringLiteral("after the return"));
    ASSERT_TRUE(spinUntil([&] { return cache.hasText(groupId, QStringLiteral("after the return")); }));
    // A further 300 ms lets any duplicate from push and sync racing land before the checks.
    spinUntil([] { return false; }, 300);

    const QList<ImMessage>& all = cache.messages.value(groupId);
    QSet<QString> ids;
    // With 30 seeded messages starting at seq 101 and four posts, index 33 must hold seq 134; a
    // duplicate or a skipped message shifts every later index.
    for (int i = 0; i < all.size(); ++i) {
        ids.insert(all[i].messageId);
        EXPECT_EQ(all[i].conversationSeq, firstSeq + i) << "no gap and no duplicate at " << i;
    }
    // Unique messageIds catch a duplicate even where its sequence happened to fit.
    EXPECT_EQ(ids.size(), all.size());
    EXPECT_EQ(cache.synced.value(groupId), maxSeq(all));
    EXPECT_TRUE(sink.named(QStringLiteral("chat_message_sync_gap")).isEmpty());
    EXPECT_TRUE(sink.named(QStringLiteral("chat_message_sync_fail")).isEmpty());
    QStringList statuses;
    for (const TrackedEvent& e : sink.named(QStringLiteral("chat_ws_status_change")))
        statuses.append(e.props.value(QStringLiteral("ws_status")).toString());
    // Two connecting/ready pairs: the first connection and the one after the drop.
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("connecting"), QStringLiteral("ready"),
                                     QStringLiteral("connecting"), QStringLiteral("ready")}));
}

TEST_F(RealtimeE2E, WarmSyncReportsAGapAndAFailure) {
    // An empty cached group synced at 0 and an unknown conversation synced at 5, so one warm sync
    // yields a gap for the first and a failure for the second.
    cache.messages.insert(groupId, {});
    cache.synced.insert(groupId, 0);
    cache.messages.insert(QStringLiteral("no-such-conversation"), {});
    cache.synced.insert(QStringLiteral("no-such-conversation"), 5);
    // The demo group's first message has a sequence above 1 only if the seed says so; make a sure gap
    // by claiming an earlier sync point than the service can serve after a clear.
    const Result<ImMessagePage> latest = QCoro::waitFor(im->fetchMessages(groupId, {.limit = 1}));
    ASSERT_TRUE(latest.ok());
    // Clearing for this user hides the earlier history, so a sync after seq 0 starts above 1.
    const Result<ImConversationClearResponse> cleared =
        QCoro::waitFor(im->clearConversationForMe(groupId, QString()));
    ASSERT_TRUE(cleared.ok()) << cleared.error().toString().toStdString();
    post(QStringLiteral("after the clear"));

    manager->requestResync(); // no connection needed: the lifecycle syncs on every resync
    ASSERT_TRUE(spinUntil([&] {
        return !sink.named(QStringLiteral("chat_message_sync_gap")).isEmpty() &&
               !sink.named(QStringLiteral("chat_message_sync_fail")).isEmpty();
    }));
    const QJsonObject gap = sink.named(QStringLiteral("chat_message_sync_gap")).first().props;
    EXPECT_EQ(gap.value(QStringLiteral("conversation_id")).toString(), groupId);
    EXPECT_EQ(gap.value(QStringLiteral("after_seq")).toDouble(), 0);
    EXPECT_EQ(gap.value(QStringLiteral("trigger")).toString(), QStringLiteral("warm"));
    // With after_seq 0, a first_seq of 8 must give a gap_size of 7, the sequences 1 through 7 that
    // were never delivered.
    EXPECT_EQ(gap.value(QStringLiteral("gap_size")).toDouble(),
              gap.value(QStringLiteral("first_seq")).toDouble() - 1);
    EXPECT_GT(gap.value(QStringLiteral("first_seq")).toDouble(), 1);
    const QJsonObject fail = sink.named(QStringLiteral("chat_message_sync_fail")).first().props;
    EXPECT_EQ(fail.value(QStringLiteral("conversation_id")).toString(),
              QStringLiteral("no-such-conversation"));
    EXPECT_EQ(fail.value(QStringLiteral("after_seq")).toDouble(), 5);
    // Only the presence of an error code is checked, not its value.
    EXPECT_FALSE(fail.value(QStringLiteral("error_code")).isNull());
}

} // namespace
