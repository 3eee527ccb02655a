/*
 * Batches texts typed in quick succession and runs a conversation's sends one at a time. enqueue
 * and postponeOnTyping restart an idle timer, and when it fires the pending texts are taken and
 * pushed as one flush onto the lane. The lane holds a FIFO of tasks, each paired with a Settle
 * that receives its outcome, and it runs one driver coroutine at a time. flushNow and
 * runAfterFlush push onto the same lane, so their work comes after every earlier flush.
 */
#include "outbox.h"

#include "im_log.h"
#include "settle.h"

#include <exception>

namespace kiwa::core {

// The lane outlives the Outbox while a task runs: the running driver holds it.
struct Outbox::Lane {
    struct Entry {
        Task task;
        std::shared_ptr<Settle> settle;
    };
    std::deque<Entry> queue;
    bool busy = false;
    std::shared_ptr<Settle> last; // the outcome of the task put on the lane last

    // last is replaced on every push, so waiting on it waits for the newest entry, which finishes
    // after all earlier ones.
    static std::shared_ptr<Settle> push(std::shared_ptr<Lane> lane, Task task) {
        auto settle = std::make_shared<Settle>();
        lane->queue.push_back({std::move(task), settle});
        lane->last = settle;
        pump(lane);
        return settle;
    }

    static void pump(std::shared_ptr<Lane> lane) {
        // busy stays set until the running driver finishes, so at most one task runs and entries
        // start strictly in queue order.
        if (lane->busy || lane->queue.empty())
            return;
        lane->busy = true;
        Entry entry = std::move(lane->queue.front());
        lane->queue.pop_front();
        auto driver = drive(lane, std::move(entry));
        Q_UNUSED(driver); // frees itself when the task has settled
    }

    // Takes the lane by value, so it stays alive until the task settles even after the Outbox is
    // destroyed. Exceptions become network errors, so a throwing task still settles and the lane
    // moves on.
    static QCoro::Task<void> drive(std::shared_ptr<Lane> lane, Entry entry) {
        Result<void> outcome;
        try {
            outcome = co_await entry.task();
        } catch (const std::exception& e) {
            outcome = Error::network(QString::fromUtf8(e.what()));
        } catch (...) {
            outcome = Error::network(QStringLiteral("outbox task failed"));
        }
        // busy is cleared before the outcome is set and the lane is pumped, so pump can start the
        // next queued entry.
        lane->busy = false;
        entry.settle->set(std::move(outcome));
        pump(lane);
    }
};

Outbox::Outbox(Clock& clock, OutboxConfig config)
    : m_config(std::move(config))
    , m_timer(clock)
    , m_lane(std::make_shared<Lane>()) {
    Q_ASSERT(m_config.flush);
}

Outbox::~Outbox() = default;

void Outbox::enqueue(OutboxItem item) {
    // Each enqueue persists the whole pending list and restarts the window, so a burst is flushed
    // one idle window after its last item.
    m_pending.append(std::move(item));
    if (m_config.persist)
        m_config.persist(m_pending);
    m_timer.start(m_config.idleWindowMs, [this] { onIdle(); });
}

void Outbox::postponeOnTyping() {
    if (!m_pending.isEmpty())
        m_timer.start(m_config.idleWindowMs, [this] { onIdle(); });
}

void Outbox::onIdle() {
    auto settle = queueFlush(takePending());
    Q_UNUSED(settle); // a failed flush is the flush callback's own business
}

QList<OutboxItem> Outbox::takePending() {
    m_timer.stop();
    QList<OutboxItem> taken;
    taken.swap(m_pending);
    // Persists the empty list only when something was actually taken.
    if (!taken.isEmpty() && m_config.persist)
        m_config.persist({});
    return taken;
}

std::shared_ptr<Settle> Outbox::queueFlush(QList<OutboxItem> items) {
    if (items.isEmpty())
        return nullptr;
    // The flush function is copied into the task, so a queued flush never reaches back into the
    // Outbox.
    auto flush = m_config.flush;
    return Lane::push(m_lane, [flush, items] { return flush(items); });
}

QCoro::Task<Result<void>> Outbox::flushNow() {
    std::shared_ptr<Settle> settle = queueFlush(takePending());
    if (settle)
        co_return co_await Settle::wait(settle);
    // Nothing to send: wait for what is on the lane, but its outcome belongs to its own caller.
    if (std::shared_ptr<Settle> last = m_lane->last) {
        auto outcome = co_await Settle::wait(last);
        Q_UNUSED(outcome);
    }
    co_return Result<void>::success();
}

QCoro::Task<Result<void>> Outbox::runAfterFlush(Task task) {
    // The flush is pushed before task, so task runs after the texts typed before it; the flush's
    // own outcome is left to the flush callback.
    auto flush = queueFlush(takePending());
    Q_UNUSED(flush);
    auto settle = Lane::push(m_lane, std::move(task));
    co_return co_await Settle::wait(settle);
}

void Outbox::clear() {
    // Unlike takePending, this always persists an empty list, even when nothing was pending.
    m_timer.stop();
    m_pending.clear();
    if (m_config.persist)
        m_config.persist({});
}

QList<OutboxItem> Outbox::drainItems() {
    return takePending();
}

void Outbox::restore(QList<OutboxItem> items) {
    // Replaces the pending list without calling persist, and starts the timer only when the list
    // is non-empty.
    m_timer.stop();
    m_pending = std::move(items);
    if (!m_pending.isEmpty())
        m_timer.start(m_config.idleWindowMs, [this] { onIdle(); });
}

} // namespace kiwa::core
