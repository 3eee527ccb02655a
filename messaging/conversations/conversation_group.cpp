/*
 * Turns the /api/spaces list into ConversationGroup rows and defines the JSON schemas for those
 * rows. callKiwaSpacesAsGroups fetches the list, spaceCardsSchema validates it, and
 * buildConversationGroups keeps only cards with a group chat. Each group's member list is built
 * from the card's own person, its claimed partners and its agent. Small helpers then classify a
 * group by counting its user members.
 */
#include "conversation_group.h"

#include "http_client.h"
#include "space/space_records.h"

#include <cmath>
#include <limits>

namespace kiwa::messaging {

using core::ImParticipantItem;
using core::Rule;
using core::SpaceCard;

namespace {

// Unread counts in both schemas must be whole numbers of at least 0.
const Rule NonNegativeInt{.integer = true, .ge = 0.0};
const core::ListSchema<SpaceCard> spaceCardsSchema{core::spaceCardSchema};

// avatarScope=global is always sent; includeArchived is added only when true and is absent
// otherwise.
core::RequestOptions spacesQuery(bool includeArchived) {
    core::RequestOptions options;
    options.query.set(QStringLiteral("avatarScope"), QStringLiteral("global"));
    if (includeArchived)
        options.query.set(QStringLiteral("includeArchived"), QStringLiteral("true"));
    return options;
}

// An error from the request or from parsing is passed through unchanged; only a successful parse
// is turned into groups.
core::Result<QList<ConversationGroup>> toGroups(const core::Result<QJsonValue>& data) {
    if (!data.ok())
        return data.error();
    core::Result<QList<SpaceCard>> cards = spaceCardsSchema.parse(*data);
    if (!cards.ok())
        return cards.error();
    return buildConversationGroups(*cards);
}

} // namespace

// conversationId and a non-negative whole unreadCount are required; preview and time may be left
// out.
const core::Schema<DirectAiSummary> directAiSummarySchema{{
    core::req("conversationId", &DirectAiSummary::conversationId),
    core::req("unreadCount", &DirectAiSummary::unreadCount, NonNegativeInt),
    core::opt("lastMessagePreview", &DirectAiSummary::lastMessagePreview),
    core::opt("lastMessageAt", &DirectAiSummary::lastMessageAt),
}};

QJsonObject DirectAiSummary::toJson() const {
    return directAiSummarySchema.toJson(*this);
}

// Space number, conversation id, display name, unread count and members are required. Each member
// is checked by imParticipantItemSchema, and directAi uses the schema above.
const core::Schema<ConversationGroup> groupSummarySchema{{
    core::req("spaceNo", &ConversationGroup::spaceNo),
    core::req("conversationId", &ConversationGroup::conversationId),
    core::req("displayName", &ConversationGroup::displayName),
    core::req("unreadCount", &ConversationGroup::unreadCount, NonNegativeInt),
    core::nullOk("lastMessagePreview", &ConversationGroup::lastMessagePreview),
    core::nullOk("lastMessageAt", &ConversationGroup::lastMessageAt),
    core::nullOk("createdAt", &ConversationGroup::createdAt),
    core::nullOk("status", &ConversationGroup::status),
    core::req("members", &ConversationGroup::members, core::imParticipantItemSchema),
    core::nullOk("agentReplyMode", &ConversationGroup::agentReplyMode),
    core::nullOk("pendingPartnerAvatar", &ConversationGroup::pendingPartnerAvatar),
    core::nullOk("directAi", &ConversationGroup::directAi, directAiSummarySchema),
    core::nullOk("archived", &ConversationGroup::archived),
}};

QJsonObject ConversationGroup::toJson() const {
    return groupSummarySchema.toJson(*this);
}

// Only these six fields decide whether two members are equal.
bool sameMember(const ImParticipantItem& a, const ImParticipantItem& b) {
    return a.participantId == b.participantId && a.participantType == b.participantType &&
           a.displayName == b.displayName && a.avatar == b.avatar && a.personNo == b.personNo &&
           a.role == b.role;
}

bool ConversationGroup::operator==(const ConversationGroup& o) const {
    // Members are compared pairwise in order after a size check, so the same members in a
    // different order make the groups unequal.
    if (members.size() != o.members.size())
        return false;
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (!sameMember(members[i], o.members[i]))
            return false;
    }
    return spaceNo == o.spaceNo && conversationId == o.conversationId && displayName == o.displayName &&
           unreadCount == o.unreadCount && lastMessagePreview == o.lastMessagePreview &&
           lastMessageAt == o.lastMessageAt && createdAt == o.createdAt && status == o.status &&
           agentReplyMode == o.agentReplyMode && pendingPartnerAvatar == o.pendingPartnerAvatar &&
           directAi == o.directAi && archived == o.archived;
}

// Missing, NaN, infinite, zero or negative values give 0; 4.7 gives 4; 1e12 is capped to
// 2147483647 before flooring.
qint64 sanitizeUnreadCount(std::optional<double> count) {
    if (!count || !std::isfinite(*count) || *count <= 0)
        return 0;
    constexpr double cap = double(std::numeric_limits<int>::max());
    return qint64(std::floor(std::min(*count, cap)));
}

