/*
 * Builds and owns the session's object graph: analytics, environment, an HTTP client with auth
 * hooks, session and auth stores, login, IM, realtime and profile stores. Construction order
 * matters, because each object gets references to ones made earlier. Several objects are linked
 * through lambdas that read the environment, base query and controller at call time. exposeTo
 * publishes stores to QML, runPostConsentBootstrap starts analytics and device-id work once, and
 * start restores the session asynchronously after the chosen environment is ready.
 */
#include "session_context.h"

#include "analytics.h"
#include "auth_api.h"
#include "auth_controller.h"
#include "auth_hooks.h"
#include "auth_store.h"
#include "base_query.h"
#include "country_codes.h"
#include "environment.h"
#include "fire_and_forget.h"
#include "http_client.h"
#include "i18n.h"
#include "im/im_api.h"
#include "im/upload_api.h"
#include "kv_store.h"
#include "phone_login.h"
#include "profile/desktop_presence_store.h"
#include "profile/launch_store.h"
#include "profile/profile_store.h"
#include "realtime/realtime_lifecycle.h"
#include "realtime/realtime_manager.h"
#include "secret_store.h"
#include "session_store.h"

#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>

namespace kiwa::frame {

namespace {

std::unique_ptr<core::BaseQuery> makeBaseQuery(core::Clock& clock, core::Analytics& analytics) {
    core::BaseQuerySources sources;
    // The device id is read through analytics each time, so the lambda keeps only a pointer and
    // analytics must outlive the query.
    sources.deviceId = [analytics = &analytics] { return analytics->getDeviceId(); };
    return std::make_unique<core::BaseQuery>(core::desktopAppConfig(), core::getMarketRegion(), clock,
                                             std::move(sources));
}

// The session is restored against the environment the user chose, never the default one.
QCoro::Task<void> bootstrapAfterEnvironment(QPointer<SessionContext> context,
                                            QPointer<core::AuthStore> auth) {
    // The guarded pointers cover destruction while the coroutine is suspended: a destroyed context
    // skips the environment wait, and a destroyed store skips the bootstrap.
    if (context)
        co_await context->ensureEnvironmentReady();
    if (auth) {
        const core::Result<void> settled = co_await auth->bootstrap();
        Q_UNUSED(settled); // the store reports its own outcome
    }
}

} // namespace

SessionContext::SessionContext(core::KvStore& storage, core::Clock& clock, bool isDesktopShell,
                               QObject* parent)
    : QObject(parent)
    , m_analytics(std::make_unique<core::Analytics>(clock))
    , m_environment(std::make_unique<core::EnvironmentStore>(
          &storage, core::getMarketRegion(), core::EnvironmentHosts(), core::readRuntimeOverrides()))
    , m_baseQuery(makeBaseQuery(clock, *m_analytics))
    , m_secrets(std::make_unique<core::KeychainSecretStore>())
    , m_hooks(std::make_unique<core::AuthHooks>()) {
    core::HttpClientConfig config;
    // The base URL and base query are looked up per request, so an environment switch applies to
    // the next request without rebuilding the client.
    config.baseUrl = [environment = m_environment.get()] { return environment->resolveApiBaseUrl(); };
    config.getBaseQuery = [query = m_baseQuery.get()] { return query->getBaseQuery(); };
    config.onRequestSettled = [analytics = m_analytics.get()](const core::RequestOutcome& outcome) {
        analytics->reportRequestOutcome(outcome);
    };
    config.clock = &clock;
    // The hooks go into the config before the client takes it by move, while their controller is
    // still unset.
    core::installAuthHooks(config, *m_hooks);
    m_http = std::make_unique<core::HttpClient>(std::move(config));
    m_api = std::make_unique<core::AuthApi>(*m_http);
    m_sessions = std::make_unique<core::SessionStore>(*m_secrets, &storage);
    m_controller = std::make_unique<core::AuthController>(*m_api, *m_sessions);
    // Closes the loop: the client carries the hooks, the controller needs the client through the
    // API, so the controller is attached to the hooks only after both exist.
    m_hooks->controller = m_controller.get();
    m_auth =
        std::make_unique<core::AuthStore>(*m_controller, m_hooks->errorHandler, m_analytics.get(), clock);
    m_login = std::make_unique<core::PhoneLogin>(*m_auth, clock, m_analytics.get(),
                                                 [](const QString& key) { return t(key); });
    m_countryCodes = std::make_unique<core::CountryCodeModel>();
    m_im = std::make_unique<core::ImApi>(*m_http);

    core::RealtimeManagerConfig realtime;
    realtime.client.wsUrl = [environment = m_environment.get()] { return environment->resolveWsUrl(); };
    // The same token HTTP sends: the controller's, which a refresh replaces for both at once.
    realtime.client.getAccessToken = [controller = m_controller.get()] { return controller->accessToken(); };
    // The desktop shell identifies as desktop and keeps liveness in the background; otherwise it
    // identifies as web with no background liveness.
    realtime.client.clientType = isDesktopShell ? QStringLiteral("desktop") : QStringLiteral("web");
    realtime.client.livenessInBackground = isDesktopShell;
    realtime.client.clock = &clock;
    realtime.analytics = m_analytics.get();
    m_realtime = std::make_unique<core::RealtimeManager>(std::move(realtime));

    // The conversation list and the message cache attach themselves when they exist.
    core::RealtimeLifecycleConfig lifecycle;
    lifecycle.manager = m_realtime.get();
    lifecycle.im = m_im.get();
    lifecycle.analytics = m_analytics.get();
    lifecycle.clock = &clock;
    lifecycle.isDesktopShell = isDesktopShell;
    m_lifecycle = std::make_unique<core::RealtimeLifecycle>(std::move(lifecycle));

    m_upload = std::make_unique<core::UploadApi>(*m_http);
    m_profile = std::make_unique<core::ProfileStore>(*m_http, *m_auth);
    m_launch = std::make_unique<core::LaunchStore>(*m_http, &storage, core::desktopAppConfig().version);
    m_presence = std::make_unique<core::DesktopPresenceStore>(*m_http);
    // Another user's presence must never show after a sign-in or sign-out.
    connect(m_auth.get(), &core::AuthStore::userStoresInvalidated, m_presence.get(),
            &core::DesktopPresenceStore::invalidate);
}

std::unique_ptr<core::LaunchSync> SessionContext::makeLaunchSync() {
    return std::make_unique<core::LaunchSync>(*m_launch, *m_auth);
}

void SessionContext::runPostConsentBootstrap() {
    // The post-consent work runs once per context; repeated calls return at once.
    if (m_postConsentDone) {
        return;
    }
    m_postConsentDone = true;
    m_analytics->startNetworkStatusTracking();
    m_analytics->initAnalyticsCommonContext(*m_environment);
    // The device-id query parameter is set up without awaiting; the label names the task for
    // fireAndForget.
    core::fireAndForget(m_baseQuery->initDeviceIdQueryParam(), QStringLiteral("device id query parameter"));
}

QCoro::Task<void> SessionContext::ensureEnvironmentReady() {
    // Returns the environment store's own task, so awaiting it waits on that store's readiness.
    return m_environment->ensureEnvironmentReady();
}

core::SecretStore& SessionContext::secrets() {
    return *m_secrets;
}

SessionContext::~SessionContext() = default;

void SessionContext::exposeTo(QQmlEngine& engine) {
    auto* context = engine.rootContext();
    // The objects stay owned by this context; QML gets only pointers, so the context must outlive
    // the engine's use of these names.
    context->setContextProperty(QStringLiteral("auth"), m_auth.get());
    context->setContextProperty(QStringLiteral("phoneLogin"), m_login.get());
    context->setContextProperty(QStringLiteral("countryCodes"), m_countryCodes.get());
    context->setContextProperty(QStringLiteral("profileStore"), m_profile.get());
    context->setContextProperty(QStringLiteral("launch"), m_launch.get());
    context->setContextProperty(QStringLiteral("desktopPresence"), m_presence.get());
}

void SessionContext::start() {
    // start returns before the bootstrap finishes; the guarded pointers let the task stop quietly
    // if the context or store is destroyed first.
    core::fireAndForget(
        bootstrapAfterEnvironment(QPointer<SessionContext>(this), QPointer<core::AuthStore>(m_auth.get())),
        QStringLiteral("session bootstrap"));
}

} // namespace kiwa::frame
