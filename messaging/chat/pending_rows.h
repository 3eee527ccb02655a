#pragma once

// The rows this device is sending, per conversation, in the order they were made. They are kept for
// every conversation, not just the open one: a send that ends after the chat moved on still settles
// its own rows.

#include "messaging/chat/pending_item.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace kiwa::messaging {

class PendingRows {
public:
    const QList<PendingItem>& of(const QString& conversationId) const;
    PendingItem* find(const QString& conversationId, const QString& clientMessageId);
    void add(const QString& conversationId, const PendingItem& item);
    // True when any row went.
    bool remove(const QString& conversationId, const QStringList& clientMessageIds);
    // Pictures and voice messages fail their upload state, texts and stickers their flag.
    void markFailed(const QString& conversationId, const QStringList& clientMessageIds);

private:
    QHash<QString, QList<PendingItem>> m_byConversation;
};

} // namespace kiwa::messaging
