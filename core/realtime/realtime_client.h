#pragma once

// One realtime WebSocket with its handshake, heartbeat, acknowledgements, liveness check and
// reconnection with back-off. The bearer token travels only in the offered subprotocols and is read
// afresh at every attempt; nothing here logs the URL or the subprotocol list.
//
//   RealtimeClient client({.wsUrl = [&] { return env.resolveWsUrl(); },
//                          .getAccessToken = [&] { return session.accessToken(); },
//                          .clock = &clock, .onOutboxEvent = [&](const ImOutboxEvent& e) { ... }});
//   client.connect();

#include "clock.h"
#include "realtime/realtime_records.h"

#include <QLatin1String>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWebSocket;

namespace kiwa::core {

inline constexpr qint64 WS_DEFAULT_HEARTBEAT_INTERVAL_MS = 25000;
inline constexpr qint64 WS_LIVENESS_FLOOR_MS = 55000;
inline constexpr qint64 WS_LIVENESS_CHECK_PERIOD_MS = 10000;
inline constexpr qint64 WS_RECONNECT_BASE_DELAY_MS = 1000;
inline constexpr qint64 WS_RECONNECT_MAX_DELAY_MS = 30000;
inline constexpr QLatin1String WS_CLOSE_REASON_CLOSED{"client closed"};
inline constexpr QLatin1String WS_CLOSE_REASON_DISCARDED{"client discarded"};

inline constexpr QLatin1String WS_STATUS_IDLE{"idle"};
inline constexpr QLatin1String WS_STATUS_CONNECTING{"connecting"};
inline constexpr QLatin1String WS_STATUS_READY{"ready"};
inline constexpr QLatin1String WS_STATUS_CLOSED{"closed"};

inline constexpr QLatin1String APP_STATE_FG{"fg"};
inline constexpr QLatin1String APP_STATE_BG{"bg"};

// The liveness timeout for a heartbeat interval: max(55000, 2 × interval + 5000).
qint64 wsLivenessTimeoutMs(qint64 heartbeatIntervalMs);
// The wait before reconnect attempt n (0-based): min(1000 × 2^n, 30000).
qint64 wsReconnectDelayMs(int attempt);
// "web-" + epoch ms in base 36 + "-" + a process-wide counter from 1 + "-" + up to 8 random base-36 digits.
QString newWsFrameId(qint64 nowMs);
// The URL of an attempt: "?" or "&", then "clientType=" and the client type.
QUrl wsConnectionUrl(const QString& wsUrl, const QString& clientType);

struct RealtimeClientConfig {
    std::function<QString()> wsUrl;
    std::function<QString()> getAccessToken;
    // Creates and opens a socket offering the subprotocols; the client takes ownership. Defaults to a
    // QWebSocket opened with QWebSocketHandshakeOptions.
    std::function<QWebSocket*(const QUrl& url, const QStringList& subprotocols)> socketFactory;
    QString clientType = QStringLiteral("desktop");
    bool livenessInBackground = false;
    Clock* clock = nullptr; // the system clock when null

    std::function<void(const ImOutboxEvent&)> onOutboxEvent;
    std::function<void()> onReminderUpdated;
    std::function<void()> onFriendRequestUpdated;
    std::function<void()> onDesktopPresenceUpdated;
    std::function<void(const QString& status)> onStatusChange;
};

class RealtimeClient : public QObject {
    Q_OBJECT
public:
    explicit RealtimeClient(RealtimeClientConfig config, QObject* parent = nullptr);
    ~RealtimeClient() override;

    // With `force`, or unless connecting or ready: drop the socket (when forcing), clear the closed
    // flag, reset the back-off and open a socket.
    void connect(bool force = false);
    void close();
    QString getStatus() const { return m_status; }
    void setAppState(const QString& appState);
    QString appState() const { return m_appState; }

private:
    void open();
    void dropSocket(QLatin1String reason);
    void onText(QWebSocket* socket, const QString& text);
    void onSocketClosed(QWebSocket* socket);
    void onReady(const WsEnvelope& frame);
    void onEvent(const WsEnvelope& frame);
    void sendFrame(const QString& type, const QJsonObject& data);
    void sendPing();
    void schedulePing();
    void scheduleLivenessCheck();
    void checkLiveness();
    void scheduleReconnect();
    void stopTimers();
    void setStatus(const QString& status);

    RealtimeClientConfig m_config;
    Clock* m_clock;
    QPointer<QWebSocket> m_socket;
    QString m_status = QString(WS_STATUS_IDLE);
    QString m_appState = QString(APP_STATE_FG);
    bool m_closed = false;
    int m_backoff = 0;
    int m_pingSequence = 0;
    qint64 m_lastActivity = 0;
    qint64 m_heartbeatMs = WS_DEFAULT_HEARTBEAT_INTERVAL_MS;
    qint64 m_livenessTimeoutMs = WS_LIVENESS_FLOOR_MS;
    Timer m_pingTimer;
    Timer m_livenessTimer;
    Timer m_reconnectTimer;
};

} // namespace kiwa::core
