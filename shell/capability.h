#pragma once

#include <QStringList>
#include <QUrl>

namespace kiwa::shell {

// The single permission set that governs what the interface may ask of the shell's services.
struct Capability {
    QStringList windows{QStringLiteral("main"), QStringLiteral("tray-preview")};
    // Link opener scope: glob patterns over the whole URL text.
    QStringList urlScope{QStringLiteral("mailto:*"), QStringLiteral("tel:*"), QStringLiteral("http://*"),
                         QStringLiteral("https://*")};
    // Window writers the interface may use (desktop signals).
    QStringList windowWriters{QStringLiteral("request_user_attention"), QStringLiteral("set_badge_count"),
                              QStringLiteral("set_overlay_icon")};
    bool processRestart = true;
    bool processExit = false;
    bool notifications = true;

    bool allowsUrl(const QUrl& url) const;
    bool allowsWindow(const QString& label) const { return windows.contains(label); }
    bool allowsWindowWriter(const QString& writer) const { return windowWriters.contains(writer); }
};

} // namespace kiwa::shell
