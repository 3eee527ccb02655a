/*
 * Keeps the recharge catalogue. refresh() decides whether to read: never when purchases are
 * unavailable, always when forced, otherwise only outside the throttle window. fetch() reads the
 * catalogue and stores the sorted tiers, and tierRows() turns them into rows for QML. A generation
 * counter, bumped by reset(), makes a read begun before the reset drop its result.
 */
#include "recharge_store.h"

#include "clock.h"
#include "economy_rules.h"
#include "fire_and_forget.h"
#include "wallet/wallet_api.h"

namespace kiwa::economy {

using namespace Qt::StringLiterals;

RechargeStore::RechargeStore(core::WalletApi& api, core::Clock& clock, bool purchasesAvailable,
                             QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_clock(clock)
    , m_available(purchasesAvailable) {}

// A first-charge pack shows no bonus percentage.
QVariantList RechargeStore::tierRows() const {
    QVariantList rows;
    for (const core::RechargeTier& t : m_tiers)
        rows.append(QVariantMap{{u"productCode"_s, t.productCode},
                                {u"grantTotal"_s, tierGrantTotal(t)},
                                {u"shells"_s, t.shells},
                                {u"bonusShells"_s, t.bonusShells},
                                {u"amountFen"_s, t.amountFen},
                                {u"priceText"_s, formatYuan(t.amountFen)},
                                {u"firstCharge"_s, t.firstChargePack},
                                {u"bonusPercent"_s, t.firstChargePack ? 0 : tierBonusPercent(t)}});
    return rows;
}

std::optional<core::RechargeTier> RechargeStore::tier(const QString& productCode) const {
    for (const core::RechargeTier& t : m_tiers)
        if (t.productCode == productCode)
            return t;
    return std::nullopt;
}

QString RechargeStore::defaultTier(const QString& wanted) const {
    return defaultTierCode(m_tiers, wanted);
}

QCoro::Task<void> RechargeStore::refresh(bool force) {
    QPointer<RechargeStore> self(this);
    // Without purchases no request is made. The store becomes ready, disabled and empty once, and
    // later calls emit nothing.
    if (!m_available) {
        if (m_status != u"ready"_s) {
            m_enabled = false;
            m_tiers.clear();
            m_status = u"ready"_s;
            Q_EMIT changed();
        }
        co_return;
    }
    // A forced call waits for the running read and then starts another, so it sees data from after
    // the call; an unforced one only waits.
    if (m_flight.isRunning()) {
        auto running = m_flight.run(fetchFactory());
        co_await std::move(running);
        if (!self || !force)
            co_return;
    } else if (!force && m_lastFinishMs &&
               m_clock.monotonicMs() - *m_lastFinishMs < RECHARGE_CATALOG_THROTTLE_MS) {
        co_return;
    }
    auto fresh = self->m_flight.run(self->fetchFactory());
    co_await std::move(fresh);
}

// Called outside any co_await expression, with trivially destructible captures: GCC 12 destroys the
// temporaries of a co_await expression twice.
std::function<QCoro::Task<bool>()> RechargeStore::fetchFactory() {
    // The generation is fixed when the factory is made, so a read started before reset() carries
    // the old value and is discarded.
    return [store = this, generation = m_generation] {
        return fetch(QPointer<RechargeStore>(store), generation);
    };
}

void RechargeStore::startRefresh(bool force) {
    core::fireAndForget(refresh(force), u"recharge catalogue refresh"_s);
}

QCoro::Task<bool> RechargeStore::fetch(QPointer<RechargeStore> self, quint64 generation) {
    // "loading" shows only before the first success; refreshing a ready catalogue keeps the old
    // tiers on screen.
    if (self->m_status != u"ready"_s) {
        self->m_status = u"loading"_s;
        Q_EMIT self->changed();
    }
    const core::Result<core::RechargeCatalog> catalog = co_await self->m_api.getRechargeCatalog();
    if (!self || self->m_generation != generation)
        co_return false;
    if (catalog.ok()) {
        self->m_status = u"ready"_s;
        self->m_enabled = catalog->enabled;
        self->m_tiers = sortedTiers(catalog->tiers);
    } else if (self->m_status != u"ready"_s) {
        self->m_status = u"error"_s;
    }
    self->m_lastFinishMs = self->m_clock.monotonicMs();
    Q_EMIT self->changed();
    co_return catalog.ok();
}

void RechargeStore::reset() {
    // Clearing the finish time lets the next unforced refresh read at once.
    ++m_generation;
    m_lastFinishMs.reset();
    m_status = u"idle"_s;
    m_enabled.reset();
    m_tiers.clear();
    Q_EMIT changed();
}

} // namespace kiwa::economy
