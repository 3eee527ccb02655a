#pragma once

// What the octopus agent is doing in each conversation while the user waits for its answer:
// "looking" (reading what was just sent), "typing" (the service said a reply started), and the
// reply itself held back under "typing" for a moment. One timer per conversation serves every state,
// so each transition cancels the previous timer and a stale one never removes a newer state.

#include "core/clock.h"
#include "core/realtime/realtime_records.h"
#include "core/records.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace kiwa::messaging {

struct AgentTypingEntry {
    QString phase; // "looking" or "typing"
    double sinceSeq = 0;
    qint64 startedAt = 0;
    std::optional<qint64> typingSince;
    bool operator==(const AgentTypingEntry&) const = default;
};

class AgentTypingStore : public QObject {
    Q_OBJECT
    // Bumped on every change, so QML bindings that call phase()/isHolding() re-evaluate.
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit AgentTypingStore(core::Clock& clock, QObject* parent = nullptr);
    ~AgentTypingStore() override;

    void setLooking(const QString& conversationId, double sinceSeq);
    void markTyping(const QString& conversationId, double sinceSeq);
    void holdReply(const QString& conversationId, const QStringList& messageIds, qint64 durationMs);
    void clearTyping(const QString& conversationId);
    void clearAll();
    void invalidate() { clearAll(); }

    std::optional<AgentTypingEntry> entry(const QString& conversationId) const;
    Q_INVOKABLE QString phase(const QString& conversationId) const; // "" when idle
    Q_INVOKABLE bool isHolding(const QString& conversationId) const;
    QStringList holding(const QString& conversationId) const;
    int revision() const { return m_revision; }

    // AGENT_REPLY_STARTED and ASSISTANT_REPLY_SKIPPED of the open conversation; `visible` is what the
    // chat shows. Other event types are ignored.
    void handleRealtimeEvent(const core::ImOutboxEvent& event, const QList<core::ImMessage>& visible,
                             const QSet<QString>& aiParticipantIds);

    // New messages, before they are merged: holds the agent's reply back under "typing" for
    // replyHoldMs of its length. Returns the held ids (empty when nothing is held).
    QStringList receiveNewMessages(const QString& conversationId, const QList<core::ImMessage>& messages,
                                   const QSet<QString>& aiParticipantIds);

    // After opening, a catch-up, a participant refresh or a successful send: a reply already visible
    // ends the wait.
    void resolveFinishedReply(const QString& conversationId, const QList<core::ImMessage>& visible,
                              const QSet<QString>& aiParticipantIds);

Q_SIGNALS:
    void changed(const QString& conversationId);
    // The first message of the agent's answer, for analytics; `waitedMs` counts from the start of the wait.
    void aiReplyArrived(const QString& conversationId, const QString& messageId, double seq,
                        const QString& text, qint64 waitedMs);

private:
    core::Timer& timerFor(const QString& conversationId);
    void removeEntry(const QString& conversationId);
    void endHold(const QString& conversationId);
    void notify(const QString& conversationId);

    core::Clock& m_clock;
    QHash<QString, AgentTypingEntry> m_typing;
    QHash<QString, QStringList> m_holding;
    // Waits that were asked for but whose "looking" has not shown yet (the 800 ms delay).
    QHash<QString, double> m_lookingDue;
    QHash<QString, std::shared_ptr<core::Timer>> m_timers;
    int m_revision = 0;
};

} // namespace kiwa::messaging
