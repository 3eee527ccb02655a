// The chat session against a real kiwa-service on loopback (the demo world, signed in as Mika). The
// session's own timers (the outbox's 1.5 s, the 4 s poll, the 150 ms merge, the agent's states) run
// on a virtual clock; the network is real. Requests are watched through the HTTP client's settle hook.

#include "analytics.h"
#include "http_client.h"
#include "im/client_identity.h"
#include "im/im_api.h"
#include "kv_store.h"
#include "local_service.h"
#include "messaging/agent/agent_typing_store.h"
#include "messaging/agent/interpret_pending_store.h"
#include "messaging/cache/message_cache_store.h"
#include "messaging/chat/chat_session.h"
#include "messaging/chat/conversation_open_registry.h"
#include "messaging/chat/message_selection.h"
#include "messaging/chat/recalled_draft_store.h"
#include "messaging/chat/reply_hold_hook.h"
#include "realtime/realtime_manager.h"
#include "signed_in_http.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace kiwa::messaging;
using namespace Qt::Literals::StringLiterals;
using kiwa::core::Analytics;
using kiwa::core::AnalyticsSink;
using kiwa::core::HttpClient;
using kiwa::core::HttpClientConfig;
using kiwa::core::ImApi;
using kiwa::core::ImMessage;
using kiwa::core::KvStore;
using kiwa::core::RequestContext;
using kiwa::core::RequestOutcome;
using kiwa::core::TrackedEvent;
using kiwa::core::VirtualClock;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

// Keeps every delivered event in arrival order. named() filters them by name, so a test can clear
// events and then count only what a later step sent.
struct RecordingSink : AnalyticsSink {
    void deliver(const TrackedEvent& event) override { events.append(event); }
    QList<TrackedEvent> named(const QString& name) const {
        QList<TrackedEvent> found;
        for (const TrackedEvent& e : events) {
            if (e.name == name)
                found.append(e);
        }
        return found;
    }
    QList<TrackedEvent> events;
};

class ChatSessionE2E : public ::testing::Test {
protected:
    void SetUp() override { start({}); }

    // Each call starts its own service process and signs in as the demo user. The group and
    // direct-AI conversation ids come from the first space, and the client stack is built on top.
    // The agent test calls it again with service flags after dropping the first service.
    void start(const QStringList& serviceArgs) {
        service = std::make_unique<ServiceFixture>(serviceArgs);
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
        token = service->signIn();
        ASSERT_FALSE(token.isEmpty());
        const QJsonObject space = service->firstSpace();
        groupId = space.value(u"group").toObject().value(u"conversationId").toString();
        dmId = space.value(u"directAi").toObject().value(u"conversationId").toString();
        ASSERT_FALSE(groupId.isEmpty());
        ASSERT_FALSE(dmId.isEmpty());

        HttpClientConfig config = kiwa::testing::signedInConfig(service->baseUrl(), token);
        // Logs "METHOD path" as each request settles. count() then matches against this list.
        config.onRequestSettled = [this](const RequestOutcome& o) {
            requests.append(o.method + u' ' + o.path);
        };
        http = std::make_unique<HttpClient>(config);
        api = std::make_unique<ImApi>(*http);
        kv = std::make_unique<KvStore>(dir.filePath(QStringLiteral("kv.sqlite")));
        // The sink is a member declared before analytics, so it outlives every event analytics
        // delivers.
        analytics.setSink(&sink);
        cache = std::make_unique<MessageCacheStore>(&registry);
        agent = std::make_unique<AgentTypingStore>(clock);
        interpret = std::make_unique<InterpretPendingStore>(clock);
        drafts = std::make_unique<RecalledDraftStore>(kv.get(), clock);
        drafts->followUser(service->userNo());
        // Links the cache to the two agent stores so that agent replies can be held back from the
        // visible list (see the private-chat test).
        installReplyHoldHook(*cache, *agent, *interpret);
    }

    // Hands out raw pointers to the fixture's members. realtime stays null unless a test created a
    // manager, which leaves the session on polling.
    ChatServices services() {
        ChatServices s;
        s.api = api.get();
        s.storage = kv.get();
        s.clock = &clock;
        s.analytics = &analytics;
        s.realtime = realtime.get();
        s.cache = cache.get();
        s.openRegistry = &registry;
        s.agent = agent.get();
        s.interpret = interpret.get();
        s.recalledDrafts = drafts.get();
        // Counts the calls instead of clearing real notifications.
        s.clearConversationNotifications = [this](const QString&) { ++notificationClears; };
        return s;
    }

