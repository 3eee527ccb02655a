// The tools' stores against kiwa-service: a reminder asked for in chat is listed in the asker's wall
// clock and its pause survives a restart of the service; the demo island lists a one-off from the past
// as completed; a tick lands on the very line it was made on, and a tick on a page another device
// changed is refused, told and the page read again; a relationship reading left running is still
// reported to the chat when its result arrives.

#include "client_world.h"
#include "local_service.h"
#include "screen_world.h"
#include "tools/nbti_store.h"
#include "tools/notebook_store.h"
#include "tools/reminders_store.h"
#include "tools/tools_module.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::testing::ClientWorld;
using kiwa::testing::LocalService;
using kiwa::testing::spinUntil;

namespace {

// The sign-in id used for Mika in every test.
const QString MIKA = u"13800138000"_s;
// The demo notebook page that the tick test reads and writes.
const QString SEASIDE = u"/notes/seaside-weekend.md"_s;

// Mika's island with the demo reminders and pages (Mika & Juno).
struct Island {
    // spaceNo is what the NBTI store opens by; group is the island's group conversation id.
    QString spaceNo, group;
};

// The first space whose group conversation already has ongoing reminders is taken as the demo
// island. If none has any, an empty Island comes back, and only the first test checks for that.
Island demoIsland(LocalService& service, const QString& token) {
    for (const QJsonValue& card :
         service.call("GET", u"/api/spaces?avatarScope=global"_s, {}, token).data().toArray()) {
        const QString group = card[u"group"_s][u"conversationId"_s].toString();
        if (!service.call("GET", u"/api/im/conversations/%1/reminders"_s.arg(group), {}, token)
                 .data()[u"ongoing"_s]
                 .toArray()
                 .isEmpty())
            return {card[u"spaceNo"_s].toString(), group};
    }
    return {};
}

// Only 20 messages are fetched, so a message older than those would not be found.
QJsonArray messages(LocalService& service, const QString& conversationId, const QString& token) {
    return service.call("GET", u"/api/im/conversations/%1/messages?limit=20"_s.arg(conversationId), {}, token)
        .data()[u"items"_s]
        .toArray();
}

// A message counts if either its fallback text or its plain text contains the words.
bool anyMessageContains(LocalService& service, const QString& conversationId, const QString& token,
                        const QString& text) {
    for (const QJsonValue& m : messages(service, conversationId, token))
        if (m[u"displayPayload"_s][u"fallbackText"_s].toString().contains(text) ||
            m[u"displayPayload"_s][u"text"_s].toString().contains(text))
            return true;
    return false;
}

// Reads the page directly from the service, not from the stores, so assertions see what was
// actually saved.
QString noteContent(LocalService& service, const Island& island, const QString& token) {
    return service
        .call("GET", u"/api/im/conversations/%1/workspace/note?path=%2"_s.arg(island.group, SEASIDE), {},
              token)
        .data()[u"content"_s]
        .toString();
}

// Returns an empty map when no row has that title. isEmpty then means "not listed", and value() on
// it converts to false.
QVariantMap rowTitled(const QVariantList& rows, const QString& title) {
    for (const QVariant& row : rows)
        if (row.toMap().value(u"title"_s).toString() == title)
            return row.toMap();
    return {};
}

class ToolsE2E : public ::testing::Test {
protected:
    kiwa::testing::InterfaceParts parts;
    // Starts at the real current time, so row dates read as this year. The NBTI test moves it on
    // with advance to fire a waiting poll.
    core::VirtualClock clock{QDateTime::currentMSecsSinceEpoch()};
};

} // namespace

