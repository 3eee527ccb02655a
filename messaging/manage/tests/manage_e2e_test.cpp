// The settings models and the archive against kiwa-service, signed in as Mika through the client as the
// application composes it: group names at the weighted limit (client rule and the service's 400), the
// name check where only the latest answer counts, clearing a chat for this user only, the report row's
// conditions, deleting the friend with and without keeping the island (and reading the archive), and a
// block whose report first fails: the leave still happens and the report reaches the service once.

#include "client_world.h"
#include "core/feedback/feedback_api.h"
#include "core/kv_store.h"
#include "core/profile/launch_store.h"
#include "core/session/client_session.h"
#include "local_service.h"
#include "messaging/chat/chat_environment.h"
#include "messaging/chat/chat_session.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/manage/archive_session.h"
#include "messaging/manage/conversation_manage.h"
#include "messaging/manage/manage_context.h"
#include "messaging/manage/pending_reports.h"
#include "messaging/messaging_module.h"
#include "screen_world.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace kiwa::messaging::manage;
using namespace Qt::StringLiterals;
using kiwa::testing::ClientWorld;
using kiwa::testing::LocalService;
using kiwa::testing::spinUntil;

namespace {

// These are the phone numbers the local service signs in by. Mika is the user under test, and Juno
// is her partner on an island.
const QString MIKA = u"13800138000"_s;
const QString JUNO = u"13800138001"_s;

// Each test gets a fresh local service and a virtual clock starting at the current time, so delay
// and retry timers fire only when advance moves the clock.
class ManageE2E : public ::testing::Test {
protected:
    // A service that fails to start stops the test and prints its output.
    void SetUp() override { ASSERT_TRUE(service.start()) << service.output().toStdString(); }

    // Mika signed in, with these launch switches on for her first.
    std::unique_ptr<ClientWorld> signIn(const QJsonObject& settings = {}) {
        // Launch switches are written before the client signs in, so the launch sync below already
        // reads them.
        if (!settings.isEmpty()) {
            const QJsonObject body{{u"userNo"_s, userOf(MIKA)}, {u"settings"_s, settings}};
            EXPECT_EQ(service.call("POST", u"/__test/launch-settings"_s, body).status, 200);
        }
        auto world = std::make_unique<ClientWorld>(service, parts.translate(), clock);
        EXPECT_TRUE(world->signIn(MIKA)) << world->error.toStdString();
        // Waiting for the launch sync and the conversation list lets screens find the group at
        // once.
        QCoro::waitFor(world->session->launch().sync(world->user));
        QCoro::waitFor(world->messaging->conversations().refresh());
        return world;
    }

    QString userOf(const QString& phone) {
        const QString token = service.signIn(phone);
        // The user number comes from the profile of a separate service sign-in.
        return service.call("GET", u"/api/me/profile"_s, {}, token).data()[u"userNo"_s].toString();
    }

    // The island (not archived) that `token`'s user shares with the partner of that nickname.
    QJsonObject islandWith(const QString& token, const QString& partner) {
        // Returns the first matching card, or an empty object when none matches, which the block
        // test reads as the island being gone.
        for (const QJsonValue& card :
             service.call("GET", u"/api/spaces?avatarScope=global"_s, {}, token).data().toArray())
            for (const QJsonValue& p : card[u"partners"_s].toArray())
                if (p[u"nickname"_s].toString() == partner)
                    return card.toObject();
        return {};
    }
    QJsonObject junoIsland(const QString& token) { return islandWith(token, u"Juno"_s); }
    bool hasSpace(const QString& token, const QString& spaceNo) {
        // includeArchived makes this true even when the island survives only as an archive.
        for (const QJsonValue& card :
             service.call("GET", u"/api/spaces?avatarScope=global&includeArchived=true"_s, {}, token)
                 .data()
                 .toArray())
            if (card[u"spaceNo"_s].toString() == spaceNo)
                return true;
        return false;
    }

    static bool listed(messaging::ConversationsStore& list, const QString& spaceNo, bool archived) {
        // Reads the client's own store rather than the service, so it reflects what the screens
        // show.
        for (const auto& g : archived ? list.archivedGroups() : list.groups())
            if (g.spaceNo == spaceNo)
                return true;
        return false;
    }

    void advance(qint64 ms) {
        // Moves the virtual clock, then runs pending events once.
        clock.advance(ms);
        QCoreApplication::processEvents();
    }

