// The router's stack, the tab bar rules in virtual time, and the guard over stand-in stores.

#include "analytics.h"
#include "clock.h"
#include "messaging/conversations/conversation_navigation.h"
#include "protected_route.h"
#include "router.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using namespace kiwa::frame::navigation;

namespace {

struct RouterFixture : ::testing::Test {
    core::VirtualClock clock;
    core::RecordingAnalyticsSink sink;
    core::Analytics analytics{clock};
    bool overseas = false;
    std::unique_ptr<Router> router;

    void SetUp() override {
        analytics.setSink(&sink);
        router = std::make_unique<Router>(RouterConfig{&clock, &analytics, [this] { return overseas; }});
        router->resetTo(u"/"_s);
        router->setNavigationReady(true);
    }
    QStringList tabEvents() const {
        QStringList tabs;
        for (const auto& e : sink.named(QString(core::AnalyticsEvent::APP_TAB_SHOW)))
            tabs << e.props.value(u"tab"_s).toString();
        return tabs;
    }
};

} // namespace

TEST_F(RouterFixture, StackOperationsAndTabs) {
    QSignalSpy pushed(router.get(), &Router::entryPushed);
    QSignalSpy popped(router.get(), &Router::entriesPopped);
    QSignalSpy tabs(router.get(), &Router::tabsEntryChanged);

    router->navigate(u"/chat/group/c1?jumpSeq=4"_s);
    router->push(u"/group/c1"_s);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/"_s, u"/chat/group/c1?jumpSeq=4"_s, u"/group/c1"_s}));
    EXPECT_EQ(pushed.count(), 2);
    EXPECT_TRUE(router->currentVariant().value(u"modal"_s).toBool());

    // Navigating to the route on top gives it new parameters instead of a second copy.
    router->navigate(u"/group/c1?x=1"_s);
    EXPECT_EQ(router->depth(), 3);

    // A tab: back to the home, which switches.
    router->navigate(u"/space?spaceNo=9"_s);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/space?spaceNo=9"_s}));
    EXPECT_EQ(popped.count(), 1);
    EXPECT_EQ(popped.last().first().toInt(), 2);
    EXPECT_EQ(tabs.count(), 1);
    EXPECT_EQ(router->currentTab(), u"space"_s);
    EXPECT_EQ(router->stack().first().params.value(u"spaceNo"_s).toString(), u"9"_s);

    router->push(u"/settings/profile"_s);
    router->push(u"/settings/account-security"_s);
    router->dismissTo(u"/settings/profile"_s);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/space?spaceNo=9"_s, u"/settings/profile"_s}));
    EXPECT_TRUE(router->back());
    EXPECT_FALSE(router->back());
    router->push(u"/scan"_s);
    router->dismissTo(u"/my-qr"_s); // not in the stack: it becomes the whole stack
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/my-qr"_s}));
    router->replace(u"/login"_s);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/login"_s}));
    EXPECT_EQ(router->currentTab(), u""_s);
}

TEST_F(RouterFixture, RedirectsUnknownRoutesAndLinks) {
    router->push(u"/chat/dm/d1"_s);
    router->navigate(u"/invite/ABC"_s);
    EXPECT_EQ(router->currentPattern(), u"/add-friends"_s);
    EXPECT_EQ(router->currentVariant().value(u"params"_s).toMap().value(u"token"_s).toString(), u"ABC"_s);

    // An unknown path steps back at once; the stack is as it was.
    const QStringList before = router->stackHrefs();
    router->push(u"/no/such/page"_s);
    EXPECT_EQ(router->stackHrefs(), before);
    router->push(u"/link-webview?url=https%3A%2F%2Fx"_s);
    EXPECT_EQ(router->stackHrefs(), before);

    router->navigate(u"/app/anything"_s);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/"_s}));

    overseas = true;
    router->push(u"/divination/qian?spaceNo=5&conversationId=c&price=9"_s);
    EXPECT_EQ(router->currentVariant().value(u"href"_s).toString(),
              u"/divination?spaceNo=5&conversationId=c"_s);

    EXPECT_TRUE(router->openLink(u"kiwa://nbti?spaceNo=1"_s));
    EXPECT_EQ(router->currentVariant().value(u"href"_s).toString(), u"/nbti?spaceNo=1"_s);
    EXPECT_FALSE(router->openLink(u"kiwa://settings/profile"_s));
    EXPECT_EQ(router->currentPattern(), u"/nbti"_s);
    EXPECT_TRUE(router->openDeepLink(u"kiwa://invite/XY"_s));
    EXPECT_EQ(router->currentVariant().value(u"href"_s).toString(), u"/add-friends?token=XY"_s);

    // A controller's request: the pattern filled from its parameters, the rest as the query.
    router->replace(core::NavigationRequest{u"/chat/group/[conversationId]"_s,
                                            {{u"conversationId"_s, u"a b"_s}, {u"jumpSeq"_s, 7}}});
    EXPECT_EQ(router->currentVariant().value(u"href"_s).toString(), u"/chat/group/a%20b?jumpSeq=7"_s);
}

