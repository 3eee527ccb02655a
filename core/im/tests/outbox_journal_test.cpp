// The outbox journal: queued texts come back after a restart with their client message ids, are
// struck off once taken, wait as failed rows once refused, and keep waiting when the send may still go
// through; pictures keep a copy of their file until they are taken or refused for good.

#include "im/outbox.h"
#include "im/outbox_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kiwa::core;

namespace {

// Wraps a fixed Result in a coroutine that finishes at once, so a flush callback can return a task
// that is already complete.
QCoro::Task<Result<void>> answer(Result<void> outcome) {
    co_return outcome;
}

class OutboxJournalTest : public ::testing::Test {
protected:
    // Every test uses one journal file for user "10001" in its temporary folder. Opening path()
    // again stands for a restart that reads what was written before.
    QString path() const { return OutboxJournal::pathFor(dir.path(), QStringLiteral("10001")); }

    // An outbox whose flush records what it was given and answers `outcome`.
    std::unique_ptr<Outbox> outbox(OutboxJournal& journal, const QString& conversationId,
                                   Result<void> outcome = Result<void>::success()) {
        // The flush lambda captures a pointer to the fixture's flushed list and a copy of outcome.
        // Each flush appends the batch it was given and answers with outcome. The outbox runs on
        // the fixture's virtual clock, so advancing that clock fires its idle-window flush.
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

// One file holds texts for two conversations. pending() lists them in enqueue order across
// conversations (a, c, b, so c is at index 1), and pending(conversation) filters them.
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
    const QList<JournaledMessage> all = journal.pending();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[1], (JournaledMessage{QStringLiteral("conv-2"), c.clientMessageId, c.text, std::nullopt,
                                        c.createdAt}));
    const QList<OutboxItem> back = OutboxJournal::toOutboxItems(journal.pending(QStringLiteral("conv-1")));
    EXPECT_EQ(back, (QList<OutboxItem>{a, b}));

    auto restored = outbox(journal, QStringLiteral("conv-1"));
    restored->restore(back);
    // Advancing exactly one idle window fires a single flush holding both restored items.
    // Afterwards only conv-2's text remains.
    clock.advance(OUTBOX_IDLE_WINDOW_MS);
    ASSERT_EQ(flushed.size(), 1);
    EXPECT_EQ(flushed[0], back);
    EXPECT_EQ(OutboxJournal(path()).pending(), (QList<JournaledMessage>{all[1]}));
}

// Success removes the row. A network error, 503, 429 and 401 leave the row waiting and unmarked
// for a later retry. An API refusal and HTTP 400 leave it marked failed. Each case gets its own
// conversation and id, so rows left by earlier cases are not counted.
TEST_F(OutboxJournalTest, TakenTextsAreStruckOffRefusedOnesWaitAsFailedAndPassingFailuresKeepWaiting) {
    auto httpError = [](int status) {
        // Builds an Http-kind error carrying the given status in its last field.
        Error e{ErrorKind::Http, QStringLiteral("status"), std::nullopt, {}, status};
        return e;
    };
    enum class After { Gone, Waiting, Failed };
    const struct {
        const char* what;
        Result<void> outcome;
        After after;
    } cases[] = {
        {"accepted", Result<void>::success(), After::Gone},
        {"no answer", Error::network(QStringLiteral("offline")), After::Waiting},
        {"server error", httpError(503), After::Waiting},
        {"too many requests", httpError(429), After::Waiting},
        {"session expired", httpError(401), After::Waiting},
        {"refused", Error::apiResponse(400, QStringLiteral("bad text"), {}), After::Failed},
        {"bad request", httpError(400), After::Failed},
    };
    int n = 0;
    for (const auto& c : cases) {
        OutboxJournal journal(path());
        const QString conv = QStringLiteral("conv-%1").arg(++n);
        auto box = outbox(journal, conv, c.outcome);
        box->enqueue({QStringLiteral("id-%1").arg(n), QStringLiteral("hello"), 5});
        const Result<void> outcome = QCoro::waitFor(box->flushNow());
        EXPECT_EQ(outcome.ok(), c.outcome.ok()) << c.what;
        // A new journal on the same path reads what the settled flush left behind.
        const QList<JournaledMessage> left = OutboxJournal(path()).pending(conv);
        ASSERT_EQ(left.size(), c.after == After::Gone ? 0 : 1) << c.what;
        if (!left.isEmpty()) {
            EXPECT_EQ(left[0].failed, c.after == After::Failed) << c.what;
        }
    }
}

TEST_F(OutboxJournalTest, PicturesKeepACopyOfTheirFileThatGoesWhenTheyAreTakenOrRefused) {
    // recordWithFile copies the prepared file into the journal's files folder. The prepared file
    // is then deleted, so any copy that still reads back intact was made at record time.
    const QString prepared = dir.filePath(QStringLiteral("prepared.jpg"));
    {
        QFile file(prepared);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture bytes");
    }
    OutboxJournal journal(path());
    auto picture = [&](const QString& id) {
        JournaledMessage m{QStringLiteral("conv"), id, {}, std::nullopt, 7};
        m.kind = QString(JOURNAL_KIND_IMAGE);
        m.width = 640;
        m.height = 480;
        return m;
    };
    for (const QString& id : {QStringLiteral("taken"), QStringLiteral("refused"), QStringLiteral("offline")})
        ASSERT_TRUE(journal.recordWithFile(picture(id), QUrl::fromLocalFile(prepared).toString()).ok());
    // Only "offline" gets a remote URL and key. Rows come back in record order, so it is kept[2].
    ASSERT_TRUE(
        journal.setRemote(QStringLiteral("offline"), QStringLiteral("https://oss/x"), QStringLiteral("k/x"))
            .ok());
    QFile::remove(prepared); // the copies do not depend on the prepared file

    QList<JournaledMessage> kept = OutboxJournal(path()).pending();
    ASSERT_EQ(kept.size(), 3);
    for (const JournaledMessage& m : kept) {
        EXPECT_EQ(QFileInfo(m.filePath).absolutePath(), QDir(journal.filesFolder()).absolutePath());
        QFile copy(m.filePath);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << m.clientMessageId.toStdString();
        EXPECT_EQ(copy.readAll(), QByteArray("picture bytes"));
    }
    EXPECT_EQ(kept[2].remoteUrl, std::optional<QString>(QStringLiteral("https://oss/x")));
    EXPECT_EQ(kept[2].width, 640);

    // Success and refusal remove the row and its file copy. A network error keeps both, and the
    // row stays unmarked.
    journal.settle({QStringLiteral("taken")}, Result<void>::success());
    journal.settle({QStringLiteral("refused")}, Error::apiResponse(400, QStringLiteral("no"), {}));
    journal.settle({QStringLiteral("offline")}, Error::network(QStringLiteral("offline")));
    const QList<JournaledMessage> left = OutboxJournal(path()).pending();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].clientMessageId, QStringLiteral("offline"));
    EXPECT_FALSE(left[0].failed);
    EXPECT_FALSE(QFile::exists(kept[0].filePath));
    EXPECT_FALSE(QFile::exists(kept[1].filePath));
    EXPECT_TRUE(QFile::exists(kept[2].filePath));
}

