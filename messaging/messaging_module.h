#pragma once

// The messaging feature over one client session: the shared group list (the only fetcher), the list
// store, drafts, the home skin, the card model, the double-press relay and the Messages tab's
// controller (which leads somewhere through the deps' navigator); and
// what the chat screens share (the chat environment: message cache, agent activity, outbox journal).
// Tied to the session and to the realtime lifecycle, which refreshes the list and feeds the message
// cache after pushes. The interface builds one and provides its objects to each QML engine.

#include "core/text_lookup.h"

#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>

class QQmlEngine;

namespace kiwa::core {
class ClientSession;
class Clock;
class KvStore;
class Navigator;
class OnboardingApi;
class ReminderApi;
} // namespace kiwa::core

namespace kiwa::messaging {

class CardDesk;
class ChatDraftStore;
class ChatEnvironment;
class ConversationListModel;
class ConversationListScreen;
class ConversationNavigator;
class ConversationsListSink;
class ConversationsStore;
class GroupCountStore;
class HomeSkinStore;
class MemeCatalogStore;
class CustomMemeStore;
class SearchEnvironment;

struct MessagingModuleDeps {
    core::ClientSession* session = nullptr;
    core::KvStore* storage = nullptr;
    core::Clock* clock = nullptr;
    // Where the controllers lead (the router); outlives the module.
    core::Navigator* navigator = nullptr;
    QString locale;
    core::TextLookup translate;
    // The host's link opener for links in messages (empty outside the desktop shell).
    std::function<bool(const QUrl&)> openUrl;
    // Where the chat keeps its message cache and its outbox journal; the application's folders when
    // empty.
    QString cacheFolder;
    QString dataFolder;
};

class MessagingModule : public QObject {
    Q_OBJECT
public:
    explicit MessagingModule(MessagingModuleDeps deps, QObject* parent = nullptr);
    ~MessagingModule() override;

    // Hands the QML singletons of Kiwa.Messaging their objects for this engine.
    void provideTo(QQmlEngine& engine);

    GroupCountStore& groups() { return *m_groups; }
    ConversationsStore& conversations() { return *m_conversations; }
    ChatDraftStore& drafts() { return *m_drafts; }
    ConversationNavigator& navigator() { return *m_navigator; }
    ConversationListModel& listModel() { return *m_model; }
    ChatEnvironment& chat() { return *m_chat; }
    MemeCatalogStore& memeCatalog() { return *m_memeCatalog; }
    CustomMemeStore& customMemes() { return *m_customMemes; }
    SearchEnvironment& search() { return *m_search; }
    CardDesk& cards() { return *m_cards; }

private:
    void buildChat(MessagingModuleDeps& deps);
    void buildStickers(const MessagingModuleDeps& deps);
    void buildSearch(MessagingModuleDeps& deps);
    void buildCards(MessagingModuleDeps& deps);
    void onAuthChanged();

    core::ClientSession& m_session;
    std::unique_ptr<GroupCountStore> m_groups;
    std::unique_ptr<ConversationsStore> m_conversations;
    std::unique_ptr<ChatDraftStore> m_drafts;
    std::unique_ptr<HomeSkinStore> m_homeSkin;
    std::unique_ptr<ConversationListModel> m_model;
    std::unique_ptr<ConversationNavigator> m_navigator;
    std::unique_ptr<ConversationsListSink> m_sink;
    std::unique_ptr<ConversationListScreen> m_listScreen;
    std::unique_ptr<ChatEnvironment> m_chat;
    std::unique_ptr<MemeCatalogStore> m_memeCatalog;
    std::unique_ptr<CustomMemeStore> m_customMemes;
    std::unique_ptr<SearchEnvironment> m_search;
    std::unique_ptr<core::OnboardingApi> m_onboardingApi;
    std::unique_ptr<core::ReminderApi> m_reminderApi;
    std::unique_ptr<CardDesk> m_cards;
};

} // namespace kiwa::messaging
