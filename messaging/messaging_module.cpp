/*
 * Builds the messaging objects for one client session and ties them to its auth, launch,
 * environment and realtime stores. The group count store is built first because the conversations
 * store reads it; the list model, sink and Messages-tab screen all read the conversations store.
 * Chat, stickers, search and cards are built only after the list stores are bound to the session,
 * and buildChat calls buildSearch and buildCards because both read the chat environment. The
 * realtime lifecycle holds plain pointers to the list sink and the message cache; they are set
 * here and cleared in the destructor. provideTo then gives each object to a QML engine.
 */
#include "messaging/messaging_module.h"

#include "analytics.h"
#include "auth_store.h"
#include "clock.h"
#include "environment.h"
#include "fire_and_forget.h"
#include "im/im_api.h"
#include "messaging/cache/message_cache_persistence.h"
#include "im/client_identity.h"
#include "im/reminder_api.h"
#include "messaging/cache/message_cache_store.h"
#include "messaging/cards/card_desk.h"
#include "messaging/chat/chat_environment.h"
#include "messaging/chat/chat_jump_intent_store.h"
#include "messaging/conversations/chat_draft_store.h"
#include "messaging/conversations/conversation_list_model.h"
#include "messaging/conversations/conversation_list_screen.h"
#include "messaging/conversations/conversation_list_sink.h"
#include "messaging/conversations/conversation_navigation.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/conversations/group_count_store.h"
#include "messaging/conversations/home_skin_store.h"
#include "messaging/conversations/session_binding.h"
#include "messaging/stickers/custom_meme_store.h"
#include "messaging/stickers/meme_catalog_store.h"
#include "messaging/search/global_search.h"
#include "messaging/search/search_environment.h"
#include "profile/launch_store.h"
#include "profile/onboarding_api.h"
#include "qml_instances.h"
#include "realtime/realtime_lifecycle.h"
#include "session/client_session.h"
#include "space/space_api.h"

#include <QDir>
#include <QQmlEngine>
#include <QStandardPaths>

