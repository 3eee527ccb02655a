// Shells against a real kiwa-service, with the client built as the application builds it: the
// spendable balance and its throttled, forced and reset refreshes; missions paid by real chat
// messages; and buying, where payment happens on the service's stand-in (the test hook) while the
// client polls in virtual time, including a payment that lands as the QR sheet closes.

#include "client_world.h"
#include "clock.h"
#include "economy/economy_module.h"
#include "economy/purchase_service.h"
#include "economy/recharge_store.h"
#include "economy/wallet_store.h"
#include "local_service.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/messaging_module.h"
#include "session/client_session.h"
#include "wallet/wallet_api.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::testing::ClientWorld;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

// A translator that returns the key itself, so a text can be compared with its i18n key.
QString keyOnly(const QString& key, const QVariantMap&) {
    return key;
}

class EconomyE2E : public ::testing::Test {
protected:
    // The client runs against the fixture's service on a virtual clock, so waits such as the poll
    // interval pass only when a test advances the clock.
    void SetUp() override {
        ASSERT_TRUE(service.ok()) << service.output().toStdString();
        kiwa::testing::ClientWorldOptions options;
        // Records each link the client asks to open and reports it as opened, so Alipay tests can
        // check the address without a browser.
        options.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        world = std::make_unique<ClientWorld>(service, keyOnly, clock, std::move(options));
        ASSERT_TRUE(world->signIn(u"13900000701"_s)) << world->error.toStdString();
        // The conversation list as the tabs load it: the wallet follows it.
        ASSERT_TRUE(QCoro::waitFor(world->messaging->conversations().load()));
    }
    void TearDown() override { world.reset(); }

    using Status = messaging::ConversationsStore::Status;
    economy::WalletStore& wallet() { return world->economy->wallet(); }
    economy::PurchaseService& purchase() { return world->economy->purchase(); }

    // Calls one of the service's test endpoints; only an HTTP 200 counts as done.
    bool hook(const QString& path, const QJsonObject& body) {
        return service.call("POST", path, body).status == 200;
    }
    bool grant(qint64 amount) {
        return hook(u"/__test/wallet-grant"_s, {{u"userNo"_s, world->user}, {u"amount"_s, amount}});
    }
    // Counts the logged requests whose path equals this one exactly; clearRequests() empties the
    // log.
    int requestsTo(const QString& path) {
        int count = 0;
        for (const QJsonValue& entry : service.call("GET", u"/__test/requests"_s).data().toArray())
            count += entry.toObject().value(u"path"_s).toString() == path;
        return count;
    }
    void clearRequests() { service.call("POST", u"/__test/clear-requests"_s); }
    // An unknown balance reads as -999999, so any expectation of a real balance fails.
    qint64 spendable() { return wallet().spendable().value_or(-999999); }
    void refresh(bool force) { QCoro::waitFor(wallet().refresh(force)); }

    // Starts a purchase and waits until its payment sheet would show; returns the order number.
    QString startPurchase(const QString& channel) {
        // Always buys shells_300. Returns empty if the sheet never appears within spinUntil's
        // wait.
        purchase().startPurchase(u"shells_300"_s, channel);
        if (!spinUntil([this] { return !purchase().desktopPay().isEmpty(); }))
            return {};
        return purchase().desktopPay().value(u"orderNo"_s).toString();
    }
    QString paymentStatus(const QString& orderNo) {
        return service.call("GET", u"/api/recharge/orders/"_s + orderNo, {}, world->token)
            .data()
            .toObject()
            .value(u"paymentStatus"_s)
            .toString();
    }

    ServiceFixture service;
    core::VirtualClock clock;
    QList<QUrl> opened;
    std::unique_ptr<ClientWorld> world;
};

