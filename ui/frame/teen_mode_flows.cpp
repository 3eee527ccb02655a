/*
 * Drives the teen-mode views as three flows over a shared TeenModeStore. The gate collects a
 * four-digit passcode and calls the store's disable at the fourth digit. The setup flow asks for
 * the passcode twice and calls enable. The intro asks its BootPopupSlot to show once, after
 * sign-in and the first known status. The gate and intro react to the store's statusChanged, and
 * the gate resets itself whenever the status moves.
 */
#include "teen_mode_flows.h"

#include "boot_popups_floor.h"
#include "route_patterns.h"
#include "teen_mode_store.h"

#include <utility>

namespace kiwa::frame {

namespace {
QString lookup(const core::TextLookup& translate, const char* key) {
    const QString name = QString::fromLatin1(key);
    // Without a translator the raw key is shown, never empty text.
    return translate ? translate(name, {}) : name;
}
} // namespace

TeenModeGateFlow::TeenModeGateFlow(TeenModeFlowDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {
    // Any status change, including one made by this gate's own disable, clears the entry state and
    // the typed digits.
    connect(m_deps.store, &TeenModeStore::statusChanged, this, &TeenModeGateFlow::reset);
}

QString TeenModeGateFlow::text(const char* key) const {
    return lookup(m_deps.translate, key);
}

void TeenModeGateFlow::reset() {
    m_entering = false;
    m_pin.clear();
    m_error.clear();
    // The view watches this counter rather than the other fields, which also change on ordinary
    // keystrokes.
    ++m_generation;
    Q_EMIT changed();
    Q_EMIT generationChanged();
}

void TeenModeGateFlow::startEntry() {
    // Repeated taps neither re-emit nor disturb digits already typed.
    if (m_entering)
        return;
    m_entering = true;
    Q_EMIT changed();
}

void TeenModeGateFlow::input(const QString& typed) {
    // Keeps ASCII digits, at most four: "12a345" becomes "1234".
    const QString pin = sanitizePin(typed);
    m_pin = pin;
    // A keystroke after a failure hides its message.
    if (!pin.isEmpty())
        m_error.clear();
    Q_EMIT changed();
    // Fewer than four digits only updates the field; the fourth digit makes the attempt.
    if (!isValidPin(pin))
        return;
    switch (m_deps.store->disable(pin)) {
    case TeenModeStore::DisableOutcome::Disabled:
        // The status change has reset the gate.
        if (m_deps.leaveTeenModePage)
            m_deps.leaveTeenModePage();
        return;
    case TeenModeStore::DisableOutcome::WrongPin:
        m_error = text("teenMode.wrongPin");
        break;
    case TeenModeStore::DisableOutcome::Failed:
        m_error = text("teenMode.disableFailed");
        break;
    }
    // After a wrong or failed attempt the field empties for a fresh try, while the error stays
    // until the next non-empty keystroke.
    m_pin.clear();
    Q_EMIT changed();
}

void TeenModeGateFlow::forgotPin() {
    if (m_deps.alert)
        m_deps.alert(text("teenMode.forgotPinTitle"), text("teenMode.forgotPinBody"));
}

TeenModeSetupFlow::TeenModeSetupFlow(TeenModeFlowDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {}

void TeenModeSetupFlow::reset() {
    m_step = QStringLiteral("intro");
    m_pin.clear();
    m_firstPin.clear();
    m_notice.clear();
    Q_EMIT changed();
}

void TeenModeSetupFlow::begin() {
    // m_notice is kept, so a mismatch message stays visible until a digit is typed.
    m_step = QStringLiteral("setPin");
    m_pin.clear();
    m_firstPin.clear();
    Q_EMIT changed();
}

void TeenModeSetupFlow::input(const QString& typed) {
    m_pin = sanitizePin(typed);
    if (!m_pin.isEmpty())
        m_notice.clear();
    Q_EMIT changed();
    if (!isValidPin(m_pin))
        return;
    if (m_step == u"setPin") {
        // The first passcode is moved aside and the field empties for the confirmation.
        m_firstPin = std::exchange(m_pin, {});
        m_step = QStringLiteral("confirmPin");
        Q_EMIT changed();
        return;
    }
    // Here the step is past setPin; a mismatch drops both entries and starts the passcode over.
    if (m_pin != m_firstPin) {
        m_pin.clear();
        m_firstPin.clear();
        m_notice = lookup(m_deps.translate, "teenMode.pinMismatch");
        m_step = QStringLiteral("setPin");
        Q_EMIT changed();
        return;
    }
    // Moved out, so the field is empty whether or not enable succeeds.
    const QString pin = std::exchange(m_pin, {});
    if (m_deps.store->enable(pin)) {
        // The gate covers the page now; it starts over if it is opened again.
        reset();
        return;
    }
    // On failure the step stays at confirmPin with m_firstPin kept, so typing the same passcode
    // again retries enable.
    Q_EMIT changed();
    if (m_deps.alert)
        m_deps.alert(lookup(m_deps.translate, "teenMode.enableFailed"), QString());
}

TeenModeIntro::TeenModeIntro(TeenModeFlowDeps deps, BootPopupSlot* slot, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_slot(slot) {
    connect(m_deps.store, &TeenModeStore::statusChanged, this, &TeenModeIntro::evaluate);
    connect(slot, &BootPopupSlot::shownChanged, this, &TeenModeIntro::shownChanged);
}

bool TeenModeIntro::shown() const {
    // m_slot is a QPointer, so a destroyed slot reads as not shown.
    return m_slot && m_slot->shown();
}

void TeenModeIntro::setSignedIn(bool signedIn) {
    m_signedIn = signedIn;
    // m_decided is not cleared, so signing in again never asks a second time.
    if (!signedIn && m_slot)
        m_slot->setWants(false);
    evaluate();
}

void TeenModeIntro::evaluate() {
    const TeenModeStore& store = *m_deps.store;
    // Waits until the build is exposed, a user is signed in and the store has left "checking".
    if (m_decided || !store.exposed() || !m_signedIn || store.status() == TEEN_MODE_CHECKING)
        return;
    // Decided once, on the first known status.
    m_decided = true;
    // A read error in loadPromptSeen counts as seen, so the prompt is then withheld.
    if (m_slot && shouldShowIntroPrompt(store.status(), m_deps.store->loadPromptSeen()))
        m_slot->setWants(true);
}

void TeenModeIntro::dismiss(bool openSettings) {
    if (m_slot)
        m_slot->setWants(false);
    // Recorded for either button, so the introduction is not requested again.
    m_deps.store->persistPromptSeen();
    if (openSettings && m_deps.navigate)
        m_deps.navigate(QString(core::ROUTE_SETTINGS_TEEN_MODE));
}

} // namespace kiwa::frame