    // Uses EXPECT rather than ASSERT, because gtest's fatal assertions can't be used in a function
    // that returns a value. A session that never got ready is still returned, and the test fails
    // later.
    std::unique_ptr<ChatSession> openReady(const QString& conversationId) {
        auto session = std::make_unique<ChatSession>(services());
        session->open(conversationId);
        const bool ready =
            spinUntil([&] { return session->phase() == u"ready" && session->readyForSending(); });
        EXPECT_TRUE(ready) << session->errorText().toStdString();
        return session;
    }

    // Waits for the requests started so far to settle and returns how many matched.
    int count(const QString& method, const QString& pathSuffix) const {
        // A line matches when its method equals the given one exactly and its path ends with the
        // suffix. So "/messages" matches any route ending in that word, but not "/messages/send".
        int n = 0;
        for (const QString& r : requests) {
            if (r.startsWith(method + u' ') && r.endsWith(pathSuffix))
                ++n;
        }
        return n;
    }

    // A message posted by another member of the conversation (or the agent).
    QJsonObject post(const QString& conversationId, const QString& as, const QString& text) {
        // Uses the service's test-only route to write a message as another participant. The
        // returned data object carries the new messageId.
        const auto reply =
            service->call("POST", QStringLiteral("/__test/post-message"),
                          {{u"conversationId"_s, conversationId}, {u"as"_s, as}, {u"text"_s, text}});
        EXPECT_EQ(reply.body.value(u"code").toInt(-1), 0) << text.toStdString();
        return reply.data().toObject();
    }

    QString partnerOf(const ChatSession& session) const {
        // Returns the first USER participant other than me, or an empty id when there is none.
        for (const auto& p : session.participants()) {
            if (p.participantType == u"USER" && p.participantId != session.myParticipantId())
                return p.participantId;
        }
        return {};
    }

    static QList<double> seqs(const QList<ImMessage>& messages) {
        QList<double> out;
        for (const ImMessage& m : messages)
            out.append(m.conversationSeq);
        return out;
    }

    // Exact match on the display payload's "text" field. The first match wins, so the tests use
    // unique texts.
    static std::optional<ImMessage> byText(const QList<ImMessage>& messages, const QString& text) {
        for (const ImMessage& m : messages) {
            if (m.displayPayload && m.displayPayload->value(u"text").toString() == text)
                return m;
        }
        return std::nullopt;
    }

    // Members are destroyed in reverse order. The clock outlives analytics and the stores built on
    // it, and kv outlives drafts, which holds kv.get(). analytics{clock} relies on clock being
    // declared first.
    QTemporaryDir dir;
    VirtualClock clock;
    std::unique_ptr<ServiceFixture> service;
    QString token, groupId, dmId;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<ImApi> api;
    std::unique_ptr<KvStore> kv;
    RecordingSink sink;
    Analytics analytics{clock};
    ConversationOpenRegistry registry;
    std::unique_ptr<MessageCacheStore> cache;
    std::unique_ptr<AgentTypingStore> agent;
    std::unique_ptr<InterpretPendingStore> interpret;
    std::unique_ptr<RecalledDraftStore> drafts;
    std::unique_ptr<kiwa::core::RealtimeManager> realtime;
    QStringList requests;
    int notificationClears = 0;
};

TEST_F(ChatSessionE2E, ReopeningShowsTheCacheAtOnceThenFetchesOnlyWhatCameAfter) {
    auto first = openReady(groupId);
    const QString partner = partnerOf(*first);
    const qsizetype shown = first->messages().size();
    ASSERT_GT(shown, 0);
    EXPECT_TRUE(registry.isConversationOpen(groupId));
    // Destroying the session unregisters the conversation as open.
    first.reset();
    EXPECT_FALSE(registry.isConversationOpen(groupId));

    post(groupId, partner, u"while you were away"_s);
    // Clears the events so that the reopen's received events are the only ones counted.
    sink.events.clear();
    ChatSession again(services());
    again.open(groupId);
    // Warm: ready with the cached window before any answer.
    EXPECT_EQ(again.phase(), u"ready");
    EXPECT_EQ(again.messages().size(), shown);
    ASSERT_TRUE(spinUntil([&] { return byText(again.messages(), u"while you were away"_s).has_value(); }));
    ASSERT_TRUE(spinUntil([&] { return !sink.named(u"chat_message_received"_s).isEmpty(); }));
    // Only the one new message travelled.
    EXPECT_EQ(sink.named(u"chat_message_received"_s).first().props.value(u"count").toInt(), 1);
    EXPECT_EQ(again.messages().size(), shown + 1);
}

