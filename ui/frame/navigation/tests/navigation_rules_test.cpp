// The route table, redirects, link whitelists and guard decisions as plain functions.

#include "route_guard.h"
#include "routes.h"
#include "scheme_handler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa::frame::navigation;
using namespace Qt::StringLiterals;
using Kind = GuardAction::Kind;

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}
std::string str(const std::optional<QString>& s) {
    return s ? s->toStdString() : std::string("<none>");
}

} // namespace

TEST(RouteTable, MatchesPatternsAndReadsTypedParameters) {
    struct Case {
        QString href;
        QString pattern;
        // Compared as a whole QVariantMap, so keys the route does not read must be absent and
        // types matter: jumpSeq and price are doubles, expectFree a bool, the rest strings.
        QVariantMap params;
    };
    // Traced cases: "c%2F1" decodes to "c/1" and jumpSeq "12" becomes 12.0, while "abc", "inf" and
    // "nan" drop it; kind is "dm" only in exact lower case and "group" otherwise, even when
    // absent; an unknown costume target becomes "ai"; expectFree takes only "1" or "0"; price
    // "1e999" is dropped; url is present but empty when missing; a trailing slash and fragment are
    // ignored; "/chat/group" has no id and is not found.
    const Case cases[] = {
        {u"/"_s, u"/"_s, {}},
        {u""_s, u"/"_s, {}},
        {u"/space?spaceNo=7&junk=1"_s, u"/space"_s, {{u"spaceNo"_s, u"7"_s}}},
        {u"/chat/group/c%2F1?jumpSeq=12"_s,
         u"/chat/group/[conversationId]"_s,
         {{u"conversationId"_s, u"c/1"_s}, {u"jumpSeq"_s, 12.0}}},
        {u"/chat/dm/d1?jumpSeq=abc"_s, u"/chat/dm/[conversationId]"_s, {{u"conversationId"_s, u"d1"_s}}},
        {u"/chat/dm/d1?jumpSeq=inf"_s, u"/chat/dm/[conversationId]"_s, {{u"conversationId"_s, u"d1"_s}}},
        {u"/chat/dm/d1?jumpSeq=nan"_s, u"/chat/dm/[conversationId]"_s, {{u"conversationId"_s, u"d1"_s}}},
        {u"/chat-search/c1?kind=dm"_s,
         u"/chat-search/[conversationId]"_s,
         {{u"conversationId"_s, u"c1"_s}, {u"kind"_s, u"dm"_s}}},
        {u"/chat-search/c1?kind=DM"_s,
         u"/chat-search/[conversationId]"_s,
         {{u"conversationId"_s, u"c1"_s}, {u"kind"_s, u"group"_s}}},
        {u"/chat-search/c1"_s,
         u"/chat-search/[conversationId]"_s,
         {{u"conversationId"_s, u"c1"_s}, {u"kind"_s, u"group"_s}}},
        {u"/costume?target=profile"_s, u"/costume"_s, {{u"target"_s, u"profile"_s}}},
        {u"/costume?target=x&spaceNo=3"_s, u"/costume"_s, {{u"target"_s, u"ai"_s}, {u"spaceNo"_s, u"3"_s}}},
        {u"/divination/qian?expectFree=1&price=30"_s,
         u"/divination/qian"_s,
         {{u"expectFree"_s, true}, {u"price"_s, 30.0}}},
        {u"/divination/tarot?expectFree=0&price=1e999"_s, u"/divination/tarot"_s, {{u"expectFree"_s, false}}},
        {u"/divination/tarot?expectFree=yes"_s, u"/divination/tarot"_s, {}},
        {u"/feedback/new"_s, u"/feedback/new"_s, {}},
        {u"/feedback/t9"_s, u"/feedback/[threadId]"_s, {{u"threadId"_s, u"t9"_s}}},
        {u"/notebook/c1/note?path=a%2Fb.md"_s,
         u"/notebook/[conversationId]/note"_s,
         {{u"conversationId"_s, u"c1"_s}, {u"path"_s, u"a/b.md"_s}}},
        {u"/link-webview"_s, u"/link-webview"_s, {{u"url"_s, u""_s}}},
        {u"/add-friends/?token=T&share=&entry=landing#x"_s,
         u"/add-friends"_s,
         {{u"token"_s, u"T"_s}, {u"share"_s, u""_s}, {u"entry"_s, u"landing"_s}}},
        {u"/settings/profile"_s, u"/settings/profile"_s, {}},
        {u"/nope/deeper"_s, u"+not-found"_s, {}},
        {u"/chat/group"_s, u"+not-found"_s, {}},
    };
    for (const Case& c : cases) {
        const RouteMatch match = matchRoute(c.href);
        EXPECT_EQ(match.pattern, c.pattern) << str(c.href);
        EXPECT_EQ(match.params, c.params) << str(c.href);
    }
}

