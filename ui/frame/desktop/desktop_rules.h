#pragma once

// The pure rules of the desktop integration: when the interface is in the desktop shell, which
// desktop it is, the badge label, the tray preview payload, the unread snapshot and what grew
// between two snapshots.

#include "messaging/conversations/conversation_group.h"
#include "messaging/conversations/conversation_rules.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace kiwa::frame {

struct DesktopHost;

inline constexpr int TRAY_PREVIEW_LIMIT = 5;
inline constexpr QLatin1String MESSAGE_SOUND_PATH{"/sounds/kiwa_message.wav"};
inline constexpr QLatin1String CONVERSATION_TYPE_GROUP{"GROUP"};
inline constexpr QLatin1String CONVERSATION_TYPE_DIRECT_AI{"DIRECT_AI"};

// True when the host handed the interface its command bridge.
bool isDesktopShell(const DesktopHost& host);

// "windows" when the user-agent text names Windows (any case), otherwise "mac".
QString resolveDesktopOs(const QString& userAgent);

// The number, or "99+" above 99.
QString formatBadgeLabel(qint64 total);

struct TrayPreviewItem {
    QString conversationId;
    QString conversationType; // "GROUP" or "DIRECT_AI"
    QString title;
    QString preview; // already localised
    qint64 unreadCount = 0;

    QJsonObject toJson() const;
};

struct TrayPreviewLabels {
    QString ignoreAll;
    QString more; // "" when nothing overflows
};

struct TrayPreviewPayload {
    QList<TrayPreviewItem> items; // at most TRAY_PREVIEW_LIMIT, newest first
    qint64 overflow = 0;
    TrayPreviewLabels labels;

    QJsonObject toJson() const;
};

// The localised preview of a conversation's last message (null when it has none).
using PreviewLocalizer = std::function<QString(const std::optional<QString>& lastMessagePreview)>;

// Items and overflow of the payload; the labels are left empty (see withTrayLabels).
TrayPreviewPayload buildTrayPreview(const QList<messaging::ConversationGroup>& entries,
                                    const QString& dmTitle, const PreviewLocalizer& localize);
// The footer and overflow texts for `payload.overflow`.
TrayPreviewPayload withTrayLabels(TrayPreviewPayload payload, const core::TextLookup& translate);

// Conversation id → unread count, for every group chat and private agent chat of the entries.
using UnreadSnapshot = QHash<QString, qint64>;
UnreadSnapshot snapshotUnread(const QList<messaging::ConversationGroup>& entries);

struct UnreadIncrease {
    QString conversationId;
    std::optional<QString> groupDisplayName; // null for a private agent chat
    std::optional<QString> preview;          // the conversation's last-message preview
};

// Conversations whose unread count rose above their count in `previous` (absent counts 0), in entry
// order, each group chat before its private chat.
QList<UnreadIncrease> collectUnreadIncreases(const UnreadSnapshot& previous,
                                             const QList<messaging::ConversationGroup>& entries);

struct ToastRoute {
    QString conversationId;
    QString conversationType;
};
ToastRoute toastRouteOf(const UnreadIncrease& increase);

} // namespace kiwa::frame
