// Parsing + validating a page of 100 realistic messages (text with link previews, images, cards,
// quoted replies, voice, stickers) against the bare QJsonDocument::fromJson of the same bytes.
//   BM_BareParse        fromJson only
//   BM_ParseAndValidate fromJson + imMessagePageSchema.parse (the client's real path)
//   BM_ValidateOnly     imMessagePageSchema.parse of an already parsed document
// "validation overhead" = ParseAndValidate / BareParse - 1 (target: at most 50 %).

#include "records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>

using namespace kiwa::core;

namespace {

// The index i picks every variant. i % 4 chooses the message kind, i % 3 the sender and i % 5 the
// endpoint. Odd i gets a numeric serverReceivedAt and even i an ISO string, so the page mixes both
// forms. For example, i = 7 gives the id "01HZX0007…", sender "p-1", endpoint "e-2" and timestamp
// 1700000007.
QJsonObject makeMessage(int i) {
    QJsonObject m{
        {QStringLiteral("messageId"),
         QStringLiteral("01HZX%1K8Q2M3N4P5R6S7T8V9W").arg(i, 4, 10, QLatin1Char('0'))},
        {QStringLiteral("conversationId"), QStringLiteral("c0ffee0123456789abcdef0123456789")},
        {QStringLiteral("conversationSeq"), 10000 + i},
        {QStringLiteral("senderParticipantId"), QStringLiteral("p-%1").arg(i % 3)},
        {QStringLiteral("senderEndpointId"), QStringLiteral("e-%1").arg(i % 5)},
        {QStringLiteral("currentVersion"), 1},
        {QStringLiteral("displayStatus"), QStringLiteral("NORMAL")},
        {QStringLiteral("serverReceivedAt"),
         i % 2 ? QJsonValue(1700000000 + i)
               : QJsonValue(QStringLiteral("2025-03-01T08:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')))},
    };
    // Over 100 messages each of the four branches runs exactly 25 times, so the page has a fixed
    // mix of kinds.
    switch (i % 4) {
    case 0: // text with a link preview
        m.insert(QStringLiteral("messageType"), QStringLiteral("TEXT"));
        m.insert(QStringLiteral("displayTextPreview"),
                 QStringLiteral("See the island tonight? https://kiwa.example/i/42"));
        m.insert(QStringLiteral("displayPayload"),
                 QJsonObject{
                     {QStringLiteral("text"),
                      QStringLiteral("See the island tonight? https://kiwa.example/i/42 🐙")},
                     {QStringLiteral("linkPreview"),
                      QJsonObject{{QStringLiteral("url"), QStringLiteral("https://kiwa.example/i/42")},
                                  {QStringLiteral("host"), QStringLiteral("kiwa.example")},
                                  {QStringLiteral("status"), QStringLiteral("OK")},
                                  {QStringLiteral("title"), QStringLiteral("Island 42")},
                                  {QStringLiteral("description"), QStringLiteral("A shared pixel home")}}}});
        break;
    case 1: // image, quoting the previous message
        m.insert(QStringLiteral("messageType"), QStringLiteral("IMAGE"));
        m.insert(QStringLiteral("displayTextPreview"), QStringLiteral("[image]"));
        m.insert(
            QStringLiteral("displayPayload"),
            QJsonObject{
                {QStringLiteral("image"),
                 QJsonObject{{QStringLiteral("url"),
                              QStringLiteral("https://cdn.kiwa.example/im/2025/03/01/abc%1.jpg").arg(i)},
                             {QStringLiteral("objectKey"), QStringLiteral("im/2025/03/01/abc%1.jpg").arg(i)},
                             {QStringLiteral("width"), 1280},
                             {QStringLiteral("height"), 960}}}});
        // The quoted id is derived from i alone: i = 1 quotes "q-0". It is not matched against the
        // other generated message ids.
        m.insert(QStringLiteral("quotedMessageId"), QStringLiteral("q-%1").arg(i - 1));
        m.insert(QStringLiteral("quotedMessage"),
                 QJsonObject{{QStringLiteral("messageId"), QStringLiteral("q-%1").arg(i - 1)},
                             {QStringLiteral("conversationSeq"), 10000 + i - 1},
                             {QStringLiteral("senderDisplayName"), QStringLiteral("Mia")},
                             {QStringLiteral("messageType"), QStringLiteral("TEXT")},
                             {QStringLiteral("sourceDisplayStatus"), QStringLiteral("NORMAL")},
                             {QStringLiteral("quoteState"), QStringLiteral("AVAILABLE")},
                             {QStringLiteral("contentPreview"), QStringLiteral("See the island tonight?")}});
        break;
    case 2: // card
        m.insert(QStringLiteral("messageType"), QStringLiteral("CARD"));
        m.insert(QStringLiteral("displayTextPreview"), QStringLiteral("[card]"));
        // The card payload is written as JSON text and parsed once per message during page
        // construction, outside any timed loop.
        m.insert(QStringLiteral("displayPayload"), QJsonDocument::fromJson(QByteArrayLiteral(R"({
            "schema":"kiwa.card.message.v1","cardInstanceId":"card-7","fallbackText":"Pick a reminder",
            "card":{"type":"reminder.recommendation","version":1,"data":{"title":"Reminders","items":[
              {"id":"water","title":"Drink water","action":{"type":"say","payload":{"text":"remind me"}}},
              {"id":"walk","title":"Evening walk","subtitle":"19:00","action":{"type":"newPage","payload":{"link":"/reminders"}}}]}}})"))
                                                       .object());
        break;
    default: // text quoting an image
        m.insert(QStringLiteral("messageType"), QStringLiteral("TEXT"));
        m.insert(QStringLiteral("displayTextPreview"), QStringLiteral("so cute"));
        m.insert(QStringLiteral("displayPayload"),
                 QJsonObject{{QStringLiteral("text"), QStringLiteral("so cute")}});
        // This branch quotes two back: i = 3 gives "q-1". The quote embeds its own image object
        // instead of a contentPreview.
        m.insert(QStringLiteral("quotedMessageId"), QStringLiteral("q-%1").arg(i - 2));
        m.insert(QStringLiteral("quotedMessage"),
                 QJsonObject{
                     {QStringLiteral("messageId"), QStringLiteral("q-%1").arg(i - 2)},
                     {QStringLiteral("quoteState"), QStringLiteral("AVAILABLE")},
                     {QStringLiteral("messageType"), QStringLiteral("IMAGE")},
                     {QStringLiteral("image"),
                      QJsonObject{{QStringLiteral("url"), QStringLiteral("https://cdn.kiwa.example/x.jpg")},
                                  {QStringLiteral("width"), 640},
                                  {QStringLiteral("height"), 480}}}});
        break;
    }
    return m;
}

// The page is built on first use and kept in a function-local static. Every benchmark and loop()
// therefore see identical bytes, and building it is never timed.
const QByteArray& pageBytes() {
    static const QByteArray bytes = [] {
        QJsonArray items;
        for (int i = 0; i < 100; ++i)
            items.append(makeMessage(i));
        const QJsonObject page{{QStringLiteral("items"), items},
                               {QStringLiteral("nextCursor"), QStringLiteral("cursor-10100")},
                               {QStringLiteral("hasMore"), true}};
        return QJsonDocument(page).toJson(QJsonDocument::Compact);
    }();
    return bytes;
}

void BM_BareParse(benchmark::State& state) {
    const QByteArray& bytes = pageBytes();
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(doc);
    }
    // Items count messages, 100 per iteration, so items per second compare directly across the
    // three benchmarks.
    state.SetItemsProcessed(state.iterations() * 100);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_BareParse);

void BM_ParseAndValidate(benchmark::State& state) {
    const QByteArray& bytes = pageBytes();
    for (auto _ : state) {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        auto page = imMessagePageSchema.parse(doc.object());
        // A page that fails validation, or loses any of the 100 messages, aborts the run instead
        // of timing a rejection path.
        if (!page.ok() || page->items.size() != 100)
            state.SkipWithError("page did not validate");
        benchmark::DoNotOptimize(page);
    }
    state.SetItemsProcessed(state.iterations() * 100);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseAndValidate);

void BM_ValidateOnly(benchmark::State& state) {
    // Parsed once before the loop, so only the schema pass is timed. No byte count is set, because
    // no bytes are parsed inside the loop.
    const QJsonObject object = QJsonDocument::fromJson(pageBytes()).object();
    for (auto _ : state) {
        auto page = imMessagePageSchema.parse(object);
        benchmark::DoNotOptimize(page);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ValidateOnly);

} // namespace

// `--loop=bare|full|validate:N` runs one of the three bodies N times and nothing else, for counting
// instructions and cycles with `perf stat -e instructions:u,cycles:u` on a busy machine.
int loop(const char* request) {
    // For "full:2000" the mode is "full" and n is 2000. Without a colon, indexOf gives -1,
    // left(-1) keeps the whole argument as the mode and mid(0) hands the whole text to toInt,
    // which yields 0, so the loop runs no times.
    const QByteArray arg(request);
    const qsizetype colon = arg.indexOf(':');
    const QByteArray mode = arg.left(colon);
    const int n = arg.mid(colon + 1).toInt();
    const QByteArray& bytes = pageBytes();
    // Parsed up front for every mode, though only the last branch uses it, so the validate mode
    // repeats no JSON parsing.
    const QJsonObject parsed = QJsonDocument::fromJson(bytes).object();
    // Every pass adds a size to sink, and the printf prints it, so the compiler cannot discard the
    // repeated work.
    qsizetype sink = 0;
    for (int i = 0; i < n; ++i) {
        if (mode == "bare") {
            sink += QJsonDocument::fromJson(bytes).object().size();
        } else if (mode == "full") {
            sink += imMessagePageSchema.parse(QJsonDocument::fromJson(bytes).object())->items.size();
        } else {
            // Any mode other than "bare" or "full" falls here and runs validation alone.
            sink += imMessagePageSchema.parse(parsed)->items.size();
        }
    }
    std::printf("%s x%d (%lld)\n", mode.constData(), n, static_cast<long long>(sink));
    return 0;
}

int main(int argc, char** argv) {
    // Only a lone argument starting with the 7-character "--loop=" switches to loop mode; the text
    // after the prefix is passed on, and Google Benchmark is never initialised.
    if (argc == 2 && std::strncmp(argv[1], "--loop=", 7) == 0)
        return loop(argv[1] + 7);
    // Printed before the benchmarks so the byte size behind the bytes-per-second figures is on
    // record.
    std::printf("page: 100 messages, %lld bytes of JSON\n", static_cast<long long>(pageBytes().size()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