TEST_F(ChatSessionE2E, ColdOpenFailureShowsTheErrorAndReloadRecovers) {
    // Makes the service answer endpoint registration with 503. The test then relies on reload()
    // reaching ready.
    service->call("POST", u"/__test/fail"_s,
                  {{u"path"_s, u"/api/im/endpoints/upsert"_s}, {u"httpStatus"_s, 503}});
    ChatSession session(services());
    session.open(groupId);
    EXPECT_EQ(session.phase(), u"loading");
    ASSERT_TRUE(spinUntil([&] { return session.phase() == u"error"; }));
    EXPECT_FALSE(session.errorText().isEmpty());
    session.reload();
    ASSERT_TRUE(spinUntil([&] { return session.phase() == u"ready"; }));
    EXPECT_FALSE(session.messages().isEmpty());
}

TEST_F(ChatSessionE2E, AChatClosedWhileOpeningLetsTheOpeningGoAndIgnoresAReload) {
    ChatSession session(services());
    session.open(groupId);
    session.close(); // the screen went away before the endpoint was registered
    // The upsert that was already started still runs to the end. The fixed waits only let queued
    // work run.
    ASSERT_TRUE(spinUntil([&] { return count(u"POST"_s, u"/endpoints/upsert"_s) == 1; }));
    spinUntil([] { return false; }, 200);
    EXPECT_FALSE(session.readyForSending());
    session.reload(); // e.g. a refused delete-for-me ends after the chat was closed
    spinUntil([] { return false; }, 200);
    // After close, reload starts nothing: there is no second upsert and no participant fetch.
    EXPECT_EQ(count(u"POST"_s, u"/endpoints/upsert"_s), 1);
    EXPECT_EQ(count(u"GET"_s, u"/participants"_s), 0);
}

TEST_F(ChatSessionE2E, AGapIsReportedAndTheMessagesStillMerge) {
    auto session = openReady(groupId);
    const QString partner = partnerOf(*session);
    // The sequence synced so far. The three posts take synced + 1 to synced + 3.
    const double synced = *cache->syncedSeq(groupId);
    // Two messages the user deleted on another device leave a hole the service no longer returns.
    const QJsonObject a = post(groupId, partner, u"gap one"_s);
    const QJsonObject b = post(groupId, partner, u"gap two"_s);
    post(groupId, partner, u"after the gap"_s);
    const auto endpoint = QCoro::waitFor(kiwa::core::registerEndpoint(*api, *kv));
    ASSERT_TRUE(endpoint.ok());
    // Deleting the first two for this user leaves synced + 1 and + 2 missing from the service's
    // answers. So catch-up sees one gap of 2 after synced, and still advances the synced sequence
    // to synced + 3.
    const auto deleted = QCoro::waitFor(api->deleteMessagesForMe(
        groupId, {a.value(u"messageId").toString(), b.value(u"messageId").toString()}, *endpoint));
    ASSERT_TRUE(deleted.ok());

    QCoro::waitFor(session->catchUp(u"resync"_s));
    const auto gaps = sink.named(u"chat_message_sync_gap"_s);
    ASSERT_EQ(gaps.size(), 1);
    EXPECT_EQ(gaps.first().props.value(u"gap_size").toDouble(), 2);
    EXPECT_EQ(gaps.first().props.value(u"after_seq").toDouble(), synced);
    EXPECT_TRUE(byText(session->messages(), u"after the gap"_s).has_value());
    EXPECT_EQ(*cache->syncedSeq(groupId), synced + 3);
}

TEST_F(ChatSessionE2E, ManyNewMessagesComeInPagesWithOneReadReport) {
    auto session = openReady(groupId);
    const QString partner = partnerOf(*session);
    // Enough messages that catch-up must page: the test expects three GETs on /messages for the
    // 250.
    for (int i = 0; i < 250; ++i)
        post(groupId, partner, u"bulk %1"_s.arg(i));
    // Waits for the open's own read report before clearing the log, so that only catch-up's
    // reports are counted.
    ASSERT_TRUE(spinUntil([&] { return count(u"POST"_s, u"/read"_s) == 1; })); // the opening's own report
    requests.clear();
    QCoro::waitFor(session->catchUp(u"ws"_s));
    EXPECT_EQ(count(u"GET"_s, u"/messages"_s), 3);
    ASSERT_TRUE(spinUntil([&] { return count(u"POST"_s, u"/read"_s) == 1; }));
    EXPECT_TRUE(byText(session->messages(), u"bulk 249"_s).has_value());
    // The report carried the highest sequence: nothing is unread on the service.
    const auto spaces = service->call("GET", u"/api/spaces?avatarScope=global"_s, {}, token);
    for (const QJsonValue& card : spaces.data().toArray()) {
        const QJsonObject group = card.toObject().value(u"group").toObject();
        if (group.value(u"conversationId").toString() == groupId) {
            EXPECT_EQ(group.value(u"unreadCount").toInt(-1), 0);
        }
    }
    // A later wait checks that no second read report follows.
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(count(u"POST"_s, u"/read"_s), 1);
}

