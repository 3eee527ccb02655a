#pragma once

#include <QObject>

#include <memory>

class QQmlEngine;

namespace kiwa::core {
class Analytics;
class AuthApi;
class AuthController;
class AuthStore;
class Clock;
class CountryCodeModel;
class EnvironmentStore;
class HttpClient;
class KeychainSecretStore;
class KvStore;
class PhoneLogin;
class SessionStore;
struct AuthHooks;
} // namespace kiwa::core

namespace kiwa::frame {

// The signed-in user's chain: environment → HTTP client with the auth hooks → auth API, session
// store over the OS credential store → controller → auth store, and the sign-in screen's logic.
class SessionContext : public QObject {
    Q_OBJECT
public:
    SessionContext(core::KvStore& storage, core::Clock& clock, QObject* parent = nullptr);
    ~SessionContext() override;

    void exposeTo(QQmlEngine& engine);
    // Restores the stored session (or ends "anon"); runs once at start.
    void start();

    core::AuthStore& auth() { return *m_auth; }
    core::HttpClient& http() { return *m_http; }

private:
    std::unique_ptr<core::Analytics> m_analytics;
    std::unique_ptr<core::EnvironmentStore> m_environment;
    std::unique_ptr<core::KeychainSecretStore> m_secrets;
    std::unique_ptr<core::AuthHooks> m_hooks;
    std::unique_ptr<core::HttpClient> m_http;
    std::unique_ptr<core::AuthApi> m_api;
    std::unique_ptr<core::SessionStore> m_sessions;
    std::unique_ptr<core::AuthController> m_controller;
    std::unique_ptr<core::AuthStore> m_auth;
    std::unique_ptr<core::PhoneLogin> m_login;
    std::unique_ptr<core::CountryCodeModel> m_countryCodes;
};

} // namespace kiwa::frame
