#pragma once

// The conversation list behind the realtime lifecycle's ConversationListSink: a refresh it asks for
// (debounced pushes, resyncs, the fallback timer while the socket is down) is a silent syncLatest.

#include "realtime/realtime_lifecycle.h"

#include <QPointer>

namespace kiwa::messaging {

class ConversationsStore;

class ConversationsListSink final : public core::ConversationListSink {
public:
    explicit ConversationsListSink(ConversationsStore& store);
    void refreshConversations() override;

private:
    QPointer<ConversationsStore> m_store;
};

} // namespace kiwa::messaging
