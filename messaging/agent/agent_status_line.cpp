/*
 * Builds the chat header's status line from the agent's activity, a pending reading, the partner's
 * state and the connection, picks the agent's display name, and decides whether a send starts
 * "looking". agentStatusLine checks its cases in a fixed order and returns at the first match, so
 * typing outranks a reading, which outranks looking, then the partner-left badge, then the
 * connection state.
 */
#include "agent_status_line.h"

namespace kiwa::messaging {

AgentStatusLine agentStatusLine(const AgentStatusInput& in, const core::TextLookup& t) {
    const QVariantMap name{{QStringLiteral("name"), in.agentName}};
    // Only the typing and interpreting lines can shimmer, and then only when motion is not
    // reduced.
    const bool animate = !in.reducedMotion;
    if (in.phase == u"typing")
        return {t(QStringLiteral("chat.agentTyping"), name), animate, false};
    if (!in.interpretKind.isEmpty()) {
        const QString key = in.interpretKind == u"qian" ? QStringLiteral("chat.agentInterpretingQian")
                                                        : QStringLiteral("chat.agentInterpretingTarot");
        return {t(key, name), animate, false};
    }
    if (in.phase == u"looking")
        return {t(QStringLiteral("chat.agentLooking"), name), false, false};
    // A group whose partner left shows the badge whether or not the connection is up.
    if (in.isGroup && in.partnerLeft)
        return {t(QStringLiteral("group.partnerLeftBadge"), {}), false, true};
    if (in.connected)
        return {in.isGroup ? QString() : t(QStringLiteral("chat.dmHeaderSubtitle"), name), false, false};
    return {t(QStringLiteral("chat.statusConnecting"), {}), false, false};
}

QString agentDisplayName(const QString& fromConversationList, const QString& fromParticipants,
                         const core::TextLookup& t) {
    const QString listed = fromConversationList.trimmed();
    if (!listed.isEmpty())
        return listed;
    const QString participant = fromParticipants.trimmed();
    if (!participant.isEmpty())
        return participant;
    return t(QStringLiteral("chat.aiName"), {});
}

bool shouldShowLooking(const QString& text, bool isGroup, const QString& agentReplyMode,
                       const QString& agentName) {
    if (!isGroup || agentReplyMode != u"MENTION_ONLY")
        return true;
    // Looks for "@" followed by the exact name anywhere in the text; an empty name never matches,
    // so a quiet group with no agent name never starts looking.
    return !agentName.isEmpty() && text.contains(u'@' + agentName);
}

} // namespace kiwa::messaging
