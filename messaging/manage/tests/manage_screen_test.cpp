// The settings screens and the archive drawn offscreen over a real kiwa-service (Mika's island with
// Juno) and driven as a person does: a name edited from its row and saved with Enter; the friend deleted
// through the dialog's own button with "keep" on, after which the island is an archived card whose
// archive opens, pages and searches; the private chat's settings lead to its search. Screenshots land in
// <build>/screenshots/manage-*.png.

#include "client_world.h"
#include "core/profile/launch_store.h"
#include "core/session/client_session.h"
#include "local_service.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/messaging_module.h"
#include "routes.h"
#include "screen_world.h"

#include <QJsonArray>
#include <QQuickItem>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::testing::ScreenWorld;
using kiwa::testing::spinUntil;

namespace {

// Screens are loaded straight from their resource URLs by show(), not through the router.
const QString GROUP_SCREEN = u"qrc:/qt/qml/Kiwa/Manage/GroupManageScreen.qml"_s;
const QString DM_SCREEN = u"qrc:/qt/qml/Kiwa/Manage/DmManageScreen.qml"_s;
const QString ARCHIVE_SCREEN = u"qrc:/qt/qml/Kiwa/Manage/ArchiveScreen.qml"_s;
const QString SIGNED_IN = u"13800138000"_s;

class ManageScreenTest : public ::testing::Test {
protected:
    // The launch settings are posted for this user before the ScreenWorld is built; the wait on
    // friendRelationV2Enabled below then makes sure the client has actually received them.
    void SetUp() override {
        ASSERT_TRUE(service.start()) << service.output().toStdString();
        const QString token = service.signIn(SIGNED_IN);
        const QString user =
            service.call("GET", u"/api/me/profile"_s, {}, token).data()[u"userNo"_s].toString();
        const QJsonObject on{{u"enabled"_s, true}};
        ASSERT_EQ(service
                      .call("POST", u"/__test/launch-settings"_s,
                            {{u"userNo"_s, user},
                             {u"settings"_s,
                              QJsonObject{{u"friendRelationV2"_s, on}, {u"islandGuardConfig"_s, on}}}})
                      .status,
                  200);
        world = std::make_unique<ScreenWorld>(service, SIGNED_IN, clock);
        ASSERT_TRUE(world->ok()) << world->error.toStdString();
        // As the application's router: a route has a screen when the route table names one.
        world->router().setScreenCheck([](const QString& pattern) {
            const auto screen = frame::navigation::routeScreen(pattern);
            return screen && !screen->url.isEmpty();
        });
        ASSERT_TRUE(spinUntil([&] { return world->client.session->launch().friendRelationV2Enabled(); }));
        QCoro::waitFor(world->list().refresh());
        // Looks through every space for the partner with the searched nickname and keeps its space
        // number, group chat id and direct chat id; if none matches, group stays empty and setup
        // fails.
        for (const QJsonValue& card :
             service.call("GET", u"/api/spaces?avatarScope=global"_s, {}, world->token).data().toArray())
            for (const QJsonValue& p : card[u"partners"_s].toArray())
                if (p[u"nickname"_s].toString() == u"Juno"_s) {
                    spaceNo = card[u"spaceNo"_s].toString();
                    group = card[u"group"_s][u"conversationId"_s].toString();
                    dm = card[u"directAi"_s][u"conversationId"_s].toString();
                }
        ASSERT_FALSE(group.isEmpty());
    }
    void TearDown() override {
        // world is null when setup stopped before it was built.
        if (world)
            world->clear();
    }

