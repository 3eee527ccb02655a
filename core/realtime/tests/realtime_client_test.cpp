// The realtime client and manager in virtual time, against a small in-test WebSocket server that
// plays the service's part (including frames the real service never sends).

#include "analytics.h"
#include "counting_list.h"
#include "local_service.h"
#include "realtime/realtime_client.h"
#include "realtime/realtime_lifecycle.h"
#include "realtime/realtime_manager.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>
#include <QWebSocketServer>
#include <gtest/gtest.h>
#include <memory>

using namespace kiwa::core;
using kiwa::testing::spinUntil;

namespace {

// Lets queued socket traffic flow for a moment (used to show that nothing arrives).
void settle(int ms = 100) {
    // The predicate is never true, so this always spins for the full ms and the result is ignored.
    spinUntil([] { return false; }, ms);
}

QString frameText(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The user id is fixed. The interval is included only when given, so nullopt exercises the
// client's default.
QJsonObject readyFrame(std::optional<double> heartbeatMs) {
    QJsonObject data{{QStringLiteral("userId"), QStringLiteral("10000001")}};
    if (heartbeatMs)
        data.insert(QStringLiteral("heartbeatIntervalMs"), *heartbeatMs);
    return {{QStringLiteral("type"), QStringLiteral("ready")},
            {QStringLiteral("payload"), QJsonObject{{QStringLiteral("data"), data}}}};
}

// msgId is optional because the ack test needs one frame without it.
QJsonObject outboxFrame(std::optional<QString> msgId, QJsonObject data) {
    QJsonObject frame{
        {QStringLiteral("type"), QStringLiteral("event")},
        {QStringLiteral("payload"), QJsonObject{{QStringLiteral("event"), QStringLiteral("im.outbox")},
                                                {QStringLiteral("data"), data}}}};
    if (msgId)
        frame.insert(QStringLiteral("msgId"), *msgId);
    return frame;
}

// Shared between the server's connection handlers and the test. closed and closeReason are filled
// in when the socket disconnects.
struct Peer {
    QWebSocket* socket = nullptr;
    QStringList received; // raw texts from the client
    QString offeredProtocols;
    QString query;
    bool closed = false;
    QString closeReason;
    // Each call parses the received texts again. A text that is not a JSON object yields an empty
    // object, which fails the type test.
    QList<QJsonObject> framesOfType(const QString& type) const {
        QList<QJsonObject> out;
        for (const QString& text : received) {
            const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
            if (o.value(QStringLiteral("type")).toString() == type)
                out.append(o);
        }
        return out;
    }
};

class FakeRealtimeServer : public QObject {
public:
    FakeRealtimeServer()
        : m_server(QStringLiteral("test"), QWebSocketServer::NonSecureMode) {
        // Only this subprotocol is accepted. The client offers it together with the bearer entry.
        m_server.setSupportedSubprotocols({QStringLiteral("orin.im.v1")});
        // Port 0 takes any free local port, which url() reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* socket = m_server.nextPendingConnection()) {
                auto peer = std::make_shared<Peer>();
                peer->socket = socket;
                peer->offeredProtocols =
                    QString::fromUtf8(socket->request().rawHeader("Sec-WebSocket-Protocol"));
                peer->query = socket->request().url().query();
                QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                                 [peer](const QString& text) { peer->received.append(text); });
                QObject::connect(socket, &QWebSocket::disconnected, this, [peer, socket] {
                    peer->closed = true;
                    peer->closeReason = socket->closeReason();
                });
                peers.append(peer);
                // Ready is sent as soon as the connection is accepted, unless readyHeartbeat was
                // reset.
                if (readyHeartbeat)
                    socket->sendTextMessage(frameText(readyFrame(*readyHeartbeat)));
            }
        });
    }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/ws").arg(m_server.serverPort()); }
    Peer& last() { return *peers.last(); }
    void send(const QJsonObject& frame) { last().socket->sendTextMessage(frameText(frame)); }

    // Doubly optional. An empty outer value sends no ready at all, an empty inner value sends
    // ready without heartbeatIntervalMs, and a number sends that interval.
    std::optional<std::optional<double>> readyHeartbeat = std::optional<double>(); // ready with no interval
    QList<std::shared_ptr<Peer>> peers;

