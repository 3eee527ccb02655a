/*
 * Runs kiwa-service as a child process and reads the base URL from the listening line in its
 * merged output. It then makes blocking JSON calls to it, including the test-hook endpoints for
 * one-time codes, injected failures and the service clock. start() must succeed before any call,
 * because until then the base URL is empty.
 */
#include "service_process.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace kiwa::testing {

ServiceProcess::ServiceProcess()
    : m_process(std::make_unique<QProcess>())
    , m_nam(std::make_unique<QNetworkAccessManager>()) {}

// Stops a running child with terminate, then kill if it has not exited within 3 s, then waits
// again, so the service does not outlive the test.
ServiceProcess::~ServiceProcess() {
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000))
            m_process->kill();
        m_process->waitForFinished(3000);
    }
}

bool ServiceProcess::start(const QStringList& extraArgs) {
    // Merging the channels means the listening line is found whichever stream carries it, and
    // lastOutput() holds everything.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system pick a free port, which is then read back from the listening line.
    m_process->start(QStringLiteral(KIWA_SERVICE_BINARY),
                     QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                                 QStringLiteral(":memory:"), QStringLiteral("--seed"), QStringLiteral("demo"),
                                 QStringLiteral("--test-hooks")} +
                         extraArgs);
    if (!m_process->waitForStarted(5000))
        return false;
    static const QRegularExpression listening(QStringLiteral("kiwa-service listening on (http://\\S+)"));
    QElapsedTimer waited;
    waited.start();
    // Polls for up to 15 s in 200 ms steps and matches against all output gathered so far, since
    // the line may arrive in pieces. It stops early if the process has exited.
    while (waited.elapsed() < 15000) {
        m_process->waitForReadyRead(200);
        m_output += QString::fromUtf8(m_process->readAll());
        const auto match = listening.match(m_output);
        if (match.hasMatch()) {
            m_baseUrl = match.captured(1);
            return true;
        }
        if (m_process->state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

QJsonValue ServiceProcess::call(const QByteArray& method, const QString& pathAndQuery,
                                const QJsonValue& body) {
    QNetworkRequest request(QUrl(m_baseUrl + pathAndQuery));
    QByteArray payload;
    // An undefined body sends no payload. A body that is not an object is sent as a literal null.
    if (!body.isUndefined()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        payload = body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                                  : QByteArray("null");
    }
    QNetworkReply* reply = m_nam->sendCustomRequest(request, method, payload);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Caps the wait at 10 s. If the reply has not finished by then, whatever it has read is
    // parsed, and anything that is not a JSON object is wrapped as "httpError".
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray text = reply->readAll();
    reply->deleteLater();
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        return QJsonObject{{QStringLiteral("httpError"), QString::fromUtf8(text)}};
    return document.object();
}

QString ServiceProcess::lastOtp(const QString& phoneNumber, const QString& areaCode) {
    const QJsonValue envelope =
        call("GET", QStringLiteral("/__test/last-otp?phoneNumber=%1&areaCode=%2").arg(phoneNumber, areaCode));
    // Gives an empty string when the envelope lacks data.code.
    return envelope[QStringLiteral("data")][QStringLiteral("code")].toString();
}

void ServiceProcess::fail(const QString& path, const QJsonObject& how) {
    QJsonObject body = how;
    // The target path travels inside the same body as the failure description.
    body.insert(QStringLiteral("path"), path);
    call("POST", QStringLiteral("/__test/fail"), body);
}

void ServiceProcess::advanceClock(qint64 ms) {
    // Sent as a double because JSON numbers in QJsonValue are doubles.
    call("POST", QStringLiteral("/__test/clock"), QJsonObject{{QStringLiteral("advanceMs"), double(ms)}});
}

} // namespace kiwa::testing
