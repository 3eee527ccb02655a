// Opening a group chat whose message cache already holds 10,000 messages, up to its first frame
// offscreen: the screen's QML built, the session's warm open (the cached window shown without waiting
// for the network), the row model filled, the list placed on its newest row and the frame drawn.
// The service is unreachable on purpose: a warm open must not wait for it.
//   BM_OpenCachedChatToFirstFrame   wall time per open (printed per iteration as ms_to_first_frame)
//   BM_RowsFirstFill                the row model filled from empty with the 10,000 messages
//   BM_RowsOnePush                  one new message on top of them (the diff and its one insert)

#include "bench_chat_support.h"
#include "qml_instances.h"
#include "clock.h"
#include "http_client.h"
#include "i18n.h"
#include "im/im_api.h"
#include "kv_store.h"
#include "messaging/chat/chat_environment.h"
#include "messaging/chat/chat_message_list_model.h"
#include "messaging/chat/chat_screen.h"
#include "messaging/cache/message_cache_store.h"
#include "theme_store.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

// The interface texts' folder (a generated source).
QString benchI18nDir();

using namespace kiwa;
using namespace Qt::StringLiterals;

namespace {

constexpr int MESSAGES = 10'000;
const QString CONVERSATION = u"c0ffee-bench-group"_s;

QList<core::ImMessage> history() {
    QList<core::ImMessage> out;
    out.reserve(MESSAGES);
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(MESSAGES) * 45'000;
    const char* senders[] = {"p-me", "p-juno", "p-ai"};
    for (int i = 1; i <= MESSAGES; ++i) {
        core::ImMessage m;
        m.messageId = u"m%1"_s.arg(i);
        m.conversationId = CONVERSATION;
        m.conversationSeq = i;
        m.senderParticipantId = QLatin1String(senders[i % 3]);
        m.messageType = u"TEXT"_s;
        m.displayStatus = u"NORMAL"_s;
        m.displayPayload = QJsonObject{{u"text"_s, u"message number %1 about the tide pools"_s.arg(i)}};
        m.displayTextPreview = u"message number %1"_s.arg(i);
        m.serverReceivedAt =
            QDateTime::fromMSecsSinceEpoch(start + qint64(i) * 45'000, Qt::UTC).toString(Qt::ISODateWithMs);
        out.append(m);
    }
    return out;
}

struct World {
    World() {
        QString error;
        auto tables = components::loadTextTablesFromDirectory(benchI18nDir(), &error);
        translator = std::make_shared<components::Translator>(u"en-US"_s, tables.value_or(components::TextTables{}));
        i18n = std::make_unique<components::I18n>(translator);
        theme = std::make_unique<components::ThemeStore>(nullptr, [] { return false; });
        core::HttpClientConfig config;
        config.baseUrl = [] { return u"http://127.0.0.1:9"_s; }; // nothing listens there
        http = std::make_unique<core::HttpClient>(config);
        api = std::make_unique<core::ImApi>(*http);
        kv = std::make_unique<core::KvStore>(dir.filePath(u"kv.sqlite"_s));
        messaging::ChatEnvironmentDeps deps;
        deps.api = api.get();
        deps.storage = kv.get();
        deps.clock = &core::Clock::system();
        deps.cacheFolder = dir.filePath(u"cache"_s);
        deps.dataFolder = dir.filePath(u"data"_s);
        environment = std::make_unique<messaging::ChatEnvironment>(deps);
        environment->cache().seed(CONVERSATION, history(), true);
        environment->cache().seedParticipants(CONVERSATION, {bench::chatParticipants(), u"p-me"_s});
    }

    QTemporaryDir dir;
    std::shared_ptr<components::Translator> translator;
    std::unique_ptr<components::I18n> i18n;
    std::unique_ptr<components::ThemeStore> theme;
    std::unique_ptr<core::HttpClient> http;
    std::unique_ptr<core::ImApi> api;
    std::unique_ptr<core::KvStore> kv;
    std::unique_ptr<messaging::ChatEnvironment> environment;
};

// Builds the screen, opens the conversation and waits for the first frame; returns the ms it took and
// the number of rows the screen holds.
std::pair<double, int> openToFirstFrame(World& world) {
    QElapsedTimer timer;
    timer.start();
    QQuickView view;
    view.engine()->addImportPath(u"qrc:/qt/qml"_s);
    components::provide(*view.engine(), world.theme.get());
    components::provide(*view.engine(), world.i18n.get());
    components::provide(*view.engine(), world.environment.get());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(560, 820);
    view.setSource(QUrl(u"qrc:/qt/qml/Kiwa/Messaging/GroupChatScreen.qml"_s));
    QQuickItem* root = view.rootObject();
    if (!root)
        return {-1, 0};
    root->setProperty("routeParams", QVariantMap{{u"conversationId"_s, CONVERSATION}});
    QEventLoop loop;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
    view.show();
    loop.exec();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    auto* controller = qobject_cast<messaging::ChatScreen*>(root->property("controller").value<QObject*>());
    return {ms, controller ? controller->messages()->count() : 0};
}

void BM_OpenCachedChatToFirstFrame(benchmark::State& state) {
    World world;
    double total = 0;
    int rows = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto [ms, count] = openToFirstFrame(world);
        total += ms;
        rows = count;
        ++runs;
        std::printf("open to first frame: %.1f ms (%d rows)\n", ms, count);
    }
    state.counters["ms_to_first_frame"] = runs ? total / runs : 0;
    state.counters["rows"] = rows;
}
BENCHMARK(BM_OpenCachedChatToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

messaging::ChatRowContext rowContext() {
    messaging::ChatRowContext context;
    context.participants = bench::chatParticipants();
    context.myParticipantId = u"p-me"_s;
    context.nowMs = QDateTime::currentMSecsSinceEpoch() / 60'000 * 60'000;
    context.locale = u"en-US"_s;
    return context;
}

QString translate(const QString& key, const QVariantMap&) {
    return key;
}

void BM_RowsFirstFill(benchmark::State& state) {
    const QList<core::ImMessage> messages = history();
    const messaging::ChatRowContext context = rowContext();
    for (auto _ : state) {
        messaging::ChatMessageListModel model(translate);
        model.update(messages, {}, context);
        benchmark::DoNotOptimize(model.count());
    }
}
BENCHMARK(BM_RowsFirstFill)->Unit(benchmark::kMillisecond);

void BM_RowsOnePush(benchmark::State& state) {
    QList<core::ImMessage> messages = history();
    const messaging::ChatRowContext context = rowContext();
    messaging::ChatMessageListModel model(translate);
    model.update(messages, {}, context);
    core::ImMessage next = messages.last();
    for (auto _ : state) {
        next.conversationSeq += 1;
        next.messageId = u"m%1"_s.arg(next.conversationSeq);
        messages.append(next);
        model.update(messages, {}, context);
        benchmark::DoNotOptimize(model.count());
    }
}
BENCHMARK(BM_RowsOnePush)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runOffscreenBenchmarks(argc, argv);
}
