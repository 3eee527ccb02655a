#pragma once

// The interface-wide singletons of Kiwa.Components: Theme, Toast, Alerts and I18n.

#include "alert_store.h"
#include "i18n.h"
#include "qml_instances.h"
#include "theme_store.h"
#include "toast_store.h"

#include <QtQml/qqml.h>

struct ThemeSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::components::ThemeStore)
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
public:
    static kiwa::components::ThemeStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::components::ThemeStore>(engine);
    }
};

struct ToastSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::components::ToastStore)
    QML_NAMED_ELEMENT(Toasts)
    QML_SINGLETON
public:
    static kiwa::components::ToastStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::components::ToastStore>(engine);
    }
};

struct AlertsSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::components::AlertStore)
    QML_NAMED_ELEMENT(Alerts)
    QML_SINGLETON
public:
    static kiwa::components::AlertStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::components::AlertStore>(engine);
    }
};

struct I18nSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::components::I18n)
    QML_NAMED_ELEMENT(I18n)
    QML_SINGLETON
public:
    static kiwa::components::I18n* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::components::I18n>(engine);
    }
};
