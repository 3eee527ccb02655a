// The shells screens drawn offscreen over a real kiwa-service and driven as a person does: the
// Missions tab with the demo islands (banner, open and done missions, Chat keeping the user's own
// draft) and without any; the shell ledger with a refund debt; buying through the agreement, the
// channel sheet and the WeChat Pay QR sheet (the code read back from the window), paid at the moment
// the sheet is closed; the purchase history; and the insufficient-shells sheet leading to buying.
// Screenshots land in <build>/screenshots/economy-*.png.

#include "economy/economy_module.h"
#include "economy/insufficient_sheet.h"
#include "economy/missions_screen_model.h"
#include "economy/purchase_service.h"
#include "economy/wallet_store.h"
#include "screen_world.h"
#include "social/qr_picture.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::testing::ScreenWorld;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

// QML screens loaded from the Qt resource system by the tests below.
const QString MISSIONS = u"qrc:/qt/qml/Kiwa/Economy/MissionsScreen.qml"_s;
const QString LEDGER = u"qrc:/qt/qml/Kiwa/Economy/ShellLedgerScreen.qml"_s;
const QString RECHARGE = u"qrc:/qt/qml/Kiwa/Economy/RechargeScreen.qml"_s;
const QString RECORDS = u"qrc:/qt/qml/Kiwa/Economy/RechargeRecordsScreen.qml"_s;

// Each test gets its own service. open() signs a phone's user into a fresh ScreenWorld, and
// TearDown clears it only if a test opened one.
class EconomyScreenTest : public ::testing::Test {
protected:
    // Call before any other helper: every one of them dereferences world.
    void open(const QString& phone) {
        world = std::make_unique<ScreenWorld>(service, phone);
        ASSERT_TRUE(world->ok()) << world->error.toStdString();
    }
    void TearDown() override {
        if (world)
            world->clear();
    }
    // A missing item counts as hidden, so spinUntil on shown() can wait for items that are not yet
    // created.
    bool shown(const QString& name) {
        QQuickItem* item = world->item(name);
        return item && item->isVisible();
    }
    // Reads the item's text property, or an empty string when no such item exists.
    QString text(const QString& name) {
        QQuickItem* item = world->item(name);
        return item ? item->property("text").toString() : QString();
    }
    // Searches below a named parent, for children whose names repeat across the tree.
    QQuickItem* within(const QString& parent, const QString& name) {
        return kiwa::testing::findItem(world->item(parent), name);
    }
    // Waits for the item to become visible before clicking, and gives false if it never appears or
    // the click fails.
    bool clickItem(const QString& name) {
        return spinUntil([&] { return shown(name); }) && world->click(world->item(name));
    }
    economy::EconomyModule& economy() { return *world->client.economy; }
    QString route() { return world->router().currentPathname(); }

    ServiceFixture service;
    std::unique_ptr<ScreenWorld> world;
};

} // namespace

TEST_F(EconomyScreenTest, TheMissionsTabShowsEachIslandsBannerAndListsAndChatKeepsTheUsersDraft) {
    open(u"13800138000"_s); // Mika: the demo islands, the first with today's mission done
    ASSERT_TRUE(world->show(MISSIONS));
    // Wallet and missions arrive asynchronously, so this waits for both the pages and the done
    // DAILY_MUTUAL row.
    ASSERT_TRUE(spinUntil([&] { return shown(u"missionPages"_s) && shown(u"doneMission_DAILY_MUTUAL"_s); }));
    EXPECT_TRUE(shown(u"addIslandTile"_s));
    // The label mirrors the wallet store; "—" is the store's text before any balance is known, so
    // a real balance must have loaded.
    EXPECT_EQ(text(u"balanceText"_s), economy().wallet().balanceText());
    EXPECT_NE(text(u"balanceText"_s), u"—"_s);
    // The done wording carries the mission's reward, here +10.
    EXPECT_EQ(kiwa::testing::findItem(world->item(u"doneMission_DAILY_MUTUAL"_s), u"doneText"_s)
                  ->property("text")
                  .toString(),
              u"+10 received"_s);
    ASSERT_TRUE(shown(u"openMission_FIRST_NOTEBOOK"_s));
    // Each tile shows its island's face: the partner's avatar as the conversation list draws it.
    const QVariantMap firstIsland = economy().missions().islands().first().toMap();
    // Tiles are named missionTile_ followed by the island's space number.
    QQuickItem* firstTile = world->item(u"missionTile_"_s + firstIsland.value(u"spaceNo"_s).toString());
    ASSERT_NE(firstTile, nullptr);
    QQuickItem* face = kiwa::testing::findItem(firstTile, u"missionTileAvatar"_s);
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(firstIsland.value(u"partnerAvatar"_s).toString().isEmpty());
    EXPECT_EQ(face->property("value").toString(), firstIsland.value(u"partnerAvatar"_s).toString());
    EXPECT_TRUE(world->screenshots(u"economy-missions"_s));

    // The user's own words stay in the composer; the chat opens all the same.
    const QVariantMap island = economy().missions().islands().first().toMap();
    const QString group = island.value(u"conversationId"_s).toString();
    // A non-prefill draft: Chat must still open the group chat but leave "buy milk" untouched.
    world->drafts().setDraft(group, u"buy milk"_s);
    ASSERT_TRUE(clickItem(u"missionChat_FIRST_NOTEBOOK"_s));
    ASSERT_TRUE(spinUntil([&] { return route() == u"/chat/group/"_s + group; })) << route().toStdString();
    EXPECT_EQ(world->drafts().getChatDraft(group), u"buy milk"_s);
    world->drafts().clearDraft(group);
    // With the draft cleared, the same button fills in the notebook prefill.
    ASSERT_TRUE(clickItem(u"missionChat_FIRST_NOTEBOOK"_s));
    EXPECT_TRUE(world->drafts().getChatDraft(group).startsWith(u"Start a new note for:"_s))
        << world->drafts().getChatDraft(group).toStdString();

    // The second island: the first reminder was earned on the first one.
    ASSERT_TRUE(economy().missions().islands().size() > 1);
    QQuickItem* tiles = world->item(u"missionTiles"_s);
    const QString second = economy().missions().islands().at(1).toMap().value(u"spaceNo"_s).toString();
    // Selecting the second island by its tile; the model's selectedIndex confirms the switch.
    ASSERT_TRUE(world->click(kiwa::testing::findItem(tiles, u"missionTile_"_s + second)));
    ASSERT_TRUE(spinUntil([&] { return economy().missions().selectedIndex() == 1; }));
    bool claimedElsewhere = false;
    // Rows with this name can appear on several pages, so every match is scanned and one reading
    // "Claimed on another island" is enough.
    for (QQuickItem* row :
         kiwa::testing::findItems(world->view.rootObject(), u"doneMission_FIRST_REMINDER"_s))
        claimedElsewhere =
            claimedElsewhere || kiwa::testing::findItem(row, u"doneText"_s)->property("text").toString() ==
                                    u"Claimed on another island"_s;
    EXPECT_TRUE(claimedElsewhere);
    // Switching islands must have recorded a mission_island_switch event.
    EXPECT_FALSE(world->named(QLatin1String("mission_island_switch")).isEmpty());
}

