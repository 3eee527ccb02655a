/*
 * Stands in for Platform in tests: each override records its arguments in the public fields below,
 * and tests set trayHostPresent, permission, permissionAfterRequest and settingsUrl to choose the
 * answers. Message notifications report that they are unavailable and do nothing, and openUrl
 * succeeds for every URL.
 */
#pragma once

#include "platform.h"

#include <QList>
#include <QStringList>

namespace kiwa::shell {

// Records every platform call, for tests (no tray host or notification daemon needed).
class FakePlatform : public Platform {
public:
    // One recorded showNotification call.
    struct Notification {
        QString title;
        QString body;
    };

    void createTrayIcon(const QImage& image, const QString& tooltip) override {
        trayCreated = true;
        trayTooltip = tooltip;
        // trayImages[0] is the icon given at creation; later entries come from setTrayImage.
        trayImages.append(image);
    }
    void setTrayImage(const QImage& image) override { trayImages.append(image); }
    bool trayAvailable() const override { return trayHostPresent; }
    void setTrayMenuTexts(const QString& open, const QString& quit) override { trayMenuTexts = {open, quit}; }
    void setOverlayImage(QWindow*, const QImage& image) override { overlays.append(image); }
    void setBadgeCount(int count) override { badgeCounts.append(count); }
    void requestAttention(QWindow*) override { ++attentionRequests; }
    NotificationPermission notificationPermission() override { return permission; }
    // Counts the request but leaves permission as it is, so notificationPermission keeps its old
    // answer unless the test changes it.
    NotificationPermission requestNotificationPermission() override {
        ++permissionRequests;
        return permissionAfterRequest;
    }
    void showNotification(const QString& title, const QString& body) override {
        notifications.append({title, body});
    }
    QUrl notificationSettingsUrl() const override { return settingsUrl; }
    bool messageNotificationsAvailable() override { return false; }
    void showMessageNotification(const DesktopNotification&) override {}
    void closeMessageNotification(const QString&) override {}
    void hideApplication() override { ++applicationHides; }
    // Records the URL and reports success.
    bool openUrl(const QUrl& url) override {
        openedUrls.append(url);
        return true;
    }

    bool trayCreated = false;
    bool trayHostPresent = true;
    QStringList trayMenuTexts;
    QUrl settingsUrl;
    QString trayTooltip;
    QList<QImage> trayImages;
    QList<QImage> overlays;
    QList<int> badgeCounts;
    int attentionRequests = 0;
    // What notificationPermission returns until the test changes it.
    NotificationPermission permission = NotificationPermission::Granted;
    NotificationPermission permissionAfterRequest = NotificationPermission::Granted;
    int permissionRequests = 0;
    QList<Notification> notifications;
    int applicationHides = 0;
    QList<QUrl> openedUrls;
};

} // namespace kiwa::shell
