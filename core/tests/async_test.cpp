/*
 * Covers the coroutine helpers with a VirtualClock so that timing is deterministic. Result holds
 * either a value or an Error, SingleFlight shares one running task among concurrent callers, and
 * fireAndForget logs failures. The helper coroutines count their starts and sleep on the clock, so
 * each test advances virtual time to resume them. LogCapture redirects Qt messages into a static
 * list that the tests can inspect.
 */
#include "clock.h"
#include "fire_and_forget.h"
#include "result.h"
#include "single_flight.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace kiwa::core;

namespace {

// Counts each start before suspending, so a test can tell whether a later run reused the task
// already in flight.
QCoro::Task<Result<int>> slowValue(Clock* clock, int* starts, int value) {
    ++*starts;
    co_await clock->sleep(100);
    co_return value;
}

QCoro::Task<Result<int>> failing(Clock* clock) {
    co_await clock->sleep(10);
    co_return Error::network(QStringLiteral("offline"));
}

QCoro::Task<int> throwing(Clock* clock) {
    co_await clock->sleep(10);
    throw std::runtime_error("boom");
}

QCoro::Task<Result<int>> immediate(int* starts) {
    ++*starts;
    co_return 42;
}

// Installs a handler that appends every Qt message and restores the previous handler on
// destruction. s_lines is static because the handler is a captureless lambda, which can reach only
// static state.
class LogCapture {
public:
    LogCapture() {
        s_lines.clear();
        m_prev = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& msg) { s_lines << msg; });
    }
    ~LogCapture() { qInstallMessageHandler(m_prev); }
    static inline QStringList s_lines;

private:
    QtMessageHandler m_prev;
};

} // namespace

// An API response error with an empty message takes the default "request failed". A
// default-constructed Result<int> is an error, while a default Result<void> is ok.
TEST(Result, HoldsValueOrErrorAndDefaultsToAnError) {
    Result<int> ok = 3;
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(*ok, 3);
    Result<int> bad = Error::apiResponse(43001, QString(), QJsonValue(1));
    ASSERT_FALSE(bad.ok());
    EXPECT_TRUE(bad.error().isApiResponseError());
    EXPECT_EQ(bad.error().message, QStringLiteral("request failed"));
    EXPECT_EQ(bad.error().name(), QStringLiteral("ApiResponseError"));
    EXPECT_EQ(bad.valueOr(9), 9);
    EXPECT_FALSE(Result<int>().ok());
    EXPECT_EQ(ok.map([](int v) { return v * 2; }).value(), 6);
    EXPECT_TRUE(Result<void>().ok());
    EXPECT_FALSE(Result<void>(Error::malformed(QStringLiteral("x"))).ok());
}

// Ten runs issued while the first is in flight start slowValue only once, and all ten
// continuations receive 5 when the clock reaches 100 ms. Once the flight has ended, the next run
// starts a fresh task.
TEST(SingleFlight, ManyWaitersShareOneRunningTask) {
    VirtualClock clock;
    SingleFlight<Result<int>> flight;
    int starts = 0;
    std::vector<int> got;
    for (int i = 0; i < 10; ++i)
        flight.run([&] { return slowValue(&clock, &starts, 5); }).then([&](Result<int> r) {
            got.push_back(r.value());
        });
    EXPECT_TRUE(flight.isRunning());
    EXPECT_EQ(starts, 1);
    clock.advance(100);
    EXPECT_EQ(got, std::vector<int>(10, 5));
    EXPECT_FALSE(flight.isRunning());

    // After it ended, the next run starts a new flight.
    flight.run([&] { return slowValue(&clock, &starts, 6); }).then([&](Result<int> r) {
        got.push_back(r.value());
    });
    clock.advance(100);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(got.back(), 6);
}

// immediate finishes without suspending. The flight must still deliver 42 to the waiter and must
// end up not running.
TEST(SingleFlight, ATaskThatCompletesAtOnceStillAnswers) {
    SingleFlight<Result<int>> flight;
    int starts = 0;
    std::optional<int> got;
    flight.run([&] { return immediate(&starts); }).then([&](Result<int> r) { got = r.value(); });
    EXPECT_EQ(got, 42);
    EXPECT_FALSE(flight.isRunning());
}

// An exception thrown by the shared task reaches the error handler of each of the three waiters.
TEST(SingleFlight, ExceptionsReachEveryWaiter) {
    VirtualClock clock;
    SingleFlight<int> flight;
    int caught = 0;
    for (int i = 0; i < 3; ++i)
        flight.run([&] { return throwing(&clock); })
            .then([](int) {}, [&](const std::exception&) { ++caught; });
    clock.advance(10);
    EXPECT_EQ(caught, 3);
}

// Nothing is logged until the 10 ms sleeps end. Then one line is logged per task, in launch order,
// holding its label and either the Error message or the exception text.
TEST(FireAndForget, LogsAndSwallowsFailuresAndExceptions) {
    LogCapture capture;
    VirtualClock clock;
    fireAndForget(failing(&clock), QStringLiteral("sync"));
    fireAndForget(throwing(&clock), QStringLiteral("boomer"));
    EXPECT_TRUE(LogCapture::s_lines.isEmpty());
    clock.advance(10);
    ASSERT_EQ(LogCapture::s_lines.size(), 2);
    EXPECT_TRUE(LogCapture::s_lines[0].contains(QStringLiteral("sync")));
    EXPECT_TRUE(LogCapture::s_lines[0].contains(QStringLiteral("offline")));
    EXPECT_TRUE(LogCapture::s_lines[1].contains(QStringLiteral("boom")));
}
