#pragma once

// One signed-in user's client, whatever shows it: the environment selection, the HTTP client with the
// auth hooks, the auth API and controller over the OS credential store, the auth store, the IM and
// upload services, the realtime connection and its lifecycle, and the profile, launch-settings and
// presence stores. Built in that order and torn down in the reverse one, so every service outlives
// the ones that use it. The interface composes its features over this object; tests build the same
// graph against the local service.

#include "secret_store.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace kiwa::core {

class Analytics;
class AuthApi;
class AuthController;
class AuthStore;
class BaseQuery;
class Clock;
class DesktopPresenceStore;
class EnvironmentStore;
class HttpClient;
class ImApi;
class KvStore;
class LaunchStore;
class LaunchSync;
class ProfileStore;
class RealtimeLifecycle;
class RealtimeManager;
class SessionStore;
class UploadApi;
struct AuthHooks;
struct RequestOutcome;

struct ClientSessionOptions {
    // The desktop shell hosts the interface: the realtime connection says "desktop" and stays alive
    // in the background.
    bool isDesktopShell = false;
    // Where the session is kept; the OS credential store when empty.
    std::unique_ptr<SecretStore> secrets;
    // The service to talk to in place of the chosen environment's (the WebSocket address derived
    // from it when empty); when empty, the command line and the process environment may name one.
    QString apiBaseUrl;
    QString wsUrl;
    // Sees every settled request after the analytics do (a request log, a network monitor).
    std::function<void(const RequestOutcome&)> onRequestSettled;
};

class ClientSession : public QObject {
    Q_OBJECT
public:
    ClientSession(KvStore& storage, Clock& clock, ClientSessionOptions options = {},
                  QObject* parent = nullptr);
    ~ClientSession() override;

    // Settles the environment selection (single-flight; the root asks for it when it mounts).
    QCoro::Task<void> ensureEnvironmentReady();
    // Network tracking, the analytics context and the device id of the base query; once, after the
    // privacy consent.
    void runPostConsentBootstrap();
    // Restores the stored session (or ends "anon") once the environment is settled; once, after the
    // privacy consent.
    void start();

    Analytics& analytics() { return *m_analytics; }
    EnvironmentStore& environment() { return *m_environment; }
    BaseQuery& baseQuery() { return *m_baseQuery; }
    SecretStore& secrets() { return *m_secrets; }
    SessionStore& sessions() { return *m_sessions; }
    HttpClient& http() { return *m_http; }
    AuthController& controller() { return *m_controller; }
    AuthStore& auth() { return *m_auth; }
    ImApi& im() { return *m_im; }
    UploadApi& upload() { return *m_upload; }
    RealtimeManager& realtime() { return *m_realtime; }
    RealtimeLifecycle& realtimeLifecycle() { return *m_lifecycle; }
    ProfileStore& profile() { return *m_profile; }
    LaunchStore& launch() { return *m_launch; }
    DesktopPresenceStore& presence() { return *m_presence; }
    // The launch-settings sync the interface installs among its root hooks.
    std::unique_ptr<LaunchSync> makeLaunchSync();

private:
    std::unique_ptr<Analytics> m_analytics;
    std::unique_ptr<EnvironmentStore> m_environment;
    std::unique_ptr<BaseQuery> m_baseQuery;
    std::unique_ptr<SecretStore> m_secrets;
    std::unique_ptr<AuthHooks> m_hooks;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<AuthApi> m_api;
    std::unique_ptr<SessionStore> m_sessions;
    std::unique_ptr<AuthController> m_controller;
    std::unique_ptr<AuthStore> m_auth;
    std::unique_ptr<ImApi> m_im;
    std::unique_ptr<UploadApi> m_upload;
    std::unique_ptr<RealtimeManager> m_realtime;
    std::unique_ptr<RealtimeLifecycle> m_lifecycle;
    std::unique_ptr<ProfileStore> m_profile;
    std::unique_ptr<LaunchStore> m_launch;
    std::unique_ptr<DesktopPresenceStore> m_presence;
    bool m_postConsentDone = false;
};

} // namespace kiwa::core
