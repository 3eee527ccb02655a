#pragma once

// Fire-and-forget (design.md §4): start work whose outcome nobody awaits, without letting a failure
// escape. A failed Result and any exception thrown by the task are logged (category kiwa.core) with the
// label and swallowed; nothing reaches the Qt event loop.
//
//   fireAndForget(store->refresh(), "conversations refresh");
//
// The task keeps running on its own after this returns (QCoro tasks start eagerly and a discarded task
// frees itself when it ends). Pass coroutine arguments by value (see design.md §4).

#include "core_log.h"
#include "result.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <type_traits>

namespace kiwa::core {

namespace detail {

template <typename T> struct IsResult : std::false_type {};
template <typename T> struct IsResult<Result<T>> : std::true_type {};

void logSwallowed(const QString& label, const QString& what);

template <typename T> QCoro::Task<void> driveForgotten(QCoro::Task<T> task, QString label) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            auto value = co_await task;
            if constexpr (IsResult<T>::value) {
                if (!value.ok())
                    logSwallowed(label, value.error().toString());
            }
        }
    } catch (const std::exception& e) {
        logSwallowed(label, QString::fromUtf8(e.what()));
    } catch (...) {
        logSwallowed(label, QStringLiteral("unknown exception"));
    }
}

} // namespace detail

template <typename T> void fireAndForget(QCoro::Task<T> task, const QString& label) {
    // The driver task is discarded on purpose: it frees itself when it finishes.
    auto driver = detail::driveForgotten<T>(std::move(task), label);
    Q_UNUSED(driver);
}

} // namespace kiwa::core
