/*
 * Runs one realtime WebSocket session. open() reads the token and URL afresh and gets a socket
 * from the factory, onText routes ready and event frames, and onReady arms the ping and liveness
 * timers from the heartbeat interval the server sends. Every socket handler first checks that its
 * socket is still m_socket, so a dropped or replaced socket cannot change state. When a socket
 * closes by itself or goes silent too long, the client stops the timers, reports connecting and
 * schedules a reconnect whose delay grows per attempt and resets on each ready frame. close() sets
 * m_closed so that no reconnect follows.
 */
#include "realtime_client.h"

#include "realtime_log.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>
#include <algorithm>
#include <cmath>

namespace kiwa::core {

namespace {

quint64 g_frameCounter = 0; // shared by every client of the process (one event loop)

// Returns a socket whose handshake has already started; open() makes the client its parent
// afterwards.
QWebSocket* openDefaultSocket(const QUrl& url, const QStringList& subprotocols) {
    auto* socket = new QWebSocket();
    QWebSocketHandshakeOptions options;
    options.setSubprotocols(subprotocols);
    socket->open(url, options);
    return socket;
}

} // namespace

// Worked values: an interval of 25000 gives max(55000, 55000) = 55000, and 40000 gives 85000.
qint64 wsLivenessTimeoutMs(qint64 heartbeatIntervalMs) {
    return std::max(WS_LIVENESS_FLOOR_MS, 2 * heartbeatIntervalMs + 5000);
}

// Attempt 0 waits 1000, 1 waits 2000 and 4 waits 16000; from attempt 5 the cap of 30000 is
// returned directly, so no larger shift is ever computed.
qint64 wsReconnectDelayMs(int attempt) {
    if (attempt >= 5)
        return WS_RECONNECT_MAX_DELAY_MS;
    return std::min(WS_RECONNECT_BASE_DELAY_MS << attempt, WS_RECONNECT_MAX_DELAY_MS);
}

QString newWsFrameId(qint64 nowMs) {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Each step multiplies the fraction by 36 and takes the integer part as the next base-36
    // digit. For example, 0.5 gives 18, which is 'i', and leaves 0, so the loop stops early with
    // "i".
    double fraction = QRandomGenerator::global()->generateDouble();
    QString random;
    for (int i = 0; i < 8 && fraction > 0; ++i) {
        fraction *= 36;
        const int digit = int(fraction);
        random.append(QLatin1Char(digits[digit]));
        fraction -= digit;
    }
    while (random.endsWith(QLatin1Char('0')))
        random.chop(1);
    return QStringLiteral("web-%1-%2-%3").arg(QString::number(nowMs, 36)).arg(++g_frameCounter).arg(random);
}

QUrl wsConnectionUrl(const QString& wsUrl, const QString& clientType) {
    const QChar separator = wsUrl.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return QUrl(wsUrl + separator + QStringLiteral("clientType=") + clientType);
}

// m_clock must be set before the three timers that take it, which the member order in the header
// ensures.
RealtimeClient::RealtimeClient(RealtimeClientConfig config, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_clock(m_config.clock ? m_config.clock : &Clock::system())
    , m_pingTimer(*m_clock)
    , m_livenessTimer(*m_clock)
    , m_reconnectTimer(*m_clock) {
    if (!m_config.socketFactory)
        m_config.socketFactory = openDefaultSocket;
}

// Disconnecting before abort() keeps the abort's signals from reaching onSocketClosed while the
// client is being destroyed, and the socket is deleted at once rather than later.
RealtimeClient::~RealtimeClient() {
    if (m_socket) {
        QWebSocket* socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

void RealtimeClient::connect(bool force) {
    if (!force && (m_status == WS_STATUS_CONNECTING || m_status == WS_STATUS_READY))
        return;
    // The old socket is detached before the new one opens, so its close cannot start a reconnect.
    if (force)
        dropSocket(WS_CLOSE_REASON_DISCARDED);
    stopTimers();
    m_reconnectTimer.stop();
    m_closed = false;
    // Starting from zero makes the first reconnect after this wait the base delay.
    m_backoff = 0;
    open();
}

// m_closed is set first, so a close signal still in flight ends in the closed branch instead of a
// reconnect.
void RealtimeClient::close() {
    m_closed = true;
    stopTimers();
    m_reconnectTimer.stop();
    dropSocket(WS_CLOSE_REASON_CLOSED);
    setStatus(QString(WS_STATUS_CLOSED));
}

void RealtimeClient::setAppState(const QString& appState) {
    if (appState == m_appState)
        return;
    m_appState = appState;
    // Returning to the foreground restarts the silence count, so a long stretch in the background,
    // when liveness may not be checked, does not cause an immediate reconnect.
    if (appState == APP_STATE_FG)
        m_lastActivity = m_clock->monotonicMs();
    // The ping carries the new app state to the server right away rather than at the next
    // heartbeat.
    if (m_status == WS_STATUS_READY)
        sendPing();
}

void RealtimeClient::open() {
    const QString token = m_config.getAccessToken ? m_config.getAccessToken() : QString();
    // Nothing is scheduled here; only a later connect() tries again.
    if (token.isEmpty()) {
        // Signed out: nothing to retry with.
        setStatus(QString(WS_STATUS_CLOSED));
        return;
    }
    setStatus(QString(WS_STATUS_CONNECTING));
    const QUrl url = wsConnectionUrl(m_config.wsUrl ? m_config.wsUrl() : QString(), m_config.clientType);
    const QStringList subprotocols{QString(WS_SUBPROTOCOL), WS_BEARER_PREFIX + token};
    // The silence count starts when the attempt opens, not when the last session ended.
    m_lastActivity = m_clock->monotonicMs();
    QWebSocket* socket = m_config.socketFactory(url, subprotocols);
    if (!socket)
        return;
    socket->setParent(this);
    m_socket = socket;
    // Each handler captures its own socket so that onText and onSocketClosed can ignore sockets
    // that are no longer current.
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, socket](const QString& text) { onText(socket, text); });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] { onSocketClosed(socket); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, socket](QAbstractSocket::SocketError) {
                         // A refused or failed opening ends here without a disconnected signal.
                         if (socket->state() == QAbstractSocket::UnconnectedState)
                             onSocketClosed(socket);
                     });
}

