/*
 * Builds the messaging stores for one session and wires them together: the group count store is
 * the source of the conversations store, which the list model, the realtime sink, both screen
 * controllers and the chat environment read. The stores are bound to auth, and the sink and the
 * message cache are registered with the realtime lifecycle, then unregistered in the destructor. A
 * group fetch starts whenever the user is signed in and the groups are not yet fetched. exposeTo
 * hands each object to a QML engine, and bootGroupList wraps the group store for the boot overlay.
 */
#include "messaging_context.h"
#include "qml_instances.h"

#include "analytics.h"
#include "auth_store.h"
#include "clock.h"
#include "fire_and_forget.h"
#include "i18n.h"
#include "island/space_api.h"
#include "messaging/chat/chat_environment.h"
#include "messaging/chat/message_cache_store.h"
#include "messaging/conversations/chat_draft_store.h"
#include "messaging/conversations/conversation_list_model.h"
#include "messaging/conversations/conversation_list_screen.h"
#include "messaging/conversations/conversation_list_sink.h"
#include "messaging/conversations/conversation_navigation.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/conversations/group_count_store.h"
#include "messaging/conversations/home_skin_store.h"
#include "messaging/conversations/session_binding.h"
#include "messaging/conversations/space_screen_model.h"
#include "profile/launch_store.h"
#include "realtime/realtime_lifecycle.h"
#include "root_layout.h"
#include "session/client_session.h"

#include <QQmlContext>
#include <QQmlEngine>

