#pragma once

// Unsent composer texts per conversation, shown in the list as "[Draft] …". Memory only: drafts are
// never written anywhere, and they go when the signed-in user changes.

#include <QHash>
#include <QObject>
#include <QString>

namespace kiwa::messaging {

class ChatDraftStore : public QObject {
    Q_OBJECT
public:
    explicit ChatDraftStore(QObject* parent = nullptr);

    const QHash<QString, QString>& byConversation() const { return m_byConversation; }

    // A text that is blank after trimming removes the draft instead.
    Q_INVOKABLE void setDraft(const QString& conversationId, const QString& text);
    Q_INVOKABLE void clearDraft(const QString& conversationId);
    // "" when there is none.
    Q_INVOKABLE QString getChatDraft(const QString& conversationId) const;
    Q_INVOKABLE void reset();
    // Resets when the signed-in user number differs from the one last seen.
    void followUser(const QString& userNo);

Q_SIGNALS:
    // One conversation's draft changed; an empty id means all of them (reset).
    void draftChanged(const QString& conversationId);

private:
    QHash<QString, QString> m_byConversation;
    QString m_followedUser;
};

} // namespace kiwa::messaging
