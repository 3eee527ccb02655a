/*
 * Keeps one screen's notification switches in step with the server. load reads the whole record;
 * toggle flips one field at once and sends only that field; two coroutine bodies apply the
 * answers. Each coroutine captures the generation when it starts and ignores its answer if
 * invalidate has bumped it since, so answers meant for an earlier user are dropped. A single
 * m_saving flag allows one save at a time and makes a pending load give way to it. A clock timer
 * started with each save sets m_disabledBySlowSave if that save is still running when the timer
 * fires.
 */
#include "settings_toggles.h"

#include "analytics.h"
#include "i18n.h"
#include "profile/profile_api.h"
#include "toast_store.h"

#include <QPointer>

namespace kiwa::frame::settings {

using namespace Qt::StringLiterals;

namespace {

// The record field behind a switch key, for reading and for building the one-field change.
bool* fieldOf(core::NotificationSettings& settings, const QString& key) {
    // Any key other than these three gives null, which toggle treats as an unknown key and
    // refuses.
    if (key == TOGGLE_IM_MESSAGE)
        return &settings.imMessageEnabled;
    if (key == TOGGLE_FRIEND)
        return &settings.friendEnabled;
    if (key == TOGGLE_DESKTOP_MUTE_PHONE)
        return &settings.desktopMutePhoneEnabled;
    return nullptr;
}

// Anything that is not the first two keys falls to the mute field; runSave reaches this only after
// fieldOf accepted the key in toggle, so that branch always means the mute key.
core::NotificationSettingsChange changeOf(const QString& key, bool enabled) {
    core::NotificationSettingsChange change;
    if (key == TOGGLE_IM_MESSAGE)
        change.imMessageEnabled = enabled;
    else if (key == TOGGLE_FRIEND)
        change.friendEnabled = enabled;
    else
        change.desktopMutePhoneEnabled = enabled;
    return change;
}

} // namespace

SettingsToggles::SettingsToggles(core::HttpClient& http, core::Clock& clock, core::Analytics* analytics,
                                 components::ToastStore& toast, QObject* parent)
    : QObject(parent)
    , m_http(http)
    , m_analytics(analytics)
    , m_toast(toast)
    , m_slowSave(clock) {}

void SettingsToggles::load() {
    // A read started during a save could bring back values older than the save's answer, so load
    // (and retry) refuse while a save runs.
    if (m_saving)
        return;
    m_loading = true;
    m_loadFailed = false;
    Q_EMIT stateChanged();
    // The task is not awaited; the generation passed now is how the coroutine later recognises an
    // invalidate that happened while it waited.
    auto task = runLoad(m_generation);
    Q_UNUSED(task);
}

QCoro::Task<void> SettingsToggles::runLoad(quint64 generation) {
    // The QPointer tells the coroutine, after the await, whether this object was destroyed in the
    // meantime, before any member is touched.
    QPointer<SettingsToggles> self(this);
    // Each load takes a new number: if load runs twice, the answer to request 1 finds
    // m_loadRequest at 2 and is dropped, so only the last read decides.
    const quint64 request = ++m_loadRequest;
    auto pending = core::callNotificationSettingsGet(m_http);
    const core::Result<core::NotificationSettings> settings = co_await pending;
    // Only the latest load of the same user counts; a save that started meanwhile owns the values.
    if (!self || generation != m_generation || request != m_loadRequest)
        co_return;
    m_loading = false;
    if (m_saving) {
        // The save's answer is newer than this read.
    } else if (settings.ok()) {
        m_values = settings.value();
        Q_EMIT valuesChanged();
    } else if (!m_values) {
        m_loadFailed = true;
    }
    Q_EMIT stateChanged();
}

bool SettingsToggles::toggle(const QString& key) {
    if (!m_values || m_saving)
        return false;
    core::NotificationSettings next = *m_values;
    bool* field = fieldOf(next, key);
    if (!field)
        return false;
    // This copy is taken before the flip, so a failed save can restore exactly what was shown
    // before this toggle.
    const core::NotificationSettings previous = *m_values;
    *field = !*field;
    const bool enabled = *field;
    m_values = next;
    m_saving = true;
    QPointer<SettingsToggles> self(this);
    // Both checks are needed: the object may be gone, and the save may already have ended. For a
    // save answering at 400 ms, the switches turn off at 250 ms and runSave turns them back on at
    // 400 ms.
    m_slowSave.start(SETTINGS_SAVE_DISABLE_AFTER_MS, [self] {
        if (self && self->m_saving) {
            self->m_disabledBySlowSave = true;
            Q_EMIT self->stateChanged();
        }
    });
    Q_EMIT valuesChanged();
    Q_EMIT stateChanged();
    // key is passed into a coroutine that takes it by value, so it is copied into the coroutine
    // frame and outlives the caller's reference.
    auto task = runSave(key, enabled, previous, m_generation);
    Q_UNUSED(task);
    return true;
}

QCoro::Task<void> SettingsToggles::runSave(QString key, bool enabled, core::NotificationSettings previous,
                                           quint64 generation) {
    QPointer<SettingsToggles> self(this);
    auto pending = core::callNotificationSettingsUpdate(m_http, changeOf(key, enabled));
    const core::Result<core::NotificationSettings> saved = co_await pending;
    // After invalidate the generation differs, and invalidate has already stopped the timer and
    // cleared every flag, so there is nothing to undo here.
    if (!self || generation != m_generation)
        co_return;
    m_slowSave.stop();
    m_saving = false;
    m_disabledBySlowSave = false;
    if (saved.ok()) {
        // The server's whole record replaces the values, so a field that another device changed
        // shows up here too.
        m_values = saved.value();
    } else {
        m_values = previous;
        m_toast.showToast(components::t(u"notify.saveFailed"_s));
    }
    if (m_analytics) {
        m_analytics->safeTrack(QString(core::AnalyticsEvent::APP_NOTIFY_SETTINGS_TOGGLE),
                               {{u"key"_s, key}, {u"enabled"_s, enabled}, {u"failed"_s, !saved.ok()}});
    }
    Q_EMIT valuesChanged();
    Q_EMIT stateChanged();
    // The callback runs only on success and after both change signals, so the screen has the new
    // values before any listener sees saveFinished.
    if (saved.ok() && m_onSaved)
        m_onSaved(saved.value());
    Q_EMIT saveFinished(saved.ok());
}

void SettingsToggles::invalidate() {
    // Bumping the generation makes every pending runLoad and runSave drop its answer when it
    // arrives.
    ++m_generation;
    m_slowSave.stop();
    m_values.reset();
    m_loading = false;
    m_loadFailed = false;
    m_saving = false;
    m_disabledBySlowSave = false;
    Q_EMIT valuesChanged();
    Q_EMIT stateChanged();
}

} // namespace kiwa::frame::settings