TEST_F(ToolsE2E, AReminderAskedForInChatIsListedAndItsPauseAndResumeSurviveARestart) {
    QTemporaryDir dir;
    // A database file lets the data outlive the first service process. The agent timing flags are
    // set to zero.
    const QStringList args{u"--db"_s, dir.filePath(u"kiwa.db"_s), u"--agent-think-ms"_s,
                           u"0"_s,    u"--agent-delay-ms"_s,      u"0"_s};
    auto service = std::make_unique<LocalService>();
    ASSERT_TRUE(service->start(args)) << service->output().toStdString();
    // The first port is remembered so the restarted service can listen where the client's base URL
    // points.
    const QString port =
        QUrl(service->baseUrl()).port() > 0 ? QString::number(QUrl(service->baseUrl()).port()) : QString();
    QString group;
    {
        ClientWorld world(*service, parts.translate(), clock);
        ASSERT_TRUE(world.signIn(MIKA)) << world.error.toStdString();
        group = demoIsland(*service, world.token).group;
        ASSERT_FALSE(group.isEmpty());
        const QString me =
            service->call("GET", u"/api/im/conversations/%1/participants"_s.arg(group), {}, world.token)
                .data()[u"myParticipantId"_s]
                .toString();
        // Sent as Mika's own participant in the group, asking the agent for a daily 7:30 reminder.
        const QJsonObject ask{
            {u"conversationId"_s, group},
            {u"senderParticipantId"_s, me},
            {u"clientMessageId"_s, u"ask-1"_s},
            {u"messageType"_s, u"TEXT"_s},
            {u"payloadSchema"_s, u"text.v1"_s},
            {u"payload"_s, QJsonObject{{u"text"_s, u"@Dezo remind me to feed the cat every day at 7:30"_s}}}};
        // api_tz gives the asker's zone; the schedule check below expects 07:30 to be kept in that
        // zone.
        ASSERT_EQ(
            service->call("POST", u"/api/im/messages/send?api_tz=America/Los_Angeles"_s, ask, world.token)
                .status,
            200);
        // The agent's confirmation in chat shows the reminder exists before the store is opened.
        ASSERT_TRUE(spinUntil([&] {
            return anyMessageContains(*service, group, world.token, u"Reminder set: feed the cat"_s);
        }));

        tools::RemindersStore& store = world.tools->reminders();
        // The device zone equals the asker's, so toDeviceWallClock leaves 07:30 as it is and the
        // schedule reads "Daily at 07:30".
        store.setDeviceZone(QTimeZone("America/Los_Angeles"));
        store.open(group);
        ASSERT_TRUE(spinUntil([&] { return !rowTitled(store.ongoingRows(), u"feed the cat"_s).isEmpty(); }));
        const QVariantMap row = rowTitled(store.ongoingRows(), u"feed the cat"_s);
        EXPECT_TRUE(row.value(u"schedule"_s).toString().startsWith(u"Daily at 07:30"_s))
            << "kept in the asker's zone";
        EXPECT_TRUE(row.value(u"mine"_s).toBool());
        store.pause(row.value(u"id"_s).toString());
        ASSERT_TRUE(spinUntil(
            [&] { return rowTitled(store.ongoingRows(), u"feed the cat"_s).value(u"paused"_s).toBool(); }));
        // busyId is empty again only once setStatus has reloaded and called end.
        EXPECT_TRUE(store.busyId().isEmpty());
    }
    // The old process is stopped before a new one starts on the same port and database file.
    service.reset();
    service = std::make_unique<LocalService>();
    ASSERT_TRUE(service->start(args + QStringList{u"--port"_s, port})) << service->output().toStdString();
    ClientWorld world(*service, parts.translate(), clock);
    ASSERT_TRUE(world.signIn(MIKA)) << world.error.toStdString();
    tools::RemindersStore& store = world.tools->reminders();
    // This is a fresh client world, so paused can only come from state the service stored.
    store.open(group);
    ASSERT_TRUE(spinUntil([&] { return store.loaded(); }));
    const QVariantMap paused = rowTitled(store.ongoingRows(), u"feed the cat"_s);
    ASSERT_TRUE(paused.value(u"paused"_s).toBool());
    store.resume(paused.value(u"id"_s).toString());
    ASSERT_TRUE(spinUntil(
        [&] { return !rowTitled(store.ongoingRows(), u"feed the cat"_s).value(u"paused"_s).toBool(); }));
}

