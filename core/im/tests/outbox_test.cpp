/*
 * Tests the outbox's batching timer, its persistence callback and its task lane against a virtual
 * clock, so timers fire only when a test advances the clock. Each test reads the fixture's Log,
 * where the flush callback and lane tasks record what ran and in which order. Optional Settle
 * gates hold a flush or a task open so a test can check what is still waiting. capture stores a
 * coroutine's result, so an empty optional means that work has not finished yet.
 */
#include "im/outbox.h"
#include "im/settle.h"

#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

using namespace kiwa::core;

namespace {

// What the lane did, in order: "flush:<ids>", "task:<name>:start", "task:<name>:end".
struct Log {
    // Appended in call order; tests compare the whole list, so order is what they check.
    QStringList entries;
    // Read after the gate opens, so a test can start a flush and decide its outcome later.
    bool failFlush = false;
    std::shared_ptr<Settle> flushGate; // when set, flushes wait for it
};

// Joins client message ids with commas, e.g. items a, b, c give "a,b,c"; an empty list gives an
// empty string.
QString ids(const QList<OutboxItem>& items) {
    QStringList out;
    for (const OutboxItem& item : items)
        out.append(item.clientMessageId);
    return out.join(QLatin1Char(','));
}

// Logs before waiting, so the flush shows as started while its gate is still closed.
QCoro::Task<Result<void>> recordFlush(Log* log, QList<OutboxItem> items) {
    log->entries.append(QStringLiteral("flush:") + ids(items));
    if (log->flushGate)
        co_await Settle::wait(log->flushGate);
    if (log->failFlush)
        co_return Error::network(QStringLiteral("offline"));
    co_return Result<void>::success();
}

// The gate's outcome becomes the task's result, and the start and end entries bracket the wait.
QCoro::Task<Result<void>> gatedTask(Log* log, QString name, std::shared_ptr<Settle> gate) {
    log->entries.append(QStringLiteral("task:%1:start").arg(name));
    Result<void> outcome = Result<void>::success();
    if (gate)
        outcome = co_await Settle::wait(gate);
    log->entries.append(QStringLiteral("task:%1:end").arg(name));
    co_return outcome;
}

// Fills `out` only when the awaited task completes, so has_value() tells whether it has finished.
QCoro::Task<void> capture(QCoro::Task<Result<void>> task, std::optional<Result<void>>* out) {
    *out = co_await task;
}

class OutboxTest : public ::testing::Test {
protected:
    OutboxItem item(const QString& id) { return {id, QStringLiteral("text ") + id, clock.now()}; }
    OutboxConfig config() {
        OutboxConfig c;
        Log* l = &log;
        // Holds a raw Log pointer; the fixture outlives the outbox, which is declared after the
        // log.
        c.flush = [l](QList<OutboxItem> items) { return recordFlush(l, std::move(items)); };
        // Records the pending ids on every persist call, so a test can read the whole history.
        c.persist = [this](const QList<OutboxItem>& pending) { persisted.append(ids(pending)); };
        return c;
    }
    // Returns a factory, not a running task; the lane calls it only when that task's turn comes.
    Outbox::Task task(const QString& name, std::shared_ptr<Settle> gate = nullptr) {
        Log* l = &log;
        return [l, name, gate] { return gatedTask(l, name, gate); };
    }

    // Declaration order matters: clock, log and persisted must exist before outbox's initializer
    // calls config().
    VirtualClock clock;
    Log log;
    QStringList persisted;
    Outbox outbox{clock, config()};
};

// The window is 1500 ms after the last enqueue: a at 0, b at 500, c at 1000, so the flush fires at
// 2500.
TEST_F(OutboxTest, TextsTypedWithinTheWindowLeaveAsOneBatchAfterTheLast) {
    outbox.enqueue(item(QStringLiteral("a")));
    clock.advance(500);
    outbox.enqueue(item(QStringLiteral("b")));
    clock.advance(500);
    outbox.enqueue(item(QStringLiteral("c")));
    clock.advance(1499);
    EXPECT_TRUE(log.entries.isEmpty());
    EXPECT_EQ(outbox.pendingCount(), 3);
    clock.advance(1);
    EXPECT_EQ(log.entries, QStringList{QStringLiteral("flush:a,b,c")});
    EXPECT_EQ(outbox.pendingCount(), 0);
    EXPECT_EQ(persisted,
              (QStringList{QStringLiteral("a"), QStringLiteral("a,b"), QStringLiteral("a,b,c"), QString()}));
}

// Six postpones 1000 ms apart each restart the 1500 ms window, so the flush lands 1500 ms after
// the last one.
TEST_F(OutboxTest, TypingPostponesTheFlushUntilTheWindowAfterTheLastKeystroke) {
    outbox.postponeOnTyping(); // nothing pending: no timer
    EXPECT_EQ(clock.pendingTimers(), 0);
    outbox.enqueue(item(QStringLiteral("a")));
    for (int i = 0; i < 6; ++i) {
        clock.advance(1000);
        outbox.postponeOnTyping();
    }
    clock.advance(1499);
    EXPECT_TRUE(log.entries.isEmpty());
    clock.advance(1);
    EXPECT_EQ(log.entries, QStringList{QStringLiteral("flush:a")});
}

// The pending texts are flushed before the task starts, and a failed flush does not become the
// task's result.
TEST_F(OutboxTest, RunAfterFlushSendsThePendingTextsFirstEvenWhenThatFlushFails) {
    log.failFlush = true;
    outbox.enqueue(item(QStringLiteral("a")));
    outbox.enqueue(item(QStringLiteral("b")));
    std::optional<Result<void>> outcome;
    capture(outbox.runAfterFlush(task(QStringLiteral("quote"))), &outcome);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->ok()) << "the caller sees its own task's outcome, not the flush's";
    EXPECT_EQ(log.entries, (QStringList{QStringLiteral("flush:a,b"), QStringLiteral("task:quote:start"),
                                        QStringLiteral("task:quote:end")}));
    clock.advance(5000);
    EXPECT_EQ(log.entries.size(), 3) << "the taken items are not flushed again by the timer";
}

