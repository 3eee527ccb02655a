// The rules of shells that need no network: mission classification and wording, the catalogue's
// arithmetic, purchase error words, which payment addresses may be opened, and ledger labels.

#include "economy/economy_rules.h"

#include <gtest/gtest.h>

using namespace kiwa;
using namespace kiwa::economy;
using namespace Qt::StringLiterals;

namespace {

// Builds a mission on space "s1" with target 1. Progress is 1 only when status is COMPLETED, and
// reward and period default to 10 and ONCE, so each case passes only what it varies.
core::MissionItem mission(const QString& code, const QString& status, std::optional<QString> rewardStatus,
                          qint64 reward = 10, const QString& period = u"ONCE"_s) {
    core::MissionItem m;
    m.spaceNo = u"s1"_s;
    m.code = code;
    m.title = u"Server title"_s;
    m.target = 1;
    m.progress = status == u"COMPLETED"_s ? 1 : 0;
    m.reward = reward;
    m.status = status;
    m.periodKey = period;
    m.rewardStatus = std::move(rewardStatus);
    return m;
}

// Builds a recharge tier from its code, base shells, bonus shells, price in fen and sort order;
// first marks the first-charge pack.
core::RechargeTier tier(const QString& code, qint64 shells, qint64 bonus, qint64 fen, qint64 sort,
                        bool first = false) {
    core::RechargeTier t;
    t.productCode = code;
    t.shells = shells;
    t.bonusShells = bonus;
    t.amountFen = fen;
    t.sort = sort;
    t.firstChargePack = first;
    return t;
}

// A present rewardStatus decides the outcome before status does. "Granted elsewhere" with
// IN_PROGRESS is neither available nor open but claimed elsewhere. Only with no reward status does
// status decide: IN_PROGRESS is open and available, COMPLETED is neither.
TEST(MissionRules, ClassificationFollowsRewardStatusBeforeStatus) {
    struct Case {
        const char* name;
        core::MissionItem m;
        bool available, claimedElsewhere, open;
    };
    const Case cases[] = {
        {"completed, reward still available", mission(u"DAILY_MUTUAL"_s, u"COMPLETED"_s, u"AVAILABLE"_s),
         true, false, false},
        {"granted elsewhere, not completed",
         mission(u"FIRST_REMINDER"_s, u"IN_PROGRESS"_s, u"GRANTED_ELSEWHERE"_s), false, true, false},
        {"unavailable elsewhere", mission(u"FIRST_NOTEBOOK"_s, u"IN_PROGRESS"_s, u"UNAVAILABLE_ELSEWHERE"_s),
         false, true, false},
        {"no reward status, open", mission(u"PAIR_SUCCESS"_s, u"IN_PROGRESS"_s, std::nullopt), true, false,
         true},
        {"no reward status, completed", mission(u"PAIR_SUCCESS"_s, u"COMPLETED"_s, std::nullopt), false,
         false, false},
        {"granted here", mission(u"PAIR_SUCCESS"_s, u"COMPLETED"_s, u"GRANTED"_s), false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isMissionAvailable(c.m), c.available) << c.name;
        EXPECT_EQ(isClaimedElsewhere(c.m), c.claimedElsewhere) << c.name;
        EXPECT_EQ(isMissionOpen(c.m), c.open) << c.name;
        // Done is checked as the exact complement of open in every case.
        EXPECT_EQ(isMissionDone(c.m), !c.open) << c.name;
    }
    // The island holds cases 0, 1, 3 and 4. Only case 0 (AVAILABLE) and case 3 (open, no reward
    // status) are available, so the count is 2 and the sum of their rewards is 10 + 10 = 20.
    core::IslandMissions island{u"s1"_s, 0, 0, {cases[0].m, cases[1].m, cases[3].m, cases[4].m}};
    EXPECT_EQ(availableCount(island), 2);
    EXPECT_EQ(upForGrabs(island), 20);
}

TEST(MissionRules, TextsByCodeWithTheDoneWordingOnlyForCompletedMissions) {
    // The name is passed with surrounding spaces and must come back trimmed, and a dated period
    // key must give the daily subtitle.
    const MissionText named = missionText(
        mission(u"DAILY_MUTUAL"_s, u"IN_PROGRESS"_s, u"AVAILABLE"_s, 10, u"2026-01-01"_s), u" Juno "_s);
    EXPECT_EQ(named.titleKey, u"missions.dailyMutualTitleNamed"_s);
    EXPECT_EQ(named.titleArgs.value(u"name"_s).toString(), u"Juno"_s);
    EXPECT_EQ(named.subtitleKey, u"missions.subDaily"_s);
    EXPECT_EQ(named.icon, u"message-circle"_s);
    // The same code once COMPLETED switches to the Done title key, even with a GRANTED reward.
    EXPECT_EQ(missionText(mission(u"DAILY_MUTUAL"_s, u"COMPLETED"_s, u"GRANTED"_s), QString()).titleKey,
              u"missions.dailyMutualTitleDone"_s);
    // Claimed elsewhere keeps the open wording.
    const MissionText elsewhere =
        missionText(mission(u"FIRST_REMINDER"_s, u"IN_PROGRESS"_s, u"GRANTED_ELSEWHERE"_s), {});
    EXPECT_EQ(elsewhere.titleKey, u"missions.firstReminderTitle"_s);
    EXPECT_EQ(elsewhere.draftKey, u"missions.prefillFirstReminder"_s);
    EXPECT_EQ(elsewhere.icon, u"bell"_s);
    // An unknown code has no title key, so the server's own title is carried for display. Its ONCE
    // period still gives the subOnce subtitle, and there is no chat action.
    const MissionText unknown = missionText(mission(u"NEW_THING"_s, u"IN_PROGRESS"_s, std::nullopt), {});
    EXPECT_TRUE(unknown.titleKey.isEmpty());
    EXPECT_EQ(unknown.serverTitle, u"Server title"_s);
    EXPECT_EQ(unknown.subtitleKey, u"missions.subOnce"_s);
    EXPECT_FALSE(unknown.chatAction);
}

// An empty draft, or one exactly equal to a known prefill, may be replaced. Any other text is
// kept, including a prefill the user went on typing after ("Remind me to call mum").
TEST(MissionRules, TheChatButtonNeverOverwritesTheUsersOwnDraft) {
    const QStringList drafts{u"Remind me to "_s, u"Start a new note for: "_s};
    EXPECT_TRUE(mayReplaceDraft(QString(), drafts));
    EXPECT_TRUE(mayReplaceDraft(u"Start a new note for: "_s, drafts));
    EXPECT_FALSE(mayReplaceDraft(u"buy milk"_s, drafts));
    EXPECT_FALSE(mayReplaceDraft(u"Remind me to call mum"_s, drafts));
}

TEST(CatalogueRules, BonusPercentRoundsToFivesWithoutFloatingPoint) {
    struct Case {
        qint64 shells, bonus;
        int percent;
    };
    // Bonus over shells rounded to the nearest five: 60/600 is 10%, and 70/600 (about 11.7%) gives
    // 10. 75/600 (12.5%) rounds half up to 15, 80/600 (about 13.3%) gives 15, and 200/1280
    // (15.625%) gives 15. Zero shells gives 0 rather than dividing.
    for (const Case& c : {Case{600, 60, 10}, Case{600, 70, 10}, Case{600, 75, 15}, Case{600, 80, 15},
                          Case{600, 0, 0}, Case{0, 50, 0}, Case{300, 30, 10}, Case{1280, 200, 15}})
        EXPECT_EQ(tierBonusPercent(tier(u"t"_s, c.shells, c.bonus, 100, 1)), c.percent)
            << c.shells << "/" << c.bonus;
}

TEST(CatalogueRules, PricesDefaultAndRecommendedTiers) {
    // Whole yuan drop the decimals (600 fen gives "6"); otherwise two decimals are kept (650 gives
    // "6.50", 5 gives "0.05").
    EXPECT_EQ(formatYuan(600), u"6"_s);
    EXPECT_EQ(formatYuan(650), u"6.50"_s);
    EXPECT_EQ(formatYuan(5), u"0.05"_s);
    EXPECT_EQ(formatYuan(12800), u"128"_s);

    // The tiers are listed out of order; sortedTiers orders them by sort, so starter (sort 1)
    // comes first.
    const QList<core::RechargeTier> tiers{tier(u"big"_s, 680, 80, 6800, 3), tier(u"mid"_s, 300, 30, 3000, 2),
                                          tier(u"starter"_s, 60, 60, 600, 1, true)};
    EXPECT_EQ(sortedTiers(tiers).first().productCode, u"starter"_s);
    // With no preference, the first sorted tier is the default. A preferred code is kept only if
    // it exists, so "gone" falls back to starter, and an empty list gives an empty code.
    EXPECT_EQ(defaultTierCode(tiers), u"starter"_s);
    EXPECT_EQ(defaultTierCode(tiers, u"mid"_s), u"mid"_s);
    EXPECT_EQ(defaultTierCode(tiers, u"gone"_s), u"starter"_s);
    EXPECT_EQ(defaultTierCode({}), QString());
    // Shells plus bonus give mid 300 + 30 = 330 and big 680 + 80 = 760. A shortfall of 330 is met
    // exactly by mid, while 331 needs big. A shortfall no tier covers still gets the largest tier.
    EXPECT_EQ(recommendTier(tiers, 330)->productCode, u"mid"_s) << "a shortfall equal to a grant total";
    EXPECT_EQ(recommendTier(tiers, 331)->productCode, u"big"_s);
    EXPECT_EQ(recommendTier(tiers, 99999)->productCode, u"big"_s);
}

TEST(PurchaseRules, ErrorWordsAndTheirTexts) {
    // API errors keep their numeric code in the word. Network errors become network_error. A
    // malformed error reading "user cancelled" becomes cancelled, and any other malformed error
    // becomes failed.
    EXPECT_EQ(classifyRechargeError(core::Error::apiResponse(43011, u"used"_s, {})), u"recharge_api_43011"_s);
    EXPECT_EQ(classifyRechargeError(core::Error::network(u"timeout"_s)), u"recharge_network_error"_s);
    EXPECT_EQ(classifyRechargeError(core::Error::malformed(u"user cancelled"_s)), u"recharge_cancelled"_s);
    EXPECT_EQ(classifyRechargeError(core::Error::malformed(u"bad body"_s)), u"recharge_failed"_s);
    // A cancel shows no text, so its key is empty. Unlisted API codes such as 43006 and network
    // errors fall back to the generic failed toast.
    const QList<QPair<QString, QString>> keys{
        {u"recharge_cancelled"_s, QString()},
        {u"recharge_processing"_s, u"recharge.processingNotice"_s},
        {u"recharge_api_43003"_s, u"recharge.errorDailyLimit"_s},
        {u"recharge_api_43011"_s, u"recharge.errorFirstChargeUsed"_s},
        {u"recharge_api_43006"_s, u"recharge.failedToast"_s},
        {u"recharge_network_error"_s, u"recharge.failedToast"_s},
    };
    for (const auto& [word, key] : keys)
        EXPECT_EQ(rechargeErrorKey(word), key) << word.toStdString();
    // Only wechat_pay maps to wechat; any other channel name goes out as alipay.
    EXPECT_EQ(wireChannel(u"wechat_pay"_s), u"wechat"_s);
    EXPECT_EQ(wireChannel(u"anything"_s), u"alipay"_s);
}

TEST(PurchaseRules, OnlyHttpsOrTheLocalStandInMayBeOpened) {
    const QUrl local(u"http://127.0.0.1:8787"_s);
    const QUrl remote(u"https://api.kiwa.example"_s);
    struct Case {
        const char* url;
        QUrl base;
        bool openable;
    };
    const Case cases[] = {
        {"https://pay.example.com/checkout?o=1", remote, true},
        {"https://pay.example.com/checkout", local, true},
        {"http://127.0.0.1:8787/pay/R1", local, true},
        {"http://127.0.0.1:9999/pay/R1", local, false},
        {"http://127.0.0.1:8787/pay/R1", remote, false},
        {"http://pay.example.com/checkout", remote, false},
        {"http://10.0.0.5:8787/pay/R1", QUrl(u"http://10.0.0.5:8787"_s), false},
        {"javascript:alert(1)", local, false},
        {"file:///etc/passwd", local, false},
        {"kiwa://wallet", local, false},
        {"https://user:pw@pay.example.com/", remote, false},
        {"", remote, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isOpenablePaymentUrl(QUrl(QString::fromLatin1(c.url)), c.base), c.openable) << c.url;
}

TEST(LedgerRules, RowsAreNamedByKindAndMission) {
    // Builds a transaction with only a ref type and an optional mission code and returns its
    // label.
    auto row = [](const char* ref, const char* missionCode = nullptr) {
        core::WalletTransaction t;
        t.refType = QString::fromLatin1(ref);
        if (missionCode)
            t.missionCode = QString::fromLatin1(missionCode);
        return ledgerLabel(t);
    };
    // PAIR_SUCCESS has its own entry key; other known mission codes expose their mission title
    // key, and unknown codes leave it empty.
    EXPECT_EQ(row("MISSION_PROGRESS", "PAIR_SUCCESS").key, u"wallet.entryPair"_s);
    EXPECT_EQ(row("MISSION_PROGRESS", "FIRST_NOTEBOOK").missionTitleKey, u"missions.firstNotebookTitle"_s);
    EXPECT_EQ(row("MISSION_PROGRESS", "SOMETHING_NEW").missionTitleKey, QString());
    EXPECT_EQ(row("RECHARGE_ORDER").key, u"wallet.entryRecharge"_s);
    // A debt offset is drawn as neutral and labelled as a recharge refund; an unknown ref type
    // falls to the generic entry.
    EXPECT_TRUE(row("DEBT_OFFSET").neutral);
    EXPECT_EQ(row("DEBT_OFFSET").key, u"wallet.entryRechargeRefund"_s);
    EXPECT_EQ(row("WHATEVER").key, u"wallet.entryOther"_s);
    EXPECT_EQ(row("ADMIN_GRANT").icon, u"mail-card"_s);
}

} // namespace
