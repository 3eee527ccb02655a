/*
 * Shows desktop notifications through the org.freedesktop.Notifications D-Bus service, keeping at
 * most one server notification per conversation id. m_entries maps each conversation to an Entry
 * that holds the server id, a queued notification and two flags. Notify is sent asynchronously;
 * while its reply is pending, a newer show replaces the queued notification and a close is
 * deferred through closeWhenKnown. onIdReceived then sends the queued one, reusing the server id
 * so the server replaces it, or carries out the deferred close. The server's ActionInvoked and
 * NotificationClosed signals are mapped back to conversations by server id.
 */
#include "freedesktop_notifications.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QLoggingCategory>
#include <QPointer>

namespace kiwa::shell {
namespace {
Q_LOGGING_CATEGORY(lcNotify, "kiwa.shell.notifications")

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kDefaultAction = QStringLiteral("default");
// Servers cut larger pictures down anyway; a small one keeps the message on the bus small.
constexpr int kImageSide = 96;

// Mirrors the specification's "image-data" hint structure: width, height, row stride, alpha flag,
// bits per sample, channels and pixel bytes.
struct ImageData {
    int width = 0;
    int height = 0;
    int rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;
};
} // namespace
} // namespace kiwa::shell

Q_DECLARE_METATYPE(kiwa::shell::ImageData)

namespace kiwa::shell {
namespace {

// The field order here must match the specification's structure signature, or the server cannot
// decode the image.
QDBusArgument& operator<<(QDBusArgument& out, const ImageData& image) {
    out.beginStructure();
    out << image.width << image.height << image.rowStride << image.hasAlpha << image.bitsPerSample
        << image.channels << image.data;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, ImageData& image) {
    in.beginStructure();
    in >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample >>
        image.channels >> image.data;
    in.endStructure();
    return in;
}

void registerImageType() {
    // The static local makes the D-Bus type registration run only once.
    static const bool registered = [] {
        qDBusRegisterMetaType<ImageData>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

QVariant notificationImageHint(const QImage& source) {
    registerImageType();
    QImage image = source;
    // Only larger images are scaled down: 400×200 becomes 96×48, while a 50×50 image stays as it
    // is.
    if (image.width() > kImageSide || image.height() > kImageSide) {
        image = image.scaled(kImageSide, kImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // RGBA8888 stores the bytes as R, G, B, A, which matches the struct defaults of alpha present,
    // 8 bits per sample and 4 channels.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    ImageData data;
    data.width = image.width();
    data.height = image.height();
    // The row stride is taken from the image rather than computed; a 96-pixel-wide image gives 384
    // bytes per row.
    data.rowStride = int(image.bytesPerLine());
    data.data = QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    return QVariant::fromValue(data);
}

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QString desktopEntry, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_desktopEntry(std::move(desktopEntry)) {
    registerImageType();
    // Both slot signatures must match the D-Bus signals exactly, or the connections are not made.
    m_bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

FreedesktopNotifications::~FreedesktopNotifications() = default;

bool FreedesktopNotifications::serverAvailable() const {
    // Without a connection or a bus interface, there is no server to ask.
    if (!m_bus.isConnected() || m_bus.interface() == nullptr) {
        return false;
    }
    const QDBusReply<bool> registered = m_bus.interface()->isServiceRegistered(kService);
    return registered.isValid() && registered.value();
}

void FreedesktopNotifications::show(const DesktopNotification& notification) {
    // operator[] creates the entry on the first notification for a conversation.
    Entry& entry = m_entries[notification.conversationId];
    entry.conversationType = notification.conversationType;
    // A new show cancels a close that was waiting for the server id.
    entry.closeWhenKnown = false;
    // Only one Notify per conversation is in flight at a time; while one is waiting, only the
    // newest notification is kept in queued.
    if (entry.waitingForId) {
        entry.queued = notification;
        return;
    }
    send(notification, entry);
}

void FreedesktopNotifications::send(const DesktopNotification& notification, Entry& entry) {
    QVariantMap hints{{QStringLiteral("desktop-entry"), m_desktopEntry},
                      {QStringLiteral("category"), QStringLiteral("im.received")}};
    // Falls back to m_fallbackImage when the notification carries no picture; if both are null, no
    // image hint is sent.
    const QImage& image = notification.image.isNull() ? m_fallbackImage : notification.image;
    if (!image.isNull()) {
        hints.insert(QStringLiteral("image-data"), notificationImageHint(image));
    }
    auto call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // The application icon names the product icon the desktop entry installs; the picture of the
    // sender, when there is one, goes in the image hint and takes precedence on every server.
    call << QStringLiteral("Kiwa") << entry.serverId << m_desktopEntry << notification.summary
         << notification.body << QStringList{kDefaultAction, QStringLiteral("Open")} << hints << qint32(-1);
    entry.waitingForId = true;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, id = notification.conversationId](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<uint> reply = *done;
                if (reply.isError()) {
                    qCInfo(lcNotify) << "the notification server refused a notification:"
                                     << reply.error().message();
                }
                // An error is stored as server id 0, which close skips and conversationOf never
                // matches.
                onIdReceived(id, reply.isError() ? 0 : reply.value());
            });
}

void FreedesktopNotifications::onIdReceived(const QString& conversationId, uint serverId) {
    const auto found = m_entries.find(conversationId);
    // A reply for a conversation that no longer has an entry is ignored.
    if (found == m_entries.end()) {
        return;
    }
    Entry& entry = *found;
    entry.waitingForId = false;
    entry.serverId = serverId;
    if (entry.queued) {
        // queued is cleared before send, so the entry is in a clean state when the next Notify
        // starts waiting.
        const DesktopNotification next = *std::exchange(entry.queued, std::nullopt);
        send(next, entry);
        return;
    }
    // Carries out a close that was requested while the id was pending.
    if (entry.closeWhenKnown) {
        close(conversationId);
    }
}

void FreedesktopNotifications::close(const QString& conversationId) {
    const auto found = m_entries.find(conversationId);
    if (found == m_entries.end()) {
        return;
    }
    // The server id is not known yet, so the pending notification is dropped and the close waits
    // for onIdReceived.
    if (found->waitingForId) {
        found->queued.reset();
        found->closeWhenKnown = true;
        return;
    }
    const uint serverId = found->serverId;
    m_entries.erase(found);
    // Server id 0 means the server never accepted a notification, so there is nothing to close on
    // the bus.
    if (serverId == 0) {
        return;
    }
    auto call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("CloseNotification"));
    call << serverId;
    m_bus.asyncCall(call);
}

QString FreedesktopNotifications::conversationOf(uint serverId) const {
    // A linear search; server id 0 matches no conversation.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (serverId != 0 && it->serverId == serverId) {
            return it.key();
        }
    }
    return {};
}

void FreedesktopNotifications::onActionInvoked(uint id, const QString& action) {
    const QString conversationId = conversationOf(id);
    // Only the "default" action activates a conversation; any other action key is ignored.
    if (conversationId.isEmpty() || action != kDefaultAction) {
        return;
    }
    Q_EMIT activated(conversationId, m_entries.value(conversationId).conversationType);
}

void FreedesktopNotifications::onNotificationClosed(uint id, uint) {
    const QString conversationId = conversationOf(id);
    // An entry waiting for an id is kept, because its pending Notify reply still needs the entry.
    if (!conversationId.isEmpty() && !m_entries.value(conversationId).waitingForId) {
        m_entries.remove(conversationId);
    }
}

} // namespace kiwa::shell
