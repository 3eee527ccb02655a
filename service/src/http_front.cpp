#include "http_front.h"

#include "common.h"
#include "http_message.h"
#include "realtime_hub.h"
#include "router.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kiwa::service {

// One client connection: reads requests, answers them in order, hands a WebSocket upgrade over.
class HttpFront::Connection : public QObject {
public:
    Connection(HttpFront& front, QTcpSocket* socket) : QObject(&front), front_(front), socket_(socket) {
        ++front_.httpConnections_;
        socket_->setParent(this);
        idle_.setSingleShot(true);
        idle_.setInterval(front_.limits_.idleTimeoutMs);
        connect(&idle_, &QTimer::timeout, this, [this] {
            if (socket_)
                socket_->abort();
        });
        // Restarting on every byte would let a client that trickles its request hold the connection
        // for ever: a request gets one deadline from its first byte.
        requestTimer_.setSingleShot(true);
        requestTimer_.setInterval(front_.limits_.requestTimeoutMs);
        connect(&requestTimer_, &QTimer::timeout, this, &Connection::onRequestTimeout);
        connect(socket_, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket_, &QTcpSocket::disconnected, this, &Connection::finish);
        connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
            if (socket_->state() == QAbstractSocket::UnconnectedState) finish();
        });
        idle_.start();
        if (socket_->bytesAvailable() > 0) QTimer::singleShot(0, this, &Connection::onReadyRead);
    }
    ~Connection() override { front_.connectionClosed(); }

