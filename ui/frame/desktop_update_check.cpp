/*
 * Reads the text of an updater error to pick the matching advice, trims it for display, and builds
 * version labels. `DesktopUpdateCheck` asks the clock for one timeout after construction. When the
 * timeout fires it asks the host for an update, shows an alert offering any update found, installs
 * it when "Update now" is pressed, and then either restarts or explains what went wrong. Each
 * asynchronous callback holds a `QPointer` to the object and does nothing once the object is
 * destroyed. Without a bridge, an update check function or a clock, the object stays idle.
 */
#include "desktop_update_check.h"

#include "alert_store.h"
#include "clock.h"
#include "toast_store.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace kiwa::frame {

// The category under which failed checks are logged as info and failed installs as warnings.
Q_LOGGING_CATEGORY(lcUpdateCheck, "kiwa.frame.update")

namespace {
// Tests every "os error N" in the message, not just the first. A captured number must equal one of
// `codes` as a whole: "os error 130" yields 130, so it does not match 30.
bool hasOsError(const QString& message, std::initializer_list<int> codes) {
    static const QRegularExpression osError(QStringLiteral("os error (\\d+)(?!\\d)"));
    auto matches = osError.globalMatch(message);
    while (matches.hasNext()) {
        const int code = matches.next().captured(1).toInt();
        if (std::find(codes.begin(), codes.end(), code) != codes.end())
            return true;
    }
    return false;
}
} // namespace

