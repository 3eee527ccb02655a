// The chat environment against a real kiwa-service on loopback (the demo world, signed in as Mika):
// realtime deletions reach the shared message cache, the cache and the conversation list come back
// from disk for their own user only and go with a sign-out, and texts left in the outbox journal
// (also by a client killed before its idle window) are sent exactly once on the next start.

#include "clock.h"
#include "http_client.h"
#include "im/im_api.h"
#include "im/outbox_journal.h"
#include "im/upload_api.h"
#include "kv_store.h"
#include "local_service.h"
#include "messaging/cache/message_cache_db.h"
#include "messaging/cache/message_cache_persistence.h"
#include "messaging/cache/message_cache_store.h"
#include "messaging/chat/chat_environment.h"
#include "messaging/chat/chat_session.h"
#include "messaging/chat/group_list_snapshot.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/conversations/group_count_store.h"
#include "realtime/realtime_lifecycle.h"
#include "realtime/realtime_manager.h"
#include "signed_in_http.h"
#include "test_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

using namespace kiwa::messaging;
using namespace kiwa::core;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

// The text field of the display payload, or an empty string when the payload or the field is
// missing.
QString textOf(const ImMessage& m) {
    return m.displayPayload.value_or(QJsonObject()).value(QStringLiteral("text")).toString();
}

// Tests compare this count with 1 to prove a journaled text reached the service exactly once,
// neither lost nor sent twice.
int countText(const QList<ImMessage>& messages, const QString& text) {
    return int(std::count_if(messages.begin(), messages.end(),
                             [&](const ImMessage& m) { return textOf(m) == text; }));
}

// One process start of the client: its HTTP client (live or pointed at a closed port), the list
// stores and the chat environment over the shared folders.
struct Client {
    // The order matters: list's config points at groups, and env takes raw pointers to every
    // member, so each is built after what it uses. Members are destroyed in reverse order, which
    // removes env before what it points to.
    Client(const QString& baseUrl, const QString& token, const QString& folder, VirtualClock& clock,
           const QString& user)
        : storage(folder + QStringLiteral("/kv.sqlite")) {
        // When base is the closed port, every request this client makes fails, which stands in for
        // a start with the network down.
        http = kiwa::testing::signedInHttp(baseUrl, token);
        im = std::make_unique<ImApi>(*http);
        upload = std::make_unique<UploadApi>(*http);
        GroupCountStoreConfig groupsConfig;
        groupsConfig.fetchGroups = httpGroupsFetcher(*http);
        // user is captured by value, so the callbacks stay valid after the constructor returns.
        groupsConfig.userNo = [user] { return user; };
        groupsConfig.hasSession = [] { return true; };
        groups = std::make_unique<GroupCountStore>(groupsConfig);
        ConversationsStoreConfig listConfig;
        listConfig.source = groups.get();
        listConfig.userNo = [user] { return user; };
        list = std::make_unique<ConversationsStore>(listConfig);
        list->followUser(user);
        ChatEnvironmentDeps deps;
        deps.api = im.get();
        deps.upload = upload.get();
        deps.storage = &storage;
        deps.clock = &clock;
        deps.groups = groups.get();
        deps.conversations = list.get();
        // All Clients started from one fixture share this folder, its kv.sqlite and its cache,
        // which is how a later start sees what an earlier one left on disk.
        deps.cacheFolder = folder + QStringLiteral("/cache");
        deps.dataFolder = folder;
        env = std::make_unique<ChatEnvironment>(deps);
    }

    KvStore storage;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<ImApi> im;
    std::unique_ptr<UploadApi> upload;
    std::unique_ptr<GroupCountStore> groups;
    std::unique_ptr<ConversationsStore> list;
    std::unique_ptr<ChatEnvironment> env;
};

