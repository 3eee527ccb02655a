// The Messages tab drawn offscreen over a real kiwa-service (the demo world): the islands with their
// unread pills, taps that mark read and ask for the chat route, a message from another member lifting
// its card after a refresh (F5), the refresh-failed toast, the error body with Retry, the empty card
// and the time switch. Screenshots land in <build>/screenshots/messages-*.png.

#include "costume_value.h"
#include "screen_world.h"

#include <QQmlPropertyMap>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::testing::ScreenWorld;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

// Each test builds a ScreenWorld signed in to a ServiceFixture, shows the tab through showTab,
// then drives it with clicks, key presses and test-only service calls. It checks both the model
// rows and the drawn items, which it finds by objectName. Route requests are caught by a
// QSignalSpy on the router's entryPushed signal, and analytics events are read back through
// world->named. Most tests change the service before they construct the world, so the first load
// already sees the failures, archived islands or costumes.
const QString TAB = u"qrc:/qt/qml/Kiwa/Messaging/MessagesTab.qml"_s;

// Holds one service per test and a world that each test creates itself, since the phone number and
// sometimes the service differ from test to test.
class MessagesTabTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp stops the test body when the service did not start, and prints the
    // service's output to explain why.
    void SetUp() override { ASSERT_TRUE(service.ok()) << service.output().toStdString(); }

    // Shows the tab and waits for the first load to settle.
    void
    showTab(messaging::ConversationsStore::Status status = messaging::ConversationsStore::Status::Ready) {
        ASSERT_TRUE(world->ok()) << world->error.toStdString();
        ASSERT_TRUE(world->show(TAB));
        // Waits for the requested status rather than always Ready, so a test whose first load must
        // fail can pass Error and still wait for it.
        ASSERT_TRUE(spinUntil([&] { return world->list().status() == status; }));
        // Gives queued events a short pause after the status is reached, before items are looked
        // up in the scene.
        QTest::qWait(50);
    }

    // Looks up the card by the conversation id of the model row, not by position, so it yields
    // null when that row has no drawn card.
    QQuickItem* card(int row) { return world->item(u"card_"_s + world->model().row(row).conversationId); }

    // Walks a '/'-separated path, finding each name under the item found before it. A gap anywhere
    // yields "<missing>", so a failed lookup shows as a readable mismatch in the EXPECT instead of
    // a null dereference.
    static QString text(QQuickItem* parent, const QString& path) {
        QQuickItem* at = parent;
        for (const QString& name : path.split(u'/')) {
            at = at ? kiwa::testing::findItem(at, name) : nullptr;
        }
        return at ? at->property("text").toString() : u"<missing>"_s;
    }

    // The label of the row's visible unread pill, "" when none shows.
    static QString visiblePill(QQuickItem* row) {
        // A row can hold more than one rowUnread item, and the visible one changes with the time
        // setting, so the first visible pill decides the label.
        for (QQuickItem* pill : kiwa::testing::findItems(row, u"rowUnread"_s)) {
            if (pill->isVisible())
                return pill->property("label").toString();
        }
        return {};
    }

    // Returns the first row with that exact title, or -1. Row numbers shift when a refresh
    // reorders the islands, so callers look the row up again after one.
    int rowOfTitle(const QString& title) {
        for (int i = 0; i < world->model().count(); ++i) {
            if (world->model().row(i).title == title)
                return i;
        }
        return -1;
    }

    // Declared before world, so the world is destroyed first and leaves the service it signed in
    // to still running.
    ServiceFixture service;
    std::unique_ptr<ScreenWorld> world;
};

} // namespace