private:
    QWebSocketServer m_server;
};

class RealtimeClientTest : public ::testing::Test {
protected:
    // The factory counts attempts and opens a plain QWebSocket with the requested subprotocols, so
    // tests can tell how many sockets the client asked for. Deliveries and statuses are recorded
    // in arrival order.
    std::unique_ptr<RealtimeClient> makeClient(QString url) {
        RealtimeClientConfig config;
        config.wsUrl = [url] { return url; };
        config.getAccessToken = [this] { return token; };
        config.clock = &clock;
        auto defaultFactory = [this](const QUrl& u, const QStringList& protocols) {
            ++attempts;
            auto* socket = new QWebSocket();
            QWebSocketHandshakeOptions options;
            options.setSubprotocols(protocols);
            socket->open(u, options);
            return socket;
        };
        config.socketFactory = defaultFactory;
        config.onOutboxEvent = [this](const ImOutboxEvent& e) { delivered.append(e.eventType); };
        config.onStatusChange = [this](const QString& s) { statuses.append(s); };
        return std::make_unique<RealtimeClient>(config);
    }
    bool waitReady(RealtimeClient& c) {
        return spinUntil([&] { return c.getStatus() == WS_STATUS_READY; });
    }

    VirtualClock clock;
    QString token = QStringLiteral("tok-123");
    int attempts = 0;
    QStringList delivered;
    QStringList statuses;
};

struct HeartbeatCase {
    const char* name;
    double intervalMs;
    QList<qint64> pingAtMs; // virtual times with one more ping each
    qint64 stillReadyAtMs;  // a liveness check that must not drop
    qint64 droppedAtMs;     // the first check past the timeout
};

class HeartbeatTest : public RealtimeClientTest, public ::testing::WithParamInterface<HeartbeatCase> {};

TEST_P(HeartbeatTest, PingsAtTheIntervalAndDropsASilentSocketAfterTheLivenessTimeout) {
    // The client is expected to connect with clientType=desktop and to offer the subprotocol plus
    // the bearer token.
    const HeartbeatCase c = GetParam();
    FakeRealtimeServer server;
    server.readyHeartbeat = c.intervalMs;
    auto client = makeClient(server.url());
    client->connect();
    ASSERT_TRUE(waitReady(*client));
    EXPECT_EQ(server.last().query, QStringLiteral("clientType=desktop"));
    EXPECT_EQ(server.last().offeredProtocols, QStringLiteral("orin.im.v1, bearer.tok-123"));

    qint64 at = 0;
    int expectedPings = 0;
    for (qint64 pingAt : c.pingAtMs) {
        // Time is moved to 1 ms before each expected ping to check that no new ping has arrived.
        // One more ms must then produce it.
        clock.advance(pingAt - at - 1);
        at = pingAt - 1;
        settle(30);
        EXPECT_EQ(server.last().framesOfType(QStringLiteral("ping")).size(), expectedPings)
            << "before " << pingAt;
        clock.advance(1);
        at = pingAt;
        ++expectedPings;
        ASSERT_TRUE(spinUntil([&] {
            return server.last().framesOfType(QStringLiteral("ping")).size() == expectedPings;
        })) << "ping at "
            << pingAt;
    }
    const QList<QJsonObject> pings = server.last().framesOfType(QStringLiteral("ping"));
    for (int i = 0; i < pings.size(); ++i) {
        const QJsonObject data =
            pings[i].value(QStringLiteral("payload")).toObject().value(QStringLiteral("data")).toObject();
        // Pings carry a 1-based sequence as a string, the foreground state and a client frame id
        // with the web- prefix.
        EXPECT_EQ(data.value(QStringLiteral("sequence")).toString(), QString::number(i + 1));
        EXPECT_EQ(data.value(QStringLiteral("appState")).toString(), QStringLiteral("fg"));
        EXPECT_TRUE(pings[i].value(QStringLiteral("msgId")).toString().startsWith(QStringLiteral("web-")));
    }
    // The first frame the client sends serialises with version 1 as its first key.
    EXPECT_TRUE(server.last().received.first().startsWith(QStringLiteral("{\"version\":1,")));

    // The liveness check must still pass at stillReadyAtMs and must have dropped the socket by
    // droppedAtMs. The drop moves the client to connecting, closes the first socket with "client
    // discarded" and arms a 1 s reconnect.
    clock.advance(c.stillReadyAtMs - at);
    EXPECT_EQ(client->getStatus(), WS_STATUS_READY);
    clock.advance(c.droppedAtMs - c.stillReadyAtMs);
    EXPECT_EQ(client->getStatus(), WS_STATUS_CONNECTING);
    ASSERT_TRUE(spinUntil([&] { return server.peers.first()->closed; }));
    EXPECT_EQ(server.peers.first()->closeReason, QStringLiteral("client discarded"));
    EXPECT_EQ(clock.nextDueAt() - clock.now(), 1000) << "reconnect after the first back-off step";
}

