#pragma once
// Drives a real kiwa-service process over loopback: start it on an ephemeral port, call its HTTP API,
// hold WebSockets to it. Shared by the end-to-end tests and the load test.

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QWebSocket>

#include <functional>
#include <optional>

namespace kiwa::service::testing {

// Runs the event loop until `done` holds or `timeoutMs` pass; returns whether it held.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

class ServiceProcess {
public:
    // `descriptorLimit` > 0 starts the service with that soft limit on open files.
    explicit ServiceProcess(const QStringList& extraArgs = {}, int descriptorLimit = 0);
    ~ServiceProcess();
    bool ok() const { return !url.isEmpty(); }
    qint64 pid() const { return process_.processId(); }
    // CPU time (user + system) the service has used so far, in seconds (Linux).
    double cpuSeconds() const;
    QString url;    // http://127.0.0.1:PORT
    QString wsUrl;  // ws://127.0.0.1:PORT/ws
    QString output() const { return output_; }

private:
    QProcess process_;
    QString output_;
};

struct Reply {
    int status = 0;
    QByteArray raw;
    QList<QPair<QByteArray, QByteArray>> headers; // as received
    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
    bool hasHeader(const QByteArray& name) const {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    QJsonObject json;
    bool isEnvelope() const { return json.contains(QStringLiteral("code")) && json.value(QStringLiteral("code")).isDouble(); }
    int code() const { return json.value(QStringLiteral("code")).toInt(-1); }
    QString message() const { return json.value(QStringLiteral("message")).toString(); }
    QJsonValue data() const { return json.value(QStringLiteral("data")); }
    QJsonObject obj() const { return data().toObject(); }
};

class Http {
public:
    explicit Http(QString baseUrl) : base_(std::move(baseUrl)) {}
    Reply request(const QByteArray& method, const QString& path, const QByteArray& body = {},
                  const QString& token = {}, const QByteArray& contentType = "application/json");
    Reply get(const QString& path, const QString& token = {}) { return request("GET", path, {}, token); }
    Reply post(const QString& path, const QJsonObject& body, const QString& token = {});
    Reply put(const QString& path, const QJsonObject& body, const QString& token = {});
    QString base() const { return base_; }

private:
    QString base_;
    QNetworkAccessManager nam_;
};

struct Session {
    QString userNo;
    QString accessToken;
    QString refreshToken;
    QJsonArray spaces;
};

// Signs in by phone with the code read back through the test hook.
Session signIn(Http& http, const QString& phone);

// Two users paired on one island: returns the group conversation id.
struct Island {
    QString spaceNo;
    QString groupId;
    QString directAiA;  // A's private agent chat
};
Island pair(Http& http, const Session& a, const Session& b);

// A WebSocket client of the realtime connection, recording every frame.
class WsClient : public QObject {
    Q_OBJECT
public:
    explicit WsClient(bool autoAck = true);
    // Offers the given subprotocols; true when a "ready" frame arrived.
    bool open(const QString& wsUrl, const QStringList& protocols, int timeoutMs = 5000);
    bool openWithToken(const QString& wsUrl, const QString& token) {
        return open(wsUrl, {QStringLiteral("orin.im.v1"), QStringLiteral("bearer.") + token});
    }
    void ack(const QString& msgId);
    void close() { socket_.close(); }
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

    QList<QJsonObject> frames;
    bool keepFrames = true;
    std::function<void(const QJsonObject&)> onFrame;
    // Outbox events (the "data" of im.outbox frames), in arrival order.
    QList<QJsonObject> outbox() const;
    QList<QJsonObject> outboxOfType(const QString& eventType) const;
    bool readyReceived = false;
    bool disconnected = false;
    QWebSocket& socket() { return socket_; }

private:
    QWebSocket socket_;
    bool autoAck_;
};

// Posts a file through the object-storage form an upload signature describes (with `policy` in place of
// its own); returns the HTTP status.
int formUpload(const QJsonObject& sig, const QString& policy, const QByteArray& contentType,
               const QByteArray& data);

}  // namespace kiwa::service::testing
