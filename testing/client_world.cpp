/*
 * Composes the client's feature modules over the session that SessionWorld provides, and signs a
 * person in through the real one-time-code chain. The constructor builds messaging first, because
 * island, social, economy, tools and manage each take its conversations, chat, drafts or groups
 * stores. All of the modules share the world's clock and router, and most share its storage. The
 * constructor then blocks until the session's environment is ready. signIn fetches the code the
 * local service issued, records the user number and access token, and waits for the island list.
 */
#include "client_world.h"

#include "economy/economy_module.h"
#include "island/island_module.h"
#include "local_service.h"
#include "messaging/conversations/group_count_store.h"
#include "messaging/messaging_module.h"
#include "profile/launch_store.h"
#include "qml_instances.h"
#include "social/feedback/feedback_module.h"
#include "social/social_module.h"
#include "messaging/manage/manage_context.h"
#include "tools/tools_module.h"

#include <QCoro/QCoroTask>
#include <QDir>

namespace kiwa::testing {

ClientWorld::ClientWorld(LocalService& service, core::TextLookup translate, core::Clock& clock,
                         ClientWorldOptions options)
    : SessionWorld(service.baseUrl(), clock, options.desktopShell)
    , service(service)
    , toast(clock) {
    messaging::MessagingModuleDeps deps;
    deps.session = session.get();
    deps.storage = &storage;
    deps.clock = &clock;
    deps.navigator = &router;
    deps.locale = QStringLiteral("en-US");
    deps.translate = translate;
    deps.cacheFolder = QDir(folder.path()).filePath(QStringLiteral("cache"));
    deps.dataFolder = QDir(folder.path()).filePath(QStringLiteral("data"));
    // Runs after every default above is filled in, so an adjustment can override any of them
    // before the module is built.
    if (options.adjustMessaging)
        options.adjustMessaging(deps);
    messaging = std::make_unique<messaging::MessagingModule>(std::move(deps));
    island = std::make_unique<island::IslandModule>(*session, *messaging, router, storage, translate);
    social::SocialModuleDeps socialDeps;
    socialDeps.session = session.get();
    socialDeps.storage = &storage;
    socialDeps.clock = &clock;
    socialDeps.navigator = &router;
    socialDeps.translate = translate;
    // Social reads islands from the messaging module's conversations store, so it must be built
    // after messaging.
    socialDeps.islands = &messaging->conversations();
    social = std::make_unique<social::SocialModule>(std::move(socialDeps));
    social::FeedbackModuleDeps feedbackDeps;
    feedbackDeps.session = session.get();
    feedbackDeps.clock = &clock;
    feedbackDeps.navigator = &router;
    feedbackDeps.toast = &toast;
    feedbackDeps.translate = translate;
    feedback = std::make_unique<social::FeedbackModule>(std::move(feedbackDeps));
    economy::EconomyModuleDeps economyDeps;
    economyDeps.session = session.get();
    economyDeps.clock = &clock;
    economyDeps.navigator = &router;
    economyDeps.conversations = &messaging->conversations();
    economyDeps.drafts = &messaging->drafts();
    // options is taken by value, so its opener can be moved out rather than copied.
    economyDeps.openUrl = std::move(options.openUrl);
    economyDeps.translate = translate;
    economyDeps.purchasesAvailable = options.purchasesAvailable;
    economy = std::make_unique<economy::EconomyModule>(std::move(economyDeps));
    tools::ToolsModuleDeps toolsDeps;
    toolsDeps.session = session.get();
    toolsDeps.clock = &clock;
    toolsDeps.navigator = &router;
    toolsDeps.chat = &messaging->chat();
    toolsDeps.storage = &storage;
    toolsDeps.translate = translate;
    tools = std::make_unique<kiwa::tools::ToolsModule>(std::move(toolsDeps));
    messaging::manage::ManageDeps manageDeps;
    manageDeps.session = session.get();
    manageDeps.storage = &storage;
    manageDeps.clock = &clock;
    manageDeps.navigator = &router;
    manageDeps.conversations = &messaging->conversations();
    manageDeps.groups = &messaging->groups();
    manageDeps.chat = &messaging->chat();
    // translate is moved only at its last use, after every earlier module has been given it.
    manageDeps.translate = std::move(translate);
    manage = std::make_unique<messaging::manage::ManageContext>(std::move(manageDeps));
    // Blocks the constructor until the session's environment setup finishes, so the world is
    // complete before a test's first call.
    QCoro::waitFor(session->ensureEnvironmentReady());
}

bool ClientWorld::signIn(const QString& phone) {
    // The code is fetched even when sending failed; the combined check below reports either
    // failure with the same message.
    const bool sent = QCoro::waitFor(store->sendOtp(phone)).ok();
    // Area code 86 matches the one LocalService::signIn uses for the demo sign-in.
    const QString code = service.lastOtp(phone, QStringLiteral("86"));
    if (!sent || !QCoro::waitFor(store->verifyOtp(phone, code)).ok()) {
        error = QStringLiteral("signing in as %1 failed").arg(phone);
        return false;
    }
    user = store->userNo();
    token = controller->accessToken();
    // Signing in starts the island list's fetch, which the route guard and the boot overlay wait for.
    if (!waitUntil([this] { return messaging->groups().fetched() || messaging->groups().error(); }, 10000)) {
        error = QStringLiteral("the island list was not asked for after signing in");
        return false;
    }
    return true;
}

ClientWorld::~ClientWorld() = default;

// Registers each module's QML singletons with the engine, then the session's launch store.
void ClientWorld::provideTo(QQmlEngine& engine) {
    messaging->provideTo(engine);
    island->provideTo(engine);
    social->provideTo(engine);
    feedback->provideTo(engine);
    economy->provideTo(engine);
    tools->provideTo(engine);
    manage->provideTo(engine);
    components::provide(engine, &session->launch());
}

} // namespace kiwa::testing