// Throwing task two shows that an exception becomes a failed result and the lane still runs task
// three.
TEST_F(OutboxTest, LaneRunsTasksInOrderAndSurvivesFailures) {
    auto gate = std::make_shared<Settle>();
    std::optional<Result<void>> first, second, third;
    capture(outbox.runAfterFlush(task(QStringLiteral("one"), gate)), &first);
    Log* l = &log;
    capture(outbox.runAfterFlush([l]() -> QCoro::Task<Result<void>> {
        l->entries.append(QStringLiteral("task:two:throw"));
        throw std::runtime_error("boom");
    }),
            &second);
    capture(outbox.runAfterFlush(task(QStringLiteral("three"))), &third);
    // Tasks two and three were not even started, as their factories have not been called.
    EXPECT_EQ(log.entries, QStringList{QStringLiteral("task:one:start")}) << "the lane waits for the first";
    gate->set(Error::network(QStringLiteral("refused")));
    EXPECT_EQ(log.entries, (QStringList{QStringLiteral("task:one:start"), QStringLiteral("task:one:end"),
                                        QStringLiteral("task:two:throw"), QStringLiteral("task:three:start"),
                                        QStringLiteral("task:three:end")}));
    ASSERT_TRUE(first && second && third);
    EXPECT_FALSE(first->ok());
    EXPECT_FALSE(second->ok());
    EXPECT_TRUE(third->ok());
}

// With nothing pending, flushNow still waits behind the running lane task; the two entries are
// that task's start and end.
TEST_F(OutboxTest, FlushNowWithNothingPendingWaitsForTheRunningTask) {
    auto gate = std::make_shared<Settle>();
    std::optional<Result<void>> task1, flushed;
    capture(outbox.runAfterFlush(task(QStringLiteral("one"), gate)), &task1);
    capture(outbox.flushNow(), &flushed);
    EXPECT_FALSE(flushed.has_value());
    gate->set(Result<void>::success());
    ASSERT_TRUE(flushed.has_value());
    EXPECT_TRUE(flushed->ok());
    EXPECT_EQ(log.entries.size(), 2) << "nothing was flushed";
}

// Here flushNow's result is the flush's own outcome, failing because failFlush was set before the
// gate opened.
TEST_F(OutboxTest, FlushNowSendsPendingAndResolvesWithThatFlush) {
    log.flushGate = std::make_shared<Settle>();
    outbox.enqueue(item(QStringLiteral("a")));
    std::optional<Result<void>> flushed;
    capture(outbox.flushNow(), &flushed);
    EXPECT_EQ(log.entries, QStringList{QStringLiteral("flush:a")});
    EXPECT_FALSE(flushed.has_value());
    log.failFlush = true;
    log.flushGate->set(Result<void>::success());
    ASSERT_TRUE(flushed.has_value());
    EXPECT_FALSE(flushed->ok());
}

// drainItems hands the items to the caller and stops the timer, and it persists an empty queue.
TEST_F(OutboxTest, DrainedItemsAreNeverSentByALaterTimer) {
    outbox.enqueue(item(QStringLiteral("a")));
    outbox.enqueue(item(QStringLiteral("b")));
    const QList<OutboxItem> drained = outbox.drainItems();
    EXPECT_EQ(ids(drained), QStringLiteral("a,b"));
    EXPECT_EQ(outbox.pendingCount(), 0);
    clock.advance(10000);
    EXPECT_TRUE(log.entries.isEmpty());
    EXPECT_EQ(persisted.last(), QString());
}

// clear drops without flushing; restore starts the window again, and restoring nothing leaves no
// timer.
TEST_F(OutboxTest, ClearDropsAndRestoreRestarts) {
    outbox.enqueue(item(QStringLiteral("a")));
    outbox.clear();
    clock.advance(5000);
    EXPECT_TRUE(log.entries.isEmpty());
    EXPECT_EQ(persisted.last(), QString());

    outbox.restore({item(QStringLiteral("x")), item(QStringLiteral("y"))});
    EXPECT_EQ(outbox.pendingCount(), 2);
    clock.advance(1500);
    EXPECT_EQ(log.entries, QStringList{QStringLiteral("flush:x,y")});

    outbox.restore({});
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace
