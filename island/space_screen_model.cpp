/*
 * Turns the conversations store's groups into the island tab's view state: the islands that have a
 * space number, the selected island, its card and row data, and a body state of islands, empty,
 * error or loading. rebuild runs once at construction and again on every groupsChanged,
 * refiltering the groups and keeping the selection by space number. The store's statusChanged is
 * forwarded as islandsChanged. User actions leave through the Navigator as routes and through the
 * optional Analytics as events. Opening a chat is delegated to messaging::enterConversation with
 * the source "space".
 */
#include "space_screen_model.h"

#include "analytics.h"
#include "friend_guide.h"
#include "messaging/conversations/conversation_list_screen.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/conversations/friend_guide_impression.h"
#include "navigation.h"

#include <QJsonObject>

namespace kiwa::island {

using namespace Qt::StringLiterals;
using messaging::ConversationGroup;
using messaging::ConversationsStore;
using messaging::PARTICIPANT_TYPE_AI_AGENT;
using messaging::PARTICIPANT_TYPE_USER;
using messaging::unreadPillLabel;

namespace {

// Counts only USER members, zero-based. With n = 1, the first user compares 1 with 0 and leaves n
// at 0, so the second user matches; this is how the partner is found.
const core::ImParticipantItem* nthUser(const ConversationGroup& g, int n) {
    for (const core::ImParticipantItem& m : g.members) {
        if (m.participantType == PARTICIPANT_TYPE_USER && n-- == 0)
            return &m;
    }
    return nullptr;
}

// Returns the first AI agent member, or null when the group has none.
const core::ImParticipantItem* agentOf(const ConversationGroup& g) {
    for (const core::ImParticipantItem& m : g.members) {
        if (m.participantType == PARTICIPANT_TYPE_AI_AGENT)
            return &m;
    }
    return nullptr;
}

QString firstLetter(const QString& name) {
    const QString trimmed = name.trimmed();
    // Takes two UTF-16 units when the first character is a high surrogate, so a character outside
    // the BMP is not split. For example, "  ana" gives "A"; an empty or blank name gives an empty
    // string.
    return trimmed.isEmpty() ? QString() : trimmed.left(trimmed.at(0).isHighSurrogate() ? 2 : 1).toUpper();
}

} // namespace

// Keeps references to the store and the navigator, so both must outlive the model; analytics may
// be null, and every use checks it.
SpaceScreenModel::SpaceScreenModel(ConversationsStore& store, core::Navigator& navigator,
                                   core::TextLookup translate, core::Analytics* analytics, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_navigator(navigator)
    , m_translate(std::move(translate))
    , m_analytics(analytics) {
    connect(&m_store, &ConversationsStore::groupsChanged, this, &SpaceScreenModel::rebuild);
    connect(&m_store, &ConversationsStore::statusChanged, this, &SpaceScreenModel::islandsChanged);
    rebuild();
}

QString SpaceScreenModel::text(const QString& key, const QVariantMap& params) const {
    // Without a lookup, the key itself is shown.
    return m_translate ? m_translate(key, params) : key;
}

void SpaceScreenModel::rebuild() {
    // The selected space number is read before clearing, because current() points into m_islands.
    const QString selectedSpace = current() ? current()->group.spaceNo : QString();
    m_islands.clear();
    const QList<ConversationGroup>& groups = m_store.groups();
    for (int i = 0; i < groups.size(); ++i) {
        // Groups with a blank space number are skipped, and serverIndex keeps each group's
        // position in the store. For example, if group 0 has no space, the islands are groups 1
        // and 2 with serverIndex 1 and 2.
        if (!groups[i].spaceNo.trimmed().isEmpty())
            m_islands.append({groups[i], i});
    }
    // The same island stays selected when the list moves under it; a vanished one leaves the index,
    // clamped to the last island.
    int keep = -1;
    // If two islands share the number, the last match wins.
    for (int i = 0; i < m_islands.size() && !selectedSpace.isEmpty(); ++i) {
        if (m_islands[i].group.spaceNo == selectedSpace)
            keep = i;
    }
    // The route's space number is used only when nothing was selected before, such as on the first
    // build or after an empty list.
    if (keep < 0 && !m_routeSpaceNo.isEmpty() && selectedSpace.isEmpty()) {
        for (int i = 0; i < m_islands.size(); ++i) {
            if (m_islands[i].group.spaceNo == m_routeSpaceNo)
                keep = i;
        }
    }
    // With no match, the old index is kept but clamped: index 2 of a list that shrank to two
    // islands becomes 1. An empty list gives 0, for which current() returns null.
    m_selected = std::clamp(keep >= 0 ? keep : m_selected, 0, std::max(0, int(m_islands.size()) - 1));
    Q_EMIT islandsChanged();
    Q_EMIT selectionChanged();
}

const SpaceScreenModel::Island* SpaceScreenModel::current() const {
    // Null when there are no islands, so every caller checks it first.
    return m_selected >= 0 && m_selected < m_islands.size() ? &m_islands[m_selected] : nullptr;
}

QVariantList SpaceScreenModel::islands() const {
    QVariantList out;
    for (const Island& island : m_islands) {
        const QString name = island.group.displayName.trimmed();
        out.append(QVariantMap{{u"spaceNo"_s, island.group.spaceNo},
                               {u"label"_s, name.isEmpty() ? text(u"chat.groupTitle"_s) : name}});
    }
    return out;
}

QVariantMap SpaceScreenModel::selected() const {
    const Island* island = current();
    if (!island)
        return {};
    const ConversationGroup& g = island->group;
    const QString name = g.displayName.trimmed();
    const core::ImParticipantItem* agent = agentOf(g);
    const core::ImParticipantItem* partner = nthUser(g, 1);
    const QString agentName = agent ? agent->displayName.value_or(QString()).trimmed() : QString();
    int members = 0;
    // Users and the agent are counted; SYSTEM members are not.
    for (const core::ImParticipantItem& m : g.members)
        members += m.participantType == u"SYSTEM"_s ? 0 : 1;
    // lipIndex cycles through three values by store position, so serverIndex 4 gives 1. The
    // partner avatar falls back to the pending partner's avatar, and hasPartner is true in either
    // case.
    QVariantMap out{
        {u"spaceNo"_s, g.spaceNo},
        {u"title"_s, name.isEmpty() ? text(u"chat.groupTitle"_s) : name},
        {u"homeLabel"_s, text(u"space.someonesHome"_s,
                              {{u"name"_s, agentName.isEmpty() ? text(u"chat.aiName"_s) : agentName}})},
        {u"agentAvatar"_s, agent ? agent->avatar.value_or(QString()) : QString()},
        {u"memberCountLabel"_s, text(u"space.memberCount"_s, {{u"count"_s, members}})},
        {u"lipIndex"_s, island->serverIndex % 3},
        {u"conversationId"_s, g.conversationId},
        {u"groupSubtitle"_s, text(u"space.groupMembers"_s, {{u"count"_s, members}})},
        {u"unreadCount"_s, g.unreadCount},
        {u"unreadLabel"_s, unreadPillLabel(g.unreadCount)},
        {u"partnerAvatar"_s,
         partner && partner->avatar ? *partner->avatar : g.pendingPartnerAvatar.value_or(QString())},
        {u"partnerInitial"_s, partner ? firstLetter(partner->displayName.value_or(QString())) : QString()},
        {u"hasPartner"_s, partner != nullptr || g.pendingPartnerAvatar.has_value()},
        {u"hasDirectAi"_s, g.directAi.has_value()},
    };
    // The dm keys exist only when the island has a direct agent chat.
    if (g.directAi) {
        out.insert(u"dmConversationId"_s, g.directAi->conversationId);
        out.insert(u"dmTitle"_s, agentName.isEmpty() ? text(u"conversations.dmTitle"_s) : agentName);
        out.insert(u"dmSubtitle"_s, text(u"conversations.dmSubtitle"_s));
        out.insert(u"dmUnreadCount"_s, g.directAi->unreadCount);
        out.insert(u"dmUnreadLabel"_s, unreadPillLabel(g.directAi->unreadCount));
    }
    return out;
}

SpaceScreenModel::BodyState SpaceScreenModel::bodyState() const {
    // Whenever islands exist, the store's status is not consulted. Empty requires a Ready store
    // with no island, and Error requires a failed one; anything else is Loading.
    if (hasIslands())
        return BodyState::Islands;
    using Status = messaging::ConversationsStore::Status;
    const Status status = m_store.status();
    if (status == Status::Ready)
        return BodyState::Empty;
    if (status == Status::Error)
        return BodyState::Error;
    return BodyState::Loading;
}

QVariantList SpaceScreenModel::guideLine() const {
    return friendGuideLineSegmentsForView(text(QString(FRIEND_GUIDE_PAIR_LINE_KEY)));
}

int SpaceScreenModel::pairReward() const {
    return messaging::PAIR_REWARD_SHELLS;
}

bool SpaceScreenModel::addFriendsAvailable() const {
    return m_navigator.hasScreen(QString(core::ROUTE_ADD_FRIENDS));
}

// The number is stored so a later rebuild with nothing selected can reselect it. An unknown number
// selects index 0; with duplicates, the last match wins.
void SpaceScreenModel::setRouteSpaceNo(const QString& spaceNo) {
    m_routeSpaceNo = spaceNo;
    int index = 0;
    for (int i = 0; i < m_islands.size(); ++i) {
        if (m_islands[i].group.spaceNo == spaceNo)
            index = i;
    }
    if (index != m_selected) {
        m_selected = index;
        Q_EMIT selectionChanged();
    }
}

void SpaceScreenModel::focus() {
    m_store.startSyncLatest();
    // When no auth-status callback is set, the user is treated as "authed".
    m_store.ensureConversationsLoaded(m_authStatus ? m_authStatus() : QStringLiteral("authed"));
}

void SpaceScreenModel::retry() {
    m_store.startLoad();
}

void SpaceScreenModel::selectIsland(int index) {
    // Out-of-range indexes are ignored without tracking anything.
    if (index < 0 || index >= m_islands.size())
        return;
    // The switch is tracked even when the index is already selected; selectionChanged fires only
    // on a real change.
    if (m_analytics) {
        m_analytics->safeTrack(QString(core::AnalyticsEvent::SPACE_ISLAND_SWITCH),
                               {{u"space_no"_s, m_islands[index].group.spaceNo}, {u"index"_s, index}});
    }
    if (index != m_selected) {
        m_selected = index;
        Q_EMIT selectionChanged();
    }
}

void SpaceScreenModel::openGroupChat() {
    // Does nothing without a selected island or a group conversation id; group chats are entered
    // with dm false.
    if (const Island* island = current(); island && !island->group.conversationId.isEmpty())
        enter(island->group.conversationId, false, island->group.unreadCount);
}

void SpaceScreenModel::openDmChat() {
    const Island* island = current();
    // Only an island whose direct chat has a conversation id opens it, passing that chat's own
    // unread count.
    if (island && island->group.directAi && !island->group.directAi->conversationId.isEmpty())
        enter(island->group.directAi->conversationId, true, island->group.directAi->unreadCount);
}

void SpaceScreenModel::enter(const QString& conversationId, bool dm, qint64 unread) {
    messaging::enterConversation(m_store, m_navigator, m_analytics, conversationId, dm, unread, u"space"_s);
}

// The click is tracked with the caller's source before navigating to the add-friends route.
void SpaceScreenModel::addFriends(const QString& source) {
    if (m_analytics)
        m_analytics->safeTrack(QString(core::AnalyticsEvent::FRIEND_GUIDE_CLICK), {{u"source"_s, source}});
    m_navigator.navigate({QString(core::ROUTE_ADD_FRIENDS)});
}

void SpaceScreenModel::openWallet() {
    m_navigator.navigate({QString(core::ROUTE_WALLET), {{u"entry"_s, u"space"_s}}});
}

void SpaceScreenModel::editOctopus() {
    const Island* island = current();
    if (!island)
        return;
    if (m_analytics) {
        m_analytics->safeTrack(QString(core::AnalyticsEvent::SPACE_OCTOPUS_EDIT_CLICK),
                               {{u"space_no"_s, island->group.spaceNo}});
    }
    QVariantMap params{{u"spaceNo"_s, island->group.spaceNo}, {u"target"_s, u"ai"_s}};
    const core::ImParticipantItem* agent = agentOf(island->group);
    // The agent's current avatar is passed as "initial" only when it is present and non-empty.
    if (agent && agent->avatar && !agent->avatar->isEmpty())
        params.insert(u"initial"_s, *agent->avatar);
    m_navigator.navigate({QString(core::ROUTE_COSTUME), params});
}

void SpaceScreenModel::openHomeEditor() {
    // Does nothing when no island is selected.
    if (const Island* island = current())
        m_navigator.navigate({QString(core::ROUTE_SPACE_EDITOR), {{u"spaceNo"_s, island->group.spaceNo}}});
}

void SpaceScreenModel::emptyStateShown() {
    if (m_analytics)
        messaging::trackGuideShowOnce(*m_analytics, u"space_empty"_s);
}

} // namespace kiwa::island