TEST_F(EconomyScreenTest, WithoutAnIslandTheMissionsTabShowsWhatUnlocksAndLeadsToAddingAFriend) {
    // A user with no island, so the empty state is drawn.
    open(u"13900000801"_s);
    ASSERT_TRUE(world->show(MISSIONS));
    ASSERT_TRUE(spinUntil([&] { return shown(u"missionsEmpty"_s); }));
    EXPECT_TRUE(shown(u"unlockStep0"_s));
    EXPECT_TRUE(shown(u"unlockStep3"_s));
    EXPECT_FALSE(shown(u"missionPages"_s));
    // The empty state records exactly one friend_guide_show, tagged with source missions_empty.
    const auto guideShown = world->named(QLatin1String("friend_guide_show"));
    ASSERT_EQ(guideShown.size(), 1);
    EXPECT_EQ(guideShown.first().props.value(u"source"_s).toString(), u"missions_empty"_s);
    EXPECT_TRUE(world->screenshots(u"economy-missions-empty"_s));
    ASSERT_TRUE(clickItem(u"missionsAddFriend"_s));
    ASSERT_TRUE(spinUntil([&] { return route() == u"/add-friends"_s; })) << route().toStdString();
}

TEST_F(EconomyScreenTest, TheLedgerShowsTheBalanceTheDebtBannerAndEveryMovement) {
    open(u"13800138000"_s);
    // A test-only endpoint sets a debt of 500. The store shows balance minus debt, so the test
    // expects the ledger balance to go negative alongside the debt banner.
    ASSERT_TRUE(service.call("POST", u"/__test/wallet-debt"_s, {{u"userNo"_s, world->user}, {u"debt"_s, 500}})
                    .status == 200);
    ASSERT_TRUE(world->show(LEDGER));
    ASSERT_TRUE(spinUntil([&] {
        return shown(u"ledgerList"_s) && shown(u"debtBanner"_s) && text(u"ledgerBalance"_s).startsWith(u'-');
    }));
    QStringList labels;
    // Collects every row's label text, so the failure message can list them all.
    for (QQuickItem* label : kiwa::testing::findItems(world->view.rootObject(), u"ledgerLabel"_s))
        labels.append(label->property("text").toString());
    EXPECT_TRUE(labels.contains(u"Official gift"_s)) << labels.join(u" | "_s).toStdString();
    EXPECT_TRUE(labels.contains(u"Both-aboard bonus"_s)) << labels.join(u" | "_s).toStdString();
    EXPECT_TRUE(world->screenshots(u"economy-ledger"_s));
    // The ledger's buy button leads to the recharge route.
    ASSERT_TRUE(clickItem(u"buyButton"_s));
    ASSERT_TRUE(spinUntil([&] { return route() == u"/wallet/recharge"_s; })) << route().toStdString();
}

