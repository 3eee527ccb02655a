/*
 * Holds the signed-in user's shell balance, debt and per-island missions, read together from the
 * wallet API. refresh shares one in-flight read, skips unforced calls within
 * WALLET_REFRESH_THROTTLE_MS of the last finish, and reads again after waiting when forced. A
 * generation counter, bumped by reset, makes reads begun earlier discard their results.
 * followIslands resets on sign-out and forces a refresh when the set of island numbers changes.
 */
#include "wallet_store.h"

#include "clock.h"
#include "economy_rules.h"
#include "fire_and_forget.h"
#include "wallet/wallet_api.h"

#include <algorithm>

namespace kiwa::economy {

using namespace Qt::StringLiterals;

WalletStore::WalletStore(core::WalletApi& api, core::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_clock(clock) {}

QVariant WalletStore::balance() const {
    // Null until a wallet read succeeds, so a screen can tell unknown from zero.
    return m_balance ? QVariant::fromValue(*m_balance) : QVariant();
}

QString WalletStore::balanceText() const {
    return m_balance ? QString::number(*m_balance) : u"—"_s;
}

std::optional<core::IslandMissions> WalletStore::island(const QString& spaceNo) const {
    for (const core::IslandMissions& i : m_islands)
        if (i.spaceNo == spaceNo)
            return i;
    return std::nullopt;
}

QCoro::Task<void> WalletStore::refresh(bool force) {
    // Guards the store against destruction across the awaits below.
    QPointer<WalletStore> self(this);
    // Waits on the read already in flight rather than starting a second concurrent one.
    if (m_flight.isRunning()) {
        auto running = m_flight.run(readFactory());
        co_await std::move(running);
        // A forced refresh asks for what is true now; the read it waited for may have started before a
        // spend, so it reads once more.
        if (!self || !force)
            co_return;
    } else if (!force && m_lastFinishMs &&
               m_clock.monotonicMs() - *m_lastFinishMs < WALLET_REFRESH_THROTTLE_MS) {
        co_return;
    }
    auto fresh = self->m_flight.run(self->readFactory());
    co_await std::move(fresh);
}

// The flight's factory, called outside any co_await expression and holding only trivially
// destructible values: GCC 12 destroys the temporaries of a co_await expression twice, which a
// captured QPointer does not survive.
std::function<QCoro::Task<bool>()> WalletStore::readFactory() {
    // The generation is captured now, so a reset during the read makes its results be dropped.
    return [store = this, generation = m_generation] {
        return readBoth(QPointer<WalletStore>(store), generation);
    };
}

void WalletStore::startRefresh(bool force) {
    core::fireAndForget(refresh(force), u"wallet refresh"_s);
}

QCoro::Task<bool> WalletStore::readBoth(QPointer<WalletStore> self, quint64 generation) {
    // Loading is shown only before the first list; a refresh over ready data keeps showing the old
    // missions.
    if (self->m_missionsStatus != u"ready"_s) {
        self->m_missionsStatus = u"loading"_s;
        Q_EMIT self->missionsChanged();
    }
    core::WalletApi& api = self->m_api;
    // Both requests start before either is awaited, so they run side by side.
    auto walletRead = api.getMyWallet();
    auto missionsRead = api.listMissions();
    const core::Result<core::WalletBalance> wallet = co_await std::move(walletRead);
    const core::Result<core::MissionsOverview> missions = co_await std::move(missionsRead);
    // Results are dropped if the store is gone or was reset since this read began.
    if (!self || self->m_generation != generation)
        co_return false;
    if (wallet.ok())
        self->applyWallet(*wallet);
    if (missions.ok()) {
        self->m_islands = missions->islands;
        self->m_missionsStatus = u"ready"_s;
        Q_EMIT self->missionsChanged();
    } else if (self->m_missionsStatus != u"ready"_s) {
        self->m_missionsStatus = u"error"_s;
        Q_EMIT self->missionsChanged();
    }
    // The throttle counts from each finish, failed reads included.
    self->m_lastFinishMs = self->m_clock.monotonicMs();
    co_return wallet.ok() && missions.ok();
}

void WalletStore::applyWallet(const core::WalletBalance& wallet) {
    // The balance is stored net of debt: 200 with a debt of 500 becomes -300.
    m_balance = wallet.balance - wallet.debt();
    m_debt = wallet.debt();
    Q_EMIT walletChanged();
}

void WalletStore::reset() {
    ++m_generation;
    m_lastFinishMs.reset();
    m_islandKey.reset();
    // With nothing to clear no signals fire, but the generation and island key are still reset.
    const bool hadAnything =
        m_balance || m_debt != 0 || !m_islands.isEmpty() || m_missionsStatus != u"idle"_s;
    if (!hadAnything)
        return;
    m_balance.reset();
    m_debt = 0;
    m_islands.clear();
    m_missionsStatus = u"idle"_s;
    Q_EMIT walletChanged();
    Q_EMIT missionsChanged();
}

void WalletStore::followIslands(bool signedOut, bool ready, const QStringList& spaceNos) {
    if (signedOut) {
        reset();
        return;
    }
    if (!ready)
        return;
    QStringList sorted = spaceNos;
    std::sort(sorted.begin(), sorted.end());
    // Sorting makes the key order-free: ["b","a"] and ["a","b"] both give "a,b", so a reorder
    // alone never refreshes.
    const QString key = sorted.join(u',');
    // The first ready list only records its key, since the initial read is started elsewhere.
    if (!m_islandKey) {
        m_islandKey = key;
        return;
    }
    if (*m_islandKey == key)
        return;
    m_islandKey = key;
    startRefresh(true);
}

} // namespace kiwa::economy
