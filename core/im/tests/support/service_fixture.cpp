/*
 * Runs a real service binary as a child process and gives tests blocking helpers to reach it. The
 * constructor starts it on port 0 with an in-memory database, demo seed and test hooks. It then
 * scans the merged output for the listening line that yields the base URL, which ok() depends on.
 * call sends one HTTP request and waits in a nested event loop, and signIn chains calls through
 * the one-time-code login. The destructor stops the process.
 */
#include "service_fixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace kiwa::testing {

// Pumps the event loop in 5 ms slices so timers and sockets make progress; the timeout is checked
// between slices, and an already-true condition returns true at once.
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

ServiceFixture::ServiceFixture(QStringList extraArgs) {
    QStringList args{QStringLiteral("--port"),       QStringLiteral("0"),
                     QStringLiteral("--db"),         QStringLiteral(":memory:"),
                     QStringLiteral("--seed"),       QStringLiteral("demo"),
                     QStringLiteral("--test-hooks"), QStringLiteral("--agent-delay-ms"),
                     QStringLiteral("60000")};
    args += extraArgs;
    // Merged channels let the listening line be found whether the service prints it to stdout or
    // stderr.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QString::fromUtf8(KIWA_SERVICE_BINARY), args);
    // On a start failure m_baseUrl stays empty, so ok() reports false.
    if (!m_process.waitForStarted(10000))
        return;
    static const QRegularExpression listening(
        QStringLiteral("kiwa-service listening on (http://[0-9.]+:[0-9]+)"));
    QElapsedTimer timer;
    timer.start();
    // Matching runs on all the output gathered so far, so a line split across two reads still
    // matches.
    while (timer.elapsed() < 15000 && m_baseUrl.isEmpty()) {
        m_process.waitForReadyRead(200);
        m_output += QString::fromUtf8(m_process.readAll());
        const auto match = listening.match(m_output);
        if (match.hasMatch())
            m_baseUrl = match.captured(1);
        // A service that died before listening ends the wait early instead of spending the full 15
        // s.
        if (m_process.state() == QProcess::NotRunning)
            break;
    }
    // Keep draining the output so the service never blocks on a full pipe.
    QObject::connect(&m_process, &QProcess::readyRead, &m_process,
                     [this] { m_output += QString::fromUtf8(m_process.readAll()); });
}

ServiceFixture::~ServiceFixture() {
    // Asks politely first, then kills if the process has not exited within 3 s.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QString ServiceFixture::wsUrl() const {
    QString url = m_baseUrl;
    url.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
    return url + QStringLiteral("/ws");
}

HookReply ServiceFixture::call(const QByteArray& method, const QString& path, const QJsonObject& body,
                               const QString& token) {
    QNetworkRequest request(QUrl(m_baseUrl + path));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QByteArray payload;
    // A GET sends no body and no content type.
    if (method != "GET") {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    QNetworkReply* reply = m_nam.sendCustomRequest(request, method, payload);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Caps the wait at 20 s; a reply still unfinished then gives status 0.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    HookReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A body that is not a JSON object gives an empty object.
    out.body = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return out;
}

// The send-otp reply is ignored; if verification fails, the token, userNo and spaces come back
// empty.
QString ServiceFixture::signIn(const QString& phone) {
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

} // namespace kiwa::testing