void RealtimeClient::dropSocket(QLatin1String reason) {
    QWebSocket* socket = m_socket;
    if (!socket)
        return;
    m_socket = nullptr;
    // Its later close belongs to no one.
    socket->disconnect(this);
    // deleteLater is used because dropSocket can run from inside a handler of this same socket.
    socket->close(QWebSocketProtocol::CloseCodeNormal, QString(reason));
    socket->deleteLater();
}

void RealtimeClient::onSocketClosed(QWebSocket* socket) {
    // The socket check also absorbs the second call when both the error and the disconnected
    // handlers report the same socket.
    if (socket != m_socket)
        return;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->deleteLater();
    stopTimers();
    if (m_closed) {
        setStatus(QString(WS_STATUS_CLOSED));
        return;
    }
    // While the reconnect waits, the status stays connecting instead of closed.
    setStatus(QString(WS_STATUS_CONNECTING));
    scheduleReconnect();
}

void RealtimeClient::onText(QWebSocket* socket, const QString& text) {
    if (socket != m_socket)
        return;
    // Any frame counts as activity, even one that fails to parse below.
    m_lastActivity = m_clock->monotonicMs();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return;
    const Result<WsEnvelope> frame = wsEnvelopeSchema.parse(document.object());
    if (!frame.ok())
        return;
    // Frame types other than ready and event are ignored.
    if (frame->type == QLatin1String("ready"))
        onReady(*frame);
    else if (frame->type == QLatin1String("event"))
        onEvent(*frame);
}

void RealtimeClient::onReady(const WsEnvelope& frame) {
    // The back-off resets only here, so it grows across attempts that fail before the server says
    // ready.
    m_backoff = 0;
    m_heartbeatMs = WS_DEFAULT_HEARTBEAT_INTERVAL_MS;
    // Without a payload, or with a missing or invalid interval, the 25000 default applies.
    if (frame.payload) {
        const Result<WsReadyData> ready = wsReadyDataSchema.parse(frame.payload->data);
        // A non-positive interval would spin the ping timer; it counts as absent.
        if (ready.ok() && ready->heartbeatIntervalMs && std::isfinite(*ready->heartbeatIntervalMs) &&
            *ready->heartbeatIntervalMs >= 1)
            m_heartbeatMs = qint64(*ready->heartbeatIntervalMs);
    }
    m_livenessTimeoutMs = wsLivenessTimeoutMs(m_heartbeatMs);
    schedulePing();
    scheduleLivenessCheck();
    // In the background the first ping goes out at once so the server learns the state; in the
    // foreground it waits one interval.
    if (m_appState == APP_STATE_BG)
        sendPing();
    // The status changes last, so anything reacting to ready already finds the timers running.
    setStatus(QString(WS_STATUS_READY));
}

