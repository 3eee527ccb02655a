// A bounded realtime soak on loopback: a real kiwa-service, the real RealtimeManager and
// RealtimeLifecycle in real time, another member posting at a steady rate into two conversations and
// the service dropping the client's socket every few minutes. At the end every posted message must be
// in the client's cache exactly once, in conversation order. Prints a summary with the memory of this
// process and exits non-zero on any loss, duplicate or disorder.
//
//   kiwa_realtime_soak --minutes 30 --drop-every-s 180 --rate 2

#include "analytics.h"
#include "http_client.h"
#include "im/im_api.h"
#include "im/merge_messages.h"
#include "local_service.h"
#include "realtime/realtime_lifecycle.h"
#include "realtime/realtime_manager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTimer>
#include <cstdio>

using namespace kiwa::core;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

struct Options {
    double minutes = 30;
    double dropEverySeconds = 180;
    double ratePerSecond = 2;
    int settleSeconds = 60;
};

// Each line is flushed at once so progress shows while the run is still going, even when stdout is
// a pipe or file and therefore fully buffered.
void say(const QString& line) {
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// "VmHWM" or "VmRSS" of this process, in kB (-1 when unreadable).
qint64 procStatusKb(const char* field) {
    // The file exists only on Linux. Elsewhere the open fails, and every memory figure prints as
    // -1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The message cache as the lifecycle feeds it, counting every delivery of a message (pushes and warm
// syncs both deliver; merging by id must keep one copy).
class SoakCache : public MessageCacheSink {
public:
    // The keys of a `QMap` come out sorted by conversation id.
    QStringList cachedConversationIds() const override { return m_messages.keys(); }
    bool hasConversation(const QString& id) const override { return m_messages.contains(id); }
    bool isOpenOnScreen(const QString&) const override { return false; }
    // Conversations that were never seeded or synced report no synced seq.
    std::optional<double> syncedSeq(const QString& id) const override {
        return m_synced.contains(id) ? std::optional<double>(m_synced.value(id)) : std::nullopt;
    }
    double highestCachedSeq(const QString& id) const override { return maxSeq(m_messages.value(id)); }
    void setSyncedSeq(const QString& id, double seq) override { m_synced.insert(id, seq); }
    // The delivery is counted before merging, so a message delivered twice still shows up in
    // `deliveries` even when the merge keeps only one copy. `operator[]` adds the conversation if
    // it is not yet cached.
    void receiveMessages(const QString& id, const QList<ImMessage>& list) override {
        count(list);
        m_messages[id] = mergeMessages(m_messages.value(id), list);
    }
    void mergeMessage(const ImMessage& m) override {
        // A single push for a conversation that is not cached is dropped and not counted. Only
        // seeded conversations gather pushes this way.
        if (!m_messages.contains(m.conversationId))
            return;
        count({m});
        m_messages[m.conversationId] = mergeMessages(m_messages.value(m.conversationId), {m});
    }
    void removeMessages(const QString& id, const QStringList& ids) override {
        // For an unknown id, `operator[]` inserts an empty list, and from then on
        // `hasConversation` reports the conversation as present.
        m_messages[id].removeIf([&](const ImMessage& m) { return ids.contains(m.messageId); });
    }
    void clearConversation(const QString& id) override { m_messages[id].clear(); }

    // The synced seq starts at the highest seq of the seed page. A message posted after seeding is
    // then above both the synced and the cached high marks.
    void seed(const QString& id, const QList<ImMessage>& latest) {
        m_messages.insert(id, latest);
        m_synced.insert(id, maxSeq(latest));
    }
    QList<ImMessage> messages(const QString& id) const { return m_messages.value(id); }
    // Ids never delivered report 0.
    int deliveries(const QString& messageId) const { return m_deliveries.value(messageId); }

private:
    void count(const QList<ImMessage>& list) {
        for (const ImMessage& m : list)
            ++m_deliveries[m.messageId];
    }

    // Conversation id maps to its merged message list, and the verdict reads this list.
    QMap<QString, QList<ImMessage>> m_messages;
    QMap<QString, double> m_synced;
    // Message id maps to the number of times it was delivered, by batch or by single push.
    QHash<QString, int> m_deliveries;
};

// The conversation list only needs to be there; its refreshes are not part of the verdict.
class ListRefreshes : public ConversationListSink {
public:
    void refreshConversations() override { ++refreshes; }
    int refreshes = 0;
};

// Counts the sync gaps and failures the lifecycle reports, keeping nothing else.
class CountingSink : public AnalyticsSink {
public:
    // `main` reads only "chat_message_sync_gap" and "chat_message_sync_fail" from these counts.
    void deliver(const TrackedEvent& event) override { ++counts[event.name]; }
    QHash<QString, int> counts;
};

// Another member of each conversation, posting through the service's test hook, and the socket drops.
class Peer : public QObject {
public:
    struct Target {
        QString conversationId;
        QString senderParticipantId;
    };

    // `userNo` selects whose sockets `dropSocket` closes. `main` passes the signed-in client's
    // user.
    Peer(QString baseUrl, QList<Target> targets, QString userNo)
        : m_baseUrl(std::move(baseUrl))
        , m_targets(std::move(targets))
        , m_userNo(std::move(userNo)) {}

    void postNext() {
        // Posts go round-robin, chosen by the count before the increment. With two targets, "soak
        // #1" goes to the first, "soak #2" to the second, and so on. `m_targets` must not be
        // empty. `main` returns before this point when no target is found.
        const Target& target = m_targets.at(int(m_sequence % m_targets.size()));
        const QString text = QStringLiteral("soak #%1").arg(++m_sequence);
        // The counter rises before the request goes out, so `idle()` stays false until the reply
        // has been handled.
        ++m_inFlight;
        call("/__test/post-message",
             {{QStringLiteral("conversationId"), target.conversationId},
              {QStringLiteral("as"), target.senderParticipantId},
              {QStringLiteral("text"), text}},
             [this, target](const QJsonObject& envelope) {
                 // The counter drops on every reply, failures included, so the settle wait for
                 // `idle()` ends even when posts fail.
                 --m_inFlight;
                 const QString id = envelope.value(QStringLiteral("data"))
                                        .toObject()
                                        .value(QStringLiteral("messageId"))
                                        .toString();
                 // A failed or unreadable reply parses to an empty object. Its code then defaults
                 // to -1, and it counts as refused.
                 if (envelope.value(QStringLiteral("code")).toInt(-1) != 0 || id.isEmpty()) {
                     ++postFailures;
                     return;
                 }
                 // Only ids the service accepted go into `sent`, so the verdict judges only
                 // messages that really exist. The set also collapses a repeated id.
                 sent[target.conversationId].insert(id);
             });
    }

    void dropSocket() {
        ++m_inFlight;
        call("/__test/drop-ws", {{QStringLiteral("userNo"), m_userNo}}, [this](const QJsonObject& envelope) {
            --m_inFlight;
            // Drops are counted when their reply arrives, so a drop still awaiting its answer is
            // missing from both counts.
            ++dropsRequested;
            // "dropped" is how many sockets the service closed. A value of 0 means the client had
            // none open at that moment.
            if (envelope.value(QStringLiteral("data")).toObject().value(QStringLiteral("dropped")).toInt() >=
                1)
                ++dropsDone;
        });
    }

    bool idle() const { return m_inFlight == 0; }
    int sentCount() const {
        int n = 0;
        for (const QSet<QString>& ids : sent)
            n += int(ids.size());
        return n;
    }

    QHash<QString, QSet<QString>> sent; // conversation id -> message ids the service accepted
    int postFailures = 0;
    int dropsRequested = 0;
    int dropsDone = 0; // drops that closed at least one socket

private:
    // `done` always receives a JSON object. On a transport error or a body that is not JSON, that
    // object is empty.
    void call(const char* path, const QJsonObject& body, std::function<void(const QJsonObject&)> done) {
        QNetworkRequest request(QUrl(m_baseUrl + QLatin1String(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply* reply = m_nam.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        // Because `this` is the connection context, the callback never runs after the `Peer` is
        // gone.
        QObject::connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
            // `deleteLater` defers deletion to the event loop, so the reply can still be read on
            // the next line.
            reply->deleteLater();
            done(QJsonDocument::fromJson(reply->readAll()).object());
        });
    }

    QNetworkAccessManager m_nam; // the other member's own connection, not the client's
    QString m_baseUrl;
    QList<Target> m_targets;
    QString m_userNo;
    // The count of posts ever started. It picks the target and numbers the message text.
    qint64 m_sequence = 0;
    int m_inFlight = 0;
};

// `received` plus `missing` always equals `sent`, because each accepted id adds to exactly one of
// them.
struct Verdict {
    int sent = 0;
    int received = 0; // posted messages present in the cache
    int missing = 0;
    int duplicates = 0;  // extra copies of a message id in the cache
    int disordered = 0;  // neighbours not in strictly ascending conversationSeq
    int redelivered = 0; // deliveries beyond the first (merged away when correct)
};

// Only conversations with at least one accepted post are judged. Duplicates and disorder are
// counted over the whole cached list, seeded messages included. Redeliveries are counted only for
// posted ids.
Verdict judge(const Peer& peer, const SoakCache& cache) {
    Verdict v;
    v.sent = peer.sentCount();
    for (auto it = peer.sent.cbegin(); it != peer.sent.cend(); ++it) {
        const QList<ImMessage> list = cache.messages(it.key());
        QHash<QString, int> copies;
        for (int i = 0; i < list.size(); ++i) {
            ++copies[list[i].messageId];
            // Equal seqs count as disorder too. For example, seqs 4, 5, 5, 7 add one.
            if (i > 0 && !(list[i - 1].conversationSeq < list[i].conversationSeq))
                ++v.disordered;
        }
        for (auto c = copies.cbegin(); c != copies.cend(); ++c)
            v.duplicates += c.value() - 1;
        for (const QString& id : it.value()) {
            if (copies.value(id) == 0)
                ++v.missing;
            else
                ++v.received;
            v.redelivered += std::max(0, cache.deliveries(id) - 1);
        }
    }
    return v;
}

// Computes the same count as `Verdict::received` without the other checks. It feeds the progress
// lines and the settle wait.
int receivedSoFar(const Peer& peer, const SoakCache& cache) {
    int n = 0;
    for (auto it = peer.sent.cbegin(); it != peer.sent.cend(); ++it) {
        QSet<QString> present;
        for (const ImMessage& m : cache.messages(it.key()))
            present.insert(m.messageId);
        for (const QString& id : it.value())
            n += present.contains(id) ? 1 : 0;
    }
    return n;
}

// Conversations of the signed-in user with another human member to post as.
QList<Peer::Target> pickTargets(ImApi& im, int wanted) {
    QList<Peer::Target> targets;
    // `waitFor` runs an event loop until the call completes, so setup stays sequential.
    const Result<QList<ImInboxItem>> inbox = QCoro::waitFor(im.listConversations());
    if (!inbox.ok()) {
        say(QStringLiteral("listConversations failed: ") + inbox.error().toString());
        return targets;
    }
    // Takes at most one target per conversation: the first human member who is not the signed-in
    // user. Conversations whose member list fails to load are skipped. The result may hold fewer
    // than `wanted` targets, or none.
    for (const ImInboxItem& item : *inbox) {
        if (targets.size() >= wanted)
            break;
        const Result<ImParticipantList> people = QCoro::waitFor(im.listParticipants(item.conversationId));
        if (!people.ok())
            continue;
        for (const ImParticipantItem& p : people->participants) {
            if (p.participantType == QLatin1String("USER") && p.participantId != people->myParticipantId) {
                targets.append({item.conversationId, p.participantId});
                break;
            }
        }
    }
    return targets;
}

std::optional<Options> parseOptions(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Realtime soak against a local kiwa-service."));
    parser.addHelpOption();
    const QCommandLineOption minutes(QStringLiteral("minutes"), QStringLiteral("Length of the push phase."),
                                     QStringLiteral("M"), QStringLiteral("30"));
    const QCommandLineOption dropEvery(QStringLiteral("drop-every-s"),
                                       QStringLiteral("Seconds between socket drops."), QStringLiteral("S"),
                                       QStringLiteral("180"));
    const QCommandLineOption rate(QStringLiteral("rate"), QStringLiteral("Messages per second in all."),
                                  QStringLiteral("R"), QStringLiteral("2"));
    const QCommandLineOption settle(QStringLiteral("settle-s"),
                                    QStringLiteral("Longest wait for the last messages after the pushes."),
                                    QStringLiteral("S"), QStringLiteral("60"));
    parser.addOptions({minutes, dropEvery, rate, settle});
    // `process` itself prints help or an unknown-option error and exits the program, so the checks
    // below see only known options.
    parser.process(app);
    Options o;
    bool ok1 = false, ok2 = false, ok3 = false, ok4 = false;
    o.minutes = parser.value(minutes).toDouble(&ok1);
    o.dropEverySeconds = parser.value(dropEvery).toDouble(&ok2);
    o.ratePerSecond = parser.value(rate).toDouble(&ok3);
    o.settleSeconds = parser.value(settle).toInt(&ok4);
    // Text that is not a number fails its ok flag. A rate of at most 50 keeps the post interval at
    // 20 ms or more. `main` exits with 2 on `nullopt`.
    if (!ok1 || !ok2 || !ok3 || !ok4 || o.minutes <= 0 || o.minutes > 240 || o.dropEverySeconds < 1 ||
        o.ratePerSecond <= 0 || o.ratePerSecond > 50 || o.settleSeconds < 1) {
        say(QStringLiteral(
            "bad options: minutes in (0, 240], drop-every-s >= 1, rate in (0, 50], settle-s >= 1"));
        return std::nullopt;
    }
    return o;
}

} // namespace

// The exit code is 2 when setup fails, 1 when the verdict finds a problem, and 0 on a pass.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parseOptions(app);
    if (!options)
        return 2;
    // For example, 30 minutes gives 1,800,000 ms.
    const qint64 pushMs = qint64(options->minutes * 60'000);

    // The access token must outlive the run: this client has no refresh wired in.
    ServiceFixture service(
        {QStringLiteral("--access-ttl-s"), QString::number(pushMs / 1000 + options->settleSeconds + 600)});
    // With 30 minutes and a 60-second settle, the lifetime is 1800 + 60 + 600 = 2460 s.
    if (!service.ok()) {
        say(QStringLiteral("kiwa-service did not start:\n") + service.output());
        return 2;
    }
    const QString token = service.signIn();
    if (token.isEmpty()) {
        say(QStringLiteral("sign-in failed"));
        return 2;
    }

    HttpClientConfig httpConfig;
    const QString base = service.baseUrl();
    httpConfig.baseUrl = [base] { return base; };
    httpConfig.getContext = [token] { return RequestContext{token}; };
    HttpClient http(httpConfig);
    ImApi im(http);

    const QList<Peer::Target> targets = pickTargets(im, 2);
    if (targets.isEmpty()) {
        say(QStringLiteral("no conversation with another member to post in"));
        return 2;
    }
    SoakCache cache;
    // Each conversation is seeded with its latest 30 messages before realtime starts. Pushes then
    // merge into an existing list, and syncs start from that page's highest seq.
    for (const Peer::Target& t : targets) {
        const Result<ImMessagePage> latest =
            QCoro::waitFor(im.fetchMessages(t.conversationId, {.limit = 30}));
        if (!latest.ok()) {
            say(QStringLiteral("initial fetch failed: ") + latest.error().toString());
            return 2;
        }
        cache.seed(t.conversationId, latest->items);
    }

    CountingSink events;
    Analytics analytics;
    analytics.setSink(&events);
    RealtimeManagerConfig managerConfig;
    const QString ws = service.wsUrl();
    managerConfig.client.wsUrl = [ws] { return ws; };
    managerConfig.client.getAccessToken = [token] { return token; };
    managerConfig.analytics = &analytics;
    RealtimeManager manager(managerConfig);
    ListRefreshes list;
    RealtimeLifecycle lifecycle(
        RealtimeLifecycleConfig{&manager, &im, &list, &cache, &analytics, nullptr, true, {}});

    // This counts every change to READY, the first connection included, so the number of
    // reconnects is one less.
    int readies = 0;
    auto unsubscribe = manager.subscribeStatus([&readies](const QString& status) {
        if (status == WS_STATUS_READY)
            ++readies;
    });
    lifecycle.setAuth(QStringLiteral("authed"), service.userNo());
    // The client gets 15 s after sign-in is passed in to reach READY. Until it is ready, nothing
    // is posted.
    if (!spinUntil([&] { return manager.getStatus() == WS_STATUS_READY; }, 15000)) {
        say(QStringLiteral("the realtime connection never became ready"));
        return 2;
    }

    // The peer exists only after the client is ready, so no post can land before the client
    // listens.
    Peer peer(base, targets, service.userNo());
    say(QStringLiteral("soak: %1 min, %2 msg/s over %3 conversations, a drop every %4 s; RSS at start %5 kB")
            .arg(options->minutes)
            .arg(options->ratePerSecond)
            .arg(targets.size())
            .arg(options->dropEverySeconds)
            .arg(procStatusKb("VmRSS")));

    QTimer pushTimer;
    pushTimer.setTimerType(Qt::PreciseTimer);
    // The interval is truncated to whole milliseconds. A rate of 2 gives 500 ms, and a rate of 3
    // gives 333 ms, about 3.003 posts a second.
    pushTimer.setInterval(std::max(1, int(1000.0 / options->ratePerSecond)));
    QObject::connect(&pushTimer, &QTimer::timeout, &peer, [&peer] { peer.postNext(); });
    QTimer dropTimer;
    // The first drop comes only after one full interval, for example 180,000 ms. A run shorter
    // than one interval drops nothing.
    dropTimer.setInterval(int(options->dropEverySeconds * 1000));
    QObject::connect(&dropTimer, &QTimer::timeout, &peer, [&peer] { peer.dropSocket(); });
    QElapsedTimer clock;
    QTimer progress;
    // The progress interval is a sixth of the push phase, kept between 5 and 60 s. Thirty minutes
    // gives 300,000 ms, clamped to 60,000. One minute gives 10,000.
    progress.setInterval(int(std::clamp<qint64>(pushMs / 6, 5000, 60000)));
    QObject::connect(&progress, &QTimer::timeout, &peer, [&] {
        say(QStringLiteral("  t=%1s sent=%2 received=%3 reconnects=%4 drops=%5 rss=%6kB")
                .arg(clock.elapsed() / 1000)
                .arg(peer.sentCount())
                .arg(receivedSoFar(peer, cache))
                .arg(readies - 1)
                .arg(peer.dropsDone)
                .arg(procStatusKb("VmRSS")));
    });
    clock.start();
    pushTimer.start();
    dropTimer.start();
    progress.start();
    // A service that stops mid-run ends the run: nothing after it would say anything about the client.
    spinUntil([&] { return clock.elapsed() >= pushMs || !service.running(); }, int(pushMs + 1000));
    // A value of -1 means the service was still running at the end of the push phase.
    const qint64 serviceStoppedAt = service.running() ? -1 : clock.elapsed() / 1000;
    // Elapsed time is capped so the summary never reports more push time than was asked for.
    const qint64 pushedMs = std::min(pushMs, clock.elapsed());
    // Stopping the timers ends new posts and drops. Requests already sent are still answered
    // during the settle.
    pushTimer.stop();
    dropTimer.stop();
    progress.stop();

    // Settle: the last answers of the hook, then the last pushes or syncs, then a quiet spell in which
    // a late duplicate would still show.
    if (serviceStoppedAt >= 0) {
        say(QStringLiteral("kiwa-service stopped at t=%1s (%2); its last output:")
                .arg(serviceStoppedAt)
                .arg(service.exitDescription()));
        // Prints the last lines of the output. With 100 newlines the split gives 101 parts, and
        // `mid(80)` keeps the last 21 of them, the final one empty when the output ends in a
        // newline.
        say(service.output()
                .split(QLatin1Char('\n'))
                .mid(std::max<qsizetype>(0, service.output().count(QLatin1Char('\n')) - 20))
                .join(QLatin1Char('\n')));
    }
    // Waits up to 20 s for the peer's outstanding replies, so `sent` is final before the cache is
    // compared with it.
    spinUntil([&] { return peer.idle(); }, 20000);
    // This allows a drop sent near the end of the pushes up to the settle time to reconnect. The
    // result decides "not connected at the end".
    const bool connected =
        spinUntil([&] { return manager.getStatus() == WS_STATUS_READY; }, options->settleSeconds * 1000);
    // Returns as soon as each accepted message is cached, or after the settle time.
    spinUntil([&] { return receivedSoFar(peer, cache) == peer.sentCount(); }, options->settleSeconds * 1000);
    // The condition is never true, so this always waits the full 3 s.
    spinUntil([] { return false; }, 3000);

    const Verdict v = judge(peer, cache);
    const int reconnects = readies - 1;
    QStringList problems;
    // A run that posted nothing proves nothing, so it fails.
    if (v.sent == 0)
        problems << QStringLiteral("nothing was sent");
    if (v.missing > 0)
        problems << QStringLiteral("%1 missing").arg(v.missing);
    if (v.duplicates > 0)
        problems << QStringLiteral("%1 duplicates").arg(v.duplicates);
    if (v.disordered > 0)
        problems << QStringLiteral("%1 out of order").arg(v.disordered);
    if (peer.postFailures > 0)
        problems << QStringLiteral("%1 posts refused by the service").arg(peer.postFailures);
    // Each drop that closed a socket must be matched by at least one return to READY. For example,
    // 10 drops and 9 reconnects fail, while extra reconnects pass.
    if (peer.dropsDone > 0 && reconnects < peer.dropsDone)
        problems << QStringLiteral("%1 drops but %2 reconnects").arg(peer.dropsDone).arg(reconnects);
    if (peer.dropsRequested > 0 && peer.dropsDone == 0)
        problems << QStringLiteral("no drop closed a socket");
    if (!connected)
        problems << QStringLiteral("not connected at the end");
    if (serviceStoppedAt >= 0)
        problems << QStringLiteral("kiwa-service stopped at t=%1s (%2)")
                        .arg(serviceStoppedAt)
                        .arg(service.exitDescription());

    say(QStringLiteral("soak summary"));
    say(QStringLiteral("  duration        %1 s of pushes (%2 s in all)")
            .arg(pushedMs / 1000)
            .arg(clock.elapsed() / 1000));
    say(QStringLiteral("  conversations   %1").arg(targets.size()));
    say(QStringLiteral("  sent            %1").arg(v.sent));
    say(QStringLiteral("  received        %1").arg(v.received));
    say(QStringLiteral("  missing         %1").arg(v.missing));
    say(QStringLiteral("  duplicates      %1").arg(v.duplicates));
    say(QStringLiteral("  out of order    %1").arg(v.disordered));
    say(QStringLiteral("  redeliveries    %1 (merged by id)").arg(v.redelivered));
    say(QStringLiteral("  drops           %1 requested, %2 closed a socket")
            .arg(peer.dropsRequested)
            .arg(peer.dropsDone));
    say(QStringLiteral("  reconnects      %1").arg(reconnects));
    say(QStringLiteral("  sync gaps/fails %1/%2")
            .arg(events.counts.value(QStringLiteral("chat_message_sync_gap")))
            .arg(events.counts.value(QStringLiteral("chat_message_sync_fail"))));
    say(QStringLiteral("  memory          VmHWM %1 kB, VmRSS %2 kB")
            .arg(procStatusKb("VmHWM"))
            .arg(procStatusKb("VmRSS")));
    say(problems.isEmpty()
            ? QStringLiteral("RESULT: PASS")
            : QStringLiteral("RESULT: FAIL (") + problems.join(QStringLiteral(", ")) + QLatin1Char(')'));

    // The status callback captures locals by reference, so it is removed first. Signing out then
    // stops the lifecycle before the locals are destroyed.
    unsubscribe();
    lifecycle.setAuth(QStringLiteral("anon"), QString());
    return problems.isEmpty() ? 0 : 1;
}
