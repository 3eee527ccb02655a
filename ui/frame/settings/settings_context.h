#pragma once

#include <QObject>
#include <memory>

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

class AccountScreen;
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

    void exposeTo(QQmlEngine& engine);

    ProfileSetupFlow& profileSetup() { return *m_setup; }
    ProfileScreen& profileScreen() { return *m_profileScreen; }
    NicknameEditor& nicknameEditor() { return *m_editor; }
    AccountScreen& accountScreen() { return *m_account; }
    SettingsToggles& notificationSettings() { return *m_notifications; }
    SettingsToggles& desktopSettings() { return *m_desktopToggles; }
    DesktopStatus& desktopStatus() { return *m_desktop; }
    SignOutAction& signOut() { return *m_signOut; }

private:
    void resetForUser();

    core::AuthStore& m_auth;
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
};

} // namespace kiwa::frame::settings
