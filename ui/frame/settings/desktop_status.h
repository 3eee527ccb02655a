#pragma once

#include <QObject>
#include <QString>

namespace kiwa::core {
class DesktopPresenceStore;
}

namespace kiwa::frame::settings {

class SettingsToggles;

// The desktop screen: which client of the user is online, and the "mute the phone while the desktop
// is online" switch. A saved switch also updates the presence store, so the conversation list's bar
// agrees without another read.
class DesktopStatus : public QObject {
    Q_OBJECT
    // "desktopLogin.barDesktop", "desktopLogin.barWeb" or "desktopLogin.statusOffline".
    Q_PROPERTY(QString statusKey READ statusKey NOTIFY changed)
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(QObject* toggles READ toggles CONSTANT)
public:
    DesktopStatus(core::DesktopPresenceStore& presence, SettingsToggles& toggles, QObject* parent = nullptr);

    QString statusKey() const;
    bool online() const;
    QObject* toggles() const;

    // The screen opened: presence and settings are read again.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void changed();

private:
    core::DesktopPresenceStore& m_presence;
    SettingsToggles& m_toggles;
};

} // namespace kiwa::frame::settings
