/*
 * Starts the service binary as a child process on an ephemeral port, with an in-memory database
 * and test hooks, and talks to it through blocking helpers that spin local event loops.
 * ServiceProcess reads the listening address from the merged output and derives the WebSocket URL
 * from it. Http sends one request at a time and keeps status, headers, raw bytes and the parsed
 * JSON in a Reply. signIn and pair chain those calls into ready sessions and paired islands.
 * WsClient records frames, acknowledges events and filters im.outbox payloads, and formUpload
 * posts a multipart form to the host an upload signature names.
 */
#include "service_harness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QWebSocketHandshakeOptions>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kiwa::service::testing {

// The kiwa-service this build made (a generated source).
QString serviceBinary();

// Checks done before each 5 ms turn of a nested event loop, so sockets and timers keep firing
// while the caller blocks. A condition that already holds returns true even with timeoutMs 0, and
// no further check is made once the deadline has passed.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QEventLoop loop;
        // A fresh loop for each turn, quit by a single-shot timer, lets queued signals be
        // delivered without waiting on any particular one.
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

ServiceProcess::ServiceProcess(const QStringList& extraArgs, int descriptorLimit) {
    // Port 0 lets the system pick a free port, which is why the real address has to be read back
    // from the output. extraArgs are appended after these defaults.
    QStringList args{u"--port"_s, u"0"_s, u"--db"_s, u":memory:"_s, u"--test-hooks"_s, u"--agent-think-ms"_s, u"20"_s, u"--agent-delay-ms"_s, u"50"_s};
    args += extraArgs;
    // With the channels merged, the listening line is found whether it is printed to stdout or
    // stderr, and output() holds both for failure messages.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    if (descriptorLimit > 0) {
        // On Unix the modifier runs in the forked child before exec, so only the service gets the
        // lowered soft limit on open files. The hard limit is written back as getrlimit returned
        // it.
        process_.setChildProcessModifier([descriptorLimit] {
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = rlim_t(descriptorLimit);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
    }
    process_.start(serviceBinary(), args);
    // If the binary does not start within 10 s, url and wsUrl both stay empty and ok() reports
    // false.
    if (!process_.waitForStarted(10000)) return;
    static const QRegularExpression listening(u"kiwa-service listening on (http://[0-9.]+:[0-9]+)"_s);
    QElapsedTimer t;
    t.start();
    // Reads in 200 ms slices for up to 15 s. output_ accumulates, so a listening line split across
    // two reads still matches.
    while (t.elapsed() < 15000 && url.isEmpty()) {
        process_.waitForReadyRead(200);
        output_ += QString::fromUtf8(process_.readAll());
        const auto m = listening.match(output_);
        if (m.hasMatch()) url = m.captured(1);
        // A service that exits before printing the line ends the wait early instead of using the
        // whole 15 s.
        if (process_.state() == QProcess::NotRunning) break;
    }
    wsUrl = QString(url).replace(u"http://"_s, u"ws://"_s) + u"/ws"_s;
}

double ServiceProcess::cpuSeconds() const {
    // Returns -1 when the stat file cannot be opened, for example once the process is gone.
    QFile stat(u"/proc/%1/stat"_s.arg(pid()));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // Fields after the command name, which is in parentheses: utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    if (fields.size() < 13)
        return -1;
    // Splitting after the last ')' keeps a command name that contains spaces or ')' from shifting
    // the later fields. The tick counts are divided by the clock rate: 250 + 50 ticks at 100 per
    // second give 3.0 s.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// Sends SIGTERM first and falls back to SIGKILL if the service has not exited within 3 s. Each
// wait is bounded at 3 s, so a hung service does not stall teardown indefinitely.
ServiceProcess::~ServiceProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
}

// Sends one request synchronously: a nested loop runs until the reply finishes or 20 s pass. After
// a timeout the reply is read unfinished, so status is 0 and json is empty unless data had already
// arrived.
Reply Http::request(const QByteArray& method, const QString& path, const QByteArray& body, const QString& token,
                    const QByteArray& contentType) {
    QNetworkRequest req(QUrl(base_ + path));
    // The Authorization header is sent only for a non-empty token, so calls that need no user pass
    // an empty one.
    if (!token.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    // An empty body sends no Content-Type at all, even when contentType is given, as with the
    // empty form posts to the pay page.
    if (!body.isEmpty()) req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // sendCustomRequest accepts any verb, so GET, POST and PUT all share this single path.
    QNetworkReply* reply = nam_.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.raw = reply->readAll();
    r.headers = reply->rawHeaderPairs();
    // A body that is not a JSON object, such as an HTML page, leaves json empty, while raw still
    // holds the bytes.
    r.json = QJsonDocument::fromJson(r.raw).object();
    reply->deleteLater();
    return r;
}

// Serializes the object in compact form and sends it with the default application/json content
// type.
Reply Http::post(const QString& path, const QJsonObject& body, const QString& token) {
    return request("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
}

Reply Http::put(const QString& path, const QJsonObject& body, const QString& token) {
    return request("PUT", path, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
}

// Makes three calls in order: request a code, read it back through the /__test/last-otp hook, then
// verify it, always with area code 86. No step is checked, so a failure anywhere yields a Session
// with empty fields.
Session signIn(Http& http, const QString& phone) {
    http.request("POST", u"/api/auth/send-otp?phoneNumber=%1&areaCode=86"_s.arg(phone));
    const QString code = http.get(u"/__test/last-otp?phoneNumber=%1&areaCode=86"_s.arg(phone)).obj().value(u"code"_s).toString();
    const Reply r = http.request("POST", u"/api/auth/verify-otp?phoneNumber=%1&otp=%2&areaCode=86"_s.arg(phone, code));
    const QJsonObject d = r.obj();
    return {d.value(u"userNo"_s).toString(), d.value(u"accessToken"_s).toString(), d.value(u"refreshToken"_s).toString(),
            d.value(u"spaces"_s).toArray()};
}

// A creates the pairing and B joins with the invite code from A's reply. spaceNo and groupId come
// from that creation reply.
Island pair(Http& http, const Session& a, const Session& b) {
    const QJsonObject created =
        http.post(u"/api/pairings"_s, {{u"selfNickname"_s, u"A"_s}, {u"partnerNickname"_s, u"B"_s}}, a.accessToken).obj();
    http.post(u"/api/pairings/join"_s, {{u"inviteCode"_s, created.value(u"inviteCode"_s)}}, b.accessToken);
    Island island{created.value(u"spaceNo"_s).toString(), created.value(u"conversationId"_s).toString(), {}};
    // directAiA comes from the card in A's space list whose spaceNo matches, and stays empty if no
    // card matches.
    for (const QJsonValue& card : http.get(u"/api/spaces"_s, a.accessToken).data().toArray())
        if (card.toObject().value(u"spaceNo"_s).toString() == island.spaceNo)
            island.directAiA = card.toObject().value(u"directAi"_s).toObject().value(u"conversationId"_s).toString();
    return island;
}

// Each text frame is parsed, appended when keepFrames is set, passed to onFrame, and then
// inspected. A ready frame sets readyReceived, and with autoAck an event carrying a msgId is
// acknowledged at once. With keepFrames false, outbox() sees no new frames, but onFrame still
// runs.
WsClient::WsClient(bool autoAck) : autoAck_(autoAck) {
    connect(&socket_, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        if (keepFrames) frames.append(frame);
        if (onFrame) onFrame(frame);
        const QString type = frame.value(u"type"_s).toString();
        if (type == u"ready"_s) readyReceived = true;
        if (autoAck_ && type == u"event"_s && frame.contains(u"msgId"_s)) ack(frame.value(u"msgId"_s).toString());
    });
    // disconnected is never reset, and it lets open() stop waiting on a refused connection.
    connect(&socket_, &QWebSocket::disconnected, this, [this] { disconnected = true; });
}

// Adds ?clientType=desktop to the URL and offers the protocols in the handshake; openWithToken
// passes the token as one of them. It waits for ready, a disconnect or any socket error, and
// returns only readyReceived, so both a timeout and a rejection give false.
bool WsClient::open(const QString& wsUrl, const QStringList& protocols, int timeoutMs) {
    QWebSocketHandshakeOptions options;
    options.setSubprotocols(protocols);
    socket_.open(QNetworkRequest(QUrl(wsUrl + u"?clientType=desktop"_s)), options);
    waitUntil([this] { return readyReceived || disconnected || socket_.error() != QAbstractSocket::UnknownSocketError; },
              timeoutMs);
    return readyReceived;
}

// The ack carries its own msgId, the event's id prefixed with web-test-, and names the
// acknowledged event in payload.data.messageId; ts is sent as 0.
void WsClient::ack(const QString& msgId) {
    const QJsonObject frame{{u"version"_s, 1},
                            {u"type"_s, u"ack"_s},
                            {u"msgId"_s, u"web-test-"_s + msgId},
                            {u"ts"_s, 0},
                            {u"payload"_s, QJsonObject{{u"data"_s, QJsonObject{{u"messageId"_s, msgId}}}}}};
    socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

// Keeps only event frames whose payload.event is im.outbox and returns their payload.data, in the
// order the frames were recorded.
QList<QJsonObject> WsClient::outbox() const {
    QList<QJsonObject> out;
    for (const QJsonObject& f : frames) {
        const QJsonObject payload = f.value(u"payload"_s).toObject();
        if (f.value(u"type"_s).toString() == u"event"_s && payload.value(u"event"_s).toString() == u"im.outbox"_s)
            out.append(payload.value(u"data"_s).toObject());
    }
    return out;
}

// Filters outbox() by eventType, so each call scans every recorded frame again.
QList<QJsonObject> WsClient::outboxOfType(const QString& eventType) const {
    QList<QJsonObject> out;
    for (const QJsonObject& e : outbox())
        if (e.value(u"eventType"_s).toString() == eventType) out.append(e);
    return out;
}

// Posts a file through the object-storage form the signature describes; returns the HTTP status.
int formUpload(const QJsonObject& sig, const QString& policy, const QByteArray& contentType,
               const QByteArray& data) {
    // Fields are appended in order (key, policy, OSSAccessKeyId, signature, success_action_status)
    // with the file part last. The given policy is sent, and sig is not read for one.
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto field = [&](const QString& name, const QByteArray& value) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, u"form-data; name=\"%1\""_s.arg(name));
        part.setBody(value);
        multi->append(part);
    };
    field(u"key"_s, sig.value(u"objectKey"_s).toString().toUtf8());
    field(u"policy"_s, policy.toUtf8());
    field(u"OSSAccessKeyId"_s, sig.value(u"accessKeyId"_s).toString().toUtf8());
    field(u"signature"_s, sig.value(u"signature"_s).toString().toUtf8());
    field(u"success_action_status"_s, "200");
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromLatin1(contentType));
    // The upload's file name is the last path segment of objectKey, so a/b.png gives b.png.
    const QString fileName = sig.value(u"objectKey"_s).toString().section(u'/', -1);
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   u"form-data; name=\"file\"; filename=\"%1\""_s.arg(fileName));
    file.setBody(data);
    multi->append(file);
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.post(QNetworkRequest(QUrl(sig.value(u"host"_s).toString())), multi);
    // Parenting the form to the reply means deleting the reply also frees the form.
    multi->setParent(reply);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Unlike Http::request, no timer bounds this wait, so the call blocks until the host answers.
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

}  // namespace kiwa::service::testing
