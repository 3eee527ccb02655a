#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks: keep-alive, Content-Length bodies,
// every request recorded, answers from a handler (status, body, optional delay, or a dropped connection
// to simulate a network failure). Lives on the thread that created it.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <mutex>

class QTcpServer;
class QTcpSocket;

namespace kiwa::testing {

struct RecordedRequest {
    QByteArray method;
    QByteArray target;                    // path and query as sent
    QMap<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;

    QByteArray path() const;  // target without the query
    QByteArray query() const; // after "?", or empty
    bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

struct CannedResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0;
    bool dropConnection = false; // close the socket without answering
};

// {"code":code,"message":message,"data":data} as a response.
CannedResponse envelope(int status, int code, const QByteArray& dataJson = "null",
                        const QByteArray& message = QByteArray());

class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<CannedResponse(const RecordedRequest&)>;

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    bool listen(); // on 127.0.0.1, an ephemeral port
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"

    void setHandler(Handler handler);
    QList<RecordedRequest> requests() const;
    int countRequests(const QByteArray& path) const;
    void clearRequests();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const CannedResponse& response);

    QTcpServer* m_server;
    Handler m_handler;
    mutable std::mutex m_lock;
    QList<RecordedRequest> m_requests;
    QMap<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace kiwa::testing
