/*
 * Registers four QML singletons of Kiwa.Components, Auth, PhoneLogin, CountryCodes and Launch,
 * each a foreign wrapper around a core class. Each create() ignores its QQmlEngine argument and
 * returns the object handed to that engine earlier through provide<T>(), under C++ ownership. If
 * nothing was provided, QML sees null and a warning is logged. So provide() has to run for each of
 * these types before QML first uses the singleton.
 */
#pragma once

// The signed-in user's session as every screen reads it: Auth, Launch, and the sign-in screen's PhoneLogin
// and CountryCodes, singletons of Kiwa.Components.

#include "auth_store.h"
#include "country_codes.h"
#include "phone_login.h"
#include "profile/launch_store.h"
#include "qml_instances.h"

#include <QtQml/qqml.h>

struct AuthSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::core::AuthStore)
    QML_NAMED_ELEMENT(Auth)
    QML_SINGLETON
public:
    static kiwa::core::AuthStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::core::AuthStore>(engine);
    }
};

struct PhoneLoginSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::core::PhoneLogin)
    QML_NAMED_ELEMENT(PhoneLogin)
    QML_SINGLETON
public:
    static kiwa::core::PhoneLogin* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::core::PhoneLogin>(engine);
    }
};

struct CountryCodesSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::core::CountryCodeModel)
    QML_NAMED_ELEMENT(CountryCodes)
    QML_SINGLETON
public:
    static kiwa::core::CountryCodeModel* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::core::CountryCodeModel>(engine);
    }
};

struct LaunchSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::core::LaunchStore)
    QML_NAMED_ELEMENT(Launch)
    QML_SINGLETON
public:
    static kiwa::core::LaunchStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::core::LaunchStore>(engine);
    }
};
