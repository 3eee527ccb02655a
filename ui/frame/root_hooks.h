#pragma once

// The application-wide hooks the root installs that need nothing beyond the session: each is an
// object whose lifetime is the subscription.

#include <QObject>
#include <QPointer>
#include <QString>

class QWindow;

namespace kiwa::core {
class Analytics;
class AuthStore;
class RealtimeLifecycle;
} // namespace kiwa::core

namespace kiwa::frame {

// A hook that has nothing to do on the desktop: push registration and its badge sync (no push service),
// the recharge re-scan (no store purchases) and the context-menu guard (Qt Quick shows no page menu;
// text fields keep their own). Installed so the root's order stays the same on every platform.
class DesktopNoOpHook : public QObject {
    Q_OBJECT
public:
    explicit DesktopNoOpHook(const QString& name, QObject* parent = nullptr)
        : QObject(parent) {
        setObjectName(name);
    }
};

namespace navigation {
class ProtectedRoute;
}

// The route guard as a root hook: it takes its first decision when installed and then follows the
// session, profile and island count on its own.
class RouteGuardHook : public QObject {
    Q_OBJECT
public:
    explicit RouteGuardHook(navigation::ProtectedRoute& guard, QObject* parent = nullptr);
};

// Tags the analytics log with the signed-in user number; clears it when signed out.
class AppLogUserIdHook : public QObject {
    Q_OBJECT
public:
    AppLogUserIdHook(core::AuthStore& auth, core::Analytics& analytics, QObject* parent = nullptr);

private:
    void apply();
    core::AuthStore& m_auth;
    core::Analytics& m_analytics;
};

// Keeps the analytics actor and auth status current.
class AnalyticsCommonContextHook : public QObject {
    Q_OBJECT
public:
    AnalyticsCommonContextHook(core::AuthStore& auth, core::Analytics& analytics, QObject* parent = nullptr);

private:
    void apply();
    core::AuthStore& m_auth;
    core::Analytics& m_analytics;
    QString m_lastStatus;
    QString m_lastUserNo;
    bool m_applied = false;
};

// Feeds the realtime lifecycle with the session and the main window's visibility ("active" while
// shown, "background" while hidden or minimised; the lifecycle keeps the desktop's connection).
class RealtimeLifecycleHook : public QObject {
    Q_OBJECT
public:
    RealtimeLifecycleHook(core::AuthStore& auth, core::RealtimeLifecycle& lifecycle, QWindow* window,
                          QObject* parent = nullptr);

private:
    void applyAuth();
    void applyWindow();
    core::AuthStore& m_auth;
    core::RealtimeLifecycle& m_lifecycle;
    QPointer<QWindow> m_window;
    QString m_lastWindowState;
};

} // namespace kiwa::frame
