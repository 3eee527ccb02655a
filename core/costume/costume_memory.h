#pragma once

// The costume the user just saved stays on screen until the service reflects it. The island list is
// refreshed on its own schedule, so for a while after a save it still carries the old avatar; the
// local memory remembers, per user, target ("ai" or "me") and island, what was saved (`v`) and what
// the service reported when it was saved (`base`), and decides which of the two to draw.
//
// Persisted as one JSON object under "@kiwa/costume_fallback_v1" in the KvStore, keyed
// "<userNo>:<target>:<spaceNo>", each holding {"v": ..., "base": ...} (a bare string reads as v = base).
// The store also keeps the editor's starting point per user, target and island. Nothing is read or
// written without a signed-in user. Storage failures are ignored: the memory is a convenience.

#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

namespace kiwa::core {
class KvStore;
}

namespace kiwa::costume {

inline constexpr auto COSTUME_FALLBACK_KEY = "@kiwa/costume_fallback_v1";
inline constexpr auto COSTUME_EDITOR_INITIAL_KEY = "@kiwa/costume_editor_initial_v1";

struct CostumeEntry {
    QString v;                   // the avatar the user saved
    std::optional<QString> base; // the avatar the service reported for the target at that moment
    bool operator==(const CostumeEntry&) const = default;
};

// The avatar to draw, given the local entry and the service's value (empty = not known yet):
// no entry → the service's; no service value → the saved one; the service still reporting the
// value from before the save → the saved one; anything else → the service's.
std::optional<QString> resolveCostumeAvatar(const std::optional<CostumeEntry>& entry,
                                            const std::optional<QString>& service);

// What the entry becomes once the service's value is seen: confirmed (base = v) when the service
// reports the saved value, so that a later change back to the old value elsewhere is not mistaken
// for the service lagging; replaced by the service's value when that was changed elsewhere;
// unchanged while the service lags or is not known.
CostumeEntry reconcileCostumeEntry(const CostumeEntry& entry, const std::optional<QString>& service);

// "@kiwa/costume_editor_initial_v1/<userNo>/<target>/<spaceNo>", the numbers URL-encoded.
QString costumeEditorInitialKey(const QString& userNo, const QString& target, const QString& spaceNo);

class CostumeMemory : public QObject {
    Q_OBJECT
public:
    explicit CostumeMemory(core::KvStore& kv, QObject* parent = nullptr);

    // The signed-in user's number; empty when signed out.
    void setUser(const QString& userNo);
    QString user() const { return m_userNo; }

    // Reads the persisted entries (once); entries already in memory win.
    void hydrate();

    std::optional<CostumeEntry> entry(const QString& spaceNo, const QString& target);
    // Remembers a saved avatar over the service's current one. Targets other than "ai" and "me"
    // are not remembered.
    void save(const QString& spaceNo, const QString& target, const QString& value,
              const std::optional<QString>& base);
    // The avatar to draw for the target, reconciling (and persisting) the entry with the service.
    std::optional<QString> avatar(const QString& spaceNo, const QString& target,
                                  const std::optional<QString>& service);
    // The saved costume, when there is an entry holding one.
    std::optional<QString> loadLocalCostume(const QString& spaceNo, const QString& target);

    std::optional<QString> loadCostumeEditorInitial(const QString& spaceNo, const QString& target);
    void saveCostumeEditorInitial(const QString& spaceNo, const QString& target, const QString& value);

Q_SIGNALS:
    // An entry was added or changed.
    void entriesChanged();

private:
    QString entryKey(const QString& spaceNo, const QString& target) const;
    void persist();

    core::KvStore& m_kv;
    QString m_userNo;
    bool m_hydrated = false;
    QHash<QString, CostumeEntry> m_entries;
};

} // namespace kiwa::costume
