/*
 * Controller behind the Messages screen, sitting between the view, the list store, the row model,
 * navigation and analytics. mount, regainFocus, refresh and retry start store loads and syncs and
 * move the model's "now". Row taps are checked against the model and then go through
 * enterConversation, which marks the chat read, tracks the entry and navigates. Store status
 * changes are passed on as busyChanged, and once the store is ready they drive the list-shown
 * analytics, which fire once per screen instance.
 */
#include "conversation_list_screen.h"

#include "analytics.h"
#include "conversation_list_model.h"
#include "conversation_navigation.h"
#include "conversations_store.h"
#include "friend_guide_impression.h"
#include "home_skin_store.h"

#include <QJsonObject>

namespace kiwa::messaging {

using namespace Qt::StringLiterals;

ConversationListScreen::ConversationListScreen(ConversationsStore& store, ConversationListModel& model,
                                               core::Navigator& navigator, core::Analytics* analytics,
                                               HomeSkinStore* skin, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_model(model)
    , m_navigator(navigator)
    , m_analytics(analytics)
    , m_skin(skin) {
    connect(&m_store, &ConversationsStore::statusChanged, this, &ConversationListScreen::onStatusChanged);
    // m_refreshPending is set only by refresh(), so loads and syncs started elsewhere never raise
    // the failure toast; a successful refresh just clears the flag.
    connect(&m_store, &ConversationsStore::refreshFinished, this, [this](bool ok) {
        // The store reports every refresh; only the one started here earns the toast.
        if (!m_refreshPending)
            return;
        m_refreshPending = false;
        if (!ok)
            Q_EMIT refreshFailed();
    });
}

bool ConversationListScreen::busy() const {
    const ConversationsStore::Status s = m_store.status();
    // Idle counts as busy, so the view shows loading before the first load has started rather than
    // an empty list.
    return s == ConversationsStore::Status::Idle || s == ConversationsStore::Status::Loading;
}

ConversationsStore::Status ConversationListScreen::status() const {
    return m_store.status();
}

int ConversationListScreen::pairReward() const {
    return PAIR_REWARD_SHELLS;
}

bool ConversationListScreen::addFriendsAvailable() const {
    // Lets the view hide the add-friends entry when no such screen is registered.
    return m_navigator.hasScreen(QString(core::ROUTE_ADD_FRIENDS));
}

void ConversationListScreen::openAddFriends() {
    m_navigator.navigate({QString(core::ROUTE_ADD_FRIENDS)});
}

void ConversationListScreen::mount() {
    // Set before onStatusChanged below so the list-shown analytics can fire on this mount.
    m_mounted = true;
    m_model.refreshNow();
    // The skin is hydrated before any analytics, which read its water setting.
    if (m_skin)
        m_skin->hydrate();
    m_store.startLoad();
    m_store.startSyncLatest();
    // Called directly because the store may already be Ready from an earlier load, in which case
    // no status change would arrive.
    onStatusChanged();
}

void ConversationListScreen::regainFocus() {
    // Focus only moves the time labels and syncs the latest messages; it does not reload the list.
    m_model.refreshNow();
    m_store.startSyncLatest();
}

void ConversationListScreen::refresh() {
    // The flag is set before the call so the store's finish report for this refresh is recognised.
    m_refreshPending = true;
    m_store.startRefresh();
}

void ConversationListScreen::retry() {
    m_store.startLoad();
}

void ConversationListScreen::openGroupRow(int row) {
    if (row < 0 || row >= m_model.count())
        return;
    const ConversationCardRow& card = m_model.row(row);
    // Archived cards have no chat to open here; openArchivedRow handles them.
    if (card.archived || card.conversationId.isEmpty())
        return;
    enter(card.conversationId, false, card.unreadCount);
}

void ConversationListScreen::openDmRow(int row) {
    if (row < 0 || row >= m_model.count())
        return;
    const ConversationCardRow& card = m_model.row(row);
    if (card.archived || !card.hasDirectAi || card.dmConversationId.isEmpty())
        return;
    enter(card.dmConversationId, true, card.dmUnreadCount);
}

void ConversationListScreen::openArchivedRow(int row) {
    if (row < 0 || row >= m_model.count() || !m_model.row(row).archived)
        return;
    // Navigates only when archiveRoute yields a route for the card's space.
    if (const auto archive = archiveRoute(m_model.row(row).spaceNo))
        m_navigator.navigate(*archive);
}

void enterConversation(ConversationsStore& store, core::Navigator& navigator, core::Analytics* analytics,
                       const QString& conversationId, bool dm, qint64 unread, const QString& source) {
    // Marks the chat read before navigating. The unread count tracked below is the one passed in,
    // taken from the row before it was cleared.
    store.markConversationRead(conversationId);
    if (analytics) {
        analytics->safeTrack(QString(core::AnalyticsEvent::CHAT_CONVERSATION_ENTER),
                             {{u"conversation_id"_s, conversationId},
                              {u"conversation_type"_s, dm ? u"DIRECT_AI"_s : u"GROUP"_s},
                              {u"kind"_s, dm ? u"dm"_s : u"group"_s},
                              {u"unread_count"_s, double(unread)},
                              {u"source"_s, source}});
    }
    navigator.navigate(dm ? dmChatRoute(conversationId) : groupChatRoute(conversationId));
}

void ConversationListScreen::enter(const QString& conversationId, bool dm, qint64 unread) {
    // Tags the entry with source "list".
    enterConversation(m_store, m_navigator, m_analytics, conversationId, dm, unread, u"list"_s);
}

void ConversationListScreen::onStatusChanged() {
    // Emitted on every status change, mounted or not, so busy stays current in the view.
    Q_EMIT busyChanged();
    if (!m_mounted || !m_analytics || m_store.status() != ConversationsStore::Status::Ready)
        return;
    const QList<ConversationGroup>& groups = m_store.groups();
    // Checked on every Ready while mounted; whether it records more than once is left to
    // trackGuideShowOnce.
    if (groups.isEmpty())
        trackGuideShowOnce(*m_analytics, u"home_empty"_s);
    if (m_listShown)
        return;
    m_listShown = true;
    qint64 unread = 0;
    int solo = 0;
    // The unread total sums group chats only; private chats with the agent are not counted.
    for (const ConversationGroup& g : groups) {
        unread += g.unreadCount;
        solo += isSoloIsland(g) ? 1 : 0;
    }
    // With no skin store the skin reads as plain.
    const bool water = m_skin && m_skin->waterBg();
    m_analytics->safeTrack(QString(core::AnalyticsEvent::CHAT_CONVERSATION_LIST_SHOW),
                           {{u"has_group"_s, !groups.isEmpty()},
                            {u"group_count"_s, int(groups.size())},
                            {u"solo_island_count"_s, solo},
                            {u"unread_total"_s, double(unread)},
                            {u"skin"_s, water ? u"water"_s : u"plain"_s}});
}

} // namespace kiwa::messaging
