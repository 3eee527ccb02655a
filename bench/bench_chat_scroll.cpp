// A 10,000-message chat with mixed rows (texts with mentions and links, the agent's markdown with code
// and tables, pictures, stickers, voice messages, quotes, recall notices, time dividers) drawn
// offscreen by the chat's own row delegate, scrolled from the newest row to the oldest one screen step
// at a time. Each step is one frame: the list moved, delegates made or reused, the frame drawn.
//   BM_ScrollMixedChatBottomToTop   prints the frames' 50th/99th percentile and the process memory
//                                   (VmRSS) after the scroll

#include "bench_chat_support.h"
#include "qml_instances.h"
#include "i18n.h"
#include "messaging/chat/chat_message_list_model.h"
#include "theme_store.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

// The interface texts' folder (a generated source).
QString benchI18nDir();

using namespace kiwa;
using namespace Qt::StringLiterals;

namespace {

using kiwa::bench::vmRssMb;
using kiwa::bench::waitForFrame;

constexpr int MESSAGES = 10'000;

// Every tenth message of a kind in turn; minutes apart, with a longer gap now and then (dividers).
QList<core::ImMessage> mixedHistory(const QString& photo, const QString& sticker) {
    QList<core::ImMessage> out;
    out.reserve(MESSAGES);
    // The start lies 10,000 × 120 s before now, but the steps below add less than that: 1,428 gaps
    // of 400 s plus 8,572 of 60 s is 1,085,520 s. So the newest message is about 31.8 hours old,
    // and every timestamp is in the past.
    qint64 at = QDateTime::currentMSecsSinceEpoch() - qint64(MESSAGES) * 120'000;
    const char* senders[] = {"p-me", "p-juno", "p-ai"};
    for (int i = 1; i <= MESSAGES; ++i) {
        core::ImMessage m;
        m.messageId = u"m%1"_s.arg(i);
        m.conversationId = u"bench"_s;
        m.conversationSeq = i;
        // Senders rotate by i % 3: message 1 is from p-juno, 2 from p-ai and 3 from p-me.
        m.senderParticipantId = QLatin1String(senders[i % 3]);
        m.messageType = u"TEXT"_s;
        m.displayStatus = u"NORMAL"_s;
        at += i % 7 == 0 ? 400'000 : 60'000;
        m.serverReceivedAt = QDateTime::fromMSecsSinceEpoch(at, Qt::UTC).toString(Qt::ISODateWithMs);
        QString text = u"message %1: are the tide pools still warm by the north rocks?"_s.arg(i);
        // i % 10 picks the kind: 1 agent markdown, 2 mention with link preview, 3 image, 4
        // sticker, 5 voice, 6 quote, 7 recalled. Remainders 8, 9 and 0 stay plain text.
        switch (i % 10) {
        case 1:
            // The markdown row is always the agent's, overriding the rotating sender.
            m.senderParticipantId = u"p-ai"_s;
            text = u"## Plan %1\n- low tide at **10:40**\n- bring `boots`\n\n```\nwalk(depth = 0.4)\n```\n\n"
                   u"| spot | depth |\n|---|---|\n| north | 0.4 m |"_s.arg(i);
            break;
        case 2:
            text = u"@Dezo look at https://tides.example/reef/%1 please"_s.arg(i);
            m.displayPayload =
                QJsonObject{{u"text"_s, text},
                            {u"linkPreview"_s, QJsonObject{{u"url"_s, u"https://tides.example/reef"_s},
                                                           {u"host"_s, u"tides.example"_s},
                                                           {u"status"_s, u"OK"_s},
                                                           {u"title"_s, u"Reef tides"_s}}}};
            break;
        case 3:
            m.messageType = u"IMAGE"_s;
            m.displayPayload = QJsonObject{
                {u"image"_s, QJsonObject{{u"url"_s, photo}, {u"width"_s, 640}, {u"height"_s, 480}}}};
            break;
        case 4:
            m.messageType = u"STICKER"_s;
            m.displayPayload = QJsonObject{{u"sticker"_s, QJsonObject{{u"source"_s, u"PRESET"_s},
                                                                      {u"memeId"_s, 3},
                                                                      {u"filename"_s, u"s.png"_s},
                                                                      {u"url"_s, sticker}}}};
            break;
        case 5:
            m.messageType = u"VOICE"_s;
            m.displayPayload =
                QJsonObject{{u"audio"_s, QJsonObject{{u"url"_s, u"https://cdn.example/v.m4a"_s},
                                                     {u"durationMs"_s, 17000}}}};
            break;
        case 6: {
            core::ImQuotedMessage quote;
            // The quoted message is three back, which always falls on remainder 3, an image. For
            // example, m16 quotes m13.
            quote.messageId = u"m%1"_s.arg(i - 3);
            quote.conversationSeq = i - 3;
            quote.messageType = u"IMAGE"_s;
            quote.quoteState = u"AVAILABLE"_s;
            quote.image = core::ImImagePayload{photo, std::nullopt, 640, 480};
            m.quotedMessage = quote;
            break;
        }
        case 7:
            m.displayStatus = u"RECALLED"_s;
            break;
        default:
            break;
        }
        // Only the cases that built their own payload skip this. Plain, markdown, quote and
        // recalled rows all get the text payload here.
        if (!m.displayPayload)
            m.displayPayload = QJsonObject{{u"text"_s, text}};
        m.displayTextPreview = text.left(40);
        out.append(m);
    }
    return out;
}

// Delegates are prebuilt 500 px beyond the viewport and recycled as they leave it. Each frame
// therefore measures reuse as well as creation.
const char* LIST_QML = R"(
import QtQuick
import Kiwa.Messaging
ListView {
    width: 560; height: 820
    model: rows
    cacheBuffer: 500
    reuseItems: true
    spacing: 2
    delegate: ChatMessageRow { rowData: model; showName: true }
}
)";

