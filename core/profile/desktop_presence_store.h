#pragma once

// Whether a desktop or web client of the user is online, and the "mute the phone while the desktop is
// online" switch, as the conversation list and the desktop settings screen show them.

#include "profile_records.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace kiwa::core {

class HttpClient;
class RealtimeManager;

class DesktopPresenceStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(QStringList clientTypes READ clientTypes NOTIFY changed)
    // A bool, or null until the settings were read.
    Q_PROPERTY(QVariant muteEnabled READ muteEnabledVariant NOTIFY changed)
public:
    explicit DesktopPresenceStore(HttpClient& http, QObject* parent = nullptr);
    ~DesktopPresenceStore() override;

    bool online() const { return m_online; }
    QStringList clientTypes() const { return m_clientTypes; }
    std::optional<bool> muteEnabled() const { return m_muteEnabled; }
    QVariant muteEnabledVariant() const;

    // Presence and notification settings, read in parallel. A failed presence read gives offline with no
    // client types; `muteEnabled` is the settings' desktopMutePhoneEnabled, or null when that read
    // failed. Only the latest refresh's answers are applied.
    QCoro::Task<void> refresh();
    // After the desktop screen saved the switch.
    void setMuteEnabled(std::optional<bool> enabled);
    Q_INVOKABLE void setMuteEnabled(bool enabled) { setMuteEnabled(std::optional<bool>(enabled)); }
    // For QML and signal connections: starts refresh() without awaiting it.
    Q_INVOKABLE void requestRefresh();
    // Back to the defaults; refreshes running now are not applied.
    Q_INVOKABLE void invalidate();

Q_SIGNALS:
    void changed();

private:
    HttpClient& m_http;
    bool m_online = false;
    QStringList m_clientTypes;
    std::optional<bool> m_muteEnabled;
    quint64 m_latest = 0;
};

// Refreshes the presence store on creation, whenever the window becomes active and on every
// "desktop.presence.updated" signal of the realtime connection; stops when destroyed.
class DesktopPresenceSync : public QObject {
    Q_OBJECT
public:
    DesktopPresenceSync(DesktopPresenceStore& store, RealtimeManager& realtime, QObject* parent = nullptr);
    ~DesktopPresenceSync() override;

public Q_SLOTS:
    // The main window's activation; a change to active refreshes.
    void setWindowActive(bool active);

private:
    QPointer<DesktopPresenceStore> m_store;
    std::function<void()> m_unsubscribe;
    bool m_windowActive = false;
};

} // namespace kiwa::core
