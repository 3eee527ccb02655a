#pragma once

// The frame's singletons of Kiwa.Frame: the privacy consent and the root layout.

#include "consent_store.h"
#include "qml_instances.h"
#include "root_layout.h"

#include <QtQml/qqml.h>

struct ConsentSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::frame::ConsentStore)
    QML_NAMED_ELEMENT(Consent)
    QML_SINGLETON
public:
    static kiwa::frame::ConsentStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::frame::ConsentStore>(engine);
    }
};

struct RootLayoutSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::frame::RootLayout)
    QML_NAMED_ELEMENT(RootLayout)
    QML_SINGLETON
public:
    static kiwa::frame::RootLayout* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::frame::RootLayout>(engine);
    }
};

// What the root layout's error boundary is, so the screen stack can name it as a property type.
struct ErrorBoundaryForeign {
    Q_GADGET
    QML_FOREIGN(kiwa::frame::ErrorBoundary)
    QML_NAMED_ELEMENT(ErrorBoundary)
    QML_UNCREATABLE("the root layout owns it")
};
