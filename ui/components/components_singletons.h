/*
 * Registers existing store types as QML singletons without changing those types. In each struct,
 * QML_FOREIGN names the C++ class and QML_NAMED_ELEMENT the name QML uses for it. create does not
 * construct anything: it returns the instance that components::provided finds for the calling JS
 * engine, so the objects are made and provided elsewhere and are the same ones C++ uses. The
 * QQmlEngine argument is unused.
 */
#pragma once

// The interface-wide singletons of Kiwa.Components: Theme, Toast, Alerts, the texts (I18nSource,
// read through the I18n singleton of qml/I18n.qml), Language and Legal.

#include "alert_store.h"
#include "i18n.h"
#include "language_store.h"
#include "legal_links.h"
#include "qml_instances.h"
#include "theme_store.h"
#include "toast_store.h"

#include <QtQml/qqml.h>

// Theme in QML resolves to whichever ThemeStore was provided to that engine; the other five
// structs follow the same pattern for their types.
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
    QML_NAMED_ELEMENT(I18nSource)
    QML_SINGLETON
public:
    static kiwa::components::I18n* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::components::I18n>(engine);
    }
};

struct LanguageSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::components::LanguageStore)
    QML_NAMED_ELEMENT(Language)
    QML_SINGLETON
public:
    static kiwa::components::LanguageStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::components::LanguageStore>(engine);
    }
};

struct LegalSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::components::LegalLinks)
    QML_NAMED_ELEMENT(Legal)
    QML_SINGLETON
public:
    static kiwa::components::LegalLinks* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::components::LegalLinks>(engine);
    }
};
