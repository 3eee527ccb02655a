#pragma once

// A real kiwa-service on loopback for the over-the-wire tests of the client core: started on an
// ephemeral port with an in-memory database and the test hooks, signed in to over plain HTTP.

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

struct HookReply {
    int status = 0;
    QJsonObject body; // the envelope
    QJsonValue data() const { return body.value(QStringLiteral("data")); }
};

class ServiceFixture {
public:
    // Extra command-line options, e.g. {"--heartbeat-ms", "40000"}.
    explicit ServiceFixture(QStringList extraArgs = {});
    ~ServiceFixture();

    bool ok() const { return !m_baseUrl.isEmpty(); }
    QString baseUrl() const { return m_baseUrl; }
    QString wsUrl() const;
    QString output() const { return m_output; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // How the service ended: "exit code N", or "signal N" when a signal stopped it.
    QString exitDescription() const {
        return m_process.exitStatus() == QProcess::CrashExit
                   ? QStringLiteral("signal %1").arg(m_process.exitCode())
                   : QStringLiteral("exit code %1").arg(m_process.exitCode());
    }

    // Signs in with the demo code (the demo world is seeded); returns the access token.
    QString signIn(const QString& phone = QStringLiteral("13800138000"));
    QString userNo() const { return m_userNo; }
    // The signed-in user's first space card.
    QJsonObject firstSpace() const {
        return m_spaces.isEmpty() ? QJsonObject() : m_spaces.first().toObject();
    }

    // Plain HTTP to the service (test hooks and set-up).
    HookReply call(const QByteArray& method, const QString& path, const QJsonObject& body = {},
                   const QString& token = {});

private:
    QProcess m_process;
    QString m_baseUrl;
    QString m_output;
    QString m_userNo;
    QJsonArray m_spaces;
    QNetworkAccessManager m_nam;
};

} // namespace kiwa::testing
