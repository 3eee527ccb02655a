#pragma once

// Teen mode: a guardian's 4-digit passcode, kept on this device only as a hash, covers the whole
// interface until the same passcode is entered again.
//
//   TeenModeStore teen(storageOver(&kv), clock);   // hydrates at once
//   teen.enable(u"1234"_s);                        // status "on": the gate covers every route
//   teen.disable(u"1234"_s) == Disabled;           // status "off"
//
// A guardian's lock is never dropped by accident: a stored hash that cannot be read keeps the
// gate up and is read again until it can be (it may well be there).

#include "clock.h"
#include "local_storage_access.h"

#include <QObject>
#include <QString>
#include <optional>

namespace kiwa::frame {

inline constexpr QLatin1String TEEN_MODE_PIN_STORAGE_KEY{"@kiwa/teen_mode_pin_v1"};
inline constexpr QLatin1String TEEN_MODE_PROMPT_SEEN_KEY{"@kiwa/teen_mode_prompt_seen_v1"};
inline constexpr QLatin1String TEEN_MODE_PROMPT_SEEN_VALUE{"seen"};
// Fixed by the build; another prefix only makes the hashes of another build unreadable.
inline constexpr QLatin1String TEEN_MODE_PIN_PREFIX{"kiwa-teen-mode:"};
inline constexpr QLatin1String TEEN_MODE_CHECKING{"checking"};
inline constexpr QLatin1String TEEN_MODE_ON{"on"};
inline constexpr QLatin1String TEEN_MODE_OFF{"off"};
inline constexpr int TEEN_MODE_PIN_LENGTH = 4;
// How soon an unreadable stored hash is read again.
inline constexpr qint64 TEEN_MODE_READ_RETRY_MS = 2000;
// The build flavour whose entry points advertise teen mode.
inline constexpr QLatin1String TEEN_MODE_FLAVOR{"zavu"};

// "v1:" and the 32-bit FNV-1a of prefix + passcode over UTF-16 code units, 8 lower-case hex digits.
QString hashPin(const QString& pin);
// Exactly four decimal digits.
bool isValidPin(const QString& pin);
// What the passcode field keeps of typed text: its ASCII digits, at most four.
QString sanitizePin(const QString& input);
bool shouldShowIntroPrompt(const QString& status, bool seen);
bool isTeenModeExposedForFlavor(const std::optional<QString>& flavor);

class TeenModeStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    // The gate covers the interface ("on", or a lock whose state could not be read yet).
    Q_PROPERTY(bool gated READ gated NOTIFY statusChanged)
    // Whether the Me page's "Teen mode" row and the introduction exist in this build.
    Q_PROPERTY(bool exposed READ exposed CONSTANT)
public:
    enum class DisableOutcome { Disabled, WrongPin, Failed };
    Q_ENUM(DisableOutcome)

    // `flavor` is the application flavour the platform reports; the desktop reports none.
    TeenModeStore(StorageAccess storage, core::Clock& clock, std::optional<QString> flavor = std::nullopt,
                  QObject* parent = nullptr);

    QString status() const { return m_status; }
    bool gated() const { return m_status == TEEN_MODE_ON; }
    bool exposed() const { return m_exposed; }

    void hydrate();
    // Stores the passcode's hash; false when it could not be stored (the status stays).
    bool enable(const QString& pin);
    // Wrong: the passcode does not match. Failed: the stored hash could not be read or removed.
    DisableOutcome disable(const QString& pin);

    // Read errors count as seen: the introduction is never shown twice by accident.
    bool loadPromptSeen() const;
    void persistPromptSeen();

    Q_INVOKABLE QString sanitizePin(const QString& input) const { return frame::sanitizePin(input); }

Q_SIGNALS:
    void statusChanged();

private:
    void setStatus(const QString& status);

    StorageAccess m_storage;
    core::Timer m_retry;
    bool m_exposed;
    QString m_status = QString(TEEN_MODE_CHECKING);
};

} // namespace kiwa::frame
