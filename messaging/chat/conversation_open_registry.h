#pragma once

// Which conversations a chat screen currently shows. Background syncs skip them: the chat on screen
// keeps them current itself. Two screens may show the same conversation, hence a count.

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

namespace kiwa::messaging {

class ConversationOpenRegistry : public QObject {
    Q_OBJECT
public:
    explicit ConversationOpenRegistry(QObject* parent = nullptr);

    // Counts one more screen on the conversation. The returned release takes it back; calling it again
    // (or after the registry is gone) does nothing.
    std::function<void()> markConversationOpen(const QString& conversationId);
    Q_INVOKABLE bool isConversationOpen(const QString& conversationId) const;

Q_SIGNALS:
    void openChanged(const QString& conversationId);

private:
    void release(const QString& conversationId);

    QHash<QString, int> m_counts;
};

} // namespace kiwa::messaging