TEST_F(OutboxJournalTest, AJournalFromBeforePicturesOpensWithItsTextsWaiting) {
    {
        // Builds by hand a pending table with only the text columns and one row. OutboxJournal
        // must still open this older file and return the row as a plain text with no quote.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old-journal"));
        db.setDatabaseName(path());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral(
            "CREATE TABLE pending (seq INTEGER PRIMARY KEY AUTOINCREMENT, client_message_id TEXT NOT NULL "
            "UNIQUE, conversation_id TEXT NOT NULL, text TEXT NOT NULL, quoted_message_id TEXT, "
            "enqueued_at INTEGER NOT NULL)")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO pending (client_message_id, conversation_id, text, "
                                          "enqueued_at) VALUES ('id-old', 'conv', 'from before', 3)")));
        db.close();
    }
    // The connection is removed only after the block ends and the QSqlDatabase copy is destroyed,
    // as Qt requires.
    QSqlDatabase::removeDatabase(QStringLiteral("old-journal"));

    OutboxJournal journal(path());
    ASSERT_TRUE(journal.isOpen());
    EXPECT_EQ(journal.pending(), (QList<JournaledMessage>{{QStringLiteral("conv"), QStringLiteral("id-old"),
                                                           QStringLiteral("from before"), std::nullopt, 3}}));
}

// Recording a second row with the same client message id keeps the first text and its quote.
// Removing with an unknown id alongside the known one still succeeds and removes the known row.
TEST_F(OutboxJournalTest, KeepsQuotesAndTheFirstTextOfAnId) {
    OutboxJournal journal(path());
    const JournaledMessage quoted{QStringLiteral("conv"), QStringLiteral("id-q"), QStringLiteral("re: that"),
                                  QStringLiteral("msg-9"), 42};
    ASSERT_TRUE(journal.record(quoted).ok());
    ASSERT_TRUE(
        journal.record({QStringLiteral("conv"), QStringLiteral("id-q"), QStringLiteral("other"), {}, 43})
            .ok());
    EXPECT_EQ(OutboxJournal(path()).pending(), (QList<JournaledMessage>{quoted}));
    ASSERT_TRUE(journal.remove({QStringLiteral("id-q"), QStringLiteral("unknown")}).ok());
    EXPECT_TRUE(OutboxJournal(path()).pending().isEmpty());
}

// The journal is destroyed before the flush completes. The flush still reports success, but
// nothing strikes the row off, so reopening the file still finds it.
TEST_F(OutboxJournalTest, FlushFinishingAfterTheJournalClosedIsHarmless) {
    auto journal = std::make_unique<OutboxJournal>(path());
    auto box = outbox(*journal, QStringLiteral("conv"));
    box->enqueue({QStringLiteral("id-late"), QStringLiteral("late"), 1});
    journal.reset();
    EXPECT_TRUE(QCoro::waitFor(box->flushNow()).ok());
    EXPECT_EQ(OutboxJournal(path()).pending().size(), 1);
}

TEST(OutboxJournalOpen, UnusableFolderReportsInsteadOfCrashing) {
    // Creating a folder under /proc fails on Linux, so the journal does not open. It must then
    // refuse record and return an empty pending list.
    OutboxJournal journal(QStringLiteral("/proc/kiwa-no-such-folder/outbox.sqlite"));
    EXPECT_FALSE(journal.isOpen());
    EXPECT_FALSE(journal.record({QStringLiteral("c"), QStringLiteral("i"), QStringLiteral("t"), {}, 0}).ok());
    EXPECT_TRUE(journal.pending().isEmpty());
}

} // namespace
