#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Stands in for a thread's sleep: each sleep blocks until the test grants a step, so real threads
// run through their timed loops in virtual time.
class StepSleeper {
public:
    void sleep(std::chrono::milliseconds duration) {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_slept += duration;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_permits > 0; });
        --m_permits;
        --m_waiting;
        m_changed.notify_all();
    }

    // Wakes `n` sleepers (now or as soon as they sleep).
    void release(int n = 1) {
        std::lock_guard lock(m_mutex);
        m_permits += n;
        m_changed.notify_all();
    }

    // Waits until `n` threads are blocked in sleep (true) or a second passed (false).
    bool waitForSleepers(int n) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_waiting >= n; });
    }

    bool waitUntilNobodySleeps() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_waiting == 0; });
    }

    std::chrono::milliseconds slept() {
        std::lock_guard lock(m_mutex);
        return m_slept;
    }

    // Lets every sleeper go for good (test teardown).
    ~StepSleeper() { release(1000); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_permits = 0;
    int m_waiting = 0;
    std::chrono::milliseconds m_slept{0};
};
