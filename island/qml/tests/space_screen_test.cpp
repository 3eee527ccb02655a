// The island tab drawn offscreen over a real kiwa-service (the demo world): the chips and the selected
// island's card and rows, switching islands, the chat routes of the rows, the error body with Retry and
// the empty state. Screenshots land in <build>/screenshots/island-*.png.

#include "client_world.h"
#include "island/island_module.h"
#include "island/space_screen_model.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/messaging_module.h"
#include "screen_world.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

// Drives the island tab's QML screen offscreen against a locally started service and checks what
// the screen and its SpaceScreenModel show. SpaceStores builds the client world plus the interface
// parts and keeps pointers to the conversations store and the space screen model. SpaceWorld wraps
// SpaceStores in a screen world and clears the view's source before its stores are destroyed. Each
// test signs in first, which creates the world, then shows SCREEN and waits for the model's body
// state. It then reads items by object name, clicks them, and watches router pushes and recorded
// analytics events.
const QString SCREEN = u"qrc:/qt/qml/Kiwa/Island/SpaceScreen.qml"_s;

// The client as the application composes it, with the texts, theme and toasts the island tab reads.
struct SpaceStores : kiwa::testing::InterfaceParts, kiwa::testing::ClientWorld {
    // InterfaceParts is the first base, so it is constructed before ClientWorld receives its
    // translate() lookup. Both fields are initialised after both bases, so the modules they point
    // into already exist.
    explicit SpaceStores(kiwa::testing::LocalService& service)
        : ClientWorld(service, translate())
        , list(&messaging->conversations())
        , spaceModel(&island->spaceScreen()) {}

    // Exposes both bases' objects to the engine so the screen can reach texts, theme, toasts and
    // the client's modules.
    void publish(QQmlEngine& engine) {
        InterfaceParts::provideTo(engine);
        ClientWorld::provideTo(engine);
    }

    // Non-owning pointers into the client world; they stay valid only as long as the world does.
    messaging::ConversationsStore* list;
    island::SpaceScreenModel* spaceModel;
};

struct SpaceWorld : kiwa::testing::ScreenWorldOf<SpaceStores> {
    using ScreenWorldOf::ScreenWorldOf;
    // The screen goes before the model it reads.
    ~SpaceWorld() { view.setSource(QUrl()); }
};

class SpaceScreenTest : public ::testing::Test {
protected:
    // Every test needs the service running; on failure the service's output explains why it did
    // not start.
    void SetUp() override { ASSERT_TRUE(service.ok()) << service.output().toStdString(); }

    // Signs `phone` in through the client, as a person does.
    void signIn(const QString& phone) {
        // Each call builds a fresh world, so a test must sign in before it calls showScreen or
        // touches world.
        world = std::make_unique<SpaceWorld>(service);
        ASSERT_TRUE(world->signIn(phone)) << world->error.toStdString();
    }

    void showScreen(island::SpaceScreenModel::BodyState bodyState) {
        ASSERT_TRUE(world->show(SCREEN));
        // Loading is asynchronous, so the test waits on the model rather than the view; on timeout
        // the message prints the state as its integer value.
        ASSERT_TRUE(spinUntil([&] { return world->spaceModel->bodyState() == bodyState; }))
            << int(world->spaceModel->bodyState());
        // Gives the scene 50 ms to process pending events before item properties are read or
        // screenshots are taken.
        QTest::qWait(50);
    }

    QString text(const QString& name) {
        QQuickItem* at = world->item(name);
        // A missing item yields "<missing>", so the comparison fails with a readable value instead
        // of dereferencing null.
        return at ? at->property("text").toString() : u"<missing>"_s;
    }

    QString rowTitle(const QString& row) {
        QQuickItem* at = world->item(row);
        // The title is a descendant named spaceRowTitle inside the named row, not the row's own
        // text.
        at = at ? kiwa::testing::findItem(at, u"spaceRowTitle"_s) : nullptr;
        return at ? at->property("text").toString() : u"<missing>"_s;
    }

    ServiceFixture service;
    std::unique_ptr<SpaceWorld> world;
};

} // namespace