TEST_F(EconomyScreenTest, BuyingThroughTheQrSheetPaidAsItClosesShowsTheShellsAndTheHistory) {
    open(u"13900000802"_s);
    ASSERT_TRUE(world->show(RECHARGE));
    ASSERT_TRUE(spinUntil([&] { return shown(u"tier_shells_starter"_s); }));
    // The starter price shows with the yuan sign and no decimals.
    EXPECT_EQ(within(u"tier_shells_starter"_s, u"tierPrice"_s)->property("text").toString(), u"¥6"_s);
    ASSERT_TRUE(clickItem(u"tier_shells_300"_s));
    ASSERT_TRUE(spinUntil([&] {
        return world->item(u"rechargeScreen"_s)->property("selected").toString() == u"shells_300"_s;
    })) << world->item(u"rechargeScreen"_s)->property("selected").toString().toStdString();
    // Pay first opens the agreement, then the channel sheet. Each wait lets a sheet finish sliding
    // in so the click lands where the button settles.
    ASSERT_TRUE(clickItem(u"payButton"_s));
    QTest::qWait(300); // each sheet slides in before a person presses in it
    ASSERT_TRUE(clickItem(u"agreementAccept"_s)) << "the agreement comes first";
    QTest::qWait(300);
    ASSERT_TRUE(clickItem(u"channelPay"_s));
    // Waits for both the QR and the desktop payment data. On failure it prints the purchase error,
    // the toast and the channel.
    ASSERT_TRUE(spinUntil([&] {
        return shown(u"paymentQr"_s) && !economy().purchase().desktopPay().isEmpty();
    })) << economy().purchase().purchaseError().toStdString()
        << " / " << world->toast.message().toStdString() << " / "
        << economy().purchase().desktopPay().value(u"channel"_s).toString().toStdString();
    QTest::qWait(300); // the sheet's slide-in
    const QString orderNo = economy().purchase().desktopPay().value(u"orderNo"_s).toString();
    // The QR is read back from a grab of the window: exactly one code, pointing at the service's
    // /pay/ address for this order.
    const QStringList codes = social::decodeQrCodes(world->view.grabWindow());
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes.first(), service.baseUrl() + u"/pay/"_s + orderNo);
    EXPECT_TRUE(world->screenshots(u"economy-recharge-qr"_s));

    // The order is settled as paid before the sheet closes, so closing it finds the payment and
    // reports +330 shells.
    ASSERT_EQ(
        service
            .call("POST", u"/__test/recharge-settle"_s, {{u"orderNo"_s, orderNo}, {u"outcome"_s, u"PAY"_s}})
            .status,
        200);
    ASSERT_TRUE(world->click(within(u"qrSheet"_s, u"sheetClose"_s)));
    ASSERT_TRUE(spinUntil([&] { return world->toast.message() == u"Purchase complete, +330 shells"_s; }))
        << world->toast.message().toStdString();
    ASSERT_TRUE(spinUntil([&] { return text(u"rechargeBalance"_s) == u"330"_s; }));

    ASSERT_TRUE(world->show(RECORDS));
    // History rows are named by order number; this one must read Credited.
    ASSERT_TRUE(spinUntil([&] { return shown(u"recordRow_"_s + orderNo); }));
    EXPECT_EQ(within(u"recordRow_"_s + orderNo, u"recordStatus"_s)->property("text").toString(),
              u"Credited"_s);
    EXPECT_TRUE(world->screenshots(u"economy-recharge-records"_s));
}

TEST_F(EconomyScreenTest, TheInsufficientShellsSheetClosesThenLeadsToBuying) {
    open(u"13900000803"_s);
    // The sheet is not a route screen, so a throwaway QML file hosts it over the themed app
    // background.
    QTemporaryFile host(QDir::tempPath() + u"/insufficient-XXXXXX.qml"_s);
    ASSERT_TRUE(host.open());
    host.write("import QtQuick\nimport Kiwa.Components\nimport Kiwa.Economy\n"
               "Rectangle { color: Theme.bgApp\n RechargeInsufficientSheet {} }\n");
    host.close();
    ASSERT_TRUE(world->show(QUrl::fromLocalFile(host.fileName()).toString()));
    bool navigatedAfterClose = false;
    // Asks for a sheet about 30 missing shells for furniture, with a callback that records that it
    // ran.
    economy().insufficientSheet().show(30, u"furniture"_s, true, {}, [&] { navigatedAfterClose = true; });
    ASSERT_TRUE(spinUntil([&] { return shown(u"insufficientRecharge"_s); }));
    QTest::qWait(300);
    EXPECT_EQ(text(u"insufficientSubtitle"_s), u"This furniture needs <b>30</b> more shells"_s);
    EXPECT_TRUE(world->screenshots(u"economy-insufficient"_s));
    // Clicking recharge hides the sheet at once, then navigates with source insufficient_furniture
    // after running the callback.
    ASSERT_TRUE(world->click(world->item(u"insufficientRecharge"_s)));
    EXPECT_FALSE(economy().insufficientSheet().visible());
    ASSERT_TRUE(spinUntil([&] { return route() == u"/wallet/recharge"_s; })) << route().toStdString();
    EXPECT_TRUE(navigatedAfterClose);
    EXPECT_EQ(world->router().top()->params.value(u"source"_s).toString(), u"insufficient_furniture"_s);
}