namespace kiwa::frame {

MessagingContext::MessagingContext(core::ClientSession& session, core::KvStore& storage, core::Clock& clock,
                                   core::Navigator& navigator, QString locale,
                                   std::function<bool(const QUrl&)> openUrl, QObject* parent)
    : QObject(parent)
    , m_session(session) {
    core::AuthStore* auth = &session.auth();
    core::LaunchStore* launch = &session.launch();
    // Reads the user number through the auth store at each call, so the group and conversation
    // stores always see the current user rather than the one at construction.
    auto userNo = [auth] { return auth->userNo(); };

    messaging::GroupCountStoreConfig groups;
    groups.fetchGroups = messaging::httpGroupsFetcher(session.http());
    groups.userNo = userNo;
    groups.hasSession = [auth] { return auth->session().has_value(); };
    // The archived flag is read at each call, so a change in the launch store applies to the next
    // fetch.
    groups.includeArchived = [launch] { return launch->friendRelationV2Enabled(); };
    // Built first because the conversations store below takes it as its source.
    m_groups = std::make_unique<messaging::GroupCountStore>(std::move(groups));

    messaging::ConversationsStoreConfig list;
    list.source = m_groups.get();
    list.userNo = userNo;
    // The clock is captured by reference, so it must outlive the conversations store.
    list.nowMs = [&clock] { return clock.now(); };
    m_conversations = std::make_unique<messaging::ConversationsStore>(std::move(list));
    m_drafts = std::make_unique<messaging::ChatDraftStore>();
    m_homeSkin = std::make_unique<messaging::HomeSkinStore>(storage);
    // Built after the conversations and draft stores because it holds references to both.
    m_model = std::make_unique<messaging::ConversationListModel>(
        *m_conversations, *m_drafts,
        [](const QString& key, const QVariantMap& params) { return components::t(key, params); }, clock,
        std::move(locale));
    m_navigator = std::make_unique<messaging::ConversationNavigator>();
    // The realtime lifecycle pushes list refreshes into this sink once it is registered below.
    m_sink = std::make_unique<messaging::ConversationsListSink>(*m_conversations);
    m_listScreen = std::make_unique<messaging::ConversationListScreen>(
        *m_conversations, *m_model, navigator, &session.analytics(), m_homeSkin.get());
    m_spaceScreen = std::make_unique<messaging::SpaceScreenModel>(
        *m_conversations, navigator,
        [](const QString& key, const QVariantMap& params) { return components::t(key, params); },
        &session.analytics());

    // Status is read at each call rather than copied, so the Island screen follows later sign-ins
    // and sign-outs.
    m_spaceScreen->setAuthStatusSource([auth] { return auth->status(); });
    messaging::bindConversationStoresToSession(*auth, *m_groups, *m_conversations, *m_drafts);
    session.realtimeLifecycle().setConversationListSink(m_sink.get());

    // After the list stores' own session binding: a user's saved list is restored into them after
    // they reset for that user.
    messaging::ChatEnvironmentDeps chat;
    chat.api = &session.im();
    chat.storage = &storage;
    chat.clock = &clock;
    chat.analytics = &session.analytics();
    chat.realtime = &session.realtime();
    chat.upload = &session.upload();
    core::HttpClient& http = session.http();
    // The HTTP client is captured by reference and must outlive the chat environment.
    chat.updateAgentReplyMode = [&http](QString spaceNo, QString mode) {
        return island::callKiwaUpdateAgentReplyMode(http, std::move(spaceNo), std::move(mode));
    };
    chat.groups = m_groups.get();
    chat.conversations = m_conversations.get();
    chat.openUrl = std::move(openUrl);
    m_chat = std::make_unique<messaging::ChatEnvironment>(std::move(chat));
    m_chat->bindToSession(*auth);
    session.realtimeLifecycle().setMessageCacheSink(&m_chat->cache());
    connect(auth, &core::AuthStore::statusChanged, this, &MessagingContext::onAuthChanged);
    connect(auth, &core::AuthStore::sessionChanged, this, &MessagingContext::onAuthChanged);
    // Run once here because the two signals fire only on later changes; a user already signed in
    // at construction still gets the group fetch.
    onAuthChanged();
}

MessagingContext::~MessagingContext() {
    // Unregistering in the body runs before the unique_ptr members destroy the sink and the chat
    // cache, so the lifecycle never keeps pointers to destroyed objects.
    m_session.realtimeLifecycle().setConversationListSink(nullptr);
    m_session.realtimeLifecycle().setMessageCacheSink(nullptr);
}

void MessagingContext::onAuthChanged() {
    // The route guard and the boot overlay both need the island count as soon as someone is signed in.
    if (m_session.auth().status() == core::AUTH_STATUS_AUTHED && !m_groups->fetched()) {
        // Starts only while signed in with no fetched list; the label names the call for
        // fireAndForget.
        core::fireAndForget(m_groups->ensureGroups(), QStringLiteral("group list after sign-in"));
    }
}

BootGroupList MessagingContext::bootGroupList() {
    messaging::GroupCountStore* groups = m_groups.get();
    // Three callables: the store's error, whether a group count exists yet, and a retry that
    // resets the store and then fetches again. They capture the raw store pointer, so the returned
    // value must not outlive this context.
    return {[groups] { return groups->error(); }, [groups] { return groups->groupCount().has_value(); },
            [groups] {
                groups->retry();
                core::fireAndForget(groups->ensureGroups(), QStringLiteral("group list retry"));
            }};
}

void MessagingContext::exposeTo(QQmlEngine& engine) {
    // The context keeps ownership through its unique_ptr members; the engine only receives the
    // pointers.
    components::provide<messaging::GroupCountStore>(engine, m_groups.get());
    components::provide<messaging::ConversationsStore>(engine, m_conversations.get());
    components::provide<messaging::ChatDraftStore>(engine, m_drafts.get());
    components::provide<messaging::HomeSkinStore>(engine, m_homeSkin.get());
    components::provide<messaging::ConversationListModel>(engine, m_model.get());
    components::provide<messaging::ConversationNavigator>(engine, m_navigator.get());
    components::provide<messaging::ConversationListScreen>(engine, m_listScreen.get());
    components::provide<messaging::SpaceScreenModel>(engine, m_spaceScreen.get());
    components::provide<messaging::ChatEnvironment>(engine, m_chat.get());
}

} // namespace kiwa::frame