class ChatEnvironmentE2E : public ::testing::Test {
protected:
    // Each test gets a fresh service and sign-in; groupId is the group conversation of the first
    // space, and every test sends and reads there.
    void SetUp() override {
        service = std::make_unique<ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
        token = service->signIn();
        ASSERT_FALSE(token.isEmpty());
        user = service->userNo();
        groupId = service->firstSpace()
                      .value(QStringLiteral("group"))
                      .toObject()
                      .value(QStringLiteral("conversationId"))
                      .toString();
        ASSERT_FALSE(groupId.isEmpty());
        ASSERT_TRUE(dir.isValid());
    }

    // as replaces the signed-in user number when set; every Client shares the fixture's folder and
    // virtual clock.
    std::unique_ptr<Client> start(bool networkDown = false, const QString& as = QString()) {
        // Port 9 (discard) on loopback: nothing listens there, every request fails at once.
        const QString base = networkDown ? QStringLiteral("http://127.0.0.1:9") : service->baseUrl();
        return std::make_unique<Client>(base, token, dir.path(), clock, as.isEmpty() ? user : as);
    }

    // Fetches up to 100 messages of the group. A failed fetch records a non-fatal failure and
    // returns an empty list, so the count checks that follow fail as well.
    QList<ImMessage> serviceMessages(ImApi& im) {
        const Result<ImMessagePage> page = QCoro::waitFor(im.fetchMessages(groupId, {.limit = 100}));
        EXPECT_TRUE(page.ok()) << page.error().toString().toStdString();
        return page.ok() ? page->items : QList<ImMessage>();
    }

    // Each call gets a fresh client message id, so journal entries never collide, and a timestamp
    // from the virtual clock.
    JournaledMessage journaled(const QString& text) {
        return {groupId, QUuid::createUuid().toString(QUuid::WithoutBraces), text, std::nullopt, clock.now()};
    }

    VirtualClock clock;
    std::unique_ptr<ServiceFixture> service;
    QTemporaryDir dir;
    QString token, user, groupId;
};

// The realtime clear for me must empty the cached chat while its synced sequence stays where it
// was; a message posted after the clear must then be the only one in the cache.
TEST_F(ChatEnvironmentE2E, RealtimeClearForMeEmptiesTheCachedChatButKeepsItsSyncedSequence) {
    auto client = start();
    client->env->followUser(user);
    MessageCacheStore& cache = client->env->cache();
    const QList<ImMessage> before = serviceMessages(*client->im);
    ASSERT_FALSE(before.isEmpty());
    cache.seed(groupId, before, false);
    const std::optional<double> synced = cache.syncedSeq(groupId);
    ASSERT_TRUE(synced.has_value());

    // The URL and token are copied into the callbacks, so they do not depend on the fixture's
    // fields staying unchanged.
    RealtimeManagerConfig config;
    const QString ws = service->wsUrl();
    const QString bearer = token;
    config.client.wsUrl = [ws] { return ws; };
    config.client.getAccessToken = [bearer] { return bearer; };
    config.client.clock = &clock;
    config.client.livenessInBackground = true;
    RealtimeManager manager(config);
    RealtimeLifecycleConfig lifecycleConfig;
    lifecycleConfig.manager = &manager;
    lifecycleConfig.im = client->im.get();
    lifecycleConfig.clock = &clock;
    RealtimeLifecycle lifecycle(lifecycleConfig);
    // The cache becomes the sink before authentication starts the connection, so events after
    // connecting reach it.
    lifecycle.setMessageCacheSink(&cache);
    lifecycle.setAuth(QStringLiteral("authed"), user);
    // Waits for a ready socket before clearing, so the clear's realtime event is not missed.
    ASSERT_TRUE(spinUntil([&] { return manager.getStatus() == QLatin1String("ready"); }));

    const Result<ImConversationClearResponse> cleared =
        QCoro::waitFor(client->im->clearConversationForMe(groupId, QString()));
    ASSERT_TRUE(cleared.ok()) << cleared.error().toString().toStdString();
    ASSERT_TRUE(spinUntil([&] { return cache.entry(groupId)->messages.isEmpty(); }));
    // Because the synced sequence stays, the later sync continues after the cleared messages
    // rather than loading them again; the size check below depends on this.
    EXPECT_EQ(cache.syncedSeq(groupId), synced);

    // A message after the clear arrives through the warm sync alone: the cleared ones stay away.
    const auto posted = service->call("POST", QStringLiteral("/__test/post-message"),
                                      {{QStringLiteral("conversationId"), groupId},
                                       {QStringLiteral("as"), QStringLiteral("agent")},
                                       {QStringLiteral("text"), QStringLiteral("after the clear")}});
    ASSERT_EQ(posted.body.value(QStringLiteral("code")).toInt(-1), 0);
    ASSERT_TRUE(spinUntil([&] { return !cache.entry(groupId)->messages.isEmpty(); }));
    // The predicate is always false: this only waits 300 ms for further events, so any cleared
    // message that came back would show up in the size check.
    spinUntil([] { return false; }, 300);
    ASSERT_EQ(cache.entry(groupId)->messages.size(), 1);
    EXPECT_EQ(textOf(cache.entry(groupId)->messages.first()), QStringLiteral("after the clear"));
    // Switches realtime to anonymous before manager and lifecycle go out of scope.
    lifecycle.setAuth(QStringLiteral("anon"), QString());
}