TEST_F(ChatSessionE2E, TextsTypedTogetherGoOutAsOneBatchAfterTheIdleWindow) {
    auto session = openReady(groupId);
    requests.clear();
    // The sends happen at 0, 300 and 600 ms. notifyTyping at 1000 ms moves the flush to 2500.
    // Nothing is sent at 2400, and one batch goes at 2500.
    session->send(u"one"_s);
    clock.advance(300);
    session->send(u"two"_s);
    clock.advance(300);
    session->send(u"three"_s);
    EXPECT_EQ(session->pending().size(), 3);
    clock.advance(400);
    session->notifyTyping(); // pushes the flush to 1.5 s from now
    clock.advance(1400);
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(count(u"POST"_s, u"/sendBatch"_s), 0);
    clock.advance(100);
    ASSERT_TRUE(spinUntil([&] { return session->pending().isEmpty(); }));
    EXPECT_EQ(count(u"POST"_s, u"/sendBatch"_s), 1);
    const auto one = byText(session->messages(), u"one"_s), three = byText(session->messages(), u"three"_s);
    ASSERT_TRUE(one && three);
    // One batch gives consecutive sequences, so "one" and "three" are exactly 2 apart.
    EXPECT_EQ(three->conversationSeq - one->conversationSeq, 2);
}

TEST_F(ChatSessionE2E, AQuotedTextWaitsForTheTextsQueuedBeforeIt) {
    auto session = openReady(groupId);
    const ImMessage quoted = session->messages().last();
    requests.clear();
    session->send(u"first unquoted"_s);
    session->send(u"second unquoted"_s);
    session->sendText(u"the reply"_s, quoted);
    ASSERT_TRUE(spinUntil([&] { return session->pending().isEmpty(); }));
    // The batch of queued plain texts must go out before the quoted text's single send, and the
    // sequences must keep that order.
    EXPECT_EQ(requests.indexOf(QRegularExpression(u"POST .*/sendBatch"_s)) <
                  requests.indexOf(QRegularExpression(u"POST .*/messages/send$"_s)),
              true);
    const auto a = byText(session->messages(), u"first unquoted"_s);
    const auto b = byText(session->messages(), u"second unquoted"_s);
    const auto reply = byText(session->messages(), u"the reply"_s);
    ASSERT_TRUE(a && b && reply);
    EXPECT_LT(a->conversationSeq, b->conversationSeq);
    EXPECT_LT(b->conversationSeq, reply->conversationSeq);
    EXPECT_EQ(reply->quotedMessageId.value_or(QString()), quoted.messageId);
    ASSERT_TRUE(reply->quotedMessage.has_value());
}

TEST_F(ChatSessionE2E, ImagesWithoutTextCarryTheQuoteOnTheLastImage) {
    auto session = openReady(groupId);
    const ImMessage quoted = session->messages().last();
    // The composer's id for a picture becomes its message's client id.
    const QList<ComposedImage> images{
        {u"/tmp/a.png"_s, 40, 30, {u"http://127.0.0.1/a.png"_s, u"a.png"_s}, u"composer-picture-a"_s},
        {u"/tmp/b.png"_s, 60, 20, {u"http://127.0.0.1/b.png"_s, u"b.png"_s}}};
    // Text that is only whitespace sends no text message, so the quote rides on the last image.
    // The first image keeps the composer's id, and the second gets a generated one.
    session->sendComposed(u"  "_s, images, quoted);
    ASSERT_EQ(session->pending().size(), 2);
    EXPECT_EQ(session->pending().first().clientMessageId, u"composer-picture-a"_s);
    EXPECT_FALSE(session->pending().last().clientMessageId.isEmpty());
    EXPECT_FALSE(session->pending().first().quotedMessageId.has_value());
    EXPECT_EQ(session->pending().last().quotedMessageId.value_or(QString()), quoted.messageId);
    ASSERT_TRUE(spinUntil([&] { return session->pending().isEmpty(); }));
    const QList<ImMessage> all = session->messages();
    const ImMessage second = all.last(), first = all.at(all.size() - 2);
    EXPECT_EQ(first.messageType, u"IMAGE");
    EXPECT_EQ(second.messageType, u"IMAGE");
    EXPECT_FALSE(first.quotedMessageId.has_value());
    EXPECT_EQ(second.quotedMessageId.value_or(QString()), quoted.messageId);
    // After the send settles, the local file path can still be looked up by the server message id.
    EXPECT_EQ(session->localImageUri(second.messageId), u"/tmp/b.png");
}

