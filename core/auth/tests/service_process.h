#pragma once

// A kiwa-service child process for one test: ephemeral port, in-memory database, demo seed and test
// hooks. Hooks are called with a blocking helper (an event loop spins while waiting).

#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

class QNetworkAccessManager;

namespace kiwa::testing {

class ServiceProcess {
public:
    ServiceProcess();
    ~ServiceProcess();

    // Starts the service (with extra options such as {"--access-ttl-s", "60"}) and waits for its
    // "listening on" line; false (with the output in lastOutput()) when it did not come up.
    bool start(const QStringList& extraArgs = {});
    QString baseUrl() const { return m_baseUrl; }
    QString lastOutput() const { return m_output; }

    // A raw call to the service; returns the envelope (or an object with "httpError").
    QJsonValue call(const QByteArray& method, const QString& pathAndQuery,
                    const QJsonValue& body = QJsonValue());
    // The last one-time code sent to the number.
    QString lastOtp(const QString& phoneNumber, const QString& areaCode);
    // The next `count` calls to `path` fail (or are delayed) as described.
    void fail(const QString& path, const QJsonObject& how);
    void advanceClock(qint64 ms);

private:
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    QString m_baseUrl;
    QString m_output;
};

} // namespace kiwa::testing
