/*
 * Turns conversation-store updates into desktop signals: the badge count and overlay, the tray
 * preview, a sound, an attention request and per-conversation notifications. Each Ready update
 * snapshots unread counts and compares them with the previous snapshot. If the window lacks focus,
 * it notifies each conversation whose count grew, through the host's notification server, the
 * shell's own toast, or a plain system notification. Realtime events only record each
 * conversation's last sender, used later to name the writer. Teen mode's gate hides names and
 * text, and signing out clears everything shown.
 */
#include "desktop_message_notifications.h"

#include "badge_overlay.h"
#include "i18n.h"
#include "message_sound.h"
#include "messaging/conversations/conversation_navigation.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/conversations/group_count_store.h"
#include "realtime/realtime_records.h"
#include "records.h"
#include "sender_picture.h"
#include "shell_channel.h"
#include "teen_mode_store.h"
#include "toast_store.h"

#include <QImage>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <limits>

namespace kiwa::frame {

Q_LOGGING_CATEGORY(lcDesktopNotify, "kiwa.frame.desktop")

namespace {

// Desktop signals never disturb the list or the chat: whatever the host does wrong stops here.
template <typename Call> void bestEffort(const char* what, Call&& call) {
    // Any exception from a host callback is caught and logged, so the caller carries on.
    try {
        call();
    } catch (const std::exception& error) {
        qCWarning(lcDesktopNotify) << what << "failed:" << error.what();
    } catch (...) {
        qCWarning(lcDesktopNotify) << what << "failed";
    }
}

QJsonValue optionalText(const QString& value) {
    // An empty string goes to the shell as JSON null, not "".
    return value.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}

} // namespace

DesktopMessageNotifications::DesktopMessageNotifications(DesktopNotificationDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {
    // Outside the desktop shell the object stays inert: no channel is created and no signal is
    // connected.
    if (!isDesktopShell(m_deps.host))
        return;
    // The embedded sound is used only when the caller supplied none.
    if (!m_deps.sound)
        m_deps.sound = std::make_shared<EmbeddedMessageSound>(m_deps.host.readEmbedded);

    m_channel = new ShellChannel(m_deps.host.bridge, this);
    connect(m_channel, &ShellChannel::eventReceived, this, &DesktopMessageNotifications::onShellEvent);
    if (m_deps.conversations) {
        connect(m_deps.conversations, &messaging::ConversationsStore::statusChanged, this,
                &DesktopMessageNotifications::onStoreChanged);
        connect(m_deps.conversations, &messaging::ConversationsStore::groupsChanged, this,
                &DesktopMessageNotifications::onStoreChanged);
    }
    if (m_deps.host.mainWindow) {
        connect(m_deps.host.mainWindow, &QWindow::activeChanged, this,
                &DesktopMessageNotifications::onWindowActiveChanged);
    }
    if (m_deps.teenMode) {
        connect(m_deps.teenMode, &TeenModeStore::statusChanged, this,
                &DesktopMessageNotifications::onGateChanged);
    }
    if (m_deps.subscribeRealtime) {
        // The QPointer drops events delivered after this object is gone; the destructor also
        // unsubscribes.
        m_unsubscribeRealtime = m_deps.subscribeRealtime(
            [guard = QPointer<DesktopMessageNotifications>(this)](const core::ImOutboxEvent& event) {
                if (guard)
                    guard->rememberSender(event);
            });
    }
    if (m_deps.host.setTrayMenuTexts) {
        // Tray menu labels are set once, in the language current at construction.
        bestEffort("tray menu texts", [&] {
            m_deps.host.setTrayMenuTexts(text(QStringLiteral("desktopNotify.trayOpen")),
                                         text(QStringLiteral("desktopNotify.trayQuit")));
        });
    }
}

DesktopMessageNotifications::~DesktopMessageNotifications() {
    if (m_unsubscribeRealtime)
        m_unsubscribeRealtime();
}

// Only payloads with a parsable message that names a sender count. Later events overwrite earlier
// ones, so the last writer per conversation wins.
void DesktopMessageNotifications::rememberSender(const core::ImOutboxEvent& event) {
    const QJsonObject payload = event.payload.value_or(QJsonObject());
    if (!payload.contains(QStringLiteral("message")))
        return;
    const auto message = core::imMessageSchema.parse(payload.value(QStringLiteral("message")));
    if (!message.ok() || !message->senderParticipantId)
        return;
    m_lastSender.insert(message->conversationId, *message->senderParticipantId);
}

// Finds the entry whose group id or direct-AI conversation id matches. Inside it, finds the member
// who wrote. If no writer is recorded, the AI agent member matches, and only in a direct chat. A
// matching entry ends the search even without a matching member. A blank name stays unset.
DesktopMessageNotifications::Sender
DesktopMessageNotifications::senderOf(const QString& conversationId) const {
    const QString participantId = m_lastSender.value(conversationId);
    const auto& entries = m_deps.conversations->groups();
    for (const messaging::ConversationGroup& entry : entries) {
        const bool isGroup = entry.conversationId == conversationId;
        const bool isDirect = entry.directAi && entry.directAi->conversationId == conversationId;
        if (!isGroup && !isDirect)
            continue;
        for (const core::ImParticipantItem& member : entry.members) {
            // In the private chat the agent is the only other voice, even before a push named it.
            const bool wrote = participantId.isEmpty() ? isDirect && member.participantType == u"AI_AGENT"
                                                       : member.participantId == participantId;
            if (!wrote)
                continue;
            Sender sender;
            if (member.displayName && !member.displayName->trimmed().isEmpty())
                sender.name = member.displayName->trimmed();
            if (member.avatar)
                sender.picture = senderPicture(*member.avatar, NOTIFICATION_PICTURE_SIDE);
            return sender;
        }
        return {};
    }
    return {};
}

QString DesktopMessageNotifications::text(const QString& key, const QVariantMap& values) const {
    return m_deps.translate ? m_deps.translate(key, values) : components::t(key, values);
}

QString DesktopMessageNotifications::localizedPreview(const std::optional<QString>& preview) const {
    return messaging::localizePreview(
        preview, [this](const QString& key, const QVariantMap& values) { return text(key, values); },
        QStringLiteral("desktopNotify.newMessage"));
}

void DesktopMessageNotifications::onStoreChanged() {
    const messaging::ConversationsStore& store = *m_deps.conversations;
    using Status = messaging::ConversationsStore::Status;
    // Loading or other non-Ready states keep the old snapshot. Idle after a snapshot is treated as
    // sign-out.
    if (store.status() != Status::Ready) {
        if (store.status() == Status::Idle && m_snapshot)
            forgetSignedOutUser();
        return;
    }
    const QList<messaging::ConversationGroup>& entries = store.groups();
    // The first Ready update after start or sign-in has no previous snapshot. It sets the badge
    // and tray but announces nothing, so unread counts present at sign-in stay silent.
    const std::optional<UnreadSnapshot> previous = std::move(m_snapshot);
    m_snapshot = snapshotUnread(entries);

    // The badge follows the Messages tab total, which counts archived islands too.
    updateBadge(messaging::computeTotalUnread(entries) +
                messaging::computeTotalUnread(store.archivedGroups()));
    pushTrayPreview();
    closeReadNotifications();

    // While the window has focus, counts and the tray still update, but nothing sounds or pops up.
    if (!previous || windowHasFocus())
        return;
    const QList<UnreadIncrease> increases = collectUnreadIncreases(*previous, entries);
    if (increases.isEmpty())
        return;
    announce();
    // Checked once per batch, so every notification in one update takes the same route.
    const bool viaServer = messageServerAvailable();
    for (const UnreadIncrease& increase : increases)
        notify(increase, viaServer);
}

// Needs both the availability and the show callbacks. A throwing check counts as unavailable.
bool DesktopMessageNotifications::messageServerAvailable() {
    bool available = false;
    if (m_deps.host.messageNotificationsAvailable && m_deps.host.showMessageNotification)
        bestEffort("notification server", [&] { available = m_deps.host.messageNotificationsAvailable(); });
    return available;
}

void DesktopMessageNotifications::closeReadNotifications() {
    // Read here or on another device: what the notification announced is no longer news.
    const QSet<QString> shown = m_serverNotifications;
    for (const QString& conversationId : shown) {
        // A notification stays while its conversation is still unread. It closes when the count is
        // 0 or the conversation has left the snapshot.
        if (m_snapshot && m_snapshot->value(conversationId, 0) > 0)
            continue;
        m_serverNotifications.remove(conversationId);
        if (m_deps.host.closeMessageNotification)
            bestEffort("close notification", [&] { m_deps.host.closeMessageNotification(conversationId); });
    }
}

void DesktopMessageNotifications::closeAllNotifications() {
    // The set is emptied before the host calls, so it is already clear however those calls turn
    // out.
    const QSet<QString> shown = std::exchange(m_serverNotifications, {});
    for (const QString& conversationId : shown) {
        if (m_deps.host.closeMessageNotification)
            bestEffort("close notification", [&] { m_deps.host.closeMessageNotification(conversationId); });
    }
}

void DesktopMessageNotifications::forgetSignedOutUser() {
    // The next sign-in starts silently, and nothing of the signed-out account stays on the
    // desktop: its count, its conversations in the tray panel and a running blink.
    m_snapshot.reset();
    m_lastSender.clear();
    closeAllNotifications();
    updateBadge(0);
    if (m_deps.host.trayDesktop) {
        sendTrayPreview(TrayPreviewPayload{});
        m_channel->send(QStringLiteral("set_tray_alert"), {{QStringLiteral("alert"), false}});
    }
}

void DesktopMessageNotifications::updateBadge(qint64 total) {
    // Clamped for the int callback, e.g. -5 becomes 0. The overlay gets the raw total and renders
    // a null image for 0 or less.
    const int count = int(std::clamp<qint64>(total, 0, std::numeric_limits<int>::max()));
    if (m_deps.host.setBadgeCount)
        bestEffort("badge count", [&] { m_deps.host.setBadgeCount(count); });
    if (m_deps.host.trayDesktop && m_deps.host.setOverlayImage)
        bestEffort("badge overlay", [&] { m_deps.host.setOverlayImage(renderBadgeOverlay(total)); });
}

bool DesktopMessageNotifications::gated() const {
    return m_deps.teenMode && m_deps.teenMode->gated();
}

void DesktopMessageNotifications::onGateChanged() {
    // Turning the gate on closes shown notifications. The tray panel is rebuilt either way, but
    // only once a snapshot exists.
    if (gated())
        closeAllNotifications();
    if (m_snapshot)
        pushTrayPreview();
}

void DesktopMessageNotifications::pushTrayPreview() {
    if (!m_deps.host.trayDesktop)
        return;
    TrayPreviewPayload payload =
        buildTrayPreview(m_deps.conversations->groups(), text(QStringLiteral("conversations.dmTitle")),
                         [this](const std::optional<QString>& preview) { return localizedPreview(preview); });
    if (gated()) {
        // Under the gate the panel names no chat and quotes nothing: only how many have news.
        payload.overflow += payload.items.size();
        payload.items.clear();
    }
    sendTrayPreview(withTrayLabels(std::move(payload), [this](const QString& key, const QVariantMap& values) {
        return text(key, values);
    }));
}

void DesktopMessageNotifications::sendTrayPreview(const TrayPreviewPayload& payload) {
    const QJsonObject json = payload.toJson();
    const QString serialized = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    // Compared as compact JSON, so an unchanged panel is never resent; this also applies to the
    // empty payload sent on sign-out.
    if (serialized == m_lastTrayPayload)
        return;
    m_lastTrayPayload = serialized;
    m_channel->send(QStringLiteral("set_tray_preview"), {{QStringLiteral("payload"), json}});
}

bool DesktopMessageNotifications::windowHasFocus() const {
    return m_deps.host.mainWindow && m_deps.host.mainWindow->isActive();
}

bool DesktopMessageNotifications::notificationsPermitted() {
    // Asked once: a refusal is not asked again while the interface runs.
    if (m_permission)
        return *m_permission;
    // Checks the current permission first and requests only when that is false. A throw leaves
    // false, which is cached like a refusal.
    bool granted = false;
    bestEffort("notification permission", [&] {
        granted = (m_deps.host.notificationPermitted && m_deps.host.notificationPermitted()) ||
                  (m_deps.host.requestNotificationPermission && m_deps.host.requestNotificationPermission());
    });
    m_permission = granted;
    return granted;
}

// Runs once per batch, not per conversation. Without permission, the hint replaces the sound.
void DesktopMessageNotifications::announce() {
    if (notificationsPermitted())
        bestEffort("message sound", [&] { m_deps.sound->play(); });
    else
        showPermissionHintOnce();
    if (m_deps.host.trayDesktop) {
        if (m_deps.host.requestAttention)
            bestEffort("attention request", [&] { m_deps.host.requestAttention(); });
        m_channel->send(QStringLiteral("set_tray_alert"), {{QStringLiteral("alert"), true}});
    }
}

void DesktopMessageNotifications::showPermissionHintOnce() {
    // Without a toast store the flag stays unset, so a toast store present later can still show
    // the hint.
    if (m_permissionHintShown || !m_deps.toast)
        return;
    m_permissionHintShown = true;
    QUrl settings;
    if (m_deps.host.notificationSettingsUrl)
        bestEffort("notification settings address",
                   [&] { settings = m_deps.host.notificationSettingsUrl(); });
    if (settings.isEmpty() || !m_deps.host.openUrl) {
        // No settings page on this desktop: say what is off, promise no tap.
        m_deps.toast->showToast(text(QStringLiteral("desktopNotify.permissionHintNoSettings")));
        return;
    }
    // The toast's action opens the host's notification settings page.
    m_deps.toast->showToast(text(QStringLiteral("desktopNotify.permissionHint")),
                            [openUrl = m_deps.host.openUrl, settings] {
                                bestEffort("notification settings", [&] { openUrl(settings); });
                            });
}

void DesktopMessageNotifications::notify(const UnreadIncrease& increase, bool viaServer) {
    // Under teen mode's gate nothing says who wrote, where or what.
    const bool hideText = gated();
    // Under the gate the title is the fixed app name and the body a generic text.
    const QString title =
        hideText ? QStringLiteral("Kiwa")
                 : increase.groupDisplayName.value_or(text(QStringLiteral("conversations.dmTitle")));
    const QString body =
        hideText ? text(QStringLiteral("desktopNotify.newMessage")) : localizedPreview(increase.preview);
    const ToastRoute route = toastRouteOf(increase);
    const Sender sender = hideText ? Sender{} : senderOf(increase.conversationId);
    if (viaServer) {
        // In a group the person is the news; a private chat is named as the list names it.
        MessageNotification notification{route.conversationId, route.conversationType,
                                         increase.groupDisplayName && !hideText ? sender.name.value_or(title)
                                                                                : title,
                                         body, sender.picture};
        // Only server notifications are recorded, so only they are closed later by
        // closeReadNotifications or closeAllNotifications.
        m_serverNotifications.insert(route.conversationId);
        bestEffort("desktop notification", [&] { m_deps.host.showMessageNotification(notification); });
        return;
    }
    if (m_deps.host.trayDesktop) {
        // The shell draws its own toast and carries the route; no permission is involved.
        QJsonObject args{{QStringLiteral("title"), title},
                         {QStringLiteral("body"), body},
                         {QStringLiteral("conversationId"), optionalText(route.conversationId)},
                         {QStringLiteral("conversationType"), optionalText(route.conversationType)}};
        // The icon is sent as a PNG data URL, and only when a picture exists.
        if (!sender.picture.isNull())
            args.insert(QStringLiteral("icon"), pngDataUrl(sender.picture));
        m_channel->send(QStringLiteral("show_desktop_toast"), args);
        return;
    }
    // The last route needs granted permission; otherwise the increase stays silent apart from
    // announce.
    if (notificationsPermitted() && m_deps.host.showNotification)
        bestEffort("system notification", [&] { m_deps.host.showNotification(title, body); });
}

void DesktopMessageNotifications::onShellEvent(const QString& event, const QJsonValue& payload) {
    // Only the tray's open-conversation event is handled, and only with a navigator.
    if (event != QLatin1String("tray://open-conversation") || !m_deps.navigator)
        return;
    // A non-object payload becomes an empty target. The entry list is empty while the group store
    // has no groups.
    const QVariantMap target = payload.isObject() ? payload.toObject().toVariantMap() : QVariantMap();
    QList<messaging::ConversationGroup> entries;
    if (m_deps.groups && m_deps.groups->groups())
        entries = *m_deps.groups->groups();
    messaging::openConversation(*m_deps.navigator, target, entries);
}

void DesktopMessageNotifications::onWindowActiveChanged() {
    // Focusing the window stops the tray blink; losing focus does not restart it.
    if (windowHasFocus())
        m_channel->send(QStringLiteral("set_tray_alert"), {{QStringLiteral("alert"), false}});
}

} // namespace kiwa::frame
