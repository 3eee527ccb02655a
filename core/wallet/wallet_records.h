#pragma once

// Records of shells: the wallet, its ledger, the missions of each island, and recharge (catalogue,
// orders). Every amount is a whole number (qint64): shells and fen never pass through floating point.

#include "schema.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace kiwa::core {

struct WalletBalance {
    qint64 balance = 0;
    std::optional<qint64> debtOutstanding; // absent or null reads as 0
    qint64 debt() const { return debtOutstanding.value_or(0); }
    QJsonObject toJson() const;
};
extern const Schema<WalletBalance> walletBalanceSchema;

struct MissionItem {
    QString spaceNo, code, title;
    qint64 progress = 0, target = 0, reward = 0;
    QString status, periodKey;
    std::optional<QString> rewardStatus;
    bool operator==(const MissionItem&) const = default;
    QJsonObject toJson() const;
};
extern const Schema<MissionItem> missionItemSchema;

struct IslandMissions {
    QString spaceNo;
    qint64 todayEarned = 0, streakDays = 0;
    QList<MissionItem> missions;
    bool operator==(const IslandMissions&) const = default;
    QJsonObject toJson() const;
};
extern const Schema<IslandMissions> islandMissionsSchema;

struct MissionsOverview {
    QList<IslandMissions> islands;
    QJsonObject toJson() const;
};
extern const Schema<MissionsOverview> missionsOverviewSchema;

struct WalletTransaction {
    QString id;
    qint64 amount = 0, balanceAfter = 0;
    std::optional<QString> refType, missionCode, spaceNo;
    QString createdAt;
    bool operator==(const WalletTransaction&) const = default;
    QJsonObject toJson() const;
};
extern const Schema<WalletTransaction> walletTransactionSchema;

struct WalletTransactions {
    qint64 total = 0;
    QList<WalletTransaction> records;
    QJsonObject toJson() const;
};
extern const Schema<WalletTransactions> walletTransactionsSchema;

struct RechargeTier {
    QString productCode;
    qint64 shells = 0, bonusShells = 0, amountFen = 0;
    QString appleProductId;
    qint64 sort = 0;
    bool firstChargePack = false;
    bool operator==(const RechargeTier&) const = default;
    QJsonObject toJson() const;
};
extern const Schema<RechargeTier> rechargeTierSchema;

struct RechargeCatalog {
    bool enabled = false;
    std::optional<QString> appAccountToken;
    QList<RechargeTier> tiers;
    QJsonObject toJson() const;
};
extern const Schema<RechargeCatalog> rechargeCatalogSchema;

struct RechargeCreateOrderResult {
    QString orderNo;
    std::optional<QJsonObject> invokePayload;
    QJsonObject toJson() const;
};
extern const Schema<RechargeCreateOrderResult> rechargeCreateOrderResultSchema;

struct RechargeOrderRecord {
    QString orderNo, channel, productCode;
    qint64 shellsGranted = 0;
    bool firstCharge = false;
    qint64 amountFen = 0;
    QString currency; // absent reads as "" here; currencyOrDefault() gives "CNY" then
    QString paymentStatus, fulfillmentStatus;
    // Absent or null read as "" (plain texts: GCC 12 misreads optional texts in a QList of records).
    QString createdAt, paidAt, refundedAt;
    QString currencyOrDefault() const { return currency.isEmpty() ? QStringLiteral("CNY") : currency; }
    bool operator==(const RechargeOrderRecord&) const = default;
    QJsonObject toJson() const;
};
extern const Schema<RechargeOrderRecord> rechargeOrderRecordSchema;

struct RechargeOrderList {
    qint64 total = 0;
    QList<RechargeOrderRecord> records;
    QJsonObject toJson() const;
};
extern const Schema<RechargeOrderList> rechargeOrderListSchema;

// The client status of an order: "SUCCEEDED" (paid and credited), "FAILED", "CANCELLED", "EXPIRED",
// "REFUNDED", or "PROCESSING" (anything still on its way, including paid but not yet credited).
QString toClientOrderStatus(const QString& paymentStatus, const QString& fulfillmentStatus);
bool isFinalOrderFailure(const QString& clientStatus);

} // namespace kiwa::core
