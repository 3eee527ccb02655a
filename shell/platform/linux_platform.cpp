/*
 * Implements the Linux platform layer over Qt and the session bus. The constructor forwards
 * notification clicks from the owned FreedesktopNotifications object to the
 * onMessageNotificationActivated callback. Message notifications, their availability and the
 * permission answer all go through that object. The tray icon, its two-item menu and its click
 * handling are built in createTrayIcon. The tray picture is always composed from the stored base
 * image and overlay, so setTrayImage and setOverlayImage may be called before or after the icon
 * exists. The launcher count and plain notifications are sent straight as bus messages, without
 * waiting for an answer.
 */
#include "linux_platform.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWindow>

namespace kiwa::shell {

Q_LOGGING_CATEGORY(lcPlatform, "kiwa.shell.platform")

namespace {
const QString kNotifyService = QStringLiteral("org.freedesktop.Notifications");
} // namespace

ShellFlavour resolveShellFlavour() {
    // Only the exact value "dock" selects the dock desktop; an unset variable or any other value
    // gives a tray desktop.
    const QByteArray forced = qgetenv("KIWA_SHELL_FLAVOUR");
    if (forced == "dock") {
        return ShellFlavour::DockDesktop;
    }
    return ShellFlavour::TrayDesktop;
}

LinuxPlatform::LinuxPlatform(QString desktopFileName, ShellFlavour flavour, QDBusConnection bus)
    : m_desktopFileName(std::move(desktopFileName))
    , m_flavour(flavour)
    , m_bus(bus)
    , m_notifications(bus, m_desktopFileName) {
    // The callback is read at click time, so it may be assigned after construction; while it is
    // unset, clicks are dropped.
    QObject::connect(&m_notifications, &FreedesktopNotifications::activated,
                     [this](const QString& conversationId, const QString& conversationType) {
                         if (onMessageNotificationActivated) {
                             onMessageNotificationActivated(conversationId, conversationType);
                         }
                     });
}

LinuxPlatform::~LinuxPlatform() = default;

void LinuxPlatform::createTrayIcon(const QImage& image, const QString& tooltip) {
    // A missing tray host is only logged: the icon and menu are still built and shown, so
    // setTrayMenuTexts and trayMenuTexts work either way.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qCInfo(lcPlatform) << "no system tray host; the tray icon stays hidden";
    }
    // The base is kept so later overlay changes can be composed onto it again; the first picture
    // already carries any overlay set before the icon existed.
    m_trayBase = image;
    m_tray = std::make_unique<QSystemTrayIcon>(QIcon(QPixmap::fromImage(composeTrayIcon(image, m_overlay))));
    m_tray->setToolTip(tooltip);
    m_trayMenu = std::make_unique<QMenu>();
    // English until the interface hands over its texts.
    m_openAction = m_trayMenu->addAction(QStringLiteral("Open Kiwa"));
    QObject::connect(m_openAction, &QAction::triggered, [this] {
        if (onTrayOpenRequested) {
            onTrayOpenRequested();
        }
    });
    m_trayMenu->addSeparator();
    m_quitAction = m_trayMenu->addAction(QStringLiteral("Quit Kiwa"));
    QObject::connect(m_quitAction, &QAction::triggered, [this] {
        if (onTrayQuitRequested) {
            onTrayQuitRequested();
        }
    });
    m_tray->setContextMenu(m_trayMenu.get());
    QObject::connect(
        m_tray.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason why) {
            // Only a plain Trigger activation reports; context-menu requests, double clicks and
            // middle clicks are ignored here.
            if (why != QSystemTrayIcon::Trigger || !onTrayActivated) {
                return;
            }
            // When Qt reports no valid geometry, the callback receives nullopt instead of an empty
            // rectangle.
            const QRect geometry = m_tray->geometry();
            onTrayActivated(geometry.isValid() ? std::optional<QRectF>(QRectF(geometry)) : std::nullopt);
        });
    m_tray->show();
}

bool LinuxPlatform::trayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void LinuxPlatform::setTrayMenuTexts(const QString& open, const QString& quit) {
    // Before createTrayIcon the pointers are null and nothing happens; an empty text keeps the
    // current label, so the English default stays.
    if (m_openAction != nullptr && !open.isEmpty()) {
        m_openAction->setText(open);
    }
    if (m_quitAction != nullptr && !quit.isEmpty()) {
        m_quitAction->setText(quit);
    }
}

QStringList LinuxPlatform::trayMenuTexts() const {
    QStringList texts;
    if (m_trayMenu) {
        // Separators are skipped, so with the menu built in createTrayIcon the list is exactly the
        // open and quit labels, in that order.
        for (const QAction* action : m_trayMenu->actions()) {
            if (!action->isSeparator()) {
                texts.append(action->text());
            }
        }
    }
    return texts;
}