// The pathname loses its trailing slash and the href is rebuilt from it plus the query, so
// "/chat/group/c1/?jumpSeq=3" becomes "/chat/group/c1?jumpSeq=3".
TEST(RouteTable, PathnamePresentationAndSegments) {
    const RouteMatch chat = matchRoute(u"/chat/group/c1/?jumpSeq=3"_s);
    EXPECT_EQ(str(chat.pathname), "/chat/group/c1");
    EXPECT_EQ(str(chat.href), "/chat/group/c1?jumpSeq=3");
    EXPECT_EQ(chat.segments(), (QStringList{u"chat"_s, u"group"_s, u"[conversationId]"_s}));
    EXPECT_EQ(chat.presentation, Presentation::Card);
    // The group page and the notebook note are the modal routes checked here; the chat stays a
    // card.
    EXPECT_EQ(matchRoute(u"/group/c1"_s).presentation, Presentation::Modal);
    EXPECT_EQ(matchRoute(u"/notebook/c1/note"_s).presentation, Presentation::Modal);
    // Sign-in gets the "(global)" prefix and each tab "(main)" plus its tab name, while
    // onboarding, not being a tab, keeps its pattern's segments.
    EXPECT_EQ(matchRoute(u"/login"_s).segments(), (QStringList{u"(global)"_s, u"login"_s}));
    EXPECT_EQ(matchRoute(u"/missions"_s).segments(), (QStringList{u"(main)"_s, u"missions"_s}));
    EXPECT_EQ(matchRoute(u"/onboarding/profile"_s).segments().first(), u"onboarding"_s);
}

TEST(RouteTable, RedirectRoutes) {
    struct Case {
        QString href;
        bool overseas;
        std::optional<QString> target; // none: shown as it is
    };
    // The invite code moves into token with its percent-encoding kept; any "/app" path, bare or
    // with a query, goes home; qian redirects to "/divination" only when overseas, keeping spaceNo
    // and conversationId but not price; tarot and add friends are shown as they are.
    const Case cases[] = {
        {u"/invite/ABC"_s, false, u"/add-friends?token=ABC"_s},
        {u"/app/invite/A%20B"_s, false, u"/add-friends?token=A%20B"_s},
        {u"/app"_s, false, u"/"_s},
        {u"/app/some/callback?code=1"_s, false, u"/"_s},
        {u"/divination/qian?spaceNo=5&conversationId=c1&price=3"_s, true,
         u"/divination?spaceNo=5&conversationId=c1"_s},
        {u"/divination/qian?spaceNo=5"_s, false, {}},
        {u"/divination/tarot?spaceNo=5"_s, true, {}},
        {u"/add-friends"_s, false, {}},
    };
    for (const Case& c : cases) {
        const auto target = resolveRedirect(matchRoute(c.href), c.overseas);
        EXPECT_EQ(target, c.target) << str(c.href);
    }
}

TEST(RouteLinks, NewPageWhitelist) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"kiwa://nbti?spaceNo=1&conversationId=c"_s, u"/nbti?spaceNo=1&conversationId=c"_s},
        {u"kiwa:///nbti/?spaceNo=1"_s, u"/nbti?spaceNo=1"_s},
        {u"kiwa://add-friends"_s, u"/add-friends"_s},
        {u"kiwa://"_s, {}},
        {u"/add-friends?tab=requests"_s, u"/add-friends?tab=requests"_s},
        {u"/nbti#top"_s, u"/nbti"_s},
        {u"kiwa://settings/profile"_s, {}},
        {u"/settings"_s, {}},
        {u"https://kiwa.example/nbti"_s, {}},
        {u"kiwa://nbtix"_s, {}},
    };
    for (const auto& [link, href] : cases)
        EXPECT_EQ(resolveNewPageHref(link), href) << str(link);
}

// Whitelisted kiwa links follow the new-page rules; invite and share paths, via kiwa or http(s)
// whatever the host, come back as the raw in-app path and query, not yet redirected; everything
// else gives none.
TEST(RouteLinks, DeepLinksFromTheSystem) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"kiwa://nbti?spaceNo=1"_s, u"/nbti?spaceNo=1"_s},
        {u"kiwa://invite/ABC"_s, u"/invite/ABC"_s},
        {u"kiwa://f/tok?share=wx"_s, u"/f/tok?share=wx"_s},
        {u"https://kiwa.example/f/tok"_s, u"/f/tok"_s},
        {u"https://kiwa.example/app/invite/XY?x=1"_s, u"/app/invite/XY?x=1"_s},
        {u"http://kiwa.example/invite/ABC"_s, u"/invite/ABC"_s},
        {u"https://kiwa.example/settings/profile"_s, {}},
        {u"kiwa://settings/profile"_s, {}},
        {u"ftp://kiwa.example/f/tok"_s, {}},
        {u"--verbose"_s, {}},
    };
    for (const auto& [link, href] : cases)
        EXPECT_EQ(resolveDeepLinkHref(link), href) << str(link);
}

