#include "conversation_list_sink.h"

#include "conversations_store.h"
#include "fire_and_forget.h"

namespace kiwa::messaging {

ConversationsListSink::ConversationsListSink(ConversationsStore& store)
    : m_store(&store) {}

void ConversationsListSink::refreshConversations() {
    if (m_store)
        core::fireAndForget(m_store->syncLatest(), QStringLiteral("conversation list sync"));
}

} // namespace kiwa::messaging
