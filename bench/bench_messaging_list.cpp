// One push on a list of 1,000 islands: the list store takes the refreshed entries and the card model
// brings its rows in line (cached card texts, the display sort, the diff and its row signals).
//   BM_PushMovesCardToTop   a message on a card further down: it jumps to the top (one move, one row)
//   BM_PushUnreadInPlace    only an unread count changes (one row)
//   BM_FirstLoad            the model filled from empty (every card's texts built)
// Target: at most 2 ms per push.

#include "clock.h"
#include "messaging/conversations/chat_draft_store.h"
#include "messaging/conversations/conversation_list_model.h"
#include "messaging/conversations/conversations_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <benchmark/benchmark.h>

using namespace kiwa::messaging;

namespace {

// The entry count shared by the fixture and the first-load benchmark. The push benchmarks compute
// every index inside this range.
constexpr int ISLANDS = 1000;
constexpr qint64 NOW_MS = 1'772'600'000'000; // early March 2026

// Formats epoch milliseconds as UTC ISO-8601 with milliseconds, the string form that lastMessageAt
// and createdAt hold.
QString iso(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Ignores its arguments and returns a fixed prefix plus the key, so card texts can be built
// without any translation catalogue.
QString translate(const QString& key, const QVariantMap&) {
    return QStringLiteral("text of ") + key;
}

// Builds a deterministic entry for index i. The unread count is i % 7 (0 to 6), every fifth
// preview is "[image]", and each member has three participants, the last of them with no personNo.
ConversationGroup island(int i) {
    ConversationGroup g;
    g.spaceNo = QStringLiteral("S%1").arg(100000 + i);
    g.conversationId = QStringLiteral("c0ffee%1-group").arg(i, 6, 10, QLatin1Char('0'));
    g.displayName = QStringLiteral("Island number %1").arg(i);
    g.unreadCount = i % 7;
    g.lastMessagePreview =
        i % 5 == 0 ? QStringLiteral("[image]") : QStringLiteral("see you at the pier at %1").arg(i);
    // Each index is 97 s older than the one before, so index 0 is the newest and index 999 sorts
    // last. For example, i = 3 gives NOW_MS − 291000.
    g.lastMessageAt = iso(NOW_MS - qint64(i) * 97'000);
    g.createdAt = iso(NOW_MS - 400LL * 86'400'000);
    g.status = QStringLiteral("MATCHED");
    const char* names[] = {"Mika", "Juno", "Dezo"};
    const char* types[] = {"USER", "USER", "AI_AGENT"};
    const char* ids[] = {":self", ":partner-0", ":ai"};
    for (int m = 0; m < 3; ++m) {
        kiwa::core::ImParticipantItem member;
        member.participantId = g.spaceNo + QLatin1String(ids[m]);
        member.participantType = QLatin1String(types[m]);
        member.displayName = QLatin1String(names[m]);
        member.avatar = QStringLiteral("octo:violet");
        member.personNo =
            m < 2 ? std::optional<QString>(QStringLiteral("P%1-%2").arg(i).arg(m)) : std::nullopt;
        g.members.append(member);
    }
    // Only even indices get a direct AI summary, so half of the cards carry one.
    if (i % 2 == 0) {
        DirectAiSummary dm;
        dm.conversationId = QStringLiteral("c0ffee%1-dm").arg(i, 6, 10, QLatin1Char('0'));
        dm.unreadCount = i % 3;
        dm.lastMessagePreview = QStringLiteral("[voice]");
        dm.lastMessageAt = iso(NOW_MS - qint64(i) * 131'000);
        g.directAi = dm;
    }
    return g;
}

struct ListFixture {
    // Members are built in declaration order: clock, drafts, store, model. The model receives
    // references to the first three, so they must stay declared above it.
    ListFixture()
        : clock(NOW_MS)
        , store(ConversationsStoreConfig{nullptr, [] { return QStringLiteral("10000001"); },
                                         [] { return NOW_MS; }})
        , model(store, drafts, translate, clock, QStringLiteral("en-US")) {
        for (int i = 0; i < ISLANDS; ++i)
            entries.append(island(i));
        // Fills the store once after the model exists, so timed iterations measure a refresh of a
        // full list, not its first fill.
        store.applyLoadedGroups(entries);
    }
    kiwa::core::VirtualClock clock;
    ChatDraftStore drafts;
    ConversationsStore store;
    ConversationListModel model;
    QList<ConversationGroup> entries;
};

void BM_PushMovesCardToTop(benchmark::State& state) {
    ListFixture f;
    qint64 newest = NOW_MS;
    int push = 0;
    for (auto _ : state) {
        // A card from the lower half receives a message: it becomes the newest.
        ConversationGroup& g = f.entries[500 + (push++ * 37) % 500];
        // newest rises by 1 s per push, so the edited entry is later than NOW_MS and than every
        // earlier push, and it always sorts first.
        newest += 1000;
        g.lastMessageAt = iso(newest);
        g.lastMessagePreview = QStringLiteral("new message %1").arg(push);
        g.unreadCount += 1;
        // The whole 1,000-entry list is applied again, as a push delivers it.
        f.store.applyLoadedGroups(f.entries);
        // Keeps the row count observable so the compiler cannot drop the call.
        benchmark::DoNotOptimize(f.model.rowCount());
    }
}
BENCHMARK(BM_PushMovesCardToTop)->Unit(benchmark::kMicrosecond);

void BM_PushUnreadInPlace(benchmark::State& state) {
    ListFixture f;
    int push = 0;
    for (auto _ : state) {
        // 53 and 1000 share no factor, so every index is touched once per 1,000 pushes. Push 1
        // gives 53, and push 19 gives 1007 % 1000 = 7.
        ConversationGroup& g = f.entries[(push++ * 53) % ISLANDS];
        // Wraps at 150, so 149 becomes 0. lastMessageAt is untouched, so the sort order never
        // changes.
        g.unreadCount = (g.unreadCount + 1) % 150;
        f.store.applyLoadedGroups(f.entries);
        benchmark::DoNotOptimize(f.model.rowCount());
    }
}
BENCHMARK(BM_PushUnreadInPlace)->Unit(benchmark::kMicrosecond);

void BM_FirstLoad(benchmark::State& state) {
    // Built once outside the loop, so only the construction and the first apply are timed.
    QList<ConversationGroup> entries;
    for (int i = 0; i < ISLANDS; ++i)
        entries.append(island(i));
    for (auto _ : state) {
        // Everything is rebuilt each iteration, so every run starts from an empty model.
        kiwa::core::VirtualClock clock(NOW_MS);
        ChatDraftStore drafts;
        ConversationsStore store(
            ConversationsStoreConfig{nullptr, [] { return QStringLiteral("u"); }, [] { return NOW_MS; }});
        ConversationListModel model(store, drafts, translate, clock, QStringLiteral("en-US"));
        store.applyLoadedGroups(entries);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_FirstLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The application object is created first and lives through every benchmark run.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
