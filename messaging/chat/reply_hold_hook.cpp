/*
 * Connects the message cache to the two agent stores. The hook installed on the cache passes each
 * batch of new messages to the typing store and then to the interpret store, both with the same
 * set of AI participant ids taken from the cached participant list.
 */
#include "reply_hold_hook.h"

#include "messaging/agent/agent_typing_store.h"
#include "messaging/agent/interpret_pending_store.h"
#include "messaging/cache/message_cache_store.h"

namespace kiwa::messaging {

QSet<QString> aiParticipantIdsOf(const QList<core::ImParticipantItem>& participants) {
    QSet<QString> ids;
    for (const core::ImParticipantItem& p : participants) {
        if (p.participantType == QLatin1String("AI_AGENT"))
            ids.insert(p.participantId);
    }
    return ids;
}

void installReplyHoldHook(MessageCacheStore& cache, AgentTypingStore& agent, InterpretPendingStore& interpret) {
    // The lambda keeps a pointer to the cache and references to both stores, so all of them must
    // still exist whenever the hook runs.
    MessageCacheStore* store = &cache;
    cache.setIncomingHook([store, &agent, &interpret](const QString& conversationId,
                                                      const QList<core::ImMessage>& messages) {
        const auto participants = store->participants(conversationId);
        // With no cached participant list, neither store sees the batch.
        if (!participants)
            return;
        const QSet<QString> aiIds = aiParticipantIdsOf(participants->participants);
        agent.receiveNewMessages(conversationId, messages, aiIds);
        interpret.receiveNewMessages(conversationId, messages, aiIds);
    });
}

} // namespace kiwa::messaging
