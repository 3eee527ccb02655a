#pragma once

// `useDesktopMessageNotifications`: turns the conversation list's unread changes into desktop
// signals while the interface runs in the desktop shell.
//
//   every list change while "ready"   badge (count; plus the drawn overlay on a tray desktop) and,
//                                     on a tray desktop, the tray preview when its text changed
//   the first "ready" after start or sign-in   nothing more: unread messages that were already
//                                     there never ring or notify
//   "idle" (signed out)               forgets the snapshot and clears the badge, the tray preview
//                                     and the blink
//   later growth while the main window is not active   one sound (when notifications are
//                                     permitted, else a one-off hint toast), on a tray desktop the
//                                     taskbar flash and the tray blink, then one notification per
//                                     conversation that grew: through the desktop's notification
//                                     server when one runs (who wrote, what, their picture; the
//                                     conversation's previous one replaced), else a shell toast on
//                                     a tray desktop or a system notification on a dock desktop
//   a conversation read (its count back to 0)   its server notification is taken away
//   "tray://open-conversation"        opens that chat unless it is the one on screen
//   main window activated             stops the tray blink
//   teen mode's gate up               no message text leaves the interface: the tray preview keeps
//                                     only a count, notifications and toasts say "a new message"
//                                     without naming who or where, and shown ones are taken away
//
// Every call into the host is best effort: failures are logged and swallowed.

#include "app_frame.h"
#include "desktop_rules.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace kiwa::core {
class Navigator;
struct ImOutboxEvent;
} // namespace kiwa::core

namespace kiwa::messaging {
class ConversationsStore;
class GroupCountStore;
} // namespace kiwa::messaging

namespace kiwa::components {
class ToastStore;
} // namespace kiwa::components

namespace kiwa::frame {

class MessageSound;
class TeenModeStore;
class ShellChannel;

// Side of the sender's picture in notifications and toasts, in pixels.
inline constexpr int NOTIFICATION_PICTURE_SIDE = 96;

using RealtimeListener = std::function<void(const core::ImOutboxEvent&)>;
using RealtimeUnsubscribe = std::function<void()>;

struct DesktopNotificationDeps {
    DesktopHost host;
    messaging::ConversationsStore* conversations = nullptr; // outlives the hook
    core::Navigator* navigator = nullptr;                   // outlives the hook; opens chats from the tray
    // Tells private chats from group chats when the tray names no type; may be null.
    messaging::GroupCountStore* groups = nullptr;
    components::ToastStore* toast = nullptr; // outlives the hook
    TeenModeStore* teenMode = nullptr;       // outlives the hook; may be null (never gated)
    // Null: the embedded message sound through the host's files.
    std::shared_ptr<MessageSound> sound;
    // Null: the frame's process-wide texts.
    core::TextLookup translate;
    // The realtime pushes, to learn who wrote the latest message of each conversation; may be empty.
    std::function<RealtimeUnsubscribe(RealtimeListener)> subscribeRealtime;
};

class DesktopMessageNotifications : public QObject {
    Q_OBJECT
public:
    explicit DesktopMessageNotifications(DesktopNotificationDeps deps, QObject* parent = nullptr);
    ~DesktopMessageNotifications() override;

    // For checks: the snapshot the next change is compared with (null before the first "ready").
    const std::optional<UnreadSnapshot>& previousSnapshot() const { return m_snapshot; }
    ShellChannel* channel() const { return m_channel; }

private:
    void onStoreChanged();
    void onShellEvent(const QString& event, const QJsonValue& payload);
    void onWindowActiveChanged();
    void onGateChanged();
    bool gated() const;

    void updateBadge(qint64 total);
    void forgetSignedOutUser();
    void pushTrayPreview();
    void sendTrayPreview(const TrayPreviewPayload& payload);
    bool windowHasFocus() const;
    bool notificationsPermitted();
    void announce();
    void showPermissionHintOnce();
    void notify(const UnreadIncrease& increase, bool viaServer);
    void closeReadNotifications();
    void closeAllNotifications();
    void rememberSender(const core::ImOutboxEvent& event);
    bool messageServerAvailable();

    struct Sender {
        std::optional<QString> name;
        QImage picture;
    };
    // Who wrote the conversation's latest message, as far as the list's members tell.
    Sender senderOf(const QString& conversationId) const;

    QString text(const QString& key, const QVariantMap& values = {}) const;
    QString localizedPreview(const std::optional<QString>& preview) const;

    DesktopNotificationDeps m_deps;
    ShellChannel* m_channel = nullptr;
    std::optional<UnreadSnapshot> m_snapshot;
    QString m_lastTrayPayload;
    std::optional<bool> m_permission;
    bool m_permissionHintShown = false;
    QHash<QString, QString> m_lastSender; // conversation → participant who wrote last
    QSet<QString> m_serverNotifications;  // conversations with a notification on the desktop
    RealtimeUnsubscribe m_unsubscribeRealtime;
};

} // namespace kiwa::frame
