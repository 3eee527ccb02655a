#pragma once

// The clock/timer facility (design.md §4 "Time"). Every "now" and every timer of the client core and
// the stores built on it goes through a Clock, so tests run windows, debounces, back-off and liveness in
// virtual time: SystemClock is the real one (QDateTime + QTimer), VirtualClock the test double whose
// advance(ms) fires the due timers in order.
//
//   Clock& clock = ...;
//   TimerId id = clock.setTimeout(800, [] { refresh(); });   // single shot; clearTimeout(id) cancels
//   co_await clock.sleep(1000);                               // inside a QCoro::Task
//   Timer debounce(clock); debounce.start(800, cb);            // restartable, cancels on destruction

#include <QtGlobal>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

class QObject;
class QTimer;

namespace kiwa::core {

using TimerId = quint64;

class Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock time in epoch milliseconds.
    virtual qint64 now() const = 0;
    // Milliseconds from an arbitrary origin; never goes backwards (for durations).
    virtual qint64 monotonicMs() const = 0;

    // Calls `callback` once after `delayMs` (clamped to >= 0) on this thread's event loop (or, for the
    // virtual clock, during advance()). Returns an id for clearTimeout; ids are never reused.
    virtual TimerId setTimeout(qint64 delayMs, std::function<void()> callback) = 0;
    // Cancels a pending timer; unknown or already fired ids are ignored.
    virtual void clearTimeout(TimerId id) = 0;

    // An awaitable that resumes the awaiting coroutine after `delayMs`: `co_await clock.sleep(ms);`.
    struct Sleep {
        Clock* clock;
        qint64 delayMs;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            clock->setTimeout(delayMs, [h] { h.resume(); });
        }
        void await_resume() const noexcept {}
    };
    Sleep sleep(qint64 delayMs) { return Sleep{this, delayMs}; }

    // The process-wide real clock (created on first use, on the calling thread).
    static Clock& system();
};

// The real clock: QDateTime for now(), QElapsedTimer for monotonicMs(), single-shot QTimers.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;

    qint64 now() const override;
    qint64 monotonicMs() const override;
    TimerId setTimeout(qint64 delayMs, std::function<void()> callback) override;
    void clearTimeout(TimerId id) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Virtual time for tests. Time stands still until advance(); timers fire in due order (ties in the
// order they were set), each seeing now() equal to its due time; timers set by a callback fire in the
// same advance() when they fall due within it.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(qint64 startEpochMs = 1'700'000'000'000);

    qint64 now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_now - m_start; }
    TimerId setTimeout(qint64 delayMs, std::function<void()> callback) override;
    void clearTimeout(TimerId id) override;

    // Moves time forward by `ms`, firing every timer that falls due on the way.
    void advance(qint64 ms);
    // Fires the timers due now (zero-delay ones), without moving time.
    void runDue() { advance(0); }
    // Number of timers not yet fired.
    int pendingTimers() const { return int(m_timers.size()); }
    // Due time of the earliest pending timer, or -1.
    qint64 nextDueAt() const;

private:
    struct Key {
        qint64 due;
        TimerId id;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
    };
    qint64 m_start;
    qint64 m_now;
    TimerId m_nextId = 1;
    std::map<Key, std::function<void()>> m_timers;
    std::unordered_map<TimerId, qint64> m_dueById;
};

// A restartable single-shot timer on a Clock; stops itself when destroyed.
class Timer {
public:
    explicit Timer(Clock& clock)
        : m_clock(&clock) {}
    ~Timer() { stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // (Re)starts: a pending shot is cancelled first.
    void start(qint64 delayMs, std::function<void()> callback);
    void stop();
    bool isActive() const { return m_id != 0; }
    Clock& clock() const { return *m_clock; }

private:
    Clock* m_clock;
    TimerId m_id = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace kiwa::core
