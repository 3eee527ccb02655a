#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <optional>

namespace kiwa::shell {

// One message notification on the desktop. There is at most one per conversation: the next one of
// the same conversation replaces it.
struct DesktopNotification {
    QString conversationId;
    QString conversationType;
    QString summary;
    QString body;
    QImage image; // null: the product icon
};

// A client of the freedesktop notification server (org.freedesktop.Notifications) on one bus.
// Notify answers arrive asynchronously; while one is outstanding for a conversation, a newer
// notification of that conversation waits for it so it can replace the right one.
class FreedesktopNotifications : public QObject {
    Q_OBJECT
public:
    FreedesktopNotifications(QDBusConnection bus, QString desktopEntry, QObject* parent = nullptr);
    ~FreedesktopNotifications() override;

    // What a notification without a picture of its own shows (the product icon).
    void setFallbackImage(const QImage& image) { m_fallbackImage = image; }
    // A server owns the well-known name right now.
    bool serverAvailable() const;
    void show(const DesktopNotification& notification);
    // Takes the conversation's notification off the desktop (also one whose Notify is still out).
    void close(const QString& conversationId);
    bool isShowing(const QString& conversationId) const { return m_entries.contains(conversationId); }

Q_SIGNALS:
    // The user clicked the notification (its default action).
    void activated(const QString& conversationId, const QString& conversationType);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Entry {
        uint serverId = 0;
        QString conversationType;
        bool waitingForId = false;
        std::optional<DesktopNotification> queued; // sent once the id is known
        bool closeWhenKnown = false;
    };
    void send(const DesktopNotification& notification, Entry& entry);
    void onIdReceived(const QString& conversationId, uint serverId);
    QString conversationOf(uint serverId) const;

    QDBusConnection m_bus;
    QString m_desktopEntry;
    QImage m_fallbackImage;
    QHash<QString, Entry> m_entries;
};

// The "image-data" hint of the notification protocol: (iiibiiay), RGBA with 8 bits per sample.
QVariant notificationImageHint(const QImage& image);

} // namespace kiwa::shell