TEST_F(MessagesTabTest, ShowsTheIslandsAndOpensTheirChats) {
    world = std::make_unique<ScreenWorld>(service, u"13800138000"_s);
    showTab();
    // The demo world gives this user three islands, and the loops below rely on that count.
    ASSERT_EQ(world->model().count(), 3);

    // Every island is a card with its title, its time and the service's unread count on the pill.
    int withUnread = -1;
    for (int row = 0; row < 3; ++row) {
        const auto& data = world->model().row(row);
        QQuickItem* c = card(row);
        ASSERT_NE(c, nullptr) << row;
        QQuickItem* group = kiwa::testing::findItem(c, u"groupRow"_s);
        EXPECT_EQ(text(group, u"rowTitle"_s), data.title);
        EXPECT_EQ(text(group, u"rowTime"_s), data.timeLabel);
        EXPECT_FALSE(data.timeLabel.isEmpty());
        EXPECT_EQ(visiblePill(group), messaging::unreadPillLabel(data.unreadCount))
            << data.title.toStdString();
        // The private-chat row must show exactly when the model says the island has a direct AI
        // chat.
        EXPECT_EQ(kiwa::testing::findItem(c, u"dmRow"_s)->isVisible(), data.hasDirectAi);
        // Keeps the first row that has unread messages, so the tap below can check that the pill
        // clears.
        if (data.unreadCount > 0 && withUnread < 0)
            withUnread = row;
    }
    ASSERT_GE(withUnread, 0) << "the demo world has unread messages";
    // Newest activity first.
    EXPECT_LT(card(0)->mapToScene({0, 0}).y(), card(1)->mapToScene({0, 0}).y());
    EXPECT_LT(card(1)->mapToScene({0, 0}).y(), card(2)->mapToScene({0, 0}).y());
    ASSERT_EQ(world->named(core::AnalyticsEvent::CHAT_CONVERSATION_LIST_SHOW).size(), 1);
    EXPECT_EQ(
        world->named(core::AnalyticsEvent::CHAT_CONVERSATION_LIST_SHOW)[0].props[u"group_count"_s].toInt(),
        3);
    ASSERT_TRUE(world->screenshots(u"messages"_s));

    // A tap on the group row: read at once, the chat route asked for, the entry reported.
    QSignalSpy routes(&world->router(), &frame::navigation::Router::entryPushed);
    // The first argument of entryPushed is read as a map holding pattern, params and href.
    const auto route = [&routes](int i) { return routes.at(i).at(0).toMap(); };
    const QString groupId = world->model().row(withUnread).conversationId;
    // Captured before the tap, because the tap marks the chat read and clears the count that the
    // analytics event must report.
    const qint64 unread = world->model().row(withUnread).unreadCount;
    QQuickItem* groupRow = kiwa::testing::findItem(card(withUnread), u"groupRow"_s);
    ASSERT_TRUE(world->click(groupRow));
    ASSERT_EQ(routes.size(), 1);
    EXPECT_EQ(route(0).value(u"pattern"_s).toString(), u"/chat/group/[conversationId]"_s);
    EXPECT_EQ(route(0).value(u"params"_s).toMap().value(u"conversationId"_s).toString(), groupId);
    // The href embeds the percent-encoded id. An id containing a space, for example, would appear
    // with %20.
    EXPECT_EQ(route(0).value(u"href"_s).toString(),
              u"/chat/group/"_s + QString::fromLatin1(QUrl::toPercentEncoding(groupId)));
    // Polled, because the pill clears only after the read is applied, not within the click.
    EXPECT_TRUE(spinUntil([&] { return visiblePill(groupRow).isEmpty(); }));
    const auto entered = world->named(core::AnalyticsEvent::CHAT_CONVERSATION_ENTER);
    ASSERT_EQ(entered.size(), 1);
    EXPECT_EQ(entered[0].props[u"conversation_type"_s].toString(), u"GROUP"_s);
    EXPECT_EQ(entered[0].props[u"unread_count"_s].toInteger(), unread);
    EXPECT_EQ(entered[0].props[u"source"_s].toString(), u"list"_s);

    // The private row opens the private chat.
    int dmRow = -1;
    // The assignment resets dmRow to -1 for rows without a direct AI chat, so the loop stops at
    // the first row that has one.
    for (int row = 0; row < 3 && dmRow < 0; ++row)
        dmRow = world->model().row(row).hasDirectAi ? row : -1;
    ASSERT_GE(dmRow, 0) << "an island of the demo world has a private chat";
    const QString dmId = world->model().row(dmRow).dmConversationId;
    ASSERT_TRUE(world->click(kiwa::testing::findItem(card(dmRow), u"dmRow"_s)));
    ASSERT_EQ(routes.size(), 2);
    EXPECT_EQ(route(1).value(u"pattern"_s).toString(), u"/chat/dm/[conversationId]"_s);
    EXPECT_EQ(route(1).value(u"params"_s).toMap().value(u"conversationId"_s).toString(), dmId);

    // With times switched off no time shows and the pill moves up to the title line.
    QQmlPropertyMap launch;
    launch.insert(u"lastMessageTimeEnabled"_s, false);
    // Replaces the tab's launchStore with a plain property map that turns the time setting off,
    // with no launch call to the service.
    world->view.rootObject()->setProperty("launchStore", QVariant::fromValue<QObject*>(&launch));
    const int rin = rowOfTitle(u"Rin's Reef"_s);
    ASSERT_GE(rin, 0);
    // Another member posts into the island so it gains an unread message that the pill must show
    // as "1".
    ASSERT_EQ(service
                  .call("POST", u"/__test/post-message"_s,
                        {{u"conversationId"_s, world->model().row(rin).conversationId},
                         {u"as"_s, u"10000003"_s},
                         {u"text"_s, u"low tide"_s}})
                  .status,
              200);
    // Runs the list sync directly and awaits it, instead of pressing a refresh key.
    ASSERT_TRUE(QCoro::waitFor(world->list().syncLatest()));
    // The row is looked up again, because the new message can move this island to another
    // position.
    QQuickItem* rinRow = kiwa::testing::findItem(card(rowOfTitle(u"Rin's Reef"_s)), u"groupRow"_s);
    EXPECT_FALSE(kiwa::testing::findItem(rinRow, u"rowTime"_s)->isVisible());
    EXPECT_EQ(visiblePill(rinRow), u"1"_s);
    for (QQuickItem* pill : kiwa::testing::findItems(rinRow, u"rowUnread"_s)) {
        if (pill->isVisible()) {
            // The visible pill must start above the preview line, which places it on the title
            // line.
            EXPECT_LT(pill->mapToScene({0, 0}).y(),
                      kiwa::testing::findItem(rinRow, u"rowPreview"_s)->mapToScene({0, 0}).y());
        }
    }
}

