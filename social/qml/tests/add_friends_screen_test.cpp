// The add-friends hub drawn offscreen over a real kiwa-service (the demo world): a new user types the
// demo user's Kiwa ID, presses Enter and adds her, and the request waits on the requests tab; the demo
// user sees a received request with the badge and accepts it, which opens the new island's group chat;
// the invite is copied with where it came from; suggestions are invited, dismissed and switched off.
// Screenshots land in <build>/screenshots/add-friends-*.png.

#include "analytics.h"
#include "screen_world.h"
#include "social/friend_store.h"
#include "social/friend_suggestions.h"
#include "social/share_invites.h"
#include "social/social_module.h"

#include <QClipboard>
#include <QGuiApplication>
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
    EXPECT_EQ(world->named(core::AnalyticsEvent::FRIEND_HUB_SHOW).size(), 1);
    const auto impressions = world->named(core::AnalyticsEvent::FRIEND_REQUESTS_IMPRESSION);
    ASSERT_EQ(impressions.size(), 1) << "once, however often the list changes";
    EXPECT_EQ(impressions[0].props.value(u"pending_count"_s).toInt(), friends().pendingCount());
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

TEST_F(AddFriendsScreenTest,
       TheInviteIsCopiedWithWhereItCameFromAndSuggestionsAreInvitedDismissedAndSwitchedOff) {
    const QString mika = service.signIn(u"13800138000"_s);
    const QString mikaUser = service.userNo();
    for (const QString& name : {u"Jun"_s, u"Ola"_s, u"Rhea"_s}) {
        ASSERT_EQ(
            service
                .call(
                    "POST", u"/__test/friend-suggestion"_s,
                    {{u"userNo"_s, mikaUser}, {u"personName"_s, name}, {u"sources"_s, QJsonArray{u"Reef"_s}}})
                .status,
            200);
    }
    show(u"13800138000"_s);
    world->view.resize(560, 1600); // the whole hub in view, suggestions included
    social::ShareInvites& invites = world->client.social->invites();
    ASSERT_TRUE(spinUntil([&] {
        return shown("recoExpand") && invites.shareState() == social::ShareInvites::ShareState::Ready;
    }));
    const int listed = int(world->client.social->suggestions().items().size());
    EXPECT_GE(listed, 4);
    EXPECT_EQ(textOf("recoExpand"), u"See all %1 people"_s.arg(listed));
    EXPECT_FALSE(shown("addBadge")) << "the shown tab's suggestions count as seen";
    const QString link = invites.shareToken().value(u"link"_s).toString();

    // The hub's "Copy invite link": the invite text with the hub's attribution.
    ASSERT_TRUE(world->click(world->item(u"copyLinkRow"_s)));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(link + u"?share=hc"_s))
        << QGuiApplication::clipboard()->text().toStdString();

    // A suggestion invited by copied link: its own attribution, then marked invited here and there.
    const QVariantMap first = world->client.social->suggestions().items().value(0).toMap();
    const qint64 id = first.value(u"id"_s).toLongLong();
    QQuickItem* card = world->item(u"reco_%1"_s.arg(id));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(world->click(kiwa::testing::findItem(card, u"recoInvite"_s)));
    QQuickItem* copy = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        card = world->item(u"reco_%1"_s.arg(id));
        copy = card ? kiwa::testing::findItem(card, u"recoCopy"_s) : nullptr;
        return copy && copy->isVisible();
    }));
    ASSERT_TRUE(world->click(copy));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(link + u"?share=rc.%1"_s.arg(id)));
    ASSERT_TRUE(spinUntil([&] {
        QQuickItem* again = world->item(u"reco_%1"_s.arg(id));
        return again && kiwa::testing::findItem(again, u"recoInvite"_s)->property("text").toString() ==
                            u"Invite again"_s;
    }));
    auto serviceStatuses = [&] {
        QMap<qint64, QString> statuses;
        const QJsonArray items = service.call("GET", u"/api/friend/recommendations?limit=20"_s, {}, mika)
                                     .data()
                                     .toObject()
                                     .value(u"items"_s)
                                     .toArray();
        for (const QJsonValue& item : items)
            statuses.insert(item[u"id"_s].toInteger(), item[u"status"_s].toString());
        return statuses;
    };
    EXPECT_TRUE(spinUntil([&] { return serviceStatuses().value(id) == u"INVITING"_s; }));

    // Dismissed: gone at once, and for good.
    const qint64 other =
        world->client.social->suggestions().items().value(1).toMap().value(u"id"_s).toLongLong();
    ASSERT_TRUE(
        world->click(kiwa::testing::findItem(world->item(u"reco_%1"_s.arg(other)), u"recoDismiss"_s)));
    EXPECT_EQ(world->item(u"reco_%1"_s.arg(other)), nullptr);
    EXPECT_TRUE(spinUntil([&] { return !serviceStatuses().contains(other); }));
}

TEST_F(AddFriendsScreenTest, TheSuggestionSwitchSavesPutsBackAFailedSaveAndTheHubShowsTheOffRow) {
    show(u"13800138000"_s);
    world->clear();
    ASSERT_TRUE(world->show(u"qrc:/qt/qml/Kiwa/Social/FriendRecoSettingScreen.qml"_s));
    social::FriendSuggestions& suggestions = world->client.social->suggestions();
    ASSERT_TRUE(spinUntil([&] { return shown("recoSwitch"); }));
    EXPECT_TRUE(world->item(u"recoSwitch"_s)->property("checked").toBool());

    // A save the service refuses: the switch goes back and an alert says so.
    ASSERT_TRUE(kiwa::testing::failCalls(service, u"/api/me/friend-recommend-setting"_s, 1));
    ASSERT_TRUE(world->click(world->item(u"recoSwitch"_s)));
    ASSERT_TRUE(spinUntil([&] { return world->alerts.visible(); }));
    EXPECT_EQ(world->alerts.title(), u"Couldn't save — try again"_s);
    EXPECT_TRUE(world->item(u"recoSwitch"_s)->property("checked").toBool());
    EXPECT_EQ(suggestions.setting(), social::FriendSuggestions::Setting::On);
    world->alerts.press(0);

    ASSERT_TRUE(world->click(world->item(u"recoSwitch"_s)));
    ASSERT_TRUE(
        spinUntil([&] { return textOf("recoExplain").startsWith(u"You won't see friend suggestions"_s); }));
    // (The switch moves at once; the service learns of it when the save lands.)
    const QString mika = service.signIn(u"13800138000"_s);
    EXPECT_TRUE(spinUntil([&] {
        return !service.call("GET", u"/api/me/friend-recommend-setting"_s, {}, mika)
                    .data()[u"enabled"_s]
                    .toBool();
    }));
    ASSERT_TRUE(world->screenshots(u"friend-reco-settings"_s));

    // Off, the hub offers to turn them back on, and the add tab has no badge.
    world->clear();
    ASSERT_TRUE(world->show(HUB));
    ASSERT_TRUE(spinUntil([&] { return shown("recoDisabledRow"); }));
    EXPECT_FALSE(shown("addBadge"));
    EXPECT_EQ(suggestions.unseenCount(), 0);
    ASSERT_TRUE(world->click(world->item(u"recoTurnOn"_s)));
    EXPECT_EQ(world->router().currentPathname(), u"/settings/friend-recommend"_s);
}
