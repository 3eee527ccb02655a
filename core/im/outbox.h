#pragma once

// The per-conversation outbox: coalesces texts typed in quick succession into one batch (idle window)
// and runs every send of the conversation on one serial lane, in order, whatever the earlier ones did.
//
//   Outbox outbox(clock, {.flush = [api](QList<OutboxItem> items) { return sendBatch(api, items); }});
//   outbox.enqueue({id, text, clock.now()});        // flushed 1500 ms after the last enqueue/keystroke
//   co_await outbox.runAfterFlush([=] { return sendQuoted(...); });   // after the texts typed before
//
// Flush and tasks are factories returning QCoro tasks; like every coroutine factory here they must not
// be capturing lambda coroutines themselves (call a free or member coroutine that takes its
// parameters by value).

#include "clock.h"
#include "result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

namespace kiwa::core {

class Settle;

inline constexpr qint64 OUTBOX_IDLE_WINDOW_MS = 1500;

struct OutboxItem {
    QString clientMessageId;
    QString text;
    qint64 createdAt = 0; // epoch ms
    bool operator==(const OutboxItem&) const = default;
};

struct OutboxConfig {
    std::function<QCoro::Task<Result<void>>(QList<OutboxItem> items)> flush; // required
    std::function<void(const QList<OutboxItem>& pending)> persist;           // optional
    qint64 idleWindowMs = OUTBOX_IDLE_WINDOW_MS;
};

class Outbox {
public:
    using Task = std::function<QCoro::Task<Result<void>>()>;

    Outbox(Clock& clock, OutboxConfig config);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    void enqueue(OutboxItem item);
    void postponeOnTyping();
    // Flushes what is pending now; with nothing pending, waits for the task last put on the lane.
    QCoro::Task<Result<void>> flushNow();
    // Queues the flush of what is pending, then `task`; resolves with the task's own outcome.
    QCoro::Task<Result<void>> runAfterFlush(Task task);
    void clear();
    QList<OutboxItem> drainItems();
    void restore(QList<OutboxItem> items);
    int pendingCount() const { return int(m_pending.size()); }

private:
    struct Lane;
    QList<OutboxItem> takePending();
    std::shared_ptr<Settle> queueFlush(QList<OutboxItem> items);
    void onIdle();

    OutboxConfig m_config;
    Timer m_timer;
    QList<OutboxItem> m_pending;
    std::shared_ptr<Lane> m_lane;
};

} // namespace kiwa::core
