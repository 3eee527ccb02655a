/*
 * Implements the two clocks and the restartable Timer. SystemClock keeps each pending single-shot
 * QTimer in a map by id, so clearTimeout can find and cancel it. VirtualClock keeps callbacks
 * ordered by due time and then id, plus an id→due index for cancelling, and runs them only inside
 * advance. Timer wraps any Clock and holds at most one pending shot at a time.
 */
#include "clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace kiwa::core {

Clock& Clock::system() {
    // A function-local static, so it is built on first use and lives until the process exits.
    static SystemClock clock;
    return clock;
}

struct SystemClock::Private {
    QElapsedTimer elapsed;
    // Parent of every QTimer, so timers still pending are deleted together with the clock.
    QObject owner;
    // Ids start at 1, so 0 never names a timer and Timer can use it to mean "none".
    TimerId nextId = 1;
    std::unordered_map<TimerId, QTimer*> timers;
};

SystemClock::SystemClock()
    : d(std::make_unique<Private>()) {
    d->elapsed.start();
}

SystemClock::~SystemClock() = default;

qint64 SystemClock::now() const {
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 SystemClock::monotonicMs() const {
    return d->elapsed.elapsed();
}

TimerId SystemClock::setTimeout(qint64 delayMs, std::function<void()> callback) {
    const TimerId id = d->nextId++;
    auto* timer = new QTimer(&d->owner);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // The id is erased before the callback runs, so a clearTimeout on an id that has already fired
    // is ignored. deleteLater is used because the timer is still emitting its own signal.
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, cb = std::move(callback)]() mutable {
        d->timers.erase(id);
        timer->deleteLater();
        auto run = std::move(cb);
        run();
    });
    d->timers.emplace(id, timer);
    // QTimer takes an int, so negative delays become 0 and very long ones are capped at INT_MAX
    // milliseconds.
    timer->start(int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
    return id;
}

void SystemClock::clearTimeout(TimerId id) {
    const auto it = d->timers.find(id);
    if (it == d->timers.end())
        return;
    it->second->stop();
    it->second->deleteLater();
    d->timers.erase(it);
}

VirtualClock::VirtualClock(qint64 startEpochMs)
    : m_start(startEpochMs)
    , m_now(startEpochMs) {}

TimerId VirtualClock::setTimeout(qint64 delayMs, std::function<void()> callback) {
    const TimerId id = m_nextId++;
    const qint64 due = m_now + std::max<qint64>(0, delayMs);
    // Ordering by due time and then id makes timers with equal due times fire in the order they
    // were set.
    m_timers.emplace(Key{due, id}, std::move(callback));
    m_dueById.emplace(id, due);
    return id;
}

void VirtualClock::clearTimeout(TimerId id) {
    const auto it = m_dueById.find(id);
    if (it == m_dueById.end())
        return;
    m_timers.erase(Key{it->second, id});
    m_dueById.erase(it);
}

void VirtualClock::advance(qint64 ms) {
    const qint64 target = m_now + std::max<qint64>(0, ms);
    // begin() is read again on every pass, so a timer that a callback sets, and that falls due by
    // the target, fires in this same call. From now 0 with a timer at 100, advance(250) fires it;
    // if it sets another 100 ms timer, that one fires at 200, and time ends at 250.
    while (!m_timers.empty() && m_timers.begin()->first.due <= target) {
        auto node = m_timers.extract(m_timers.begin());
        m_dueById.erase(node.key().id);
        // The node is extracted before its callback runs, so the callback can set or clear timers
        // freely and sees now() equal to its due time.
        m_now = std::max(m_now, node.key().due);
        node.mapped()();
    }
    m_now = target;
}

qint64 VirtualClock::nextDueAt() const {
    return m_timers.empty() ? -1 : m_timers.begin()->first.due;
}

void Timer::start(qint64 delayMs, std::function<void()> callback) {
    stop();
    // The shared counter dies with the Timer, so a shot that still runs after destruction returns
    // without touching this.
    std::weak_ptr<int> alive = m_alive;
    m_id = m_clock->setTimeout(delayMs, [this, alive, cb = std::move(callback)]() mutable {
        if (alive.expired())
            return;
        // Cleared before the callback runs, so the callback may call start again and isActive
        // reports the new shot.
        m_id = 0;
        auto run = std::move(cb);
        run();
    });
}

void Timer::stop() {
    if (m_id != 0)
        m_clock->clearTimeout(m_id);
    m_id = 0;
}

} // namespace kiwa::core
