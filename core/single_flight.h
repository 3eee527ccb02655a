#pragma once

// Single-flight (design.md §4): many waiters await one running task. While a flight runs, every
// run() call awaits that same flight and gets a copy of its result; the first call after it ended
// starts a new flight. Used by refreshSession, ensureGroups, ensureEnvironmentReady.
//
//   class AuthController {
//       SingleFlight<Result<void>> m_refresh;
//       QCoro::Task<Result<void>> refreshSession() {
//           return m_refresh.run([this] { return doRefresh(); });   // doRefresh() is a member coroutine
//       }
//   };
//
// The factory is called once per flight, synchronously inside run(); it must return a
// QCoro::Task<T> and must not itself be a capturing lambda coroutine (its captures would die at the
// first suspension): let it call a member or free coroutine that takes its parameters by value.
// Waiters are resumed in the order they arrived, synchronously when the flight ends. An exception
// thrown by the flight is rethrown to every waiter (prefer returning Result). The flight keeps running
// when the SingleFlight object is destroyed; its waiters still get their result.
//
// Compiler traps (GCC 12.2, Debian 12), for every hand-written awaiter in this code base:
//  - a temporary awaiter that is itself the operand of co_await, `co_await Awaiter{...}`, is destroyed
//    twice; and an awaiter may be copied before await_suspend runs, even a named local one.
//  So an awaiter is a trivially destructible handle (pointers, numbers) to state that lives elsewhere
//  (a frame local, a shared_ptr the coroutine holds). Awaiting a Task is fine (QCoro moves it). QCoro's
//  `co_await qCoro(obj, &Signal)` awaits such a temporary internally: don't use it.

#include <QCoro/QCoroTask>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace kiwa::core {

template <typename T> class SingleFlight {
    static_assert(!std::is_void_v<T>, "use SingleFlight<Result<void>> or SingleFlight<bool>");

    struct Flight {
        std::optional<std::variant<T, std::exception_ptr>> outcome;
        std::vector<std::coroutine_handle<>> waiters;
    };

    // Trivially destructible on purpose: GCC 12 destroys a temporary awaiter twice when it is the
    // operand of co_await itself (the caller keeps the Flight alive).
    struct Awaiter {
        Flight* flight;
        bool await_ready() const noexcept { return flight->outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { flight->waiters.push_back(h); }
        T await_resume() const {
            if (auto* e = std::get_if<std::exception_ptr>(&*flight->outcome))
                std::rethrow_exception(*e);
            return std::get<T>(*flight->outcome);
        }
    };

    struct State {
        std::shared_ptr<Flight> current;
    };

    static QCoro::Task<void> drive(std::shared_ptr<State> state, std::shared_ptr<Flight> flight,
                                   QCoro::Task<T> task) {
        try {
            flight->outcome.emplace(std::in_place_index<0>, co_await task);
        } catch (...) {
            flight->outcome.emplace(std::in_place_index<1>, std::current_exception());
        }
        if (state->current == flight)
            state->current.reset();
        auto waiters = std::move(flight->waiters);
        for (auto h : waiters)
            h.resume();
    }

    static QCoro::Task<T> await(std::shared_ptr<Flight> flight) {
        Awaiter awaiter{flight.get()};
        co_return co_await awaiter;
    }

public:
    // Joins the running flight, or starts one with factory() when none runs.
    template <typename Factory> QCoro::Task<T> run(Factory factory) {
        std::shared_ptr<Flight> flight = m_state->current;
        if (!flight) {
            flight = std::make_shared<Flight>();
            m_state->current = flight;
            auto driver = drive(m_state, flight, factory());
            Q_UNUSED(driver); // frees itself when the flight ends
        }
        return await(flight);
    }

    // True while a flight runs.
    bool isRunning() const { return m_state->current != nullptr; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace kiwa::core
