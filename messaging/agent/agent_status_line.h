#pragma once

// The one line under the chat title: what the agent is doing, else who the chat is with, else that
// the connection is still coming up. Also the rule that decides whether a send starts "looking".

#include "core/text_lookup.h"

#include <QString>
#include <QVariantMap>
#include <functional>

namespace kiwa::messaging {


struct AgentStatusInput {
    QString phase;          // the agent activity phase: "", "looking" or "typing"
    QString interpretKind;  // kind of the pending interpretation ("tarot"/"qian"), "" when none pending
    bool connected = false; // realtime "ready" or the chat finished loading
    bool isGroup = false;
    bool partnerLeft = false; // group "MATCHED" with a single USER participant
    bool reducedMotion = false;
    QString agentName; // as resolved by agentDisplayName
};

struct AgentStatusLine {
    QString text; // "" when the line is empty
    bool shimmer = false;
    bool badge = false; // shown as the partner-left badge
    bool operator==(const AgentStatusLine&) const = default;
};

AgentStatusLine agentStatusLine(const AgentStatusInput& input, const core::TextLookup& t);

// The agent's name: the conversation list's (trimmed), else the participants', else the default name.
QString agentDisplayName(const QString& fromConversationList, const QString& fromParticipants,
                         const core::TextLookup& t);

// After a text send: in a group whose agent answers only when named ("MENTION_ONLY"), "looking"
// starts only when the text names it with "@"; everywhere else it always does.
bool shouldShowLooking(const QString& text, bool isGroup, const QString& agentReplyMode,
                       const QString& agentName);

} // namespace kiwa::messaging
