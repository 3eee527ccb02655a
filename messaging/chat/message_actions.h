#pragma once

// What the user does to messages already sent in the open chat: unsend one (a text of their own is
// kept as a recalled draft to edit again) and delete some for themselves only. A delete takes the
// messages off at once unless asked to wait for the service; a refused one puts them back and asks
// for the conversation to be read again.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kiwa::messaging {

struct ChatSessionState;

inline constexpr qint64 RECALL_LIMIT_MS = 120000;
inline constexpr int IM_RECALL_EXPIRED_CODE = 43001;

class MessageActions : public QObject {
    Q_OBJECT
public:
    explicit MessageActions(ChatSessionState& state, QObject* parent = nullptr);

    // "ok", "expired", "rejected" or "network".
    QCoro::Task<QString> recall(QString messageId);
    // "ok" or "failed".
    QCoro::Task<QString> deleteForMe(QStringList messageIds, bool waitForServer = false);

Q_SIGNALS:
    // The service refused a delete already shown: the chat reads its conversation again.
    void reloadNeeded();

private:
    static bool live(const QPointer<MessageActions>& actions);
    QString ownTextOf(const QString& messageId) const;
    QStringList claimForDelete(const QStringList& messageIds);

    ChatSessionState& m_state;
    QSet<QString> m_recalling, m_deleting;
};

} // namespace kiwa::messaging
