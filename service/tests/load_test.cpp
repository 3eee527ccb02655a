// Load test: signs in N users (pairs of them share an island), opens one WebSocket per user, and has
// every user send its share of M messages over HTTP to its island's group chat. Checks that every push
// arrives exactly once, that no request fails and that sequences are consecutive; prints messages/s.
// Loopback only; bounded by the message count and a time limit; stops by itself.

#include "service_harness.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSet>
#include <QTimer>

#include <cstdio>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using namespace kiwa::service::testing;

namespace {

// Per-user state for the run: the sign-in session, the island's group chat, the user's participant
// there, its own network manager and socket, and its share of the messages. `sent` counts requests
// started, not replies received.
struct User {
    Session session;
    QString groupId;
    QString participantId;
    std::unique_ptr<QNetworkAccessManager> nam;
    std::unique_ptr<WsClient> ws;
    QHash<QString, int> pushes;  // messageId -> times pushed
    int toSend = 0;
    int sent = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption usersOpt(u"users"_s, u"Users (even). Default 50."_s, u"N"_s, u"50"_s);
    const QCommandLineOption messagesOpt(u"messages"_s, u"Messages in total. Default 20000."_s, u"N"_s, u"20000"_s);
    const QCommandLineOption timeoutOpt(u"timeout-s"_s, u"Give up after. Default 300."_s, u"S"_s, u"300"_s);
    parser.addOptions({usersOpt, messagesOpt, timeoutOpt});
    parser.process(app);
    // The user count is rounded down to an even number and is at least 2, because users i and i+1
    // are paired. For example, 7 becomes 6, and 1 becomes 0 and then 2.
    const int userCount = std::max(2, parser.value(usersOpt).toInt() / 2 * 2);
    // There is at least one message per user, so every user has something to send. For example, 50
    // users and 10 messages becomes 50 messages.
    const int messageCount = std::max(userCount, parser.value(messagesOpt).toInt());
    const int timeoutMs = std::max(10, parser.value(timeoutOpt).toInt()) * 1000;
    QElapsedTimer wall;
    wall.start();

    ServiceProcess service({u"--agent-think-ms"_s, u"0"_s, u"--agent-delay-ms"_s, u"0"_s});
    if (!service.ok()) {
        std::fprintf(stderr, "load: the service did not start\n%s\n", qPrintable(service.output()));
        return 1;
    }
    Http http(service.url);
    std::vector<User> users(userCount);
    // Each user number is "137" plus the index zero-padded to 8 digits. For example, i = 5 gives
    // 13700000005.
    for (int i = 0; i < userCount; ++i) users[i].session = signIn(http, u"137%1"_s.arg(i, 8, 10, QLatin1Char('0')));
    for (int i = 0; i < userCount; i += 2) {
        const Island island = pair(http, users[i].session, users[i + 1].session);
        // Keep the agent quiet so every push counted below is a user's message.
        http.put(u"/api/spaces/%1/agent/reply-mode"_s.arg(island.spaceNo), {{u"replyMode"_s, u"MENTION_ONLY"_s}},
                 users[i].session.accessToken);
        // Both members of a pair send to, and expect pushes from, the same group conversation.
        users[i].groupId = users[i + 1].groupId = island.groupId;
    }
    for (int i = 0; i < userCount; ++i) {
        User& u = users[i];
        u.participantId = http.get(u"/api/im/conversations/%1/participants"_s.arg(u.groupId), u.session.accessToken)
                              .obj().value(u"myParticipantId"_s).toString();
        // The total is split evenly, and the remainder goes one each to the first users. For
        // example, 103 messages over 50 users gives users 0–2 three messages each and the rest two
        // each.
        u.toSend = messageCount / userCount + (i < messageCount % userCount ? 1 : 0);
        u.nam = std::make_unique<QNetworkAccessManager>();
        u.ws = std::make_unique<WsClient>(true);
        u.ws->keepFrames = false;
        User* self = &u;
        // Only MESSAGE_ACCEPTED events are counted, keyed by message id. With `keepFrames` off,
        // this callback is where frames are seen. The callback captures a pointer into `users`, so
        // the vector must not be resized after this point.
        u.ws->onFrame = [self](const QJsonObject& frame) {
            const QJsonObject data = frame.value(u"payload"_s).toObject().value(u"data"_s).toObject();
            if (data.value(u"eventType"_s).toString() != u"MESSAGE_ACCEPTED"_s) return;
            ++self->pushes[data.value(u"payload"_s).toObject().value(u"message"_s).toObject().value(u"messageId"_s).toString()];
        };
        // A socket that does not open aborts the whole run with exit code 1 before any message is
        // sent.
        if (!u.ws->openWithToken(service.wsUrl, u.session.accessToken)) {
            std::fprintf(stderr, "load: WebSocket %d did not become ready\n", i);
            return 1;
        }
    }
    std::printf("load: %d users signed in, %d islands, %d WebSockets ready (setup %.1f s)\n", userCount, userCount / 2, userCount,
                wall.elapsed() / 1000.0);

