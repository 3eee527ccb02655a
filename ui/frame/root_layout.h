#pragma once

#include "error_reporting.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kiwa::core {
class Analytics;
class AuthStore;
class Clock;
} // namespace kiwa::core

namespace kiwa::frame {

class ConsentStore;

// The application-wide hooks, in the order the root installs them: later hooks may rely on the
// subscriptions of earlier ones (the route guard sees a session before the realtime layer does).
inline constexpr std::array<QLatin1String, 11> ROOT_HOOK_ORDER{
    QLatin1String("useProtectedRoute"),         QLatin1String("useLaunchSync"),
    QLatin1String("useMemeCatalogSync"),        QLatin1String("usePush"),
    QLatin1String("useRechargeRescan"),         QLatin1String("useDesktopMessageNotifications"),
    QLatin1String("useDesktopUpdateCheck"),     QLatin1String("useDesktopContextMenuGuard"),
    QLatin1String("useRealtimeLifecycle"),      QLatin1String("useAppLogUserId"),
    QLatin1String("useAnalyticsCommonContext"),
};

// The shared group list as the boot overlay sees it.
struct BootGroupList {
    std::function<bool()> failed;
    std::function<bool()> countKnown;
    std::function<void()> retry;
};

struct RootLayoutDeps {
    ConsentStore* consent = nullptr;
    core::AuthStore* auth = nullptr;
    core::Analytics* analytics = nullptr;
    core::Clock* clock = nullptr;
    std::function<bool()> fontsLoaded;
    std::function<void()> postConsentBootstrap;  // at most once
    std::function<void()> startSessionBootstrap; // at most once, after consent
};

// The composition root of the interface's first screen: boot phase, the boot overlay, the error
// boundary, and the start-up sequence (consent → bootstrap → hooks → analytics).
class RootLayout : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(BootOverlay bootOverlay READ bootOverlay NOTIFY bootOverlayChanged)
    Q_PROPERTY(kiwa::frame::ErrorBoundary* errorBoundary READ errorBoundary CONSTANT)
public:
    using HookFactory = std::function<std::unique_ptr<QObject>()>;
    // What the window shows: the privacy consent, the start-up wait, or the screens.
    enum class Phase { Consent, Loading, Ready };
    Q_ENUM(Phase)
    // Over the screens while the island count is unknown: nothing, a spinner, or the error with Retry.
    enum class BootOverlay { None, Spinner, Error };
    Q_ENUM(BootOverlay)

    explicit RootLayout(RootLayoutDeps deps, QObject* parent = nullptr);
    ~RootLayout() override;

    // A hook that later modules provide; names outside ROOT_HOOK_ORDER are refused.
    bool provideHook(const QString& name, HookFactory factory);
    void setGroupList(BootGroupList groupList);

    // The first render: consent hydration, the bootstrap once consent is granted, the hooks in order.
    void mount();

    Phase phase() const { return m_phase; }
    BootOverlay bootOverlay() const { return m_bootOverlay; }
    ErrorBoundary* errorBoundary() { return &m_boundary; }
    QStringList installedHooks() const { return m_installedNames; }

    Q_INVOKABLE void retryGroupList();
    // Called when the shared group list changes.
    void onGroupListChanged() { refresh(); }
    // Called when the fonts finish loading.
    void onFontsLoaded() { refresh(); }

Q_SIGNALS:
    void phaseChanged();
    void bootOverlayChanged();

private:
    void onConsentChanged();
    void installHooks();
    void refresh();
    void trackConsentShownOnce();
    void trackInteractiveReadyOnce();

    RootLayoutDeps m_deps;
    qint64 m_startedAt = 0;
    ErrorBoundary m_boundary;
    std::map<QString, HookFactory> m_factories;
    std::vector<std::unique_ptr<QObject>> m_hooks;
    QStringList m_installedNames;
    BootGroupList m_groupList;
    Phase m_phase = Phase::Loading;
    BootOverlay m_bootOverlay = BootOverlay::Spinner;
    bool m_mounted = false;
    bool m_bootstrapped = false;
    bool m_consentShownTracked = false;
    bool m_readyTracked = false;
};

} // namespace kiwa::frame
