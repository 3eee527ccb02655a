/*
 * Builds the sign-in chain so a test can drive it against a service URL and inspect the results.
 * Each settled HTTP request is appended to outcomes, analytics events go to a recording sink, and
 * the session lands in an in-memory secret store that storedSession reads back. The constructor
 * builds the members in dependency order, each taking references to the ones before it, and hands
 * the controller to the hooks only after it exists. waitUntil lets a test spin Qt's event loop
 * until an asynchronous effect shows.
 */
#pragma once

// The sign-in chain as the composition root wires it (HTTP client with the auth hooks, API, session
// store over an in-memory secret store, controller, store), for tests.

#include "analytics.h"
#include "auth_api.h"
#include "auth_controller.h"
#include "auth_hooks.h"
#include "auth_store.h"
#include "http_client.h"
#include "secret_store.h"
#include "session_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <memory>
#include <vector>

namespace kiwa::testing {

struct AuthStack {
    explicit AuthStack(const QString& baseUrl, core::Clock& clock = core::Clock::system())
        : analytics(clock) {
        analytics.setSink(&sink);
        core::HttpClientConfig config;
        config.baseUrl = [baseUrl] { return baseUrl; };
        // The lambda captures this, so outcomes belongs to this particular stack object.
        config.onRequestSettled = [this](const core::RequestOutcome& o) { outcomes.push_back(o); };
        core::installAuthHooks(config, hooks);
        http = std::make_unique<core::HttpClient>(std::move(config));
        api = std::make_unique<core::AuthApi>(*http);
        sessions = std::make_unique<core::SessionStore>(secrets, nullptr);
        controller = std::make_unique<core::AuthController>(*api, *sessions);
        // The hooks were installed into the config before the controller existed, so the
        // controller is attached here, afterwards.
        hooks.controller = controller.get();
        store = std::make_unique<core::AuthStore>(*controller, hooks.errorHandler, &analytics, clock);
    }

    int callsTo(const QString& path) const {
        int n = 0;
        // Counts outcomes whose path equals the argument exactly, giving zero when no such request
        // settled.
        for (const auto& o : outcomes)
            n += o.path == path ? 1 : 0;
        return n;
    }

    // The stored session text, or empty.
    QString storedSession() {
        const auto r = QCoro::waitFor(secrets.readSecret(QString(core::AUTH_SESSION_STORAGE_KEY)));
        // A failed read and a missing secret both give an empty string.
        return r.ok() && r.value() ? *r.value() : QString();
    }

    core::RecordingAnalyticsSink sink;
    core::Analytics analytics;
    core::MemorySecretStore secrets;
    core::AuthHooks hooks;
    std::vector<core::RequestOutcome> outcomes;
    std::unique_ptr<core::HttpClient> http;
    std::unique_ptr<core::AuthApi> api;
    std::unique_ptr<core::SessionStore> sessions;
    std::unique_ptr<core::AuthController> controller;
    std::unique_ptr<core::AuthStore> store;
};

// Spins the event loop until `condition` holds or `timeoutMs` passes.
template <typename F> bool waitUntil(F condition, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // Each round handles pending events for at most 20 ms before the condition and the
        // deadline are checked again, so the timeout can be overshot by about one round.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace kiwa::testing