TEST_F(RouterFixture, UnknownFirstRouteWaitsForReadinessThenOpensHome) {
    Router fresh(RouterConfig{&clock, nullptr, [] { return false; }});
    fresh.resetTo(u"/missing"_s);
    EXPECT_EQ(fresh.currentPattern(), u"+not-found"_s);
    fresh.setNavigationReady(true);
    EXPECT_EQ(fresh.stackHrefs(), (QStringList{u"/"_s}));
}

TEST_F(RouterFixture, TabPressesRespectTheGateAndTheDoublePress) {
    messaging::ConversationNavigator navigator;
    router->forwardLocateUnreadTo(navigator);
    int locates = 0;
    auto unsubscribe = navigator.subscribeLocateUnread([&] { ++locates; });

    EXPECT_TRUE(router->pressTab(u"me"_s));
    EXPECT_EQ(router->currentTab(), u"me"_s);

    // Pressed during a transition: ignored, until the end, a cancel, or 3000 ms without either.
    router->transitionStarted();
    EXPECT_FALSE(router->pressTab(u"missions"_s));
    router->transitionEnded();
    EXPECT_TRUE(router->pressTab(u"missions"_s));
    router->transitionStarted();
    clock.advance(2999);
    EXPECT_FALSE(router->pressTab(u"space"_s));
    clock.advance(1);
    EXPECT_FALSE(router->transitionInProgress());
    EXPECT_TRUE(router->pressTab(u"space"_s));

    // Messages twice within 300 ms: locate the next unread; slower presses do not.
    router->pressTab(u"index"_s);
    clock.advance(301);
    router->pressTab(u"index"_s);
    EXPECT_EQ(locates, 0);
    clock.advance(300);
    router->pressTab(u"index"_s);
    EXPECT_EQ(locates, 1);
    clock.advance(100);
    router->pressTab(u"index"_s); // a third press starts a new pair
    EXPECT_EQ(locates, 1);
    clock.advance(50);
    router->pressTab(u"index"_s);
    EXPECT_EQ(locates, 2);
    // A press of another tab in between breaks the pair.
    router->pressTab(u"index"_s);
    router->pressTab(u"me"_s);
    router->pressTab(u"index"_s);
    EXPECT_EQ(locates, 2);
    unsubscribe();

    // Focus events: one per tab shown, and again when the home comes back on top.
    EXPECT_EQ(tabEvents(), (QStringList{u"messages"_s, u"me"_s, u"missions"_s, u"space"_s, u"messages"_s,
                                        u"me"_s, u"messages"_s}));
    router->push(u"/scan"_s);
    router->back();
    EXPECT_EQ(tabEvents().size(), 8);
    EXPECT_EQ(tabEvents().last(), u"messages"_s);
}

TEST_F(RouterFixture, ConversationListRequestsOpenChats) {
    core::Navigator& navigator = *router;
    EXPECT_TRUE(messaging::openConversation(
        navigator, {{u"conversationId"_s, u"g/1"_s}, {u"conversationType"_s, u"GROUP"_s}}, {}));
    EXPECT_EQ(router->currentPattern(), u"/chat/group/[conversationId]"_s);
    EXPECT_EQ(router->currentVariant().value(u"params"_s).toMap().value(u"conversationId"_s).toString(),
              u"g/1"_s);
    // The router's path on screen is what keeps a second tap on the same chat from stacking it again.
    EXPECT_FALSE(messaging::openConversation(navigator, {{u"conversationId"_s, u"g/1"_s}}, {}));
    EXPECT_EQ(router->depth(), 2);
    navigator.navigate(*messaging::archiveRoute(u"s9"_s));
    EXPECT_EQ(router->currentPathname(), u"/archive/s9"_s);
}

namespace {

// The guard over stand-in store values the test sets and re-evaluates.
struct GuardFixture : RouterFixture {
    QString status = u"anon"_s;
    std::optional<int> groups;
    std::optional<bool> needsSetup;
    int groupFetches = 0;
    int profileFetches = 0;
    bool groupsFetched = false;
    bool profileFetched = false;
    QList<std::pair<QString, QString>> presented;
    std::unique_ptr<ProtectedRoute> guard;

