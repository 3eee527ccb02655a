#pragma once

// One island as the conversation list, the island screen and the chat screens see it: its group chat,
// the user's private chat with the agent (when opened), the members and the display name. Built from
// the space cards of "/api/spaces" by buildConversationGroups; never from anything else.
//
// Member ids are local to the list ("{spaceNo}:self", "{spaceNo}:partner-{i}", "{spaceNo}:ai"); chat
// screens use the real participant ids of the conversation instead.

#include "records.h"
#include "result.h"
#include "schema.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace kiwa::core {
class HttpClient;
}

namespace kiwa::messaging {

inline constexpr QLatin1String PARTICIPANT_TYPE_USER{"USER"};
inline constexpr QLatin1String PARTICIPANT_TYPE_AI_AGENT{"AI_AGENT"};

// The private chat with the agent, as the list shows it.
struct DirectAiSummary {
    QString conversationId;
    qint64 unreadCount = 0;
    std::optional<QString> lastMessagePreview, lastMessageAt;

    QJsonObject toJson() const;
    bool operator==(const DirectAiSummary&) const = default;
};
extern const core::Schema<DirectAiSummary> directAiSummarySchema;

struct ConversationGroup {
    QString spaceNo;
    QString conversationId; // the group chat
    QString displayName;    // empty when the group has no title
    qint64 unreadCount = 0;
    std::optional<QString> lastMessagePreview, lastMessageAt, createdAt;
    std::optional<QString> status; // "PENDING", "MATCHED", others carried through
    QList<core::ImParticipantItem> members;
    std::optional<QString> agentReplyMode;
    std::optional<QString> pendingPartnerAvatar; // the first unclaimed partner's avatar id
    std::optional<DirectAiSummary> directAi;
    std::optional<bool> archived;

    QJsonObject toJson() const;
    bool operator==(const ConversationGroup& other) const;
    bool isArchived() const { return archived.value_or(false); }
};
// The entry as a record: both unread counts are non-negative integers.
extern const core::Schema<ConversationGroup> groupSummarySchema;

bool sameMember(const core::ImParticipantItem& a, const core::ImParticipantItem& b);

// One entry per card that has a group chat, in the cards' order.
QList<ConversationGroup> buildConversationGroups(const QList<core::SpaceCard>& cards);

// An unread counter as the list keeps it: absent, negative or not a number reads as 0, fractions are
// cut. The service has no business sending anything else, and a broken counter must not poison totals.
qint64 sanitizeUnreadCount(std::optional<double> count);

// Members of type "USER".
QList<core::ImParticipantItem> userMembers(const ConversationGroup& group);
// Members are known and fewer than two of them are users.
bool isSoloIsland(const ConversationGroup& group);
// A paired island whose partner has gone.
bool hasPartnerLeft(const ConversationGroup& group);

struct SpacesAsGroupsOptions {
    // Also the islands kept after a friendship ended (the newer friend model asks for them).
    bool includeArchived = false;
};

// GET /api/spaces?avatarScope=global[&includeArchived=true] → one entry per card with a group chat.
QCoro::Task<core::Result<QList<ConversationGroup>>>
callKiwaSpacesAsGroups(core::HttpClient& http, SpacesAsGroupsOptions options = {});

} // namespace kiwa::messaging
