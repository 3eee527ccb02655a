#pragma once
// A small HTTP/1.1 front on QTcpServer: keep-alive, one request at a time per connection (answers keep
// their order), size limits, time limits for idle connections and slowly sent requests, a cap on open
// connections, and the hand-over of "/ws" upgrades to the realtime hub with the handshake bytes still
// unread (they are peeked, never consumed).

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

namespace kiwa::service {

class RealtimeHub;
class Router;

struct HttpLimits {
    qsizetype maxHeaderBytes = 16 * 1024;
    qsizetype maxBodyBytes = 1024 * 1024;         // JSON API bodies
    qsizetype maxUploadBytes = 20 * 1024 * 1024;  // form uploads and PUT uploads
    int idleTimeoutMs = 120000;                   // a kept-alive connection waiting for its next request
    int requestTimeoutMs = 60000; // from the first byte of a request until all of it has arrived
    int maxConnections = 1000;    // HTTP connections and WebSockets together
};

class HttpFront : public QObject {
    Q_OBJECT
public:
    HttpFront(Router& router, RealtimeHub& hub, HttpLimits limits, QObject* parent = nullptr);
    ~HttpFront() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return server_.serverPort(); }
    QHostAddress address() const { return server_.serverAddress(); }
    QString errorString() const { return server_.errorString(); }

private:
    class Connection;
    void onNewConnection();
    void connectionClosed();
    // Accepts while below the connection cap and while descriptors are left; pauses otherwise.
    void updateAccepting();
    int openConnections() const;

    Router& router_;
    RealtimeHub& hub_;
    HttpLimits limits_;
    QTcpServer server_;
    QTimer recheck_;
    int httpConnections_ = 0;
    bool shuttingDown_ = false;
};

}  // namespace kiwa::service
