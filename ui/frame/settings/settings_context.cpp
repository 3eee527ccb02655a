/*
 * Builds and owns the settings-side view models, wires them to the shared stores and registers
 * them with the QML engine. The constructor creates every object except the Me, About and Display
 * pages; buildMePages adds those later, and exposeTo registers them only if they exist, so
 * buildMePages must run before exposeTo for QML to see them. One nickname checker closure over the
 * HTTP client serves both the editor and the setup flow. Auth store signals keep the setup flow's
 * group count current and invalidate both toggle sets when user stores are invalidated.
 */
#include "settings_context.h"

#include "about_page.h"
#include "account_screen.h"
#include "auth_store.h"
#include "desktop_avatar_picker.h"
#include "desktop_status.h"
#include "nickname_editor.h"
#include "profile/profile_api.h"
#include "profile/profile_store.h"
#include "profile_screen.h"
#include "profile_setup_flow.h"
#include "qml_instances.h"
#include "settings_toggles.h"
#include "sign_out_action.h"

#include <QQmlEngine>

namespace kiwa::frame::settings {

SettingsContext::SettingsContext(core::HttpClient& http, core::AuthStore& auth, core::ProfileStore& profile,
                                 core::DesktopPresenceStore& presence, core::LaunchStore& launch,
                                 core::UploadApi& upload, core::Analytics* analytics, core::Clock& clock,
                                 components::ToastStore& toast, components::AlertStore& alerts,
                                 core::Navigator& navigator, std::unique_ptr<core::AvatarPhotoPicker> picker,
                                 QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_profile(profile)
    , m_analytics(analytics)
    , m_navigator(navigator)
    , m_launch(launch)
    , m_picker(picker ? std::move(picker) : std::make_unique<DesktopAvatarPhotoPicker>()) {
    // The HTTP client lives as long as the process; the checker may hold on to it.
    const NicknameChecker checker = [client = &http](QString nickname) {
        // The checker captures a pointer to the client and forwards each nickname to the check
        // call.
        return core::callUserCheckNickname(*client, std::move(nickname));
    };
    m_editor = std::make_unique<NicknameEditor>(profile, clock, checker, toast);
    m_setup = std::make_unique<ProfileSetupFlow>(profile, clock, analytics, navigator, checker);
    // The profile screen holds references to the editor and picker; both are declared before it,
    // so they are destroyed after it.
    m_profileScreen =
        std::make_unique<ProfileScreen>(profile, *m_editor, *m_picker, upload, toast, alerts, navigator);
    m_account = std::make_unique<AccountScreen>(auth, profile, toast, alerts);
    // Two separate instances, so the notification and desktop switches keep their own state.
    m_notifications = std::make_unique<SettingsToggles>(http, clock, analytics, toast);
    m_desktopToggles = std::make_unique<SettingsToggles>(http, clock, analytics, toast);
    // DesktopStatus holds a reference to m_desktopToggles, which is declared earlier and so
    // outlives it.
    m_desktop = std::make_unique<DesktopStatus>(presence, *m_desktopToggles);
    m_signOut = std::make_unique<SignOutAction>(auth, alerts);

    // Until the shared group list exists, the session's islands stand in for the group count.
    m_setup->setGroupCount(m_auth.spaceCount());
    // Each session change re-reads the island count, so the setup flow's next start sees it.
    connect(&m_auth, &core::AuthStore::sessionChanged, this,
            [this] { m_setup->setGroupCount(m_auth.spaceCount()); });
    // Only the two toggle sets are invalidated here; the other objects read the shared stores.
    connect(&m_auth, &core::AuthStore::userStoresInvalidated, this, &SettingsContext::resetForUser);
}

// Defaulted here, where the owned types are complete for the unique_ptr members.
SettingsContext::~SettingsContext() = default;

void SettingsContext::resetForUser() {
    m_notifications->invalidate();
    m_desktopToggles->invalidate();
}

void SettingsContext::buildMePages(MePageDeps deps, std::function<std::optional<QString>()> shellVersion) {
    // Null dependencies fall back to this context's own profile store, navigator and analytics.
    if (!deps.profile)
        deps.profile = &m_profile;
    if (!deps.navigator)
        deps.navigator = &m_navigator;
    if (!deps.analytics)
        deps.analytics = m_analytics;
    // The recharge and legal members of deps are read here, before deps is moved into MePage
    // below; swapping these lines would read a moved-from object.
    m_about = std::make_unique<AboutPage>(std::move(shellVersion), deps.recharge, deps.legal);
    m_appearance = std::make_unique<AppearancePage>(m_navigator);
    m_me = std::make_unique<MePage>(std::move(deps));
}

void SettingsContext::exposeTo(QQmlEngine& engine) {
    components::provide<ProfileSetupFlow>(engine, m_setup.get());
    components::provide<ProfileScreen>(engine, m_profileScreen.get());
    components::provide<AccountScreen>(engine, m_account.get());
    components::provide<SettingsToggles>(engine, m_notifications.get());
    components::provide<DesktopStatus>(engine, m_desktop.get());
    components::provide<SignOutAction>(engine, m_signOut.get());
    // The Me pages exist only after buildMePages, so they are registered only then.
    if (m_me) {
        components::provide<MePage>(engine, m_me.get());
        components::provide<AboutPage>(engine, m_about.get());
        components::provide<AppearancePage>(engine, m_appearance.get());
    }
}

} // namespace kiwa::frame::settings