// One case per interval rule. A negative interval behaves like the 25 s default, with pings at 25
// s and 50 s.
INSTANTIATE_TEST_SUITE_P(
    Intervals, HeartbeatTest,
    ::testing::Values(HeartbeatCase{"Every40sTimeout85s", 40000, {40000, 80000}, 80000, 90000},
                      HeartbeatCase{"Every20sFloor55s", 20000, {20000, 40000}, 50000, 60000}, // not 45 s
                      HeartbeatCase{"NegativeIntervalMeansDefault25s", -5, {25000, 50000}, 50000, 60000}),
    [](const ::testing::TestParamInfo<HeartbeatCase>& info) { return std::string(info.param.name); });

TEST_F(RealtimeClientTest, OutboxFramesAreAckedBeforeValidationAndDeliveredOnlyWhenValid) {
    FakeRealtimeServer server;
    auto client = makeClient(server.url());
    client->connect();
    ASSERT_TRUE(waitReady(*client));
    // The first frame has no msgId and gets no ack. The second is acked but fails validation. The
    // third is acked and delivered. The last is not an envelope, so it is neither acked nor
    // delivered.
    const QJsonObject valid{{QStringLiteral("eventType"), QStringLiteral("MESSAGE_ACCEPTED")}};
    const QJsonObject invalid{{QStringLiteral("eventVersion"), 1}}; // no eventType
    server.send(outboxFrame(std::nullopt, valid));
    server.send(outboxFrame(QStringLiteral("srv-2"), invalid));
    server.send(outboxFrame(QStringLiteral("srv-3"), QJsonObject{{QStringLiteral("eventType"),
                                                                  QStringLiteral("CONVERSATION_CREATED")}}));
    server.send({{QStringLiteral("nonsense"), true}});
    // Waiting for exactly two acks and then settling shows that no third ack follows.
    ASSERT_TRUE(spinUntil([&] { return server.last().framesOfType(QStringLiteral("ack")).size() == 2; }));
    settle();
    EXPECT_EQ(delivered,
              (QStringList{QStringLiteral("MESSAGE_ACCEPTED"), QStringLiteral("CONVERSATION_CREATED")}));
    const QList<QJsonObject> acks = server.last().framesOfType(QStringLiteral("ack"));
    ASSERT_EQ(acks.size(), 2);
    const auto ackedId = [](const QJsonObject& ack) {
        return ack.value(QStringLiteral("payload"))
            .toObject()
            .value(QStringLiteral("data"))
            .toObject()
            .value(QStringLiteral("messageId"))
            .toString();
    };
    EXPECT_EQ(ackedId(acks[0]), QStringLiteral("srv-2"));
    EXPECT_EQ(ackedId(acks[1]), QStringLiteral("srv-3"));
    // Each ack has its own client frame id, separate from the server id it acknowledges.
    EXPECT_NE(acks[0].value(QStringLiteral("msgId")), acks[1].value(QStringLiteral("msgId")));
}