// Events without a configured callback, and unknown events, are ignored.
void RealtimeClient::onEvent(const WsEnvelope& frame) {
    const QString event = frame.payload ? frame.payload->event.value_or(QString()) : QString();
    if (event == WS_EVENT_IM_OUTBOX) {
        // Acknowledged before validation: a frame the client cannot read must not be re-sent forever.
        if (frame.msgId)
            sendFrame(QStringLiteral("ack"), {{QStringLiteral("messageId"), *frame.msgId}});
        const Result<ImOutboxEvent> outbox = imOutboxEventSchema.parse(frame.payload->data);
        if (outbox.ok() && m_config.onOutboxEvent)
            m_config.onOutboxEvent(*outbox);
    } else if (event == WS_EVENT_REMINDER_UPDATED) {
        if (m_config.onReminderUpdated)
            m_config.onReminderUpdated();
    } else if (event == WS_EVENT_FRIEND_REQUEST_UPDATED) {
        if (m_config.onFriendRequestUpdated)
            m_config.onFriendRequestUpdated();
    } else if (event == WS_EVENT_DESKTOP_PRESENCE_UPDATED) {
        if (m_config.onDesktopPresenceUpdated)
            m_config.onDesktopPresenceUpdated();
    }
}

void RealtimeClient::sendFrame(const QString& type, const QJsonObject& data) {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return; // a lost ping or ack is not retried
    // Wall-clock time goes into the id and ts, while liveness uses monotonicMs.
    const qint64 now = m_clock->now();
    const QJsonObject rest{{QStringLiteral("type"), type},
                           {QStringLiteral("msgId"), newWsFrameId(now)},
                           {QStringLiteral("ts"), double(now)},
                           {QStringLiteral("payload"), QJsonObject{{QStringLiteral("data"), data}}}};
    // `version` leads every frame; QJsonDocument would sort it among the others.
    const QByteArray body = QJsonDocument(rest).toJson(QJsonDocument::Compact);
    // The compact body `{"type":...}` loses its leading brace and becomes
    // `{"version":1,"type":...}`; rest always has four keys, so the comma is never left dangling.
    m_socket->sendTextMessage(QStringLiteral("{\"version\":1,") + QString::fromUtf8(body.mid(1)));
}

void RealtimeClient::sendPing() {
    // The sequence is never reset, so it keeps counting up across reconnects; it is sent as a
    // string.
    ++m_pingSequence;
    sendFrame(QStringLiteral("ping"), {{QStringLiteral("sequence"), QString::number(m_pingSequence)},
                                       {QStringLiteral("appState"), m_appState}});
}

void RealtimeClient::schedulePing() {
    // The callback rearms the timer before sending, so pings continue every heartbeat interval
    // until stopTimers.
    m_pingTimer.start(m_heartbeatMs, [this] {
        schedulePing();
        sendPing();
    });
}

void RealtimeClient::scheduleLivenessCheck() {
    m_livenessTimer.start(WS_LIVENESS_CHECK_PERIOD_MS, [this] {
        scheduleLivenessCheck();
        checkLiveness();
    });
}

// With the default heartbeat the timeout is 55000 and checks run every 10000, so silence is
// noticed between 55 and 65 seconds after the last frame.
void RealtimeClient::checkLiveness() {
    if (m_status != WS_STATUS_READY)
        return;
    if (m_appState != APP_STATE_FG && !m_config.livenessInBackground)
        return;
    if (m_clock->monotonicMs() - m_lastActivity <= m_livenessTimeoutMs)
        return;
    qCInfo(lcRealtime) << "no frame for" << m_livenessTimeoutMs << "ms: reconnecting";
    // Dropping detaches the socket, so this path schedules the reconnect itself rather than
    // relying on onSocketClosed.
    dropSocket(WS_CLOSE_REASON_DISCARDED);
    stopTimers();
    setStatus(QString(WS_STATUS_CONNECTING));
    scheduleReconnect();
}

void RealtimeClient::scheduleReconnect() {
    if (m_closed)
        return;
    const qint64 delay = wsReconnectDelayMs(m_backoff);
    // m_backoff rises when the timer fires: the first wait uses attempt 0 (1000 ms), and if that
    // attempt fails the next waits 2000 ms.
    m_reconnectTimer.start(delay, [this] {
        ++m_backoff;
        open();
    });
}

void RealtimeClient::stopTimers() {
    m_pingTimer.stop();
    m_livenessTimer.stop();
}

void RealtimeClient::setStatus(const QString& status) {
    // Repeated statuses are neither logged nor reported.
    if (status == m_status)
        return;
    qCInfo(lcRealtime) << "status" << m_status << "->" << status;
    m_status = status;
    if (m_config.onStatusChange)
        m_config.onStatusChange(status);
}

} // namespace kiwa::core