void BM_ScrollMixedChatBottomToTop(benchmark::State& state) {
    QTemporaryDir dir;
    // Writes a solid 320 × 240 picture into the temporary folder and returns its file URL. The
    // folder lives for the whole function, so the rows can still load it while scrolling.
    auto picture = [&](const QString& name, QColor colour) {
        QImage image(QSize(320, 240), QImage::Format_RGB32);
        image.fill(colour);
        image.save(dir.filePath(name));
        return QUrl::fromLocalFile(dir.filePath(name)).toString();
    };
    const QList<core::ImMessage> messages = mixedHistory(picture(u"photo.png"_s, QColor(0x5B, 0xA4, 0xC9)),
                                                         picture(u"sticker.png"_s, Qt::yellow));

    QString error;
    auto tables = components::loadTextTablesFromDirectory(benchI18nDir(), &error);
    auto translator = std::make_shared<components::Translator>(u"en-US"_s, tables.value_or(components::TextTables{}));
    components::I18n i18n(translator);
    components::ThemeStore theme(nullptr, [] { return false; });
    messaging::ChatMessageListModel rows(
        [&i18n](const QString& key, const QVariantMap& params) { return i18n.t(key, params); });
    messaging::ChatRowContext context;
    context.participants = bench::chatParticipants();
    context.myParticipantId = u"p-me"_s;
    // Rounded down to a whole minute, so relative times in the rows are computed against a minute
    // boundary.
    context.nowMs = QDateTime::currentMSecsSinceEpoch() / 60'000 * 60'000;
    context.locale = u"en-US"_s;
    // The model is filled once, outside the timed loop. Each iteration shows these same rows, and
    // the model outlives the view that points at it.
    rows.update(messages, {}, context);

    for (auto _ : state) {
        QQuickView view;
        view.engine()->addImportPath(u"qrc:/qt/qml"_s);
        components::provide(*view.engine(), &theme);
        components::provide(*view.engine(), &i18n);
        view.rootContext()->setContextProperty(u"rows"_s, &rows);
        QQmlComponent component(view.engine());
        component.setData(LIST_QML, QUrl(u"qrc:/bench/ChatScroll.qml"_s));
        // Setting data with imports may leave the component loading, and create() would fail if
        // called before loading finishes.
        while (component.isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        auto* list = qobject_cast<QQuickItem*>(component.create(view.rootContext()));
        if (!list) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            state.SkipWithError(component.errorString().toUtf8().constData());
            return;
        }
        list->setParentItem(view.contentItem());
        view.resize(560, 820);
        view.show();
        // Starts at the newest row, so the scroll runs upward from the bottom.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        waitForFrame(view);

        // One screen step up per frame until the top row is reached.
        std::vector<double> frames;
        QElapsedTimer timer;
        // The guard caps the scroll at 200,000 steps in case the list never reports reaching its
        // origin.
        for (int guard = 0; guard < 200'000; ++guard) {
            const double y = list->property("contentY").toDouble();
            // originY need not be zero when rows have varying heights, so the top is read again at
            // every step. Stopping within half a pixel absorbs rounding.
            const double top = list->property("originY").toDouble();
            if (y <= top + 0.5)
                break;
            timer.start();
            // Clamped so the last step lands exactly on the top. For example, at top + 100 the
            // next position is top, not top − 140.
            list->setProperty("contentY", std::max(top, y - 240.0));
            // A frame that never arrives ends the scroll without recording a time.
            if (!waitForFrame(view))
                break;
            frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(frames.begin(), frames.end());
        // Takes the element at floor(p × n), capped at n − 1. With 200 frames, p50 is index 100
        // and p99 is index 198. With a single frame, both are index 0.
        auto pct = [&](double p) {
            return frames.empty()
                       ? 0.0
                       : frames[std::min(frames.size() - 1, std::size_t(p * double(frames.size())))];
        };
        // This is the process's total resident memory after the scroll, not what the scroll added.
        const double rss = vmRssMb();
        std::printf("scrolled %d rows in %zu frames: p50 %.2f ms, p99 %.2f ms, max %.2f ms; VmRSS %.1f MB\n",
                    rows.count(), frames.size(), pct(0.5), pct(0.99), frames.empty() ? 0.0 : frames.back(),
                    rss);
        state.counters["frames"] = double(frames.size());
        state.counters["p99_ms"] = pct(0.99);
        state.counters["p50_ms"] = pct(0.5);
        state.counters["vmrss_mb"] = rss;
        // setParentItem only gives the list a visual parent, so it is deleted here, before the
        // view and its engine go away.
        delete list;
    }
}
BENCHMARK(BM_ScrollMixedChatBottomToTop)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return bench::runOffscreenBenchmarks(argc, argv);
}
