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
} // namespace

SingleInstance::SingleInstance(QString channelName, QObject* parent)
    : QObject(parent), m_channel(std::move(channelName)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::channelFor(const QString& identifier, const QString& dataDir) {
    const auto digest = QCryptographicHash::hash(dataDir.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("%1-%2-%3").arg(identifier).arg(getuid()).arg(QString::fromLatin1(digest));
}

bool SingleInstance::claim() {
    if (notifyPrimary()) {
        return false;
    }
    if (listen()) {
        return true;
    }
    // Another process may have won the race between our probe and our listen.
    if (notifyPrimary()) {
        return false;
    }
    qCWarning(lcInstance) << "running without the single-instance guard";
    return true;
}

bool SingleInstance::notifyPrimary() const {
    QLocalSocket socket;
    socket.connectToServer(m_channel);
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        return false;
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
                if (peer->readAll().contains(kActivate.trimmed())) {
                    peer->write("ok\n");
                    peer->flush();
                    qCInfo(lcInstance) << "second launch: bringing the main window forward";
                    Q_EMIT secondLaunch();
                }
            });
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
    return true;
}

} // namespace kiwa::shell
