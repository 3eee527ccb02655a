/*
 * Serves HTTP on accepted sockets, one Connection object per socket, owned by HttpFront. A
 * connection buffers bytes, parses requests, passes each one to the Router and writes the answers
 * in arrival order. While one answer is delayed, no further request is parsed. A "/ws" first
 * request is given to the RealtimeHub with its bytes unread. Too large bodies get a 413 and the
 * rest of the body is read and dropped. Each connection deletes itself after closing.
 */
#include "http_front.h"

#include "common.h"
#include "http_message.h"
#include "realtime_hub.h"
#include "router.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace kiwa::service {

// One client connection: reads requests, answers them in order, hands a WebSocket upgrade over.
class HttpFront::Connection : public QObject {
public:
    // Reparenting ties the socket's lifetime to this object. The single-shot idle timer aborts the
    // socket after idleTimeoutMs with no readable data, and each read restarts it.
    Connection(HttpFront& front, QTcpSocket* socket) : QObject(&front), front_(front), socket_(socket) {
        socket_->setParent(this);
        idle_.setSingleShot(true);
        idle_.setInterval(front_.limits_.idleTimeoutMs);
        connect(&idle_, &QTimer::timeout, this, [this] { socket_->abort(); });
        connect(socket_, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket_, &QTcpSocket::disconnected, this, &Connection::finish);
        connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
            if (socket_->state() == QAbstractSocket::UnconnectedState) finish();
        });
        idle_.start();
        // Bytes that arrived before the signals were connected raise no readyRead, so they are
        // handled through a queued call.
        if (socket_->bytesAvailable() > 0) QTimer::singleShot(0, this, &Connection::onReadyRead);
    }

