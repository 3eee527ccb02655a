#pragma once

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>

class QQmlEngine;

namespace kiwa::core {
class ClientSession;
class Clock;
class KvStore;
class Navigator;
} // namespace kiwa::core

namespace kiwa::messaging {
class ChatDraftStore;
class ChatEnvironment;
class ConversationListModel;
class ConversationListScreen;
class ConversationNavigator;
class ConversationsListSink;
class ConversationsStore;
class GroupCountStore;
class HomeSkinStore;
class SpaceScreenModel;
} // namespace kiwa::messaging

namespace kiwa::frame {

struct BootGroupList;

// The conversation list's stores for the signed-in user: the shared group list (the only fetcher),
// the list store, drafts, the home skin, the card model, the controllers of the Messages and Island
// tabs (which lead somewhere through `navigator`) and the double-press relay; and what the chat screens
// share (the chat environment: message cache, agent activity, outbox journal). Tied to the session
// and to the realtime lifecycle, which refreshes the list and feeds the message cache after pushes.
class MessagingContext : public QObject {
    Q_OBJECT
public:
    // `navigator` outlives this context. `openUrl`: the host's link opener for links in messages
    // (empty outside the desktop shell).
    MessagingContext(core::ClientSession& session, core::KvStore& storage, core::Clock& clock,
                     core::Navigator& navigator, QString locale,
                     std::function<bool(const QUrl&)> openUrl = {}, QObject* parent = nullptr);
    ~MessagingContext() override;

    void exposeTo(QQmlEngine& engine);
    // The group list as the boot overlay reads it.
    BootGroupList bootGroupList();

    messaging::GroupCountStore& groups() { return *m_groups; }
    messaging::ConversationsStore& conversations() { return *m_conversations; }
    messaging::ChatDraftStore& drafts() { return *m_drafts; }
    messaging::ConversationNavigator& navigator() { return *m_navigator; }
    messaging::ConversationListModel& listModel() { return *m_model; }
    messaging::ChatEnvironment& chat() { return *m_chat; }

private:
    void onAuthChanged();

    core::ClientSession& m_session;
    std::unique_ptr<messaging::GroupCountStore> m_groups;
    std::unique_ptr<messaging::ConversationsStore> m_conversations;
    std::unique_ptr<messaging::ChatDraftStore> m_drafts;
    std::unique_ptr<messaging::HomeSkinStore> m_homeSkin;
    std::unique_ptr<messaging::ConversationListModel> m_model;
    std::unique_ptr<messaging::ConversationNavigator> m_navigator;
    std::unique_ptr<messaging::ConversationsListSink> m_sink;
    std::unique_ptr<messaging::ConversationListScreen> m_listScreen;
    std::unique_ptr<messaging::SpaceScreenModel> m_spaceScreen;
    std::unique_ptr<messaging::ChatEnvironment> m_chat;
};

} // namespace kiwa::frame
