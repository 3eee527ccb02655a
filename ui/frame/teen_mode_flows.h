#pragma once

// What the teen-mode views show and do, step by step: the gate over the interface, the settings
// page that turns teen mode on, and the one-time introduction. The views only lay these out.

#include "text_lookup.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace kiwa::frame {

class BootPopupSlot;
class TeenModeStore;

struct TeenModeFlowDeps {
    TeenModeStore* store = nullptr;                                       // outlives the flows
    core::TextLookup translate;                                           // the interface's texts
    std::function<void(const QString& title, const QString& body)> alert; // one OK button
    // Leaves "/settings/teen-mode" once the gate lifts over it (back, or "/" when it cannot).
    std::function<void()> leaveTeenModePage;
    std::function<void(const QString& href)> navigate;
};

// The gate: "Turn off teen mode" → the passcode field; the 4th digit tries the passcode.
class TeenModeGateFlow : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool entering READ entering NOTIFY changed)
    Q_PROPERTY(QString pin READ pin NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // Bumped on every reset, so the view drops its keyboard focus.
    Q_PROPERTY(int generation READ generation NOTIFY generationChanged)
public:
    explicit TeenModeGateFlow(TeenModeFlowDeps deps, QObject* parent = nullptr);

    bool entering() const { return m_entering; }
    QString pin() const { return m_pin; }
    QString error() const { return m_error; }
    int generation() const { return m_generation; }

    Q_INVOKABLE void startEntry();
    Q_INVOKABLE void input(const QString& typed);
    Q_INVOKABLE void forgotPin();

Q_SIGNALS:
    void changed();
    void generationChanged();

private:
    void reset();
    QString text(const char* key) const;

    TeenModeFlowDeps m_deps;
    bool m_entering = false;
    QString m_pin;
    QString m_error;
    int m_generation = 0;
};

// "/settings/teen-mode": intro → set a passcode → confirm it → teen mode on.
class TeenModeSetupFlow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString step READ step NOTIFY changed)
    Q_PROPERTY(QString pin READ pin NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
public:
    explicit TeenModeSetupFlow(TeenModeFlowDeps deps, QObject* parent = nullptr);

    QString step() const { return m_step; }
    QString pin() const { return m_pin; }
    QString notice() const { return m_notice; }

    // The page opened: back to its first step.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void begin();
    Q_INVOKABLE void input(const QString& typed);

Q_SIGNALS:
    void changed();

private:
    TeenModeFlowDeps m_deps;
    QString m_step = QStringLiteral("intro");
    QString m_pin;
    QString m_firstPin;
    QString m_notice;
};

// The introduction after sign-in, in builds that advertise teen mode: asks the boot-popup floor
// once, the first time the status is known and "off" and the introduction was never seen.
class TeenModeIntro : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
public:
    TeenModeIntro(TeenModeFlowDeps deps, BootPopupSlot* slot, QObject* parent = nullptr);

    bool shown() const;
    // Signed in or out: only signed-in users of an exposed build see it.
    void setSignedIn(bool signedIn);
    // Either button or the close request; `openSettings` also opens the teen-mode page.
    Q_INVOKABLE void dismiss(bool openSettings);

Q_SIGNALS:
    void shownChanged();

private:
    void evaluate();

    TeenModeFlowDeps m_deps;
    QPointer<BootPopupSlot> m_slot;
    bool m_signedIn = false;
    bool m_decided = false;
};

} // namespace kiwa::frame
