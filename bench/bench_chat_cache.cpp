// The shared message cache under a push, and a cold start from the disk cache without a network.
//   BM_PushNewMessage          a new message joins a 10,000-message conversation (memory only)
//   BM_PushNewMessagePersisted the same with the disk mirror attached (the GUI thread's share: the
//                              write is queued for the worker)
//   BM_PushNewMessageOnDisk    the same, waiting until the worker has committed it
//   BM_PushUpdateMessage       a pushed state (a recall) of a message in the middle of the window
//   BM_ColdStartOffline        a new process's chat environment for a signed-in user whose saved list
//                              and message cache are on disk, the API pointed at a closed port: time
//                              until the conversation list is populated (args: islands, messages per
//                              chat)

#include "clock.h"
#include "http_client.h"
#include "im/im_api.h"
#include "kv_store.h"
#include "messaging/chat/chat_environment.h"
#include "messaging/chat/group_list_snapshot.h"
#include "messaging/cache/message_cache_db.h"
#include "messaging/cache/message_cache_store.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/conversations/group_count_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

using namespace kiwa;
using namespace kiwa::messaging;

namespace {

constexpr int WINDOW = 10000;
const QString USER = QStringLiteral("10000001");

core::ImMessage message(const QString& conversationId, int seq) {
    core::ImMessage m;
    m.messageId = QStringLiteral("%1-m%2").arg(conversationId).arg(seq);
    m.conversationId = conversationId;
    m.conversationSeq = seq;
    m.senderParticipantId = QStringLiteral("p-%1").arg(seq % 3);
    m.messageType = QStringLiteral("TEXT");
    m.displayStatus = QStringLiteral("NORMAL");
    m.displayPayload =
        QJsonObject{{QStringLiteral("text"), QStringLiteral("message number %1 at the pier").arg(seq)}};
    m.displayTextPreview = QStringLiteral("message number %1 at the pier").arg(seq);
    m.serverReceivedAt = QStringLiteral("2026-03-04T10:00:00.000Z");
    return m;
}

QList<core::ImMessage> window(const QString& conversationId, int count) {
    QList<core::ImMessage> out;
    out.reserve(count);
    for (int seq = 1; seq <= count; ++seq)
        out.append(message(conversationId, seq));
    return out;
}

// One push after another: a new message past the window, taken off again outside the timing so the
// conversation stays at 10,000 messages.
void pushNew(benchmark::State& state, MessageCacheStore& cache, MessageCacheDb* db) {
    const QString id = QStringLiteral("conv-bench");
    cache.seed(id, window(id, WINDOW), true);
    if (db)
        db->flush();
    int seq = WINDOW;
    for (auto _ : state) {
        const core::ImMessage pushed = message(id, ++seq);
        cache.receiveNewMessages(id, {pushed});
        if (db && state.range(0) == 1)
            db->flush();
        state.PauseTiming();
        cache.removeMessages(id, {pushed.messageId});
        if (db)
            db->flush();
        state.ResumeTiming();
    }
    state.counters["window"] = double(cache.entry(id)->messages.size());
}

void BM_PushNewMessage(benchmark::State& state) {
    MessageCacheStore cache;
    pushNew(state, cache, nullptr);
}

void BM_PushNewMessagePersisted(benchmark::State& state) {
    QTemporaryDir dir;
    MessageCacheStore cache;
    MessageCacheDb db(dir.filePath(QStringLiteral("cache.sqlite")));
    cache.setWriter(&db);
    pushNew(state, cache, &db);
    cache.setWriter(nullptr);
}

void BM_PushUpdateMessage(benchmark::State& state) {
    const QString id = QStringLiteral("conv-bench");
    MessageCacheStore cache;
    cache.seed(id, window(id, WINDOW), true);
    core::ImMessage recalled = message(id, WINDOW / 2);
    recalled.displayStatus = QStringLiteral("RECALLED");
    for (auto _ : state)
        cache.mergeMessage(recalled);
}

ConversationGroup island(int i) {
    ConversationGroup g;
    g.spaceNo = QStringLiteral("S%1").arg(100000 + i);
    g.conversationId = QStringLiteral("conv-%1").arg(i);
    g.displayName = QStringLiteral("Island number %1").arg(i);
    g.unreadCount = i % 7;
    g.lastMessagePreview = QStringLiteral("see you at the pier at %1").arg(i);
    g.lastMessageAt = QStringLiteral("2026-03-04T10:%1:00.000Z").arg(i % 60, 2, 10, QLatin1Char('0'));
    g.status = QStringLiteral("MATCHED");
    const char* types[] = {"USER", "USER", "AI_AGENT"};
    for (int m = 0; m < 3; ++m) {
        core::ImParticipantItem member;
        member.participantId = g.spaceNo + QStringLiteral(":%1").arg(m);
        member.participantType = QLatin1String(types[m]);
        member.displayName = QStringLiteral("Member %1").arg(m);
        g.members.append(member);
    }
    return g;
}

// What the previous run left on disk: the list and each island's chat.
void prepareDisk(const QString& folder, int islands, int perChat) {
    QList<ConversationGroup> groups;
    for (int i = 0; i < islands; ++i)
        groups.append(island(i));
    saveGroupListSnapshot(groupListSnapshotPath(USER, folder), groups);
    MessageCacheDb db(MessageCacheDb::pathForUser(USER, folder));
    for (const ConversationGroup& g : groups) {
        db.replaceWindow(g.conversationId, window(g.conversationId, perChat));
        db.saveState(g.conversationId, true, perChat);
    }
    db.flush();
}

void BM_ColdStartOffline(benchmark::State& state) {
    const int islands = int(state.range(0));
    QTemporaryDir dir;
    prepareDisk(dir.path(), islands, int(state.range(1)));
    core::VirtualClock clock;
    core::KvStore storage(dir.filePath(QStringLiteral("kv.sqlite")));
    qsizetype shown = 0;
    bool keptAfterFailure = true;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        core::HttpClientConfig config;
        config.baseUrl = [] { return QStringLiteral("http://127.0.0.1:9"); };
        config.getContext = [] { return core::RequestContext{QStringLiteral("token")}; };
        core::HttpClient http(config);
        core::ImApi im(http);
        GroupCountStoreConfig groupsConfig;
        groupsConfig.fetchGroups = httpGroupsFetcher(http);
        groupsConfig.userNo = [] { return USER; };
        groupsConfig.hasSession = [] { return true; };
        GroupCountStore groups(groupsConfig);
        ConversationsStoreConfig listConfig;
        listConfig.source = &groups;
        listConfig.userNo = [] { return USER; };
        ConversationsStore list(listConfig);
        list.followUser(USER);
        ChatEnvironmentDeps deps;
        deps.api = &im;
        deps.storage = &storage;
        deps.clock = &clock;
        deps.groups = &groups;
        deps.conversations = &list;
        deps.cacheFolder = dir.path();
        deps.dataFolder = dir.path();
        ChatEnvironment env(deps);
        env.followUser(USER);
        shown = list.displayGroups().size();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);

        // Outside the timing: the refused connection leaves the list (and no retry panel) in place.
        QEventLoop loop;
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
        keptAfterFailure = keptAfterFailure && list.displayGroups().size() == islands && !groups.error() &&
                           groups.fetched() && !groups.inflight();
    }
    state.counters["shown"] = double(shown);
    state.counters["keptAfterFailure"] = keptAfterFailure ? 1 : 0;
    if (shown != islands || !keptAfterFailure)
        state.SkipWithError("the list was not shown from disk or did not survive the failed fetch");
}

} // namespace

BENCHMARK(BM_PushNewMessage)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PushNewMessagePersisted)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PushNewMessagePersisted)->Name("BM_PushNewMessageOnDisk")->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PushUpdateMessage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColdStartOffline)
    ->Args({50, 0})
    ->Args({50, 300})
    ->Args({1000, 0})
    ->Args({1000, 100})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
