#pragma once

// The dialogs that want the user right after start, and teen mode, built once by the composition
// root over the session's stores and the router: the boot-popup floor, the AI-chat consent, the
// teen-mode store with its gate, settings page and introduction. Exposed to QML as the singletons
// AiConsent, TeenMode, TeenModeGateFlow, TeenModeSetup and TeenModeIntro.

#include "text_lookup.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;

namespace kiwa::core {
class AuthStore;
class Clock;
class KvStore;
class LaunchStore;
} // namespace kiwa::core

namespace kiwa::components {
class AlertStore;
class ToastStore;
} // namespace kiwa::components

namespace kiwa::frame::navigation {
class Router;
}

namespace kiwa::frame {

class AiConsentProvider;
class BootPopupFloor;
class BootPopupSlot;
class TeenModeGateFlow;
class TeenModeIntro;
class TeenModeSetupFlow;
class TeenModeStore;
struct StorageAccess;

struct BootPopupsDeps {
    core::Clock* clock = nullptr;
    core::AuthStore* auth = nullptr;
    core::LaunchStore* launch = nullptr;
    navigation::Router* router = nullptr;
    components::ToastStore* toast = nullptr;
    components::AlertStore* alerts = nullptr;
    core::TextLookup translate;
    std::optional<QString> flavor; // the platform's application flavour; none on the desktop
};

class BootPopupsContext : public QObject {
    Q_OBJECT
public:
    // Every dependency must outlive this context.
    BootPopupsContext(const StorageAccess& storage, BootPopupsDeps deps, QObject* parent = nullptr);
    ~BootPopupsContext() override;

    BootPopupFloor& floor() { return *m_floor; }
    AiConsentProvider& aiConsent() { return *m_aiConsent; }
    TeenModeStore& teenMode() { return *m_teenMode; }
    TeenModeGateFlow& gate() { return *m_gate; }
    TeenModeSetupFlow& setup() { return *m_setup; }
    TeenModeIntro& intro() { return *m_intro; }

    void exposeTo(QQmlEngine& engine);

private:
    void followSession();
    void followLaunch();
    void followAgentChats();

    BootPopupsDeps m_deps;
    std::unique_ptr<BootPopupFloor> m_floor;
    std::unique_ptr<BootPopupSlot> m_aiSlot;
    std::unique_ptr<BootPopupSlot> m_introSlot;
    std::unique_ptr<AiConsentProvider> m_aiConsent;
    std::unique_ptr<TeenModeStore> m_teenMode;
    std::unique_ptr<TeenModeGateFlow> m_gate;
    std::unique_ptr<TeenModeSetupFlow> m_setup;
    std::unique_ptr<TeenModeIntro> m_intro;
    QString m_lastTopPattern;
};

} // namespace kiwa::frame
