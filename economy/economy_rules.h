#pragma once

// The rules of shells that need no network: how a mission is classified and worded, the catalogue's
// arithmetic (bonus percent, default and recommended tier, yuan), the order and error words of a
// purchase, which payment addresses may be opened, and how a ledger row is named. Amounts are whole
// numbers throughout.

#include "wallet/wallet_records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <optional>

namespace kiwa::economy {

inline constexpr qint64 WALLET_REFRESH_THROTTLE_MS = 5000;
inline constexpr qint64 RECHARGE_CATALOG_THROTTLE_MS = 30000;
inline constexpr qint64 RECHARGE_POLL_INTERVAL_MS = 3000;
inline constexpr int RECHARGE_POLL_ROUNDS = 100;
inline constexpr qint64 PAIR_REWARD_SHELLS = 50;
inline constexpr qint64 DAILY_MUTUAL_REWARD_SHELLS = 10;
inline constexpr qint64 FIRST_REMINDER_REWARD_SHELLS = 50;
inline constexpr qint64 FIRST_NOTEBOOK_REWARD_SHELLS = 50;

// Mission classification.
bool isMissionAvailable(const core::MissionItem& m);
bool isClaimedElsewhere(const core::MissionItem& m);
bool isMissionOpen(const core::MissionItem& m);
bool isMissionDone(const core::MissionItem& m);
qint64 upForGrabs(const core::IslandMissions& island);
int availableCount(const core::IslandMissions& island);

// How a mission reads on screen: i18n keys with their parameters, or the server's title for codes the
// client does not know.
struct MissionText {
    QString titleKey; // empty: use `serverTitle`
    QString serverTitle;
    QVariantMap titleArgs;
    QString subtitleKey;
    QVariantMap subtitleArgs;
    bool chatAction = false;
    QString draftKey; // the composer draft the Chat button writes, empty for none
    QString icon;
};
MissionText missionText(const core::MissionItem& m, const QString& partnerName);
// The composer draft may be replaced only when empty or itself one of the mission drafts: the user's
// own typing is never overwritten.
bool mayReplaceDraft(const QString& currentDraft, const QStringList& missionDrafts);

// Catalogue arithmetic.
QList<core::RechargeTier> sortedTiers(QList<core::RechargeTier> tiers);
qint64 tierGrantTotal(const core::RechargeTier& t);
int tierBonusPercent(const core::RechargeTier& t);
QString defaultTierCode(const QList<core::RechargeTier>& tiers, const QString& wanted = {});
std::optional<core::RechargeTier> recommendTier(const QList<core::RechargeTier>& tiers, qint64 shortfall);
QString formatYuan(qint64 fen);

// Purchase words.
QString classifyRechargeError(const core::Error& error);
// The i18n key of an error word ("" when it is shown nothing).
QString rechargeErrorKey(const QString& word);
// "wechat_pay" → "wechat", anything else → "alipay".
QString wireChannel(const QString& channel);

// Whether a payment address from the service may be opened: https with a host always; plain http only
// for the local service itself when it runs on loopback (its payment stand-in).
bool isOpenablePaymentUrl(const QUrl& url, const QUrl& serviceBase);

// The ledger row's label key and icon.
struct LedgerLabel {
    QString key;
    QString missionTitleKey; // " · " and this title follow the label when not empty
    QString icon;
    bool neutral = false;
};
LedgerLabel ledgerLabel(const core::WalletTransaction& t);

} // namespace kiwa::economy