// A grant of 30 minus 45 of debt gives a balance of -15. Signing out drops the balance back to "—"
// and the missions to idle.
TEST_F(EconomyE2E, TheBalanceIsSpendableShellsAndSigningOutForgetsIt) {
    EXPECT_EQ(wallet().balanceText(), u"—"_s);
    ASSERT_TRUE(grant(30));
    ASSERT_TRUE(hook(u"/__test/wallet-debt"_s, {{u"userNo"_s, world->user}, {u"debt"_s, 45}}));
    refresh(false);
    EXPECT_EQ(wallet().balance().toLongLong(), -15);
    EXPECT_EQ(wallet().balanceText(), u"-15"_s);
    EXPECT_EQ(wallet().debtOutstanding(), 45);
    EXPECT_EQ(wallet().missionsStatus(), u"ready"_s);

    QCoro::waitFor(world->controller->signOut());
    // The wallet is checked only after the conversation list is idle again.
    ASSERT_TRUE(spinUntil([this] { return world->messaging->conversations().status() == Status::Idle; }));
    EXPECT_FALSE(wallet().balance().isValid());
    EXPECT_EQ(wallet().balanceText(), u"—"_s);
    EXPECT_EQ(wallet().debtOutstanding(), 0);
    EXPECT_EQ(wallet().missionsStatus(), u"idle"_s);
}

// Each refresh reads both the wallet and the missions. At 4999 ms the second refresh is throttled
// and sends nothing; one more millisecond, 5000 in all, lets the third through.
TEST_F(EconomyE2E, RefreshesWithinFiveSecondsMakeOnePairOfRequests) {
    clearRequests();
    refresh(false);
    clock.advance(4999);
    refresh(false);
    EXPECT_EQ(requestsTo(u"/api/wallet/me"_s), 1);
    EXPECT_EQ(requestsTo(u"/api/missions/me"_s), 1);
    clock.advance(1);
    refresh(false);
    EXPECT_EQ(requestsTo(u"/api/wallet/me"_s), 2);
    EXPECT_EQ(requestsTo(u"/api/missions/me"_s), 2);
}

TEST_F(EconomyE2E, AForcedRefreshAfterASpendShowsTheNewBalanceEvenWhileAnOlderReadRuns) {
    ASSERT_TRUE(grant(100));
    refresh(true);
    ASSERT_EQ(spendable(), 100);
    // A read that the service answers slowly, with the balance of before the change.
    service.fail(u"/api/wallet/me"_s, {{u"delayMs"_s, 800}});
    // Moving past the throttle window lets the unforced refresh start the slow read.
    clock.advance(6000);
    wallet().startRefresh(false);
    ASSERT_TRUE(spinUntil([this] { return requestsTo(u"/api/wallet/me"_s) > 0; }));
    ASSERT_TRUE(grant(25)); // the balance moved on the service meanwhile
    // The forced refresh must not settle for the slow read in flight: it expects 100 + 25 = 125.
    refresh(true);
    EXPECT_EQ(spendable(), 125);
}

TEST_F(EconomyE2E, ANewIslandForcesARefreshInsideTheThrottle) {
    refresh(true);
    clearRequests();
    const QString partner = service.signIn(u"13900000702"_s);
    // The user opens a pairing and the partner joins with its invite code, which makes the island.
    const QJsonObject created =
        service
            .call("POST", u"/api/pairings"_s, {{u"selfNickname"_s, u"Me"_s}, {u"partnerNickname"_s, u"P"_s}},
                  world->token)
            .data()
            .toObject();
    ASSERT_EQ(service
                  .call("POST", u"/api/pairings/join"_s, {{u"inviteCode"_s, created.value(u"inviteCode"_s)}},
                        partner)
                  .status,
              200);
    // Only the conversation list is refreshed. The missions read follows from the new island,
    // inside the throttle of the forced refresh above.
    world->messaging->conversations().startRefresh();
    ASSERT_TRUE(spinUntil(
        [this] { return requestsTo(u"/api/missions/me"_s) > 0 && wallet().islands().size() == 1; }));
    EXPECT_EQ(spendable(), 50) << "both aboard pays the pairing reward";
}

