#pragma once

// The recharge catalogue: whether buying is on and its tiers in display order. Outside the mainland
// desktop shell it is off without asking. A forced refresh that finds one running waits for it and
// then reads again; an unforced one joins it, and is skipped within 30 s of the last.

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

class RechargeStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY changed)
    // null until known
    Q_PROPERTY(QVariant enabled READ enabledValue NOTIFY changed)
    // [{productCode, grantTotal, shells, bonusShells, amountFen, priceText, firstCharge, bonusPercent}]
    Q_PROPERTY(QVariantList tiers READ tierRows NOTIFY changed)
public:
    RechargeStore(core::WalletApi& api, core::Clock& clock, bool purchasesAvailable,
                  QObject* parent = nullptr);

    QString status() const { return m_status; }
    std::optional<bool> enabled() const { return m_enabled; }
    QVariant enabledValue() const { return m_enabled ? QVariant(*m_enabled) : QVariant(); }
    const QList<core::RechargeTier>& tiers() const { return m_tiers; }
    QVariantList tierRows() const;
    std::optional<core::RechargeTier> tier(const QString& productCode) const;
    Q_INVOKABLE QString defaultTier(const QString& wanted) const;

    QCoro::Task<void> refresh(bool force = false);
    Q_INVOKABLE void startRefresh(bool force = false);
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<bool> fetch(QPointer<RechargeStore> self, quint64 generation);
    std::function<QCoro::Task<bool>()> fetchFactory();

    core::WalletApi& m_api;
    core::Clock& m_clock;
    bool m_available;
    core::SingleFlight<bool> m_flight;
    quint64 m_generation = 0;
    std::optional<qint64> m_lastFinishMs;
    QString m_status = QStringLiteral("idle");
    std::optional<bool> m_enabled;
    QList<core::RechargeTier> m_tiers;
};

} // namespace kiwa::economy
