#pragma once

// A private session bus (its own dbus-daemon, which the test starts and stops) and a small
// notification server on it that records what clients ask of it, so notification code can be
// tested against real D-Bus traffic without a desktop.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QImage>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

class PrivateSessionBus {
public:
    PrivateSessionBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted(10000))
            return;
        while (!m_address.contains(';') && !m_address.contains('\n') && m_daemon.waitForReadyRead(10000))
            m_address += m_daemon.readAllStandardOutput();
        m_address = m_address.trimmed();
        if (!m_address.isEmpty()) {
            m_previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_address);
        }
    }
    ~PrivateSessionBus() {
        for (const QString& name : std::as_const(m_connections))
            QDBusConnection::disconnectFromBus(name);
        if (!m_address.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_previous);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000))
                m_daemon.kill();
        }
    }
    bool running() const { return !m_address.isEmpty(); }
    QString address() const { return QString::fromUtf8(m_address); }

    // A new connection to this bus. By its address: libdbus keeps the first session address it
    // read for the whole process, and a test process may start more than one bus. Named
    // connections are shared process-wide, so each bus gets names of its own.
    QDBusConnection connect(const QString& role) {
        static int serial = 0;
        const QString name = QStringLiteral("%1-%2").arg(role).arg(++serial);
        m_connections.append(name);
        return QDBusConnection::connectToBus(address(), name);
    }

private:
    QProcess m_daemon;
    QStringList m_connections;
    QByteArray m_address;
    QByteArray m_previous;
};

// Hears the launcher count the way docks and task managers do.
class LauncherEntryListener : public QObject {
    Q_OBJECT
public:
    explicit LauncherEntryListener(QDBusConnection bus) {
        bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                    QStringLiteral("Update"), this, SLOT(Update(QString, QVariantMap)));
    }
    QList<std::pair<QString, QVariantMap>> updates;

public Q_SLOTS:
    void Update(const QString& appUri, const QVariantMap& properties) {
        updates.append({appUri, properties});
    }
};

class StandInNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Received {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0; // what the server answered
    };

    explicit StandInNotificationServer(QDBusConnection bus)
        : m_bus(std::move(bus)) {}

    bool start() {
        return m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                    QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    // The user clicks the notification.
    void click(uint id) { emitSignal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")}); }

    // The picture a Notify carried in its "image-data" hint (null when it had none).
    static QImage imageOf(const Received& notify) {
        const QVariant hint = notify.hints.value(QStringLiteral("image-data"));
        if (!hint.canConvert<QDBusArgument>())
            return {};
        const auto argument = hint.value<QDBusArgument>();
        int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
        bool alpha = false;
        QByteArray data;
        argument.beginStructure();
        argument >> width >> height >> stride >> alpha >> bits >> channels >> data;
        argument.endStructure();
        if (bits != 8 || channels != 4 || !alpha || data.size() < qsizetype(stride) * height)
            return {};
        return QImage(reinterpret_cast<const uchar*>(data.constData()), width, height, stride,
                      QImage::Format_RGBA8888)
            .copy();
    }

    QList<Received> notifications;
    QList<uint> closed;

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
        const uint id = replacesId != 0 ? replacesId : ++m_lastId;
        notifications.append({appName, replacesId, appIcon, summary, body, actions, hints, id});
        return id;
    }
    void CloseNotification(uint id) {
        closed.append(id);
        emitSignal(QStringLiteral("NotificationClosed"), {id, 3u});
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("Kiwa tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("stand-in");
    }

private:
    void emitSignal(const QString& name, const QVariantList& arguments) {
        QDBusMessage signal =
            QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                       QStringLiteral("org.freedesktop.Notifications"), name);
        signal.setArguments(arguments);
        m_bus.send(signal);
    }

    QDBusConnection m_bus;
    uint m_lastId = 0;
};