TEST_F(ChatEnvironmentE2E, CacheAndListComeBackFromDiskForTheirUserOnlyAndGoWithTheSignOut) {
    qsizetype cachedCount = 0;
    {
        // The first start lives only in this block: it seeds the cache, loads the demo's three
        // groups and flushes to disk, and it is gone before the offline start.
        auto first = start();
        first->env->followUser(user);
        const QList<ImMessage> page = serviceMessages(*first->im);
        ASSERT_FALSE(page.isEmpty());
        first->env->cache().seed(groupId, page, true);
        cachedCount = page.size();
        ASSERT_TRUE(QCoro::waitFor(first->list->load()));
        ASSERT_EQ(first->list->groups().size(), 3);
        // Writes the cache to disk, so the next start has a complete copy to read.
        first->env->persistence().flush();
    }

    // The next start with the network down shows the list and the chat as they were.
    auto offline = start(true);
    offline->env->followUser(user);
    const ConversationCache* entry = offline->env->cache().entry(groupId);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->messages.size(), cachedCount);
    EXPECT_TRUE(entry->hasMoreOlder);
    EXPECT_EQ(offline->list->status(), ConversationsStore::Status::Ready);
    EXPECT_EQ(offline->list->groups().size(), 3);
    EXPECT_EQ(offline->groups->groupCount(), 3);
    // The chat header reads the restored list (the demo's first island).
    const ChatCard card = offline->env->card(groupId);
    EXPECT_TRUE(card.known);
    EXPECT_TRUE(card.isGroup);
    EXPECT_EQ(card.title, QStringLiteral("Mika & Juno"));
    EXPECT_EQ(card.agentName, QStringLiteral("Dezo"));
    EXPECT_EQ(card.agentReplyMode, QStringLiteral("FREE"));
    EXPECT_FALSE(card.partnerLeft);
    // The failed fetch keeps the restored list instead of raising the retry panel.
    EXPECT_FALSE(QCoro::waitFor(offline->groups->ensureGroups()).ok());
    EXPECT_FALSE(offline->groups->error());
    EXPECT_EQ(offline->list->groups().size(), 3);
    EXPECT_EQ(offline->list->status(), ConversationsStore::Status::Ready);

    // Another user on this machine sees none of it.
    offline->groups->invalidate();
    offline->list->followUser(QStringLiteral("20000099"));
    offline->env->followUser(QStringLiteral("20000099"));
    EXPECT_EQ(offline->env->cache().entry(groupId), nullptr);
    EXPECT_FALSE(offline->groups->loaded());
    EXPECT_FALSE(offline->env->card(groupId).known);

    // The sign-out deletes both; signing in again starts empty.
    offline->list->followUser(user);
    offline->env->followUser(user);
    ASSERT_NE(offline->env->cache().entry(groupId), nullptr);
    // signOut must delete this user's cache database and group list snapshot; both paths are
    // checked below.
    offline->env->signOut(user);
    offline->groups->invalidate();
    offline->list->followUser(QString());
    const QString cacheFolder = dir.path() + QStringLiteral("/cache");
    EXPECT_FALSE(QFile::exists(MessageCacheDb::pathForUser(user, cacheFolder)));
    EXPECT_FALSE(QFile::exists(groupListSnapshotPath(user, cacheFolder)));
    // Following the same user again after sign-out finds no cache entry, no loaded groups and an
    // empty list.
    offline->list->followUser(user);
    offline->env->followUser(user);
    EXPECT_EQ(offline->env->cache().entry(groupId), nullptr);
    EXPECT_FALSE(offline->groups->loaded());
    EXPECT_TRUE(offline->list->groups().isEmpty());
}

