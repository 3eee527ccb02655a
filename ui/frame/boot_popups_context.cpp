/*
 * Wires the boot popups and teen mode together. The constructor creates one floor and gives the AI
 * consent and the teen-mode introduction each a slot on it. It then builds the teen-mode store and
 * its three flows over shared callbacks that tolerate a null router, alert store or toast, and
 * makes the router hold while teen mode is gated. The follow methods then push session, launch and
 * route changes into the consent provider and the introduction, and exposeTo hands every object to
 * QML.
 */
#include "boot_popups_context.h"

#include "ai_consent_provider.h"
#include "alert_store.h"
#include "auth_store.h"
#include "boot_popups_floor.h"
#include "local_storage_access.h"
#include "profile/launch_store.h"
#include "qml_instances.h"
#include "route_patterns.h"
#include "router.h"
#include "teen_mode_flows.h"
#include "teen_mode_store.h"
#include "toast_store.h"

namespace kiwa::frame {

BootPopupsContext::BootPopupsContext(const StorageAccess& storage, BootPopupsDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_floor(std::make_unique<BootPopupFloor>(*m_deps.clock)) {
    // m_floor is declared before the slots, so the slots built on *m_floor are destroyed before
    // it.
    m_aiSlot =
        std::make_unique<BootPopupSlot>(*m_floor, QString(AI_CONSENT_POPUP_ID), AI_CONSENT_POPUP_PRIORITY);
    m_introSlot = std::make_unique<BootPopupSlot>(*m_floor, QString(TEEN_MODE_INTRO_POPUP_ID),
                                                  TEEN_MODE_INTRO_POPUP_PRIORITY);
    const core::TextLookup translate = m_deps.translate;
    components::ToastStore* toast = m_deps.toast;
    // Without a lookup, the translate lambda returns the key itself, so the toast shows
    // "aiConsent.declined".
    m_aiConsent = std::make_unique<AiConsentProvider>(
        storage, m_aiSlot.get(),
        [toast](const QString& text) {
            if (toast)
                toast->showToast(text);
        },
        [translate](const QString& key) { return translate ? translate(key, {}) : key; });
    m_teenMode = std::make_unique<TeenModeStore>(storage, *m_deps.clock, m_deps.flavor);

    navigation::Router* router = m_deps.router;
    components::AlertStore* alerts = m_deps.alerts;
    TeenModeFlowDeps flowDeps;
    flowDeps.store = m_teenMode.get();
    flowDeps.translate = translate;
    flowDeps.alert = [alerts](const QString& title, const QString& body) {
        if (alerts)
            alerts->showAlert(title, body);
    };
    // This only acts when the teen-mode settings page is on top; if back() fails, the stack is
    // replaced with home.
    flowDeps.leaveTeenModePage = [router] {
        if (!router || router->currentPathname() != core::ROUTE_SETTINGS_TEEN_MODE)
            return;
        if (!router->back())
            router->replace(QString(core::ROUTE_HOME));
    };
    flowDeps.navigate = [router](const QString& href) {
        if (router)
            router->navigate(href);
    };
    m_gate = std::make_unique<TeenModeGateFlow>(flowDeps);
    m_setup = std::make_unique<TeenModeSetupFlow>(flowDeps);
    m_intro = std::make_unique<TeenModeIntro>(flowDeps, m_introSlot.get());
    if (router) {
        TeenModeStore* teen = m_teenMode.get();
        // The hold captures a raw store pointer. The destructor clears the hold in its body, which
        // runs before m_teenMode is destroyed.
        router->setHold([teen] { return teen->gated(); });
    }
    followSession();
    followLaunch();
    followAgentChats();
}

BootPopupsContext::~BootPopupsContext() {
    if (m_deps.router)
        m_deps.router->setHold({});
}

void BootPopupsContext::followSession() {
    core::AuthStore* auth = m_deps.auth;
    if (!auth)
        return;
    auto apply = [this, auth] {
        // While the session is loading nothing is passed on, so the consent provider does not
        // first read state for an empty user.
        if (auth->status() == core::AUTH_STATUS_LOADING)
            return;
        const bool signedIn = auth->status() == core::AUTH_STATUS_AUTHED;
        m_aiConsent->setUser(signedIn ? auth->userNo() : QString());
        m_intro->setSignedIn(signedIn);
    };
    connect(auth, &core::AuthStore::statusChanged, this, apply);
    connect(auth, &core::AuthStore::sessionChanged, this, apply);
    // Applied once now, for the status already present at wiring time.
    apply();
}

void BootPopupsContext::followLaunch() {
    core::LaunchStore* launch = m_deps.launch;
    if (!launch)
        return;
    // Applied on every launch result and once now; setEnabled ignores repeats of the same value.
    auto apply = [this, launch] { m_aiConsent->setEnabled(launch->aiConsentEnabled()); };
    connect(launch, &core::LaunchStore::resultChanged, this, apply);
    apply();
}

void BootPopupsContext::followAgentChats() {
    navigation::Router* router = m_deps.router;
    if (!router)
        return;
    connect(router, &navigation::Router::stackChanged, this, [this, router] {
        const QString pattern = router->currentPattern();
        // Only a change of the top pattern into the DM chat counts. A stack change that leaves the
        // same DM chat on top does not clear a decline again, and m_lastTopPattern starts empty,
        // so the first DM chat counts.
        const bool opened = pattern == core::ROUTE_DM_CHAT && m_lastTopPattern != pattern;
        m_lastTopPattern = pattern;
        if (opened)
            m_aiConsent->aiChatOpened();
    });
}

void BootPopupsContext::exposeTo(QQmlEngine& engine) {
    components::provide<AiConsentProvider>(engine, m_aiConsent.get());
    components::provide<TeenModeStore>(engine, m_teenMode.get());
    components::provide<TeenModeGateFlow>(engine, m_gate.get());
    components::provide<TeenModeSetupFlow>(engine, m_setup.get());
    components::provide<TeenModeIntro>(engine, m_intro.get());
}

} // namespace kiwa::frame