TEST_F(EconomyE2E, AMissionIsPaidOnceWhenItsCompletingMessageIsRetried) {
    const QString partner = service.signIn(u"13900000703"_s);
    const QString partnerNo = service.userNo();
    const QJsonObject created =
        service
            .call("POST", u"/api/pairings"_s, {{u"selfNickname"_s, u"Me"_s}, {u"partnerNickname"_s, u"P"_s}},
                  world->token)
            .data()
            .toObject();
    ASSERT_EQ(service
                  .call("POST", u"/api/pairings/join"_s, {{u"inviteCode"_s, created.value(u"inviteCode"_s)}},
                        partner)
                  .status,
              200);
    const QString group = created.value(u"conversationId"_s).toString();
    // Sends a text to the island's group as the participant that owns the token; clientMessageId
    // marks a resend as the same message.
    auto send = [&](const QString& token, const QString& clientId) {
        const QString me =
            service
                .call("GET", u"/api/im/conversations/%1/participants?avatarScope=global"_s.arg(group), {},
                      token)
                .data()
                .toObject()
                .value(u"myParticipantId"_s)
                .toString();
        return service
            .call("POST", u"/api/im/messages/send"_s,
                  {{u"conversationId"_s, group},
                   {u"senderParticipantId"_s, me},
                   {u"clientMessageId"_s, clientId},
                   {u"messageType"_s, u"TEXT"_s},
                   {u"payloadSchema"_s, u"text.v1"_s},
                   {u"payload"_s, QJsonObject{{u"text"_s, u"hello"_s}}}},
                  token)
            .status;
    };
    ASSERT_EQ(send(world->token, u"mine-1"_s), 200);
    // The partner's message goes out three times under one clientMessageId, and the daily mission
    // must count it once.
    for (int attempt = 0; attempt < 3; ++attempt)
        ASSERT_EQ(send(partner, u"theirs-1"_s), 200) << "the same message sent again";
    refresh(true);
    ASSERT_EQ(wallet().islands().size(), 1);
    const core::IslandMissions island = wallet().islands().first();
    bool dailyDone = false;
    for (const core::MissionItem& m : island.missions)
        dailyDone = dailyDone || (m.code == u"DAILY_MUTUAL"_s && m.status == u"COMPLETED"_s);
    EXPECT_TRUE(dailyDone);
    EXPECT_EQ(spendable(), 60) << "pairing 50 + daily 10, each once";
    EXPECT_EQ(island.todayEarned, 60);
    Q_UNUSED(partnerNo);
}

