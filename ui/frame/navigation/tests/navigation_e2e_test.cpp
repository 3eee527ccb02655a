// The route guard over the real session, profile and group stores against kiwa-service: a signed-out
// deep link goes to sign-in, a new account is held on profile setup and then lands once on add
// friends, an account with islands stays home, and signing out goes back to sign-in.

#include "analytics.h"
#include "clock.h"
#include "local_service.h"
#include "messaging/conversations/group_count_store.h"
#include "navigation_context.h"
#include "profile/profile_store.h"
#include "protected_route.h"
#include "router.h"
#include "screen_registry.h"
#include "session_world.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace kiwa::frame::navigation;
using namespace Qt::StringLiterals;
using kiwa::testing::waitUntil;

namespace {

struct GuardOverService : ::testing::Test {
    kiwa::testing::ServiceFixture service;
    std::unique_ptr<kiwa::testing::SessionWorld> auth;
    std::unique_ptr<core::ProfileStore> profile;
    std::unique_ptr<messaging::GroupCountStore> groups;
    std::unique_ptr<NavigationContext> navigation;
    Router* router = nullptr;
    ProtectedRoute* guard = nullptr;

    void SetUp() override {
        ASSERT_TRUE(service.ok()) << service.output().toStdString();
        auth = std::make_unique<kiwa::testing::SessionWorld>(service.baseUrl());
        core::AuthStore& session = *auth->store;
        profile = std::make_unique<core::ProfileStore>(*auth->http, session);
        messaging::GroupCountStoreConfig config;
        config.fetchGroups = messaging::httpGroupsFetcher(*auth->http);
        config.userNo = [&session] { return session.userNo(); };
        config.hasSession = [&session] { return session.session().has_value(); };
        groups = std::make_unique<messaging::GroupCountStore>(config);
        QObject::connect(&session, &core::AuthStore::userStoresInvalidated, groups.get(),
                         &messaging::GroupCountStore::invalidate);

        navigation = std::make_unique<NavigationContext>(&auth->analytics, core::Clock::system());
        navigation->installGuard(session, *profile, *groups);
        router = &navigation->router();
        guard = &navigation->guard();
    }

    void signIn(const QString& phone) {
        ASSERT_TRUE(QCoro::waitFor(auth->store->sendOtp(phone)).ok());
        const auto verified = QCoro::waitFor(auth->store->verifyOtp(phone, u"123456"_s));
        ASSERT_TRUE(verified.ok()) << verified.error().toString().toStdString();
    }
};

} // namespace

TEST_F(GuardOverService, NewAccountIsHeldOnProfileSetupThenLandsOnAddFriendsOnce) {
    // Opened on a chat link before the session is known.
    router->resetTo(u"/chat/group/c1"_s);
    router->setNavigationReady(true);
    ASSERT_TRUE(QCoro::waitFor(auth->store->bootstrap()).ok());
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/login"_s}));

    signIn(u"13900000123"_s); // nobody yet: a new account without a nickname or islands
    ASSERT_TRUE(waitUntil([&] { return router->currentPathname() == ROUTE_ONBOARDING_PROFILE; }))
        << router->stackHrefs().join(u", "_s).toStdString();
    EXPECT_EQ(groups->groupCount(), 0);

    // Any other route is refused while the nickname is blank, except the costume editor.
    router->push(u"/me"_s);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/onboarding/profile"_s}));
    router->push(u"/costume?target=me"_s);
    EXPECT_EQ(router->currentPattern(), u"/costume"_s);
    router->back();

    // The profile setup saves a nickname and finishes by going home; the guard lands on add friends
    // (once it has a screen).
    navigation->screens().registerScreen(u"/add-friends"_s, QUrl(u"qrc:/add-friends.qml"_s));
    core::MeProfileUpdate change;
    change.nickname = u"Tamsin"_s;
    ASSERT_TRUE(QCoro::waitFor(profile->update(change)).ok());
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/onboarding/profile"_s}));
    router->replace(u"/"_s);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/"_s, u"/add-friends?entry=landing"_s}));
    router->back();
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/"_s}));

    const auto dispatched = auth->sink.named(QString(core::AnalyticsEvent::LOGIN_DISPATCH));
    ASSERT_EQ(dispatched.size(), 2);
    EXPECT_EQ(dispatched[0].props.value(u"target"_s), u"/onboarding/profile"_s);
    EXPECT_EQ(dispatched[1].props.value(u"target"_s), u"/add-friends"_s);
    EXPECT_EQ(dispatched[1].props.value(u"is_new_user"_s), true);

    QCoro::waitFor(auth->store->signOut());
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/login"_s}));
    EXPECT_FALSE(guard->landing());
}

TEST_F(GuardOverService, AccountWithIslandsGoesHomeAndShareLinksReachTheHub) {
    router->resetTo(u"/login"_s);
    router->setNavigationReady(true);
    ASSERT_TRUE(QCoro::waitFor(auth->store->bootstrap()).ok());
    signIn(u"13800138000"_s); // Mika: three islands
    ASSERT_TRUE(waitUntil([&] { return groups->groupCount().has_value() && profile->hasProfile(); }));
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/"_s}));

    // Links the application is opened with (or a second start hands over); the settings one opens nothing.
    EXPECT_EQ(navigation->openLinks({u"kiwa://f/tok9?share=wx"_s, u"kiwa://settings/profile"_s}), 1);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/"_s, u"/add-friends?token=tok9&share=wx&hit=1"_s}));
    EXPECT_TRUE(router->openDeepLink(u"https://kiwa.example/invite/ABC"_s));
    EXPECT_EQ(router->currentVariant().value(u"href"_s).toString(), u"/add-friends?token=ABC"_s);
}
