#pragma once

#include <QDBusConnection>
#include <QObject>
#include <optional>

class QDBusPendingCallWatcher;
class QDBusMessage;

namespace kiwa::components {

// Whether the desktop asks for a dark appearance, kept up to date while the program runs. The
// freedesktop portal's appearance setting (org.freedesktop.portal.Settings, "org.freedesktop.appearance"
// "color-scheme": 1 dark, 2 light, 0 no preference) answers where the session bus has a portal, and its
// SettingChanged signal reports every change. Without a portal, or when it has no preference, the
// application palette answers (a dark window colour), followed through its change events.
class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    explicit SystemColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(),
                               QObject* parent = nullptr);

    bool dark() const;

    static bool paletteIsDark();

Q_SIGNALS:
    void changed();

public Q_SLOTS:
    // The portal's SettingChanged (QtDBus delivers signals to public slots only).
    void onSettingChanged(const QDBusMessage& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readPortal();
    void onPortalRead(QDBusPendingCallWatcher* call);
    void setPortalScheme(std::optional<uint> scheme);

    QDBusConnection m_bus;
    // The portal's last answer; none without a portal.
    std::optional<uint> m_portalScheme;
};

} // namespace kiwa::components
