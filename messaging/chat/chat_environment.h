#pragma once

// Everything the chat screens share for the signed-in user, made once by the messaging context:
// the message cache (kept on disk per user), the registry of open chats, the agent's reply activity,
// recalled drafts, the jump intent and the outbox journal. It follows the session: a user change
// empties them and loads the new user's cache, journal and last conversation list; a sign-out also
// deletes that user's cached messages and list. After a sign-in the messages a crash left waiting in
// the journal are sent (see outbox_recovery.h).
//
// The chat screens reach it as the QML singleton ChatEnvironment (Kiwa.Messaging), which makes each
// screen's controller finished, with its session and composer:
//   readonly property ChatScreenController controller: ChatEnvironment.createScreen(kind, screen)
//   ChatSession session(chatEnvironment->services());       // one set of services per session
//
//   ChatEnvironment env(deps);
//   env.bindToSession(auth);          // or followUser()/signOut() by hand (tests)

#include "core/text_lookup.h"
#include "messaging/chat/chat_session.h"
#include "messaging/chat/outbox_recovery.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace kiwa::core {
class AuthStore;
class UploadApi;
} // namespace kiwa::core

namespace kiwa::messaging {

class ChatDraftStore;
class ChatJumpIntentStore;
class ChatScreen;
class ConversationsStore;
class GroupCountStore;
class LinkCheckCache;
class MessageCachePersistence;

struct ChatEnvironmentDeps {
    core::ImApi* api = nullptr;
    core::KvStore* storage = nullptr; // install id, recalled drafts
    core::Clock* clock = nullptr;
    core::Analytics* analytics = nullptr;      // optional
    core::RealtimeManager* realtime = nullptr; // optional
    core::UploadApi* upload = nullptr;         // optional: without it image and voice uploads fail
    GroupCountStore* groups = nullptr;         // optional: the list to restore, bump and mark read
    ConversationsStore* conversations = nullptr;
    ChatDraftStore* drafts = nullptr; // the composers' drafts; optional: without it nothing is kept
    // The interface's texts and their language (row labels, times, toasts); the key itself without.
    core::TextLookup texts;
    QString locale = QStringLiteral("zh-CN");
    // Where the message cache and the last conversation list live ("" : MessageCacheDb::defaultFolder()).
    QString cacheFolder;
    // Where the outbox journal lives ("" : the application's local data folder).
    QString dataFolder;
    // The island's agent reply mode ("FREE" or "MENTION_ONLY") told to the service; optional: without
    // it the composer's quick bar only shows the mode.
    std::function<QCoro::Task<core::Result<void>>(QString spaceNo, QString replyMode)> updateAgentReplyMode;
    // The system browser for message links (the desktop shell's link opener); empty: Qt's own.
    std::function<bool(const QUrl&)> openUrl;
    // Hosts whose links open without the warning; unset: the product's domains of this market region.
    std::optional<QStringList> trustedLinkSuffixes;
};

// The chat header's view of a conversation, from the conversation list.
struct ChatCard {
    bool known = false; // the list holds the conversation
    QString conversationId;
    QString spaceNo;
    bool isGroup = false;   // the island's group chat (else the private chat with the agent)
    QString title;          // the group's name, or the agent's name in the private chat; may be ""
    QString agentName;      // "" when the island has no agent member with a name
    QString agentReplyMode; // "FREE", "MENTION_ONLY" or "" when unknown
    bool partnerLeft = false;

    QVariantMap toVariantMap() const;
};

class ChatEnvironment : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("messaging/chat/chat_screen.h")
    Q_PROPERTY(QString userNo READ userNo NOTIFY userChanged)
public:
    explicit ChatEnvironment(ChatEnvironmentDeps deps, QObject* parent = nullptr);
    ~ChatEnvironment() override;

    // The services one ChatSession uses; every field is filled (uploads only with an UploadApi).
    ChatServices services();
    // The composer uploads its pictures itself (with their conversation and preparation); null without one.
    core::UploadApi* uploadApi() const { return m_deps.upload; }
    // The composer's quick bar switches the agent's reply mode through these.
    const auto& agentReplyModeUpdater() const { return m_deps.updateAgentReplyMode; }
    // Message links: the service's answers kept for the run (every chat screen shares them), the
    // browser, and the trusted host suffixes.
    const std::shared_ptr<LinkCheckCache>& linkChecks() const { return m_linkChecks; }
    std::function<bool(const QUrl&)> linkBrowser() const;
    QStringList trustedLinkSuffixes() const;
    ConversationsStore* conversations() const { return m_deps.conversations; }
    core::Analytics* analytics() const { return m_deps.analytics; }

