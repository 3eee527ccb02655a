#pragma once

#include "me_page.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;

namespace kiwa::core {
class Analytics;
class AuthStore;
class AvatarPhotoPicker;
class Clock;
class DesktopPresenceStore;
class HttpClient;
class LaunchStore;
class Navigator;
class ProfileStore;
class UploadApi;
} // namespace kiwa::core

namespace kiwa::components {
class AlertStore;
class ToastStore;
} // namespace kiwa::components

namespace kiwa::frame::settings {

class AboutPage;
class AccountScreen;
class AppearancePage;
class DesktopStatus;
class NicknameEditor;
class ProfileScreen;
class ProfileSetupFlow;
class SettingsToggles;
class SignOutAction;

// The logic of the profile, onboarding and settings screens over the core's stores, as QML sees it:
//   profileSetup          ProfileSetupFlow   "/onboarding/profile" (with the welcome-back page)
//   profileScreen         ProfileScreen      avatar, nickname, Kiwa number, My QR entry
//   nicknameEditor        NicknameEditor     the profile screen's name editor
//   accountScreen         AccountScreen      Kiwa number copy, account deletion
//   notificationSettings  SettingsToggles    the notification screen's switches
//   desktopStatus         DesktopStatus      the desktop screen (its switch: desktopStatus.toggles)
//   signOutAction         SignOutAction      the Me page's Sign out row and its confirmation
//   mePage, aboutPage, appearancePage         the Me tab, About and Display (buildMePages)
// The screens lead elsewhere through `navigator`. Everything it is given must outlive it. Per-user
// state is dropped at every sign-in and sign-out.
class SettingsContext : public QObject {
    Q_OBJECT
public:
    // `analytics` may be null. `picker` picks profile photos; null means the desktop file dialog.
    SettingsContext(core::HttpClient& http, core::AuthStore& auth, core::ProfileStore& profile,
                    core::DesktopPresenceStore& presence, core::LaunchStore& launch, core::UploadApi& upload,
                    core::Analytics* analytics, core::Clock& clock, components::ToastStore& toast,
                    components::AlertStore& alerts, core::Navigator& navigator,
                    std::unique_ptr<core::AvatarPhotoPicker> picker = nullptr, QObject* parent = nullptr);
    ~SettingsContext() override;

    // The Me tab and its About and Display pages, over the wallet, recharge and feedback stores
    // (`deps`; its profile and navigator are this context's when left null). `shellVersion` reads
    // the desktop shell's version (nothing outside the shell).
    void buildMePages(MePageDeps deps, std::function<std::optional<QString>()> shellVersion);

    void exposeTo(QQmlEngine& engine);

    ProfileSetupFlow& profileSetup() { return *m_setup; }
    ProfileScreen& profileScreen() { return *m_profileScreen; }
    NicknameEditor& nicknameEditor() { return *m_editor; }
    AccountScreen& accountScreen() { return *m_account; }
    SettingsToggles& notificationSettings() { return *m_notifications; }
    SettingsToggles& desktopSettings() { return *m_desktopToggles; }
    DesktopStatus& desktopStatus() { return *m_desktop; }
    SignOutAction& signOut() { return *m_signOut; }
    MePage* mePage() { return m_me.get(); }
    AboutPage* aboutPage() { return m_about.get(); }

private:
    void resetForUser();

    core::AuthStore& m_auth;
    core::ProfileStore& m_profile;
    core::Analytics* m_analytics;
    core::Navigator& m_navigator;
    core::LaunchStore& m_launch; // feature switches, for the rows that will depend on them
    std::unique_ptr<core::AvatarPhotoPicker> m_picker;
    std::unique_ptr<NicknameEditor> m_editor;
    std::unique_ptr<ProfileSetupFlow> m_setup;
    std::unique_ptr<ProfileScreen> m_profileScreen;
    std::unique_ptr<AccountScreen> m_account;
    std::unique_ptr<SettingsToggles> m_notifications;
    std::unique_ptr<SettingsToggles> m_desktopToggles;
    std::unique_ptr<DesktopStatus> m_desktop;
    std::unique_ptr<SignOutAction> m_signOut;
    std::unique_ptr<MePage> m_me;
    std::unique_ptr<AboutPage> m_about;
    std::unique_ptr<AppearancePage> m_appearance;
};

} // namespace kiwa::frame::settings