// While offline, the recovery keeps all 3 journaled texts. Online, it sends the 2 good ones and
// marks the refused one failed, and a second recovery sends nothing.
TEST_F(ChatEnvironmentE2E, RecoverySendsJournaledTextsOnceLeavesRefusedOnesFailedAndKeepsThemWhileOffline) {
    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QList<JournaledMessage> good = {journaled(QStringLiteral("left behind 1 ") + tag),
                                          journaled(QStringLiteral("left behind 2 ") + tag)};
    const JournaledMessage blocked = journaled(QStringLiteral("kiwa-blocked-word ") + tag);
    {
        // Offline: nothing can be sent, nothing is lost.
        auto offline = start(true);
        offline->env->followUser(user);
        OutboxJournal* journal = offline->env->journal();
        ASSERT_NE(journal, nullptr);
        // The refused text sits between the good ones, so recovery must carry on past a refusal.
        for (const JournaledMessage& text : {good[0], blocked, good[1]})
            ASSERT_TRUE(journal->record(text).ok());
        const OutboxRecoveryReport report = QCoro::waitFor(offline->env->recoverOutbox());
        EXPECT_EQ(report.kept, 3);
        EXPECT_EQ(journal->pending().size(), 3);
    }

    auto client = start();
    client->env->followUser(user);
    // Seeding the cache lets the check below find each sent text in the cached chat as well as on
    // the service.
    client->env->cache().seed(groupId, serviceMessages(*client->im), false);
    const OutboxRecoveryReport report = QCoro::waitFor(client->env->recoverOutbox());
    EXPECT_EQ(report.sent, 2);
    EXPECT_EQ(report.failed, 1);
    EXPECT_EQ(report.dropped, 0);
    EXPECT_EQ(report.kept, 0);
    // The refused text waits as a failed row for the user; it is not sent again by itself.
    const QList<JournaledMessage> left = client->env->journal()->pending();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].clientMessageId, blocked.clientMessageId);
    EXPECT_TRUE(left[0].failed);
    EXPECT_EQ(QCoro::waitFor(client->env->recoverOutbox()).sent, 0);

    const QList<ImMessage> held = serviceMessages(*client->im);
    for (const JournaledMessage& text : good) {
        EXPECT_EQ(countText(held, text.text), 1) << text.text.toStdString();
        EXPECT_EQ(countText(client->env->cache().entry(groupId)->messages, text.text), 1);
    }
    EXPECT_EQ(countText(held, blocked.text), 0);
}