TEST_F(SpaceScreenTest, ChipsSelectAnIslandAndItsRowsOpenTheChats) {
    signIn(u"13800138000"_s);
    showScreen(island::SpaceScreenModel::BodyState::Islands);
    const QList<messaging::ConversationGroup>& groups = world->list->groups();
    // The demo account used here has three islands, and later steps index them as 0, 1 and 2.
    ASSERT_EQ(groups.size(), 3);

    // One chip per island after the add-friends chip, the first selected.
    for (int i = 0; i < groups.size(); ++i) {
        // Chips are named by space number; the model trims display names, so the label is compared
        // trimmed.
        QQuickItem* chip = world->item(u"chip_"_s + groups[i].spaceNo);
        ASSERT_NE(chip, nullptr) << i;
        EXPECT_EQ(chip->property("label").toString(), groups[i].displayName.trimmed());
        EXPECT_EQ(chip->property("selected").toBool(), i == 0);
    }
    EXPECT_TRUE(world->item(u"addFriendsChip"_s)->isVisible());
    EXPECT_TRUE(text(u"friendGuideLine"_s).contains(u"50"_s));
    EXPECT_EQ(text(u"homeTitle"_s), groups[0].displayName);
    EXPECT_EQ(text(u"balanceText"_s), u"—"_s);
    EXPECT_EQ(rowTitle(u"spaceGroupRow"_s), groups[0].displayName);
    // The private-chat row is shown exactly when the selected island has a direct agent chat.
    EXPECT_EQ(world->item(u"spaceDmRow"_s)->isVisible(), groups[0].directAi.has_value());
    ASSERT_TRUE(world->screenshots(u"island"_s));

    // Another chip: that island's card and rows, reported as a switch.
    const int other = 2;
    // Clicking the chip at index 2 goes through selectIsland, which records the switch event
    // checked below.
    ASSERT_TRUE(world->click(world->item(u"chip_"_s + groups[other].spaceNo)));
    EXPECT_TRUE(world->item(u"chip_"_s + groups[other].spaceNo)->property("selected").toBool());
    EXPECT_FALSE(world->item(u"chip_"_s + groups[0].spaceNo)->property("selected").toBool());
    EXPECT_EQ(text(u"homeTitle"_s), groups[other].displayName);
    // Members whose participant type is not SYSTEM are counted, as the model does; for example,
    // two users, one agent and one system member give "3 islanders".
    int islanders = 0;
    for (const auto& m : groups[other].members)
        islanders += m.participantType != u"SYSTEM"_s ? 1 : 0;
    EXPECT_EQ(text(u"homeMembers"_s), QString::number(islanders) + u" islanders"_s);
    const auto switched = world->named(core::AnalyticsEvent::SPACE_ISLAND_SWITCH);
    // Exactly one switch event, because the initial selection made by rebuild records none.
    ASSERT_EQ(switched.size(), 1);
    EXPECT_EQ(switched[0].props[u"space_no"_s].toString(), groups[other].spaceNo);
    EXPECT_EQ(switched[0].props[u"index"_s].toInt(), other);

    // Its group row opens its group chat, read first.
    QSignalSpy routes(&world->router, &frame::navigation::Router::entryPushed);
    // Each push carries one map argument holding the route pattern and its params.
    const auto route = [&routes](int i) { return routes.at(i).at(0).toMap(); };
    const QString groupId = groups[other].conversationId;
    ASSERT_TRUE(world->click(world->item(u"spaceGroupRow"_s)));
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(route(0).value(u"pattern"_s).toString(), u"/chat/group/[conversationId]"_s);
    EXPECT_EQ(route(0).value(u"params"_s).toMap().value(u"conversationId"_s).toString(), groupId);
    EXPECT_FALSE(kiwa::testing::findItem(world->item(u"spaceGroupRow"_s), u"spaceRowUnread"_s)->isVisible());
    const auto entered = world->named(core::AnalyticsEvent::CHAT_CONVERSATION_ENTER);
    ASSERT_EQ(entered.size(), 1);
    EXPECT_EQ(entered[0].props[u"source"_s].toString(), u"space"_s);

    // The island with a private chat: its second row opens it.
    int dmIsland = -1;
    // Stops at the first island with a direct chat; for the others the assignment resets the index
    // to -1, so the loop keeps searching.
    for (int i = 0; i < groups.size() && dmIsland < 0; ++i)
        dmIsland = groups[i].directAi ? i : -1;
    ASSERT_GE(dmIsland, 0);
    ASSERT_TRUE(world->click(world->item(u"chip_"_s + groups[dmIsland].spaceNo)));
    ASSERT_TRUE(world->click(world->item(u"spaceDmRow"_s)));
    ASSERT_EQ(routes.size(), 2);
    EXPECT_EQ(route(1).value(u"pattern"_s).toString(), u"/chat/dm/[conversationId]"_s);
    EXPECT_EQ(route(1).value(u"params"_s).toMap().value(u"conversationId"_s).toString(),
              groups[dmIsland].directAi->conversationId);

    // The agent's button asks for its costume editor and does not open the home editor under it.
    ASSERT_TRUE(world->click(world->item(u"octopusButton"_s)));
    // A third push and no fourth one, so clicking the agent's button did not also push the home
    // editor.
    ASSERT_EQ(routes.size(), 3);
    EXPECT_EQ(route(2).value(u"pattern"_s).toString(), u"/costume"_s);
    EXPECT_EQ(route(2).value(u"params"_s).toMap().value(u"spaceNo"_s).toString(), groups[dmIsland].spaceNo);
    EXPECT_EQ(route(2).value(u"params"_s).toMap().value(u"target"_s).toString(), u"ai"_s);
}

