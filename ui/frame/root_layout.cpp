/*
 * Derives the first screen's boot phase and overlay from consent, auth, fonts and the group list,
 * and runs the start-up sequence once. Hooks are provided by name before mount. mount hydrates
 * consent, runs the consent step, installs the hooks in ROOT_HOOK_ORDER and recomputes state; the
 * consent step starts the bootstraps once consent is granted. refresh is the one place phase and
 * overlay are derived; it signals only real changes and records the interactive-ready event the
 * first time the mounted layout reaches Ready.
 */
#include "root_layout.h"

#include "analytics.h"
#include "app_shell_phase.h"
#include "auth_store.h"
#include "boot_overlay.h"
#include "clock.h"
#include "consent_store.h"

#include <QJsonObject>
#include <algorithm>

namespace kiwa::frame {

RootLayout::RootLayout(RootLayoutDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_startedAt(m_deps.clock ? m_deps.clock->now() : 0)
    , m_boundary(m_deps.analytics) {
    if (m_deps.consent) {
        connect(m_deps.consent, &ConsentStore::statusChanged, this, &RootLayout::onConsentChanged);
    }
    if (m_deps.auth) {
        connect(m_deps.auth, &core::AuthStore::statusChanged, this, &RootLayout::refresh);
    }
}

RootLayout::~RootLayout() {
    // Hooks unsubscribe in the reverse order of their installation.
    while (!m_hooks.empty()) {
        m_hooks.pop_back();
    }
}

bool RootLayout::provideHook(const QString& name, HookFactory factory) {
    const bool known = std::any_of(ROOT_HOOK_ORDER.begin(), ROOT_HOOK_ORDER.end(),
                                   [&](QLatin1String hook) { return hook == name; });
    // Unknown names and any call after mount are refused, because hooks are installed only once,
    // in mount; providing the same name twice before mount replaces the earlier factory.
    if (!known || m_mounted) {
        return false;
    }
    m_factories[name] = std::move(factory);
    return true;
}

void RootLayout::setGroupList(BootGroupList groupList) {
    m_groupList = std::move(groupList);
    // Refreshes at once so the overlay reflects the new list's failed and count-known state.
    refresh();
}

void RootLayout::mount() {
    // mount runs once; later calls do nothing.
    if (m_mounted) {
        return;
    }
    m_mounted = true;
    if (m_deps.consent) {
        m_deps.consent->hydrate();
    }
    // Runs the consent step explicitly, because onConsentChanged returned early for any signal
    // received before m_mounted was set, and an already granted status must still bootstrap.
    onConsentChanged();
    installHooks();
    refresh();
}

void RootLayout::onConsentChanged() {
    if (!m_mounted) {
        return;
    }
    // Without a consent store consent counts as granted, so mount bootstraps at once.
    const QString status = m_deps.consent ? m_deps.consent->status() : QStringLiteral("granted");
    if (status == QLatin1String("required")) {
        trackConsentShownOnce();
    }
    // m_bootstrapped makes both bootstraps run at most once, even if consent leaves granted and
    // returns; the post-consent one always runs before the session one.
    if (status == QLatin1String("granted") && !m_bootstrapped) {
        m_bootstrapped = true;
        if (m_deps.postConsentBootstrap) {
            m_deps.postConsentBootstrap();
        }
        if (m_deps.startSessionBootstrap) {
            m_deps.startSessionBootstrap();
        }
    }
    refresh();
}

void RootLayout::installHooks() {
    for (const QLatin1String name : ROOT_HOOK_ORDER) {
        const auto factory = m_factories.find(QString(name));
        // Names with no factory, or with an empty function, are skipped. A factory that returns
        // null installs nothing, and its name is not listed in installedHooks.
        if (factory == m_factories.end() || !factory->second) {
            continue;
        }
        if (auto hook = factory->second()) {
            m_hooks.push_back(std::move(hook));
            m_installedNames.append(QString(name));
        }
    }
}

void RootLayout::retryGroupList() {
    if (m_groupList.retry) {
        m_groupList.retry();
    }
}

void RootLayout::refresh() {
    // Missing dependencies default to consent granted and session loading, and an absent
    // fontsLoaded counts as loaded.
    const QString consent = m_deps.consent ? m_deps.consent->status() : QStringLiteral("granted");
    const QString session = m_deps.auth ? m_deps.auth->status() : QStringLiteral("loading");
    const bool fonts = !m_deps.fontsLoaded || m_deps.fontsLoaded();
    const QString phaseName = resolveAppShellPhase(consent, fonts, session);
    // Any phase name other than consent or ready maps to Loading.
    const Phase phase = phaseName == QLatin1String("consent") ? Phase::Consent
                        : phaseName == QLatin1String("ready") ? Phase::Ready
                                                              : Phase::Loading;
    // Nothing to wait for until a group list is attached.
    const bool failed = m_groupList.failed && m_groupList.failed();
    // With no list attached, failed is false and countKnown is true.
    const bool countKnown = !m_groupList.countKnown || m_groupList.countKnown();
    const QString overlayName = resolveBootOverlay(session, failed, countKnown);
    // Any overlay name other than none or error falls back to Spinner.
    const BootOverlay overlay = overlayName == QLatin1String("none")    ? BootOverlay::None
                                : overlayName == QLatin1String("error") ? BootOverlay::Error
                                                                        : BootOverlay::Spinner;
    // The overlay is updated before the phase, so a phaseChanged listener already sees the new
    // overlay.
    if (overlay != m_bootOverlay) {
        m_bootOverlay = overlay;
        Q_EMIT bootOverlayChanged();
    }
    if (phase != m_phase) {
        m_phase = phase;
        Q_EMIT phaseChanged();
    }
    // refresh can run before mount through auth signals or setGroupList; the ready event waits
    // until the layout is mounted.
    if (m_mounted && m_phase == Phase::Ready) {
        trackInteractiveReadyOnce();
    }
}

void RootLayout::trackConsentShownOnce() {
    // The consent screen is reported at most once per layout, however often consent becomes
    // required.
    if (m_consentShownTracked) {
        return;
    }
    m_consentShownTracked = true;
    if (m_deps.analytics) {
        m_deps.analytics->safeTrack(QStringLiteral("app_consent_show"));
    }
}

void RootLayout::trackInteractiveReadyOnce() {
    if (m_readyTracked) {
        return;
    }
    m_readyTracked = true;
    if (!m_deps.analytics) {
        return;
    }
    // The duration is measured from construction, e.g. a start at 1000 and ready at 3500 gives
    // duration_ms 2500.
    const qint64 now = m_deps.clock ? m_deps.clock->now() : m_startedAt;
    m_deps.analytics->safeTrack(
        QStringLiteral("app_interactive_ready"),
        {{QStringLiteral("duration_ms"), double(now - m_startedAt)},
         {QStringLiteral("consent_status"),
          m_deps.consent ? m_deps.consent->status() : QStringLiteral("granted")},
         {QStringLiteral("auth_status"), m_deps.auth ? m_deps.auth->status() : QStringLiteral("loading")}});
}

} // namespace kiwa::frame
