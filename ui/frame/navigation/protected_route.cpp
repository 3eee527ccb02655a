/*
 * Runs the route guard. Each signal from the router or a watched store calls evaluate, which
 * repeats runOnce while a nested call asked for another round, up to kMaxRounds. runOnce asks for
 * group and profile fetches while signed in, then, once the router is ready, resolves a friend
 * share link on top, replays a link held over the sign-in, or passes a snapshot to
 * decideProtectedRoute. The decision's launch target is reported to analytics, its landing flag is
 * stored and its action is performed on the router. The decision functions keep no state; this
 * class keeps what must last between runs.
 */
#include "protected_route.h"

#include "analytics.h"
#include "auth_store.h"
#include "messaging/conversations/group_count_store.h"
#include "profile/profile_store.h"
#include "router.h"

#include <QLoggingCategory>
#include <utility>

namespace kiwa::frame::navigation {

Q_LOGGING_CATEGORY(lcGuard, "kiwa.frame.guard")

namespace {

// A guard move changes the stack, which runs the guard again; a decision that keeps moving after
// this many rounds is a loop between two rules, not a navigation.
constexpr int kMaxRounds = 8;

} // namespace

ProtectedRoute::ProtectedRoute(Router& router, GuardSources sources, core::Analytics* analytics,
                               QObject* parent)
    : QObject(parent)
    , m_router(router)
    , m_sources(std::move(sources))
    , m_analytics(analytics) {
    // Actions this guard performs change the stack and come back here through these connections,
    // which is why evaluate guards against re-entry.
    connect(&router, &Router::stackChanged, this, &ProtectedRoute::evaluate);
    connect(&router, &Router::navigationReadyChanged, this, &ProtectedRoute::evaluate);
}

GuardSources ProtectedRoute::sourcesFor(core::AuthStore& auth, core::ProfileStore& profile,
                                        messaging::GroupCountStore& groups) {
    GuardSources sources;
    sources.status = [&auth] { return auth.status(); };
    sources.groupCount = [&groups] { return groups.groupCount(); };
    // Unknown while no profile is loaded, so the decision waits instead of treating it as "no
    // setup needed".
    sources.profileNeedsSetup = [&profile]() -> std::optional<bool> {
        if (!profile.hasProfile())
            return std::nullopt;
        return profile.needsProfileSetup();
    };
    sources.groupsFetched = [&groups] { return groups.fetched(); };
    sources.profileFetched = [&profile] { return profile.fetched(); };
    sources.fetchGroups = [&groups] { groups.fetch(); };
    sources.fetchProfile = [&profile] { profile.requestFetch(); };
    return sources;
}

void ProtectedRoute::watch(core::AuthStore& auth, core::ProfileStore& profile,
                           messaging::GroupCountStore& groups) {
    connect(&auth, &core::AuthStore::statusChanged, this, &ProtectedRoute::evaluate);
    connect(&auth, &core::AuthStore::sessionChanged, this, &ProtectedRoute::evaluate);
    connect(&profile, &core::ProfileStore::profileChanged, this, &ProtectedRoute::evaluate);
    connect(&profile, &core::ProfileStore::stateChanged, this, &ProtectedRoute::evaluate);
    connect(&groups, &messaging::GroupCountStore::groupsChanged, this, &ProtectedRoute::evaluate);
    connect(&groups, &messaging::GroupCountStore::stateChanged, this, &ProtectedRoute::evaluate);
}

void ProtectedRoute::evaluate() {
    // A call arriving mid-run, such as the stackChanged of a push inside perform, only marks
    // another round, so runOnce never nests.
    if (m_running) {
        m_again = true;
        return;
    }
    m_running = true;
    int rounds = 0;
    do {
        m_again = false;
        runOnce();
    } while (m_again && ++rounds < kMaxRounds);
    // Still set after the cap means the last round's action caused yet another change.
    if (m_again)
        qCWarning(lcGuard) << "route guard kept moving; stopped at" << m_router.currentPathname();
    m_running = false;
}

void ProtectedRoute::runOnce() {
    const QString status = m_sources.status();
    if (status == core::AUTH_STATUS_AUTHED) {
        // Fetch requests come before the readiness check, so they start while the stack is not
        // ready yet.
        requestWhenUnfetched(m_sources.groupsFetched(), m_groupsFetchedSeen, m_sources.fetchGroups);
        requestWhenUnfetched(m_sources.profileFetched(), m_profileFetchedSeen, m_sources.fetchProfile);
    } else {
        // Clearing the memory means the next sign-in asks for both lists again if they are
        // unfetched.
        m_groupsFetchedSeen.reset();
        m_profileFetchedSeen.reset();
    }
    const auto top = m_router.top();
    // No route decision without a top entry or before the router reports ready.
    if (!top || !m_router.navigationReady())
        return;
    // The share-link screen follows its own rule instead of decideProtectedRoute; runShareLink
    // returns true on every path.
    if (top->pattern == core::ROUTE_FRIEND_LINK && runShareLink())
        return;
    if (m_heldShareLink && status == core::AUTH_STATUS_AUTHED && top->pattern != core::ROUTE_LOGIN) {
        // Signed in now (and moved off the sign-in screen): the link goes on from where it stopped.
        const QString link = *std::exchange(m_heldShareLink, std::nullopt);
        m_router.push(link);
        return;
    }

    GuardSnapshot snapshot;
    snapshot.status = status;
    snapshot.segments = top->segments();
    snapshot.pathname = top->pathname;
    snapshot.groupCount = m_sources.groupCount();
    snapshot.profileNeedsSetup = m_sources.profileNeedsSetup();
    snapshot.landing = m_landing;
    const GuardDecision decision = decideProtectedRoute(snapshot);
    if (decision.launchTarget)
        reportDispatch(*decision.launchTarget, snapshot.groupCount.value_or(0));
    // The landing flag is stored before the action runs, so the evaluation that the action
    // triggers sees it.
    setLanding(decision.landing);
    perform(decision.action);
}

bool ProtectedRoute::runShareLink() {
    // Copied because perform below may change the stack the reference points into.
    const RouteMatch link = *m_router.top();
    ShareLinkSnapshot snapshot;
    snapshot.status = m_sources.status();
    snapshot.groupCount = m_sources.groupCount();
    snapshot.profileNeedsSetup = m_sources.profileNeedsSetup();
    snapshot.token = link.params.value(QStringLiteral("token")).toString();
    if (link.params.contains(QStringLiteral("share")))
        snapshot.share = link.params.value(QStringLiteral("share")).toString();
    const QList<RouteMatch>& stack = m_router.stack();
    // Collects patterns from just below the top down to the bottom: the stack [home, add friends,
    // share link] gives [add friends, home].
    for (qsizetype i = stack.size() - 2; i >= 0; --i)
        snapshot.patternsBelow.append(stack[i].pattern);
    // The hit is the next count; m_shareHits grows only when the decision says it used it.
    snapshot.hit = m_shareHits + 1;

    const ShareLinkDecision decision = resolveFriendShareLink(snapshot);
    // While waiting the share screen stays on top, and true still keeps the general guard from
    // moving it.
    if (decision.wait)
        return true;
    // A signed-out user is sent to sign in; the invite waits for them rather than being lost.
    if (snapshot.status == core::AUTH_STATUS_ANON)
        m_heldShareLink = link.href;
    if (decision.usedHit)
        ++m_shareHits;
    if (decision.presentToken && m_sources.presentShareToken)
        m_sources.presentShareToken(*decision.presentToken, decision.share);
    perform(decision.action);
    return true;
}

// A fetch is asked for once each time the store's "fetched" flag drops, not on every evaluation while
// it is still loading.
void ProtectedRoute::requestWhenUnfetched(bool fetched, std::optional<bool>& seen,
                                          const std::function<void()>& fetch) {
    // Trace: seen unset and not fetched → ask, seen false; still not fetched → no ask; fetched →
    // seen true; fetched drops again → ask again.
    const bool ask = !fetched && seen != false;
    seen = fetched;
    if (ask && fetch)
        fetch();
}

void ProtectedRoute::perform(const GuardAction& action) {
    switch (action.kind) {
    case GuardAction::Kind::None:
        return;
    case GuardAction::Kind::DismissTo:
        m_router.dismissTo(action.href);
        return;
    case GuardAction::Kind::Replace:
        m_router.replace(action.href);
        return;
    case GuardAction::Kind::ResetAndPush:
        // The stack is cut back to one entry and a single page is pushed over it.
        m_router.resetTo(action.href);
        m_router.push(action.pushHref);
        return;
    }
}

void ProtectedRoute::setLanding(bool landing) {
    // Emits only on a real change.
    if (m_landing == landing)
        return;
    m_landing = landing;
    Q_EMIT landingChanged();
}

void ProtectedRoute::reportDispatch(const QString& target, int groupCount) {
    const std::pair<QString, int> seen{target, groupCount};
    // The same target with the same count is reported once; a change of either reports again.
    if (m_lastDispatch == seen)
        return;
    m_lastDispatch = seen;
    if (m_analytics)
        m_analytics->safeTrack(QString(core::AnalyticsEvent::LOGIN_DISPATCH),
                               {{QStringLiteral("target"), target},
                                {QStringLiteral("group_count"), groupCount},
                                {QStringLiteral("is_new_user"), groupCount == 0}});
}

} // namespace kiwa::frame::navigation
