#pragma once

// The device's choice between the plain and the water decoration of the conversation list. Kept in
// the key-value store as "1" (water) or "0"; anything else, no value or a failed read means plain.

#include <QObject>

namespace kiwa::core {
class KvStore;
}

namespace kiwa::messaging {

inline constexpr QLatin1String HOME_SKIN_WATER_KEY{"@kiwa/home_skin_water_v1"};

class HomeSkinStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool waterBg READ waterBg WRITE setWaterBg NOTIFY changed)
    Q_PROPERTY(bool hydrated READ hydrated NOTIFY changed)
public:
    // `kv` outlives the store.
    explicit HomeSkinStore(core::KvStore& kv, QObject* parent = nullptr);

    bool waterBg() const { return m_waterBg; }
    bool hydrated() const { return m_hydrated; }

    // Reads the stored choice, once; a choice made before that wins.
    Q_INVOKABLE void hydrate();
    // Takes effect at once; the write that follows ignores failures.
    void setWaterBg(bool value);
    // Hydrates on first use, then gives the choice.
    Q_INVOKABLE bool useWaterBg();

Q_SIGNALS:
    void changed();

private:
    core::KvStore& m_kv;
    bool m_waterBg = false;
    bool m_hydrated = false;
};

} // namespace kiwa::messaging