TEST_F(RealtimeClientTest, BackOffDoublesToThirtySecondsAndResetsAfterReady) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 deadPort = probe.serverPort();
    // A port taken from a closed listener refuses connections at once, so each attempt fails
    // quickly.
    probe.close(); // nothing listens there now: every attempt is refused
    QString url = QStringLiteral("ws://127.0.0.1:%1/ws").arg(deadPort);
    RealtimeClientConfig config;
    config.wsUrl = [&url] { return url; };
    config.getAccessToken = [this] { return token; };
    config.clock = &clock;
    config.onStatusChange = [this](const QString& s) { statuses.append(s); };
    RealtimeClient client(config);

    client.connect();
    QList<qint64> waits;
    // Each failure leaves exactly one pending timer. Its delay doubles from 1 s and stays capped
    // at 30 s.
    for (int attempt = 0; attempt < 7; ++attempt) {
        ASSERT_TRUE(spinUntil([&] { return clock.pendingTimers() == 1; })) << "attempt " << attempt;
        EXPECT_EQ(client.getStatus(), WS_STATUS_CONNECTING);
        waits.append(clock.nextDueAt() - clock.now());
        clock.advance(waits.last());
    }
    EXPECT_EQ(waits, (QList<qint64>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));

    // The next attempt reaches a server that says "ready" and then goes away: back to 1 s.
    FakeRealtimeServer server;
    // The factory-free config captured url by reference, so the next attempt reaches the new
    // server.
    url = server.url();
    ASSERT_TRUE(spinUntil([&] { return clock.pendingTimers() == 1; }));
    clock.advance(clock.nextDueAt() - clock.now());
    ASSERT_TRUE(spinUntil([&] { return client.getStatus() == WS_STATUS_READY; }));
    server.last().socket->close();
    // A close from the server after ready reconnects with the back-off reset to 1 s.
    ASSERT_TRUE(spinUntil([&] { return client.getStatus() == WS_STATUS_CONNECTING; }));
    EXPECT_EQ(clock.pendingTimers(), 1);
    EXPECT_EQ(clock.nextDueAt() - clock.now(), 1000);
}

