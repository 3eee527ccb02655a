#pragma once

// The boot-popup floor: of the dialogs that want the user right after start, only one shows at a
// time, the highest priority first (ties: the one that asked first), with a 400 ms gap between one
// closing and the next opening.
//
//   BootPopupFloor floor(clock);
//   BootPopupSlot consent(floor, AI_CONSENT_POPUP_ID, AI_CONSENT_POPUP_PRIORITY);
//   consent.setWants(true);       // shown() once it is the floor's active dialog
//   consent.setWants(false);      // closes it; the next one after the gap

#include "clock.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace kiwa::frame {

inline constexpr qint64 HANDOFF_GAP_MS = 400;
inline constexpr QLatin1String AI_CONSENT_POPUP_ID{"ai-consent"};
inline constexpr int AI_CONSENT_POPUP_PRIORITY = 80;
inline constexpr QLatin1String TEEN_MODE_INTRO_POPUP_ID{"teen-mode-intro"};
inline constexpr int TEEN_MODE_INTRO_POPUP_PRIORITY = 60;

class BootPopupFloor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString activeId READ activeId NOTIFY changed)
public:
    struct Waiting {
        QString id;
        int priority = 0;
    };

    explicit BootPopupFloor(core::Clock& clock, QObject* parent = nullptr);

    QString activeId() const { return m_activeId; }
    const QList<Waiting>& waiting() const { return m_waiting; }
    bool handoffPending() const { return m_handoffPending; }

    void request(const QString& id, int priority);
    void withdraw(const QString& id);

Q_SIGNALS:
    void changed();

private:
    void promote();

    core::Timer m_handoff;
    QString m_activeId;
    QList<Waiting> m_waiting;
    bool m_handoffPending = false;
};

// One dialog's place on the floor (`useBootPopupFloor`): registered while it wants to show,
// withdrawn when it stops wanting or goes away.
class BootPopupSlot : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
public:
    BootPopupSlot(BootPopupFloor& floor, QString id, int priority, QObject* parent = nullptr);
    ~BootPopupSlot() override;

    bool wants() const { return m_wants; }
    void setWants(bool wants);
    // True only while it wants to show and is the floor's active dialog.
    bool shown() const;

Q_SIGNALS:
    void shownChanged();

private:
    void onFloorChanged();

    QPointer<BootPopupFloor> m_floor;
    QString m_id;
    int m_priority;
    bool m_wants = false;
    bool m_lastShown = false;
};

} // namespace kiwa::frame
