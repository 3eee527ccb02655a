/*
 * Rule functions for the shells economy that hold no state of their own. They decide when a
 * mission is available, open or done, and which text keys and icons it shows. They order recharge
 * tiers, work out their bonus and pick one to recommend. They format fen as yuan, map recharge
 * errors first to a short word and then to a translation key, vet payment links before they are
 * opened, and label wallet ledger entries. Apart from read-only lookup tables, nothing is shared
 * between calls.
 */
#include "economy_rules.h"

#include <QHash>
#include <QHostAddress>
#include <algorithm>

namespace kiwa::economy {

using namespace Qt::StringLiterals;

namespace {

const QString kCompleted = u"COMPLETED"_s;
const QString kDailyMutual = u"DAILY_MUTUAL"_s;
const QString kPairSuccess = u"PAIR_SUCCESS"_s;
const QString kFirstReminder = u"FIRST_REMINDER"_s;
const QString kFirstNotebook = u"FIRST_NOTEBOOK"_s;

bool isLoopbackHost(const QString& host) {
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

// When the server sends `rewardStatus`, it decides alone. Only without it does the mission's own
// status count: anything but COMPLETED is available.
bool isMissionAvailable(const core::MissionItem& m) {
    if (m.rewardStatus)
        return *m.rewardStatus == u"AVAILABLE"_s;
    return m.status != kCompleted;
}

bool isClaimedElsewhere(const core::MissionItem& m) {
    return m.rewardStatus &&
           (*m.rewardStatus == u"UNAVAILABLE_ELSEWHERE"_s || *m.rewardStatus == u"GRANTED_ELSEWHERE"_s);
}

bool isMissionOpen(const core::MissionItem& m) {
    return m.status != kCompleted && !isClaimedElsewhere(m);
}

// A mission claimed elsewhere counts as done even when its own status is not COMPLETED.
bool isMissionDone(const core::MissionItem& m) {
    return !isMissionOpen(m);
}

// Only available missions add their reward. Completed missions, and missions whose reward status
// says otherwise, add nothing.
qint64 upForGrabs(const core::IslandMissions& island) {
    qint64 sum = 0;
    for (const core::MissionItem& m : island.missions)
        if (isMissionAvailable(m))
            sum += m.reward;
    return sum;
}

int availableCount(const core::IslandMissions& island) {
    return int(std::count_if(island.missions.begin(), island.missions.end(), isMissionAvailable));
}

// The four known codes get fixed title keys. When the mission is completed, "Done" is appended to
// the title key, so "missions.pairSuccessTitle" becomes "missions.pairSuccessTitleDone". Other
// codes show the server's title. A `periodKey` of ONCE gets the once subtitle with no arguments,
// and any other period gets the daily subtitle with progress and target.
MissionText missionText(const core::MissionItem& m, const QString& partnerName) {
    MissionText t;
    const bool completed = m.status == kCompleted;
    const QString done = completed ? u"Done"_s : QString();
    const QVariantMap daily{{u"progress"_s, m.progress}, {u"target"_s, m.target}};
    if (m.code == kDailyMutual) {
        // A partner name made only of whitespace counts as no name, so the unnamed title is used
        // and no name argument is set.
        const QString name = partnerName.trimmed();
        t.titleKey =
            (name.isEmpty() ? u"missions.dailyMutualTitle"_s : u"missions.dailyMutualTitleNamed"_s) + done;
        if (!name.isEmpty())
            t.titleArgs = {{u"name"_s, name}};
        t.subtitleKey = u"missions.subDaily"_s;
        t.subtitleArgs = daily;
        t.chatAction = true;
        t.icon = u"message-circle"_s;
    } else if (m.code == kPairSuccess) {
        t.titleKey = u"missions.pairSuccessTitle"_s + done;
        t.subtitleKey = u"missions.subPairActive"_s;
        t.chatAction = true;
        t.icon = u"users"_s;
    } else if (m.code == kFirstReminder) {
        t.titleKey = u"missions.firstReminderTitle"_s + done;
        t.subtitleKey = u"missions.subFirstReminder"_s;
        t.chatAction = true;
        t.draftKey = u"missions.prefillFirstReminder"_s;
        t.icon = u"bell"_s;
    } else if (m.code == kFirstNotebook) {
        t.titleKey = u"missions.firstNotebookTitle"_s + done;
        t.subtitleKey = u"missions.subFirstNotebook"_s;
        t.chatAction = true;
        t.draftKey = u"missions.prefillFirstNotebook"_s;
        t.icon = u"notebook"_s;
    } else {
        t.serverTitle = m.title;
        const bool once = m.periodKey == u"ONCE"_s;
        t.subtitleKey = once ? u"missions.subOnce"_s : u"missions.subDaily"_s;
        if (!once)
            t.subtitleArgs = daily;
        t.icon = once ? u"users"_s : u"message-circle"_s;
    }
    return t;
}

// A draft is replaced only when it is empty or equals one of the mission prefills, so text the
// user typed is kept.
bool mayReplaceDraft(const QString& currentDraft, const QStringList& missionDrafts) {
    return currentDraft.isEmpty() || missionDrafts.contains(currentDraft);
}

QList<core::RechargeTier> sortedTiers(QList<core::RechargeTier> tiers) {
    // A stable sort keeps the server's order among tiers with equal `sort`.
    std::stable_sort(
        tiers.begin(), tiers.end(),
        [](const core::RechargeTier& a, const core::RechargeTier& b) { return a.sort < b.sort; });
    return tiers;
}

qint64 tierGrantTotal(const core::RechargeTier& t) {
    return t.shells + t.bonusShells;
}

int tierBonusPercent(const core::RechargeTier& t) {
    if (t.bonusShells <= 0 || t.shells <= 0)
        return 0;
    // Whole-number rounding to the nearest multiple of 5: percent*10 / 5 steps, halves away from zero.
    const qint64 tenths = (t.bonusShells * 1000) / t.shells; // percent in tenths, truncated
    // For example, 600 shells with 66 bonus give 110 tenths, then (110+25)/50 = 2 steps, which is
    // 10 %. With 75 bonus: 125 tenths gives 3 steps, which is 15 %.
    const qint64 steps = (tenths + 25) / 50;                 // 5 % = 50 tenths
    return int(steps * 5);
}

// The order of preference is the wanted code if it is present, then the first first-charge pack in
// sort order, then the tier with the lowest `sort`. An empty list gives an empty code.
QString defaultTierCode(const QList<core::RechargeTier>& tiers, const QString& wanted) {
    if (tiers.isEmpty())
        return {};
    const QList<core::RechargeTier> sorted = sortedTiers(tiers);
    for (const core::RechargeTier& t : sorted)
        if (!wanted.isEmpty() && t.productCode == wanted)
            return t.productCode;
    for (const core::RechargeTier& t : sorted)
        if (t.firstChargePack)
            return t.productCode;
    return sorted.first().productCode;
}

// Picks the smallest total grant that covers the shortfall. When no tier covers it, the largest
// grant is returned. A shortfall of zero or less yields the smallest tier. Ties keep the input
// order.
std::optional<core::RechargeTier> recommendTier(const QList<core::RechargeTier>& tiers, qint64 shortfall) {
    if (tiers.isEmpty())
        return std::nullopt;
    QList<core::RechargeTier> byGrant = tiers;
    std::stable_sort(byGrant.begin(), byGrant.end(),
                     [](const core::RechargeTier& a, const core::RechargeTier& b) {
                         return tierGrantTotal(a) < tierGrantTotal(b);
                     });
    for (const core::RechargeTier& t : byGrant)
        if (tierGrantTotal(t) >= shortfall)
            return t;
    return byGrant.last();
}

// For example, 500 gives "5", 1205 gives "12.05", and -250 gives "-2.50". Whole yuan drop the
// decimals.
QString formatYuan(qint64 fen) {
    const QString sign = fen < 0 ? u"-"_s : QString();
    const qint64 abs = fen < 0 ? -fen : fen;
    if (abs % 100 == 0)
        return sign + QString::number(abs / 100);
    return sign + u"%1.%2"_s.arg(abs / 100).arg(abs % 100, 2, 10, QLatin1Char('0'));
}

// Checks run in order. A server error code wins, so 43003 becomes "recharge_api_43003". A message
// already in "recharge_" form passes through unchanged. After that come cancellation, then network
// trouble by kind or text, and finally the generic word.
QString classifyRechargeError(const core::Error& error) {
    if (error.code)
        return u"recharge_api_%1"_s.arg(*error.code);
    const QString message = error.message;
    if (message.startsWith(u"recharge_"_s))
        return message;
    if (message.contains(u"cancel"_s, Qt::CaseInsensitive))
        return u"recharge_cancelled"_s;
    if (error.kind == core::ErrorKind::Network || message.contains(u"network"_s, Qt::CaseInsensitive))
        return u"recharge_network_error"_s;
    return u"recharge_failed"_s;
}

QString rechargeErrorKey(const QString& word) {
    static const QList<QPair<QString, QString>> keys{
        {u"recharge_processing"_s, u"recharge.processingNotice"_s},
        {u"recharge_in_progress"_s, u"recharge.errorInProgress"_s},
        {u"recharge_pending_unverified"_s, u"recharge.errorPendingUnverified"_s},
        {u"recharge_api_43001"_s, u"recharge.disabledNotice"_s},
        {u"recharge_api_43002"_s, u"recharge.errorProductNotFound"_s},
        {u"recharge_api_43003"_s, u"recharge.errorDailyLimit"_s},
        {u"recharge_api_43004"_s, u"recharge.errorChannelUnavailable"_s},
        {u"recharge_api_43011"_s, u"recharge.errorFirstChargeUsed"_s},
    };
    // A cancellation maps to an empty key, so no notice is shown. Any word that is not listed
    // falls through to the generic failure toast.
    if (word == u"recharge_cancelled"_s)
        return {};
    for (const auto& [w, key] : keys)
        if (w == word)
            return key;
    return u"recharge.failedToast"_s;
}

QString wireChannel(const QString& channel) {
    // Only "wechat_pay" maps to "wechat". Every other value, an empty one included, is sent as
    // "alipay".
    return channel == u"wechat_pay"_s ? u"wechat"_s : u"alipay"_s;
}

bool isOpenablePaymentUrl(const QUrl& url, const QUrl& serviceBase) {
    // Links that are invalid, have no host, or carry user info are always refused. After that, any
    // https link is accepted.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == u"https"_s)
        return true;
    return url.scheme() == u"http"_s && serviceBase.scheme() == u"http"_s &&
           isLoopbackHost(serviceBase.host()) && url.host() == serviceBase.host() &&
           url.port(80) == serviceBase.port(80);
}

LedgerLabel ledgerLabel(const core::WalletTransaction& t) {
    const QString ref = t.refType.value_or(QString());
    const QString mission = t.missionCode.value_or(QString());
    // Mission progress for PAIR_SUCCESS reads as a pair entry. Other missions share one entry key
    // with the mission's title key. That title is empty for a mission code not listed here.
    if (ref == u"MISSION_PROGRESS"_s) {
        if (mission == kPairSuccess)
            return {u"wallet.entryPair"_s, {}, u"users"_s};
        QString title;
        if (mission == kDailyMutual)
            title = u"missions.dailyMutualTitle"_s;
        else if (mission == kFirstReminder)
            title = u"missions.firstReminderTitle"_s;
        else if (mission == kFirstNotebook)
            title = u"missions.firstNotebookTitle"_s;
        return {u"wallet.entryMission"_s, title, u"check"_s};
    }
    // In this table the key field holds the ref type to match, along with the icon and neutral
    // flag. The translation key comes from `keys` below.
    static const QList<LedgerLabel> byRef{
        {u"PAIR_BACKFILL"_s, {}, u"users"_s},           {u"GIFT_REQUEST"_s, {}, u"shell"_s},
        {u"HOME_FURNITURE_REQUEST"_s, {}, u"home"_s},   {u"TRANSFER_REQUEST"_s, {}, u"send"_s},
        {u"ADMIN_GRANT"_s, {}, u"mail-card"_s},         {u"RECHARGE_ORDER"_s, {}, u"shell"_s},
        {u"RECHARGE_REFUND"_s, {}, u"rotate"_s, true},  {u"DEBT_OFFSET"_s, {}, u"rotate"_s, true},
        {u"METAPHYSICS_REQUEST"_s, {}, u"moon-star"_s},
    };
    static const QHash<QString, QString> keys{
        {u"PAIR_BACKFILL"_s, u"wallet.entryPair"_s},
        {u"GIFT_REQUEST"_s, u"wallet.entryFeed"_s},
        {u"HOME_FURNITURE_REQUEST"_s, u"wallet.entryFurniture"_s},
        {u"TRANSFER_REQUEST"_s, u"wallet.entryTransfer"_s},
        {u"ADMIN_GRANT"_s, u"wallet.entryGrant"_s},
        {u"RECHARGE_ORDER"_s, u"wallet.entryRecharge"_s},
        {u"RECHARGE_REFUND"_s, u"wallet.entryRechargeRefund"_s},
        {u"DEBT_OFFSET"_s, u"wallet.entryRechargeRefund"_s},
        {u"METAPHYSICS_REQUEST"_s, u"wallet.entryDivination"_s},
    };
    for (const LedgerLabel& l : byRef)
        if (l.key == ref)
            return {keys.value(ref), {}, l.icon, l.neutral};
    // Any ref type in neither table, an absent one included, gets the generic entry with the shell
    // icon.
    return {u"wallet.entryOther"_s, {}, u"shell"_s};
}

} // namespace kiwa::economy
