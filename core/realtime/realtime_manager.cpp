/*
 * Owns at most one realtime client at a time and fans its callbacks out to subscriber lists keyed
 * by ids that keep increasing. connect builds a client only when none exists. It hands the client
 * callbacks that carry the generation current at creation. close and the destructor bump the
 * generation, so callbacks from a discarded client that arrive late are dropped. Client status
 * changes are stored and reported to analytics and to status subscribers. A change to ready
 * requests a resync, and resyncs are throttled on the monotonic clock with a single trailing
 * timer.
 */
#include "realtime_manager.h"

#include "analytics.h"
#include "realtime_log.h"

namespace kiwa::core {

RealtimeManager::RealtimeManager(RealtimeManagerConfig config, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_clock(m_config.client.clock ? m_config.client.clock : &Clock::system())
    , m_resyncTimer(*m_clock) {}

RealtimeManager::~RealtimeManager() {
    ++m_generation;
}

template <typename... Args>
RealtimeManager::Unsubscribe RealtimeManager::add(Listeners<Args...>& listeners,
                                                  std::function<void(Args...)> listener) {
    // Ids start at 1 and only grow, so a stale unsubscribe cannot remove a later listener. The
    // returned function holds a QPointer, so calling it after the manager is gone does nothing. A
    // second call finds nothing left to erase.
    const quint64 id = listeners.next++;
    listeners.map.emplace(id, std::move(listener));
    QPointer<RealtimeManager> self(this);
    Listeners<Args...>* target = &listeners;
    return [self, target, id] {
        if (self)
            target->map.erase(id);
    };
}

void RealtimeManager::connect(bool force) {
    if (!m_client) {
        const quint64 generation = ++m_generation;
        // The configured settings are copied for each new client, so each client gets callbacks
        // bound to its own generation.
        RealtimeClientConfig config = m_config.client;
        config.onOutboxEvent = [this, generation](const ImOutboxEvent& event) {
            if (generation == m_generation)
                notify(m_outbox, event);
        };
        config.onReminderUpdated = [this, generation] {
            if (generation == m_generation)
                notify(m_reminder);
        };
        config.onFriendRequestUpdated = [this, generation] {
            if (generation == m_generation)
                notify(m_friendRequest);
        };
        config.onDesktopPresenceUpdated = [this, generation] {
            if (generation == m_generation)
                notify(m_presence);
        };
        config.onStatusChange = [this, generation](const QString& status) {
            if (generation == m_generation)
                onClientStatus(status);
        };
        m_client = new RealtimeClient(std::move(config), this);
        // A new client starts with the last app state, so a background state set before the
        // connect is kept.
        m_client->setAppState(m_appState);
    }
    // force is passed on. Per the client tests, a plain connect while connecting or ready does
    // nothing, and force replaces the socket.
    m_client->connect(force);
}

void RealtimeManager::close() {
    m_resyncTimer.stop();
    // The pointer is cleared and the generation bumped before client->close(). A status the
    // closing client reports is therefore ignored, and the manager's own "closed" is the one
    // subscribers hear. deleteLater defers destruction to the event loop.
    RealtimeClient* client = m_client;
    m_client = nullptr;
    ++m_generation;
    m_status = QString(WS_STATUS_CLOSED);
    if (client) {
        client->close();
        client->deleteLater();
    }
    // Status listeners hear "closed" even when no client existed.
    notify(m_statusListeners, m_status);
}

void RealtimeManager::setAppState(const QString& appState) {
    // The client always receives the state, but app-state subscribers hear only real changes.
    const bool changed = m_appState != appState;
    m_appState = appState;
    if (m_client)
        m_client->setAppState(appState);
    if (changed)
        notify(m_appStateListeners, appState);
}

RealtimeManager::Unsubscribe
RealtimeManager::subscribeAppState(std::function<void(const QString&)> listener) {
    return add(m_appStateListeners, std::move(listener));
}

RealtimeManager::Unsubscribe RealtimeManager::subscribe(std::function<void(const ImOutboxEvent&)> listener) {
    return add(m_outbox, std::move(listener));
}
RealtimeManager::Unsubscribe RealtimeManager::subscribeStatus(std::function<void(const QString&)> listener) {
    return add(m_statusListeners, std::move(listener));
}
RealtimeManager::Unsubscribe RealtimeManager::subscribeResync(std::function<void()> listener) {
    return add(m_resync, std::move(listener));
}
RealtimeManager::Unsubscribe RealtimeManager::subscribeReminderUpdated(std::function<void()> listener) {
    return add(m_reminder, std::move(listener));
}
RealtimeManager::Unsubscribe RealtimeManager::subscribeFriendRequestUpdated(std::function<void()> listener) {
    return add(m_friendRequest, std::move(listener));
}
RealtimeManager::Unsubscribe
RealtimeManager::subscribeDesktopPresenceUpdated(std::function<void()> listener) {
    return add(m_presence, std::move(listener));
}

void RealtimeManager::onClientStatus(const QString& status) {
    // The previous status is kept so the analytics event can carry both values.
    const QString previous = m_status;
    m_status = status;
    if (m_config.analytics)
        m_config.analytics->safeTrack(
            QString(AnalyticsEvent::CHAT_WS_STATUS_CHANGE),
            {{QStringLiteral("ws_status"), status}, {QStringLiteral("prev_status"), previous}});
    notify(m_statusListeners, status);
    if (status == WS_STATUS_READY)
        requestResync();
}

void RealtimeManager::requestResync() {
    const qint64 now = m_clock->monotonicMs();
    // The first call fires at once, as does any call 3000 ms or more after the last fire.
    // Otherwise one trailing timer covers the remainder. Example: a fire at 0 and a request at 600
    // arm 0+3000-600 = 2400 ms, so the trailing fire comes at 3000. Requests made while that timer
    // is pending are absorbed.
    if (!m_lastResyncAt || now - *m_lastResyncAt >= WS_RESYNC_THROTTLE_MS) {
        fireResync();
        return;
    }
    if (m_resyncTimer.isActive())
        return;
    m_resyncTimer.start(*m_lastResyncAt + WS_RESYNC_THROTTLE_MS - now, [this] { fireResync(); });
}

void RealtimeManager::fireResync() {
    // Stopping the timer means an immediate fire cancels a pending trailing one. The timestamp
    // taken here is what the throttle measures from.
    m_resyncTimer.stop();
    m_lastResyncAt = m_clock->monotonicMs();
    notify(m_resync);
}

} // namespace kiwa::core
