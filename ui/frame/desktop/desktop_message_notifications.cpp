#include "desktop_message_notifications.h"

#include "badge_overlay.h"
#include "i18n.h"
#include "message_sound.h"
#include "messaging/conversations/conversation_navigation.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/conversations/group_count_store.h"
#include "shell_channel.h"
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
    try {
        call();
    } catch (const std::exception& error) {
        qCWarning(lcDesktopNotify) << what << "failed:" << error.what();
    } catch (...) {
        qCWarning(lcDesktopNotify) << what << "failed";
    }
}

QJsonValue optionalText(const QString& value) {
    return value.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}

} // namespace

DesktopMessageNotifications::DesktopMessageNotifications(DesktopNotificationDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {
    if (!isDesktopShell(m_deps.host))
        return;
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
}

DesktopMessageNotifications::~DesktopMessageNotifications() = default;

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
    if (store.status() != Status::Ready) {
        if (store.status() == Status::Idle && m_snapshot)
            forgetSignedOutUser();
        return;
    }
    const QList<messaging::ConversationGroup>& entries = store.groups();
    const std::optional<UnreadSnapshot> previous = std::move(m_snapshot);
    m_snapshot = snapshotUnread(entries);

    // The badge follows the Messages tab total, which counts archived islands too.
    updateBadge(messaging::computeTotalUnread(entries) +
                messaging::computeTotalUnread(store.archivedGroups()));
    pushTrayPreview();

    if (!previous || windowHasFocus())
        return;
    const QList<UnreadIncrease> increases = collectUnreadIncreases(*previous, entries);
    if (increases.isEmpty())
        return;
    announce();
    for (const UnreadIncrease& increase : increases)
        notify(increase);
}

void DesktopMessageNotifications::forgetSignedOutUser() {
    // The next sign-in starts silently, and nothing of the signed-out account stays on the
    // desktop: its count, its conversations in the tray panel and a running blink.
    m_snapshot.reset();
    updateBadge(0);
    if (m_deps.host.trayDesktop) {
        sendTrayPreview(TrayPreviewPayload{});
        m_channel->send(QStringLiteral("set_tray_alert"), {{QStringLiteral("alert"), false}});
    }
}

void DesktopMessageNotifications::updateBadge(qint64 total) {
    const int count = int(std::clamp<qint64>(total, 0, std::numeric_limits<int>::max()));
    if (m_deps.host.setBadgeCount)
        bestEffort("badge count", [&] { m_deps.host.setBadgeCount(count); });
    if (m_deps.host.trayDesktop && m_deps.host.setOverlayImage)
        bestEffort("badge overlay", [&] { m_deps.host.setOverlayImage(renderBadgeOverlay(total)); });
}

void DesktopMessageNotifications::pushTrayPreview() {
    if (!m_deps.host.trayDesktop)
        return;
    const TrayPreviewPayload payload = withTrayLabels(
        buildTrayPreview(m_deps.conversations->groups(), text(QStringLiteral("conversations.dmTitle")),
                         [this](const std::optional<QString>& preview) { return localizedPreview(preview); }),
        [this](const QString& key, const QVariantMap& values) { return text(key, values); });
    sendTrayPreview(payload);
}

void DesktopMessageNotifications::sendTrayPreview(const TrayPreviewPayload& payload) {
    const QJsonObject json = payload.toJson();
    const QString serialized = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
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
    bool granted = false;
    bestEffort("notification permission", [&] {
        granted = (m_deps.host.notificationPermitted && m_deps.host.notificationPermitted()) ||
                  (m_deps.host.requestNotificationPermission && m_deps.host.requestNotificationPermission());
    });
    m_permission = granted;
    return granted;
}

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
    if (m_permissionHintShown || !m_deps.toast)
        return;
    m_permissionHintShown = true;
    const QUrl settings(m_deps.host.trayDesktop ? QString(NOTIFICATION_SETTINGS_URL_TRAY)
                                                : QString(NOTIFICATION_SETTINGS_URL_DOCK));
    m_deps.toast->showToast(text(QStringLiteral("desktopNotify.permissionHint")),
                            [openUrl = m_deps.host.openUrl, settings] {
                                if (openUrl)
                                    bestEffort("notification settings", [&] { openUrl(settings); });
                            });
}

void DesktopMessageNotifications::notify(const UnreadIncrease& increase) {
    const QString title = increase.groupDisplayName.value_or(text(QStringLiteral("conversations.dmTitle")));
    const QString body = localizedPreview(increase.preview);
    if (m_deps.host.trayDesktop) {
        // The shell draws its own toast and carries the route; no permission is involved.
        const ToastRoute route = toastRouteOf(increase);
        m_channel->send(QStringLiteral("show_desktop_toast"),
                        {{QStringLiteral("title"), title},
                         {QStringLiteral("body"), body},
                         {QStringLiteral("conversationId"), optionalText(route.conversationId)},
                         {QStringLiteral("conversationType"), optionalText(route.conversationType)}});
        return;
    }
    if (notificationsPermitted() && m_deps.host.showNotification)
        bestEffort("system notification", [&] { m_deps.host.showNotification(title, body); });
}

void DesktopMessageNotifications::onShellEvent(const QString& event, const QJsonValue& payload) {
    if (event != QLatin1String("tray://open-conversation") || !m_deps.navigator)
        return;
    const QVariantMap target = payload.isObject() ? payload.toObject().toVariantMap() : QVariantMap();
    QList<messaging::ConversationGroup> entries;
    if (m_deps.groups && m_deps.groups->groups())
        entries = *m_deps.groups->groups();
    messaging::openConversation(*m_deps.navigator, target, entries);
}

void DesktopMessageNotifications::onWindowActiveChanged() {
    if (windowHasFocus())
        m_channel->send(QStringLiteral("set_tray_alert"), {{QStringLiteral("alert"), false}});
}

} // namespace kiwa::frame