private:
    void finish() {
        if (finished_) return;
        finished_ = true;
        idle_.stop();
        requestTimer_.stop();
        deleteLater();
    }

    void stopTimers() {
        idle_.stop();
        requestTimer_.stop();
    }

    void onRequestTimeout() {
        if (finished_ || handedOver_ || busy_ || !socket_)
            return;
        buffer_.clear();
        HttpResponse resp =
            envelopeResponse(408, 408, u"the request did not arrive in time"_s, QJsonValue::Null);
        resp.close = true;
        write(resp, false);
    }

    bool isLoopback() const {
        const QHostAddress a = socket_->peerAddress();
        return a.isLoopback() || a.toIPv4Address() >> 24 == 127;
    }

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
        idle_.stop();
        if (!busy_ && !requestTimer_.isActive())
            requestTimer_.start();
        if (firstRequest_ && buffer_.isEmpty()) {
            // Peek first: a "/ws" upgrade must reach the WebSocket server with its bytes unread.
            // Only as much as a request head may hold: whatever follows belongs to the WebSocket.
            const QByteArray peeked =
                socket_->peek(std::min<qint64>(socket_->bytesAvailable(), front_.limits_.maxHeaderBytes + 4));
            if (peeked.startsWith("GET /ws")) {
                ParseResult r = parseHttpRequest(peeked, front_.limits_.maxHeaderBytes, 0);
                if (r.kind == ParseResult::Incomplete) return;
                if (r.kind == ParseResult::Complete &&
                    (r.request.path == u"/ws"_s || r.request.path == u"/ws/"_s)) {
                    upgrade(r.request);
                    return;
                }
            }
            firstRequest_ = false;
        }
        buffer_ += socket_->readAll();
        processBuffer();
    }

    void upgrade(const HttpRequest& request) {
        handedOver_ = true;
        stopTimers();
        socket_->disconnect(this);
        QTcpSocket* socket = socket_;
        front_.router_.logRequest(request);
        const auto refusal = front_.hub_.handleUpgrade(socket, request);
        if (refusal) {
            socket->readAll();
            socket->write(serializeResponse(*refusal, false));
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
            QTimer::singleShot(2000, this, [socket] { socket->abort(); });
            return;
        }
        socket_ = nullptr;
        deleteLater();
    }

    void processBuffer() {
        processRequests();
        if (finished_ || busy_)
            return;
        // What is left is the start of the next request, or nothing: then the connection is idle.
        if (buffer_.isEmpty()) {
            requestTimer_.stop();
            idle_.start();
        } else if (!requestTimer_.isActive()) {
            requestTimer_.start();
        }
    }

    void processRequests() {
        while (!busy_ && !finished_ && !buffer_.isEmpty()) {
            ParseResult r = parseHttpRequest(buffer_, front_.limits_.maxHeaderBytes, bodyLimitFor(buffer_));
            if (r.kind == ParseResult::Incomplete) return;
            requestTimer_.stop();
            if (r.kind == ParseResult::Error) {
                HttpResponse resp = envelopeResponse(r.errorStatus, r.errorStatus, r.errorMessage, QJsonValue::Null);
                resp.close = true;
                if (r.errorStatus == 413 && r.declaredBodyBytes <= kMaxDrainBytes) {
                    draining_ = r.declaredBodyBytes - (buffer_.size() - r.consumed);
                    buffer_.clear();
                    socket_->write(serializeResponse(resp, false));
                    finished_ = true;
                    stopTimers();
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
            const bool keepAlive = req.http11 ? !connHeader.contains("close") : connHeader.contains("keep-alive");
            if (req.path == u"/ws"_s) {
                HttpResponse resp = envelopeResponse(400, 400, u"WebSocket upgrades must be the first request of a connection"_s,
                                                     QJsonValue::Null);
                write(resp, keepAlive);
                continue;
            }
            const DispatchResult result = front_.router_.dispatch(req);
            if (result.delayMs > 0) {
                busy_ = true;
                stopTimers();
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

    void write(const HttpResponse& response, bool keepAlive) {
        if (finished_ || !socket_) return;
        socket_->write(serializeResponse(response, keepAlive));
        if (!keepAlive || response.close) {
            finished_ = true;
            stopTimers();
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
    QTimer requestTimer_;
    bool firstRequest_ = true;
    bool busy_ = false;
    bool finished_ = false;
    bool handedOver_ = false;
    qint64 draining_ = 0;
    static constexpr qint64 kMaxDrainBytes = 64LL * 1024 * 1024;
};

namespace {
// Whether the process could still open a descriptor. QTcpServer takes a failed accept() for lack of
// descriptors as a passing condition and retries at once, for as long as the connection waits.
bool descriptorsLeft(qintptr anyOpenDescriptor) {
    const int fd = ::fcntl(int(anyOpenDescriptor), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return errno != EMFILE && errno != ENFILE;
    ::close(fd);
    return true;
}
} // namespace

HttpFront::HttpFront(Router& router, RealtimeHub& hub, HttpLimits limits, QObject* parent)
    : QObject(parent), router_(router), hub_(hub), limits_(limits) {
    // One accepted connection at most waits in QTcpServer's queue while the cap is reached; more wait
    // in the listen backlog, unaccepted.
    server_.setMaxPendingConnections(1);
    connect(&server_, &QTcpServer::newConnection, this, &HttpFront::onNewConnection);
    // Besides every accept and every close: WebSockets close without telling the front, and descriptors
    // may run short for other reasons while accepting is on.
    recheck_.setInterval(200);
    connect(&recheck_, &QTimer::timeout, this, &HttpFront::updateAccepting);
}

HttpFront::~HttpFront() {
    shuttingDown_ = true;
    const QObjectList connections = children();
    for (QObject* c : connections)
        delete c;
}

bool HttpFront::listen(const QHostAddress& address, quint16 port) {
    if (!server_.listen(address, port))
        return false;
    recheck_.start();
    return true;
}

int HttpFront::openConnections() const {
    return httpConnections_ + hub_.connectionCount();
}

void HttpFront::onNewConnection() {
    while (openConnections() < limits_.maxConnections && server_.hasPendingConnections())
        new Connection(*this, server_.nextPendingConnection());
    updateAccepting();
}

void HttpFront::connectionClosed() {
    --httpConnections_;
    if (!shuttingDown_)
        QTimer::singleShot(0, this, &HttpFront::updateAccepting);
}

void HttpFront::updateAccepting() {
    if (shuttingDown_ || !server_.isListening())
        return;
    const bool belowCap = openConnections() < limits_.maxConnections;
    if (belowCap && server_.hasPendingConnections()) {
        onNewConnection(); // calls back here once the waiting one is taken
        return;
    }
    // Taking a pending connection turns accepting back on, so the state is applied every time.
    if (belowCap && descriptorsLeft(server_.socketDescriptor()))
        server_.resumeAccepting();
    else
        server_.pauseAccepting();
}

}  // namespace kiwa::service
