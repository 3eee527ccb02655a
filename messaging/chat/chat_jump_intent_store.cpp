/*
 * Holds at most one pending request to jump to a message: setIntent replaces any earlier one with
 * a fresh nonce, consume hands it over only to the matching conversation, and clear emits
 * intentChanged only when something was held.
 */
#include "chat_jump_intent_store.h"

namespace kiwa::messaging {

ChatJumpIntentStore::ChatJumpIntentStore(QObject* parent)
    : QObject(parent) {}

void ChatJumpIntentStore::setIntent(const QString& conversationId, double seq) {
    m_intent = ChatJumpIntent{conversationId, seq, ++m_nonce};
    Q_EMIT intentChanged();
}

std::optional<ChatJumpIntent> ChatJumpIntentStore::consume(const QString& conversationId) {
    if (!m_intent || m_intent->conversationId != conversationId)
        return std::nullopt;
    std::optional<ChatJumpIntent> taken;
    // The swap moves the intent out and leaves the store empty in one step.
    taken.swap(m_intent);
    Q_EMIT intentChanged();
    return taken;
}

void ChatJumpIntentStore::clear() {
    if (!m_intent)
        return;
    m_intent.reset();
    Q_EMIT intentChanged();
}

// A repeated user number is ignored; a different one drops any intent left from the previous user.
void ChatJumpIntentStore::followUser(const QString& userNo) {
    if (userNo == m_followedUser)
        return;
    m_followedUser = userNo;
    clear();
}

} // namespace kiwa::messaging
