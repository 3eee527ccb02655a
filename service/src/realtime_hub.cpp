/*
 * Runs the WebSocket side of the service. handleUpgrade checks an HTTP upgrade request and stores
 * the authenticated user under the socket's address and port. It then passes the socket to an
 * internal QWebSocketServer, and onNewConnection matches the server's newConnection back to that
 * stored entry. Each accepted socket gets a Connection holding its user, client type, last
 * activity time and the frames still awaiting acknowledgement. publishOutbox sends frames that
 * must be acked: sendFrame queues them, and tick resends them, gives them up, and closes
 * connections that stay idle too long. Opening or closing a connection publishes the user's
 * presence to that user's own connections.
 */
#include "realtime_hub.h"

#include "clock.h"
#include "common.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QWebSocket>

namespace kiwa::service {

namespace {
const QString kSubprotocol = u"orin.im.v1"_s;
const QString kBearerPrefix = u"bearer."_s;

// Returns milliseconds since the first call, from a static timer started on that call. Idle and
// resend timing use it, while clock_ only stamps the "ts" fields sent to clients.
qint64 monotonicMs() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

// The HTTP-side socket and the QWebSocket made from it report the same peer address and port, so
// this "address|port" text links the two views of one TCP connection.
QString peerKey(const QHostAddress& address, quint16 port) {
    return address.toString() + u'|' + QString::number(port);
}
}  // namespace

RealtimeHub::RealtimeHub(const Clock& clock, RealtimeConfig config, Authenticator authenticate, QObject* parent)
    : QObject(parent),
      clock_(clock),
      config_(config),
      authenticate_(std::move(authenticate)),
      server_(u"kiwa-service"_s, QWebSocketServer::NonSecureMode) {
    server_.setSupportedSubprotocols({kSubprotocol});
    // The server drops handshakes not finished within 10 s. tick runs every 250 ms, which bounds
    // how late a resend or an idle close can come.
    server_.setHandshakeTimeout(10000);
    connect(&server_, &QWebSocketServer::newConnection, this, &RealtimeHub::onNewConnection);
    tick_.setInterval(250);
    connect(&tick_, &QTimer::timeout, this, &RealtimeHub::tick);
    tick_.start();
}

RealtimeHub::~RealtimeHub() {
    // Each socket is first disconnected from this hub, so its disconnected signal cannot reach
    // onClosed with a Connection already deleted here.
    for (Connection* c : std::as_const(connections_)) {
        c->socket->disconnect(this);
        c->socket->abort();
        c->socket->deleteLater();
        delete c;
    }
    connections_.clear();
}

std::optional<HttpResponse> RealtimeHub::handleUpgrade(QTcpSocket* socket, const HttpRequest& request) {
    auto refuse = [](int status, const QString& message) {
        HttpResponse r = envelopeResponse(status, status, message, QJsonValue::Null);
        r.close = true;
        return std::optional<HttpResponse>(r);
    };
    // Checks run in a fixed order and the first failure answers: method (405), upgrade headers
    // (426), subprotocol (400), token present (401), token accepted (401).
    if (request.method != "GET") return refuse(405, u"WebSocket upgrades use GET"_s);
    if (!request.header("upgrade").toLower().contains("websocket") || request.header("sec-websocket-key").isEmpty())
        return refuse(426, u"/ws expects a WebSocket upgrade"_s);
    bool offersSubprotocol = false;
    QString token;
    // The offered protocols are comma separated. "orin.im.v1" must be among them, and the token is
    // the rest of an entry starting "bearer."; if several such entries appear, the last one wins.
    for (const QByteArray& raw : request.header("sec-websocket-protocol").split(',')) {
        const QString p = QString::fromLatin1(raw.trimmed());
        if (p == kSubprotocol) offersSubprotocol = true;
        else if (p.startsWith(kBearerPrefix)) token = p.mid(kBearerPrefix.size());
    }
    if (!offersSubprotocol) return refuse(400, u"subprotocol orin.im.v1 is required"_s);
    if (token.isEmpty()) return refuse(401, u"missing bearer subprotocol"_s);
    const QString userNo = authenticate_(token);
    if (userNo.isEmpty()) return refuse(401, u"invalid or expired access token"_s);
    QString clientType = request.queryValue(u"clientType"_s).trimmed().toLower();
    // For example, "?clientType= Desktop " becomes "desktop", while an absent or longer-than-32
    // value becomes "web".
    if (clientType.isEmpty() || clientType.size() > 32) clientType = u"web"_s;

    // The entry must exist before handleConnection, since the server may finish the handshake and
    // emit newConnection, where onNewConnection looks it up by this key.
    handovers_.insert(peerKey(socket->peerAddress(), socket->peerPort()), {userNo, clientType});
    // Detaching the socket means its previous QObject parent no longer deletes it when destroyed.
    socket->setParent(nullptr);
    server_.handleConnection(socket);
    // The handshake bytes were only peeked: make sure the server reads what is already buffered.
    if (socket->bytesAvailable() > 0) QMetaObject::invokeMethod(socket, "readyRead", Qt::QueuedConnection);
    return std::nullopt;
}

void RealtimeHub::onNewConnection() {
    // Drains every pending connection per signal. A socket with no stored handover never passed
    // handleUpgrade and is closed as a policy violation.
    while (QWebSocket* ws = server_.nextPendingConnection()) {
        const QString key = peerKey(ws->peerAddress(), ws->peerPort());
        if (!handovers_.contains(key)) {
            ws->close(QWebSocketProtocol::CloseCodePolicyViolated, u"unauthorised"_s);
            ws->deleteLater();
            continue;
        }
        // take removes the entry, so each handover serves one connection.
        const Handover h = handovers_.take(key);
        ws->setMaxAllowedIncomingFrameSize(config_.maxIncomingMessageBytes);
        ws->setMaxAllowedIncomingMessageSize(config_.maxIncomingMessageBytes);
        auto* c = new Connection;
        c->socket = ws;
        c->userNo = h.userNo;
        c->clientType = h.clientType;
        c->connectionId = newUuid();
        c->lastSeenMs = monotonicMs();
        connections_.insert(ws, c);
        // The lambdas look the Connection up by socket instead of capturing c. A signal arriving
        // after onClosed removed the entry therefore does nothing.
        connect(ws, &QWebSocket::textMessageReceived, this, [this, ws](const QString& text) {
            if (Connection* conn = connections_.value(ws)) onText(conn, text);
        });
        connect(ws, &QWebSocket::disconnected, this, [this, ws] {
            if (Connection* conn = connections_.value(ws)) onClosed(conn);
        });
        // The advertised timeout is max(55000, 2 × interval + 5000). The default 25000 ms interval
        // gives 55000, and a 40000 ms interval gives 85000.
        const QJsonObject ready{
            {u"type"_s, u"ready"_s},
            {u"ts"_s, clock_.nowMs()},
            {u"connectionId"_s, c->connectionId},
            {u"payload"_s,
             QJsonObject{{u"data"_s,
                          QJsonObject{{u"userId"_s, c->userNo},
                                      {u"identityId"_s, c->userNo},
                                      {u"podId"_s, u"local"_s},
                                      {u"subscriptions"_s,
                                       QJsonArray{u"im.outbox"_s, u"reminder.updated"_s, u"friend.request.updated"_s,
                                                  u"desktop.presence.updated"_s}},
                                      {u"heartbeatIntervalMs"_s, config_.heartbeatIntervalMs},
                                      {u"heartbeatTimeoutMs"_s, std::max(55000, 2 * config_.heartbeatIntervalMs + 5000)}}}}},
            {u"version"_s, 1}};
        // The ready frame is not tracked for acks. Presence is published after it, so the new
        // connection is among its recipients.
        sendFrame(c, ready, false);
        presenceChanged(c->userNo);
    }
}

void RealtimeHub::onText(Connection* c, const QString& text) {
    // Any text, even unparsable, counts as activity; invalid JSON yields an empty object whose
    // empty type matches no branch.
    c->lastSeenMs = monotonicMs();
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = frame.value(u"type"_s).toString();
    if (type == u"ack"_s) {
        // payload.data.messageId carries the server's msgId. Unknown or already cleared ids are
        // ignored, so duplicate acks do no harm.
        const QString acked = frame.value(u"payload"_s).toObject().value(u"data"_s).toObject().value(u"messageId"_s).toString();
        auto it = c->pendingByMsgId.find(acked);
        if (it != c->pendingByMsgId.end()) {
            c->pending.remove(it.value());
            c->pendingByMsgId.erase(it);
        }
    } else if (type == u"ping"_s) {
        sendFrame(c,
                  QJsonObject{{u"type"_s, u"pong"_s},
                              {u"ts"_s, clock_.nowMs()},
                              {u"ackId"_s, frame.value(u"msgId"_s).toString()},
                              {u"version"_s, 1}},
                  false);
    }
    // Anything else is ignored: the client never sends chat content over the socket.
}

void RealtimeHub::onClosed(Connection* c) {
    // userNo is copied before the delete. Presence is sent after the removal, so clientTypes no
    // longer counts this connection.
    const QString userNo = c->userNo;
    connections_.remove(c->socket);
    c->socket->deleteLater();
    delete c;
    presenceChanged(userNo);
}

void RealtimeHub::sendFrame(Connection* c, const QJsonObject& frameIn, bool needsAck) {
    QJsonObject frame = frameIn;
    // One counter serves all connections and every frame, so msgIds like "srv-7" are unique
    // hub-wide but not consecutive per connection.
    const quint64 n = ++frameCounter_;
    const QString msgId = u"srv-%1"_s.arg(n);
    frame.insert(u"msgId"_s, msgId);
    const QString text = QString::fromUtf8(compactJson(QJsonDocument(frame)));
    if (needsAck) {
        // At the cap, the lowest frame number is dropped with its id mapping and never resent;
        // this is the oldest frame, because QMap keeps keys sorted.
        if (c->pending.size() >= config_.maxPendingPerConnection) {
            auto oldest = c->pending.begin();
            c->pendingByMsgId.remove(u"srv-%1"_s.arg(oldest.key()));
            c->pending.erase(oldest);
        }
        c->pending.insert(n, {text, monotonicMs(), 0});
        c->pendingByMsgId.insert(msgId, n);
    }
    c->socket->sendTextMessage(text);
    ++framesSent_;
}

void RealtimeHub::publishOutbox(const QStringList& userNos, const QString& conversationId, const QString& eventType,
                                const QJsonObject& payload, const QString& aggregateId) {
    if (connections_.isEmpty()) return;
    const qint64 now = clock_.nowMs();
    // aggregateType is "MESSAGE" for event types starting with "MESSAGE" and "CONVERSATION"
    // otherwise. Each recipient connection gets its own msgId and ack tracking.
    const QJsonObject event{{u"eventId"_s, newUuid()},
                            {u"aggregateType"_s, eventType.startsWith(u"MESSAGE"_s) ? u"MESSAGE"_s : u"CONVERSATION"_s},
                            {u"aggregateId"_s, aggregateId},
                            {u"conversationId"_s, conversationId},
                            {u"eventType"_s, eventType},
                            {u"eventVersion"_s, 1},
                            {u"occurredAt"_s, isoTime(now)},
                            {u"payload"_s, payload}};
    const QJsonObject frame{{u"type"_s, u"event"_s},
                            {u"ts"_s, now},
                            {u"payload"_s, QJsonObject{{u"event"_s, u"im.outbox"_s}, {u"data"_s, event}}},
                            {u"version"_s, 1}};
    for (Connection* c : std::as_const(connections_))
        if (userNos.contains(c->userNo)) sendFrame(c, frame, true);
}

void RealtimeHub::publishSignal(const QStringList& userNos, const QString& event, const QJsonValue& data) {
    const QJsonObject frame{{u"type"_s, u"event"_s},
                            {u"ts"_s, clock_.nowMs()},
                            {u"payload"_s, QJsonObject{{u"event"_s, event}, {u"data"_s, data}}},
                            {u"version"_s, 1}};
    for (Connection* c : std::as_const(connections_))
        if (userNos.contains(c->userNo)) sendFrame(c, frame, false);
}

QStringList RealtimeHub::clientTypes(const QString& userNo) const {
    QStringList types;
    for (const Connection* c : connections_)
        if (c->userNo == userNo && !types.contains(c->clientType)) types.append(c->clientType);
    types.sort();
    return types;
}

int RealtimeHub::dropConnections(const QString& userNo) {
    // Sockets are gathered first so that connections_ is not iterated while aborts lead into
    // onClosed. The result is the number aborted.
    QList<QWebSocket*> victims;
    for (const Connection* c : std::as_const(connections_))
        if (userNo.isEmpty() || c->userNo == userNo) victims.append(c->socket);
    for (QWebSocket* ws : victims) ws->abort();
    return int(victims.size());
}

void RealtimeHub::presenceChanged(const QString& userNo) {
    const QStringList types = clientTypes(userNo);
    // Only the user's own connections receive this. After the last one closes, none match and the
    // signal goes nowhere.
    publishSignal({userNo}, u"desktop.presence.updated"_s,
                  QJsonObject{{u"online"_s, !types.isEmpty()}, {u"clientTypes"_s, QJsonArray::fromStringList(types)}});
}

void RealtimeHub::tick() {
    const qint64 now = monotonicMs();
    // With the default 25000 ms heartbeat, this is 2 × 55000 = 110000 ms without incoming text.
    const qint64 idleLimit = 2LL * std::max(55000, 2 * config_.heartbeatIntervalMs + 5000);
    QList<QWebSocket*> idle;
    for (Connection* c : std::as_const(connections_)) {
        if (now - c->lastSeenMs > idleLimit) {
            idle.append(c->socket);
            continue;
        }
        for (auto it = c->pending.begin(); it != c->pending.end();) {
            // A frame falls due resendAfterMs after its last send. With the defaults it is sent at
            // t, resent near t+5000, t+10000 and t+15000, then dropped at the next due check near
            // t+20000.
            if (now - it->lastSentMs < config_.resendAfterMs) {
                ++it;
                continue;
            }
            if (it->resends >= config_.maxResends) {
                c->pendingByMsgId.remove(u"srv-%1"_s.arg(it.key()));
                it = c->pending.erase(it);
                continue;
            }
            ++it->resends;
            it->lastSentMs = now;
            // The same text, with the same msgId, is resent, so an ack for any copy clears it.
            c->socket->sendTextMessage(it->text);
            ++framesResent_;
            ++it;
        }
    }
    // Closing happens outside the loop, so removals it triggers cannot happen while connections_
    // is being iterated.
    for (QWebSocket* ws : idle) ws->close(QWebSocketProtocol::CloseCodeGoingAway, u"idle"_s);
}

}  // namespace kiwa::service