// The first start leaves two failed texts, one refused and one that met a 503, plus one journaled
// text with no answer. The next start's recovery sends only the unanswered one and leaves out the
// two failed rows. One of them then goes out after a retry by hand.
TEST_F(ChatEnvironmentE2E, TextsThatFailedComeBackAsFailedRowsToRetryAndOnlyUnansweredOnesAreResent) {
    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString blocked = QStringLiteral("kiwa-blocked-word ") + tag;
    const QString flaky = QStringLiteral("met a server error ") + tag;
    const JournaledMessage unanswered = journaled(QStringLiteral("never answered ") + tag);
    QStringList failedIds;
    {
        auto client = start();
        client->env->followUser(user);
        ChatSession session(client->env->services());
        session.open(groupId);
        ASSERT_TRUE(spinUntil([&] { return session.readyForSending(); }));
        // The service refuses one text and fails on the other: the user sees both marked failed.
        session.send(blocked);
        EXPECT_FALSE(QCoro::waitFor(session.outbox()->flushNow()).ok());
        // Makes the service answer the batch send path with HTTP 503, so the next send fails
        // without being refused.
        service->call("POST", QStringLiteral("/__test/fail"),
                      {{QStringLiteral("path"), QStringLiteral("/api/im/messages/sendBatch")},
                       {QStringLiteral("httpStatus"), 503}});
        session.send(flaky);
        EXPECT_FALSE(QCoro::waitFor(session.outbox()->flushNow()).ok());
        ASSERT_EQ(session.pending().size(), 2);
        for (const PendingItem& row : session.pending()) {
            EXPECT_TRUE(row.isFailed()) << row.text.toStdString();
            failedIds.append(row.clientMessageId);
        }
        // A text still on its way when the process ends: it never got an answer.
        ASSERT_TRUE(client->env->journal()->record(unanswered).ok());
    }

    auto client = start();
    client->env->followUser(user);
    const OutboxRecoveryReport report = QCoro::waitFor(client->env->recoverOutbox());
    EXPECT_EQ(report.sent, 1);
    // The two rows already marked failed are left out of every count.
    EXPECT_EQ(report.kept + report.failed + report.dropped, 0);
    QList<ImMessage> held = serviceMessages(*client->im);
    EXPECT_EQ(countText(held, unanswered.text), 1);
    EXPECT_EQ(countText(held, flaky), 0);
    EXPECT_EQ(countText(held, blocked), 0);

    // The chat shows both as failed rows with their client ids; a retry by hand sends one once.
    ChatSession session(client->env->services());
    session.open(groupId);
    QStringList rows;
    // The rows come back in the order they were sent, matching the ids collected in the first
    // start.
    for (const PendingItem& row : session.pending()) {
        EXPECT_TRUE(row.isFailed());
        EXPECT_EQ(row.kind, PENDING_TEXT);
        rows.append(row.clientMessageId);
    }
    EXPECT_EQ(rows, failedIds);
    ASSERT_TRUE(spinUntil([&] { return session.readyForSending(); }));
    ASSERT_EQ(failedIds.size(), 2);
    // Retries the text that met the 503; afterwards it is on the service once and only the refused
    // text stays in the journal, still failed.
    session.retry(failedIds[1]);
    EXPECT_TRUE(spinUntil([&] { return session.pending().size() == 1; }));
    held = serviceMessages(*client->im);
    EXPECT_EQ(countText(held, flaky), 1);
    const QList<JournaledMessage> left = client->env->journal()->pending();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].clientMessageId, failedIds[0]);
    EXPECT_TRUE(left[0].failed);
}