    LocalService service;
    kiwa::testing::InterfaceParts parts;
    core::VirtualClock clock{QDateTime::currentMSecsSinceEpoch()};
};

TEST_F(ManageE2E, AGroupNameOf36ChineseCharactersSavesAnd37DoNotOnEitherSide) {
    auto world = signIn();
    const QJsonObject island = junoIsland(world->token);
    const QString group = island[u"group"_s][u"conversationId"_s].toString();
    auto screen = world->manage->makeScreen(group, true);
    NameEditor& editor = *screen->editor();

    screen->editGroupName();
    ASSERT_TRUE(editor.visible());
    // editGroupName opens the sheet with the current name as its initial text, so nothing can be
    // saved until the text changes.
    EXPECT_FALSE(editor.canSave()) << "unchanged";
    editor.setText(u"   "_s);
    EXPECT_FALSE(editor.canSave()) << "blank";
    // Each of these characters weighs 2 against GROUP_NAME_MAX 72.
    editor.setText(QString(37, QChar(0x5C9B)));
    EXPECT_TRUE(editor.overLimit());
    EXPECT_FALSE(editor.canSave()) << "37 Chinese characters weigh 74";
    EXPECT_EQ(service
                  .call("PATCH", u"/api/im/groups/%1"_s.arg(group),
                        {{u"displayName"_s, QString(37, QChar(0x5C9B))}}, world->token)
                  .body[u"code"_s]
                  .toInt(),
              400)
        << "the service refuses it too";

    // Thirty-six characters weigh exactly 72, which is not over the limit because overLimit tests
    // for strictly greater.
    const QString name36(36, QChar(0x5C9B));
    editor.setText(name36);
    EXPECT_FALSE(editor.overLimit());
    ASSERT_TRUE(editor.canSave());
    editor.save();
    // save closes the sheet only on success. A failure leaves it open with errorText, which is
    // printed here.
    ASSERT_TRUE(spinUntil([&] { return !editor.visible(); })) << editor.errorText().toStdString();
    ASSERT_TRUE(spinUntil([&] { return screen->groupName() == name36; })) << "the list entry follows";

    // A name the service refuses with 400 is marked as rejected and the sheet stays.
    screen->editGroupName();
    editor.setText(u"kiwa-blocked-word"_s);
    editor.save();
    // runSave clears saving and sets rejected in the same step, so both are settled once saving is
    // false.
    ASSERT_TRUE(spinUntil([&] { return !editor.saving(); }));
    EXPECT_TRUE(editor.rejected());
    EXPECT_TRUE(editor.visible());
    EXPECT_TRUE(editor.errorText().isEmpty());
}

TEST_F(ManageE2E, OnlyTheAnswerToTheLatestTypedNameCounts) {
    auto world = signIn();
    auto screen =
        world->manage->makeScreen(junoIsland(world->token)[u"group"_s][u"conversationId"_s].toString(), true);
    NameEditor& editor = *screen->editor();
    // editAiName opens the same NameEditor the screen returned above.
    screen->editAiName();

    // Nothing is asked before the delay; then a refused name is marked.
    editor.setText(u"kiwa-blocked-word"_s);
    // 399 ms is one short of NAME_CHECK_DELAY_MS, so the check must not have started yet.
    advance(399);
    ASSERT_TRUE(spinUntil([] { return true; }, 200));
    EXPECT_FALSE(editor.rejected());
    // The last millisecond fires the delayed check.
    advance(1);
    ASSERT_TRUE(spinUntil([&] { return editor.rejected(); }));

    // The check of an older text ("Inky", fine) answers late, after the newer text was refused: the
    // late answer is dropped and the newer verdict stays.
    ASSERT_EQ(service
                  .call("POST", u"/__test/fail"_s,
                        {{u"path"_s, u"/api/user/check-nickname"_s}, {u"count"_s, 1}, {u"delayMs"_s, 1500}})
                  .status,
              200);
    editor.setText(u"Inky"_s);
    // The check for Inky starts and is held back by the service. The next setText bumps the
    // generation, so its answer is dropped when it lands.
    advance(400);
    // setText also clears rejected, so the wait below sees the new check's verdict, not the old
    // one.
    editor.setText(u"kiwa-blocked-word!"_s);
    advance(400);
    ASSERT_TRUE(spinUntil([&] { return editor.rejected(); }));
    // Waiting 4000 ms outlasts the 1500 ms hold on the Inky answer, so the dropped answer has
    // surely arrived.
    EXPECT_FALSE(spinUntil([&] { return !editor.rejected(); }, 4000)) << "the late answer for Inky counted";
}

TEST_F(ManageE2E, ClearingEmptiesTheChatAtOnceAndLaterMessagesStillArrive) {
    auto world = signIn();
    const QString group = junoIsland(world->token)[u"group"_s][u"conversationId"_s].toString();
    messaging::ChatSession chat(world->messaging->chat().services());
    chat.open(group);
    ASSERT_TRUE(spinUntil([&] { return chat.phase() == u"ready"_s && !chat.messages().isEmpty(); }));

    auto screen = world->manage->makeScreen(group, true);
    QStringList notices;
    // Collects the context's notices to check that the clear gives a single confirmation.
    QObject::connect(world->manage.get(), &ManageContext::notice, [&](const QString& t) { notices << t; });
    screen->clearHistory();
    // clearing() stays true while the clear is in flight.
    ASSERT_TRUE(spinUntil([&] { return !screen->clearing(); }));
    EXPECT_EQ(notices, QStringList{u"Cleared"_s});
    EXPECT_TRUE(chat.messages().isEmpty()) << "the open chat empties at once";

    const QString juno = userOf(JUNO);
    // A message posted as Juno after the clear must still reach Mika's chat.
    ASSERT_EQ(service
                  .call("POST", u"/__test/post-message"_s,
                        {{u"conversationId"_s, group}, {u"as"_s, juno}, {u"text"_s, u"after the clear"_s}})
                  .status,
              200);
    chat.reload();
    // Exactly one message is expected: the new one, with none of the cleared history back after
    // the reload.
    ASSERT_TRUE(spinUntil([&] { return chat.messages().size() == 1; }));
    EXPECT_EQ(chat.messages().first().displayPayload->value(u"text"_s).toString(), u"after the clear"_s);
    // Juno's history is untouched.
    const QString junoToken = service.signIn(JUNO);
    // Juno still sees more than the single new message.
    EXPECT_GT(service.call("GET", u"/api/im/conversations/%1/messages?limit=50"_s.arg(group), {}, junoToken)
                  .data()[u"items"_s]
                  .toArray()
                  .size(),
              1);
}

TEST_F(ManageE2E, TheReportRowsNeedTheGuardSettingAndAPartner) {
    // Each case lists the guard switch, whether the island has no partner, and whether the report
    // rows should show.
    struct Case {
        bool guard;
        bool solo;
        bool rows;
    };
    for (const Case& c : {Case{false, false, false}, Case{true, true, false}, Case{true, false, true}}) {
        SCOPED_TRACE(::testing::Message() << "guard " << c.guard << ", solo " << c.solo);
        // The solo group is made through the service before the client signs in, so the client's
        // first list refresh already includes it.
        const QString mika = service.signIn(MIKA);
        QString group = junoIsland(mika)[u"group"_s][u"conversationId"_s].toString();
        // A pairing made with only Mika's own nickname gives a group that the screen should call
        // solo.
        if (c.solo)
            group = service.call("POST", u"/api/pairings"_s, {{u"selfNickname"_s, u"Mika"_s}}, mika)
                        .data()[u"conversationId"_s]
                        .toString();
        // Each case gets a fresh client, with the guard switch set for that case.
        auto world = signIn({{u"islandGuardConfig"_s, QJsonObject{{u"enabled"_s, c.guard}}}});
        auto screen = world->manage->makeScreen(group, true);
        // The rows are read only after the screen knows the group.
        ASSERT_TRUE(spinUntil([&] { return screen->known(); }));
        EXPECT_EQ(screen->guardRowsVisible(), c.rows);
        EXPECT_EQ(screen->solo(), c.solo);
    }
}

TEST_F(ManageE2E, DeletingTheFriendKeepsTheIslandAsAnArchiveOnlyWhenAsked) {
    // The friend-relation switch is on, so the screens offer deleting the friend.
    auto world = signIn({{u"friendRelationV2"_s, QJsonObject{{u"enabled"_s, true}}}});
    messaging::ConversationsStore& list = world->messaging->conversations();
    struct Case {
        QString partner, phone;
        bool keep;
    };
    // Rin is deleted without keeping the island and Juno with keeping it. Only the kept one goes
    // on to the archive part.
    for (const Case& c : {Case{u"Rin"_s, u"13800138002"_s, false}, Case{u"Juno"_s, JUNO, true}}) {
        SCOPED_TRACE(c.keep ? "keep on" : "keep off");
        const QJsonObject island = islandWith(world->token, c.partner);
        const QString spaceNo = island[u"spaceNo"_s].toString();
        ASSERT_FALSE(spaceNo.isEmpty());
        auto screen = world->manage->makeScreen(island[u"group"_s][u"conversationId"_s].toString(), true);
        ASSERT_TRUE(spinUntil([&] { return screen->known(); }));
        ASSERT_TRUE(screen->deleteFriendMode());

        // Opening the group's chat route first lets the test see deleteFriend send the router
        // home.
        world->router.navigate({u"/chat/group/[conversationId]"_s,
                                {{u"conversationId"_s, island[u"group"_s][u"conversationId"_s].toString()}}});
        screen->deleteFriend(c.keep);
        ASSERT_TRUE(spinUntil([&] { return world->router.currentPathname() == u"/"_s; }));
        ASSERT_TRUE(spinUntil([&] { return !listed(list, spaceNo, false); }));
        // The archived list holds the island only when it was kept.
        EXPECT_TRUE(spinUntil([&] { return listed(list, spaceNo, true) == c.keep; }));
        EXPECT_FALSE(hasSpace(service.signIn(c.phone), spaceNo)) << "the friend loses the island either way";
        if (!c.keep)
            continue;

        // The archive: newest page, search, the messages around a result, back to the newest.
        auto archive = world->manage->makeArchive(spaceNo);
        ASSERT_TRUE(spinUntil([&] { return !archive->loading(); }));
        ASSERT_FALSE(archive->failed());
        ArchiveMessageModel& rows = *archive->messages();
        // The first page holds ARCHIVE_PAGE_SIZE rows, with more messages left behind it.
        ASSERT_EQ(rows.count(), 30);
        EXPECT_TRUE(archive->hasMore());
        // The newest message is drawn last, and older pages go above it.
        const double newest = rows.messages().last().conversationSeq;
        EXPECT_LT(rows.messages().first().conversationSeq, newest) << "oldest first on screen";
        archive->loadOlder();
        // loadOlder adds rows while the newest message stays last.
        ASSERT_TRUE(spinUntil([&] { return rows.count() > 30; }));
        EXPECT_EQ(rows.messages().last().conversationSeq, newest);

        archive->startSearch();
        // The search text is stored trimmed, and a search with no hits still counts as searched.
        archive->search(u"  zzz-nothing  "_s);
        ASSERT_TRUE(spinUntil([&] { return archive->searched(); }));
        EXPECT_TRUE(archive->searchResults().isEmpty());
        EXPECT_EQ(archive->searchText(), u"zzz-nothing"_s);
        QString word; // a word of a text message (system lines are not searched)
        // The loop keeps overwriting, so word ends up as the first word of the last text message
        // in the loaded rows.
        for (const core::ImMessage& m : rows.messages())
            if (m.messageType == u"TEXT"_s && m.displayPayload)
                word = m.displayPayload->value(u"text"_s).toString().section(u' ', 0, 0);
        ASSERT_FALSE(word.isEmpty());
        archive->search(word);
        ASSERT_TRUE(spinUntil([&] { return archive->searched() && !archive->searchResults().isEmpty(); }))
            << word.toStdString();
        // The seq of the first hit anchors the view around that message.
        const double found = archive->searchResults().first().toMap()[u"seq"_s].toDouble();
        archive->openResult(found);
        ASSERT_TRUE(spinUntil([&] { return archive->mode() == ArchiveSession::Mode::Anchor; }));
        // 31 equals 2 × ARCHIVE_AROUND_LIMIT + 1.
        EXPECT_LE(rows.count(), 31);
        EXPECT_FALSE(archive->hasMore()) << "no paging around a result";
        // Leaving the anchor view returns to browsing, ending on the same newest message.
        archive->backToLatest();
        ASSERT_TRUE(spinUntil(
            [&] { return archive->mode() == ArchiveSession::Mode::Browse && !archive->loading(); }));
        EXPECT_EQ(rows.messages().last().conversationSeq, newest);

        // Removing the archive also drops it from the client's archived list.
        archive->remove();
        ASSERT_TRUE(spinUntil([&] { return !archive->removing(); }));
        ASSERT_TRUE(spinUntil([&] { return !listed(list, spaceNo, true); }));
    }
}

TEST_F(ManageE2E, ABlockWhoseReportFailsStillLeavesAndTheReportArrivesLaterExactlyOnce) {
    auto world = signIn({{u"islandGuardConfig"_s, QJsonObject{{u"enabled"_s, true}}}});
    const QJsonObject island = junoIsland(world->token);
    auto screen = world->manage->makeScreen(island[u"group"_s][u"conversationId"_s].toString(), true);
    ASSERT_TRUE(spinUntil([&] { return screen->guardRowsVisible(); }));
    // Only the next feedback submit fails, with HTTP 500.
    ASSERT_EQ(service
                  .call("POST", u"/__test/fail"_s,
                        {{u"path"_s, u"/api/feedback/submit"_s}, {u"httpStatus"_s, 500}, {u"count"_s, 1}})
                  .status,
              200);
    // Lists the feedback threads the service holds for Mika.
    const auto threads = [&] {
        return service.call("GET", u"/api/feedback/threads"_s, {}, world->token).data()[u"items"_s].toArray();
    };

    // The block goes ahead with the leave and hands its report to the manage context's
    // PendingReports.
    screen->block();
    ASSERT_TRUE(spinUntil([&] { return world->router.currentPathname() == u"/"_s; }));
    // After the first send fails, the report stays queued and a retry is armed at
    // REPORT_RETRY_FIRST_MS.
    ASSERT_TRUE(spinUntil([&] { return !world->manage->reports().sending(); }));
    EXPECT_TRUE(junoIsland(world->token).isEmpty()) << "the leave went ahead";
    EXPECT_EQ(world->manage->reports().waiting().size(), 1) << "the report is kept";
    EXPECT_TRUE(threads().isEmpty());

    // Moving the clock by exactly the first retry delay fires the retry, which now succeeds.
    advance(REPORT_RETRY_FIRST_MS);
    ASSERT_TRUE(spinUntil([&] { return world->manage->reports().waiting().isEmpty(); }));
    // The clock moves well past any later retry, and a manual flush follows. With the queue empty
    // nothing is sent again, so a single thread proves the report arrived exactly once.
    advance(REPORT_RETRY_MAX_MS * 2);
    world->manage->reports().flush();
    ASSERT_TRUE(spinUntil([&] { return !world->manage->reports().sending(); }));
    const QJsonArray sent = threads();
    ASSERT_EQ(sent.size(), 1);
    // The content is buildReportContent's text with BLOCK as the kind word, ending in the
    // partner's display name.
    EXPECT_TRUE(sent.first()[u"content"_s].toString().startsWith(u"[BLOCK] island member\nspaceNo: "_s));
    EXPECT_TRUE(sent.first()[u"content"_s].toString().endsWith(u" (Juno)"_s));
}

TEST_F(ManageE2E, AReportLeftByOneRunIsSentByTheNextStartOfThatUser) {
    auto world = signIn();
    ASSERT_EQ(service
                  .call("POST", u"/__test/fail"_s,
                        {{u"path"_s, u"/api/feedback/submit"_s}, {u"httpStatus"_s, 500}, {u"count"_s, 1}})
                  .status,
              200);
    core::KvStore& storage = world->storage;
    // Sends each report as feedback through the signed-in session's HTTP client.
    const auto send = [&world](QString content, QString category) {
        return core::callFeedbackSubmit(world->session->http(), std::move(content), std::move(category));
    };
    {
        // The first queue's only send fails, so the report stays stored under Mika's key in
        // world->storage.
        PendingReports first({&storage, &clock, send});
        first.followUser(world->user);
        first.submit(u"[BLOCK] island member\nspaceNo: -\nconversationId: c\nmember: - (-)"_s,
                     u"complaint"_s);
        ASSERT_TRUE(spinUntil([&] { return !first.sending(); }));
        ASSERT_EQ(first.waiting().size(), 1);
    } // the app quits before its retry
    // A new queue over the same storage loads the kept report on followUser and sends it.
    PendingReports next({&storage, &clock, send});
    next.followUser(world->user);
    ASSERT_TRUE(spinUntil([&] { return next.waiting().isEmpty() && !next.sending(); }));
    EXPECT_EQ(
        service.call("GET", u"/api/feedback/threads"_s, {}, world->token).data()[u"items"_s].toArray().size(),
        1);
    // persist removed the key once the queue emptied, so a third queue loads nothing.
    PendingReports third({&storage, &clock, send});
    third.followUser(world->user);
    EXPECT_TRUE(third.waiting().isEmpty()) << "an accepted report is not kept";
}

} // namespace
