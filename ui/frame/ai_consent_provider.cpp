/*
 * Tracks one user's AI-chat consent ("checking", "granted" or "required") under a per-user storage
 * key, and keeps the popup slot's wish in step with it. updateWanted asks for the slot only while
 * the feature is enabled, consent is required and no decline is pending. setUser reloads the
 * state, accept writes it, and aiChatOpened clears a decline so the dialog can come back.
 */
#include "ai_consent_provider.h"

#include "boot_popups_floor.h"

namespace kiwa::frame {

QString aiConsentStorageKey(const QString& userNo) {
    return QString(AI_CONSENT_STORAGE_PREFIX) + (userNo.isEmpty() ? QStringLiteral("anon") : userNo);
}

AiConsentProvider::AiConsentProvider(StorageAccess storage, BootPopupSlot* slot,
                                     std::function<void(const QString&)> notify,
                                     std::function<QString(const QString&)> translate, QObject* parent)
    : QObject(parent)
    , m_storage(std::move(storage))
    , m_slot(slot)
    , m_notify(std::move(notify))
    , m_translate(std::move(translate)) {
    connect(slot, &BootPopupSlot::shownChanged, this, &AiConsentProvider::shownChanged);
}

bool AiConsentProvider::shown() const {
    return m_slot && m_slot->shown();
}

void AiConsentProvider::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    updateWanted();
}

void AiConsentProvider::setUser(const QString& userNo) {
    // The first call always reads, even for an empty user number, because m_userKnown starts
    // false. Switching users also forgets an earlier decline.
    if (m_userKnown && userNo == m_userNo)
        return;
    m_userKnown = true;
    m_userNo = userNo;
    m_declined = false;
    readState();
}

void AiConsentProvider::readState() {
    // Going through "checking" first means a previous "granted" followed by a fresh "granted"
    // emits stateChanged twice.
    setState(QString(AI_CONSENT_CHECKING));
    const auto stored = m_storage.get(aiConsentStorageKey(m_userNo));
    // A read error counts as "not agreed": asking again is the safe side.
    const bool granted = stored.ok() && stored.value() && *stored.value() == AI_CONSENT_GRANTED;
    setState(granted ? QString(AI_CONSENT_GRANTED) : QString(AI_CONSENT_REQUIRED));
    updateWanted();
}

void AiConsentProvider::aiChatOpened() {
    if (!m_declined)
        return;
    m_declined = false;
    updateWanted();
}

void AiConsentProvider::accept() {
    // Accepting is only possible while consent is required; "checking" or "granted" ignore it.
    if (m_state != AI_CONSENT_REQUIRED)
        return;
    // The dialog closes first; a failed write brings it back after the hand-off.
    if (m_slot)
        m_slot->setWants(false);
    const bool stored = m_storage.set(aiConsentStorageKey(m_userNo), QString(AI_CONSENT_GRANTED)).ok();
    setState(stored ? QString(AI_CONSENT_GRANTED) : QString(AI_CONSENT_REQUIRED));
    updateWanted();
}

void AiConsentProvider::decline() {
    // A repeated decline is ignored, so the toast appears only once per decline.
    if (m_state != AI_CONSENT_REQUIRED || m_declined)
        return;
    m_declined = true;
    updateWanted();
    if (m_notify && m_translate)
        m_notify(m_translate(QStringLiteral("aiConsent.declined")));
}

void AiConsentProvider::setState(const QString& state) {
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void AiConsentProvider::updateWanted() {
    // For example, enabled with state "required" but declined gives false, and the slot is
    // released.
    if (m_slot)
        m_slot->setWants(m_enabled && m_state == AI_CONSENT_REQUIRED && !m_declined);
}

} // namespace kiwa::frame
