#pragma once

// A kiwa-service child process for one test: an ephemeral port on loopback, an in-memory database,
// the demo seed and the test hooks. Calls block while an event loop spins, so a test reads straight
// through; the service's output is drained the whole time (a full pipe would stall it) and kept for
// failure messages.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

namespace kiwa::testing {

// Runs the event loop until `done` holds or `timeoutMs` pass; returns whether it held.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// The body of a plain GET of `url` (an uploaded file, say); empty when nothing came.
QByteArray downloadBytes(const QString& url);

struct HookReply {
    int status = 0;
    QJsonObject body; // the envelope
    QJsonValue data() const { return body.value(QStringLiteral("data")); }
};

class LocalService {
public:
    LocalService() = default;
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    // Starts the service with extra options (e.g. {"--access-ttl-s", "60"}) and waits for its
    // "listening on" line; false (with the output in output()) when it did not come up.
    bool start(const QStringList& extraArgs = {});

    bool ok() const { return !m_baseUrl.isEmpty(); }
    QString baseUrl() const { return m_baseUrl; }
    QString wsUrl() const;
    QString output() const { return m_output; }
    QString lastOutput() const { return m_output; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // How the service ended: "exit code N", or "signal N" when a signal stopped it.
    QString exitDescription() const;

    // Plain HTTP to the service (test hooks and set-up); a JSON body goes with every call but GET.
    HookReply call(const QByteArray& method, const QString& path, const QJsonObject& body = {},
                   const QString& token = {});
    // A raw call that sends a body only when one is given; the envelope, or {"httpError": text} when
    // the answer was not JSON.
    QJsonValue envelope(const QByteArray& method, const QString& pathAndQuery,
                        const QJsonValue& body = QJsonValue(QJsonValue::Undefined));

    // Signs in with the demo code (the demo world is seeded); returns the access token.
    QString signIn(const QString& phone = QStringLiteral("13800138000"));
    QString userNo() const { return m_userNo; }
    // The signed-in user's first space card.
    QJsonObject firstSpace() const;

    // The last one-time code sent to the number.
    QString lastOtp(const QString& phoneNumber, const QString& areaCode);
    // The next calls to `path` fail (or are delayed) as `how` describes.
    void fail(const QString& path, const QJsonObject& how);
    void advanceClock(qint64 ms);

private:
    struct RawReply {
        int status = 0;
        QByteArray body;
    };
    RawReply send(QNetworkRequest request, const QByteArray& method, const QByteArray& payload);

    QProcess m_process;
    QNetworkAccessManager m_nam;
    QString m_baseUrl;
    QString m_output;
    QString m_userNo;
    QJsonArray m_spaces;
};

// A service started at once, whose agent holds its replies for a minute so a test sees the wait;
// options given here come after that one and may change it.
class ServiceFixture : public LocalService {
public:
    explicit ServiceFixture(const QStringList& extraArgs = {});
};

} // namespace kiwa::testing