namespace {

ImParticipantItem member(QString id, QLatin1String type, const std::optional<QString>& avatar,
                         const std::optional<QString>& name, const std::optional<QString>& personNo) {
    ImParticipantItem m;
    m.participantId = std::move(id);
    m.participantType = QString(type);
    m.avatar = avatar;
    m.displayName = name;
    m.personNo = personNo;
    return m;
}

// Only for cards that have a group chat.
ConversationGroup conversationGroupFromCard(const SpaceCard& card) {
    ConversationGroup g;
    // card.group is dereferenced without a check; buildConversationGroups calls this only when it
    // is set.
    const core::SpaceConversationSummary& group = *card.group;
    g.spaceNo = card.spaceNo;
    g.conversationId = group.conversationId;
    g.displayName = group.title.value_or(QString());
    g.unreadCount = sanitizeUnreadCount(group.unreadCount);
    g.lastMessagePreview = group.lastMessagePreview;
    g.lastMessageAt = group.lastMessageAt;
    g.createdAt = card.createdAt;
    g.status = card.status;

    // Member ids are built from the space number, such as "<spaceNo>:self", "<spaceNo>:partner-0"
    // and "<spaceNo>:ai". Self always comes first and the agent last.
    const QString prefix = card.spaceNo + QLatin1Char(':');
    g.members.append(member(prefix + QStringLiteral("self"), PARTICIPANT_TYPE_USER, card.myPerson.avatarId,
                            card.myPerson.nickname, card.myPerson.personNo));
    int claimed = 0;
    for (const core::Person& partner : card.partners) {
        // Unclaimed partners are not members; the first one's avatar becomes pendingPartnerAvatar.
        // Only claimed partners advance the counter, so their ids run 0, 1, … without gaps.
        if (!partner.claimed) {
            if (!g.pendingPartnerAvatar)
                g.pendingPartnerAvatar = partner.avatarId;
            continue;
        }
        g.members.append(member(prefix + QStringLiteral("partner-") + QString::number(claimed++),
                                PARTICIPANT_TYPE_USER, partner.avatarId, partner.nickname, partner.personNo));
    }
    // With no agent on the card, an AI member is still added, filled from a default AgentSummary.
    const core::AgentSummary agent = card.agent.value_or(core::AgentSummary{});
    g.members.append(member(prefix + QStringLiteral("ai"), PARTICIPANT_TYPE_AI_AGENT, agent.avatar,
                            agent.name, std::nullopt));
    g.agentReplyMode = agent.replyMode;

    // directAi stays empty unless the card has a direct AI conversation; its unread count is
    // cleaned the same way.
    if (card.directAi) {
        DirectAiSummary direct;
        direct.conversationId = card.directAi->conversationId;
        direct.unreadCount = sanitizeUnreadCount(card.directAi->unreadCount);
        direct.lastMessagePreview = card.directAi->lastMessagePreview;
        direct.lastMessageAt = card.directAi->lastMessageAt;
        g.directAi = direct;
    }
    g.archived = card.archived;
    return g;
}

} // namespace

QList<ConversationGroup> buildConversationGroups(const QList<SpaceCard>& cards) {
    QList<ConversationGroup> out;
    // One slot per card is reserved, although cards without a group chat are skipped.
    out.reserve(cards.size());
    for (const SpaceCard& card : cards) {
        if (card.group)
            out.append(conversationGroupFromCard(card));
    }
    return out;
}

// Keeps user members in their original order, dropping the AI agent.
QList<ImParticipantItem> userMembers(const ConversationGroup& group) {
    QList<ImParticipantItem> out;
    for (const ImParticipantItem& m : group.members) {
        if (m.participantType == PARTICIPANT_TYPE_USER)
            out.append(m);
    }
    return out;
}

bool isSoloIsland(const ConversationGroup& group) {
    // An empty member list is not solo; otherwise fewer than two user members means solo. Since
    // conversationGroupFromCard always adds self as a user, this means no claimed partner.
    if (group.members.isEmpty())
        return false;
    int users = 0;
    for (const ImParticipantItem& m : group.members) {
        if (m.participantType == PARTICIPANT_TYPE_USER)
            ++users;
    }
    return users < 2;
}

bool hasPartnerLeft(const ConversationGroup& group) {
    // A partner has left when the space is still in the matched status but only one user member
    // remains.
    return group.status == QString(core::SPACE_STATUS_MATCHED) && isSoloIsland(group);
}

QCoro::Task<core::Result<QList<ConversationGroup>>> callKiwaSpacesAsGroups(core::HttpClient& http,
                                                                           SpacesAsGroupsOptions options) {
    const core::RequestOptions request = spacesQuery(options.includeArchived);
    // Whether the request fails or succeeds, its result goes to toGroups, which passes errors on
    // and parses successes.
    const core::Result<QJsonValue> data = co_await http.get(QStringLiteral("/api/spaces"), request);
    co_return toGroups(data);
}

} // namespace kiwa::messaging
