/*
 * Covers the two Clock implementations. VirtualClock's time moves only through advance(), which
 * runs due timers in order; SystemClock uses real time on the Qt event loop. Timer wraps a single
 * restartable timeout on a clock, and sleep() lets coroutines wait on either clock.
 */
#include "clock.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace kiwa::core;

// Timers fire by due time, and ties fire in the order they were set. Inside a callback, now()
// equals that timer's due time (1100), not the advance target (1250). The cleared timer never
// fires, and the 300 ms timer stays pending until 1300.
TEST(VirtualClock, FiresDueTimersInOrderAndSeesTheirDueTime) {
    VirtualClock clock(1000);
    std::vector<std::pair<int, qint64>> fired;
    clock.setTimeout(300, [&] { fired.push_back({3, clock.now()}); });
    clock.setTimeout(100, [&] { fired.push_back({1, clock.now()}); });
    clock.setTimeout(100, [&] { fired.push_back({2, clock.now()}); }); // tie: order of setting
    const TimerId cancelled = clock.setTimeout(200, [&] { fired.push_back({99, clock.now()}); });
    clock.clearTimeout(cancelled);

    clock.advance(250);
    EXPECT_EQ(fired, (std::vector<std::pair<int, qint64>>{{1, 1100}, {2, 1100}}));
    EXPECT_EQ(clock.now(), 1250);
    EXPECT_EQ(clock.pendingTimers(), 1);
    clock.advance(50);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[2], (std::pair<int, qint64>{3, 1300}));
}

// A timer set inside a callback also fires in the same advance if its due time falls within it:
// 500, 1000 and 1500 all fire within 1600. The fourth, due at 2000, needs the next advance.
// monotonicMs follows the same virtual time.
TEST(VirtualClock, TimersSetByCallbacksFireWithinTheSameAdvance) {
    VirtualClock clock(0);
    std::vector<qint64> at;
    std::function<void()> tick = [&] {
        at.push_back(clock.now());
        if (at.size() < 4)
            clock.setTimeout(500, tick);
    };
    clock.setTimeout(500, tick);
    clock.advance(1600);
    EXPECT_EQ(at, (std::vector<qint64>{500, 1000, 1500}));
    clock.advance(400);
    EXPECT_EQ(at.back(), 2000);
    EXPECT_EQ(clock.monotonicMs(), 2000);
}

// The restart at 500 moves the deadline to 1300, so nothing fires by 1200, and the hit comes at
// 1300. A Timer that goes out of scope cancels its pending timeout, leaving no timers pending.
TEST(VirtualClock, TimerRestartsAndStops) {
    VirtualClock clock;
    int hits = 0;
    Timer debounce(clock);
    debounce.start(800, [&] { ++hits; });
    clock.advance(500);
    debounce.start(800, [&] { ++hits; }); // restart: the first shot is gone
    clock.advance(700);
    EXPECT_EQ(hits, 0);
    EXPECT_TRUE(debounce.isActive());
    clock.advance(100);
    EXPECT_EQ(hits, 1);
    EXPECT_FALSE(debounce.isActive());
    {
        Timer scoped(clock);
        scoped.start(10, [&] { ++hits; });
    }
    clock.advance(100);
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

namespace {
QCoro::Task<int> sleepThenReturn(Clock* clock, qint64 ms, int value) {
    co_await clock->sleep(ms);
    co_return value;
}
} // namespace

// The coroutine resumes exactly at 1500 ms and not a millisecond earlier.
TEST(VirtualClock, SleepResumesTheCoroutineInVirtualTime) {
    VirtualClock clock;
    std::optional<int> got;
    sleepThenReturn(&clock, 1500, 7).then([&](int v) { got = v; });
    clock.advance(1499);
    EXPECT_FALSE(got);
    clock.advance(1);
    EXPECT_EQ(got, 7);
}

// Real-time checks use loose bounds, such as at least 15 ms elapsed for a 20 ms sleep. now() is
// wall-clock epoch milliseconds, so it lies far above 1.6e12.
TEST(SystemClock, SleepAndTimeoutRunOnTheEventLoop) {
    SystemClock clock;
    QElapsedTimer wall;
    wall.start();
    EXPECT_EQ(QCoro::waitFor(sleepThenReturn(&clock, 20, 5)), 5);
    EXPECT_GE(wall.elapsed(), 15);

    bool cancelledFired = false;
    const TimerId id = clock.setTimeout(5, [&] { cancelledFired = true; });
    clock.clearTimeout(id);
    QCoro::waitFor(sleepThenReturn(&clock, 30, 0));
    EXPECT_FALSE(cancelledFired);
    EXPECT_GT(clock.now(), 1'600'000'000'000);
}