// The chat rebuilds its rows on every pending change: the row carrying the quote must have it when it
// first shows, not only once the send has settled.
TEST_F(ChatSessionE2E, AQuotedComposedSendShowsItsQuoteOnTheRowAtOnce) {
    auto session = openReady(groupId);
    const ImMessage quoted = session->messages().last();
    std::optional<QString> shownQuote; // the quote of the newest row each time the rows change
    // Records the newest pending row's quote on every change. The check runs right after
    // sendComposed, before any spinning, so the quote must already be there when the rows are
    // first queued.
    QObject::connect(session.get(), &ChatSession::pendingChanged, session.get(), [&] {
        shownQuote = session->pending().isEmpty() ? std::nullopt : session->pending().last().quotedMessageId;
    });
    const QList<ComposedImage> images{{u"/tmp/a.png"_s, 40, 30, {u"http://127.0.0.1/a.png"_s, u"a.png"_s}}};
    session->sendComposed(u"look at this"_s, images, quoted);
    EXPECT_EQ(shownQuote.value_or(QString()), quoted.messageId);
    ASSERT_TRUE(spinUntil([&] { return session->pending().isEmpty(); }));
}

TEST_F(ChatSessionE2E, AFailedSendStaysFailedUntilRetriedWithTheSameId) {
    auto session = openReady(groupId);
    // Every batch send now fails with 500, and the advance of 1500 ms triggers the flush.
    service->call("POST", u"/__test/fail"_s,
                  {{u"path"_s, u"/api/im/messages/sendBatch"_s}, {u"httpStatus"_s, 500}});
    session->send(u"try me"_s);
    const QString clientId = session->pending().first().clientMessageId;
    clock.advance(1500);
    ASSERT_TRUE(spinUntil([&] { return session->pending().first().failed; }));
    // A failed send must not start the agent's "looking" state.
    EXPECT_EQ(session->agentActivity(), QString());
    // retry clears the failed flag at once and resends under the same client id.
    session->retry(clientId);
    EXPECT_FALSE(session->pending().first().failed);
    ASSERT_TRUE(spinUntil([&] { return session->pending().isEmpty(); }));
    EXPECT_TRUE(byText(session->messages(), u"try me"_s).has_value());
}

TEST_F(ChatSessionE2E, ARiskBlockedTextShowsItsNotice) {
    auto session = openReady(groupId);
    QSignalSpy notices(session.get(), &ChatSession::notice);
    // The demo service refuses this text. The test expects a failed row and exactly one notice
    // carrying the risk key.
    session->send(u"kiwa-blocked-word"_s);
    clock.advance(1500);
    ASSERT_TRUE(
        spinUntil([&] { return !session->pending().isEmpty() && session->pending().first().failed; }));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().first().toString(), u"chat.sendRiskBlocked");
}

TEST_F(ChatSessionE2E, RecallWithinTheWindowKeepsTheTextForReEditingAcrossARestart) {
    auto session = openReady(groupId);
    session->send(u"take it back"_s);
    clock.advance(1500);
    ASSERT_TRUE(spinUntil([&] { return byText(session->messages(), u"take it back"_s).has_value(); }));
    const QString id = byText(session->messages(), u"take it back"_s)->messageId;

    // A recall inside the window marks the row RECALLED and keeps the text as a draft for
    // re-editing.
    EXPECT_EQ(QCoro::waitFor(session->recall(id)), u"ok");
    const auto recalled = std::find_if(session->messages().cbegin(), session->messages().cend(),
                                       [&](const ImMessage& m) { return m.messageId == id; });
    ASSERT_NE(recalled, session->messages().cend());
    EXPECT_EQ(recalled->displayStatus.value_or(QString()), u"RECALLED");
    EXPECT_EQ(drafts->read(id), u"take it back");

    // A fresh store reading the same kv still has the draft 200 s after the recall, and has
    // dropped it 300.001 s after. So the draft lives somewhere between those two.
    clock.advance(200000);
    RecalledDraftStore restarted(kv.get(), clock);
    restarted.followUser(service->userNo());
    restarted.hydrate();
    EXPECT_EQ(restarted.read(id), u"take it back");
    EXPECT_TRUE(restarted.reeditableMessageIds().contains(id));
    clock.advance(100001);
    EXPECT_EQ(restarted.read(id), QString());
    EXPECT_FALSE(restarted.reeditableMessageIds().contains(id));
}

