#pragma once

// How long each agent-activity state lasts, and how long a reply is held back under "typing".

#include <QtGlobal>

namespace kiwa::messaging {

inline constexpr qint64 AGENT_LOOKING_DELAY_MS = 800;
inline constexpr qint64 AGENT_LOOKING_TIMEOUT_MS = 12'000;
inline constexpr qint64 AGENT_TYPING_TIMEOUT_MS = 90'000;
inline constexpr qint64 AGENT_TYPING_MIN_DWELL_MS = 600;
inline constexpr qint64 INTERPRET_PENDING_TIMEOUT_MS = 90'000;

struct AgentTypingTimings {
    qint64 typingTimeoutMs, lookingTimeoutMs, lookingDelayMs, typingMinDwellMs;
};
inline constexpr AgentTypingTimings agentTypingTimings{AGENT_TYPING_TIMEOUT_MS, AGENT_LOOKING_TIMEOUT_MS,
                                                       AGENT_LOOKING_DELAY_MS, AGENT_TYPING_MIN_DWELL_MS};

struct InterpretPendingTimings {
    qint64 timeoutMs;
};
inline constexpr InterpretPendingTimings interpretPendingTimings{INTERPRET_PENDING_TIMEOUT_MS};

struct ReplyHoldBounds {
    qint64 minMs, maxMs, baseMs, perCharMs;
};
inline constexpr ReplyHoldBounds replyHoldBounds{1'000, 3'000, 600, 45};

// A longer answer is held a little longer so it does not pop up the instant "typing" shows;
// `textLength` counts UTF-16 code units (QString::size()).
constexpr qint64 replyHoldMs(qint64 textLength) {
    const qint64 raw = replyHoldBounds.baseMs + (textLength < 0 ? 0 : textLength) * replyHoldBounds.perCharMs;
    return raw < replyHoldBounds.minMs ? replyHoldBounds.minMs
                                       : (raw > replyHoldBounds.maxMs ? replyHoldBounds.maxMs : raw);
}

} // namespace kiwa::messaging
