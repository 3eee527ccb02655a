#pragma once

// A request to move a chat to a given message (set by chat search, consumed by that conversation's
// chat once it is ready). The nonce grows with every request, so asking twice for the same message
// is still seen as a new request.

#include <QObject>
#include <QString>
#include <optional>

namespace kiwa::messaging {

struct ChatJumpIntent {
    QString conversationId;
    double seq = 0;
    quint64 nonce = 0;
};

class ChatJumpIntentStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasIntent READ hasIntent NOTIFY intentChanged)
public:
    explicit ChatJumpIntentStore(QObject* parent = nullptr);

    const std::optional<ChatJumpIntent>& intent() const { return m_intent; }
    bool hasIntent() const { return m_intent.has_value(); }

    Q_INVOKABLE void setIntent(const QString& conversationId, double seq);
    // Takes the intent when it is for `conversationId`; another conversation's intent stays.
    std::optional<ChatJumpIntent> consume(const QString& conversationId);
    Q_INVOKABLE void clear();
    Q_INVOKABLE void reset() { clear(); }
    Q_INVOKABLE void invalidate() { clear(); }
    // Clears when the signed-in user number differs from the one last seen.
    void followUser(const QString& userNo);

Q_SIGNALS:
    void intentChanged();

private:
    std::optional<ChatJumpIntent> m_intent;
    quint64 m_nonce = 0;
    QString m_followedUser;
};

} // namespace kiwa::messaging
