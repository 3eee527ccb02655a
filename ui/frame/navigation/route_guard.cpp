/*
 * Pure decision functions for the route guard: from a snapshot of auth status, the top route and
 * the store values they choose a router action and flags without touching the router.
 * decideProtectedRoute handles the sign-in redirects, profile onboarding, the home and the
 * add-friends landing once per sign-in; resolveFriendShareLink decides where a friend share link
 * leads.
 */
#include "route_guard.h"

#include "auth_store.h"
#include "routes.h"

namespace kiwa::frame::navigation {

namespace {

using Kind = GuardAction::Kind;

bool inSignInGroup(const QStringList& segments) {
    return !segments.isEmpty() && segments.first() == SEGMENT_GLOBAL_GROUP;
}

QString firstSegment(const QStringList& segments) {
    return segments.isEmpty() ? QString() : segments.first();
}

} // namespace

std::optional<QString> resolveAuthRedirect(const QString& status, bool inSignInGroup) {
    // Statuses other than signed out and signed in give no redirect.
    if (status == core::AUTH_STATUS_ANON)
        return inSignInGroup ? std::nullopt : std::optional<QString>(QString(ROUTE_LOGIN));
    if (status == core::AUTH_STATUS_AUTHED)
        return inSignInGroup ? std::optional<QString>(QString(ROUTE_HOME)) : std::nullopt;
    return std::nullopt;
}

// Checked in order: session, then profile setup, then groups; a session with setup done and 0
// groups leads to add friends.
QString resolveLaunchRoute(bool hasSession, int groupCount, bool profileNeedsSetup) {
    if (!hasSession)
        return QString(ROUTE_LOGIN);
    if (profileNeedsSetup)
        return QString(ROUTE_ONBOARDING_PROFILE);
    return groupCount > 0 ? QString(ROUTE_HOME) : QString(ROUTE_ADD_FRIENDS);
}

GuardDecision decideProtectedRoute(const GuardSnapshot& s) {
    GuardDecision decision;
    decision.landing = s.landing;
    const bool signIn = inSignInGroup(s.segments);
    // Any status but signed in clears the landing flag, so the next sign-in can land again.
    if (s.status != core::AUTH_STATUS_AUTHED) {
        decision.landing = false;
        if (const auto path = resolveAuthRedirect(s.status, signIn))
            decision.action = {Kind::DismissTo, *path, {}};
        return decision;
    }
    if (signIn) {
        decision.action = {Kind::Replace, QString(ROUTE_HOME), {}};
        return decision;
    }
    // Nothing is decided until both the group count and the profile state are known.
    if (!s.groupCount || !s.profileNeedsSetup)
        return decision;

    const QString target = resolveLaunchRoute(true, *s.groupCount, *s.profileNeedsSetup);
    decision.launchTarget = target;
    const QString first = firstSegment(s.segments);
    const bool inOnboarding = isMemberOnboardingRoute(first);
    if (target == ROUTE_ONBOARDING_PROFILE) {
        // Outside the onboarding routes the user is sent to profile setup, except on the costume
        // route, which is left alone.
        if (!inOnboarding && s.pathname != core::ROUTE_COSTUME)
            decision.action = {Kind::DismissTo, target, {}};
        return decision;
    }
    if (target == ROUTE_HOME) {
        decision.landing = false;
        // Onboarding routes other than the profile page are left for the home; on the profile page
        // the user stays.
        if (inOnboarding && s.pathname != ROUTE_ONBOARDING_PROFILE)
            decision.action = {Kind::Replace, QString(ROUTE_HOME), {}};
        return decision;
    }
    // The add-friends landing, once per sign-in.
    if (s.landing)
        return decision;
    // Arriving on a hub route counts as the landing without moving.
    if (isHubArrivalRoute(first)) {
        decision.landing = true;
        return decision;
    }
    if (inOnboarding || isPairingLineRoute(first))
        return decision;
    decision.landing = true;
    // The stack becomes the home with add friends on top, tagged entry=landing.
    decision.action = {
        Kind::ResetAndPush, QString(ROUTE_HOME),
        buildHref(QString(ROUTE_ADD_FRIENDS), {{QStringLiteral("entry"), QStringLiteral("landing")}})};
    return decision;
}

ShareLinkDecision resolveFriendShareLink(const ShareLinkSnapshot& s) {
    ShareLinkDecision decision;
    if (s.status == core::AUTH_STATUS_ANON) {
        decision.action = {Kind::DismissTo, QString(ROUTE_LOGIN), {}};
        return decision;
    }
    // Any other status, or an unknown count or profile state, waits on the share screen.
    if (s.status != core::AUTH_STATUS_AUTHED || !s.groupCount || !s.profileNeedsSetup) {
        decision.wait = true;
        return decision;
    }
    const QString token = s.token.trimmed();
    // Profile setup comes first; a non-blank token is handed over so the invite is not lost.
    if (*s.profileNeedsSetup) {
        if (!token.isEmpty()) {
            decision.presentToken = token;
            decision.share = s.share.value_or(QString());
        }
        decision.action = {Kind::DismissTo, QString(ROUTE_ONBOARDING_PROFILE), {}};
        return decision;
    }

    QList<std::pair<QString, QString>> query;
    if (!token.isEmpty()) {
        query = {{QStringLiteral("token"), token},
                 {QStringLiteral("share"), s.share.value_or(QString())},
                 {QStringLiteral("hit"), QString::number(s.hit)}};
        decision.usedHit = true;
    }
    const QString target = buildHref(QString(ROUTE_ADD_FRIENDS), query);

    // Looks down from the nearest entry: friend profile, scan and my QR are passed over, add
    // friends ends the search as found, and any other pattern ends it. [scan, add friends, home]
    // dismisses back to the hub; [home] replaces the share screen.
    bool hubBelow = false;
    for (const QString& pattern : s.patternsBelow) {
        if (pattern == ROUTE_ADD_FRIENDS) {
            hubBelow = true;
            break;
        }
        if (pattern != core::ROUTE_FRIEND_PROFILE && pattern != core::ROUTE_SCAN && pattern != ROUTE_MY_QR)
            break;
    }
    if (!s.patternsBelow.isEmpty()) {
        decision.action = {hubBelow ? Kind::DismissTo : Kind::Replace, target, {}};
        return decision;
    }
    // The landing tag is added only with no groups and nothing below the share screen.
    if (*s.groupCount == 0)
        query.append({QStringLiteral("entry"), QStringLiteral("landing")});
    decision.action = {Kind::ResetAndPush, QString(ROUTE_HOME), buildHref(QString(ROUTE_ADD_FRIENDS), query)};
    return decision;
}

} // namespace kiwa::frame::navigation
