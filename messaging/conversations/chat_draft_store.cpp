/*
 * Keeps drafts in a hash keyed by conversation id and emits draftChanged only when the stored
 * state changes. setDraft skips identical text, clearDraft emits only after a removal, and reset
 * emits once with an empty id. followUser clears everything when the user number changes.
 */
#include "chat_draft_store.h"

namespace kiwa::messaging {

ChatDraftStore::ChatDraftStore(QObject* parent)
    : QObject(parent) {}

void ChatDraftStore::setDraft(const QString& conversationId, const QString& text) {
    // Whitespace-only text such as "  \n" removes the draft.
    if (text.trimmed().isEmpty()) {
        clearDraft(conversationId);
        return;
    }
    auto it = m_byConversation.find(conversationId);
    if (it != m_byConversation.end() && *it == text)
        return;
    m_byConversation.insert(conversationId, text);
    Q_EMIT draftChanged(conversationId);
}

void ChatDraftStore::clearDraft(const QString& conversationId) {
    if (m_byConversation.remove(conversationId) > 0)
        Q_EMIT draftChanged(conversationId);
}

QString ChatDraftStore::getChatDraft(const QString& conversationId) const {
    return m_byConversation.value(conversationId);
}

void ChatDraftStore::reset() {
    if (m_byConversation.isEmpty())
        return;
    m_byConversation.clear();
    Q_EMIT draftChanged(QString());
}

void ChatDraftStore::followUser(const QString& userNo) {
    if (userNo == m_followedUser)
        return;
    m_followedUser = userNo;
    reset();
}

} // namespace kiwa::messaging
