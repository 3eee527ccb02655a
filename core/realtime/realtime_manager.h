#pragma once

// The process-wide owner of the single realtime client: creates it on the first connect (and again
// after close), fans its pushes out to subscribers, reports status changes, and throttles "resync"
// to at most one per 3 s with one trailing resync.

#include "clock.h"
#include "realtime/realtime_client.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace kiwa::core {

class Analytics;

inline constexpr qint64 WS_RESYNC_THROTTLE_MS = 3000;
inline constexpr QLatin1String WS_STATUS_MANAGER_IDLE{"idle"};

struct RealtimeManagerConfig {
    // The client settings without callbacks (wsUrl, token, socket factory, client type, liveness in
    // background, clock); the manager supplies the callbacks.
    RealtimeClientConfig client;
    Analytics* analytics = nullptr; // "chat_ws_status_change" goes there when set
};

class RealtimeManager : public QObject {
    Q_OBJECT
public:
    using Unsubscribe = std::function<void()>;

    explicit RealtimeManager(RealtimeManagerConfig config, QObject* parent = nullptr);
    ~RealtimeManager() override;

    void connect(bool force = false);
    void close();
    QString getStatus() const { return m_status; }
    void setAppState(const QString& appState);
    QString appState() const { return m_appState; }

    Unsubscribe subscribe(std::function<void(const ImOutboxEvent&)> listener);
    Unsubscribe subscribeStatus(std::function<void(const QString& status)> listener);
    Unsubscribe subscribeResync(std::function<void()> listener);
    // The application going to the background or coming back ("active"/"background" changes only).
    Unsubscribe subscribeAppState(std::function<void(const QString& appState)> listener);
    Unsubscribe subscribeReminderUpdated(std::function<void()> listener);
    Unsubscribe subscribeFriendRequestUpdated(std::function<void()> listener);
    Unsubscribe subscribeDesktopPresenceUpdated(std::function<void()> listener);

    void requestResync();

    // The current client, for tests and diagnostics (null before the first connect and after close).
    RealtimeClient* client() const { return m_client; }

private:
    template <typename... Args> struct Listeners {
        quint64 next = 1;
        std::map<quint64, std::function<void(Args...)>> map;
    };
    template <typename... Args>
    Unsubscribe add(Listeners<Args...>& listeners, std::function<void(Args...)> listener);
    template <typename L, typename... Call> static void notify(const L& listeners, const Call&... args) {
        const auto copy = listeners.map; // a listener may unsubscribe while called
        for (const auto& [id, fn] : copy)
            fn(args...);
    }

    void onClientStatus(const QString& status);
    void fireResync();

    RealtimeManagerConfig m_config;
    Clock* m_clock;
    QPointer<RealtimeClient> m_client;
    QString m_status = QString(WS_STATUS_MANAGER_IDLE);
    QString m_appState = QString(APP_STATE_FG);
    std::optional<qint64> m_lastResyncAt;
    Timer m_resyncTimer;
    Listeners<const ImOutboxEvent&> m_outbox;
    Listeners<const QString&> m_statusListeners;
    Listeners<const QString&> m_appStateListeners;
    Listeners<> m_resync, m_reminder, m_friendRequest, m_presence;
    quint64 m_generation = 0; // callbacks of replaced clients carry an older one
};

} // namespace kiwa::core
