#pragma once

// One user's client as the application builds it (core::ClientSession: the HTTP client with the auth
// hooks, the auth API, controller and store, the IM and upload services, the realtime connection, the
// profile and launch stores) against a service of the test's choosing, with the session kept in
// memory and the key-value store in a temporary folder. What the tests watch: every analytics event
// (sink) and every settled request (outcomes).

#include "analytics.h"
#include "auth_controller.h"
#include "auth_store.h"
#include "clock.h"
#include "http_client.h"
#include "kv_store.h"
#include "session/client_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace kiwa::testing {

struct SessionWorld {
    // `desktopShell`: as inside the desktop shell (ClientSessionOptions::isDesktopShell).
    explicit SessionWorld(const QString& baseUrl, core::Clock& clock = core::Clock::system(),
                          bool desktopShell = false);
    ~SessionWorld();
    SessionWorld(const SessionWorld&) = delete;
    SessionWorld& operator=(const SessionWorld&) = delete;

    // Requests to `path` that settled so far.
    int callsTo(const QString& path) const;
    // The stored session text, or empty.
    QString storedSession();

    core::RecordingAnalyticsSink sink;
    std::vector<core::RequestOutcome> outcomes;
    QTemporaryDir folder;
    core::KvStore storage;
    std::unique_ptr<core::ClientSession> session;
    // Parts of the session under the names the tests use.
    core::Analytics& analytics;
    core::HttpClient* http;
    core::AuthController* controller;
    core::AuthStore* store;
};

// Spins the event loop until `condition` holds or `timeoutMs` passes.
template <typename F> bool waitUntil(F condition, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace kiwa::testing
