#pragma once

// Everything navigation needs, built once by the composition root: the router (the Navigator every
// controller is handed), the screen registry and the route guard over the session, profile and group
// stores. Exposes the router and the registry to QML and takes the links the application was opened
// with.
//
//   NavigationContext nav(&analytics, clock);            // the router exists before the controllers
//   MessagingContext messaging(..., nav.router(), ...);  // which lead somewhere through it
//   nav.installGuard(auth, profile, messaging.groups());
//   nav.connectNavigator(messaging.navigator());         // the Messages double press reaches the list
//   nav.exposeTo(engine);                                // NavigationRouter, ScreenRegistry
//   nav.openLinks(kiwaLinksIn(arguments));               // and each argument a second start hands over

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class QQmlEngine;

namespace kiwa::core {
class Analytics;
class AuthStore;
class Clock;
class ProfileStore;
} // namespace kiwa::core

namespace kiwa::messaging {
class ConversationNavigator;
class GroupCountStore;
} // namespace kiwa::messaging

namespace kiwa::frame::navigation {

class ProtectedRoute;
class Router;
class ScreenRegistry;

class NavigationContext : public QObject {
    Q_OBJECT
public:
    // `analytics` may be null; it and the clock must outlive this context. The stack starts on the
    // home.
    NavigationContext(core::Analytics* analytics, core::Clock& clock, QObject* parent = nullptr);
    ~NavigationContext() override;

    // The route guard over the stores, which must outlive this context. Once, before the views load.
    // `presentShareToken` takes a friend link's invite met before the profile is set up (may be empty).
    void installGuard(core::AuthStore& auth, core::ProfileStore& profile, messaging::GroupCountStore& groups,
                      std::function<void(const QString& token, const QString& share)> presentShareToken = {});

    Router& router() { return *m_router; }
    ScreenRegistry& screens() { return *m_screens; }
    // Only after installGuard().
    ProtectedRoute& guard() { return *m_guard; }

    void connectNavigator(messaging::ConversationNavigator& navigator);
    void exposeTo(QQmlEngine& engine);
    // Opens each link that leads to a page (see resolveDeepLinkHref); returns how many did.
    int openLinks(const QStringList& links);

private:
    core::Analytics* m_analytics;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ScreenRegistry> m_screens;
    std::unique_ptr<ProtectedRoute> m_guard;
};

} // namespace kiwa::frame::navigation