TEST_F(MessagesTabTest, RefreshBringsAPushedMessageAndAFailedOneShowsTheToast) {
    world = std::make_unique<ScreenWorld>(service, u"13800138000"_s);
    showTab();
    const int rin = rowOfTitle(u"Rin's Reef"_s);
    // Requiring a row above 0 ensures the island is not already on top, so the later move to row 0
    // is a real change.
    ASSERT_GT(rin, 0) << "the quiet island is not on top at first";
    const QString rinId = world->model().row(rin).conversationId;
    ASSERT_EQ(
        service
            .call(
                "POST", u"/__test/post-message"_s,
                {{u"conversationId"_s, rinId}, {u"as"_s, u"10000003"_s}, {u"text"_s, u"tide's out <come>"_s}})
            .status,
        200);

    // F5 starts the refresh, and the loop below waits until the pushed island reaches the top row.
    QTest::keyClick(&world->view, Qt::Key_F5);
    ASSERT_TRUE(spinUntil([&] { return world->model().row(0).conversationId == rinId; }));
    QTest::qWait(50);
    QQuickItem* top = world->item(u"card_"_s + rinId);
    ASSERT_NE(top, nullptr);
    QQuickItem* group = kiwa::testing::findItem(top, u"groupRow"_s);
    // The angle brackets come back escaped in the text property, and the test takes that as proof
    // the message is drawn as plain text, not markup.
    EXPECT_EQ(text(group, u"rowPreview"_s), u"tide's out &lt;come&gt;"_s) << "drawn as plain text";
    EXPECT_EQ(visiblePill(group), u"1"_s);
    EXPECT_LT(top->mapToScene({0, 0}).y(), card(1)->mapToScene({0, 0}).y());

    // A failed refresh keeps the cards and says so.
    ASSERT_TRUE(world->failNext(u"/api/spaces"_s));
    // Ctrl+R is a second refresh shortcut. A failure there must leave the status Ready and all
    // three cards in place.
    QTest::keyClick(&world->view, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return !world->toast.message().isEmpty(); }));
    EXPECT_EQ(world->toast.message(), u"Couldn't refresh. Check your connection."_s);
    EXPECT_EQ(world->list().status(), messaging::ConversationsStore::Status::Ready);
    EXPECT_EQ(world->model().count(), 3);
    EXPECT_TRUE(world->item(u"conversationList"_s)->isVisible());
    EXPECT_FALSE(world->item(u"errorBody"_s)->isVisible());
}

