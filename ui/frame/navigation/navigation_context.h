#pragma once

// Everything navigation needs, built once by the composition root: the router, the screen registry
// and the route guard over the session, profile and group stores. Exposes the router and the
// registry to QML and takes the links the application was opened with.
//
//   NavigationContext nav(auth, profile, groups, &analytics, clock);
//   nav.connectNavigator(conversationNavigator);   // list taps and notifications open chats
//   nav.exposeTo(engine);                          // "navigationRouter", "screenRegistry"
//   nav.openLinks(kiwaLinksIn(arguments));         // and each argument a second start hands over

#include <QObject>
#include <QStringList>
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
    // The stores must outlive this context. `analytics` may be null.
    NavigationContext(core::AuthStore& auth, core::ProfileStore& profile, messaging::GroupCountStore& groups,
                      core::Analytics* analytics, core::Clock& clock, QObject* parent = nullptr);
    ~NavigationContext() override;

    Router& router() { return *m_router; }
    ScreenRegistry& screens() { return *m_screens; }
    ProtectedRoute& guard() { return *m_guard; }

    void connectNavigator(messaging::ConversationNavigator& navigator);
    void exposeTo(QQmlEngine& engine);
    // Opens each link that leads to a page (see resolveDeepLinkHref); returns how many did.
    int openLinks(const QStringList& links);

private:
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ScreenRegistry> m_screens;
    std::unique_ptr<ProtectedRoute> m_guard;
};

} // namespace kiwa::frame::navigation
