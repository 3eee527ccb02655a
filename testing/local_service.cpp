/*
 * Runs a kiwa-service child process for tests and talks to it over HTTP with blocking calls. start
 * launches the binary on a free port with an in-memory demo database and test hooks, then reads
 * its merged output until it announces its base URL. Later output is still collected for failure
 * messages. call sends an API request, authenticated when given a token, and returns the status
 * with the parsed JSON. envelope reaches the /__test endpoints for the last one-time code,
 * injected failures and the service clock, and turns a reply that is not JSON into an httpError
 * object.
 */
#include "local_service.h"

#include "test_paths.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace kiwa::testing {

// Blocks on a local event loop until the reply finishes, with no timeout; a failed download
// returns whatever body arrived.
QByteArray downloadBytes(const QString& url) {
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    return bytes;
}

// Runs the event loop for 5 ms between checks, so timers and network replies progress; returns
// false once more than timeoutMs has passed without the condition holding.
bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

LocalService::~LocalService() {
    // Asks the process to end, and kills it only if it has not exited within three seconds.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool LocalService::start(const QStringList& extraArgs) {
    // Port 0 lets the service pick a free port; the actual one comes from the listening line
    // parsed below.
    const QStringList args{QStringLiteral("--port"),      QStringLiteral("0"),      QStringLiteral("--db"),
                           QStringLiteral(":memory:"),    QStringLiteral("--seed"), QStringLiteral("demo"),
                           QStringLiteral("--test-hooks")};
    // Merging puts stderr into the same stream, so startup errors show up in m_output.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(paths::serviceBinary(), args + extraArgs);
    if (!m_process.waitForStarted(10000))
        return false;
    static const QRegularExpression listening(
        QStringLiteral("kiwa-service listening on (http://[0-9.]+:[0-9]+)"));
    QElapsedTimer timer;
    timer.start();
    // Polls in 200 ms reads for up to 15 s. The pattern is matched against all output so far, so
    // an announcement split across two reads is still found, and the loop stops early if the
    // process exits first.
    while (timer.elapsed() < 15000 && m_baseUrl.isEmpty()) {
        m_process.waitForReadyRead(200);
        m_output += QString::fromUtf8(m_process.readAll());
        const auto match = listening.match(m_output);
        if (match.hasMatch())
            m_baseUrl = match.captured(1);
        if (m_process.state() == QProcess::NotRunning)
            break;
    }
    // Connected only after the startup loop, so output read there is not appended twice.
    QObject::connect(&m_process, &QProcess::readyRead, &m_process,
                     [this] { m_output += QString::fromUtf8(m_process.readAll()); });
    return ok();
}

QString LocalService::wsUrl() const {
    QString url = m_baseUrl;
    url.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
    return url + QStringLiteral("/ws");
}

QString LocalService::exitDescription() const {
    return m_process.exitStatus() == QProcess::CrashExit
               ? QStringLiteral("signal %1").arg(m_process.exitCode())
               : QStringLiteral("exit code %1").arg(m_process.exitCode());
}

LocalService::RawReply LocalService::send(QNetworkRequest request, const QByteArray& method,
                                          const QByteArray& payload) {
    QNetworkReply* reply = m_nam.sendCustomRequest(request, method, payload);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The 20-second timer ends the wait even if the reply never finishes; status and body are then
    // read from the unfinished reply, and a missing status reads as 0.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    RawReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    reply->deleteLater();
    return out;
}

HookReply LocalService::call(const QByteArray& method, const QString& path, const QJsonObject& body,
                             const QString& token) {
    QNetworkRequest request(QUrl(m_baseUrl + path));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QByteArray payload;
    // GET requests carry no body; every other method sends body as compact JSON with a JSON
    // content type.
    if (method != "GET") {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    const RawReply raw = send(request, method, payload);
    // A body that is not a JSON object gives an empty object alongside the status.
    return {raw.status, QJsonDocument::fromJson(raw.body).object()};
}

QJsonValue LocalService::envelope(const QByteArray& method, const QString& pathAndQuery,
                                  const QJsonValue& body) {
    QNetworkRequest request(QUrl(m_baseUrl + pathAndQuery));
    QByteArray payload;
    // An undefined body sends no payload; any defined value that is not an object is sent as the
    // JSON literal null.
    if (!body.isUndefined()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        payload = body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                                  : QByteArray("null");
    }
    const RawReply raw = send(request, method, payload);
    const QJsonDocument document = QJsonDocument::fromJson(raw.body);
    if (!document.isObject())
        return QJsonObject{{QStringLiteral("httpError"), QString::fromUtf8(raw.body)}};
    return document.object();
}

QString LocalService::signIn(const QString& phone) {
    const QString query = QStringLiteral("?phoneNumber=%1&areaCode=86").arg(phone);
    call("POST", QStringLiteral("/api/auth/send-otp") + query);
    const HookReply verified =
        call("POST", QStringLiteral("/api/auth/verify-otp") + query + QStringLiteral("&otp=123456"));
    const QJsonObject session = verified.data().toObject();
    m_userNo = session.value(QStringLiteral("userNo")).toString();
    const QString token = session.value(QStringLiteral("accessToken")).toString();
    m_spaces = call("GET", QStringLiteral("/api/spaces?avatarScope=global"), {}, token).data().toArray();
    return token;
}

QJsonObject LocalService::firstSpace() const {
    return m_spaces.isEmpty() ? QJsonObject() : m_spaces.first().toObject();
}

QString LocalService::lastOtp(const QString& phoneNumber, const QString& areaCode) {
    const QJsonValue reply = envelope(
        "GET", QStringLiteral("/__test/last-otp?phoneNumber=%1&areaCode=%2").arg(phoneNumber, areaCode));
    // When the reply is not JSON, envelope returns an httpError object without data, so the result
    // is an empty string.
    return reply[QStringLiteral("data")][QStringLiteral("code")].toString();
}

void LocalService::fail(const QString& path, const QJsonObject& how) {
    QJsonObject body = how;
    // The path goes into a copy of the caller's description and replaces any path key already
    // there.
    body.insert(QStringLiteral("path"), path);
    envelope("POST", QStringLiteral("/__test/fail"), body);
}

void LocalService::advanceClock(qint64 ms) {
    envelope("POST", QStringLiteral("/__test/clock"), QJsonObject{{QStringLiteral("advanceMs"), double(ms)}});
}

ServiceFixture::ServiceFixture(const QStringList& extraArgs) {
    // Always passes --agent-delay-ms 60000 ahead of the caller's arguments; the start result is
    // not checked here, so callers check ok().
    start(QStringList{QStringLiteral("--agent-delay-ms"), QStringLiteral("60000")} + extraArgs);
}

} // namespace kiwa::testing