TEST_F(MessagesTabTest, FailedFirstLoadShowsRetry) {
    // Every list call fails until cleared, the one signing in starts too: the tab also refreshes
    // when the window becomes active, at a moment the test does not choose.
    ASSERT_TRUE(kiwa::testing::failCalls(service, u"/api/spaces"_s, 10000));
    world = std::make_unique<ScreenWorld>(service, u"13800138000"_s);
    ASSERT_TRUE(world->ok()) << world->error.toStdString();
    // Passing Error lets showTab wait for the failed first load instead of timing out on Ready.
    showTab(messaging::ConversationsStore::Status::Error);
    EXPECT_TRUE(world->item(u"errorBody"_s)->isVisible());
    EXPECT_FALSE(world->item(u"conversationList"_s)->isVisible());
    EXPECT_FALSE(world->item(u"loadingSpinner"_s)->isVisible());
    ASSERT_TRUE(world->screenshots(u"messages-error"_s));
    EXPECT_TRUE(world->item(u"errorBody"_s)->isVisible()) << "a refresh on activation keeps the error";

    // Failures are cleared before Retry, otherwise the retry would fail again under the large
    // failure count.
    ASSERT_TRUE(kiwa::testing::clearFailures(service));
    ASSERT_TRUE(world->click(world->item(u"retryButton"_s)));
    ASSERT_TRUE(
        spinUntil([&] { return world->list().status() == messaging::ConversationsStore::Status::Ready; }));
    EXPECT_EQ(world->model().count(), 3);
    EXPECT_FALSE(world->item(u"errorBody"_s)->isVisible());
    EXPECT_TRUE(world->item(u"conversationList"_s)->isVisible());
}

TEST_F(MessagesTabTest, NoIslandShowsTheAddFriendCard) {
    // Juno's one island is archived before she signs in.
    const QString junoToken = service.signIn(u"13800138001"_s);
    // Called without a count, unlike the archive test below, which archives one island. Here the
    // user is left with no active island.
    ASSERT_TRUE(kiwa::testing::archiveIslands(service, junoToken, service.userNo()));
    world = std::make_unique<ScreenWorld>(service, u"13800138001"_s);
    showTab();
    EXPECT_EQ(world->model().count(), 0);
    QQuickItem* empty = world->item(u"emptyCard"_s);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(text(empty, u"emptyCardTitle"_s), u"Add a friend"_s);
    ASSERT_TRUE(world->screenshots(u"messages-empty"_s));

    QSignalSpy addFriends(&world->router(), &frame::navigation::Router::entryPushed);
    // The whole empty card is the tap target, and it must push the add-friends route.
    ASSERT_TRUE(world->click(empty));
    ASSERT_EQ(addFriends.size(), 1);
    EXPECT_EQ(addFriends.at(0).at(0).toMap().value(u"href"_s).toString(), u"/add-friends"_s);
    const auto shown = world->named(core::AnalyticsEvent::CHAT_CONVERSATION_LIST_SHOW);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_FALSE(shown[0].props[u"has_group"_s].toBool());
    const auto guide = world->named(core::AnalyticsEvent::FRIEND_GUIDE_SHOW);
    ASSERT_EQ(guide.size(), 1);
    EXPECT_EQ(guide[0].props[u"source"_s].toString(), u"home_empty"_s);
}

