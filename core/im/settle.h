#pragma once

// A one-shot result that one coroutine can await while another part of the code sets it: the outbox
// hands one to each caller of its serial lane, so a caller sees only its own task's outcome.

#include "result.h"

#include <QCoro/QCoroTask>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace kiwa::core {

class Settle {
public:
    void set(Result<void> outcome) {
        if (m_outcome)
            return;
        m_outcome = std::move(outcome);
        auto waiters = std::move(m_waiters);
        for (auto h : waiters)
            h.resume();
    }
    bool isSet() const { return m_outcome.has_value(); }

    // Trivially destructible (see single_flight.h: GCC 12 may destroy an awaiter twice).
    struct Awaiter {
        Settle* settle;
        bool await_ready() const noexcept { return settle->m_outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { settle->m_waiters.push_back(h); }
        Result<void> await_resume() const { return *settle->m_outcome; }
    };

    // Resolves with the outcome once set; keeps the Settle alive meanwhile.
    static QCoro::Task<Result<void>> wait(std::shared_ptr<Settle> settle) {
        Awaiter awaiter{settle.get()};
        co_return co_await awaiter;
    }

private:
    std::optional<Result<void>> m_outcome;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace kiwa::core
