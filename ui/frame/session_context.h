#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>

class QQmlEngine;

namespace kiwa::core {
class Analytics;
class AuthApi;
class AuthController;
class AuthStore;
class BaseQuery;
class Clock;
class CountryCodeModel;
class DesktopPresenceStore;
class LaunchStore;
class LaunchSync;
class ProfileStore;
class UploadApi;
class EnvironmentStore;
class HttpClient;
class ImApi;
class KeychainSecretStore;
class KvStore;
class PhoneLogin;
class RealtimeLifecycle;
class RealtimeManager;
class SecretStore;
class SessionStore;
struct AuthHooks;
} // namespace kiwa::core

namespace kiwa::frame {

// The signed-in user's chain: environment → HTTP client with the auth hooks → auth API, session
// store over the OS credential store → controller → auth store, the sign-in screen's logic, and the
// realtime connection that lives as long as the session.
class SessionContext : public QObject {
    Q_OBJECT
public:
    SessionContext(core::KvStore& storage, core::Clock& clock, bool isDesktopShell,
                   QObject* parent = nullptr);
    ~SessionContext() override;

    void exposeTo(QQmlEngine& engine);
    // Settles the environment selection (single-flight; the root asks for it when it mounts).
    QCoro::Task<void> ensureEnvironmentReady();
    // Network tracking, the analytics context and the device id of the base query; once, after the
    // privacy consent.
    void runPostConsentBootstrap();
    // Restores the stored session (or ends "anon") once the environment is settled; once, after the
    // privacy consent.
    void start();

    core::AuthStore& auth() { return *m_auth; }
    core::EnvironmentStore& environment() { return *m_environment; }
    core::BaseQuery& baseQuery() { return *m_baseQuery; }
    core::HttpClient& http() { return *m_http; }
    core::Analytics& analytics() { return *m_analytics; }
    core::ImApi& im() { return *m_im; }
    core::RealtimeManager& realtime() { return *m_realtime; }
    core::RealtimeLifecycle& realtimeLifecycle() { return *m_lifecycle; }
    core::UploadApi& upload() { return *m_upload; }
    core::ProfileStore& profile() { return *m_profile; }
    core::LaunchStore& launch() { return *m_launch; }
    core::DesktopPresenceStore& presence() { return *m_presence; }
    // The credential store the session is kept in.
    core::SecretStore& secrets();
    // The launch-settings sync the root installs among its hooks.
    std::unique_ptr<core::LaunchSync> makeLaunchSync();

private:
    std::unique_ptr<core::Analytics> m_analytics;
    std::unique_ptr<core::EnvironmentStore> m_environment;
    std::unique_ptr<core::BaseQuery> m_baseQuery;
    std::unique_ptr<core::KeychainSecretStore> m_secrets;
    std::unique_ptr<core::AuthHooks> m_hooks;
    std::unique_ptr<core::HttpClient> m_http;
    std::unique_ptr<core::AuthApi> m_api;
    std::unique_ptr<core::SessionStore> m_sessions;
    std::unique_ptr<core::AuthController> m_controller;
    std::unique_ptr<core::AuthStore> m_auth;
    std::unique_ptr<core::PhoneLogin> m_login;
    std::unique_ptr<core::CountryCodeModel> m_countryCodes;
    std::unique_ptr<core::ImApi> m_im;
    std::unique_ptr<core::RealtimeManager> m_realtime;
    std::unique_ptr<core::RealtimeLifecycle> m_lifecycle;
    std::unique_ptr<core::UploadApi> m_upload;
    std::unique_ptr<core::ProfileStore> m_profile;
    std::unique_ptr<core::LaunchStore> m_launch;
    std::unique_ptr<core::DesktopPresenceStore> m_presence;
    bool m_postConsentDone = false;
};

} // namespace kiwa::frame
