#pragma once

#include "platform.h"

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kiwa::shell {

// Linux: Qt's system tray (StatusNotifierItem or XEmbed), the freedesktop notification service and
// the launcher-entry count over the session bus.
class LinuxPlatform : public Platform {
public:
    // `bus`: the session bus the notifications and the launcher count go to.
    // On a tray desktop the shell draws its own toasts when no notification server runs, so messages
    // are announced either way; on a dock desktop the server is the only way.
    LinuxPlatform(QString desktopFileName, ShellFlavour flavour,
                  QDBusConnection bus = QDBusConnection::sessionBus());
    ~LinuxPlatform() override;

    void createTrayIcon(const QImage& image, const QString& tooltip) override;
    void setTrayImage(const QImage& image) override;
    bool trayAvailable() const override;
    void setTrayMenuTexts(const QString& open, const QString& quit) override;
    // The menu's items as shown, empty before the icon exists.
    QStringList trayMenuTexts() const;
    void setOverlayImage(QWindow* window, const QImage& image) override;
    void setBadgeCount(int count) override;
    void requestAttention(QWindow* window) override;
    NotificationPermission notificationPermission() override;
    NotificationPermission requestNotificationPermission() override;
    void showNotification(const QString& title, const QString& body) override;
    QUrl notificationSettingsUrl() const override { return {}; }
    bool messageNotificationsAvailable() override;
    void showMessageNotification(const DesktopNotification& notification) override;
    void closeMessageNotification(const QString& conversationId) override;
    // What a message notification without a picture of its own shows.
    void setProductImage(const QImage& image) { m_notifications.setFallbackImage(image); }
    void hideApplication() override;
    bool openUrl(const QUrl& url) override;

private:
    QString m_desktopFileName;
    ShellFlavour m_flavour;
    QDBusConnection m_bus;
    FreedesktopNotifications m_notifications;
    QAction* m_openAction = nullptr;
    QAction* m_quitAction = nullptr;
    std::unique_ptr<QMenu> m_trayMenu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    void showTrayImage();

    QImage m_trayBase;
    QImage m_overlay;
};

// The tray icon with the unread overlay drawn over its lower right half; the base as it is when the
// overlay is null. Linux taskbars have no overlay slot, so the tray icon carries it.
QImage composeTrayIcon(const QImage& base, const QImage& overlay);

} // namespace kiwa::shell
