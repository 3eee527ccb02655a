/*
 * Turns passcodes into stored hashes and keeps the teen-mode status. The free functions clean,
 * validate and hash four-digit passcodes. TeenModeStore starts at "checking" and reads storage
 * once in its constructor; a failed read sets "on" and schedules another read. enable writes the
 * hash and sets "on". disable compares against the stored hash and removes it to set "off".
 * setStatus emits statusChanged only when the value really changes.
 */
#include "teen_mode_store.h"

#include <QLoggingCategory>
#include <algorithm>

namespace kiwa::frame {

Q_LOGGING_CATEGORY(lcTeenMode, "kiwa.frame.teenmode")

QString hashPin(const QString& pin) {
    // The FNV-1a offset basis and prime; unsigned quint32 arithmetic wraps modulo 2^32.
    constexpr quint32 offsetBasis = 2166136261u;
    constexpr quint32 prime = 16777619u;
    quint32 hash = offsetBasis;
    const QString input = QString(TEEN_MODE_PIN_PREFIX) + pin;
    for (const QChar unit : input) {
        hash ^= unit.unicode();
        hash *= prime;
    }
    // The hash is zero-padded to eight lower-case hex digits: 0xab gives "v1:000000ab".
    return QStringLiteral("v1:") + QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

bool isValidPin(const QString& pin) {
    if (pin.size() != TEEN_MODE_PIN_LENGTH)
        return false;
    // Only ASCII digits pass; other Unicode digits fail.
    return std::all_of(pin.begin(), pin.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString sanitizePin(const QString& input) {
    QString digits;
    for (const QChar c : input) {
        // Digits past the fourth are dropped, not shifted in.
        if (c >= u'0' && c <= u'9' && digits.size() < TEEN_MODE_PIN_LENGTH)
            digits.append(c);
    }
    return digits;
}

bool shouldShowIntroPrompt(const QString& status, bool seen) {
    // "checking" and "on" never prompt.
    return status == TEEN_MODE_OFF && !seen;
}

bool isTeenModeExposedForFlavor(const std::optional<QString>& flavor) {
    // No reported flavor means not exposed.
    return flavor && *flavor == TEEN_MODE_FLAVOR;
}

TeenModeStore::TeenModeStore(StorageAccess storage, core::Clock& clock, std::optional<QString> flavor,
                             QObject* parent)
    : QObject(parent)
    , m_storage(std::move(storage))
    , m_retry(clock)
    , m_exposed(isTeenModeExposedForFlavor(flavor)) {
    hydrate();
}

void TeenModeStore::hydrate() {
    const auto stored = m_storage.get(QString(TEEN_MODE_PIN_STORAGE_KEY));
    if (!stored.ok()) {
        // The lock may be there: keep the interface covered and look again.
        qCWarning(lcTeenMode) << "teen mode state unreadable; keeping the gate up:" << stored.error().message;
        // Repeated failures keep setting "on", which setStatus ignores, so watchers are not reset
        // on every retry.
        setStatus(QString(TEEN_MODE_ON));
        m_retry.start(TEEN_MODE_READ_RETRY_MS, [this] { hydrate(); });
        return;
    }
    // Any stored value counts as on, whatever its content.
    setStatus(stored.value() ? QString(TEEN_MODE_ON) : QString(TEEN_MODE_OFF));
}

bool TeenModeStore::enable(const QString& pin) {
    if (!isValidPin(pin))
        return false;
    if (!m_storage.set(QString(TEEN_MODE_PIN_STORAGE_KEY), hashPin(pin)).ok())
        return false;
    // A pending re-read would otherwise run after this write has settled the state.
    m_retry.stop();
    setStatus(QString(TEEN_MODE_ON));
    return true;
}

TeenModeStore::DisableOutcome TeenModeStore::disable(const QString& pin) {
    const auto stored = m_storage.get(QString(TEEN_MODE_PIN_STORAGE_KEY));
    if (!stored.ok())
        return DisableOutcome::Failed;
    // A missing hash is reported as WrongPin, not Failed.
    if (!stored.value() || *stored.value() != hashPin(pin))
        return DisableOutcome::WrongPin;
    if (!m_storage.remove(QString(TEEN_MODE_PIN_STORAGE_KEY)).ok())
        return DisableOutcome::Failed;
    m_retry.stop();
    setStatus(QString(TEEN_MODE_OFF));
    return DisableOutcome::Disabled;
}

bool TeenModeStore::loadPromptSeen() const {
    const auto stored = m_storage.get(QString(TEEN_MODE_PROMPT_SEEN_KEY));
    // A present value of any content counts as seen.
    return !stored.ok() || stored.value().has_value();
}

void TeenModeStore::persistPromptSeen() {
    if (!m_storage.set(QString(TEEN_MODE_PROMPT_SEEN_KEY), QString(TEEN_MODE_PROMPT_SEEN_VALUE)).ok())
        qCWarning(lcTeenMode) << "could not remember that the teen mode introduction was seen";
}

void TeenModeStore::setStatus(const QString& status) {
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

} // namespace kiwa::frame
