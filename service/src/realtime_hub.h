#pragma once
// The realtime side of the contract: WebSocket connections on "/ws" (subprotocol
// "orin.im.v1", bearer token in the offered "bearer.<token>" protocol), the "ready" handshake,
// ping answers, "im.outbox" event frames with a msgId that are re-sent until acknowledged (a bounded
// number of times), and the three signal events.

#include "http_message.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QWebSocketServer>

#include <functional>

class QTcpSocket;
class QWebSocket;

namespace kiwa::service {

class Clock;

struct RealtimeConfig {
    int heartbeatIntervalMs = 25000;
    int resendAfterMs = 5000;  // an unacknowledged frame is sent again after this long
    int maxResends = 3;        // ... at most this many times, then given up
    int maxPendingPerConnection = 20000;
    // Clients send only pings and acks; a larger message (or frame) closes the connection with 1009
    // before it is buffered.
    quint64 maxIncomingMessageBytes = 16 * 1024;
};

class RealtimeHub : public QObject {
    Q_OBJECT
public:
    using Authenticator = std::function<QString(const QString& token)>;

    RealtimeHub(const Clock& clock, RealtimeConfig config, Authenticator authenticate, QObject* parent = nullptr);
    ~RealtimeHub() override;

    // Called by the HTTP front with a socket whose upgrade request is still unread. Returns an error
    // response to send (and then close) when refused; on success the hub owns the socket.
    std::optional<HttpResponse> handleUpgrade(QTcpSocket* socket, const HttpRequest& request);

    // An "event" frame with payload.event "im.outbox" and an outbox event, to every connection of the users.
    void publishOutbox(const QStringList& userNos, const QString& conversationId, const QString& eventType,
                       const QJsonObject& payload, const QString& aggregateId);
    // One of "reminder.updated", "friend.request.updated", "desktop.presence.updated".
    void publishSignal(const QStringList& userNos, const QString& event, const QJsonValue& data);

    QStringList clientTypes(const QString& userNo) const;
    int connectionCount() const { return int(connections_.size()); }
    int dropConnections(const QString& userNo);  // empty: every connection
    qint64 framesSent() const { return framesSent_; }
    qint64 framesResent() const { return framesResent_; }

private:
    struct Pending {
        QString text;
        qint64 lastSentMs = 0;
        int resends = 0;
    };
    struct Connection {
        QWebSocket* socket = nullptr;
        QString userNo;
        QString clientType;
        QString connectionId;
        qint64 lastSeenMs = 0;
        QMap<quint64, Pending> pending;  // by frame number, oldest first
        QHash<QString, quint64> pendingByMsgId;
    };
    struct Handover {
        QString userNo;
        QString clientType;
    };

    void onNewConnection();
    void onText(Connection* c, const QString& text);
    void onClosed(Connection* c);
    void tick();
    void sendFrame(Connection* c, const QJsonObject& frame, bool needsAck);
    void presenceChanged(const QString& userNo);

    const Clock& clock_;
    RealtimeConfig config_;
    Authenticator authenticate_;
    QWebSocketServer server_;
    QHash<QString, Handover> handovers_;  // by "address|port" of the socket being upgraded
    QHash<QWebSocket*, Connection*> connections_;
    QTimer tick_;
    quint64 frameCounter_ = 0;
    qint64 framesSent_ = 0;
    qint64 framesResent_ = 0;
};

}  // namespace kiwa::service