private:
    // Both disconnected and errorOccurred can land here, and the flag keeps the cleanup to a
    // single run.
    void finish() {
        if (finished_) return;
        finished_ = true;
        idle_.stop();
        deleteLater();
    }

    bool isLoopback() const {
        const QHostAddress a = socket_->peerAddress();
        return a.isLoopback() || a.toIPv4Address() >> 24 == 127;
    }

    // Only the request line is checked: in "PUT /oss/a HTTP/1.1" the text " /oss" selects
    // maxUploadBytes, and every other request gets maxBodyBytes.
    qsizetype bodyLimitFor(const QByteArray& head) const {
        const qsizetype lineEnd = head.indexOf("\r\n");
        const QByteArray line = lineEnd < 0 ? head : head.left(lineEnd);
        if (line.contains(" /oss") || line.contains(" /upload/")) return front_.limits_.maxUploadBytes;
        return front_.limits_.maxBodyBytes;
    }

    void onReadyRead() {
        if (draining_ > 0) {
            // A refused body is read and dropped, so the client sees the answer instead of a reset.
            draining_ -= socket_->read(std::min<qint64>(draining_, socket_->bytesAvailable())).size();
            if (draining_ <= 0) socket_->disconnectFromHost();
            return;
        }
        if (finished_ || handedOver_) return;
        idle_.start();
        if (firstRequest_ && buffer_.isEmpty()) {
            // Peek first: a "/ws" upgrade must reach the WebSocket server with its bytes unread.
            const QByteArray peeked = socket_->peek(socket_->bytesAvailable());
            if (peeked.startsWith("GET /ws")) {
                ParseResult r = parseHttpRequest(peeked, front_.limits_.maxHeaderBytes, 0);
                // Nothing has been read yet, so the next readyRead peeks at the whole head again.
                if (r.kind == ParseResult::Incomplete) return;
                if (r.kind == ParseResult::Complete &&
                    (r.request.path == u"/ws"_s || r.request.path == u"/ws/"_s)) {
                    upgrade(r.request);
                    return;
                }
            }
            // Any other first request is parsed normally, and a later "/ws" can no longer upgrade.
            firstRequest_ = false;
        }
        buffer_ += socket_->readAll();
        processBuffer();
    }

    void upgrade(const HttpRequest& request) {
        handedOver_ = true;
        idle_.stop();
        // Cuts every signal link from the socket to this object, so its handlers no longer act on
        // a socket the hub now drives.
        socket_->disconnect(this);
        QTcpSocket* socket = socket_;
        front_.router_.logRequest(request);
        const auto refusal = front_.hub_.handleUpgrade(socket, request);
        if (refusal) {
            socket->readAll();
            socket->write(serializeResponse(*refusal, false));
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
            // Refusal path: the answer gets two seconds to go out before the socket is aborted.
            QTimer::singleShot(2000, this, [socket] { socket->abort(); });
            return;
        }
        socket_ = nullptr;
        deleteLater();
    }

    void processBuffer() {
        // busy_ stops parsing while a delayed answer is pending, which keeps pipelined answers in
        // order.
        while (!busy_ && !finished_ && !buffer_.isEmpty()) {
            ParseResult r = parseHttpRequest(buffer_, front_.limits_.maxHeaderBytes, bodyLimitFor(buffer_));
            if (r.kind == ParseResult::Incomplete) return;
            if (r.kind == ParseResult::Error) {
                HttpResponse resp = envelopeResponse(r.errorStatus, r.errorStatus, r.errorMessage, QJsonValue::Null);
                resp.close = true;
                // draining_ is the declared body size minus the body bytes already buffered. For
                // example, declared 5000, buffered 1200 and consumed 200 give 4000 bytes left to
                // drop. The ten-second timer bounds the drain. Bodies declared above
                // kMaxDrainBytes are answered and closed without draining.
                if (r.errorStatus == 413 && r.declaredBodyBytes <= kMaxDrainBytes) {
                    draining_ = r.declaredBodyBytes - (buffer_.size() - r.consumed);
                    buffer_.clear();
                    socket_->write(serializeResponse(resp, false));
                    finished_ = true;
                    QTimer::singleShot(10000, this, [this] {
                        if (socket_) socket_->abort();
                        deleteLater();
                    });
                    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
                    if (draining_ <= 0) socket_->disconnectFromHost();
                    return;
                }
                buffer_.clear();
                write(resp, false);
                return;
            }
            buffer_.remove(0, r.consumed);
            HttpRequest& req = r.request;
            req.peerIsLoopback = isLoopback();
            const QByteArray connHeader = req.header("connection").toLower();
            // HTTP/1.1 stays open unless the Connection header contains "close". HTTP/1.0 stays
            // open only when it asks for keep-alive.
            const bool keepAlive = req.http11 ? !connHeader.contains("close") : connHeader.contains("keep-alive");
            // A late upgrade attempt gets a 400, but the connection goes on to the next request.
            if (req.path == u"/ws"_s) {
                HttpResponse resp = envelopeResponse(400, 400, u"WebSocket upgrades must be the first request of a connection"_s,
                                                     QJsonValue::Null);
                write(resp, keepAlive);
                continue;
            }
            const DispatchResult result = front_.router_.dispatch(req);
            // The answer is held for delayMs. QPointer skips the callback if the connection was
            // deleted meanwhile. Afterwards processBuffer resumes with any requests buffered in
            // the meantime.
            if (result.delayMs > 0) {
                busy_ = true;
                QPointer<Connection> self(this);
                QTimer::singleShot(result.delayMs, this, [self, response = result.response, keepAlive] {
                    if (!self) return;
                    self->busy_ = false;
                    self->write(response, keepAlive);
                    self->processBuffer();
                });
                return;
            }
            write(result.response, keepAlive);
        }
    }

    // Once finished_ is set, writes are dropped. A closing write gets five seconds to flush before
    // the abort.
    void write(const HttpResponse& response, bool keepAlive) {
        if (finished_ || !socket_) return;
        socket_->write(serializeResponse(response, keepAlive));
        if (!keepAlive || response.close) {
            finished_ = true;
            socket_->disconnectFromHost();
            QTimer::singleShot(5000, this, [this] {
                if (socket_) socket_->abort();
                deleteLater();
            });
            connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        }
    }

    HttpFront& front_;
    QTcpSocket* socket_;
    QByteArray buffer_;
    QTimer idle_;
    bool firstRequest_ = true;
    bool busy_ = false;
    bool finished_ = false;
    bool handedOver_ = false;
    qint64 draining_ = 0;
    static constexpr qint64 kMaxDrainBytes = 64LL * 1024 * 1024;
};

HttpFront::HttpFront(Router& router, RealtimeHub& hub, HttpLimits limits, QObject* parent)
    : QObject(parent), router_(router), hub_(hub), limits_(limits) {
    connect(&server_, &QTcpServer::newConnection, this, &HttpFront::onNewConnection);
}

bool HttpFront::listen(const QHostAddress& address, quint16 port) { return server_.listen(address, port); }

// Takes every pending socket on each signal. Each Connection is parented to the front.
void HttpFront::onNewConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) new Connection(*this, socket);
}

}  // namespace kiwa::service