TEST_F(RealtimeClientTest, ConnectWhileConnectingDoesNothingAndForceReplacesTheSocket) {
    FakeRealtimeServer server;
    // Without ready the client stays connecting, and a second plain connect opens nothing.
    server.readyHeartbeat.reset(); // no ready until the test sends it
    auto client = makeClient(server.url());
    client->connect();
    ASSERT_TRUE(spinUntil([&] { return server.peers.size() == 1; }));
    client->connect();
    settle();
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(server.peers.size(), 1);

    server.send(readyFrame(std::nullopt));
    ASSERT_TRUE(waitReady(*client));
    client->connect();
    EXPECT_EQ(attempts, 1) << "ready: a plain connect does nothing";
    // A forced connect while ready opens a second socket and closes the first with "client
    // discarded".
    client->connect(true);
    EXPECT_EQ(attempts, 2);
    ASSERT_TRUE(spinUntil([&] { return server.peers.first()->closed && server.peers.size() == 2; }));
    EXPECT_EQ(server.peers.first()->closeReason, QStringLiteral("client discarded"));
    settle();
    EXPECT_EQ(client->getStatus(), WS_STATUS_CONNECTING) << "the dropped socket's close is ignored";
    EXPECT_EQ(clock.pendingTimers(), 0) << "and schedules no reconnect";

    // close() uses the "client closed" reason, ends in closed and leaves no timers.
    client->close();
    ASSERT_TRUE(spinUntil([&] { return server.peers.last()->closed; }));
    EXPECT_EQ(server.peers.last()->closeReason, QStringLiteral("client closed"));
    EXPECT_EQ(client->getStatus(), WS_STATUS_CLOSED);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(RealtimeClientTest, WithoutATokenTheClientClosesAndNeverRetries) {
    // With an empty token, connect goes straight to closed without calling the factory. It
    // schedules no retry, even two minutes later.
    token.clear();
    auto client = makeClient(QStringLiteral("ws://127.0.0.1:9/ws"));
    client->connect();
    EXPECT_EQ(client->getStatus(), WS_STATUS_CLOSED);
    EXPECT_EQ(attempts, 0);
    clock.advance(120000);
    EXPECT_EQ(attempts, 0);
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_EQ(statuses, QStringList{QStringLiteral("closed")});
}

TEST(RealtimeHelpers, UrlFrameIdAndDelays) {
    // clientType is appended with ? or &, depending on whether a query exists.
    EXPECT_EQ(wsConnectionUrl(QStringLiteral("wss://h/ws"), QStringLiteral("desktop")).toString(),
              QStringLiteral("wss://h/ws?clientType=desktop"));
    EXPECT_EQ(wsConnectionUrl(QStringLiteral("wss://h/ws?a=1"), QStringLiteral("web")).toString(),
              QStringLiteral("wss://h/ws?a=1&clientType=web"));
    // Frame ids have four dash-separated parts: web, the time in base 36, a counter that grows by
    // one per call, and a part of at most 8 characters.
    const QString a = newWsFrameId(1700000000000);
    const QString b = newWsFrameId(1700000000000);
    const QStringList pa = a.split(QLatin1Char('-'));
    const QStringList pb = b.split(QLatin1Char('-'));
    ASSERT_EQ(pa.size(), 4);
    EXPECT_EQ(pa[0], QStringLiteral("web"));
    EXPECT_EQ(pa[1], QString::number(1700000000000LL, 36));
    EXPECT_EQ(pb[2].toULongLong(), pa[2].toULongLong() + 1);
    EXPECT_LE(pa[3].size(), 8);
    EXPECT_EQ(wsLivenessTimeoutMs(40000), 85000);
    EXPECT_EQ(wsLivenessTimeoutMs(20000), 55000);
}

TEST(RealtimeManagerTest, ResyncBurstGivesOneImmediateAndOneTrailing) {
    VirtualClock clock;
    RealtimeManagerConfig config;
    config.client.clock = &clock;
    RealtimeManager manager(config);
    int resyncs = 0;
    auto unsubscribe = manager.subscribeResync([&] { ++resyncs; });
    // Requests come at 0, 300 and 600 ms. The first fires at once. The other two share one
    // trailing fire at 3000 ms, which is 2399+1 ms after the third request.
    manager.requestResync();
    clock.advance(300);
    manager.requestResync();
    clock.advance(300);
    manager.requestResync();
    EXPECT_EQ(resyncs, 1);
    clock.advance(2399);
    EXPECT_EQ(resyncs, 1);
    clock.advance(1);
    EXPECT_EQ(resyncs, 2) << "trailing resync 3 s after the first";
    clock.advance(10000);
    EXPECT_EQ(resyncs, 2);
    // By 13000 ms, 10000 ms have passed since the last fire, so the request fires at once. After
    // unsubscribe, the trailing fire has no listener left to count.
    manager.requestResync();
    EXPECT_EQ(resyncs, 3) << "3 s have passed: immediate again";
    unsubscribe();
    manager.requestResync();
    clock.advance(5000);
    EXPECT_EQ(resyncs, 3);
}

TEST(RealtimeManagerTest, StatusChangesAreReportedAndCloseCancelsAPendingResync) {
    VirtualClock clock;
    Analytics analytics(clock);
    RecordingAnalyticsSink sink;
    analytics.setSink(&sink);
    RealtimeManagerConfig config;
    config.client.clock = &clock;
    config.client.wsUrl = [] { return QStringLiteral("ws://127.0.0.1:9/ws"); };
    config.client.getAccessToken = [] { return QString(); };
    config.analytics = &analytics;
    RealtimeManager manager(config);
    EXPECT_EQ(manager.getStatus(), QStringLiteral("idle"));
    QStringList statuses;
    int resyncs = 0;
    auto s1 = manager.subscribeStatus([&](const QString& s) { statuses.append(s); });
    auto s2 = manager.subscribeResync([&] { ++resyncs; });

    // The empty token makes the client close at once. That gives one status event, tracked with
    // prev_status idle.
    manager.connect(); // no token
    EXPECT_EQ(manager.getStatus(), QStringLiteral("closed"));
    const QList<TrackedEvent> events = sink.named(QStringLiteral("chat_ws_status_change"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].props.value(QStringLiteral("ws_status")).toString(), QStringLiteral("closed"));
    EXPECT_EQ(events[0].props.value(QStringLiteral("prev_status")).toString(), QStringLiteral("idle"));

    // The first request fires and the second arms a trailing resync. close() cancels that resync,
    // so 5 s later the count is still 1.
    manager.requestResync();
    manager.requestResync(); // trailing one pending
    manager.close();
    clock.advance(5000);
    EXPECT_EQ(resyncs, 1);
    // The first "closed" comes from the client, the second from close().
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("closed"), QStringLiteral("closed")}));
    EXPECT_EQ(manager.client(), nullptr);
}

