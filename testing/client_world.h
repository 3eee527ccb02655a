#pragma once

// The client on a local service as the application composes it: the client session (SessionWorld)
// with the messaging, island and social modules built over it, leading through a real router. Their chat
// cache and outbox journal live in the world's temporary folder. signIn() signs a demo person in
// through the real chain, which also loads the island list, as it does for a user; a test that wants
// a call to fail or the demo world changed from the first load on does so before.

#include "router.h"
#include "session_world.h"
#include "text_lookup.h"
#include "toast_store.h"

#include <QVariantMap>
#include <functional>
#include <memory>

class QQmlEngine;

namespace kiwa::messaging {
class MessagingModule;
struct MessagingModuleDeps;
} // namespace kiwa::messaging
namespace kiwa::island {
class IslandModule;
}
namespace kiwa::social {
class SocialModule;
class FeedbackModule;
} // namespace kiwa::social
namespace kiwa::economy {
class EconomyModule;
}
namespace kiwa::tools {
class ToolsModule;
}
namespace kiwa::messaging::manage {
class ManageContext;
}

namespace kiwa::testing {

class LocalService;

struct ClientWorldOptions {
    // As inside the desktop shell: the realtime connection says "desktop" and stays alive while the
    // window is in the background (an offscreen test window never becomes active).
    bool desktopShell = false;
    // Changes the messaging module's dependencies before it is built (a link opener, say).
    std::function<void(messaging::MessagingModuleDeps&)> adjustMessaging;
    // The link opener the economy module opens payment pages with (none: nothing opens).
    std::function<bool(const QUrl&)> openUrl;
    // Buying shells, as in the mainland desktop shell; off, the recharge catalogue is off without asking.
    bool purchasesAvailable = true;
};

struct ClientWorld : SessionWorld {
    ClientWorld(LocalService& service, core::TextLookup translate, core::Clock& clock = core::Clock::system(),
                ClientWorldOptions options = {});
    ~ClientWorld();

    // Signs `phone` in with the code the service sent and waits for the island list; false (with the
    // reason in error) when either did not happen.
    bool signIn(const QString& phone);
    // The modules' QML singletons and the session's stores the screens read.
    void provideTo(QQmlEngine& engine);
    QList<core::TrackedEvent> named(QLatin1String event) const { return sink.named(QString(event)); }

    LocalService& service;
    QString error;
    QString user, token;
    frame::navigation::Router router;
    std::unique_ptr<messaging::MessagingModule> messaging;
    std::unique_ptr<island::IslandModule> island;
    std::unique_ptr<social::SocialModule> social;
    // The reply toast of "Contact us" shows here (the screens' own notices go to the interface's).
    components::ToastStore toast;
    std::unique_ptr<social::FeedbackModule> feedback;
    std::unique_ptr<economy::EconomyModule> economy;
    // Reminders, the notebook and the relationship reading.
    std::unique_ptr<kiwa::tools::ToolsModule> tools;
    // The chats' settings screens and the island archive.
    std::unique_ptr<messaging::manage::ManageContext> manage;
};

} // namespace kiwa::testing
