#pragma once
// The agent's tools in chat: a message that asks for a reminder or a notebook page is answered by
// creating it (when the reply is posted, in the reply's transaction) and confirming it in a card.

#include "agent.h"

#include <optional>

namespace kiwa::service {

struct Services;

// The reply to a tool request in `text` from `userNo`, or nothing when the text asks for no tool.
std::optional<AgentReply> toolReply(Services& s, const QString& conversationId, const QString& userNo,
                                    const QString& text);

} // namespace kiwa::service