    // The header of `conversationId`; `known` false when the list does not hold it.
    ChatCard card(const QString& conversationId) const;
    // card() for QML: {known, conversationId, spaceNo, isGroup, title, agentName, agentReplyMode,
    // partnerLeft}. Re-read on cardsChanged.
    Q_INVOKABLE QVariantMap conversationCard(const QString& conversationId) const;

    // A chat screen's controller of `kind` (a ChatScreen::Kind), with its session and composer, owned
    // by `owner` (the screen's item). Screens still alive when the environment goes are deleted with
    // it: their sessions hold its stores.
    Q_INVOKABLE kiwa::messaging::ChatScreen* createScreen(int kind, QObject* owner);
    ChatDraftStore* drafts() const { return m_deps.drafts; }
    QString text(const QString& key, const QVariantMap& params = {}) const;
    const core::TextLookup& texts() const { return m_deps.texts; }
    QString locale() const { return m_deps.locale; }

    // Follows the auth store: user changes (sessionChanged), the agent stores cleared on every sign-in
    // and sign-out, the signed-out user's files deleted, recovery after each sign-in.
    void bindToSession(core::AuthStore& auth);
    // The signed-in user number ("" when nobody is). A change empties the stores, opens the user's
    // cache file and journal, and restores their last conversation list into the list stores.
    void followUser(const QString& userNo);
    // Deletes the cached messages and the saved conversation list of `userNo` (closing them first when
    // that user is current). Texts still in that user's journal stay for their next sign-in.
    void signOut(const QString& userNo);
    // A sign-in or a sign-out: the agent's reply activity and pending interpretations end.
    void clearAgentActivity();

    // Sends what the current user's journal still holds; one run at a time (a second call joins
    // nothing and reports nothing sent).
    QCoro::Task<OutboxRecoveryReport> recoverOutbox();
    bool recovering() const { return m_recoveringFor == m_userGeneration; }

    QString userNo() const { return m_userNo; }
    MessageCacheStore& cache() { return *m_cache; }
    MessageCachePersistence& persistence() { return *m_persistence; }
    ConversationOpenRegistry& openRegistry() { return *m_openRegistry; }
    AgentTypingStore& agent() { return *m_agent; }
    InterpretPendingStore& interpret() { return *m_interpret; }
    RecalledDraftStore& recalledDrafts() { return *m_recalledDrafts; }
    ChatJumpIntentStore& jumpIntent() { return *m_jumpIntent; }
    // The current user's journal; null when nobody is signed in or it could not be opened.
    core::OutboxJournal* journal() const { return m_journal.get(); }

Q_SIGNALS:
    void userChanged();
    // The conversation list changed: headers may read differently.
    void cardsChanged();
    // A recovery run ended; `failed` texts now wait as failed rows in their chats.
    void outboxRecovered(int sent, int failed, int dropped, int kept);

private:
    void restoreGroupList();
    void saveGroupList();
    static QCoro::Task<OutboxRecoveryReport> runRecovery(QPointer<ChatEnvironment> self, quint64 generation,
                                                         OutboxRecoveryDeps deps);

    ChatEnvironmentDeps m_deps;
    QString m_userNo;
    QString m_signedOutCandidate; // the user whose session just ended, until sign-out is confirmed
    std::unique_ptr<ConversationOpenRegistry> m_openRegistry;
    std::unique_ptr<MessageCacheStore> m_cache;
    std::unique_ptr<MessageCachePersistence> m_persistence;
    std::unique_ptr<AgentTypingStore> m_agent;
    std::unique_ptr<InterpretPendingStore> m_interpret;
    std::unique_ptr<RecalledDraftStore> m_recalledDrafts;
    std::unique_ptr<ChatJumpIntentStore> m_jumpIntent;
    // Shared with a recovery run, which may outlive a user change.
    std::shared_ptr<core::OutboxJournal> m_journal;
    QHash<QString, std::shared_ptr<core::OutboxJournal>> m_journals;
    quint64 m_userGeneration = 0;
    std::optional<quint64> m_recoveringFor; // the user generation whose journal is being resent
    bool m_restoringGroups = false;
    std::shared_ptr<LinkCheckCache> m_linkChecks;
    QList<QPointer<ChatScreen>> m_screens;
};

} // namespace kiwa::messaging