// Hub arrival is a subset of the pairing line: add-friends and f are both, scan, my-qr, chat and
// friend-profile only the latter, settings neither.
TEST(RouteSegments, OnboardingHubAndPairingLine) {
    EXPECT_TRUE(isMemberOnboardingRoute(u"onboarding"_s));
    EXPECT_FALSE(isMemberOnboardingRoute(u"costume"_s));
    for (const QString& s : {u"add-friends"_s, u"f"_s})
        EXPECT_TRUE(isHubArrivalRoute(s) && isPairingLineRoute(s)) << str(s);
    for (const QString& s : {u"scan"_s, u"my-qr"_s, u"chat"_s, u"friend-profile"_s})
        EXPECT_TRUE(!isHubArrivalRoute(s) && isPairingLineRoute(s)) << str(s);
    EXPECT_FALSE(isPairingLineRoute(u"settings"_s));
}

// Loading never redirects; with the second argument true, anon stays and authed goes to "/", and
// with it false, anon goes to "/login" and authed stays.
TEST(RouteGuard, AuthRedirectAndLaunchRoute) {
    EXPECT_EQ(str(resolveAuthRedirect(u"loading"_s, false)), "<none>");
    EXPECT_EQ(str(resolveAuthRedirect(u"anon"_s, true)), "<none>");
    EXPECT_EQ(str(resolveAuthRedirect(u"anon"_s, false)), "/login");
    EXPECT_EQ(str(resolveAuthRedirect(u"authed"_s, true)), "/");
    EXPECT_EQ(str(resolveAuthRedirect(u"authed"_s, false)), "<none>");

    // A false first argument sends to sign-in whatever the count; a true third argument sends to
    // profile setup even with three groups; otherwise a count of one goes home and zero to add
    // friends.
    EXPECT_EQ(str(resolveLaunchRoute(false, 3, false)), "/login");
    EXPECT_EQ(str(resolveLaunchRoute(true, 3, true)), "/onboarding/profile");
    EXPECT_EQ(str(resolveLaunchRoute(true, 0, true)), "/onboarding/profile");
    EXPECT_EQ(str(resolveLaunchRoute(true, 1, false)), "/");
    EXPECT_EQ(str(resolveLaunchRoute(true, 0, false)), "/add-friends");
}

TEST(RouteGuard, Decisions) {
    struct Case {
        QString name;
        QString status;
        QString href;
        std::optional<int> groups;
        std::optional<bool> needsSetup;
        bool landing;
        GuardAction action;
        // The landing flag the decision must return: a signed-out redirect or an account with
        // islands clears it, while landing or already being on the hub or a share link sets it.
        bool landingAfter;
    };
    const QString landingHref = u"/add-friends?entry=landing"_s;
    // Traced cases: anon off sign-in dismisses to "/login"; loading, an unknown group count or an
    // unknown profile waits; authed on sign-in is replaced by "/"; a blank nickname is dismissed
    // to profile setup except on costume or onboarding; a new user with zero groups at home gets
    // "/" reset and landingHref pushed, but only while landing is false.
    const Case cases[] = {
        {u"signed out deep link"_s,
         u"anon"_s,
         u"/chat/group/c1"_s,
         {},
         {},
         true,
         {Kind::DismissTo, u"/login"_s, {}},
         false},
        {u"signed out on login"_s, u"anon"_s, u"/login"_s, {}, {}, false, {}, false},
        {u"loading waits"_s, u"loading"_s, u"/chat/group/c1"_s, {}, {}, false, {}, false},
        {u"signed in on login"_s,
         u"authed"_s,
         u"/login"_s,
         1,
         false,
         false,
         {Kind::Replace, u"/"_s, {}},
         false},
        {u"unknown group count waits"_s, u"authed"_s, u"/"_s, {}, false, false, {}, false},
        {u"unknown profile waits"_s, u"authed"_s, u"/"_s, 2, {}, false, {}, false},
        {u"blank nickname held"_s,
         u"authed"_s,
         u"/space"_s,
         2,
         true,
         false,
         {Kind::DismissTo, u"/onboarding/profile"_s, {}},
         false},
        {u"blank nickname on costume"_s, u"authed"_s, u"/costume?target=me"_s, 2, true, false, {}, false},
        {u"blank nickname in onboarding"_s, u"authed"_s, u"/onboarding/profile"_s, 0, true, false, {}, false},
        {u"islands: onboarding page finishes itself"_s,
         u"authed"_s,
         u"/onboarding/profile"_s,
         2,
         false,
         true,
         {},
         false},
        {u"islands: home stays"_s, u"authed"_s, u"/"_s, 2, false, true, {}, false},
        {u"new user lands"_s,
         u"authed"_s,
         u"/"_s,
         0,
         false,
         false,
         {Kind::ResetAndPush, u"/"_s, landingHref},
         true},
        {u"landing once"_s, u"authed"_s, u"/"_s, 0, false, true, {}, true},
        {u"already on the hub"_s, u"authed"_s, u"/add-friends"_s, 0, false, false, {}, true},
        {u"on a share link"_s, u"authed"_s, u"/f/tok"_s, 0, false, false, {}, true},
        {u"on the pairing line"_s, u"authed"_s, u"/scan"_s, 0, false, false, {}, false},
        {u"in a chat"_s, u"authed"_s, u"/chat/dm/c1"_s, 0, false, false, {}, false},
        {u"in onboarding"_s, u"authed"_s, u"/onboarding/profile"_s, 0, false, false, {}, false},
    };
    for (const Case& c : cases) {
        const RouteMatch top = matchRoute(c.href);
        // The snapshot fields go positionally: status, segments, pathname, group count, needs
        // setup, landing.
        const GuardDecision d =
            decideProtectedRoute({c.status, top.segments(), top.pathname, c.groups, c.needsSetup, c.landing});
        EXPECT_EQ(d.action, c.action)
            << str(c.name) << ": " << str(d.action.href) << " " << str(d.action.pushHref);
        EXPECT_EQ(d.landing, c.landingAfter) << str(c.name);
    }
}