QImage composeTrayIcon(const QImage& base, const QImage& overlay) {
    // If either image is null, the base comes back unchanged, which is a null image when the base
    // is null.
    if (overlay.isNull() || base.isNull()) {
        return base;
    }
    // The copy is converted to premultiplied ARGB so the painter can blend the overlay's alpha
    // over it.
    QImage out = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The overlay takes five eighths of the shorter side, anchored at the bottom right. A 32×32
    // base gives side 20, drawn at (12, 12). A 1-pixel base would give 0, so the max keeps one
    // pixel.
    const int side = std::max(1, std::min(out.width(), out.height()) * 5 / 8);
    painter.drawImage(QRect(out.width() - side, out.height() - side, side, side), overlay);
    return out;
}

void LinuxPlatform::setTrayImage(const QImage& image) {
    // A null image is ignored so the tray keeps its picture; the current overlay is reapplied onto
    // the new base.
    if (!image.isNull()) {
        m_trayBase = image;
        showTrayImage();
    }
}

// The window is unused: the overlay goes onto the tray icon, and a null image clears it because
// composeTrayIcon then returns the base alone.
void LinuxPlatform::setOverlayImage(QWindow*, const QImage& image) {
    // The count also goes to the launcher entry (setBadgeCount).
    m_overlay = image;
    showTrayImage();
}

void LinuxPlatform::showTrayImage() {
    if (m_tray && !m_trayBase.isNull()) {
        m_tray->setIcon(QIcon(QPixmap::fromImage(composeTrayIcon(m_trayBase, m_overlay))));
    }
}

void LinuxPlatform::setBadgeCount(int count) {
    auto bus = m_bus;
    // Without a bus connection the count is dropped silently, following the best-effort rule for
    // desktop signals.
    if (!bus.isConnected()) {
        return;
    }
    auto signal = QDBusMessage::createSignal(QStringLiteral("/com/norvale/kiwa/desktop"),
                                             QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                             QStringLiteral("Update"));
    // A count of 3 sends count 3 with count-visible true; 0 or a negative count hides the badge.
    // The count travels as a 64-bit integer.
    QVariantMap properties{{QStringLiteral("count"), qint64(count)},
                           {QStringLiteral("count-visible"), count > 0}};
    // Launchers match the count to their item by the desktop entry's file name.
    signal << QStringLiteral("application://%1.desktop").arg(m_desktopFileName) << properties;
    // Sent as a broadcast signal, so nothing reports whether any launcher received it.
    bus.send(signal);
}

void LinuxPlatform::requestAttention(QWindow* window) {
    if (window != nullptr) {
        window->alert(0); // until the window is activated
    }
}

NotificationPermission LinuxPlatform::notificationPermission() {
    // The freedesktop service has no permission model: present means allowed. A tray desktop draws
    // its own toasts without one, so there messages are never silenced.
    if (m_flavour == ShellFlavour::TrayDesktop || m_notifications.serverAvailable()) {
        return NotificationPermission::Granted;
    }
    return NotificationPermission::Denied;
}

// Unlike notificationPermission, this ignores the flavour and depends only on the notification
// server.
bool LinuxPlatform::messageNotificationsAvailable() {
    return m_notifications.serverAvailable();
}

void LinuxPlatform::showMessageNotification(const DesktopNotification& notification) {
    m_notifications.show(notification);
}

void LinuxPlatform::closeMessageNotification(const QString& conversationId) {
    m_notifications.close(conversationId);
}

NotificationPermission LinuxPlatform::requestNotificationPermission() {
    // No prompt exists on this platform, so a request just reports the current answer.
    return notificationPermission();
}

void LinuxPlatform::showNotification(const QString& title, const QString& body) {
    auto bus = m_bus;
    if (!bus.isConnected()) {
        return;
    }
    auto call =
        QDBusMessage::createMethodCall(kNotifyService, QStringLiteral("/org/freedesktop/Notifications"),
                                       kNotifyService, QStringLiteral("Notify"));
    // The Notify arguments in protocol order are: application name, replaces-id 0 (a new
    // notification each time), the desktop file name as icon, summary, body, no actions, no hints,
    // and timeout -1 for the server's default.
    call << QStringLiteral("Kiwa") << quint32(0) << m_desktopFileName << title << body << QStringList()
         << QVariantMap() << qint32(-1);
    // The reply is never read, so unlike message notifications these are never replaced or closed
    // by this class.
    bus.asyncCall(call);
}

void LinuxPlatform::hideApplication() {
    // Windows are only hidden, not destroyed, and the process keeps running.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        window->hide();
    }
}

bool LinuxPlatform::openUrl(const QUrl& url) {
    // Returns Qt's result, false when the URL could not be opened.
    return QDesktopServices::openUrl(url);
}

} // namespace kiwa::shell
