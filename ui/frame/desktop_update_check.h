#pragma once

// `useDesktopUpdateCheck`: 8 s after the root mounts, once per start, asks the shell's updater for
// a newer release and offers it; "Update now" downloads, installs and restarts. Failures are
// explained by what the user can do about them, with a way to the download page.

#include "app_frame.h"
#include "text_lookup.h"

#include <QObject>
#include <QString>
#include <optional>

namespace kiwa::core {
class Clock;
}
namespace kiwa::components {
class AlertStore;
class ToastStore;
} // namespace kiwa::components

namespace kiwa::frame {

inline constexpr qint64 UPDATE_CHECK_DELAY_MS = 8000;
inline constexpr int UPDATE_FAILURE_DETAIL_LIMIT = 300;
inline constexpr QLatin1String DOWNLOAD_PAGE_URL{"https://kiwa.norvale.com/download"};
// The interface's own version and build number.
inline constexpr QLatin1String APP_VERSION{"0.0.1"};
inline constexpr QLatin1String APP_BUILD_NUMBER{"150"};

// "readonlyLocation", "needsAdmin" or "unknown", from the error's message.
QString classifyUpdateFailure(const QString& message);
// The trimmed message, cut to its first 300 characters and "…" when longer.
QString formatUpdateFailureDetail(const QString& message);
// "0.3.23 (150)": the version (the interface's own when none is given) and the build number.
QString getAppVersionLabel(const std::optional<QString>& version = std::nullopt);
// The shell's version, or nothing outside the shell or when it cannot tell.
std::optional<QString> getDesktopShellVersion(const DesktopHost& host);

struct DesktopUpdateCheckDeps {
    DesktopHost host;
    core::Clock* clock = nullptr;
    components::ToastStore* toast = nullptr;
    components::AlertStore* alerts = nullptr;
    core::TextLookup translate;
};

class DesktopUpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit DesktopUpdateCheck(DesktopUpdateCheckDeps deps, QObject* parent = nullptr);
    ~DesktopUpdateCheck() override;

private:
    void check();
    void offer(const UpdateOffer& update);
    void install();
    void installed(const QString& error);
    QString text(const QString& key, const QVariantMap& values = {}) const;

    DesktopUpdateCheckDeps m_deps;
    quint64 m_timer = 0;
};

} // namespace kiwa::frame
