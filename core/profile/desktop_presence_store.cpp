/*
 * Keeps the desktop presence store current, together with the sync object that triggers its
 * refreshes. Each refresh takes a number from m_latest, awaits the presence and
 * notification-settings requests, and applies their answers only if it is still the newest one and
 * the store still exists. invalidate bumps the same counter, so refreshes already running are
 * discarded. The sync object subscribes to realtime presence updates and refreshes on creation and
 * on window activation.
 */
#include "desktop_presence_store.h"

#include "fire_and_forget.h"
#include "http_client.h"
#include "profile_api.h"
#include "realtime/realtime_manager.h"

#include <QPointer>

namespace kiwa::core {

DesktopPresenceStore::DesktopPresenceStore(HttpClient& http, QObject* parent)
    : QObject(parent)
    , m_http(http) {}

DesktopPresenceStore::~DesktopPresenceStore() = default;

QVariant DesktopPresenceStore::muteEnabledVariant() const {
    return m_muteEnabled ? QVariant(*m_muteEnabled) : QVariant();
}

QCoro::Task<void> DesktopPresenceStore::refresh() {
    QPointer<DesktopPresenceStore> self(this);
    // For example, refresh A takes id 1 and refresh B takes id 2. If A finishes after B, then 1 !=
    // 2 and A's answers are dropped.
    const quint64 id = ++m_latest;
    // Both requests start here (tasks run eagerly) and travel in parallel.
    auto presenceTask = callDesktopPresenceGet(m_http);
    auto settingsTask = callNotificationSettingsGet(m_http);
    const Result<DesktopPresence> presence = co_await presenceTask;
    const Result<NotificationSettings> settings = co_await settingsTask;
    // The QPointer test must come first, because m_latest belongs to the store and can only be
    // read while the store exists.
    if (!self || id != m_latest)
        co_return;
    m_online = presence.ok() && presence->online;
    m_clientTypes = presence.ok() ? presence->clientTypes : QStringList();
    m_muteEnabled = settings.ok() ? std::optional<bool>(settings->desktopMutePhoneEnabled) : std::nullopt;
    Q_EMIT changed();
}

void DesktopPresenceStore::setMuteEnabled(std::optional<bool> enabled) {
    // When the value is unchanged, including both being null, no signal is emitted.
    if (m_muteEnabled == enabled)
        return;
    m_muteEnabled = enabled;
    Q_EMIT changed();
}

void DesktopPresenceStore::requestRefresh() {
    fireAndForget(refresh(), QStringLiteral("desktop presence refresh"));
}

void DesktopPresenceStore::invalidate() {
    ++m_latest;
    m_online = false;
    m_clientTypes.clear();
    m_muteEnabled.reset();
    Q_EMIT changed();
}

DesktopPresenceSync::DesktopPresenceSync(DesktopPresenceStore& store, RealtimeManager& realtime,
                                         QObject* parent)
    : QObject(parent)
    , m_store(&store) {
    const QPointer<DesktopPresenceStore> target(&store);
    // The callback holds only a QPointer, so an update that arrives after the store is gone does
    // nothing.
    const auto unsubscribe = realtime.subscribeDesktopPresenceUpdated([target] {
        if (target)
            target->requestRefresh();
    });
    const QPointer<RealtimeManager> source(&realtime);
    // Calls unsubscribe only while the realtime manager still exists, so the two objects can be
    // destroyed in either order.
    m_unsubscribe = [source, unsubscribe] {
        if (source)
            unsubscribe();
    };
    store.requestRefresh();
}

DesktopPresenceSync::~DesktopPresenceSync() {
    if (m_unsubscribe)
        m_unsubscribe();
}

void DesktopPresenceSync::setWindowActive(bool active) {
    // Only a change from inactive to active refreshes; repeated true calls do nothing.
    const bool becameActive = active && !m_windowActive;
    m_windowActive = active;
    if (becameActive && m_store)
        m_store->requestRefresh();
}

} // namespace kiwa::core
