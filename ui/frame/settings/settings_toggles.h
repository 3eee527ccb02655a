#pragma once

#include "clock.h"
#include "profile/profile_records.h"
#include "result.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace kiwa::core {
class Analytics;
class HttpClient;
} // namespace kiwa::core

namespace kiwa::components {
class ToastStore;
} // namespace kiwa::components

namespace kiwa::frame {
}

namespace kiwa::frame::settings {

inline constexpr qint64 SETTINGS_SAVE_DISABLE_AFTER_MS = 250;

// The switch keys as analytics names them.
inline constexpr QLatin1String TOGGLE_IM_MESSAGE{"im_message"};
inline constexpr QLatin1String TOGGLE_FRIEND{"friend"};
inline constexpr QLatin1String TOGGLE_DESKTOP_MUTE_PHONE{"desktop_mute_phone"};

// The notification switches of one screen (the notification screen or the desktop screen).
//
// A toggle shows the new value at once and sends only that field. One save runs at a time: toggles
// while it runs are ignored, and once it has taken longer than 250 ms the switches are disabled until
// it ends, so a slow save can't be stacked. The server's record replaces the values on success; a
// failure puts the previous value back and says so.
class SettingsToggles : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY stateChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
    Q_PROPERTY(bool switchesEnabled READ switchesEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool imMessageEnabled READ imMessageEnabled NOTIFY valuesChanged)
    Q_PROPERTY(bool friendEnabled READ friendEnabled NOTIFY valuesChanged)
    Q_PROPERTY(bool desktopMutePhoneEnabled READ desktopMutePhoneEnabled NOTIFY valuesChanged)
public:
    // `analytics` may be null.
    SettingsToggles(core::HttpClient& http, core::Clock& clock, core::Analytics* analytics, components::ToastStore& toast,
                    QObject* parent = nullptr);

    bool loading() const { return m_loading; }
    bool loaded() const { return m_values.has_value(); }
    bool loadFailed() const { return m_loadFailed; }
    bool saving() const { return m_saving; }
    bool switchesEnabled() const { return loaded() && !m_disabledBySlowSave; }
    bool imMessageEnabled() const { return m_values && m_values->imMessageEnabled; }
    bool friendEnabled() const { return m_values && m_values->friendEnabled; }
    bool desktopMutePhoneEnabled() const { return m_values && m_values->desktopMutePhoneEnabled; }

    // Reads the settings; the screens call it when shown. Ignored while a save runs.
    Q_INVOKABLE void load();
    Q_INVOKABLE void retry() { load(); }
    // Flips one switch by its key; false when the toggle was ignored (not loaded, a save running, an
    // unknown key).
    Q_INVOKABLE bool toggle(const QString& key);
    // Another user: forget the values, drop answers still on their way.
    void invalidate();

    // Runs after every successful save with the server's record.
    void setOnSaved(std::function<void(const core::NotificationSettings&)> onSaved) {
        m_onSaved = std::move(onSaved);
    }

Q_SIGNALS:
    void stateChanged();
    void valuesChanged();
    // A save ended (ok = the server took it).
    void saveFinished(bool ok);

private:
    QCoro::Task<void> runLoad(quint64 generation);
    QCoro::Task<void> runSave(QString key, bool enabled, core::NotificationSettings previous,
                              quint64 generation);

    core::HttpClient& m_http;
    core::Analytics* m_analytics;
    components::ToastStore& m_toast;
    core::Timer m_slowSave;
    std::optional<core::NotificationSettings> m_values;
    std::function<void(const core::NotificationSettings&)> m_onSaved;
    bool m_loading = false;
    bool m_loadFailed = false;
    bool m_saving = false;
    bool m_disabledBySlowSave = false;
    quint64 m_generation = 0; // bumped by invalidate
    quint64 m_loadRequest = 0;
};

} // namespace kiwa::frame::settings
