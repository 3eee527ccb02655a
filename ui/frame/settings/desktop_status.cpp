/*
 * Exposes the desktop login screen's state from the presence store and forwards its changes. The
 * settings toggles are shared, and their saved mute value is written back to the presence store.
 */
#include "desktop_status.h"

#include "profile/desktop_presence_store.h"
#include "settings_toggles.h"

namespace kiwa::frame::settings {

using namespace Qt::StringLiterals;

DesktopStatus::DesktopStatus(core::DesktopPresenceStore& presence, SettingsToggles& toggles, QObject* parent)
    : QObject(parent)
    , m_presence(presence)
    , m_toggles(toggles) {
    connect(&m_presence, &core::DesktopPresenceStore::changed, this, &DesktopStatus::changed);
    // The callback captures the store pointer rather than this screen.
    m_toggles.setOnSaved([store = &m_presence](const core::NotificationSettings& saved) {
        store->setMuteEnabled(std::optional<bool>(saved.desktopMutePhoneEnabled));
    });
}

QString DesktopStatus::statusKey() const {
    // Offline comes first. When online, any desktop client shows the desktop bar, otherwise the
    // web bar.
    if (!m_presence.online())
        return u"desktopLogin.statusOffline"_s;
    return m_presence.clientTypes().contains(u"desktop"_s) ? u"desktopLogin.barDesktop"_s
                                                           : u"desktopLogin.barWeb"_s;
}

bool DesktopStatus::online() const {
    return m_presence.online();
}

QObject* DesktopStatus::toggles() const {
    return &m_toggles;
}

void DesktopStatus::refresh() {
    m_presence.requestRefresh();
    m_toggles.load();
}

} // namespace kiwa::frame::settings
