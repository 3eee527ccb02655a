#pragma once

// The AI-chat consent, per user on this device: while the launch settings ask for it and the user
// has not agreed, the dialog asks the boot-popup floor for its turn.
//
// Declining closes the dialog and keeps AI chat off for that user (a toast says so); the dialog
// comes back the next time the user opens a chat with the agent.

#include "local_storage_access.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace kiwa::frame {

class BootPopupSlot;

inline constexpr QLatin1String AI_CONSENT_STORAGE_PREFIX{"@ai_consent_v1:"};
inline constexpr QLatin1String AI_CONSENT_GRANTED{"granted"};
inline constexpr QLatin1String AI_CONSENT_REQUIRED{"required"};
inline constexpr QLatin1String AI_CONSENT_CHECKING{"checking"};

// "@ai_consent_v1:<userNo>", or "…:anon" without a user.
QString aiConsentStorageKey(const QString& userNo);

class AiConsentProvider : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
public:
    // `notify` shows a short message (the toast); may be empty.
    AiConsentProvider(StorageAccess storage, BootPopupSlot* slot, std::function<void(const QString&)> notify,
                      std::function<QString(const QString& key)> translate, QObject* parent = nullptr);

    QString state() const { return m_state; }
    bool shown() const;

    // The launch settings' `aiConsentConfig.enabled`.
    void setEnabled(bool enabled);
    // The signed-in user's number; empty when nobody is signed in.
    void setUser(const QString& userNo);
    // A chat with the agent was opened.
    void aiChatOpened();

    Q_INVOKABLE void accept();
    Q_INVOKABLE void decline();

Q_SIGNALS:
    void stateChanged();
    void shownChanged();

private:
    void readState();
    void setState(const QString& state);
    void updateWanted();

    StorageAccess m_storage;
    QPointer<BootPopupSlot> m_slot;
    std::function<void(const QString&)> m_notify;
    std::function<QString(const QString&)> m_translate;
    QString m_state = QString(AI_CONSENT_CHECKING);
    QString m_userNo;
    bool m_enabled = false;
    bool m_userKnown = false;
    bool m_declined = false;
};

} // namespace kiwa::frame