TEST_F(MessagesTabTest, CostumedIslandsShowTheirComposedOctopuses) {
    // Costumes are applied before the world is built, so the first load already carries them.
    ASSERT_TRUE(kiwa::testing::dressIslands(service));
    world = std::make_unique<ScreenWorld>(service, u"13800138000"_s);
    showTab();
    ASSERT_EQ(world->model().count(), 3);
    for (int row = 0; row < 3; ++row) {
        const auto& data = world->model().row(row);
        // The avatar string must decode to a costume, and its layer list is what a drawn octopus
        // has to match.
        const auto agent = costume::decodeCostume(data.agentAvatar);
        ASSERT_TRUE(agent.has_value()) << data.agentAvatar.toStdString();
        // The agent's badge wears the island agent's costume, shown once all its layers are in.
        QStringList worn;
        // The list is rebuilt on every poll, because octopuses become ready as their layers load.
        // Layers ["a","b"] are compared as the joined string "a,b".
        ASSERT_TRUE(spinUntil([&] {
            worn.clear();
            for (QQuickItem* octopus : kiwa::testing::findItems(card(row), u"avatarOctopus"_s)) {
                if (octopus->isVisible() && octopus->property("ready").toBool())
                    worn.append(octopus->property("layers").toStringList().join(u','));
            }
            return worn.contains(agent->layers().join(u','));
        })) << data.title.toStdString()
            << ": " << worn.join(u" | "_s).toStdString();
    }
    ASSERT_TRUE(world->screenshots(u"messages-costumes"_s));
}

TEST_F(MessagesTabTest, ArchivedIslandsFollowTheActiveOnesAndOpenTheArchive) {
    // A service whose launch setting lists archived islands, with one of them archived before the
    // sign-in.
    ServiceFixture listsArchived({u"--friend-relation-v2"_s});
    ASSERT_TRUE(listsArchived.ok()) << listsArchived.output().toStdString();
    const QString mikaToken = listsArchived.signIn();
    // Archives one island, so the list holds two active islands and one archived island.
    ASSERT_TRUE(kiwa::testing::archiveIslands(listsArchived, mikaToken, listsArchived.userNo(), 1));
    world = std::make_unique<ScreenWorld>(listsArchived, u"13800138000"_s);
    showTab();
    // The launch answer may come after the list's first fetch; the archived island follows it.
    ASSERT_TRUE(spinUntil([&] { return world->model().count() == 3; })) << world->model().count();
    ASSERT_EQ(world->model().count(), 3);
    // Row 2 is the last row; the archived island must come after the active ones.
    const auto& archived = world->model().row(2);
    ASSERT_TRUE(archived.archived);
    // This local named card hides the member function card(), which is why the next check calls it
    // through this.
    QQuickItem* card = world->item(u"archived_"_s + archived.spaceNo);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(text(card, u"archivedTitle"_s), archived.title);
    EXPECT_GT(card->mapToScene({0, 0}).y(), this->card(1)->mapToScene({0, 0}).y());
    ASSERT_TRUE(world->screenshots(u"messages-archived"_s));

    QSignalSpy routes(&world->router(), &frame::navigation::Router::entryPushed);
    ASSERT_TRUE(world->click(card));
    ASSERT_EQ(routes.size(), 1);
    const QVariantMap route = routes.at(0).at(0).toMap();
    EXPECT_EQ(route.value(u"pattern"_s).toString(), u"/archive/[spaceNo]"_s);
    EXPECT_EQ(route.value(u"params"_s).toMap().value(u"spaceNo"_s).toString(), archived.spaceNo);
    // listsArchived is a local that is destroyed at the end of the function, before the member
    // world would be, so the world is released here first.
    world.reset(); // before the service it signed in to
}