TEST(RouteGuard, FriendShareLink) {
    // Base case: signed in, two groups, profile done, token "tok", share "wx", nothing below, and
    // 4 in the last field, which shows up as hit=4 in the targets.
    ShareLinkSnapshot base{u"authed"_s, 2, false, u"tok"_s, QString(u"wx"_s), {}, 4};

    auto anon = base;
    anon.status = u"anon"_s;
    EXPECT_EQ(resolveFriendShareLink(anon).action, (GuardAction{Kind::DismissTo, u"/login"_s, {}}));
    auto unknown = base;
    unknown.groupCount.reset();
    // An unknown group count asks to wait instead of acting.
    EXPECT_TRUE(resolveFriendShareLink(unknown).wait);

    auto setup = base;
    setup.profileNeedsSetup = true;
    // Held on profile setup, the token and share are handed back in presentToken and share
    // alongside the dismissal.
    const auto held = resolveFriendShareLink(setup);
    EXPECT_EQ(str(held.presentToken), "tok");
    EXPECT_EQ(str(held.share), "wx");
    EXPECT_EQ(held.action, (GuardAction{Kind::DismissTo, u"/onboarding/profile"_s, {}}));

    const QString target = u"/add-friends?token=tok&share=wx&hit=4"_s;
    auto overHub = base;
    // With only pairing-line screens listed before the hub, the link dismisses down to the target;
    // with a chat among them, it replaces instead.
    overHub.patternsBelow = {u"/scan"_s, u"/friend-profile"_s, u"/add-friends"_s, u"/"_s};
    EXPECT_EQ(resolveFriendShareLink(overHub).action, (GuardAction{Kind::DismissTo, target, {}}));
    auto overChat = base;
    overChat.patternsBelow = {u"/chat/dm/[conversationId]"_s, u"/add-friends"_s};
    EXPECT_EQ(resolveFriendShareLink(overChat).action, (GuardAction{Kind::Replace, target, {}}));

    // With zero groups the hit value is used, and the target, with share= kept empty and
    // entry=landing added, is pushed over a reset home.
    auto coldStart = base;
    coldStart.groupCount = 0;
    coldStart.share.reset();
    const auto cold = resolveFriendShareLink(coldStart);
    EXPECT_TRUE(cold.usedHit);
    EXPECT_EQ(cold.action, (GuardAction{Kind::ResetAndPush, u"/"_s,
                                        u"/add-friends?token=tok&share=&hit=4&entry=landing"_s}));

    auto noToken = base;
    // A token of only spaces counts as none: the hit goes unused and add friends opens bare by
    // replacement.
    noToken.token = u"  "_s;
    noToken.patternsBelow = {u"/"_s};
    const auto bare = resolveFriendShareLink(noToken);
    EXPECT_FALSE(bare.usedHit);
    EXPECT_EQ(bare.action, (GuardAction{Kind::Replace, u"/add-friends"_s, {}}));
}

TEST(SchemeHandler, PicksKiwaLinksFromTheArguments) {
    // The prefix match ignores case, but the links keep their own case and order; the program path
    // and flags are dropped.
    EXPECT_EQ(kiwaLinksIn({u"/usr/bin/kiwa"_s, u"--flag"_s, u"KIWA://nbti"_s, u"kiwa://f/x"_s}),
              (QStringList{u"KIWA://nbti"_s, u"kiwa://f/x"_s}));
}
