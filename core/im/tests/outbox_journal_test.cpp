// The outbox journal: queued texts come back after a restart with their client message ids, and are
// struck off once their send is settled (kept when it may still go through).

#include "im/outbox.h"
#include "im/outbox_journal.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa::core;

namespace {

QCoro::Task<Result<void>> answer(Result<void> outcome) {
    co_return outcome;
}

class OutboxJournalTest : public ::testing::Test {
protected:
    QString path() const { return OutboxJournal::pathFor(dir.path(), QStringLiteral("10001")); }

    // An outbox whose flush records what it was given and answers `outcome`.
    std::unique_ptr<Outbox> outbox(OutboxJournal& journal, const QString& conversationId,
                                   Result<void> outcome = Result<void>::success()) {
        QList<QList<OutboxItem>>* sent = &flushed;
        OutboxConfig config{.flush = [sent, outcome](QList<OutboxItem> items) {
            sent->append(items);
            return answer(outcome);
        }};
        return std::make_unique<Outbox>(clock, journal.attach(conversationId, std::move(config)));
    }

    QTemporaryDir dir;
    VirtualClock clock;
    QList<QList<OutboxItem>> flushed;
};

TEST_F(OutboxJournalTest, QueuedTextsComeBackAfterARestartWithTheirIds) {
    const OutboxItem a{QStringLiteral("id-a"), QStringLiteral("first"), 1000};
    const OutboxItem b{QStringLiteral("id-b"), QStringLiteral("second ✓"), 1001};
    const OutboxItem c{QStringLiteral("id-c"), QStringLiteral("other chat"), 1002};
    {
        OutboxJournal journal(path());
        ASSERT_TRUE(journal.isOpen());
        auto one = outbox(journal, QStringLiteral("conv-1"));
        auto two = outbox(journal, QStringLiteral("conv-2"));
        one->enqueue(a);
        two->enqueue(c);
        one->enqueue(b);
        // The process ends here: no idle window, no flush.
    }
    EXPECT_TRUE(flushed.isEmpty());

    OutboxJournal journal(path());
    const QList<JournaledText> all = journal.pending();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[1], (JournaledText{QStringLiteral("conv-2"), c.clientMessageId, c.text, std::nullopt,
                                     c.createdAt}));
    const QList<OutboxItem> back = OutboxJournal::toOutboxItems(journal.pending(QStringLiteral("conv-1")));
    EXPECT_EQ(back, (QList<OutboxItem>{a, b}));

    auto restored = outbox(journal, QStringLiteral("conv-1"));
    restored->restore(back);
    clock.advance(OUTBOX_IDLE_WINDOW_MS);
    ASSERT_EQ(flushed.size(), 1);
    EXPECT_EQ(flushed[0], back);
    EXPECT_EQ(OutboxJournal(path()).pending(), (QList<JournaledText>{all[1]}));
}

TEST_F(OutboxJournalTest, SettledSendsAreStruckOffAndPassingFailuresKept) {
    auto httpError = [](int status) {
        Error e{ErrorKind::Http, QStringLiteral("status"), std::nullopt, {}, status};
        return e;
    };
    const struct {
        const char* what;
        Result<void> outcome;
        bool kept;
    } cases[] = {
        {"accepted", Result<void>::success(), false},
        {"no answer", Error::network(QStringLiteral("offline")), true},
        {"server error", httpError(503), true},
        {"too many requests", httpError(429), true},
        {"session expired", httpError(401), true},
        {"refused", Error::apiResponse(400, QStringLiteral("bad text"), {}), false},
        {"bad request", httpError(400), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        OutboxJournal journal(path());
        const QString conv = QStringLiteral("conv-%1").arg(++n);
        auto box = outbox(journal, conv, c.outcome);
        box->enqueue({QStringLiteral("id-%1").arg(n), QStringLiteral("hello"), 5});
        const Result<void> outcome = QCoro::waitFor(box->flushNow());
        EXPECT_EQ(outcome.ok(), c.outcome.ok()) << c.what;
        EXPECT_EQ(OutboxJournal(path()).pending(conv).size(), c.kept ? 1 : 0) << c.what;
    }
}

TEST_F(OutboxJournalTest, KeepsQuotesAndTheFirstTextOfAnId) {
    OutboxJournal journal(path());
    const JournaledText quoted{QStringLiteral("conv"), QStringLiteral("id-q"), QStringLiteral("re: that"),
                               QStringLiteral("msg-9"), 42};
    ASSERT_TRUE(journal.record(quoted).ok());
    ASSERT_TRUE(
        journal.record({QStringLiteral("conv"), QStringLiteral("id-q"), QStringLiteral("other"), {}, 43})
            .ok());
    EXPECT_EQ(OutboxJournal(path()).pending(), (QList<JournaledText>{quoted}));
    ASSERT_TRUE(journal.remove({QStringLiteral("id-q"), QStringLiteral("unknown")}).ok());
    EXPECT_TRUE(OutboxJournal(path()).pending().isEmpty());
}

TEST_F(OutboxJournalTest, FlushFinishingAfterTheJournalClosedIsHarmless) {
    auto journal = std::make_unique<OutboxJournal>(path());
    auto box = outbox(*journal, QStringLiteral("conv"));
    box->enqueue({QStringLiteral("id-late"), QStringLiteral("late"), 1});
    journal.reset();
    EXPECT_TRUE(QCoro::waitFor(box->flushNow()).ok());
    EXPECT_EQ(OutboxJournal(path()).pending().size(), 1);
}

TEST(OutboxJournalOpen, UnusableFolderReportsInsteadOfCrashing) {
    OutboxJournal journal(QStringLiteral("/proc/kiwa-no-such-folder/outbox.sqlite"));
    EXPECT_FALSE(journal.isOpen());
    EXPECT_FALSE(journal.record({QStringLiteral("c"), QStringLiteral("i"), QStringLiteral("t"), {}, 0}).ok());
    EXPECT_TRUE(journal.pending().isEmpty());
}

} // namespace