TEST_F(ChatEnvironmentE2E, TextsOfAClientKilledBeforeItsIdleWindowAreSentOnceOnTheNextStart) {
    const QString prefix = QStringLiteral("killed ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const int count = 3;
    // The child is a separate process that enqueues count texts into the shared folder's outbox
    // and prints ENQUEUED; it is killed at once, so none of the texts leave before its idle
    // window.
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(kiwa::testing::paths::chatOutboxCrashChild(),
                {service->baseUrl(), token, dir.path(), user, groupId, prefix, QString::number(count)});
    QByteArray output;
    // Reads until the marker appears or 15 s pass with no new output.
    while (!output.contains("ENQUEUED") && child.waitForReadyRead(15000))
        output += child.readAll();
    ASSERT_TRUE(output.contains("ENQUEUED")) << output.toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    // CrashExit proves the child was killed rather than leaving on its own.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    auto client = start();
    client->env->followUser(user);
    ASSERT_NE(client->env->journal(), nullptr);
    const QList<JournaledMessage> left = client->env->journal()->pending(groupId);
    // The kill came before the 1.5 s window: the service has none of them yet.
    ASSERT_EQ(left.size(), count) << output.toStdString();
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(countText(serviceMessages(*client->im), QStringLiteral("%1 #%2").arg(prefix).arg(i)), 0);

    // The first recovery sends all count texts and the second sends none, so each text reaches the
    // service exactly once.
    EXPECT_EQ(QCoro::waitFor(client->env->recoverOutbox()).sent, count);
    EXPECT_EQ(QCoro::waitFor(client->env->recoverOutbox()).sent, 0);
    const QList<ImMessage> held = serviceMessages(*client->im);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(countText(held, QStringLiteral("%1 #%2").arg(prefix).arg(i)), 1) << i;
}

TEST_F(ChatEnvironmentE2E, APictureAndAVoiceMessageInFlightAtAKillAreSentOnceFromTheJournalsCopies) {
    const QString prefix = QStringLiteral("with media ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto ofType = [](const QList<ImMessage>& messages, const char* type) {
        return std::count_if(messages.begin(), messages.end(),
                             [&](const ImMessage& m) { return m.messageType == QLatin1String(type); });
    };
    // The demo group may already hold pictures and voices, so the checks compare with these counts
    // plus one.
    qsizetype picturesBefore = 0, voicesBefore = 0;
    {
        // This Client only reads the baseline counts and is gone before the child starts on the
        // same folder.
        auto before = start();
        const QList<ImMessage> held = serviceMessages(*before->im);
        picturesBefore = ofType(held, "IMAGE");
        voicesBefore = ofType(held, "VOICE");
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(kiwa::testing::paths::chatOutboxCrashChild(),
                {service->baseUrl(), token, dir.path(), user, groupId, prefix, QStringLiteral("1"),
                 QStringLiteral("media")});
    QByteArray output;
    while (!output.contains("ENQUEUED") && child.waitForReadyRead(15000))
        output += child.readAll();
    ASSERT_TRUE(output.contains("ENQUEUED")) << output.toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    // The child's own files may be gone by the next start: only the journal's copies count.
    for (const char* name : {"prepared.png", "recording.m4a"})
        QFile::remove(dir.filePath(QString::fromLatin1(name)));

    auto client = start();
    client->env->followUser(user);
    ASSERT_NE(client->env->journal(), nullptr);
    const QList<JournaledMessage> left = client->env->journal()->pending(groupId);
    QStringList kinds, copies;
    for (const JournaledMessage& m : left) {
        EXPECT_FALSE(m.failed);
        kinds.append(m.kind);
        if (!m.isText()) {
            EXPECT_TRUE(QFile::exists(m.filePath)) << m.filePath.toStdString();
            copies.append(m.filePath);
        }
    }
    // The picture, the voice message and the text must all be pending, none failed, in that order.
    ASSERT_EQ(kinds, (QStringList{QStringLiteral("image"), QStringLiteral("voice"), QStringLiteral("text")}))
        << output.toStdString();

    // The voice upload never finished: the next start uploads the copy, then sends it.
    EXPECT_EQ(QCoro::waitFor(client->env->recoverOutbox()).sent, 3);
    const QList<ImMessage> held = serviceMessages(*client->im);
    EXPECT_EQ(ofType(held, "IMAGE"), picturesBefore + 1);
    EXPECT_EQ(ofType(held, "VOICE"), voicesBefore + 1);
    EXPECT_EQ(countText(held, prefix + QStringLiteral(" #0")), 1);
    // After sending, the journal is empty and every copied file has been deleted.
    EXPECT_TRUE(client->env->journal()->pending().isEmpty());
    for (const QString& copy : copies)
        EXPECT_FALSE(QFile::exists(copy)) << copy.toStdString();
}

} // namespace