    bool show(const QString& url, const QVariantMap& params) {
        if (!world->show(url))
            return false;
        // The route parameters are set after the screen has loaded, so the screen has to react
        // when routeParams changes.
        world->view.rootObject()->setProperty("routeParams", params);
        return true;
    }
    // Scrolls the screen with the mouse wheel until the item is inside the window.
    bool scrollTo(const QString& name) {
        // Up to 20 wheel turns 50 ms apart; the item counts as in view when its centre is more
        // than 60 px below the top and more than 20 px above the bottom.
        for (int turn = 0; turn < 20; ++turn) {
            QQuickItem* item = world->item(name);
            // A missing item ends the search at once.
            if (!item)
                return false;
            const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            if (centre.y() > 60 && centre.y() < world->view.height() - 20)
                return true;
            const QPoint at(world->view.width() / 2, world->view.height() / 2);
            // A centre below the top band is too low, so a -240 turn moves the content up;
            // otherwise +240 moves it down.
            QWheelEvent wheel(at, world->view.mapToGlobal(at), QPoint(),
                              QPoint(0, centre.y() > 60 ? -240 : 240), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(&world->view, &wheel);
            QTest::qWait(50);
        }
        return false;
    }
    bool visible(const QString& name) {
        QQuickItem* item = world->item(name);
        return item && item->isVisible();
    }
    // A null item gives an empty string, so lookups that find nothing fail an expectation instead
    // of crashing.
    QString text(QQuickItem* item) const { return item ? item->property("text").toString() : QString(); }

    LocalService service;
    // A virtual clock that starts at the current real time.
    core::VirtualClock clock{QDateTime::currentMSecsSinceEpoch()};
    std::unique_ptr<ScreenWorld> world;
    QString spaceNo, group, dm;
};

TEST_F(ManageScreenTest, GroupSettingsRenameDeleteTheFriendKeepingTheIslandAndReadItsArchive) {
    ASSERT_TRUE(show(GROUP_SCREEN, {{u"conversationId"_s, group}}));
    // On an island with friend relations enabled, the settings show delete-friend and guard-report
    // rows and hide leave and gifts.
    ASSERT_TRUE(spinUntil([&] { return visible(u"rowDeleteFriend"_s) && visible(u"rowGuardReport"_s); }));
    EXPECT_FALSE(visible(u"rowLeave"_s));
    EXPECT_FALSE(visible(u"rowGifts"_s)) << "no gifts screen yet: no dead entry";
    ASSERT_TRUE(spinUntil([&] { return world->item(u"agentCell"_s) != nullptr; }));
    EXPECT_TRUE(world->screenshots(u"manage-group"_s));

    // Rename from the row: the sheet opens on the current name; typing and Enter save it.
    ASSERT_TRUE(world->click(world->item(u"rowGroupName"_s)));
    ASSERT_TRUE(spinUntil([&] { return visible(u"fieldEditSheet"_s); }));
    QQuickItem* save = world->item(u"editSave"_s);
    EXPECT_FALSE(save->property("enabled").toBool()) << "unchanged";
    // End puts the caret after the current name, so the typed text is appended, and the changed
    // text enables Save.
    world->press(Qt::Key_End);
    world->type(u" Reef"_s);
    ASSERT_TRUE(save->property("enabled").toBool());
    world->press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return !visible(u"fieldEditSheet"_s); }));
    // The row shows the saved name once the sheet has closed.
    QQuickItem* nameRow = world->item(u"rowGroupName"_s);
    ASSERT_TRUE(spinUntil(
        [&] { return text(kiwa::testing::findItem(nameRow, u"rowValue"_s)).endsWith(u" Reef"_s); }));

    // Delete the friend: the dialog's switch changes its hint; its own button confirms with keep on.
    ASSERT_TRUE(scrollTo(u"rowDeleteFriend"_s));
    ASSERT_TRUE(world->click(world->item(u"rowDeleteFriend"_s)));
    ASSERT_TRUE(spinUntil([&] { return visible(u"deleteFriendDialog"_s); }));
    // Turning the switch twice brings the hint back to its first text, so the confirm button is
    // pressed with the switch in its starting state.
    const QString keepHint = text(world->item(u"keepHint"_s));
    ASSERT_TRUE(world->click(world->item(u"keepSwitch"_s)));
    EXPECT_NE(text(world->item(u"keepHint"_s)), keepHint);
    EXPECT_TRUE(world->screenshots(u"manage-delete-friend"_s));
    ASSERT_TRUE(world->click(world->item(u"keepSwitch"_s)));
    EXPECT_EQ(text(world->item(u"keepHint"_s)), keepHint);
    ASSERT_TRUE(world->click(world->item(u"deleteFriendConfirm"_s)));
    // Confirming leads back to "/", and the conversation list then counts one archived island.
    ASSERT_TRUE(spinUntil([&] { return world->router().currentPathname() == u"/"_s; }));
    ASSERT_TRUE(spinUntil([&] { return world->list().archivedCount() == 1; }));

    // The archived card on the conversation list opens the archive.
    ASSERT_TRUE(world->show(u"qrc:/qt/qml/Kiwa/Messaging/MessagesTab.qml"_s));
    // An archived card is found by its object name, "archived_" followed by the space number.
    ASSERT_TRUE(spinUntil([&] { return visible(u"archived_"_s + spaceNo); }));
    ASSERT_TRUE(world->click(world->item(u"archived_"_s + spaceNo)));
    // Clicking only changes the route, so the archive screen is loaded by hand below with the same
    // space number.
    EXPECT_EQ(world->router().currentPathname(), u"/archive/"_s + spaceNo);

    ASSERT_TRUE(show(ARCHIVE_SCREEN, {{u"spaceNo"_s, spaceNo}}));
    QQuickItem* messages = world->item(u"archiveList"_s);
    ASSERT_TRUE(spinUntil([&] { return messages->property("count").toInt() > 0; }));
    EXPECT_TRUE(visible(u"readonlyBar"_s));
    EXPECT_TRUE(world->screenshots(u"manage-archive"_s));

    ASSERT_TRUE(world->click(world->item(u"archiveMenuButton"_s)));
    ASSERT_TRUE(spinUntil([&] { return visible(u"menuSearch"_s); }));
    ASSERT_TRUE(world->click(world->item(u"menuSearch"_s)));
    ASSERT_TRUE(spinUntil([&] { return visible(u"archiveSearchField"_s); }));
    world->type(u"train"_s);
    world->press(Qt::Key_Return);
    QQuickItem* results = world->item(u"archiveResults"_s);
    // The search may find nothing, so either a result count or the empty state ends the wait; the
    // jump and back-to-latest steps run only when there are results.
    ASSERT_TRUE(spinUntil(
        [&] { return results->property("count").toInt() > 0 || visible(u"archiveSearchEmpty"_s); }));
    EXPECT_TRUE(world->screenshots(u"manage-archive-search"_s));
    if (results->property("count").toInt() > 0) {
        ASSERT_TRUE(spinUntil([&] { return world->item(u"archiveResult"_s) != nullptr; }));
        ASSERT_TRUE(world->click(world->item(u"archiveResult"_s)));
        // Opening a result jumps away from the newest messages and shows the back-to-latest
        // button; clicking it hides the button again.
        ASSERT_TRUE(spinUntil([&] { return visible(u"backToLatest"_s); }));
        ASSERT_TRUE(world->click(world->item(u"backToLatest"_s)));
        ASSERT_TRUE(spinUntil([&] { return !visible(u"backToLatest"_s); }));
    }
}

TEST_F(ManageScreenTest, PrivateChatSettingsShowTheUserAndTheOctopusAndLeadToItsSearch) {
    ASSERT_FALSE(dm.isEmpty());
    ASSERT_TRUE(show(DM_SCREEN, {{u"conversationId"_s, dm}}));
    ASSERT_TRUE(spinUntil(
        [&] { return world->item(u"agentCell"_s) != nullptr && world->item(u"memberCell"_s) != nullptr; }));
    // Exactly one member cell, besides the agent cell.
    EXPECT_EQ(kiwa::testing::findItems(world->view.rootObject(), u"memberCell"_s).size(), 1)
        << "the user only";
    EXPECT_TRUE(world->screenshots(u"manage-dm"_s));
    ASSERT_TRUE(world->click(world->item(u"rowSearchHistory"_s)));
    // The search row routes to the chat search for this same conversation.
    EXPECT_EQ(world->router().currentPathname(), u"/chat-search/"_s + dm);
}

} // namespace