TEST_F(EconomyE2E, APaymentThatLandsAsTheSheetClosesIsCreditedOnceAndShown) {
    refresh(true);
    QSignalSpy finished(&purchase(), &economy::PurchaseService::purchaseFinished);
    // With WeChat Pay the payload is the service's code text, ending in /pay/<orderNo>, and
    // nothing is opened.
    const QString orderNo = startPurchase(u"wechat_pay"_s);
    ASSERT_FALSE(orderNo.isEmpty());
    EXPECT_TRUE(purchase().desktopPay().value(u"payload"_s).toString().endsWith(u"/pay/"_s + orderNo));
    EXPECT_TRUE(opened.isEmpty()) << "WeChat Pay shows a code, it opens nothing";
    // The user pays on the phone; before the next poll sees it, they close the sheet.
    ASSERT_TRUE(hook(u"/__test/recharge-settle"_s, {{u"orderNo"_s, orderNo}, {u"outcome"_s, u"PAY"_s}}));
    // cancelDesktopPay cancels, reads the order, finds it paid and reports the success before any
    // poll round has run.
    QCoro::waitFor(purchase().cancelDesktopPay());
    ASSERT_TRUE(spinUntil([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(finished.first().at(0).toString(), u"success"_s);
    // The test expects 330 granted shells for shells_300.
    EXPECT_EQ(finished.first().at(2).toLongLong(), 330);
    ASSERT_TRUE(spinUntil([this] { return spendable() == 330; })) << "the balance shows the shells paid for";
    // One interval later the poll sees the cancel and ends. That order's success was already
    // reported, so no second outcome is sent.
    clock.advance(3000);
    ASSERT_TRUE(spinUntil([this] { return !purchase().isPurchasing(); }));
    EXPECT_EQ(finished.size(), 1) << "one outcome per order";
    const auto results = world->named(QLatin1String("recharge_result"));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().props.value(u"outcome"_s).toString(), u"success"_s);
    EXPECT_EQ(results.first().props.value(u"shells_granted"_s).toInteger(), 330);
    EXPECT_EQ(paymentStatus(orderNo), u"SUCCEEDED"_s);
    // A forced read still shows 330: the order was credited once.
    refresh(true);
    EXPECT_EQ(spendable(), 330);
}

TEST_F(EconomyE2E, PollingSeesThePaymentAndCreditsIt) {
    refresh(true);
    QSignalSpy finished(&purchase(), &economy::PurchaseService::purchaseFinished);
    const QString orderNo = startPurchase(u"wechat_pay"_s);
    ASSERT_FALSE(orderNo.isEmpty());
    // Lets the first poll round run.
    clock.advance(3000);
    ASSERT_TRUE(spinUntil([this] {
        return requestsTo(u"/api/recharge/orders/"_s +
                          purchase().desktopPay().value(u"orderNo"_s).toString()) >= 0;
    }));
    // The payment lands between polls; up to three more intervals give the poll the chance to see
    // it.
    ASSERT_TRUE(hook(u"/__test/recharge-settle"_s, {{u"orderNo"_s, orderNo}, {u"outcome"_s, u"PAY"_s}}));
    for (int i = 0; i < 3 && finished.isEmpty(); ++i) {
        clock.advance(3000);
        spinUntil([&] { return !finished.isEmpty(); }, 2000);
    }
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().at(0).toString(), u"success"_s);
    // run() clears the sheet state once the purchase ends.
    EXPECT_TRUE(purchase().desktopPay().isEmpty());
    ASSERT_TRUE(spinUntil([this] { return spendable() == 330; }));
}

TEST_F(EconomyE2E, AFailedExpiredOrCancelledPaymentChangesNothing) {
    refresh(true);
    // FAIL and EXPIRE settle the order on the service; CLOSE is the user closing the sheet.
    for (const QString& outcome : {u"FAIL"_s, u"EXPIRE"_s, u"CLOSE"_s}) {
        QSignalSpy finished(&purchase(), &economy::PurchaseService::purchaseFinished);
        const QString orderNo = startPurchase(u"wechat_pay"_s);
        ASSERT_FALSE(orderNo.isEmpty()) << outcome.toStdString();
        if (outcome == u"CLOSE"_s) {
            QCoro::waitFor(purchase().cancelDesktopPay());
        } else {
            ASSERT_TRUE(
                hook(u"/__test/recharge-settle"_s, {{u"orderNo"_s, orderNo}, {u"outcome"_s, outcome}}));
        }
        // One interval lets the poll read the settled order or notice the cancel.
        clock.advance(3000);
        ASSERT_TRUE(spinUntil([&] { return !finished.isEmpty(); })) << outcome.toStdString();
        EXPECT_EQ(finished.first().at(0).toString(), outcome == u"CLOSE"_s ? u"cancel"_s : u"fail"_s);
        // A cancel carries no error key; a failure carries recharge.failedToast.
        EXPECT_EQ(finished.first().at(3).toString(),
                  outcome == u"CLOSE"_s ? QString() : u"recharge.failedToast"_s);
        EXPECT_FALSE(purchase().isPurchasing());
        if (outcome == u"CLOSE"_s) {
            EXPECT_EQ(paymentStatus(orderNo), u"CANCELLED"_s);
        }
        refresh(true);
        // None of the three outcomes credits anything.
        EXPECT_EQ(spendable(), 0) << outcome.toStdString();
    }
}

TEST_F(EconomyE2E, AlipayOpensTheLocalStandInAndASecondPurchaseIsRefused) {
    refresh(true);
    const QString orderNo = startPurchase(u"alipay"_s);
    ASSERT_FALSE(orderNo.isEmpty());
    ASSERT_EQ(opened.size(), 1);
    // Alipay opens the service's own /pay/ page for the order, under the fixture's base URL.
    EXPECT_EQ(opened.first().toString(), service.baseUrl() + u"/pay/"_s + orderNo);
    // While the first purchase is shown, a second one is refused at once with
    // recharge_in_progress.
    EXPECT_EQ(QCoro::waitFor(purchase().purchase(u"shells_680"_s, u"alipay"_s)), u"recharge_in_progress"_s);
    // Reopening goes through the same address check and opens the page a second time.
    EXPECT_TRUE(purchase().reopenCheckout());
    EXPECT_EQ(opened.size(), 2);
    QCoro::waitFor(purchase().cancelDesktopPay());
    // The cancel only flags the poll; one interval later the poll returns and the purchase ends.
    clock.advance(3000);
    EXPECT_TRUE(spinUntil([this] { return !purchase().isPurchasing(); }));
}

} // namespace
