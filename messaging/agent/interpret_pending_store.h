#pragma once

// Divination readings on their way: while the agent interprets the user's cards or fortune the
// header says so; a reading that does not arrive in time (or that the agent skipped) turns into a
// failure row with a retry.

#include "core/clock.h"
#include "core/records.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace kiwa::messaging {

struct InterpretPending {
    QString kind; // "tarot" or "qian"
    QString drawId;
    QString spaceNo;
    QString status; // "pending" or "failed"
    double sinceSeq = 0;
    qint64 startedAt = 0;
    bool operator==(const InterpretPending&) const = default;
};

class InterpretPendingStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit InterpretPendingStore(core::Clock& clock, QObject* parent = nullptr);
    ~InterpretPendingStore() override;

    // `newestCachedSeq`: the newest sequence the message cache holds for the conversation.
    void begin(const QString& conversationId, const QString& kind, const QString& drawId,
               const QString& spaceNo, double newestCachedSeq);
    void settle(const QString& conversationId);
    void fail(const QString& conversationId);
    void clearAll();
    void invalidate() { clearAll(); }

    std::optional<InterpretPending> entry(const QString& conversationId) const;
    Q_INVOKABLE bool isPending(const QString& conversationId) const;
    Q_INVOKABLE bool hasFailed(const QString& conversationId) const;
    int revision() const { return m_revision; }

    // New messages: the first agent message that is not a card, newer than the start, settles it.
    void receiveNewMessages(const QString& conversationId, const QList<core::ImMessage>& messages,
                            const QSet<QString>& aiParticipantIds);
    // ASSISTANT_REPLY_SKIPPED naming a visible CARD message fails a pending reading.
    void replySkipped(const QString& conversationId, const QString& skippedMessageId,
                      const QList<core::ImMessage>& visible);

Q_SIGNALS:
    void changed(const QString& conversationId);

private:
    void notify(const QString& conversationId);

    core::Clock& m_clock;
    QHash<QString, InterpretPending> m_byConversation;
    QHash<QString, std::shared_ptr<core::Timer>> m_timers;
    int m_revision = 0;
};

} // namespace kiwa::messaging
