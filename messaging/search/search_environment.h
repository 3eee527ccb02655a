#pragma once

// What the search views share: where results come from (the service's search of one chat, the local
// index of every cached chat), how a found message becomes a row (sender, time, highlighted text, the
// chat's name), and how opening one leads back into its chat at that message (the jump intent, then
// the chat's route). Made once by the messaging module; QML reaches it as the singleton
// SearchEnvironment, which makes each search screen's ChatSearch and holds the one GlobalSearch.

#include "core/im/im_api.h"
#include "core/text_lookup.h"
#include "messaging/search/local_message_index.h"
#include "messaging/search/search_result_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <utility>

namespace kiwa::core {
class Clock;
class Navigator;
} // namespace kiwa::core

namespace kiwa::messaging {

class ChatJumpIntentStore;
class ChatSearch;
class GlobalSearch;
class MessageCachePersistence;
class MessageCacheStore;

using ServiceSearch = std::function<QCoro::Task<core::Result<core::ImMessagePage>>(
    QString conversationId, QString keyword, core::ImMessagePageQuery query)>;

struct SearchDeps {
    core::ImApi* api = nullptr; // the service's search (unless searchService) and participant lists
    core::Clock* clock = nullptr;
    MessageCacheStore* cache = nullptr;             // senders' names and avatars
    MessageCachePersistence* persistence = nullptr; // the local index; optional
    ChatJumpIntentStore* jumpIntent = nullptr;
    core::Navigator* navigator = nullptr; // optional: without it opening a result only records the jump
    // A chat's name and kind from the conversation list (name "" and group when unknown).
    std::function<std::pair<QString, bool>(const QString& conversationId)> chat;
    core::TextLookup texts;
    ServiceSearch searchService; // replaces api->searchMessages when set (tests)
};

class SearchEnvironment : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("messaging/search/chat_search.h")
    Q_MOC_INCLUDE("messaging/search/global_search.h")
    Q_PROPERTY(kiwa::messaging::GlobalSearch* global READ global CONSTANT)
public:
    explicit SearchEnvironment(SearchDeps deps, QObject* parent = nullptr);
    ~SearchEnvironment() override;

    // The search of one chat, owned by `owner` (the screen's item).
    Q_INVOKABLE kiwa::messaging::ChatSearch* createChatSearch(const QString& conversationId, bool isGroup,
                                                              QObject* owner);
    // Shows the search screen of a chat ("/chat-search/[conversationId]?kind=group|dm").
    Q_INVOKABLE void openChatSearch(const QString& conversationId, bool isGroup);
    GlobalSearch* global() const { return m_global.get(); }

    QCoro::Task<core::Result<core::ImMessagePage>> searchService(QString conversationId, QString keyword,
                                                                 core::ImMessagePageQuery query) const;
    QList<core::ImMessage> searchLocal(const LocalSearchQuery& query) const;
    // Fetches the chat's members into the cache when it has none (names and avatars of the rows).
    void ensureParticipants(const QString& conversationId);
    SearchResultRow row(const core::ImMessage& message, const QString& keyword, bool withChat) const;
    // Records the jump and shows the chat: from the chat's own search by going back to it when it lies
    // under the search, else by replacing the search; from elsewhere by opening it.
    void openMessage(const QString& conversationId, double seq, bool isGroup, bool fromChatSearch);
    QString text(const QString& key, const QVariantMap& params = {}) const;
    core::Clock& clock() const { return *m_deps.clock; }

private:
    static QCoro::Task<void> fetchParticipants(QPointer<SearchEnvironment> self, QString conversationId);

    SearchDeps m_deps;
    std::unique_ptr<GlobalSearch> m_global;
    QSet<QString> m_participantsAsked;
};

} // namespace kiwa::messaging
