#pragma once

#include "platform.h"

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace kiwa::shell {

// Linux: Qt's system tray (StatusNotifierItem or XEmbed), the freedesktop notification service and
// the launcher-entry count over the session bus.
class LinuxPlatform : public Platform {
public:
    explicit LinuxPlatform(QString desktopFileName);
    ~LinuxPlatform() override;

    void createTrayIcon(const QImage& image, const QString& tooltip) override;
    void setTrayImage(const QImage& image) override;
    void setOverlayImage(QWindow* window, const QImage& image) override;
    void setBadgeCount(int count) override;
    void requestAttention(QWindow* window) override;
    NotificationPermission notificationPermission() override;
    NotificationPermission requestNotificationPermission() override;
    void showNotification(const QString& title, const QString& body) override;
    void hideApplication() override;
    bool openUrl(const QUrl& url) override;

private:
    QString m_desktopFileName;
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