using kiwa::core::testing::CountingList;

// The lifecycle's window, network and fallback rules over a manager on the in-test server.
class RealtimeLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        RealtimeManagerConfig config;
        const QString url = server.url();
        config.client.wsUrl = [url] { return url; };
        config.client.getAccessToken = [] { return QStringLiteral("tok"); };
        config.client.clock = &clock;
        // Set so the hidden-window test can watch a silent socket being dropped while in
        // background.
        config.client.livenessInBackground = true;
        manager = std::make_unique<RealtimeManager>(config);
        resyncUnsubscribe = manager->subscribeResync([this] { ++resyncs; });
    }
    void TearDown() override { resyncUnsubscribe(); }
    // No cache, API or analytics is given, so warm sync is off and recovery is triggered only by
    // calling onNetworkRecovered.
    std::unique_ptr<RealtimeLifecycle> makeLifecycle(bool desktop) {
        RealtimeLifecycleConfig config;
        config.manager = manager.get();
        config.conversations = &list;
        config.clock = &clock;
        config.isDesktopShell = desktop;
        return std::make_unique<RealtimeLifecycle>(config);
    }
    bool ready() {
        return spinUntil([&] { return manager->getStatus() == WS_STATUS_READY; });
    }

    VirtualClock clock;
    FakeRealtimeServer server;
    CountingList list;
    std::unique_ptr<RealtimeManager> manager;
    std::function<void()> resyncUnsubscribe;
    int resyncs = 0;
};

TEST_F(RealtimeLifecycleTest, DesktopKeepsTheConnectionWhenHiddenAndRenewsItWhenShown) {
    auto lifecycle = makeLifecycle(true);
    lifecycle->setAuth(QStringLiteral("authed"), QStringLiteral("u1"));
    ASSERT_TRUE(ready());
    // The only resync so far is the one requested when the status became ready.
    EXPECT_EQ(resyncs, 1) << "ready asks for a resync";
    lifecycle->setWindowState(QStringLiteral("background"));
    ASSERT_TRUE(spinUntil([&] { return server.last().framesOfType(QStringLiteral("ping")).size() == 1; }));
    EXPECT_EQ(server.last()
                  .framesOfType(QStringLiteral("ping"))
                  .first()
                  .value(QStringLiteral("payload"))
                  .toObject()
                  .value(QStringLiteral("data"))
                  .toObject()
                  .value(QStringLiteral("appState"))
                  .toString(),
              QStringLiteral("bg"));
    settle();
    EXPECT_EQ(server.peers.size(), 1);
    EXPECT_FALSE(server.last().closed) << "a hidden desktop window keeps its socket";
    // ... and its liveness check: a silent server is dropped after the floor.
    clock.advance(60000);
    EXPECT_EQ(manager->getStatus(), WS_STATUS_CONNECTING);
    clock.advance(1000);
    ASSERT_TRUE(ready());

    // Five more seconds puts the last resync more than 3 s back. Activation then forces a third
    // socket, closes the second with "client discarded" and resyncs at once.
    clock.advance(5000);
    const int before = resyncs;
    lifecycle->setWindowState(QStringLiteral("active"));
    ASSERT_TRUE(spinUntil([&] { return server.peers.size() == 3 && server.peers[1]->closed; }));
    EXPECT_EQ(server.peers[1]->closeReason, QStringLiteral("client discarded"));
    EXPECT_EQ(resyncs, before + 1);
}