TEST_F(ChatSessionE2E, RecallAfterTheWindowIsRefusedAsExpired) {
    auto session = openReady(groupId);
    session->send(u"too late"_s);
    clock.advance(1500);
    ASSERT_TRUE(spinUntil([&] { return byText(session->messages(), u"too late"_s).has_value(); }));
    const QString id = byText(session->messages(), u"too late"_s)->messageId;
    // The menu was opened just inside the window; the confirmation came after it.
    service->call("POST", u"/__test/clock"_s, {{u"advanceMs"_s, 121000}});
    EXPECT_EQ(QCoro::waitFor(session->recall(id)), u"expired");
    EXPECT_EQ(drafts->read(id), QString());
}

TEST_F(ChatSessionE2E, DeleteForMeRemovesAtOnceAndAJumpToTheHoleIsMissingWithoutAFetch) {
    auto session = openReady(groupId);
    const QList<ImMessage> before = session->messages();
    ASSERT_GE(before.size(), 3);
    const ImMessage middle = before.at(before.size() / 2);
    // The removal is optimistic: the list shrinks by one as soon as the call returns ok.
    EXPECT_EQ(QCoro::waitFor(session->deleteForMe({middle.messageId})), u"ok");
    EXPECT_EQ(session->messages().size(), before.size() - 1);

    requests.clear();
    // Jumping to a deleted sequence answers "missing", and jumping to a loaded one answers
    // "local". Neither fetches anything, as the zero counts show.
    EXPECT_EQ(QCoro::waitFor(session->jumpToSeq(middle.conversationSeq)), u"missing");
    EXPECT_EQ(QCoro::waitFor(session->jumpToSeq(before.last().conversationSeq)), u"local");
    EXPECT_EQ(count(u"GET"_s, u"/around"_s), 0);
    EXPECT_EQ(count(u"GET"_s, u"/messages"_s), 0);
}

TEST_F(ChatSessionE2E, AFailedOptimisticDeleteIsUndoneByReloading) {
    auto session = openReady(groupId);
    const ImMessage last = session->messages().last();
    service->call("POST", u"/__test/fail"_s,
                  {{u"path"_s, u"/api/im/messages/delete-for-me"_s}, {u"httpStatus"_s, 500}});
    // The delete fails on the service, and the reload that follows restores the last message.
    EXPECT_EQ(QCoro::waitFor(session->deleteForMe({last.messageId})), u"failed");
    ASSERT_TRUE(spinUntil([&] { return session->messages().last().messageId == last.messageId; }));
}

TEST_F(ChatSessionE2E, TheJumpWindowPagesToThePresentAndMergesBack) {
    auto seedSession = openReady(groupId);
    const QString partner = partnerOf(*seedSession);
    // This session only finds the partner. It is closed before posting, and the cache is reset, so
    // the next open is cold.
    seedSession.reset();
    for (int i = 0; i < 160; ++i)
        post(groupId, partner, u"history %1"_s.arg(i));
    cache->reset();

    auto session = openReady(groupId); // cold: the newest 100
    const double oldestLoaded = session->messages().first().conversationSeq;
    ASSERT_GT(oldestLoaded, 60);
    // Sequence 30 lies below the loaded window, so the jump detaches into a separate window
    // anchored at 30, with more on both sides.
    EXPECT_EQ(QCoro::waitFor(session->jumpToSeq(30)), u"detached");
    EXPECT_TRUE(session->detached());
    EXPECT_EQ(session->jumpAnchorSeq().value_or(0), 30);
    EXPECT_TRUE(session->detachedHasMoreAfter());
    EXPECT_TRUE(session->hasMoreOlder());
    EXPECT_TRUE(QCoro::waitFor(session->loadOlder())); // pages inside the window
    EXPECT_LT(session->messages().first().conversationSeq, 10);

    QString outcome;
    // Pages forward until the window meets the live list. It gives up after 20 pages, and any
    // "failed" outcome stops the test.
    for (int i = 0; i < 20 && outcome != u"merged"; ++i) {
        outcome = QCoro::waitFor(session->loadNewer());
        ASSERT_NE(outcome, u"failed");
    }
    ASSERT_EQ(outcome, u"merged");
    EXPECT_TRUE(session->detached()); // until the settle time passed
    // Detachment lasts until MERGE_SETTLE_MS passes on the virtual clock. After that, the merged
    // list must run without holes up to the synced sequence.
    clock.advance(MERGE_SETTLE_MS);
    EXPECT_FALSE(session->detached());
    const QList<double> all = seqs(session->messages());
    ASSERT_FALSE(all.isEmpty());
    for (qsizetype i = 1; i < all.size(); ++i)
        ASSERT_EQ(all[i], all[i - 1] + 1) << "hole after " << all[i - 1];
    EXPECT_EQ(all.last(), *cache->syncedSeq(groupId));
}