TEST_F(ToolsE2E, TheDemoIslandListsAOneOffFromThePastAsCompletedAndDeletesOnlyWhatWasAsked) {
    LocalService service;
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    ClientWorld world(service, parts.translate(), clock);
    ASSERT_TRUE(world.signIn(MIKA)) << world.error.toStdString();
    const Island island = demoIsland(service, world.token);
    tools::RemindersStore& store = world.tools->reminders();
    QSignalSpy notices(&store, &tools::RemindersStore::notice);
    store.open(island.group);
    // recommendKnown is awaited too, because the suggestion read runs separately from the list
    // load.
    ASSERT_TRUE(spinUntil([&] { return store.loaded() && store.recommendKnown(); }));
    EXPECT_EQ(store.ongoingRows().size(), 3);
    ASSERT_EQ(store.completedRows().size(), 1);
    EXPECT_EQ(store.completedRows().first().toMap().value(u"title"_s), u"Book the train tickets"_s);
    EXPECT_TRUE(store.completedRows()
                    .first()
                    .toMap()
                    .value(u"completedAt"_s)
                    .toString()
                    .startsWith(u"Reminded at "_s));
    // Juno created this reminder, not Mika, so deleteBody uses the other-creator text with Juno's
    // name.
    const QVariantMap juno = rowTitled(store.ongoingRows(), u"Evening walk by the sea"_s);
    EXPECT_EQ(
        juno.value(u"deleteBody"_s).toString(),
        u"This reminder was created by Juno. Dezo will stop reminding you, and this cannot be undone"_s);

    // A failed delete changes nothing and says so; the next one goes through and reloads.
    ASSERT_TRUE(kiwa::testing::failCalls(
        service, u"/api/im/conversations/%1/reminders/%2"_s.arg(island.group, juno.value(u"id"_s).toString()),
        1));
    // The injected failure makes removeNow call end and emit a notice without reloading, so all
    // three rows stay.
    store.remove(juno.value(u"id"_s).toString());
    ASSERT_TRUE(spinUntil([&] { return notices.size() == 1 && store.busyId().isEmpty(); }));
    EXPECT_EQ(store.ongoingRows().size(), 3);
    // This call reaches the service, and the reload leaves two rows.
    store.remove(juno.value(u"id"_s).toString());
    ASSERT_TRUE(spinUntil([&] { return store.ongoingRows().size() == 2; }));
    EXPECT_TRUE(rowTitled(store.ongoingRows(), u"Evening walk by the sea"_s).isEmpty());

    // The suggestion switch shows the change at once and keeps what the service stored.
    ASSERT_TRUE(store.recommendEnabled());
    // saveRecommendation sets the value before its first await, so recommendEnabled is already
    // false on the next line.
    store.setRecommendation(false);
    EXPECT_FALSE(store.recommendEnabled());
    ASSERT_TRUE(spinUntil([&] { return !store.recommendSaving(); }));
    // Reads the setting back from the service to show the save reached it.
    EXPECT_FALSE(service
                     .call("GET", u"/api/im/conversations/%1/reminder-recommendation"_s.arg(island.group), {},
                           world.token)
                     .data()[u"enabled"_s]
                     .toBool());
}

TEST_F(ToolsE2E, ATickChangesItsOwnLineAndATickOnAPageChangedElsewhereIsRefusedToldAndReread) {
    LocalService service;
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    ClientWorld world(service, parts.translate(), clock);
    ASSERT_TRUE(world.signIn(MIKA)) << world.error.toStdString();
    const Island island = demoIsland(service, world.token);
    tools::NoteViewStore& note = world.tools->note();
    QSignalSpy notices(&note, &tools::NoteViewStore::notice);
    note.open(island.group, SEASIDE);
    ASSERT_TRUE(spinUntil([&] { return note.loaded(); }));

    // Lines 7 and 8 both read "- [ ] Snacks": the second one is ticked, the first stays.
    ASSERT_TRUE(note.tick(8, true));
    // tick returns false while a flip is in flight, even for a different line.
    EXPECT_FALSE(note.tick(6, true)) << "one flip at a time";
    ASSERT_TRUE(spinUntil([&] { return !note.flipping(); }));
    QStringList lines = noteContent(service, island, world.token).split(u'\n');
    EXPECT_EQ(lines[6], u"- [ ] Snacks"_s);
    EXPECT_EQ(lines[7], u"- [x] Snacks"_s);
    EXPECT_FALSE(note.tick(3, true)) << "line 3 is no task";
    EXPECT_FALSE(note.tick(5, true)) << "already ticked";

    // Another device puts a line on top: every task moves down one line.
    const QString elsewhere = u"Juno was here\n"_s + noteContent(service, island, world.token);
    // The test-only route writes the page as another device would, bypassing the note store, so
    // the store's copy becomes stale.
    ASSERT_EQ(service
                  .call("POST", u"/__test/notebook-write"_s,
                        {{u"conversationId"_s, island.group},
                         {u"path"_s, SEASIDE},
                         {u"content"_s, elsewhere},
                         {u"title"_s, u"Seaside weekend"_s}})
                  .status,
              200);
    // The tick is judged against the store's older copy, so it is accepted locally; the service
    // then refuses it.
    ASSERT_TRUE(note.tick(6, true));
    // Success means the store has re-read the page: its content equals what the other device
    // wrote.
    ASSERT_TRUE(spinUntil([&] { return !note.flipping() && note.note()->content == elsewhere; }));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().first().toString(), u"Dezo just edited this page — refreshed"_s);
    EXPECT_EQ(noteContent(service, island, world.token), elsewhere) << "the stale tick changed nothing";
    // Two checkbox result events are recorded, one for each tick sent: the accepted one and the
    // refused one.
    ASSERT_EQ(world.named(QLatin1String("notebook_checkbox_result")).size(), 2);
}

