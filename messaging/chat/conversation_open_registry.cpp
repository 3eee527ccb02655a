/*
 * Counts open screens per conversation; markConversationOpen raises the count and returns a
 * one-shot release, and openChanged fires only on the step from zero to one or back to zero.
 */
#include "conversation_open_registry.h"

#include <QPointer>
#include <memory>

namespace kiwa::messaging {

ConversationOpenRegistry::ConversationOpenRegistry(QObject* parent)
    : QObject(parent) {}

std::function<void()> ConversationOpenRegistry::markConversationOpen(const QString& conversationId) {
    const bool wasOpen = isConversationOpen(conversationId);
    ++m_counts[conversationId];
    if (!wasOpen)
        Q_EMIT openChanged(conversationId);
    // Shared by every copy of the closure, so releasing through any copy twice still lowers the
    // count only once.
    auto released = std::make_shared<bool>(false);
    QPointer<ConversationOpenRegistry> self(this);
    return [self, released, conversationId] {
        if (*released || !self)
            return;
        *released = true;
        self->release(conversationId);
    };
}

bool ConversationOpenRegistry::isConversationOpen(const QString& conversationId) const {
    return m_counts.value(conversationId) > 0;
}

void ConversationOpenRegistry::release(const QString& conversationId) {
    auto it = m_counts.find(conversationId);
    if (it == m_counts.end())
        return;
    if (--it.value() > 0)
        return;
    m_counts.erase(it);
    Q_EMIT openChanged(conversationId);
}

} // namespace kiwa::messaging