TEST_F(SpaceScreenTest, FailedLoadShowsRetry) {
    // Every island list fails from the sign-in on (the screen also refreshes when its window becomes
    // active, at a moment the test does not choose).
    ASSERT_TRUE(kiwa::testing::failCalls(service, u"/api/spaces"_s, 10000));
    signIn(u"13800138000"_s);
    showScreen(island::SpaceScreenModel::BodyState::Error);
    EXPECT_TRUE(world->item(u"islandErrorBody"_s)->isVisible());
    EXPECT_FALSE(world->item(u"islandSpinner"_s)->isVisible());
    EXPECT_FALSE(world->item(u"islandChips"_s)->isVisible());
    ASSERT_TRUE(world->screenshots(u"island-error"_s));
    EXPECT_TRUE(world->item(u"islandErrorBody"_s)->isVisible()) << "a refresh on activation keeps the error";

    // Failures are cleared only now, so the Retry below reloads successfully while the earlier
    // activation refreshes all failed.
    ASSERT_TRUE(kiwa::testing::clearFailures(service));
    // Retry restarts the store's load; the body state should move from Error to Islands.
    ASSERT_TRUE(world->click(world->item(u"islandRetryButton"_s)));
    ASSERT_TRUE(spinUntil(
        [&] { return world->spaceModel->bodyState() == island::SpaceScreenModel::BodyState::Islands; }));
    QTest::qWait(50);
    EXPECT_FALSE(world->item(u"islandErrorBody"_s)->isVisible());
    EXPECT_TRUE(world->item(u"islandChips"_s)->isVisible());
    EXPECT_EQ(world->spaceModel->islands().size(), 3);
}

TEST_F(SpaceScreenTest, NoIslandShowsTheEmptyState) {
    const QString juno = u"13800138001"_s; // one island
    // Signs in directly against the service to get a token and the user number, then archives that
    // user's islands before the client signs in.
    const QString token = service.signIn(juno);
    ASSERT_TRUE(kiwa::testing::archiveIslands(service, token, service.userNo()));
    signIn(juno);
    // The store finishes loading with no island, so the model reports Empty rather than Error or
    // Loading.
    showScreen(island::SpaceScreenModel::BodyState::Empty);
    EXPECT_TRUE(world->item(u"islandEmptyState"_s)->isVisible());
    EXPECT_FALSE(world->item(u"islandChips"_s)->isVisible());
    ASSERT_TRUE(world->screenshots(u"island-empty"_s));
    const auto shown = world->named(core::AnalyticsEvent::FRIEND_GUIDE_SHOW);
    // The guide impression is tracked once, with the empty state as its source.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].props[u"source"_s].toString(), u"space_empty"_s);

    QSignalSpy routes(&world->router, &frame::navigation::Router::entryPushed);
    // The add-friend button routes to /add-friends and records a click with the same source as the
    // impression.
    ASSERT_TRUE(world->click(world->item(u"addFriendButton"_s)));
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(routes.at(0).at(0).toMap().value(u"pattern"_s).toString(), u"/add-friends"_s);
    const auto clicked = world->named(core::AnalyticsEvent::FRIEND_GUIDE_CLICK);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0].props[u"source"_s].toString(), u"space_empty"_s);
}

TEST_F(SpaceScreenTest, RouteIslandIsSelectedAndAVanishedSelectionClampsToTheLast) {
    signIn(u"13800138000"_s);
    // The store is loaded before the screen is shown, so setting routeSpaceNo finds the islands
    // already built.
    ASSERT_TRUE(QCoro::waitFor(world->list->load()));
    const QList<messaging::ConversationGroup> groups = world->list->groups();
    ASSERT_EQ(groups.size(), 3);
    ASSERT_TRUE(world->show(SCREEN));
    // Setting the root's routeSpaceNo selects the island with that number (index 1).
    world->view.rootObject()->setProperty("routeSpaceNo", groups[1].spaceNo);
    EXPECT_TRUE(world->item(u"chip_"_s + groups[1].spaceNo)->property("selected").toBool());
    EXPECT_EQ(text(u"homeTitle"_s), groups[1].displayName);

    // The last island is selected, then leaves the list: the index clamps to the new last island.
    ASSERT_TRUE(world->click(world->item(u"chip_"_s + groups[2].spaceNo)));
    // A test-only endpoint archives island 2 for this user on the server.
    ASSERT_EQ(service
                  .call("POST", u"/__test/archive-space"_s,
                        {{u"spaceNo"_s, groups[2].spaceNo}, {u"userNo"_s, world->user}})
                  .status,
              200);
    // The refresh changes the groups and triggers rebuild; the selected space has vanished, so
    // index 2 clamps to max(0, 2 - 1) = 1.
    ASSERT_TRUE(QCoro::waitFor(world->list->refresh()));
    QTest::qWait(50);
    EXPECT_EQ(world->spaceModel->selectedIndex(), 1);
    EXPECT_EQ(world->item(u"chip_"_s + groups[2].spaceNo), nullptr);
    EXPECT_TRUE(world->item(u"chip_"_s + groups[1].spaceNo)->property("selected").toBool());
    EXPECT_EQ(text(u"homeTitle"_s), groups[1].displayName);
}