TEST_F(ChatSessionE2E, ClearForMeKeepsTheSyncedSequenceSoNothingIsRefetched) {
    auto session = openReady(groupId);
    const double synced = *cache->syncedSeq(groupId);
    // Clearing empties the list but keeps the synced sequence. A resync then fetches nothing old
    // and reports no received messages.
    cache->clearConversation(groupId); // what the realtime layer does on CLEAR_FOR_ME
    EXPECT_TRUE(session->messages().isEmpty());
    EXPECT_EQ(*cache->syncedSeq(groupId), synced);
    sink.events.clear();
    QCoro::waitFor(session->catchUp(u"resync"_s));
    EXPECT_TRUE(session->messages().isEmpty());
    EXPECT_TRUE(sink.named(u"chat_message_received"_s).isEmpty());
}

TEST_F(ChatSessionE2E, WithoutARealtimeConnectionTheChatPollsEveryFourSeconds) {
    auto session = openReady(groupId);
    // No realtime manager was created, so the session never reaches "ready" and relies on polling.
    EXPECT_NE(session->wsStatus(), u"ready");
    post(groupId, partnerOf(*session), u"polled in"_s);
    // Before the interval passes, the message must not appear. Advancing one poll interval brings
    // it in.
    spinUntil([] { return false; }, 200);
    EXPECT_FALSE(byText(session->messages(), u"polled in"_s).has_value());
    clock.advance(CHAT_POLL_INTERVAL_MS);
    EXPECT_TRUE(spinUntil([&] { return byText(session->messages(), u"polled in"_s).has_value(); }));
}

TEST_F(ChatSessionE2E, LeavingTheForegroundFlushesTheOutboxAtOnce) {
    kiwa::core::RealtimeManagerConfig config; // never connected: only the application state matters here
    const QString ws = service->wsUrl();
    config.client.wsUrl = [ws] { return ws; };
    config.client.getAccessToken = [this] { return token; };
    config.client.clock = &clock;
    realtime = std::make_unique<kiwa::core::RealtimeManager>(config);
    auto session = openReady(groupId);
    session->send(u"before the window hides"_s);
    // Going to the background flushes the outbox at once, without the 1.5 s idle wait.
    realtime->setAppState(QString(kiwa::core::APP_STATE_BG));
    EXPECT_TRUE(spinUntil([&] { return session->pending().isEmpty(); })); // no 1.5 s wait
    EXPECT_TRUE(byText(session->messages(), u"before the window hides"_s).has_value());
}

TEST_F(ChatSessionE2E, ASessionOutlivingItsStoresStillSendsAndNeverTouchesThem) {
    auto session = openReady(groupId);
    session->send(u"said while shutting down"_s);
    // At shutdown the chat environment (cache, agent stores, drafts) may go before the screen.
    cache.reset();
    agent.reset();
    interpret.reset();
    drafts.reset();
    EXPECT_FALSE(session->detached()); // reading is still safe
    EXPECT_FALSE(session->hasMoreOlder());
    EXPECT_EQ(session->agentActivity(), QString());
    session.reset(); // flushes the outbox without a cache to merge into
    ASSERT_TRUE(spinUntil([&] {
        // Polls the service directly, because the session is gone and the cache is reset.
        const auto latest = QCoro::waitFor(api->fetchMessages(groupId, {}));
        return latest.ok() && byText(latest->items, u"said while shutting down"_s).has_value();
    }));
}