namespace kiwa::messaging {

// deps.session, deps.clock and deps.storage are dereferenced without checks, so they must be
// non-null and must outlive the module.
MessagingModule::MessagingModule(MessagingModuleDeps deps, QObject* parent)
    : QObject(parent)
    , m_session(*deps.session) {
    core::ClientSession& session = m_session;
    core::AuthStore* auth = &session.auth();
    core::LaunchStore* launch = &session.launch();
    core::Clock& clock = *deps.clock;
    // The user number is read from auth on every call, so the stores always see the user who is
    // signed in now, not the one at construction.
    auto userNo = [auth] { return auth->userNo(); };

    GroupCountStoreConfig groups;
    groups.fetchGroups = httpGroupsFetcher(session.http());
    groups.userNo = userNo;
    groups.hasSession = [auth] { return auth->session().has_value(); };
    // Read at each fetch: archived islands are requested only while the launch setting is on.
    groups.includeArchived = [launch] { return launch->friendRelationV2Enabled(); };
    m_groups = std::make_unique<GroupCountStore>(std::move(groups));

    ConversationsStoreConfig list;
    list.source = m_groups.get();
    list.userNo = userNo;
    // The clock is captured by reference, so deps.clock must outlive the conversations store.
    list.nowMs = [&clock] { return clock.now(); };
    m_conversations = std::make_unique<ConversationsStore>(std::move(list));
    m_drafts = std::make_unique<ChatDraftStore>();
    m_homeSkin = std::make_unique<HomeSkinStore>(*deps.storage);
    m_model = std::make_unique<ConversationListModel>(*m_conversations, *m_drafts, deps.translate, clock,
                                                      deps.locale);
    m_navigator = std::make_unique<ConversationNavigator>();
    m_sink = std::make_unique<ConversationsListSink>(*m_conversations);
    m_listScreen = std::make_unique<ConversationListScreen>(*m_conversations, *m_model, *deps.navigator,
                                                            &session.analytics(), m_homeSkin.get());

    bindConversationStoresToSession(*auth, *m_groups, *m_conversations, *m_drafts);
    // From here on, realtime pushes refresh the list through the sink.
    session.realtimeLifecycle().setConversationListSink(m_sink.get());
    // After the list stores' own session binding: a user's saved list is restored into them after
    // they reset for that user.
    buildChat(deps);
    buildStickers(deps);
    // The archived islands join or leave the list when the launch setting that lists them turns, also
    // when the launch answer comes after the list's first fetch.
    connect(launch, &core::LaunchStore::resultChanged, this,
            [this, launch, listsArchived = launch->friendRelationV2Enabled()]() mutable {
                if (launch->friendRelationV2Enabled() == listsArchived)
                    return;
                listsArchived = !listsArchived;
                // Before the first fetch nothing has to be synced, because that fetch reads
                // includeArchived itself.
                if (m_groups->fetched())
                    core::fireAndForget(m_conversations->syncLatest(),
                                        QStringLiteral("group list after the archive setting turned"));
            });
    connect(auth, &core::AuthStore::statusChanged, this, &MessagingModule::onAuthChanged);
    connect(auth, &core::AuthStore::sessionChanged, this, &MessagingModule::onAuthChanged);
    // Called once here to cover a session that is already signed in when the module is built.
    onAuthChanged();
}

void MessagingModule::buildChat(MessagingModuleDeps& deps) {
    core::ClientSession& session = m_session;
    ChatEnvironmentDeps chat;
    chat.api = &session.im();
    chat.storage = deps.storage;
    chat.clock = deps.clock;
    chat.analytics = &session.analytics();
    chat.realtime = &session.realtime();
    chat.upload = &session.upload();
    core::HttpClient& http = session.http();
    // http is captured by reference, so the session has to outlive the chat environment that holds
    // this callback.
    chat.updateAgentReplyMode = [&http](QString spaceNo, QString mode) {
        return core::callKiwaUpdateAgentReplyMode(http, std::move(spaceNo), std::move(mode));
    };
    chat.groups = m_groups.get();
    chat.conversations = m_conversations.get();
    chat.drafts = m_drafts.get();
    chat.texts = deps.translate;
    chat.locale = deps.locale;
    // Moved out, so deps.openUrl is empty for the later build steps.
    chat.openUrl = std::move(deps.openUrl);
    chat.cacheFolder = deps.cacheFolder;
    chat.dataFolder = deps.dataFolder;
    m_chat = std::make_unique<ChatEnvironment>(std::move(chat));
    m_chat->bindToSession(session.auth());
    session.realtimeLifecycle().setMessageCacheSink(&m_chat->cache());
    // Search and cards are built after m_chat exists because their callbacks keep a pointer to it.
    buildSearch(deps);
    buildCards(deps);
}

void MessagingModule::buildSearch(MessagingModuleDeps& deps) {
    SearchDeps search;
    search.api = &m_session.im();
    search.clock = deps.clock;
    search.cache = &m_chat->cache();
    search.persistence = &m_chat->persistence();
    search.jumpIntent = &m_chat->jumpIntent();
    search.navigator = deps.navigator;
    ChatEnvironment* chat = m_chat.get();
    search.chat = [chat](const QString& conversationId) {
        const ChatCard card = chat->card(conversationId);
        // The second value is false only for a known chat that is not a group; unknown chats are
        // treated like groups.
        return std::pair<QString, bool>(card.title, !card.known || card.isGroup);
    };
    search.texts = deps.translate;
    m_search = std::make_unique<SearchEnvironment>(std::move(search));
}

void MessagingModule::buildStickers(const MessagingModuleDeps& deps) {
    core::ClientSession& session = m_session;
    core::ImApi* im = &session.im();
    MemeCatalogStoreDeps catalog;
    catalog.storage = deps.storage;
    catalog.listDefaultMemes = [im] { return im->listDefaultMemes(); };
    m_memeCatalog = std::make_unique<MemeCatalogStore>(std::move(catalog));

    CustomMemeStoreDeps custom;
    custom.storage = deps.storage;
    custom.api = im;
    custom.http = &session.http();
    custom.environment = [env = &session.environment()] { return env->getCurrentEnvironment(); };
    custom.userNo = [auth = &session.auth()] { return auth->userNo(); };
    custom.texts = deps.translate;
    // Without a cache folder in the deps, the platform cache location is used, and custom memes
    // work in its "memes" subfolder.
    const QString cache = deps.cacheFolder.isEmpty()
                              ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                              : deps.cacheFolder;
    custom.workFolder = QDir(cache).filePath(QStringLiteral("memes"));
    m_customMemes = std::make_unique<CustomMemeStore>(std::move(custom));
    // The key joins environment and user number, so userChanged runs only when either really
    // changes; when both signals fire for one change, the second call sees the same key and
    // returns.
    auto follow = [this, auth = &session.auth(), env = &session.environment(), last = QString()]() mutable {
        const QString key = env->getCurrentEnvironment() + u':' + auth->userNo();
        if (key == last)
            return;
        last = key;
        m_customMemes->userChanged();
    };
    // m_customMemes is the context object, so these connections are dropped when the store is
    // destroyed.
    connect(&session.auth(), &core::AuthStore::sessionChanged, m_customMemes.get(), follow);
    connect(&session.environment(), &core::EnvironmentStore::currentEnvironmentChanged, m_customMemes.get(),
            follow);
    // The first call stores the starting key and tells the store about the current user.
    follow();
}

void MessagingModule::buildCards(MessagingModuleDeps& deps) {
    core::HttpClient& http = m_session.http();
    m_onboardingApi = std::make_unique<core::OnboardingApi>(http);
    m_reminderApi = std::make_unique<core::ReminderApi>(http);
    core::OnboardingApi* onboarding = m_onboardingApi.get();
    core::ReminderApi* reminders = m_reminderApi.get();
    ChatEnvironment* chat = m_chat.get();
    CardDeskDeps cards;
    cards.fetchReminderPresets = [onboarding] { return onboarding->fetchReminderPresets(); };
    cards.fetchNotebookPresets = [onboarding] { return onboarding->fetchNotebookPresets(); };
    cards.acknowledgeAdopt = [reminders](const QString& conversationId, const QString& itemId) {
        core::fireAndForget(reminders->adoptRecommendation(conversationId, itemId),
                            QStringLiteral("reminder suggestion adopted"));
    };
    cards.reportGuide = [&http](const QString& spaceNo, const QString& conversationId) {
        core::SpaceGameplayEvent event;
        event.conversationId = conversationId;
        event.gameplayType = QStringLiteral("adopt_octopus");
        event.action = QStringLiteral("triggered");
        // Each reported event gets a new client message id.
        event.clientEventId = core::newClientMessageId();
        core::fireAndForget(core::reportSpaceGameplayEvent(http, spaceNo, std::move(event)),
                            QStringLiteral("guide gameplay event"));
    };
    // The space number and agent name are read from the chat card at call time, so they follow
    // later card updates.
    cards.spaceNoOf = [chat](const QString& conversationId) { return chat->card(conversationId).spaceNo; };
    cards.agentNameOf = [chat](const QString& conversationId) {
        return chat->card(conversationId).agentName;
    };
    cards.navigator = deps.navigator;
    cards.analytics = &m_session.analytics();
    cards.translate = deps.translate;
    m_cards = std::make_unique<CardDesk>(std::move(cards));
    // What one user adopted or was shown is not the next one's.
    connect(&m_session.auth(), &core::AuthStore::userStoresInvalidated, m_cards.get(), &CardDesk::reset);
}

MessagingModule::~MessagingModule() {
    // The realtime lifecycle keeps plain pointers, so they are cleared before the members that own
    // the sink and the cache are destroyed.
    m_session.realtimeLifecycle().setConversationListSink(nullptr);
    m_session.realtimeLifecycle().setMessageCacheSink(nullptr);
}

void MessagingModule::onAuthChanged() {
    // The route guard and the boot overlay both need the island count as soon as someone is signed in.
    if (m_session.auth().status() == core::AUTH_STATUS_AUTHED && !m_groups->fetched())
        core::fireAndForget(m_groups->ensureGroups(), QStringLiteral("group list after sign-in"));
}

void MessagingModule::provideTo(QQmlEngine& engine) {
    using components::provide;
    // Each object is only lent to the engine: the module keeps ownership through its unique_ptr
    // members.
    provide(engine, m_groups.get());
    provide(engine, m_conversations.get());
    provide(engine, m_drafts.get());
    provide(engine, m_homeSkin.get());
    provide(engine, m_model.get());
    provide(engine, m_navigator.get());
    provide(engine, m_listScreen.get());
    provide(engine, m_chat.get());
    provide(engine, m_memeCatalog.get());
    provide(engine, m_customMemes.get());
    provide(engine, m_search.get());
    provide(engine, m_cards.get());
}

} // namespace kiwa::messaging
