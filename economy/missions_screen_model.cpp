/*
 * Builds the missions screen's per-island list from the wallet's mission data and the
 * conversations store, and handles the screen's buttons. rebuild() runs on construction and
 * whenever missions, groups or the conversations status change. Each run produces one map per
 * displayed island, with its open and done missions already worded. bodyState() decides what the
 * body shows, from the wallet's missions status first and the conversations status second. chat()
 * may prefill the composer before navigating; the other actions start refreshes or navigate.
 */
#include "missions_screen_model.h"

#include "analytics.h"
#include "economy_rules.h"
#include "messaging/conversations/chat_draft_store.h"
#include "messaging/conversations/conversation_list_model.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/conversations/friend_guide_impression.h"
#include "navigation.h"
#include "route_patterns.h"
#include "wallet_store.h"

namespace kiwa::economy {

using namespace Qt::StringLiterals;
using Status = messaging::ConversationsStore::Status;

namespace {

// The partner: the second user member of the island.
QString partnerName(const messaging::ConversationGroup& group) {
    // Members of other participant types are skipped and counting stops at the second user, so an
    // island with a single user yields an empty name.
    int users = 0;
    for (const core::ImParticipantItem& member : group.members) {
        if (member.participantType != u"USER"_s)
            continue;
        if (++users == 2)
            return member.displayName.value_or(QString()).trimmed();
    }
    return {};
}

// Each USER member adds 1 through the bool; fewer than two users marks the island as waiting.
int userCount(const messaging::ConversationGroup& group) {
    int users = 0;
    for (const core::ImParticipantItem& member : group.members)
        users += member.participantType == u"USER"_s;
    return users;
}

} // namespace

MissionsScreenModel::MissionsScreenModel(WalletStore& wallet, messaging::ConversationsStore& conversations,
                                         messaging::ChatDraftStore* drafts, core::Navigator& navigator,
                                         core::TextLookup translate, core::Analytics* analytics,
                                         QObject* parent)
    : QObject(parent)
    , m_wallet(wallet)
    , m_conversations(conversations)
    , m_drafts(drafts)
    , m_navigator(navigator)
    , m_translate(std::move(translate))
    , m_analytics(analytics) {
    // All three sources feed rebuild(), and the direct call below fills the list before anything
    // reads it.
    connect(&m_wallet, &WalletStore::missionsChanged, this, &MissionsScreenModel::rebuild);
    connect(&m_conversations, &messaging::ConversationsStore::groupsChanged, this,
            &MissionsScreenModel::rebuild);
    connect(&m_conversations, &messaging::ConversationsStore::statusChanged, this,
            &MissionsScreenModel::rebuild);
    rebuild();
}

QString MissionsScreenModel::text(const QString& key, const QVariantMap& params) const {
    return m_translate ? m_translate(key, params) : key;
}

QString MissionsScreenModel::bodyState() const {
    const QString status = m_wallet.missionsStatus();
    // Until the wallet's missions have loaded, the body shows loading even when islands exist.
    if (status == u"idle"_s || status == u"loading"_s)
        return u"loading"_s;
    if (status == u"error"_s)
        return u"error"_s;
    if (!m_islands.isEmpty())
        return u"islands"_s;
    // With no islands, the conversations status chooses between an empty screen, a conversations
    // error, or still loading.
    switch (m_conversations.status()) {
    case Status::Ready:
        return u"empty"_s;
    case Status::Error:
        return u"conversationsError"_s;
    default:
        return u"loading"_s;
    }
}

void MissionsScreenModel::rebuild() {
    QVariantList islands;
    for (const messaging::ConversationGroup& group : m_conversations.displayGroups()) {
        // Groups without a space number are left out of the list.
        if (group.spaceNo.isEmpty())
            continue;
        // An island the wallet has not reported yet still appears, with zeroed numbers and no
        // missions.
        const core::IslandMissions missions =
            m_wallet.island(group.spaceNo).value_or(core::IslandMissions{group.spaceNo, 0, 0, {}});
        const QString partner = partnerName(group);
        QVariantList open, done;
        for (const core::MissionItem& m : missions.missions) {
            const MissionText t = missionText(m, partner);
            // A mission with no i18n title key shows the server's own title.
            QVariantMap row{
                {u"code"_s, m.code},
                {u"title"_s, t.titleKey.isEmpty() ? t.serverTitle : text(t.titleKey, t.titleArgs)},
                {u"subtitle"_s, text(t.subtitleKey, t.subtitleArgs)},
                {u"reward"_s, m.reward},
                {u"icon"_s, t.icon},
                {u"chat"_s, t.chatAction}};
            // Open missions carry no doneText; every other mission goes to the done list.
            if (isMissionOpen(m)) {
                open.append(row);
                continue;
            }
            if (isClaimedElsewhere(m)) {
                // FIRST_REMINDER and FIRST_NOTEBOOK have their own claimed-elsewhere wording; all
                // other codes share the general one.
                const bool solo = m.code == u"FIRST_REMINDER"_s || m.code == u"FIRST_NOTEBOOK"_s;
                row.insert(u"doneText"_s,
                           text(solo ? u"missions.claimedElsewhereSolo"_s : u"missions.claimedElsewhere"_s));
            } else {
                row.insert(u"doneText"_s, text(u"missions.rewardReceived"_s, {{u"reward"_s, m.reward}}));
            }
            done.append(row);
        }
        const messaging::IslandFace face = messaging::islandFaceOf(group);
        islands.append(QVariantMap{{u"spaceNo"_s, group.spaceNo},
                                   {u"hasPartner"_s, face.hasPartner},
                                   {u"partnerAvatar"_s, face.partnerAvatar},
                                   {u"partnerInitial"_s, face.partnerInitial},
                                   {u"agentAvatar"_s, face.agentAvatar},
                                   {u"conversationId"_s, group.conversationId},
                                   {u"name"_s, group.displayName},
                                   {u"availableCount"_s, availableCount(missions)},
                                   {u"waiting"_s, userCount(group) < 2},
                                   {u"todayEarned"_s, missions.todayEarned},
                                   {u"upForGrabs"_s, upForGrabs(missions)},
                                   {u"streakDays"_s, missions.streakDays},
                                   {u"hasMissions"_s, !missions.missions.isEmpty()},
                                   {u"open"_s, open},
                                   {u"done"_s, done}});
    }
    // The whole list is replaced and signalled on each rebuild, even when nothing changed.
    m_islands = islands;
    Q_EMIT islandsChanged();
    // When the list shrinks below the selection, the last island is selected; for example,
    // selection 3 with two islands left moves to 1. An empty list leaves the selection as it was.
    if (m_selected >= m_islands.size() && !m_islands.isEmpty())
        select(int(m_islands.size()) - 1);
}

void MissionsScreenModel::select(int index) {
    // Selecting the current island again does nothing, so no duplicate switch event is tracked.
    if (index < 0 || index >= m_islands.size() || index == m_selected)
        return;
    m_selected = index;
    Q_EMIT selectedIndexChanged();
    const QVariantMap island = m_islands.at(index).toMap();
    if (m_analytics)
        m_analytics->safeTrack(QString(core::AnalyticsEvent::MISSION_ISLAND_SWITCH),
                               {{u"space_no"_s, island.value(u"spaceNo"_s).toString()},
                                {u"index"_s, index},
                                {u"available_count"_s, island.value(u"availableCount"_s).toInt()},
                                {u"waiting"_s, island.value(u"waiting"_s).toBool()}});
}

void MissionsScreenModel::focus() {
    m_wallet.startRefresh(false);
    // Conversations are loaded in full only while idle; otherwise only the latest changes are
    // synced.
    if (m_conversations.status() == Status::Idle)
        m_conversations.startLoad();
    else
        m_conversations.startSyncLatest();
}

void MissionsScreenModel::emptyStateShown() {
    // The missions_empty guide exposure goes through trackGuideShowOnce.
    if (m_analytics)
        messaging::trackGuideShowOnce(*m_analytics, u"missions_empty"_s);
}

void MissionsScreenModel::retry() {
    m_wallet.startRefresh(true);
}

void MissionsScreenModel::retryConversations() {
    m_conversations.startLoad();
}

void MissionsScreenModel::chat(const QString& spaceNo, const QString& code) {
    QString conversationId;
    // The conversation id is taken from the built rows; if two rows share a space number, the
    // later one wins.
    for (const QVariant& v : std::as_const(m_islands))
        if (v.toMap().value(u"spaceNo"_s).toString() == spaceNo)
            conversationId = v.toMap().value(u"conversationId"_s).toString();
    const auto island = m_wallet.island(spaceNo);
    // When the island is not listed or the wallet has no missions for it, nothing happens, not
    // even navigation.
    if (conversationId.isEmpty() || !island)
        return;
    // Each mission matching the code is tracked and may write a draft; if no mission matches, the
    // chat still opens.
    for (const core::MissionItem& m : island->missions) {
        if (m.code != code)
            continue;
        if (m_analytics)
            m_analytics->safeTrack(QString(core::AnalyticsEvent::MISSION_CTA_CLICK),
                                   {{u"mission_code"_s, code},
                                    {u"cta"_s, u"chat"_s},
                                    {u"space_no"_s, spaceNo},
                                    {u"reward_status"_s, m.rewardStatus.value_or(QString())},
                                    {u"progress"_s, m.progress},
                                    {u"target"_s, m.target}});
        // Only the draft key is used here, so no partner name is passed.
        const MissionText t = missionText(m, QString());
        if (!t.draftKey.isEmpty() && m_drafts) {
            // Both mission drafts, in the current language, count as replaceable, so a draft left
            // by the other mission is overwritten but the user's own text is kept.
            const QStringList drafts{text(u"missions.prefillFirstReminder"_s),
                                     text(u"missions.prefillFirstNotebook"_s)};
            if (mayReplaceDraft(m_drafts->getChatDraft(conversationId), drafts))
                m_drafts->setDraft(conversationId, text(t.draftKey));
        }
    }
    m_navigator.navigate({QString(core::ROUTE_GROUP_CHAT), {{u"conversationId"_s, conversationId}}});
}

void MissionsScreenModel::addFriends(const QString& source) {
    if (m_analytics)
        m_analytics->safeTrack(QString(core::AnalyticsEvent::FRIEND_GUIDE_CLICK), {{u"source"_s, source}});
    m_navigator.navigate({QString(core::ROUTE_ADD_FRIENDS)});
}

void MissionsScreenModel::openWallet() {
    // The wallet route is told it was entered from missions.
    m_navigator.navigate({QString(core::ROUTE_WALLET), {{u"entry"_s, u"missions"_s}}});
}

} // namespace kiwa::economy