TEST_F(ChatSessionE2E, LeavingTheChatFlushesTheOutbox) {
    auto session = openReady(groupId);
    session->send(u"sent on the way out"_s);
    // Destroying the session flushes the outbox. A fresh session then finds the text on the
    // service.
    session.reset(); // no 1.5 s wait
    ChatSession check(services());
    check.open(groupId);
    EXPECT_TRUE(spinUntil([&] { return byText(check.messages(), u"sent on the way out"_s).has_value(); }));
}

// The agent's states as the user sees them in the private chat: "looking" after the send, "typing" once
// the service says a reply started, the reply held back under "typing", then shown.
TEST_F(ChatSessionE2E, ThePrivateChatShowsTheAgentLookingTypingAndHoldsItsReply) {
    service.reset();
    // Restarts the service with the agent's timing set, then connects a real realtime manager so
    // that the agent's states arrive.
    start({u"--agent-think-ms"_s, u"1500"_s, u"--agent-delay-ms"_s, u"400"_s});
    kiwa::core::RealtimeManagerConfig config;
    const QString ws = service->wsUrl();
    config.client.wsUrl = [ws] { return ws; };
    config.client.getAccessToken = [this] { return token; };
    config.client.clock = &clock;
    config.client.livenessInBackground = true;
    realtime = std::make_unique<kiwa::core::RealtimeManager>(config);
    realtime->connect();
    ASSERT_TRUE(spinUntil([&] { return realtime->getStatus() == u"ready"; }));

    auto session = openReady(dmId);
    EXPECT_EQ(session->wsStatus(), u"ready");
    const QSet<QString> agents = session->aiParticipantIds();
    ASSERT_EQ(agents.size(), 1);
    auto fromAgent = [&](const QList<ImMessage>& list) {
        return std::count_if(list.cbegin(), list.cend(), [&](const ImMessage& m) {
            return agents.contains(m.senderParticipantId.value_or(QString()));
        });
    };
    const auto agentMessagesBefore = fromAgent(session->messages());

    session->send(u"hello octopus"_s);
    clock.advance(1500);
    ASSERT_TRUE(spinUntil([&] { return session->pending().isEmpty(); }));
    // Activity stays empty for the first 800 ms after the send settles, then turns to "looking".
    EXPECT_EQ(session->agentActivity(), QString()); // not before 800 ms
    clock.advance(800);
    EXPECT_EQ(session->agentActivity(), u"looking");

    ASSERT_TRUE(spinUntil([&] { return session->agentActivity() == u"typing"; }));
    // Once the reply has started, it sits in the cache but is held back from messages() while the
    // state shows "typing".
    ASSERT_TRUE(spinUntil([&] { return agent->isHolding(dmId); }));
    // The reply is in the cache but held back from the visible list.
    EXPECT_EQ(fromAgent(session->messages()), agentMessagesBefore);
    EXPECT_GT(fromAgent(cache->loadedMessages(dmId)), agentMessagesBefore);
    EXPECT_EQ(session->agentActivity(), u"typing");

    // Advancing 3000 ms releases the hold: "typing" clears, and the one reply becomes visible.
    clock.advance(3000); // the longest hold
    EXPECT_FALSE(agent->isHolding(dmId));
    EXPECT_EQ(session->agentActivity(), QString());
    EXPECT_EQ(fromAgent(session->messages()), agentMessagesBefore + 1);
}

TEST(MessageSelection, TheHundredAndFirstPickIsRefusedWithTheLimitNotice) {
    MessageSelection selection(kiwa::core::IM_DELETE_FOR_ME_MAX_BATCH);
    QSignalSpy notices(&selection, &MessageSelection::notice);
    // begin picks m0, and the 99 toggles bring the count to 100, the limit.
    selection.begin(u"m0"_s);
    for (int i = 1; i < 100; ++i)
        ASSERT_TRUE(selection.toggle(u"m%1"_s.arg(i)));
    EXPECT_EQ(selection.count(), 100);
    // The 101st pick is refused, the count is unchanged, and one notice carries the key and the
    // limit.
    EXPECT_FALSE(selection.toggle(u"m100"_s));
    EXPECT_EQ(selection.count(), 100);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().at(0).toString(), u"chat.selectLimitReached");
    EXPECT_EQ(notices.first().at(1).toInt(), 100);
    EXPECT_TRUE(selection.toggle(u"m5"_s)); // unpicking frees a place
    EXPECT_TRUE(selection.toggle(u"m100"_s));
    // Ending the selection clears every pick.
    selection.end();
    EXPECT_FALSE(selection.active());
    EXPECT_EQ(selection.count(), 0);
}

} // namespace
