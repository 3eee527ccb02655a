#pragma once

// The rules the conversation list, the chat and the desktop bridge share: unread totals and badge
// labels, preview placeholders and their localisation, the display order of the cards with the local
// bumps, the conversation kinds, and which card "locate unread" jumps to next.

#include "conversation_group.h"
#include "core/text_lookup.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace kiwa::messaging {

// Looks a text up by i18n key and fills its "{name}" placeholders (the frame's Translator::t).

// Conversation id → local time (epoch ms) of the last send from this device.
using LocalBumps = QHash<QString, qint64>;

// ---- Unread ----------------------------------------------------------------------------------------

// Every entry's group unread plus its private chat's: no muting, archived entries count too.
qint64 computeTotalUnread(const QList<ConversationGroup>& groups);
// The Messages tab badge: "" (no badge) at 0 or below, "..." above 99, else the number.
QString unreadBadgeLabel(qint64 total);
// The row pill and the add-friends counter: "" (hidden) at 0 or below, "99+" above 99, else the number.
QString unreadPillLabel(qint64 count);

// ---- Previews --------------------------------------------------------------------------------------

inline constexpr QLatin1String PREVIEW_IMAGE_KEY{"conversations.previewImage"};
inline constexpr QLatin1String PREVIEW_VOICE_KEY{"conversations.previewVoice"};
inline constexpr QLatin1String PREVIEW_STICKER_KEY{"conversations.previewSticker"};
inline constexpr QLatin1String PREVIEW_CARD_KEY{"conversations.previewCard"};

// One of "[image]", "[voice]", "[sticker]", "[card]".
bool isPreviewPlaceholder(const QString& text);
// A quote of an IMAGE, VOICE, STICKER or CARD message whose text is such a placeholder.
bool isTypePlaceholderPreview(const QString& messageType, const QString& text);
// A placeholder becomes its localised label; another text stays as it is; no preview shows the
// fallback key's text.
QString localizePreview(const std::optional<QString>& preview, const core::TextLookup& translate,
                        const QString& fallbackKey);

// ---- Order -----------------------------------------------------------------------------------------

// The newest of the group's last message, the private chat's last message and the creation time, in
// epoch ms; absent or unreadable times count 0.
double groupActivityMs(const ConversationGroup& group);
// The activity raised to the local bumps of the group chat and of the private chat.
double groupOrderKey(const ConversationGroup& group, const LocalBumps& bumps);
double groupOrderKey(double activityMs, const ConversationGroup& group, const LocalBumps& bumps);
// Indices into `keys` by key, largest first; equal keys keep their order.
QList<qsizetype> displayOrderByKeys(const QList<double>& keys);
// Active entries in display order (archived entries are never sorted).
QList<ConversationGroup> sortGroupsForDisplay(const QList<ConversationGroup>& active,
                                              const LocalBumps& bumps);

// ---- Conversation kinds ----------------------------------------------------------------------------

// `target` is what a notification or the tray names: at least "conversationId", maybe
// "conversationType".
bool isFeedbackConversation(const QVariantMap& target);
bool isDmConversation(const QVariantMap& target, const QString& conversationId,
                      const QList<ConversationGroup>& entries);

// ---- Locate unread ---------------------------------------------------------------------------------

// The card after `lastLocated` among the unread ones (in display order), wrapping around; the first
// when `lastLocated` is absent or no longer unread; nullopt when nothing is unread (scroll to the top
// and forget the last one).
std::optional<QString> nextLocateUnreadTarget(const QStringList& unreadInDisplayOrder,
                                              const std::optional<QString>& lastLocated);

} // namespace kiwa::messaging
