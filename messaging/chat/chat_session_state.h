#pragma once

// What the three parts of a chat session share. The chat screen and QML talk to ChatSession alone;
// behind it each part has one job:
//   ChatTimeline    what the chat shows and keeps current (opening, catch-up, paging, the jump window);
//   ChatSender      what this device sends (pending rows, the outbox window, retries);
//   MessageActions  what the user does to messages already sent (recall, delete for me).
// The timeline writes what it learns of the open conversation here (the participants, the visible
// list, the send target's endpoint and sender); the sender and the actions only read it, so no part
// has to ask another.

#include "core/records.h"
#include "messaging/chat/chat_send_types.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

namespace kiwa::core {
class Analytics;
class KvStore;
class RealtimeManager;
} // namespace kiwa::core

namespace kiwa::messaging {

class AgentTypingStore;
class ConversationOpenRegistry;
class InterpretPendingStore;
struct ConversationCache;
class RecalledDraftStore;

// Page size of the newest page, older pages and catch-up fetches.
inline constexpr int PAGE_SIZE = 100;

// Everything a session talks to; the messaging context owns them and hands out one set.
struct ChatServices {
    core::ImApi* api = nullptr;
    core::KvStore* storage = nullptr; // the install id
    core::Clock* clock = nullptr;
    core::Analytics* analytics = nullptr;      // optional
    core::RealtimeManager* realtime = nullptr; // optional: without it the session polls
    // Optional: what waits to be sent survives a quit or a crash, and failed rows come back.
    std::shared_ptr<core::OutboxJournal> journal;
    MessageCacheStore* cache = nullptr;
    ConversationOpenRegistry* openRegistry = nullptr;
    AgentTypingStore* agent = nullptr;
    InterpretPendingStore* interpret = nullptr;
    RecalledDraftStore* recalledDrafts = nullptr;
    MediaUploader uploadImage; // optional
    MediaUploader uploadVoice; // optional
    // The conversation list's reactions (optional): a send lifts the card, a read zeroes its badge.
    std::function<void(const QString& conversationId)> bumpLastMessageAt;
    std::function<void(const QString& conversationId)> clearConversationNotifications;
};

struct ChatSessionState {
    explicit ChatSessionState(ChatServices chatServices);

    ChatServices services;
    // The stores belong to the chat environment, which may go first at shutdown: guarded, never owned.
    QPointer<MessageCacheStore> cache;
    QPointer<AgentTypingStore> agent;
    QPointer<InterpretPendingStore> interpret;
    QPointer<RecalledDraftStore> drafts;
    QPointer<core::RealtimeManager> realtime;

    QString conversationId;
    std::shared_ptr<SendTarget> target; // null while no conversation is bound
    QString myParticipantId;
    QList<core::ImParticipantItem> participants;
    QSet<QString> aiParticipantIds;
    // What the chat shows (ChatTimeline keeps it).
    QList<core::ImMessage> visible;
    // Set while the session is destroyed: a send that ends then must not report back into it.
    bool destroying = false;

    // A new target for the open conversation, without endpoint and sender yet.
    void bindTarget();
    QString endpointId() const { return target ? target->endpointId : QString(); }
    const ConversationCache* entryOf(const QString& conversationId) const;
    // The newest window merged with the older pages of this visit.
    QList<core::ImMessage> loadedOf(const QString& conversationId) const;
    // What the chat shows before the reply hold: the jump window when detached, else the loaded messages.
    QList<core::ImMessage> sourceMessages() const;
    double newestLoadedSeq() const;
    bool detached() const;
    void track(QLatin1String event, const QJsonObject& properties) const;
};

// What a part hooked up for the open conversation, undone in one place when it lets go of it.
class ConversationHooks {
public:
    explicit ConversationHooks(core::RealtimeManager* realtime);
    ~ConversationHooks();
    ConversationHooks(const ConversationHooks&) = delete;
    ConversationHooks& operator=(const ConversationHooks&) = delete;

    // Null without a realtime connection manager.
    core::RealtimeManager* realtime() const;
    // The undo of a realtime subscription; the subscriptions die with the manager.
    void addSubscription(std::function<void()> unsubscribe) { m_unsubscribe.append(std::move(unsubscribe)); }
    void setRelease(std::function<void()> release) { m_release = std::move(release); }

private:
    QPointer<core::RealtimeManager> m_realtime;
    QList<std::function<void()>> m_unsubscribe;
    std::function<void()> m_release;
};

} // namespace kiwa::messaging
