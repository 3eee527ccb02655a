#pragma once

// A conversation list that only counts the refreshes the realtime lifecycle asks of it.

#include "realtime/realtime_lifecycle.h"

namespace kiwa::core::testing {

class CountingList : public ConversationListSink {
public:
    void refreshConversations() override { ++refreshes; }
    int refreshes = 0;
};

} // namespace kiwa::core::testing
