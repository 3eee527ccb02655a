/*
 * Builds and owns one client session's object graph: analytics, the environment, base query
 * parameters, secret storage, and the HTTP client with its auth hooks. It also holds the auth
 * controller and store, the IM and upload APIs, realtime, and the profile, launch and presence
 * stores. The constructor wires them in dependency order, giving each one references or lambdas
 * into the objects built before it. Network work waits: start() restores the session once the
 * environment is ready, and runPostConsentBootstrap starts analytics and device-id work.
 */
#include "session/client_session.h"

#include "analytics.h"
#include "auth_api.h"
#include "auth_controller.h"
#include "auth_hooks.h"
#include "auth_store.h"
#include "base_query.h"
#include "environment.h"
#include "fire_and_forget.h"
#include "http_client.h"
#include "im/im_api.h"
#include "im/upload_api.h"
#include "kv_store.h"
#include "profile/desktop_presence_store.h"
#include "profile/launch_store.h"
#include "profile/profile_store.h"
#include "realtime/realtime_lifecycle.h"
#include "realtime/realtime_manager.h"
#include "secret_store.h"
#include "session_store.h"

#include <QPointer>

namespace kiwa::core {

namespace {

std::unique_ptr<BaseQuery> makeBaseQuery(Clock& clock, Analytics& analytics) {
    BaseQuerySources sources;
    // The lambda holds a pointer, so the device id is read whenever the query is built, not now.
    sources.deviceId = [analytics = &analytics] { return analytics->getDeviceId(); };
    return std::make_unique<BaseQuery>(desktopAppConfig(), getMarketRegion(), clock, std::move(sources));
}

// The session is restored against the environment the user chose, never the default one.
QCoro::Task<void> bootstrapAfterEnvironment(QPointer<ClientSession> session, QPointer<AuthStore> auth) {
    // Each QPointer check skips its step if that object was destroyed while an earlier step was
    // suspended.
    if (session)
        co_await session->ensureEnvironmentReady();
    if (auth) {
        const Result<void> settled = co_await auth->bootstrap();
        Q_UNUSED(settled); // the store reports its own outcome
    }
}

std::unique_ptr<RealtimeManager> makeRealtime(EnvironmentStore& environment, AuthController& controller,
                                              Analytics& analytics, Clock& clock, bool isDesktopShell) {
    RealtimeManagerConfig realtime;
    // The URL is resolved on each connection, so an environment switch applies without rebuilding
    // realtime.
    realtime.client.wsUrl = [environment = &environment] { return environment->resolveWsUrl(); };
    // The same token HTTP sends: the controller's, which a refresh replaces for both at once.
    realtime.client.getAccessToken = [controller = &controller] { return controller->accessToken(); };
    realtime.client.clientType = isDesktopShell ? QStringLiteral("desktop") : QStringLiteral("web");
    // Only the desktop shell keeps liveness checks running in the background.
    realtime.client.livenessInBackground = isDesktopShell;
    realtime.client.clock = &clock;
    realtime.analytics = &analytics;
    return std::make_unique<RealtimeManager>(std::move(realtime));
}

RuntimeOverrides overridesFor(const ClientSessionOptions& options) {
    // An empty apiBaseUrl means no override was given, so the stored runtime overrides apply.
    if (options.apiBaseUrl.isEmpty())
        return readRuntimeOverrides();
    RuntimeOverrides given{options.apiBaseUrl, options.wsUrl};
    // An override without a WebSocket URL gets one derived from the API base.
    if (given.wsUrl.isEmpty())
        given.wsUrl = deriveWsUrl(given.apiBaseUrl);
    return given;
}

} // namespace

ClientSession::ClientSession(KvStore& storage, Clock& clock, ClientSessionOptions options, QObject* parent)
    : QObject(parent)
    , m_analytics(std::make_unique<Analytics>(clock))
    , m_environment(std::make_unique<EnvironmentStore>(&storage, getMarketRegion(), EnvironmentHosts(),
                                                       overridesFor(options)))
    , m_baseQuery(makeBaseQuery(clock, *m_analytics))
    , m_secrets(options.secrets ? std::move(options.secrets) : std::make_unique<KeychainSecretStore>())
    , m_hooks(std::make_unique<AuthHooks>()) {
    HttpClientConfig config;
    // The base URL and query are looked up on each request, so environment or device-id changes
    // reach later requests.
    config.baseUrl = [environment = m_environment.get()] { return environment->resolveApiBaseUrl(); };
    config.getBaseQuery = [query = m_baseQuery.get()] { return query->getBaseQuery(); };
    config.onRequestSettled = [analytics = m_analytics.get(), observer = std::move(options.onRequestSettled)](
                                  const RequestOutcome& outcome) {
        analytics->reportRequestOutcome(outcome);
        if (observer)
            observer(outcome);
    };
    config.clock = &clock;
    // The hooks are installed before the controller exists; their controller pointer is set once
    // the controller is built below.
    installAuthHooks(config, *m_hooks);
    m_http = std::make_unique<HttpClient>(std::move(config));
    m_api = std::make_unique<AuthApi>(*m_http);
    m_sessions = std::make_unique<SessionStore>(*m_secrets, &storage);
    m_controller = std::make_unique<AuthController>(*m_api, *m_sessions);
    m_hooks->controller = m_controller.get();
    m_auth = std::make_unique<AuthStore>(*m_controller, m_hooks->errorHandler, m_analytics.get(), clock);
    m_im = std::make_unique<ImApi>(*m_http);
    m_upload = std::make_unique<UploadApi>(*m_http);
    m_realtime = makeRealtime(*m_environment, *m_controller, *m_analytics, clock, options.isDesktopShell);

    // The conversation list and the message cache attach themselves when they exist.
    RealtimeLifecycleConfig lifecycle;
    lifecycle.manager = m_realtime.get();
    lifecycle.im = m_im.get();
    lifecycle.analytics = m_analytics.get();
    lifecycle.clock = &clock;
    lifecycle.isDesktopShell = options.isDesktopShell;
    m_lifecycle = std::make_unique<RealtimeLifecycle>(std::move(lifecycle));

    m_profile = std::make_unique<ProfileStore>(*m_http, *m_auth);
    m_launch = std::make_unique<LaunchStore>(*m_http, &storage, desktopAppConfig().version);
    m_presence = std::make_unique<DesktopPresenceStore>(*m_http);
    // Another user's presence must never show after a sign-in or sign-out.
    connect(m_auth.get(), &AuthStore::userStoresInvalidated, m_presence.get(),
            &DesktopPresenceStore::invalidate);
}

ClientSession::~ClientSession() = default;

std::unique_ptr<LaunchSync> ClientSession::makeLaunchSync() {
    return std::make_unique<LaunchSync>(*m_launch, *m_auth);
}

void ClientSession::runPostConsentBootstrap() {
    // Runs at most once per session, however many times it is called.
    if (m_postConsentDone)
        return;
    m_postConsentDone = true;
    m_analytics->startNetworkStatusTracking();
    m_analytics->initAnalyticsCommonContext(*m_environment);
    fireAndForget(m_baseQuery->initDeviceIdQueryParam(), QStringLiteral("device id query parameter"));
}

QCoro::Task<void> ClientSession::ensureEnvironmentReady() {
    return m_environment->ensureEnvironmentReady();
}

void ClientSession::start() {
    // The bootstrap runs detached; the QPointers keep it from touching a session or auth store
    // destroyed before it resumes.
    fireAndForget(bootstrapAfterEnvironment(QPointer<ClientSession>(this), QPointer<AuthStore>(m_auth.get())),
                  QStringLiteral("session bootstrap"));
}

} // namespace kiwa::core
