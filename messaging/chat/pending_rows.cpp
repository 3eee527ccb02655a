/*
 * Keeps the pending rows of each conversation in creation order and finds them by client message
 * id. `of` reads without changing the map. The other methods use operator[], which adds an empty
 * list for a conversation not seen yet.
 */
#include "pending_rows.h"

namespace kiwa::messaging {

const QList<PendingItem>& PendingRows::of(const QString& conversationId) const {
    static const QList<PendingItem> none;
    const auto it = m_byConversation.constFind(conversationId);
    // An unknown conversation gets the shared empty list and is not added to the map.
    return it == m_byConversation.cend() ? none : it.value();
}

// The returned pointer points into the list and is only good until add or remove changes that
// conversation's list.
PendingItem* PendingRows::find(const QString& conversationId, const QString& clientMessageId) {
    for (PendingItem& item : m_byConversation[conversationId]) {
        if (item.clientMessageId == clientMessageId)
            return &item;
    }
    return nullptr;
}

void PendingRows::add(const QString& conversationId, const PendingItem& item) {
    m_byConversation[conversationId].append(item);
}

bool PendingRows::remove(const QString& conversationId, const QStringList& clientMessageIds) {
    return m_byConversation[conversationId].removeIf(
               [&](const PendingItem& item) { return clientMessageIds.contains(item.clientMessageId); }) > 0;
}

void PendingRows::markFailed(const QString& conversationId, const QStringList& clientMessageIds) {
    for (PendingItem& item : m_byConversation[conversationId]) {
        // Ids with no row in the conversation are ignored.
        if (!clientMessageIds.contains(item.clientMessageId))
            continue;
        if (item.kind == PENDING_IMAGE || item.kind == PENDING_VOICE)
            item.uploadState = UPLOAD_FAILED;
        else
            item.failed = true;
    }
}

} // namespace kiwa::messaging