    int errors = 0;
    int responses = 0;
    std::map<QString, std::vector<qint64>> seqsByConversation;
    QHash<QString, QSet<QString>> expected;  // conversation -> message ids
    QElapsedTimer sendClock;
    sendClock.start();
    qint64 sendMs = 0;

    // Each user has exactly one request in flight. `sendNext` posts one message, and that reply's
    // handler calls `sendNext` again, so concurrency equals the user count. Sending stops once
    // `sent` reaches `toSend`.
    std::function<void(User*)> sendNext = [&](User* u) {
        if (u->sent >= u->toSend) return;
        const int n = u->sent++;
        const QJsonObject body{{u"conversationId"_s, u->groupId},
                               {u"senderParticipantId"_s, u->participantId},
                               {u"clientMessageId"_s, u"load-%1-%2"_s.arg(u->session.userNo).arg(n)},
                               {u"messageType"_s, u"TEXT"_s},
                               {u"payloadSchema"_s, u"text.v1"_s},
                               {u"payload"_s, QJsonObject{{u"text"_s, u"load message %1 from %2"_s.arg(n).arg(u->session.userNo)}}}};
        QNetworkRequest req(QUrl(service.url + u"/api/im/messages/send"_s));
        req.setRawHeader("Authorization", "Bearer " + u->session.accessToken.toLatin1());
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        QNetworkReply* reply = u->nam->post(req, QJsonDocument(body).toJson(QJsonDocument::Compact));
        // The reply is the context object, so the handler lives no longer than the reply. A failed
        // reply still advances the user's next send.
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, u, reply] {
            const QJsonObject env = QJsonDocument::fromJson(reply->readAll()).object();
            reply->deleteLater();
            ++responses;
            // Any non-zero code counts as an error. So does a missing code (read as -1) or a body
            // that is not JSON.
            if (env.value(u"code"_s).toInt(-1) != 0) {
                ++errors;
            } else {
                const QJsonObject m = env.value(u"data"_s).toObject();
                seqsByConversation[m.value(u"conversationId"_s).toString()].push_back(m.value(u"conversationSeq"_s).toInteger());
                // Only accepted messages become expected pushes, so a failed send is reported as
                // an error, not as a lost push.
                expected[m.value(u"conversationId"_s).toString()].insert(m.value(u"messageId"_s).toString());
            }
            // The send time is taken when the last response arrives, and messages/s is computed
            // from it.
            if (responses == messageCount) sendMs = sendClock.elapsed();
            sendNext(u);
        });
    };
    for (User& u : users) sendNext(&u);

    // Every member of a group, the sender included, must be pushed every accepted message of that
    // group. This check only compares counts of distinct ids; the exact comparison comes after the
    // wait.
    auto pushesDone = [&] {
        for (const User& u : users)
            if (u.pushes.size() < expected.value(u.groupId).size()) return false;
        return true;
    };
    // `finished` is false if the time limit ran out first.
    const bool finished = waitUntil([&] { return responses == messageCount && pushesDone(); }, timeoutMs);
    const qint64 allMs = sendClock.elapsed();

    int lost = 0, duplicated = 0, unexpected = 0, gaps = 0;
    qint64 pushCount = 0;
    for (const User& u : users) {
        const QSet<QString>& want = expected.value(u.groupId);
        for (auto it = u.pushes.begin(); it != u.pushes.end(); ++it) {
            pushCount += it.value();
            // A message pushed 3 times to one user adds 2 duplicates.
            if (it.value() > 1) duplicated += it.value() - 1;
            if (!want.contains(it.key())) ++unexpected;
        }
        for (const QString& id : want)
            if (!u.pushes.contains(id)) ++lost;
    }
    // After sorting, each neighbour that is not exactly one more than the previous counts as a
    // gap. For example, 4,5,7 gives one gap, and a repeated 5,5 also counts as one.
    for (auto& [conversation, seqs] : seqsByConversation) {
        std::sort(seqs.begin(), seqs.end());
        for (size_t i = 1; i < seqs.size(); ++i)
            if (seqs[i] != seqs[i - 1] + 1) ++gaps;
    }
    // Server re-sends are printed but do not decide PASS or FAIL.
    const Reply stats = http.get(u"/__test/stats"_s);
    std::printf("load: %d messages sent over HTTP in %.2f s: %.0f messages/s (all %lld pushes delivered after %.2f s)\n",
                responses, sendMs / 1000.0, sendMs > 0 ? responses * 1000.0 / sendMs : 0.0, pushCount, allMs / 1000.0);
    std::printf("load: errors %d, lost pushes %d, duplicated pushes %d, unexpected pushes %d, sequence gaps %d, "
                "server re-sends %lld\n",
                errors, lost, duplicated, unexpected, gaps,
                qint64(stats.obj().value(u"framesResent"_s).toDouble()));
    const bool ok = finished && errors == 0 && lost == 0 && duplicated == 0 && unexpected == 0 && gaps == 0 &&
                    responses == messageCount;
    std::printf("%s\n", ok ? "load: PASS" : "load: FAIL");
    for (User& u : users) u.ws->close();
    return ok ? 0 : 1;
}
