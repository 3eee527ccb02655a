#include "home_skin_store.h"

#include "kv_store.h"

namespace kiwa::messaging {

HomeSkinStore::HomeSkinStore(core::KvStore& kv, QObject* parent)
    : QObject(parent)
    , m_kv(kv) {}

void HomeSkinStore::hydrate() {
    if (m_hydrated)
        return;
    const std::optional<QString> stored = m_kv.getItemOrIgnore(QString(HOME_SKIN_WATER_KEY));
    m_waterBg = stored == QStringLiteral("1");
    m_hydrated = true;
    Q_EMIT changed();
}

void HomeSkinStore::setWaterBg(bool value) {
    const bool wasChanged = m_waterBg != value || !m_hydrated;
    m_waterBg = value;
    m_hydrated = true;
    if (wasChanged)
        Q_EMIT changed();
    m_kv.setItemOrIgnore(QString(HOME_SKIN_WATER_KEY), value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool HomeSkinStore::useWaterBg() {
    hydrate();
    return m_waterBg;
}

} // namespace kiwa::messaging
