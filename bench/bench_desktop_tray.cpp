// The tray preview of a list of 1,000 islands after one push.
//   BM_TrayPayloadAfterPush   the payload rules alone: candidates, sort, the newest five, labels,
//                             the JSON text compared with the last one sent
//   BM_HookAfterPush          the whole desktop hook on a tray desktop, driven by the list store:
//                             snapshot, badge (count and drawn overlay), payload, the increase and
//                             its shell toast through the real command bridge

#include "clock.h"
#include "desktop_message_notifications.h"
#include "desktop_rules.h"
#include "message_sound.h"
#include "messaging/conversations/conversations_store.h"
#include "shell_bridge.h"
#include "shell_command_handlers.h"
#include "toast_store.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

using namespace kiwa::frame;
namespace components = kiwa::components;
using kiwa::messaging::ConversationGroup;
using kiwa::messaging::DirectAiSummary;

namespace {

constexpr int ISLANDS = 1000;
constexpr qint64 NOW_MS = 1'772'600'000'000; // early March 2026

QString iso(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QString translate(const QString& key, const QVariantMap& values) {
    return values.isEmpty() ? key : key + QLatin1Char(' ') + values.value(QStringLiteral("count")).toString();
}

// Island i has i % 7 unread and an "[image]" preview on every fifth index. Its time is 97 s older
// per index, so the initial list runs newest to oldest by index. Even indices get a direct AI
// summary with i % 3 unread, and only multiples of four give it a time.
ConversationGroup island(int i) {
    ConversationGroup g;
    g.spaceNo = QStringLiteral("S%1").arg(100000 + i);
    g.conversationId = QStringLiteral("c0ffee%1-group").arg(i, 6, 10, QLatin1Char('0'));
    g.displayName = QStringLiteral("Island number %1").arg(i);
    g.unreadCount = i % 7;
    g.lastMessagePreview =
        i % 5 == 0 ? QStringLiteral("[image]") : QStringLiteral("see you at the pier at %1").arg(i);
    g.lastMessageAt = iso(NOW_MS - qint64(i) * 97'000);
    if (i % 2 == 0) {
        g.directAi = DirectAiSummary{
            QStringLiteral("c0ffee%1-dm").arg(i, 6, 10, QLatin1Char('0')), i % 3, QStringLiteral("[voice]"),
            i % 4 == 0 ? std::optional<QString>(iso(NOW_MS - qint64(i) * 131'000)) : std::nullopt};
    }
    return g;
}

QList<ConversationGroup> islands() {
    QList<ConversationGroup> entries;
    for (int i = 0; i < ISLANDS; ++i)
        entries.append(island(i));
    return entries;
}

// A card further down receives a message: it becomes the newest and its unread count grows.
void push(QList<ConversationGroup>& entries, int n, qint64& newest) {
    // Only the second half of the list is touched: n = 0 hits index 500, n = 1 index 537 and n =
    // 14 index 518. Since 37 and 500 share no factor, all 500 cards are hit before any repeats.
    // newest grows by a second per push, so the pushed card is always later than every initial
    // time, which is at most NOW_MS.
    ConversationGroup& g = entries[500 + (n * 37) % 500];
    newest += 1000;
    g.lastMessageAt = iso(newest);
    g.lastMessagePreview = QStringLiteral("new message %1").arg(n);
    g.unreadCount += 1;
}

void BM_TrayPayloadAfterPush(benchmark::State& state) {
    QList<ConversationGroup> entries = islands();
    const QString dmTitle = QStringLiteral("Private chat with Dezo");
    const PreviewLocalizer localize = [](const std::optional<QString>& preview) {
        return kiwa::messaging::localizePreview(preview, translate,
                                                QStringLiteral("desktopNotify.newMessage"));
    };
    // Holds the last payload text, so each iteration also pays for the comparison with what was
    // sent before.
    QString lastSent;
    qint64 newest = NOW_MS;
    int n = 0;
    for (auto _ : state) {
        push(entries, n++, newest);
        // The pipeline runs over all 1,000 entries each iteration: preview selection, then labels,
        // then JSON, then compact text.
        const QJsonObject json =
            withTrayLabels(buildTrayPreview(entries, dmTitle, localize), translate).toJson();
        const QString text = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
        if (text != lastSent)
            lastSent = text;
        benchmark::DoNotOptimize(lastSent);
    }
}
BENCHMARK(BM_TrayPayloadAfterPush)->Unit(benchmark::kMicrosecond);

// A sound that does nothing, so the hook's sound step costs nothing and makes no noise.
class SilentSound : public MessageSound {
public:
    void play() override {}
};

void BM_HookAfterPush(benchmark::State& state) {
    kiwa::shell::ShellCommandHandlers handlers(kiwa::shell::ShellFlavour::TrayDesktop, nullptr, {}, {});
    kiwa::shell::ShellBridge bridge(handlers);
    kiwa::core::VirtualClock clock(NOW_MS);
    components::ToastStore toast(clock);
    kiwa::messaging::ConversationsStore store(
        {nullptr, [] { return QStringLiteral("10000001"); }, [] { return NOW_MS; }});
    int badge = 0;
    DesktopNotificationDeps deps;
    deps.host.bridge = &bridge;
    deps.host.trayDesktop = true;
    deps.host.setBadgeCount = [&badge](int count) { badge = count; };
    // Touching the image bits keeps the drawn badge overlay from being optimised away.
    deps.host.setOverlayImage = [](const QImage& image) { benchmark::DoNotOptimize(image.constBits()); };
    deps.host.notificationPermitted = [] { return true; };
    deps.conversations = &store;
    deps.toast = &toast;
    deps.sound = std::make_shared<SilentSound>();
    deps.translate = translate;
    DesktopMessageNotifications hook(std::move(deps));

    QList<ConversationGroup> entries = islands();
    // The list is loaded once before timing, so each timed iteration reacts to one push against an
    // already known list instead of a first load.
    store.applyLoadedGroups(entries);
    qint64 newest = NOW_MS;
    int n = 0;
    for (auto _ : state) {
        push(entries, n++, newest);
        // Each iteration hands the store the whole updated list of 1,000. The hook runs as the
        // store's reaction, which is why the loop never calls it.
        store.applyLoadedGroups(entries);
        benchmark::DoNotOptimize(badge);
    }
}
BENCHMARK(BM_HookAfterPush)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // An existing QT_QPA_PLATFORM value is kept; only an empty one is replaced with offscreen.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv); // the overlay draws text
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
