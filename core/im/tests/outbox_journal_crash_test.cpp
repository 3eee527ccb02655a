// A client killed (SIGKILL) with texts still in its outbox sends them on its next start, and the
// service holds each text exactly once, also the one it had already taken before the crash.

#include "http_client.h"
#include "im/client_identity.h"
#include "im/im_api.h"
#include "im/outbox.h"
#include "im/outbox_journal.h"
#include "kv_store.h"
#include "local_service.h"
#include "signed_in_http.h"
#include "test_paths.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace kiwa::core;
using kiwa::testing::ServiceFixture;

namespace {

// Holds what one batch send needs. The API is kept by a raw pointer it does not own, so the ImApi
// must outlive every flush that copies this struct.
struct Sender {
    ImApi* api;
    QString conversationId, endpointId, participantId;
};

// Turns outbox items into one batch send. Each item keeps its client message id and text, with no
// quote. The sent messages are dropped, and only success or the error goes back to the caller.
// Keeping the ids lets the service recognise a resend of a text it already took.
QCoro::Task<Result<void>> sendTexts(Sender sender, QList<OutboxItem> items) {
    QList<ImBatchItem> batch;
    for (const OutboxItem& item : items)
        batch.append({item.clientMessageId, std::nullopt, item.text});
    auto sending =
        sender.api->sendBatchMessages(sender.conversationId, sender.endpointId, sender.participantId, batch);
    const Result<QList<ImMessage>> sent = co_await std::move(sending);
    if (!sent.ok())
        co_return sent.error();
    co_return Result<void>::success();
}

TEST(OutboxJournalCrash, KilledClientSendsItsQueuedTextsOnceOnTheNextStart) {
    ServiceFixture service;
    ASSERT_TRUE(service.ok()) << service.output().toStdString();
    const QString token = service.signIn();
    ASSERT_FALSE(token.isEmpty());
    const QString groupId = service.firstSpace()
                                .value(QStringLiteral("group"))
                                .toObject()
                                .value(QStringLiteral("conversationId"))
                                .toString();
    ASSERT_FALSE(groupId.isEmpty());
    QTemporaryDir dir;
    // The journal path is derived from the temporary folder and the signed-in user's number. The
    // child process gets the same path, so both runs use one journal file.
    const QString journalPath = OutboxJournal::pathFor(dir.path(), service.userNo());
    const QString prefix =
        QStringLiteral("after the crash ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const int count = 3;

    // First run: queue the texts, then die before the idle window sends them.
    QProcess child;
    // Merged channels let the marker search see stderr as well. The child gets the journal path,
    // the group id, the text prefix and the count. Reading stops once ENQUEUED appears, or once a
    // 10-second wait brings no more output.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(kiwa::testing::paths::outboxJournalCrashChild(),
                {journalPath, groupId, prefix, QString::number(count)});
    QByteArray childOutput;
    while (!childOutput.contains("ENQUEUED") && child.waitForReadyRead(10000))
        childOutput += child.readAll();
    ASSERT_TRUE(childOutput.contains("ENQUEUED")) << childOutput.toStdString();
    // kill() sends SIGKILL, so the child gets no chance to flush and its exit status is CrashExit.
    // A FLUSHED marker in its output would mean the texts were sent before the kill, and the test
    // would prove nothing.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    childOutput += child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_FALSE(childOutput.contains("FLUSHED")) << "the idle window fired before the kill";

    // Second run: the journal still holds the texts with their ids.
    OutboxJournal journal(journalPath);
    const QList<JournaledMessage> left = journal.pending(groupId);
    // All three texts the child queued must still be journaled for the group.
    ASSERT_EQ(left.size(), count);

    // A new client, like a restarted app, registers its endpoint with a new store and looks up its
    // participant id again.
    HttpClient http(kiwa::testing::signedInConfig(service.baseUrl(), token));
    ImApi im(http);
    KvStore kv(dir.filePath(QStringLiteral("kv.sqlite")));
    const Result<QString> endpoint = QCoro::waitFor(registerEndpoint(im, kv));
    ASSERT_TRUE(endpoint.ok()) << endpoint.error().toString().toStdString();
    const Result<ImParticipantList> participants = QCoro::waitFor(im.listParticipants(groupId));
    ASSERT_TRUE(participants.ok()) << participants.error().toString().toStdString();
    const Sender sender{&im, groupId, *endpoint, participants->myParticipantId};

    // The service took the first text just before the crash, but the client never heard back.
    const Result<void> early =
        QCoro::waitFor(sendTexts(sender, {OutboxJournal::toOutboxItems(left).first()}));
    ASSERT_TRUE(early.ok()) << early.error().toString().toStdString();

    VirtualClock clock;
    // The outbox is attached to the journal for the group and flushes through sendTexts. restore
    // reloads the journaled items, and flushNow sends them at once instead of waiting for the
    // virtual clock's idle window. On success the journal must be empty.
    Outbox outbox(clock, journal.attach(groupId, {.flush = [sender](QList<OutboxItem> items) {
                                            return sendTexts(sender, items);
                                        }}));
    outbox.restore(OutboxJournal::toOutboxItems(left));
    const Result<void> resent = QCoro::waitFor(outbox.flushNow());
    ASSERT_TRUE(resent.ok()) << resent.error().toString().toStdString();
    EXPECT_TRUE(journal.pending().isEmpty());

    const Result<ImMessagePage> page = QCoro::waitFor(im.fetchMessages(groupId, {.limit = 100}));
    ASSERT_TRUE(page.ok()) << page.error().toString().toStdString();
    // Each journaled text must appear exactly once among the last 100 messages. The text already
    // sent counts once, so the resend of its id was not stored again. The random UUID in the
    // prefix keeps texts from earlier runs from matching.
    for (const JournaledMessage& text : left) {
        int held = 0;
        for (const ImMessage& m : page->items)
            held += m.displayPayload.value_or(QJsonObject()).value(QStringLiteral("text")).toString() ==
                    text.text;
        EXPECT_EQ(held, 1) << text.text.toStdString();
    }
}

} // namespace