TEST_F(ToolsE2E, AReadingLeftRunningIsReportedToTheChatWhenItsResultArrives) {
    LocalService service;
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    ClientWorld world(service, parts.translate(), clock);
    ASSERT_TRUE(world.signIn(MIKA)) << world.error.toStdString();
    const Island island = demoIsland(service, world.token);
    tools::NbtiStore& nbti = world.tools->nbti();
    nbti.open(island.spaceNo, island.group);
    // Waits for the store to settle into its idle phase for this island.
    ASSERT_TRUE(spinUntil([&] { return nbti.phase() == u"idle"_s; }));

    QTemporaryDir dir;
    QList<QUrl> shots;
    // Three small images, each a different hue, are saved as PNG files in a temporary folder.
    for (int i = 0; i < 3; ++i) {
        QImage picture(60, 80, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 90, 120, 230));
        const QString file = dir.filePath(u"chat-%1.png"_s.arg(i));
        ASSERT_TRUE(picture.save(file));
        shots.append(QUrl::fromLocalFile(file));
    }
    nbti.addFiles(shots.mid(0, 2));
    ASSERT_TRUE(spinUntil([&] { return nbti.uploadedCount() == 2 && !nbti.uploading(); }));
    // canAnalyze stays false with two uploads and turns true with the third.
    EXPECT_FALSE(nbti.canAnalyze()) << "two are not enough";
    nbti.addFiles(shots.mid(2));
    ASSERT_TRUE(spinUntil([&] { return nbti.canAnalyze(); }));
    nbti.analyze();
    // The reading is under way, and a poll timer is waiting on the virtual clock.
    ASSERT_TRUE(spinUntil(
        [&] { return nbti.phase() == u"generating"_s && nbti.polling() && clock.pendingTimers() > 0; }));

    // The user moves on to another island's reading; the first one is still being waited for.
    nbti.open(u"another-island"_s, u"another-chat"_s);
    // The service's clock moves on 5 s, then the client's moves one poll interval, firing the poll
    // left waiting.
    service.advanceClock(5000);
    clock.advance(tools::NBTI_POLL_MS);
    // The first island's report is still sent even though another island is now open.
    ASSERT_TRUE(spinUntil([&] { return nbti.reportsSent() == 1; }));
    EXPECT_NE(nbti.phase(), u"success"_s) << "the other island's screen does not show this result";
    ASSERT_TRUE(
        spinUntil([&] { return anyMessageContains(service, island.group, world.token, u"you two are"_s); }));
    EXPECT_FALSE(nbti.polling());

    // Reopening shows the stored result without another report.
    nbti.open(island.spaceNo, island.group);
    ASSERT_TRUE(spinUntil([&] { return nbti.phase() == u"success"_s; }));
    EXPECT_FALSE(nbti.nbtiMap().value(u"nbti_type"_s).toString().isEmpty());
    EXPECT_EQ(nbti.reportsSent(), 1);
}
