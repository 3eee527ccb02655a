/*
 * Makes the Me tab's screen controllers available in QML as singletons of Kiwa.Settings.
 * QML_FOREIGN lets each C++ class keep its own name while QML uses the name given in
 * QML_NAMED_ELEMENT. Every create() returns the controller that was provided to the asking engine
 * and never constructs one. The controllers therefore have to be provided first, as
 * SettingsContext::exposeTo does in the tests, before a screen that uses them is loaded.
 */
#pragma once

// The controllers of the Me tab's screens, singletons of Kiwa.Settings.

#include "about_page.h"
#include "account_screen.h"
#include "desktop_status.h"
#include "me_page.h"
#include "profile_screen.h"
#include "profile_setup_flow.h"
#include "qml_instances.h"
#include "settings_toggles.h"
#include "sign_out_action.h"

#include <QtQml/qqml.h>

// The QML name and the C++ name are the same here, but they differ for several of the structs
// below.
struct AccountScreenSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::frame::settings::AccountScreen)
    QML_NAMED_ELEMENT(AccountScreen)
    QML_SINGLETON
public:
    static kiwa::frame::settings::AccountScreen* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::frame::settings::AccountScreen>(engine);
    }
};

// QML reaches ProfileScreen under the name ProfileController, so QML files use that name and not
// the class name.
struct ProfileControllerSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::frame::settings::ProfileScreen)
    QML_NAMED_ELEMENT(ProfileController)
    QML_SINGLETON
public:
    static kiwa::frame::settings::ProfileScreen* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::frame::settings::ProfileScreen>(engine);
    }
};

// ProfileSetupFlow appears in QML as ProfileSetup, the object behind the onboarding form.
struct ProfileSetupSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::frame::settings::ProfileSetupFlow)
    QML_NAMED_ELEMENT(ProfileSetup)
    QML_SINGLETON
public:
    static kiwa::frame::settings::ProfileSetupFlow* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::frame::settings::ProfileSetupFlow>(engine);
    }
};

// QML uses the name NotificationSettings for SettingsToggles, the toggles behind the notification
// settings screen.
struct NotificationSettingsSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::frame::settings::SettingsToggles)
    QML_NAMED_ELEMENT(NotificationSettings)
    QML_SINGLETON
public:
    static kiwa::frame::settings::SettingsToggles* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::frame::settings::SettingsToggles>(engine);
    }
};

struct DesktopStatusSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::frame::settings::DesktopStatus)
    QML_NAMED_ELEMENT(DesktopStatus)
    QML_SINGLETON
public:
    static kiwa::frame::settings::DesktopStatus* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::frame::settings::DesktopStatus>(engine);
    }
};

// Like the others, this returns the instance that was provided, so the same action object serves
// every screen in that engine.
struct SignOutActionSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::frame::settings::SignOutAction)
    QML_NAMED_ELEMENT(SignOutAction)
    QML_SINGLETON
public:
    static kiwa::frame::settings::SignOutAction* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::frame::settings::SignOutAction>(engine);
    }
};

// MeController, AboutController and AppearanceController each map to a page class whose name
// differs from its QML name.
struct MeControllerSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::frame::settings::MePage)
    QML_NAMED_ELEMENT(MeController)
    QML_SINGLETON
public:
    static kiwa::frame::settings::MePage* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::frame::settings::MePage>(engine);
    }
};

struct AboutControllerSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::frame::settings::AboutPage)
    QML_NAMED_ELEMENT(AboutController)
    QML_SINGLETON
public:
    static kiwa::frame::settings::AboutPage* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::frame::settings::AboutPage>(engine);
    }
};

struct AppearanceControllerSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::frame::settings::AppearancePage)
    QML_NAMED_ELEMENT(AppearanceController)
    QML_SINGLETON
public:
    static kiwa::frame::settings::AppearancePage* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::frame::settings::AppearancePage>(engine);
    }
};
