// The add-friends hub drawn offscreen over a real kiwa-service (the demo world): a new user types the
// demo user's Kiwa ID, presses Enter and adds her, and the request waits on the requests tab; the demo
// user sees a received request with the badge and accepts it, which opens the new island's group chat.
// Screenshots land in <build>/screenshots/add-friends-*.png.

#include "screen_world.h"
#include "social/friend_store.h"
#include "social/social_module.h"

#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::testing::ScreenWorld;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

const QString HUB = u"qrc:/qt/qml/Kiwa/Social/AddFriendsScreen.qml"_s;
const QString MIKA_KIWA_NO = u"810001"_s;

class AddFriendsScreenTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.ok()) << service.output().toStdString(); }
    void TearDown() override {
        if (world)
            world->clear();
    }

    void show(const QString& phone) {
        world = std::make_unique<ScreenWorld>(service, phone);
        ASSERT_TRUE(world->ok()) << world->error.toStdString();
        ASSERT_TRUE(world->show(HUB));
    }
    social::FriendStore& friends() { return world->client.social->friends(); }
    // Some item of that name is on view (the tab delegates each carry a badge, one of them shown).
    bool shown(const char* name) {
        for (QQuickItem* item :
             kiwa::testing::findItems(world->view.rootObject(), QString::fromLatin1(name))) {
            if (item->isVisible())
                return true;
        }
        return false;
    }
    QString textOf(const char* name) {
        QQuickItem* item = world->item(QString::fromLatin1(name));
        return item ? item->property("text").toString() : u"<missing>"_s;
    }

    ServiceFixture service;
    std::unique_ptr<ScreenWorld> world;
};

} // namespace

TEST_F(AddFriendsScreenTest, ANewUserFindsAPersonByKiwaIdAndAddsThem) {
    show(u"13900000042"_s);
    ASSERT_TRUE(world->click(world->item(u"searchField"_s)));
    world->type(MIKA_KIWA_NO);
    world->press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return shown("foundCard"); }));
    EXPECT_EQ(textOf("foundName"), u"Mika"_s);
    EXPECT_EQ(textOf("foundAction"), u"Add friend"_s);

    ASSERT_TRUE(world->click(world->item(u"foundAction"_s)));
    ASSERT_TRUE(spinUntil([&] { return textOf("foundAction") == u"Request sent"_s; }));
    EXPECT_FALSE(world->item(u"foundAction"_s)->isEnabled());
    ASSERT_TRUE(world->screenshots(u"add-friends-found"_s));

    // The request waits on the second tab.
    ASSERT_TRUE(world->click(world->item(u"requestsTab"_s)));
    ASSERT_TRUE(spinUntil([&] { return !friends().requestRows().isEmpty(); }));
    const qint64 id = friends().requestRows()[0].toMap().value(u"requestId"_s).toLongLong();
    QQuickItem* row = world->item(u"request_%1"_s.arg(id));
    ASSERT_TRUE(spinUntil([&] { return (row = world->item(u"request_%1"_s.arg(id))) && row->isVisible(); }));
    EXPECT_EQ(kiwa::testing::findItem(row, u"statusTag"_s)->property("text").toString(), u"Waiting"_s);
    EXPECT_FALSE(kiwa::testing::findItem(row, u"acceptButton"_s)->isVisible());
}

TEST_F(AddFriendsScreenTest, AReceivedRequestIsBadgedAndAcceptingOpensTheNewIsland) {
    show(u"13800138000"_s); // Mika: Pip has asked to be her friend
    ASSERT_TRUE(spinUntil([&] { return shown("requestsBadge"); }));
    EXPECT_GT(friends().unseenPendingCount(), 0);
    ASSERT_TRUE(world->click(world->item(u"requestsTab"_s)));
    ASSERT_TRUE(spinUntil([&] { return !shown("requestsBadge"); })) << "showing the tab marks them seen";
    EXPECT_EQ(friends().unseenPendingCount(), 0);
    ASSERT_TRUE(world->screenshots(u"add-friends-requests"_s));

    QQuickItem* accept = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        accept = world->item(u"acceptButton"_s);
        return accept && accept->isVisible();
    }));
    ASSERT_TRUE(world->click(accept));
    ASSERT_TRUE(spinUntil([&] { return world->router().currentPathname().startsWith(u"/chat/group/"_s); }))
        << world->router().currentPathname().toStdString();
}
