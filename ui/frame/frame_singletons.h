/*
 * Registers frame objects as QML singletons without adding QML macros to the frame classes
 * themselves. Each foreign struct ties one frame type to a QML name, and its `create` ignores the
 * `QQmlEngine` argument and returns what `provided` yields for the given `QJSEngine`.
 * `ErrorBoundary` is only registered as an uncreatable type name.
 */
#pragma once

// The frame's singletons of Kiwa.Frame: the privacy consent, the root layout, the AI-chat consent
// and teen mode.

#include "ai_consent_provider.h"
#include "consent_store.h"
#include "qml_instances.h"
#include "root_layout.h"
#include "teen_mode_flows.h"
#include "teen_mode_store.h"

#include <QtQml/qqml.h>

// Exposed to QML as `Consent`.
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

// Exposed to QML as `RootLayout`; the same `provided` lookup as above.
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

// Exposed to QML as `AiConsent`.
struct AiConsentSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::frame::AiConsentProvider)
    QML_NAMED_ELEMENT(AiConsent)
    QML_SINGLETON
public:
    static kiwa::frame::AiConsentProvider* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::frame::AiConsentProvider>(engine);
    }
};

// Exposed to QML as `TeenMode`.
struct TeenModeSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::frame::TeenModeStore)
    QML_NAMED_ELEMENT(TeenMode)
    QML_SINGLETON
public:
    static kiwa::frame::TeenModeStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::frame::TeenModeStore>(engine);
    }
};

// The teen mode gate flow, under the same QML name.
struct TeenModeGateFlowSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::frame::TeenModeGateFlow)
    QML_NAMED_ELEMENT(TeenModeGateFlow)
    QML_SINGLETON
public:
    static kiwa::frame::TeenModeGateFlow* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::frame::TeenModeGateFlow>(engine);
    }
};

// Exposed to QML as `TeenModeSetup`.
struct TeenModeSetupSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::frame::TeenModeSetupFlow)
    QML_NAMED_ELEMENT(TeenModeSetup)
    QML_SINGLETON
public:
    static kiwa::frame::TeenModeSetupFlow* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::frame::TeenModeSetupFlow>(engine);
    }
};

// Exposed to QML as `TeenModeIntro`.
struct TeenModeIntroSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::frame::TeenModeIntro)
    QML_NAMED_ELEMENT(TeenModeIntro)
    QML_SINGLETON
public:
    static kiwa::frame::TeenModeIntro* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::frame::TeenModeIntro>(engine);
    }
};

// What the root layout's error boundary is, so the screen stack can name it as a property type.
struct ErrorBoundaryForeign {
    // Lets QML use `ErrorBoundary` as a type name. Any attempt to instantiate it in QML fails with
    // the message given below.
    Q_GADGET
    QML_FOREIGN(kiwa::frame::ErrorBoundary)
    QML_NAMED_ELEMENT(ErrorBoundary)
    QML_UNCREATABLE("the root layout owns it")
};
