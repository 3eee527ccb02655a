#pragma once

// Newly fetched messages pass the agent stores before they join the cache: the agent's reply is held
// back under "typing" for a moment, and a pending divination reading settles when the agent answers.
// Both need the conversation's AI participants, taken from the cached participant list.

#include "core/records.h"

#include <QList>
#include <QSet>

namespace kiwa::messaging {

class AgentTypingStore;
class InterpretPendingStore;
class MessageCacheStore;

// The participant ids of type "AI_AGENT".
QSet<QString> aiParticipantIdsOf(const QList<core::ImParticipantItem>& participants);

// Installs the cache's incoming hook; the stores must outlive the cache's use of it.
void installReplyHoldHook(MessageCacheStore& cache, AgentTypingStore& agent, InterpretPendingStore& interpret);

} // namespace kiwa::messaging
