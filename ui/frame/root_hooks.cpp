/*
 * Connects root hooks to the auth store, analytics and realtime lifecycle. Each hook subscribes in
 * its constructor to the auth store's status and session signals, and the realtime hook also to
 * the window's visibility. It then applies once at once, so its target reflects the current state
 * before any signal fires. Hooks hold plain references to the store and targets, so those must
 * outlive the hook objects.
 */
#include "root_hooks.h"

#include "analytics.h"
#include "auth_store.h"
#include "protected_route.h"
#include "realtime/realtime_lifecycle.h"

#include <QWindow>

namespace kiwa::frame {

RouteGuardHook::RouteGuardHook(navigation::ProtectedRoute& guard, QObject* parent)
    : QObject(parent) {
    // The guard takes its first decision here and keeps itself current afterwards, so this hook
    // holds no connection and no state.
    guard.evaluate();
}

AppLogUserIdHook::AppLogUserIdHook(core::AuthStore& auth, core::Analytics& analytics, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_analytics(analytics) {
    connect(&auth, &core::AuthStore::statusChanged, this, &AppLogUserIdHook::apply);
    connect(&auth, &core::AuthStore::sessionChanged, this, &AppLogUserIdHook::apply);
    // Applying once at construction tags a session that was restored before install, without
    // waiting for a signal.
    apply();
}

void AppLogUserIdHook::apply() {
    const QString status = m_auth.status();
    // Only these two cases change the tag; an authed status with an empty user number, or any
    // other status such as loading, leaves the previous id in place.
    if (status == core::AUTH_STATUS_AUTHED && !m_auth.userNo().isEmpty()) {
        m_analytics.setAppLogUserId(m_auth.userNo());
    } else if (status == core::AUTH_STATUS_ANON) {
        m_analytics.setAppLogUserId(std::nullopt);
    }
}

AnalyticsCommonContextHook::AnalyticsCommonContextHook(core::AuthStore& auth, core::Analytics& analytics,
                                                       QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_analytics(analytics) {
    connect(&auth, &core::AuthStore::statusChanged, this, &AnalyticsCommonContextHook::apply);
    connect(&auth, &core::AuthStore::sessionChanged, this, &AnalyticsCommonContextHook::apply);
    apply();
}

void AnalyticsCommonContextHook::apply() {
    const QString status = m_auth.status();
    const QString userNo = m_auth.userNo();
    // Both signals can fire for one change, and the cached status and user number skip the
    // duplicate call. m_applied forces the first call through even when status and user number are
    // both empty.
    if (m_applied && status == m_lastStatus && userNo == m_lastUserNo) {
        return;
    }
    m_applied = true;
    m_lastStatus = status;
    m_lastUserNo = userNo;
    std::optional<core::AnalyticsActor> actor;
    // An empty user number yields no actor, so the status is still sent with the actor cleared.
    if (!userNo.isEmpty()) {
        actor = core::AnalyticsActor{userNo, std::nullopt};
    }
    m_analytics.setAnalyticsUser(actor, status);
}

RealtimeLifecycleHook::RealtimeLifecycleHook(core::AuthStore& auth, core::RealtimeLifecycle& lifecycle,
                                             QWindow* window, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_lifecycle(lifecycle)
    , m_window(window) {
    connect(&auth, &core::AuthStore::statusChanged, this, &RealtimeLifecycleHook::applyAuth);
    connect(&auth, &core::AuthStore::sessionChanged, this, &RealtimeLifecycleHook::applyAuth);
    // A null window gives no visibility source; applyWindow then returns early and no window state
    // is ever sent.
    if (window) {
        connect(window, &QWindow::visibilityChanged, this, &RealtimeLifecycleHook::applyWindow);
    }
    applyAuth();
    // Auth is applied before the window state, so the lifecycle knows the session before it is
    // told whether to be active.
    applyWindow();
}

void RealtimeLifecycleHook::applyAuth() {
    m_lifecycle.setAuth(m_auth.status(), m_auth.userNo());
}

void RealtimeLifecycleHook::applyWindow() {
    if (!m_window) {
        return;
    }
    // The page counts as visible while the window is shown and not minimised; focus is irrelevant.
    const bool visible = m_window->isVisible() && m_window->visibility() != QWindow::Minimized;
    const QString state =
        visible ? QString(core::WINDOW_STATE_ACTIVE) : QString(core::WINDOW_STATE_BACKGROUND);
    // m_lastWindowState starts empty, so the first call always sends a state; later calls send
    // only on a change, e.g. shown then minimised sends background once, and minimised then hidden
    // sends nothing.
    if (state == m_lastWindowState) {
        return;
    }
    m_lastWindowState = state;
    m_lifecycle.setWindowState(state);
}

} // namespace kiwa::frame