// The read-only test runs first, so a message containing both "os error 30" and "permission
// denied" yields "readonlyLocation". All phrase checks ignore case.
QString classifyUpdateFailure(const QString& message) {
    const QString text = message.trimmed();
    if (hasOsError(text, {18, 30}) || text.contains(QLatin1String("cross-device"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("read-only file system"), Qt::CaseInsensitive))
        return QStringLiteral("readonlyLocation");
    if (text.contains(QLatin1String("failed to move the new app into place"), Qt::CaseInsensitive) ||
        hasOsError(text, {13}) || text.contains(QLatin1String("permission denied"), Qt::CaseInsensitive))
        return QStringLiteral("needsAdmin");
    return QStringLiteral("unknown");
}

// The length is counted in UTF-16 units. A 350-unit message becomes its first 300 units plus "…".
// An empty or all-whitespace message stays empty, and `installed` then omits the detail.
QString formatUpdateFailureDetail(const QString& message) {
    const QString text = message.trimmed();
    if (text.size() <= UPDATE_FAILURE_DETAIL_LIMIT)
        return text;
    return text.left(UPDATE_FAILURE_DETAIL_LIMIT) + QStringLiteral("…");
}

// With no version given and the build number "150", the result is "0.0.1 (150)". An empty build
// number drops the parentheses.
QString getAppVersionLabel(const std::optional<QString>& version) {
    const QString shown = version.value_or(QString(APP_VERSION));
    const QString build(APP_BUILD_NUMBER);
    return build.isEmpty() ? shown : shown + QStringLiteral(" (") + build + u')';
}

// Both a bridge and a version callback are required before the callback is called.
std::optional<QString> getDesktopShellVersion(const DesktopHost& host) {
    if (!host.bridge || !host.shellVersion)
        return std::nullopt;
    return host.shellVersion();
}

// If a dependency is missing, the constructor returns early and `m_timer` stays 0, so no check
// ever runs and the destructor has nothing to clear.
DesktopUpdateCheck::DesktopUpdateCheck(DesktopUpdateCheckDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {
    if (!m_deps.host.bridge || !m_deps.host.checkForUpdate || !m_deps.clock)
        return;
    QPointer<DesktopUpdateCheck> alive(this);
    m_timer = m_deps.clock->setTimeout(UPDATE_CHECK_DELAY_MS, [alive] {
        if (alive) {
            // Zeroed before checking, so the destructor does not clear a timeout that has already
            // fired.
            alive->m_timer = 0;
            alive->check();
        }
    });
}

// Cancels a check that is still pending, so the clock never calls into a destroyed object.
DesktopUpdateCheck::~DesktopUpdateCheck() {
    if (m_timer && m_deps.clock)
        m_deps.clock->clearTimeout(m_timer);
}

// Without a lookup function the raw key is shown.
QString DesktopUpdateCheck::text(const QString& key, const QVariantMap& values) const {
    return m_deps.translate ? m_deps.translate(key, values) : key;
}

// An error takes precedence over any offer. A reply with neither an error nor an update shows
// nothing.
void DesktopUpdateCheck::check() {
    QPointer<DesktopUpdateCheck> alive(this);
    m_deps.host.checkForUpdate([alive](std::optional<UpdateOffer> update, const QString& error) {
        if (!alive)
            return;
        if (!error.isEmpty()) {
            // A failed check is not the user's business.
            qCInfo(lcUpdateCheck) << "update check failed:" << error;
            return;
        }
        if (update)
            alive->offer(*update);
    });
}

// Without an alert store the offer is dropped. Notes that are empty or only whitespace are
// replaced with the translated default. "Later" carries the "cancel" role and no action.
void DesktopUpdateCheck::offer(const UpdateOffer& update) {
    if (!m_deps.alerts)
        return;
    const QString notes = update.body.trimmed();
    QPointer<DesktopUpdateCheck> alive(this);
    m_deps.alerts->showAlert(
        text(QStringLiteral("desktopUpdate.title"), {{QStringLiteral("version"), update.version}}),
        notes.isEmpty() ? text(QStringLiteral("desktopUpdate.defaultNotes")) : notes,
        {{text(QStringLiteral("desktopUpdate.later")), QStringLiteral("cancel"), {}},
         {text(QStringLiteral("desktopUpdate.updateNow")), QString(), [alive] {
              if (alive)
                  alive->install();
          }}});
}

// The toast appears before the updater is checked. A missing downloader is sent through
// `installed` like any failure; its text matches neither known category, so the generic failure
// message is shown.
void DesktopUpdateCheck::install() {
    if (m_deps.toast)
        m_deps.toast->showToast(text(QStringLiteral("desktopUpdate.downloading")));
    if (!m_deps.host.downloadAndInstall) {
        installed(QStringLiteral("the updater is not available"));
        return;
    }
    QPointer<DesktopUpdateCheck> alive(this);
    m_deps.host.downloadAndInstall([alive](const QString& error) {
        if (alive)
            alive->installed(error);
    });
}

// Without an alert store, nothing happens here, and the restart is not attempted either.
void DesktopUpdateCheck::installed(const QString& error) {
    if (!m_deps.alerts)
        return;
    if (!error.isEmpty()) {
        qCWarning(lcUpdateCheck) << "update failed:" << error;
        const QString kind = classifyUpdateFailure(error);
        // Maps the category to its message key; "unknown" falls through to the generic
        // "desktopUpdate.failed".
        const QString key = kind == u"readonlyLocation"
                                ? QStringLiteral("desktopUpdate.failedReadonlyLocation")
                            : kind == u"needsAdmin" ? QStringLiteral("desktopUpdate.failedNeedsAdmin")
                                                    : QStringLiteral("desktopUpdate.failed");
        const QString detail = formatUpdateFailureDetail(error);
        // The trimmed detail follows the translated advice after a blank line.
        const QString message = detail.isEmpty() ? text(key) : text(key) + QStringLiteral("\n\n") + detail;
        // Copied by value, so the button's action does not depend on this object still existing.
        const auto openUrl = m_deps.host.openUrl;
        m_deps.alerts->showAlert(
            text(QStringLiteral("desktopUpdate.failedTitle")), message,
            {{text(QStringLiteral("common.ok")), QStringLiteral("cancel"), {}},
             {text(QStringLiteral("desktopUpdate.openDownloadPage")), QString(), [openUrl] {
                  if (openUrl)
                      openUrl(QUrl(QString(DOWNLOAD_PAGE_URL)));
              }}});
        return;
    }
    // A restart counts only when the callback exists and returns true. On success no alert is
    // shown; otherwise the user is told to restart by hand.
    const bool restarted = m_deps.host.restart && m_deps.host.restart();
    if (!restarted) {
        m_deps.alerts->showAlert(text(QStringLiteral("desktopUpdate.installedTitle")),
                                 text(QStringLiteral("desktopUpdate.installedNeedsRestart")),
                                 {{text(QStringLiteral("common.ok")), QString(), {}}});
    }
}

} // namespace kiwa::frame
