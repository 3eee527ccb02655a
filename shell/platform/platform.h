#pragma once

#include "freedesktop_notifications.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QWindow;

namespace kiwa::shell {

// Which desktop the shell behaves as: a tray desktop (tray icon, blink, preview panel, shell-drawn
// toasts, taskbar overlay) or a dock desktop (no tray state, dock badge, system notifications).
enum class ShellFlavour { TrayDesktop, DockDesktop };

// KIWA_SHELL_FLAVOUR=dock|tray overrides the choice for tests; Linux behaves as a tray desktop.
ShellFlavour resolveShellFlavour();

enum class NotificationPermission { Granted, Denied, Unknown };

// What the shell needs from the operating system. Every call is made on the GUI thread; failures
// are swallowed by the implementation (desktop signals are best effort).
class Platform {
public:
    virtual ~Platform() = default;

    // Tray icon (tray desktops).
    virtual void createTrayIcon(const QImage& image, const QString& tooltip) = 0;
    // Whether a tray host shows the icon at all; without one, closing the window has to quit.
    virtual bool trayAvailable() const = 0;
    // The menu's two items, in the interface's language.
    virtual void setTrayMenuTexts(const QString& open, const QString& quit) = 0;
    virtual void setTrayImage(const QImage& image) = 0;
    // Left click on the tray icon with its on-screen rectangle (logical pixels) when known.
    std::function<void(std::optional<QRectF>)> onTrayActivated;
    // The icon's menu: closing the window only hides it, so the tray is where the user quits.
    std::function<void()> onTrayOpenRequested;
    std::function<void()> onTrayQuitRequested;

    // Badge: the taskbar overlay image on tray desktops (null image clears it), the count on
    // launchers and docks (0 clears it).
    virtual void setOverlayImage(QWindow* window, const QImage& image) = 0;
    virtual void setBadgeCount(int count) = 0;
    virtual void requestAttention(QWindow* window) = 0;

    // System notifications.
    virtual NotificationPermission notificationPermission() = 0;
    virtual NotificationPermission requestNotificationPermission() = 0;
    virtual void showNotification(const QString& title, const QString& body) = 0;
    // Where the user turns notifications on; empty when this desktop has no such page.
    virtual QUrl notificationSettingsUrl() const = 0;

    // Message notifications of the desktop's own server, one per conversation, when one is running.
    virtual bool messageNotificationsAvailable() = 0;
    virtual void showMessageNotification(const DesktopNotification& notification) = 0;
    virtual void closeMessageNotification(const QString& conversationId) = 0;
    // The user clicked one.
    std::function<void(const QString& conversationId, const QString& conversationType)>
        onMessageNotificationActivated;

    virtual void hideApplication() = 0;
    virtual bool openUrl(const QUrl& url) = 0;
};

} // namespace kiwa::shell
