#include "single_instance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <unistd.h>

namespace kiwa::shell {

Q_LOGGING_CATEGORY(lcInstance, "kiwa.shell.instance")

namespace {
constexpr int kConnectTimeoutMs = 1000;
const QByteArray kActivate = "activate\n";
const QByteArray kOpenPrefix = "open ";
// An argument longer than this is not a link anyone clicked; the line is dropped.
constexpr qsizetype kMaxLineBytes = 8192;
} // namespace

SingleInstance::SingleInstance(QString channelName, QObject* parent)
    : QObject(parent)
    , m_channel(std::move(channelName)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::channelFor(const QString& identifier, const QString& dataDir) {
    const auto digest = QCryptographicHash::hash(dataDir.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("%1-%2-%3").arg(identifier).arg(getuid()).arg(QString::fromLatin1(digest));
}

bool SingleInstance::claim(const QStringList& forwarded) {
    if (notifyPrimary(forwarded)) {
        return false;
    }
    if (listen()) {
        return true;
    }
    // Another process may have won the race between our probe and our listen.
    if (notifyPrimary(forwarded)) {
        return false;
    }
    qCWarning(lcInstance) << "running without the single-instance guard";
    return true;
}

bool SingleInstance::notifyPrimary(const QStringList& forwarded) const {
    QLocalSocket socket;
    socket.connectToServer(m_channel);
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        return false;
    }
    // Arguments first: the primary acknowledges the activation line, so by then it has read them.
    for (const QString& argument : forwarded) {
        const QByteArray line = argument.toUtf8();
        if (!line.contains('\n') && line.size() < kMaxLineBytes)
            socket.write(kOpenPrefix + line + '\n');
    }
    socket.write(kActivate);
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.waitForReadyRead(kConnectTimeoutMs); // the primary acknowledges before we exit
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen() {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_channel)) {
        // A crashed primary leaves its socket file behind; nobody answered on it, so clear it.
        QLocalServer::removeServer(m_channel);
        if (!m_server->listen(m_channel)) {
            qCWarning(lcInstance) << "single-instance channel unavailable:" << m_server->errorString();
            delete m_server;
            m_server = nullptr;
            return false;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                while (peer->canReadLine()) {
                    const QByteArray line = peer->readLine(kMaxLineBytes);
                    if (!line.endsWith('\n')) {
                        peer->abort(); // an over-long line: not one of ours
                        return;
                    }
                    if (line.startsWith(kOpenPrefix)) {
                        Q_EMIT argumentReceived(QString::fromUtf8(line.mid(kOpenPrefix.size()).chopped(1)));
                    } else if (line == kActivate) {
                        peer->write("ok\n");
                        peer->flush();
                        qCInfo(lcInstance) << "second launch: bringing the main window forward";
                        Q_EMIT secondLaunch();
                    }
                }
                if (peer->bytesAvailable() >= kMaxLineBytes)
                    peer->abort();
            });
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
    return true;
}

} // namespace kiwa::shell
