#pragma once
// A small HTTP/1.1 front on QTcpServer: keep-alive, one request at a time per connection (answers keep
// their order), size limits, and the hand-over of "/ws" upgrades to the realtime hub with the
// handshake bytes still unread (they are peeked, never consumed).

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

namespace kiwa::service {

class RealtimeHub;
class Router;

struct HttpLimits {
    qsizetype maxHeaderBytes = 16 * 1024;
    qsizetype maxBodyBytes = 1024 * 1024;         // JSON API bodies
    qsizetype maxUploadBytes = 20 * 1024 * 1024;  // form uploads and PUT uploads
    int idleTimeoutMs = 120000;
};

class HttpFront : public QObject {
    Q_OBJECT
public:
    HttpFront(Router& router, RealtimeHub& hub, HttpLimits limits, QObject* parent = nullptr);

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return server_.serverPort(); }
    QHostAddress address() const { return server_.serverAddress(); }
    QString errorString() const { return server_.errorString(); }

private:
    class Connection;
    void onNewConnection();

    Router& router_;
    RealtimeHub& hub_;
    HttpLimits limits_;
    QTcpServer server_;
};

}  // namespace kiwa::service
