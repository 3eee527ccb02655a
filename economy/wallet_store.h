#pragma once

// The wallet store: the spendable balance (balance − debt) and the missions of every island, read
// together by one refresh at a time. Refreshes within 5 s of the last one are skipped unless forced;
// a forced refresh that finds one running waits for it and then reads again, so a spend made while
// that read was on its way is always seen. Signing out (the conversation list going back to idle)
// resets it; a changed island set forces a refresh.

#include "single_flight.h"
#include "wallet/wallet_records.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <optional>

namespace kiwa::core {
class Clock;
class WalletApi;
} // namespace kiwa::core

namespace kiwa::economy {

class WalletStore : public QObject {
    Q_OBJECT
    // The spendable shells, null until the first successful wallet read.
    Q_PROPERTY(QVariant balance READ balance NOTIFY walletChanged)
    // The balance as the capsule shows it: "—" while unknown.
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY walletChanged)
    // A double for QML, which has no 64-bit integer; debts stay far below 2^53, so it is exact.
    Q_PROPERTY(double debtOutstanding READ debtOutstandingValue NOTIFY walletChanged)
    // "idle", "loading", "ready" or "error".
    Q_PROPERTY(QString missionsStatus READ missionsStatus NOTIFY missionsChanged)
public:
    WalletStore(core::WalletApi& api, core::Clock& clock, QObject* parent = nullptr);

    QVariant balance() const;
    QString balanceText() const;
    std::optional<qint64> spendable() const { return m_balance; }
    qint64 debtOutstanding() const { return m_debt; }
    double debtOutstandingValue() const { return static_cast<double>(m_debt); }
    QString missionsStatus() const { return m_missionsStatus; }
    const QList<core::IslandMissions>& islands() const { return m_islands; }
    std::optional<core::IslandMissions> island(const QString& spaceNo) const;

    QCoro::Task<void> refresh(bool force = false);
    Q_INVOKABLE void startRefresh(bool force = false);
    Q_INVOKABLE void reset();
    // Follows the conversation list: idle resets; a ready list whose island set changed (after the
    // first one seen) forces a refresh.
    void followIslands(bool signedOut, bool ready, const QStringList& spaceNos);

Q_SIGNALS:
    void walletChanged();
    void missionsChanged();

private:
    static QCoro::Task<bool> readBoth(QPointer<WalletStore> self, quint64 generation);
    void applyWallet(const core::WalletBalance& wallet);
    std::function<QCoro::Task<bool>()> readFactory();

    core::WalletApi& m_api;
    core::Clock& m_clock;
    core::SingleFlight<bool> m_flight;
    quint64 m_generation = 0;
    std::optional<qint64> m_lastFinishMs;
    std::optional<QString> m_islandKey;
    std::optional<qint64> m_balance;
    qint64 m_debt = 0;
    QList<core::IslandMissions> m_islands;
    QString m_missionsStatus = QStringLiteral("idle");
};

} // namespace kiwa::economy