    void SetUp() override {
        RouterFixture::SetUp();
        GuardSources sources;
        sources.status = [this] { return status; };
        sources.groupCount = [this] { return groups; };
        sources.profileNeedsSetup = [this] { return needsSetup; };
        sources.groupsFetched = [this] { return groupsFetched; };
        sources.profileFetched = [this] { return profileFetched; };
        sources.fetchGroups = [this] { ++groupFetches; };
        sources.fetchProfile = [this] { ++profileFetches; };
        sources.presentShareToken = [this](const QString& t, const QString& s) { presented.append({t, s}); };
        guard = std::make_unique<ProtectedRoute>(*router, sources, &analytics);
    }
    void signIn(std::optional<int> groupCount, std::optional<bool> setup) {
        status = u"authed"_s;
        groups = groupCount;
        needsSetup = setup;
        guard->evaluate();
    }
    QList<QJsonObject> dispatches() const {
        QList<QJsonObject> list;
        for (const auto& e : sink.named(QString(core::AnalyticsEvent::LOGIN_DISPATCH)))
            list << e.props;
        return list;
    }
};

} // namespace

TEST_F(GuardFixture, SignedOutGoesToLoginAndSignedInLeavesIt) {
    router->push(u"/chat/group/c1"_s);
    guard->evaluate();
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/login"_s}));
    EXPECT_EQ(groupFetches, 0);

    signIn(3, false);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/"_s}));
    EXPECT_EQ(groupFetches, 1);
    EXPECT_EQ(profileFetches, 1);
    guard->evaluate(); // still loading: not asked again
    EXPECT_EQ(groupFetches, 1);

    // A signed-in user opening the sign-in screen is sent home.
    router->push(u"/login"_s);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/"_s}));
    ASSERT_EQ(dispatches().size(), 1);
    const QJsonObject dispatch = dispatches().first();
    EXPECT_EQ(dispatch.value(u"target"_s), u"/"_s);
    EXPECT_EQ(dispatch.value(u"group_count"_s), 3);
    EXPECT_EQ(dispatch.value(u"is_new_user"_s), false);
}

TEST_F(GuardFixture, NewUserLandsOnAddFriendsOncePerSignIn) {
    signIn(0, false);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/"_s, u"/add-friends?entry=landing"_s}));
    EXPECT_TRUE(guard->landing());

    router->back();
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/"_s}));
    router->push(u"/settings/profile"_s);
    router->back();
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/"_s}));
    ASSERT_EQ(dispatches().size(), 1);
    EXPECT_TRUE(dispatches().first().value(u"is_new_user"_s).toBool());

    // Signing out clears the flag: the next sign-in lands again.
    status = u"anon"_s;
    guard->evaluate();
    EXPECT_FALSE(guard->landing());
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/login"_s}));
    signIn(0, false);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/"_s, u"/add-friends?entry=landing"_s}));

    // The first island arrives: home is the target and the flag is cleared.
    groups = 1;
    guard->evaluate();
    EXPECT_FALSE(guard->landing());
    EXPECT_EQ(dispatches().size(), 2); // the same (target, count) pair is not reported twice
}

TEST_F(GuardFixture, ALandingWithoutItsScreenLeavesTheNewUserHome) {
    router->setScreenCheck([](const QString& pattern) { return pattern != ROUTE_ADD_FRIENDS; });
    signIn(0, false);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/"_s}));
    // The profile setup's own landing, and a share link's, stay home too; opening the route on
    // purpose (a deep link) still shows it.
    router->navigate(u"/add-friends?arrival=1&entry=landing"_s);
    router->push(u"/add-friends?token=t&entry=landing"_s);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/"_s}));
    router->push(u"/add-friends?token=t"_s);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/"_s, u"/add-friends?token=t"_s}));
}

TEST_F(GuardFixture, BlankNicknameIsHeldOnProfileSetupExceptCostume) {
    signIn(2, true);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/onboarding/profile"_s}));
    router->push(u"/costume?target=me"_s);
    EXPECT_EQ(router->currentPattern(), u"/costume"_s);
    router->push(u"/chat/dm/c1"_s);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/onboarding/profile"_s}));
    router->navigate(u"/me"_s);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/onboarding/profile"_s}));

    // Setup done: the profile page finishes by itself (the guard leaves it be).
    needsSetup = false;
    guard->evaluate();
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/onboarding/profile"_s}));
}

TEST_F(GuardFixture, FriendShareLink) {
    signIn(2, false);
    router->push(u"/f/tok1?share=wx"_s);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/"_s, u"/add-friends?token=tok1&share=wx&hit=1"_s}));
    router->push(u"/scan"_s);
    router->push(u"/f/tok2"_s);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/"_s, u"/add-friends?token=tok2&share=&hit=2"_s}));

    // Opened from outside as the only screen, by a user without islands.
    groups = 0;
    router->resetTo(u"/f/tok3"_s);
    EXPECT_EQ(router->stackHrefs(),
              (QStringList{u"/"_s, u"/add-friends?token=tok3&share=&hit=3&entry=landing"_s}));

    // While the profile needs setup the token waits with the friend store.
    needsSetup = true;
    router->resetTo(u"/f/tok4?share=qq"_s);
    EXPECT_EQ(presented, (QList<std::pair<QString, QString>>{{u"tok4"_s, u"qq"_s}}));
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/onboarding/profile"_s}));
}