TEST_F(RealtimeLifecycleTest, OutsideTheShellHidingCloses) {
    auto lifecycle = makeLifecycle(false);
    lifecycle->setAuth(QStringLiteral("authed"), QStringLiteral("u1"));
    ASSERT_TRUE(ready());
    lifecycle->setWindowState(QStringLiteral("background"));
    // Outside the shell, background closes through the manager. The status is closed at once, and
    // the server sees "client closed".
    EXPECT_EQ(manager->getStatus(), WS_STATUS_CLOSED);
    ASSERT_TRUE(spinUntil([&] { return server.last().closed; }));
    EXPECT_EQ(server.last().closeReason, QStringLiteral("client closed"));
}

TEST_F(RealtimeLifecycleTest, NetworkRecoveryResyncsAndReconnectsAtMostOncePer3s) {
    auto lifecycle = makeLifecycle(true);
    // Before sign-in a recovery does nothing, and the status stays idle.
    lifecycle->onNetworkRecovered(); // not signed in: nothing
    EXPECT_EQ(manager->getStatus(), QStringLiteral("idle"));
    lifecycle->setAuth(QStringLiteral("authed"), QStringLiteral("u1"));
    ASSERT_TRUE(ready());
    clock.advance(3000);
    // The first recovery has no earlier reconnect to compare against, so it forces a second
    // socket. One second later, the next recovery only resyncs.
    lifecycle->onNetworkRecovered();
    ASSERT_TRUE(spinUntil([&] { return server.peers.size() == 2; }));
    clock.advance(1000);
    lifecycle->onNetworkRecovered();
    settle();
    EXPECT_EQ(server.peers.size(), 2) << "a second recovery within 3 s only resyncs";
}

TEST_F(RealtimeLifecycleTest, FallbackRefreshesTheListEvery15sWhileNotReady) {
    server.readyHeartbeat.reset(); // the socket opens but never becomes ready
    auto lifecycle = makeLifecycle(true);
    lifecycle->setAuth(QStringLiteral("authed"), QStringLiteral("u1"));
    ASSERT_TRUE(spinUntil([&] { return server.peers.size() == 1; }));
    // Without ready, the fallback tick at 15 s leads to a refresh 800 ms later, and then one every
    // 15 s.
    clock.advance(15000);
    EXPECT_EQ(list.refreshes, 0) << "debounced";
    clock.advance(800);
    EXPECT_EQ(list.refreshes, 1);
    clock.advance(15000);
    EXPECT_EQ(list.refreshes, 2);
    server.send(readyFrame(std::nullopt));
    ASSERT_TRUE(ready());
    // The ready resync gives one debounced refresh. The fallback tick at 45 s finds the socket
    // ready and adds none.
    clock.advance(15800); // past the next 15 s tick, now while ready
    EXPECT_EQ(list.refreshes, 3) << "only the refresh of the ready resync, none from the fallback";
    // Signing out stops the fallback, so a minute later no further refresh has happened.
    lifecycle->setAuth(QStringLiteral("anon"), QString());
    clock.advance(60000);
    EXPECT_EQ(list.refreshes, 3);
}

} // namespace
