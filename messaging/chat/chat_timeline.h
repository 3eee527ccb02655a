#pragma once

// What the open chat shows, kept current. The opening shows the cached window at once (or loads the
// newest page), registers this device as the sender endpoint and lists the participants. From then on
// catch-up fetches only what came after the synced sequence: on every realtime message event, on every
// resync and, while the realtime connection is down, every CHAT_POLL_INTERVAL_MS (what this device
// sends joins the cache with the service's answer). Its ChatHistoryPager pages older history and the
// jump window. The read position is reported whenever something new arrived, and the visible list
// leaves out what the agent's reply hold keeps back.

#include "core/clock.h"
#include "core/records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

namespace kiwa::core {
struct ImOutboxEvent;
} // namespace kiwa::core

namespace kiwa::messaging {

class ChatHistoryPager;
class ConversationHooks;
struct ChatSessionState;

inline constexpr qint64 CHAT_POLL_INTERVAL_MS = 4000;

class ChatTimeline : public QObject {
    Q_OBJECT
public:
    explicit ChatTimeline(ChatSessionState& state, QObject* parent = nullptr);
    ~ChatTimeline() override;

    // Marks the state's conversation open on screen and follows its live updates, until unbind().
    void bind();
    void unbind();
    bool bound() const { return m_hooks != nullptr; }
    // Runs the opening (again).
    void reload();

    QString phase() const { return m_phase; } // "loading", "ready" or "error"
    QString errorText() const { return m_errorText; }
    QString wsStatus() const { return m_wsStatus; }
    QString agentActivity() const; // "looking", "typing" or ""
    // Older pages and the jump window.
    ChatHistoryPager& history() const { return *m_history; }
    // Leaves the jump window for the newest messages, fetched at once.
    void returnToLatest();
    // Catch-up with the given trigger ("enter", "ws", "resync" or "poll").
    QCoro::Task<void> catchUp(QString trigger);

Q_SIGNALS:
    void phaseChanged();
    void wsStatusChanged();
    void agentActivityChanged();
    void messagesChanged();
    void participantsChanged();

private:
    static bool live(const QPointer<ChatTimeline>& timeline);

    QCoro::Task<void> runOpening(quint64 generation);
    bool beginOpening(const QString& conversationId);
    void setPhase(const QString& phase, const QString& errorText = {});
    void applyParticipants(const QString& conversationId, const core::ImParticipantList& list);
    QCoro::Task<void> refreshParticipants();
    void resolveFinishedReply();
    void reportRead(double seq);

    QCoro::Task<void> runCatchUp(QString trigger, bool reportReadPosition);
    void reportGap(const QString& conversationId, double start, const QList<core::ImMessage>& firstPage,
                   const QString& trigger);
    void onRealtimeEvent(const core::ImOutboxEvent& event);
    void onAgentEvent(const core::ImOutboxEvent& event);
    void onWsStatus(const QString& status);
    void updatePolling();

    void recomputeVisible();

    ChatSessionState& m_state;
    quint64 m_generation = 0;
    QString m_phase = QStringLiteral("loading");
    QString m_errorText;
    QString m_wsStatus;
    std::unique_ptr<ChatHistoryPager> m_history;
    std::unique_ptr<ConversationHooks> m_hooks;
    core::Timer m_pollTimer;
};

} // namespace kiwa::messaging
