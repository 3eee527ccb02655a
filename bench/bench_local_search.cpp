// The local search over the persistent message cache: 100,000 cached messages in 2,000 conversations
// (mixed Chinese and English chatter).
//   BM_FirstResultsTwoCharacters  the first 50 results of a two-character query, across every chat
//                                 (the LIKE fallback; target at most 30 ms)
//   BM_FirstResultsTrigram        the same for a four-character query (the trigram index)
//   BM_MergePage/indexed:0|1      a 100-message page merged into a chat and committed, without and with
//                                 the index kept up to date (target: with at most 1.5 × without)
// The index's added size on disk is printed once (the same messages written with and without it).

#include "messaging/cache/message_cache_db.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <random>

using namespace kiwa;
using namespace kiwa::messaging;

namespace {

// 2,000 conversations of 50 messages each make the 100,000 cached messages.
constexpr int CONVERSATIONS = 2000;
constexpr int PER_CONVERSATION = 50;

const char* const WORDS[] = {
    "tide", "reef", "kelp",  "shell",  "octopus",  "morning", "noon", "dinner", "island", "friend", "sunny",
    "rain", "walk", "beach", "coffee", "tomorrow", "maybe",   "sure", "haha",   "ok",     "明天",   "海边",
    "晚饭", "小岛", "章鱼",  "散步",   "下雨",     "咖啡",    "好的", "哈哈",   "周末",   "朋友",
};

// Each message has 3 to 12 words drawn from WORDS, and its preview is the first 40 characters. The
// timestamp's minute is seq % 60 and its second is the id's length % 60: "conv-7" with seq 61
// gives 10:01:06.
core::ImMessage chatter(const QString& conversationId, int seq, std::mt19937& random) {
    std::uniform_int_distribution<int> pick(0, int(std::size(WORDS)) - 1);
    std::uniform_int_distribution<int> length(3, 12);
    QStringList words;
    for (int i = length(random); i > 0; --i)
        words.append(QString::fromUtf8(WORDS[pick(random)]));
    core::ImMessage m;
    m.messageId = QStringLiteral("%1-m%2").arg(conversationId).arg(seq);
    m.conversationId = conversationId;
    m.conversationSeq = seq;
    m.senderParticipantId = QStringLiteral("p-%1").arg(seq % 3);
    m.messageType = QStringLiteral("TEXT");
    m.displayStatus = QStringLiteral("NORMAL");
    m.displayPayload = QJsonObject{{QStringLiteral("text"), words.join(QLatin1Char(' '))}};
    m.displayTextPreview = words.join(QLatin1Char(' ')).left(40);
    m.serverReceivedAt = QStringLiteral("2026-03-04T10:%1:%2.000Z")
                             .arg(seq % 60, 2, 10, QLatin1Char('0'))
                             .arg(conversationId.size() % 60, 2, 10, QLatin1Char('0'));
    return m;
}

// The fixed seed 7 makes every fill write the same messages, so the indexed and unindexed caches
// compared in printIndexSize hold identical data. Each conversation's window is replaced in one
// call, then everything is flushed.
void fill(MessageCacheDb& db) {
    std::mt19937 random(7);
    for (int c = 0; c < CONVERSATIONS; ++c) {
        const QString id = QStringLiteral("conv-%1").arg(c);
        QList<core::ImMessage> messages;
        for (int seq = 1; seq <= PER_CONVERSATION; ++seq)
            messages.append(chatter(id, seq, random));
        db.replaceWindow(id, messages);
    }
    db.flush();
}

qint64 filesSize(const QString& path) {
    qint64 total = 0;
    // The database file plus its "-wal" file are summed, so pages still waiting in the write-ahead
    // log count toward the size.
    for (const char* suffix : {"", "-wal"})
        total += QFileInfo(path + QString::fromLatin1(suffix)).size();
    return total;
}

struct World {
    QTemporaryDir dir;
    std::unique_ptr<MessageCacheDb> db;
    World() {
        db = std::make_unique<MessageCacheDb>(dir.filePath(QStringLiteral("indexed.sqlite")));
        fill(*db);
    }
};

// The world is built lazily on the first call, during the first search benchmark's setup and
// outside any timed loop. It is then shared by both search benchmarks.
World& world() {
    static World w;
    return w;
}

void BM_FirstResultsTwoCharacters(benchmark::State& state) {
    MessageCacheDb& db = *world().db;
    // Argument 0 picks a Chinese word and 1 an English one. Both come from WORDS, so the query can
    // match.
    const QString keyword = QString::fromUtf8(state.range(0) == 0 ? "海边" : "ok");
    size_t found = 0;
    for (auto _ : state)
        found = db.search({keyword, QString(), 50}).size();
    // Reports how many results the last search returned, at most the 50 requested.
    state.counters["results"] = double(found);
}
BENCHMARK(BM_FirstResultsTwoCharacters)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FirstResultsTrigram(benchmark::State& state) {
    MessageCacheDb& db = *world().db;
    const QString keyword = QString::fromUtf8(state.range(0) == 0 ? "小岛章鱼" : "octo");
    size_t found = 0;
    for (auto _ : state)
        found = db.search({keyword, QString(), 50}).size();
    state.counters["results"] = double(found);
}
BENCHMARK(BM_FirstResultsTrigram)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MergePage(benchmark::State& state) {
    QTemporaryDir dir;
    // The third argument turns index upkeep on for the "indexed:1" variant, matching the ArgName
    // below.
    MessageCacheDb db(dir.filePath(QStringLiteral("merge.sqlite")), MESSAGE_CACHE_MAX_PER_CONVERSATION,
                      state.range(0) == 1);
    fill(db);
    std::mt19937 random(11);
    // seq starts past the 50 filled messages and keeps growing across conversations: the first
    // page writes conv-0 seqs 51 to 150, the next conv-1 151 to 250. Each page therefore carries
    // sequence numbers the fill never wrote.
    int seq = PER_CONVERSATION;
    int conversation = 0;
    for (auto _ : state) {
        const QString id = QStringLiteral("conv-%1").arg(conversation++ % CONVERSATIONS);
        QList<core::ImMessage> page;
        for (int i = 0; i < 100; ++i)
            page.append(chatter(id, ++seq, random));
        // The flush is inside the loop, so each iteration's time includes committing the page.
        db.upsertMessages(id, page);
        db.flush();
    }
}
BENCHMARK(BM_MergePage)->ArgName("indexed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void printIndexSize() {
    QTemporaryDir dir;
    qint64 sizes[2] = {0, 0};
    for (int indexed = 0; indexed < 2; ++indexed) {
        const QString path = dir.filePath(QStringLiteral("size-%1.sqlite").arg(indexed));
        {
            // The database lives only in this block, so it is closed before its files are
            // measured.
            MessageCacheDb db(path, MESSAGE_CACHE_MAX_PER_CONVERSATION, indexed == 1);
            fill(db);
        }
        sizes[indexed] = filesSize(path);
    }
    std::printf("cache of %d messages: %.1f MB without the index, %.1f MB with it (+%.1f MB, +%.0f%%)\n",
                CONVERSATIONS * PER_CONVERSATION, double(sizes[0]) / 1e6, double(sizes[1]) / 1e6,
                double(sizes[1] - sizes[0]) / 1e6, 100.0 * double(sizes[1] - sizes[0]) / double(sizes[0]));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Runs before the benchmarks and builds two more full caches, one without the index and one
    // with it.
    printIndexSize();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
