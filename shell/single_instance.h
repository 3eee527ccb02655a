#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace kiwa::shell {

// One running instance per application identifier and user. A second start tells the first one
// to come forward, hands it the arguments it was started with (a "kiwa://" link from the desktop,
// say), and then exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString channelName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The channel for an identifier: per user and per data folder, so separate profiles coexist.
    static QString channelFor(const QString& identifier, const QString& dataDir);

    // True when this process is now the primary instance. False when another instance answered
    // (it has been asked to show its main window and was handed `forwarded`).
    bool claim(const QStringList& forwarded = {});

Q_SIGNALS:
    void secondLaunch();
    // One argument a second start handed over; emitted before that start's secondLaunch.
    void argumentReceived(const QString& argument);

private:
    bool notifyPrimary(const QStringList& forwarded) const;
    bool listen();

    QString m_channel;
    QLocalServer* m_server = nullptr;
};

} // namespace kiwa::shell
