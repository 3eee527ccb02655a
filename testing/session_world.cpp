/*
 * Builds one ClientSession for a test: secrets kept in memory, the key-value store in the world's
 * temporary folder, and every settled request appended to the outcomes vector, with the recording
 * sink attached to the session's analytics for the world's lifetime.
 */
#include "session_world.h"

#include "secret_store.h"
#include "session_store.h"

#include <QCoro/QCoroTask>

namespace kiwa::testing {

namespace {

std::unique_ptr<core::ClientSession> makeSession(core::KvStore& storage, core::Clock& clock,
                                                 const QString& baseUrl,
                                                 std::vector<core::RequestOutcome>& outcomes,
                                                 bool desktopShell) {
    core::ClientSessionOptions options;
    options.isDesktopShell = desktopShell;
    options.secrets = std::make_unique<core::MemorySecretStore>();
    options.apiBaseUrl = baseUrl;
    // The lambda keeps a reference to outcomes; the vector is declared before session, so it is
    // destroyed after the session that calls it.
    options.onRequestSettled = [&outcomes](const core::RequestOutcome& o) { outcomes.push_back(o); };
    return std::make_unique<core::ClientSession>(storage, clock, std::move(options));
}

} // namespace

// Members initialise in declaration order, so the folder exists before storage opens kv.sqlite in
// it, and the session exists before the references taken from it.
SessionWorld::SessionWorld(const QString& baseUrl, core::Clock& clock, bool desktopShell)
    : storage(folder.filePath(QStringLiteral("kv.sqlite")))
    , session(makeSession(storage, clock, baseUrl, outcomes, desktopShell))
    , analytics(session->analytics())
    , http(&session->http())
    , controller(&session->controller())
    , store(&session->auth()) {
    analytics.setSink(&sink);
}

SessionWorld::~SessionWorld() {
    // The destructor body runs before any member is destroyed, so the sink is detached while the
    // session is still whole.
    analytics.setSink(nullptr);
}

int SessionWorld::callsTo(const QString& path) const {
    int n = 0;
    for (const auto& o : outcomes)
        n += o.path == path ? 1 : 0;
    return n;
}

QString SessionWorld::storedSession() {
    const auto r = QCoro::waitFor(session->secrets().readSecret(QString(core::AUTH_SESSION_STORAGE_KEY)));
    // Empty both when the read failed and when it found no stored value.
    return r.ok() && r.value() ? *r.value() : QString();
}

} // namespace kiwa::testing
