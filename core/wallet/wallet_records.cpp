#include "wallet_records.h"

namespace kiwa::core {

namespace {

const Rule Id{.nonEmpty = true};
const Rule Whole{.integer = true};
const Rule Count{.integer = true, .ge = 0.0};

} // namespace

#define KIWA_TO_JSON(Type, schema)                                                                           \
    QJsonObject Type::toJson() const {                                                                       \
        return schema.toJson(*this);                                                                         \
    }

const Schema<WalletBalance> walletBalanceSchema{{
    req("balance", &WalletBalance::balance, Whole),
    opt("debtOutstanding", &WalletBalance::debtOutstanding, Whole),
}};
KIWA_TO_JSON(WalletBalance, walletBalanceSchema)

const Schema<MissionItem> missionItemSchema{{
    req("spaceNo", &MissionItem::spaceNo, Id),
    req("code", &MissionItem::code, Id),
    absentOk("title", &MissionItem::title),
    req("progress", &MissionItem::progress, Count),
    req("target", &MissionItem::target, Count),
    req("reward", &MissionItem::reward, Count),
    req("status", &MissionItem::status),
    req("periodKey", &MissionItem::periodKey),
    opt("rewardStatus", &MissionItem::rewardStatus),
}};
KIWA_TO_JSON(MissionItem, missionItemSchema)

const Schema<IslandMissions> islandMissionsSchema{{
    req("spaceNo", &IslandMissions::spaceNo, Id),
    absentOk("todayEarned", &IslandMissions::todayEarned, Whole),
    absentOk("streakDays", &IslandMissions::streakDays, Count),
    req("missions", &IslandMissions::missions, missionItemSchema),
}};
KIWA_TO_JSON(IslandMissions, islandMissionsSchema)

const Schema<MissionsOverview> missionsOverviewSchema{{
    req("islands", &MissionsOverview::islands, islandMissionsSchema),
}};
KIWA_TO_JSON(MissionsOverview, missionsOverviewSchema)

const Schema<WalletTransaction> walletTransactionSchema{{
    req("id", &WalletTransaction::id, Id),
    req("amount", &WalletTransaction::amount, Whole),
    req("balanceAfter", &WalletTransaction::balanceAfter, Whole),
    opt("refType", &WalletTransaction::refType),
    opt("missionCode", &WalletTransaction::missionCode),
    opt("spaceNo", &WalletTransaction::spaceNo),
    req("createdAt", &WalletTransaction::createdAt, Rule{.epochSeconds = true}),
}};
KIWA_TO_JSON(WalletTransaction, walletTransactionSchema)

const Schema<WalletTransactions> walletTransactionsSchema{{
    req("total", &WalletTransactions::total, Count),
    req("records", &WalletTransactions::records, walletTransactionSchema),
}};
KIWA_TO_JSON(WalletTransactions, walletTransactionsSchema)

const Schema<RechargeTier> rechargeTierSchema{{
    req("productCode", &RechargeTier::productCode, Id),
    req("shells", &RechargeTier::shells, Count),
    req("bonusShells", &RechargeTier::bonusShells, Count),
    req("amountFen", &RechargeTier::amountFen, Count),
    absentOk("appleProductId", &RechargeTier::appleProductId),
    req("sort", &RechargeTier::sort, Whole),
    absentOk("firstChargePack", &RechargeTier::firstChargePack),
}};
KIWA_TO_JSON(RechargeTier, rechargeTierSchema)

const Schema<RechargeCatalog> rechargeCatalogSchema{{
    req("enabled", &RechargeCatalog::enabled),
    opt("appAccountToken", &RechargeCatalog::appAccountToken),
    absentOk("tiers", &RechargeCatalog::tiers, rechargeTierSchema),
}};
KIWA_TO_JSON(RechargeCatalog, rechargeCatalogSchema)

const Schema<RechargeCreateOrderResult> rechargeCreateOrderResultSchema{{
    req("orderNo", &RechargeCreateOrderResult::orderNo, Id),
    opt("invokePayload", &RechargeCreateOrderResult::invokePayload),
}};
KIWA_TO_JSON(RechargeCreateOrderResult, rechargeCreateOrderResultSchema)

const Schema<RechargeOrderRecord> rechargeOrderRecordSchema{{
    req("orderNo", &RechargeOrderRecord::orderNo, Id),
    req("channel", &RechargeOrderRecord::channel),
    req("productCode", &RechargeOrderRecord::productCode),
    req("shellsGranted", &RechargeOrderRecord::shellsGranted, Count),
    absentOk("firstCharge", &RechargeOrderRecord::firstCharge),
    req("amountFen", &RechargeOrderRecord::amountFen, Count),
    absentOk("currency", &RechargeOrderRecord::currency),
    req("paymentStatus", &RechargeOrderRecord::paymentStatus),
    absentOk("fulfillmentStatus", &RechargeOrderRecord::fulfillmentStatus),
    opt("createdAt", &RechargeOrderRecord::createdAt, Rule{.epochSeconds = true}),
    opt("paidAt", &RechargeOrderRecord::paidAt, Rule{.epochSeconds = true}),
    opt("refundedAt", &RechargeOrderRecord::refundedAt, Rule{.epochSeconds = true}),
}};
KIWA_TO_JSON(RechargeOrderRecord, rechargeOrderRecordSchema)

const Schema<RechargeOrderList> rechargeOrderListSchema{{
    req("total", &RechargeOrderList::total, Count),
    req("records", &RechargeOrderList::records, rechargeOrderRecordSchema),
}};
KIWA_TO_JSON(RechargeOrderList, rechargeOrderListSchema)

QString toClientOrderStatus(const QString& paymentStatus, const QString& fulfillmentStatus) {
    if (paymentStatus == QLatin1String("SUCCEEDED"))
        return fulfillmentStatus == QLatin1String("FULFILLED") ? paymentStatus : QStringLiteral("PROCESSING");
    if (isFinalOrderFailure(paymentStatus))
        return paymentStatus;
    return QStringLiteral("PROCESSING");
}

bool isFinalOrderFailure(const QString& s) {
    return s == QLatin1String("FAILED") || s == QLatin1String("CANCELLED") || s == QLatin1String("EXPIRED") ||
           s == QLatin1String("REFUNDED");
}

} // namespace kiwa::core
