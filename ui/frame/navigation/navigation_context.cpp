/*
 * Owns the router, the screen registry and, once installGuard runs, the route guard. The router
 * asks the registry whether a pattern has a screen, the guard is built over the auth, profile and
 * group stores and moves the router, and openLinks feeds deep links to the router one by one.
 */
#include "navigation_context.h"

#include "protected_route.h"
#include "qml_instances.h"
#include "router.h"
#include "screen_registry.h"

#include <QQmlEngine>

namespace kiwa::frame::navigation {

NavigationContext::NavigationContext(core::Analytics* analytics, core::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_analytics(analytics)
    , m_router(std::make_unique<Router>(RouterConfig{&clock, analytics, {}}))
    , m_screens(std::make_unique<ScreenRegistry>()) {
    // The registry is asked at each check, so screens registered after construction count.
    m_router->setScreenCheck(
        [screens = m_screens.get()](const QString& pattern) { return screens->hasScreen(pattern); });
    m_router->resetTo(QString(ROUTE_HOME));
}

NavigationContext::~NavigationContext() = default;

void NavigationContext::installGuard(core::AuthStore& auth, core::ProfileStore& profile,
                                     messaging::GroupCountStore& groups,
                                     std::function<void(const QString&, const QString&)> presentShareToken) {
    GuardSources sources = ProtectedRoute::sourcesFor(auth, profile, groups);
    sources.presentShareToken = std::move(presentShareToken);
    // The guard drives the router this context owns, and the stores must outlive it.
    m_guard = std::make_unique<ProtectedRoute>(*m_router, std::move(sources), m_analytics);
    m_guard->watch(auth, profile, groups);
    // What it would have done when the stack opened on the home.
    m_guard->evaluate();
}

void NavigationContext::connectNavigator(messaging::ConversationNavigator& navigator) {
    m_router->forwardLocateUnreadTo(navigator);
}

void NavigationContext::exposeTo(QQmlEngine& engine) {
    components::provide<Router>(engine, m_router.get());
    components::provide<ScreenRegistry>(engine, m_screens.get());
}

int NavigationContext::openLinks(const QStringList& links) {
    int opened = 0;
    // Every link is tried whatever earlier ones did: three links of which two open return 2.
    for (const QString& link : links)
        opened += m_router->openDeepLink(link) ? 1 : 0;
    return opened;
}

} // namespace kiwa::frame::navigation
