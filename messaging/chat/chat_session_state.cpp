/*
 * Builds the state the chat parts share and the object that undoes a part's hookups.
 * ChatSessionState keeps the services and guards each store with a QPointer, so every helper that
 * reads through the cache returns null or an empty list once the cache store is gone. bindTarget
 * replaces the send target for whatever conversationId holds at that moment. ConversationHooks
 * collects realtime unsubscribes and one release callback, and runs them all when it is destroyed.
 */
#include "chat_session_state.h"

#include "core/analytics.h"
#include "core/im/merge_messages.h"
#include "core/realtime/realtime_manager.h"
#include "messaging/agent/agent_typing_store.h"
#include "messaging/agent/interpret_pending_store.h"
#include "messaging/cache/message_cache_store.h"
#include "messaging/chat/recalled_draft_store.h"

namespace kiwa::messaging {

ChatSessionState::ChatSessionState(ChatServices chatServices)
    : services(std::move(chatServices))
    , cache(services.cache)
    , agent(services.agent)
    , interpret(services.interpret)
    , drafts(services.recalledDrafts)
    , realtime(services.realtime) {}

// conversationId must already be set, since it is copied into the target; endpointId and
// participantId stay empty until the timeline fills them in. Each call makes a new target, so code
// still holding the old shared pointer keeps the old conversation.
void ChatSessionState::bindTarget() {
    target = std::make_shared<SendTarget>();
    target->api = services.api;
    target->clock = services.clock;
    target->cache = services.cache;
    target->journal = services.journal;
    target->conversationId = conversationId;
}

const ConversationCache* ChatSessionState::entryOf(const QString& id) const {
    return cache ? cache->entry(id) : nullptr;
}

QList<core::ImMessage> ChatSessionState::loadedOf(const QString& id) const {
    return cache ? cache->loadedMessages(id) : QList<core::ImMessage>();
}

// The jump window wins over the loaded messages while the entry is detached; with no cache or no
// entry the result is empty.
QList<core::ImMessage> ChatSessionState::sourceMessages() const {
    const ConversationCache* entry = entryOf(conversationId);
    if (!entry)
        return {};
    if (entry->detached)
        return entry->detached->messages;
    return loadedOf(conversationId);
}

double ChatSessionState::newestLoadedSeq() const {
    return core::maxSeq(loadedOf(conversationId));
}

bool ChatSessionState::detached() const {
    const ConversationCache* entry = entryOf(conversationId);
    return entry && entry->detached;
}

void ChatSessionState::track(QLatin1String event, const QJsonObject& properties) const {
    if (services.analytics)
        services.analytics->safeTrack(QString(event), properties);
}

ConversationHooks::ConversationHooks(core::RealtimeManager* realtime)
    : m_realtime(realtime) {}

core::RealtimeManager* ConversationHooks::realtime() const {
    return m_realtime.data();
}

// Unsubscribes are skipped once the realtime manager is gone, since its subscriptions went with
// it; the release runs either way.
ConversationHooks::~ConversationHooks() {
    for (auto& undo : m_unsubscribe) {
        if (undo && m_realtime)
            undo();
    }
    if (m_release)
        m_release();
}

} // namespace kiwa::messaging
