#pragma once

#include "capability.h"
#include "embedded_files.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kiwa::shell {

struct UpdaterConfig {
    QString endpoint;
    QString publicKey;
    // Plain http to a loopback host, for tests against the local service only; https otherwise.
    bool allowLoopbackHttp = false;
};

// Read-only configuration of the running application, built once at start.
struct AppContext {
    QString productName;
    QString version;
    QString identifier;
    QStringList windows;
    QString frontEndEntry;
    QStringList bundleIcons;
    UpdaterConfig updater;
    Capability capability;
    EmbeddedFiles files;
};

// Builds the context from the generated configuration and an embedded table; an error text when
// the table is unusable (no front-end entry, a key twice, an entry that does not decode).
struct ContextBuild {
    std::optional<AppContext> context;
    QString error;
};
ContextBuild buildAppContext(std::span<const EmbeddedEntry> table);

inline constexpr std::size_t CONTEXT_THREAD_STACK_BYTES = 8u * 1024u * 1024u;
inline constexpr int CONTEXT_BUILD_FAILED_EXIT = 101;

// Runs `build` on a named thread with an 8 MiB stack and joins it. A thread that cannot start is
// fatal ("unable to create thread with 8MiB stack"); a failed build prints one line on standard
// error and yields exit status 101 in `exitCode`.
std::optional<AppContext> buildContextOnThread(const std::function<ContextBuild()>& build, int& exitCode);

} // namespace kiwa::shell
