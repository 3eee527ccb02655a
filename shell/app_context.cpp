/*
 * Builds the application's fixed configuration after checking the embedded file table, and runs
 * that build on a dedicated thread that is joined before returning. buildAppContext returns either
 * a context or an error text; buildContextOnThread turns an error into one printed line and an
 * exit status for its caller.
 */
#include "app_context.h"

#include <QSet>
#include <QThread>
#include <cstdio>

namespace kiwa::shell {

ContextBuild buildAppContext(std::span<const EmbeddedEntry> table) {
    QSet<QString> seen;
    // Every key is checked for repeats and every entry is fully decoded once here, so a bad table
    // stops start-up instead of failing a later read; the decoded bytes themselves are discarded.
    for (const auto& entry : table) {
        const QString key = QString::fromUtf8(entry.key);
        if (seen.contains(key)) {
            return {std::nullopt, QStringLiteral("embedded file %1 appears twice").arg(key)};
        }
        seen.insert(key);
        if (!brotliDecompress(entry.data, entry.size, entry.rawSize)) {
            return {std::nullopt, QStringLiteral("embedded file %1 is corrupt").arg(key)};
        }
    }
    AppContext context{
        .productName = QStringLiteral("Kiwa"),
        .version = QStringLiteral(KIWA_VERSION),
        .identifier = QStringLiteral("com.norvale.kiwa.desktop"),
        .windows = {QStringLiteral("main")},
        .frontEndEntry = QStringLiteral("index.html"),
        .bundleIcons = {QStringLiteral("icons/32x32.png"), QStringLiteral("icons/128x128.png"),
                        QStringLiteral("icons/128x128@2x.png"), QStringLiteral("icons/icon.icns"),
                        QStringLiteral("icons/icon.ico")},
        .updater = {QString::fromUtf8(qgetenv("KIWA_UPDATER_ENDPOINT")),
                    QString::fromUtf8(qgetenv("KIWA_UPDATER_PUBKEY")),
                    qgetenv("KIWA_UPDATER_ALLOW_LOOPBACK_HTTP") == "1"},
        .capability = {},
        .files = EmbeddedFiles(table),
    };
    return {std::move(context), {}};
}

std::optional<AppContext> buildContextOnThread(const std::function<ContextBuild()>& build, int& exitCode) {
    ContextBuild result;
    // The lambda writes into this function's local by reference, and that local is read only after
    // wait() has joined the thread.
    QThread* thread = QThread::create([&] { result = build(); });
    thread->setObjectName(QStringLiteral("kiwa-context"));
    thread->setStackSize(static_cast<uint>(CONTEXT_THREAD_STACK_BYTES));
    thread->start();
    if (!thread->isRunning() && !thread->isFinished()) {
        qFatal("unable to create thread with 8MiB stack");
    }
    thread->wait();
    delete thread;
    if (!result.context) {
        fprintf(stderr, "error while building the application context: %s\n", qPrintable(result.error));
        exitCode = CONTEXT_BUILD_FAILED_EXIT;
        return std::nullopt;
    }
    exitCode = 0;
    return std::move(result.context);
}

} // namespace kiwa::shell
