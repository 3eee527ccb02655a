#pragma once

// The route guard, installed once by the composition root: on every change of the session, the
// stack, the group count, the profile or readiness it asks decideProtectedRoute where the user must
// be and moves the router there. It also resolves the friend share link screen when that is on top.
// Memory for the life of the page: the last (target, group count) reported as a login dispatch, the
// add-friends landing flag, the share-link counter and a share link held over the sign-in.

#include "route_guard.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace kiwa::core {
class Analytics;
class AuthStore;
class ProfileStore;
} // namespace kiwa::core

namespace kiwa::messaging {
class GroupCountStore;
}

namespace kiwa::frame::navigation {

class Router;

// What the guard reads and asks of the stores.
struct GuardSources {
    std::function<QString()> status;
    std::function<std::optional<int>()> groupCount;
    std::function<std::optional<bool>()> profileNeedsSetup;
    std::function<bool()> groupsFetched;
    std::function<bool()> profileFetched;
    std::function<void()> fetchGroups;
    std::function<void()> fetchProfile;
    // A friend share token met while the profile still needs setup (may be empty: dropped).
    std::function<void(const QString& token, const QString& share)> presentShareToken;
};

class ProtectedRoute : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool landing READ landing NOTIFY landingChanged)
public:
    ProtectedRoute(Router& router, GuardSources sources, core::Analytics* analytics,
                   QObject* parent = nullptr);

    // Sources over the real stores, and their change signals connected to evaluate().
    static GuardSources sourcesFor(core::AuthStore& auth, core::ProfileStore& profile,
                                   messaging::GroupCountStore& groups);
    void watch(core::AuthStore& auth, core::ProfileStore& profile, messaging::GroupCountStore& groups);

    bool landing() const { return m_landing; }

    // Runs the guard now (the router's and the watched stores' signals call it).
    Q_INVOKABLE void evaluate();

Q_SIGNALS:
    void landingChanged();

private:
    void runOnce();
    bool runShareLink();
    void perform(const GuardAction& action);
    void setLanding(bool landing);
    static void requestWhenUnfetched(bool fetched, std::optional<bool>& seen,
                                     const std::function<void()>& fetch);
    void reportDispatch(const QString& target, int groupCount);

    Router& m_router;
    GuardSources m_sources;
    core::Analytics* m_analytics;
    bool m_landing = false;
    std::optional<std::pair<QString, int>> m_lastDispatch;
    int m_shareHits = 0;
    // A friend link opened while signed out, opened again once the user has signed in.
    std::optional<QString> m_heldShareLink;
    std::optional<bool> m_groupsFetchedSeen;
    std::optional<bool> m_profileFetchedSeen;
    bool m_running = false;
    bool m_again = false;
};

} // namespace kiwa::frame::navigation
