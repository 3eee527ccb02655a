// Shells over the wire: missions paid once through real chat messages (also when a message is
// retried), earned shells paying off a debt, recharge orders idempotent by key, and the payment
// stand-in crediting an order exactly once while failed, expired and cancelled orders change nothing.

#include "service_harness.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kiwa::service::testing;

namespace {

// Each test starts its own service with an in-memory database and signs in two users, so no state
// carries over between tests.
class E2eWallet : public ::testing::Test {
protected:
    void SetUp() override {
        service = std::make_unique<ServiceProcess>();
        // A service that never reported its address fails setup and prints its captured output.
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
        http = std::make_unique<Http>(service->url);
        a = signIn(*http, u"13800000101"_s);
        b = signIn(*http, u"13800000102"_s);
    }

    QJsonObject wallet(const Session& who) { return http->get(u"/api/wallet/me"_s, who.accessToken).obj(); }
    qint64 balance(const Session& who) { return wallet(who).value(u"balance"_s).toInteger(); }
    // Reads page 0 with 200 rows. The debt test treats the first record as the most recent.
    QJsonArray ledger(const Session& who) {
        return http->get(u"/api/wallet/transactions?page=0&size=200"_s, who.accessToken)
            .obj()
            .value(u"records"_s)
            .toArray();
    }
    // Searches the island with spaceNo for a mission with that code. If either is missing it
    // returns an empty object, whose lookups give empty strings.
    QJsonObject mission(const Session& who, const QString& spaceNo, const QString& code) {
        for (const QJsonValue& island :
             http->get(u"/api/missions/me"_s, who.accessToken).obj().value(u"islands"_s).toArray()) {
            if (island[u"spaceNo"_s].toString() != spaceNo)
                continue;
            for (const QJsonValue& m : island[u"missions"_s].toArray())
                if (m[u"code"_s].toString() == code)
                    return m.toObject();
        }
        return {};
    }
    // Looks up the sender's participant id in the conversation before posting a TEXT message.
    // Resending the same clientId is how the retry test checks that one message is counted once.
    Reply send(const Session& who, const QString& conversationId, const QString& clientId) {
        const QString participant =
            http->get(u"/api/im/conversations/%1/participants?avatarScope=global"_s.arg(conversationId),
                      who.accessToken)
                .obj()
                .value(u"myParticipantId"_s)
                .toString();
        return http->post(u"/api/im/messages/send"_s,
                          {{u"conversationId"_s, conversationId},
                           {u"senderParticipantId"_s, participant},
                           {u"clientMessageId"_s, clientId},
                           {u"messageType"_s, u"TEXT"_s},
                           {u"payloadSchema"_s, u"text.v1"_s},
                           {u"payload"_s, QJsonObject{{u"text"_s, u"hi "_s + clientId}}}},
                          who.accessToken);
    }
    // Defaults to shells_300 on the wechat channel; rcv=2 and platform desktop are always sent.
    Reply createOrder(const Session& who, const QString& key, const QString& product = u"shells_300"_s,
                      const QString& channel = u"wechat"_s) {
        return http->post(u"/api/recharge/orders?rcv=2"_s,
                          {{u"channel"_s, channel},
                           {u"productCode"_s, product},
                           {u"idempotencyKey"_s, key},
                           {u"platform"_s, u"desktop"_s}},
                          who.accessToken);
    }
    // Settles an order through the /__test/recharge-settle hook, with outcomes such as PAY, FAIL
    // or EXPIRE, and sends no token.
    Reply settle(const QString& orderNo, const QString& outcome) {
        return http->post(u"/__test/recharge-settle"_s, {{u"orderNo"_s, orderNo}, {u"outcome"_s, outcome}});
    }
    QJsonObject order(const Session& who, const QString& orderNo) {
        return http->get(u"/api/recharge/orders/"_s + orderNo, who.accessToken).obj();
    }

    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<Http> http;
    Session a, b;
};

// Pairing alone pays A 50 for PAIR_SUCCESS. The daily mission needs both sides: A's message leaves
// it open, and B's messages complete it once, adding 10 to each balance (50 + 10 = 60) with
// progress 1.
TEST_F(E2eWallet, DailyMutualIsPaidOnceWhenBothChatEvenIfTheCompletingMessageIsRetried) {
    const Island island = pair(*http, a, b);
    ASSERT_EQ(mission(a, island.spaceNo, u"PAIR_SUCCESS"_s).value(u"status"_s).toString(), u"COMPLETED"_s);
    EXPECT_EQ(balance(a), 50);

    ASSERT_EQ(send(a, island.groupId, u"c-a1"_s).code(), 0);
    EXPECT_NE(mission(a, island.spaceNo, u"DAILY_MUTUAL"_s).value(u"status"_s).toString(), u"COMPLETED"_s)
        << "one side alone does not complete the daily mission";
    // The same clientMessageId three times must succeed each time yet count only once toward the
    // mission.
    for (int attempt = 0; attempt < 3; ++attempt)
        ASSERT_EQ(send(b, island.groupId, u"c-b1"_s).code(), 0);
    ASSERT_EQ(send(b, island.groupId, u"c-b2"_s).code(), 0);

    const QJsonObject daily = mission(a, island.spaceNo, u"DAILY_MUTUAL"_s);
    EXPECT_EQ(daily.value(u"status"_s).toString(), u"COMPLETED"_s);
    EXPECT_EQ(daily.value(u"progress"_s).toInt(), 1);
    EXPECT_EQ(balance(a), 60);
    EXPECT_EQ(balance(b), 60);
    // Counts B's ledger rows tagged DAILY_MUTUAL, so a duplicate payment would show here even if a
    // balance looked right.
    int dailyRows = 0;
    for (const QJsonValue& row : ledger(b))
        dailyRows += row[u"missionCode"_s].toString() == u"DAILY_MUTUAL"_s;
    EXPECT_EQ(dailyRows, 1);
    // With a single island, the first entry is this pairing's, showing 60 earned today and a
    // streak of one day.
    const QJsonObject islandView = http->get(u"/api/missions/me"_s, a.accessToken)
                                       .obj()
                                       .value(u"islands"_s)
                                       .toArray()
                                       .first()
                                       .toObject();
    EXPECT_EQ(islandView.value(u"todayEarned"_s).toInteger(), 60);
    EXPECT_EQ(islandView.value(u"streakDays"_s).toInt(), 1);
}

// A is paired twice, with B and then with C. Completing FIRST_REMINDER for A on the first island
// twice pays only 50. On the second island the same mission shows GRANTED_ELSEWHERE and is not
// completed, while another mission for A and the same mission for C stay AVAILABLE.
TEST_F(E2eWallet, OneTimeMissionsArePaidOncePerUserAndShowAsEarnedElsewhere) {
    const Island first = pair(*http, a, b);
    const Session c = signIn(*http, u"13800000103"_s);
    const Island second = pair(*http, a, c);
    const qint64 before = balance(a);
    const QJsonObject hook{
        {u"userNo"_s, a.userNo}, {u"spaceNo"_s, first.spaceNo}, {u"code"_s, u"FIRST_REMINDER"_s}};
    ASSERT_EQ(http->post(u"/__test/mission-complete"_s, hook).code(), 0);
    ASSERT_EQ(http->post(u"/__test/mission-complete"_s, hook).code(), 0);
    EXPECT_EQ(balance(a), before + 50);
    EXPECT_EQ(mission(a, first.spaceNo, u"FIRST_REMINDER"_s).value(u"status"_s).toString(), u"COMPLETED"_s);
    const QJsonObject elsewhere = mission(a, second.spaceNo, u"FIRST_REMINDER"_s);
    EXPECT_EQ(elsewhere.value(u"rewardStatus"_s).toString(), u"GRANTED_ELSEWHERE"_s);
    EXPECT_NE(elsewhere.value(u"status"_s).toString(), u"COMPLETED"_s);
    EXPECT_EQ(mission(a, second.spaceNo, u"FIRST_NOTEBOOK"_s).value(u"rewardStatus"_s).toString(),
              u"AVAILABLE"_s);
    EXPECT_EQ(mission(c, second.spaceNo, u"FIRST_REMINDER"_s).value(u"rewardStatus"_s).toString(),
              u"AVAILABLE"_s);
}

// Worked numbers: grant 30, then record a debt of 45. The next 20 goes to the debt first, so the
// debt falls to 25 and balance minus debt is 30 + 20 − 45 = 5. The newest ledger row is a
// DEBT_OFFSET of −20.
TEST_F(E2eWallet, EarnedShellsPayOffADebtFirst) {
    ASSERT_EQ(http->post(u"/__test/wallet-grant"_s, {{u"userNo"_s, a.userNo}, {u"amount"_s, 30}}).code(), 0);
    ASSERT_EQ(http->post(u"/__test/wallet-debt"_s, {{u"userNo"_s, a.userNo}, {u"debt"_s, 45}}).code(), 0);
    QJsonObject w = wallet(a);
    EXPECT_EQ(w.value(u"balance"_s).toInteger(), 30);
    EXPECT_EQ(w.value(u"debtOutstanding"_s).toInteger(), 45);

    ASSERT_EQ(http->post(u"/__test/wallet-grant"_s, {{u"userNo"_s, a.userNo}, {u"amount"_s, 20}}).code(), 0);
    w = wallet(a);
    EXPECT_EQ(w.value(u"balance"_s).toInteger() - w.value(u"debtOutstanding"_s).toInteger(), 5);
    EXPECT_EQ(w.value(u"debtOutstanding"_s).toInteger(), 25);
    EXPECT_EQ(ledger(a).first()[u"refType"_s].toString(), u"DEBT_OFFSET"_s);
    EXPECT_EQ(ledger(a).first()[u"amount"_s].toInteger(), -20);
}

TEST_F(E2eWallet, AnOrderCreatedTwiceWithTheSameKeyIsOneOrderAndIsCreditedOnce) {
    const Reply first = createOrder(a, u"wechat_desktop_shells_300_k1"_s);
    ASSERT_EQ(first.code(), 0) << first.message().toStdString();
    const QString orderNo = first.obj().value(u"orderNo"_s).toString();
    const QString codeUrl = first.obj().value(u"invokePayload"_s)[u"codeUrl"_s].toString();
    // The codeUrl points at the service's own /pay/<orderNo> page.
    EXPECT_EQ(codeUrl, service->url + u"/pay/"_s + orderNo);
    // The same key must return the same orderNo and codeUrl. Reusing it with another product gives
    // 43007, and the order list still holds one order.
    const Reply second = createOrder(a, u"wechat_desktop_shells_300_k1"_s);
    EXPECT_EQ(second.obj().value(u"orderNo"_s).toString(), orderNo);
    EXPECT_EQ(second.obj().value(u"invokePayload"_s)[u"codeUrl"_s].toString(), codeUrl);
    EXPECT_EQ(createOrder(a, u"wechat_desktop_shells_300_k1"_s, u"shells_680"_s).code(), 43007);
    EXPECT_EQ(http->get(u"/api/recharge/orders?page=0&size=100"_s, a.accessToken).obj()[u"total"_s].toInt(),
              1);

    EXPECT_EQ(order(a, orderNo).value(u"paymentStatus"_s).toString(), u"PENDING"_s);
    // The first PAY settles the pending order, and a second PAY on the same order is refused with
    // 43006.
    ASSERT_EQ(settle(orderNo, u"PAY"_s).code(), 0);
    EXPECT_EQ(settle(orderNo, u"PAY"_s).code(), 43006);
    // The client's cancel arrives after the payment: the order stays paid.
    const QJsonObject cancelled =
        http->post(u"/api/recharge/orders/%1/cancel"_s.arg(orderNo), {}, a.accessToken).obj();
    EXPECT_EQ(cancelled.value(u"paymentStatus"_s).toString(), u"SUCCEEDED"_s);
    EXPECT_EQ(cancelled.value(u"fulfillmentStatus"_s).toString(), u"FULFILLED"_s);
    // After the single credit and the late cancel, the balance is 330.
    EXPECT_EQ(balance(a), 330);
    // B asking for A's order number gets 43005.
    EXPECT_EQ(http->get(u"/api/recharge/orders/"_s + orderNo, b.accessToken).code(), 43005)
        << "another user's order is not found";
}

// FAIL and EXPIRE each leave their own final status, after which PAY is refused with 43006. A
// cancelled order is refused the same way, and the balance stays 0 with an empty ledger.
TEST_F(E2eWallet, FailedExpiredOrCancelledOrdersChangeNothing) {
    struct Case {
        QString key, outcome, status;
    };
    const QList<Case> cases{{u"k-fail"_s, u"FAIL"_s, u"FAILED"_s},
                            {u"k-expire"_s, u"EXPIRE"_s, u"EXPIRED"_s}};
    for (const Case& c : cases) {
        const QString orderNo = createOrder(a, c.key).obj().value(u"orderNo"_s).toString();
        ASSERT_EQ(settle(orderNo, c.outcome).code(), 0) << c.outcome.toStdString();
        EXPECT_EQ(order(a, orderNo).value(u"paymentStatus"_s).toString(), c.status);
        EXPECT_EQ(settle(orderNo, u"PAY"_s).code(), 43006) << "a settled order cannot be paid later";
    }
    const QString cancelledNo = createOrder(a, u"k-cancel"_s).obj().value(u"orderNo"_s).toString();
    // The cancel reply is not checked; the settle call after it shows the effect.
    http->post(u"/api/recharge/orders/%1/cancel"_s.arg(cancelledNo), {}, a.accessToken);
    EXPECT_EQ(settle(cancelledNo, u"PAY"_s).code(), 43006);
    EXPECT_EQ(balance(a), 0);
    EXPECT_TRUE(ledger(a).isEmpty());
}

// The alipay order's payUrl is served by the service itself and is fetched without a token as HTML
// naming 120 shells with a Pay button. Two form posts to its /pay path credit once: the second
// page has no button and the balance is 120.
TEST_F(E2eWallet, ThePaymentPageShowsTheOrderAndItsPayButtonCreditsOnce) {
    const Reply created =
        createOrder(a, u"alipay_desktop_shells_starter_k"_s, u"shells_starter"_s, u"alipay"_s);
    const QString payUrl = created.obj().value(u"invokePayload"_s)[u"payUrl"_s].toString();
    ASSERT_TRUE(payUrl.startsWith(service->url + u"/pay/"_s));
    // Drops the service base from the URL because Http prefixes base_ to every path.
    const QString path = payUrl.mid(service->url.size());
    const Reply page = http->get(path);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.header("Content-Type").startsWith("text/html"));
    EXPECT_TRUE(page.raw.contains("120 shells")) << page.raw.constData();
    EXPECT_TRUE(page.raw.contains("<button>Pay</button>"));
    // The body is empty, so request() sends no Content-Type despite the form type given.
    http->request("POST", path + u"/pay"_s, {}, {}, "application/x-www-form-urlencoded");
    const Reply twice = http->request("POST", path + u"/pay"_s, {}, {}, "application/x-www-form-urlencoded");
    EXPECT_FALSE(twice.raw.contains("<button>Pay</button>"));
    EXPECT_EQ(balance(a), 120);
    // The starter pack is gone from the catalogue once bought, and cannot be ordered again.
    const QJsonArray tiers =
        http->get(u"/api/recharge/catalog?rcv=2"_s, a.accessToken).obj()[u"tiers"_s].toArray();
    // After the purchase no tier is flagged firstChargePack, and a new starter order is refused
    // with 43011.
    for (const QJsonValue& tier : tiers)
        EXPECT_FALSE(tier[u"firstChargePack"_s].toBool());
    EXPECT_EQ(createOrder(a, u"another"_s, u"shells_starter"_s).code(), 43011);
}

TEST_F(E2eWallet, BadRechargeRequestsGetClearErrors) {
    // Expected errors: an unknown product gives 43002, an unsupported channel 43004, a blank key
    // 400, a numeric channel 400, a negative page 400, and an unknown pay page a bare HTTP 404.
    EXPECT_EQ(createOrder(a, u"k"_s, u"no_such_pack"_s).code(), 43002);
    EXPECT_EQ(createOrder(a, u"k2"_s, u"shells_300"_s, u"paypal"_s).code(), 43004);
    EXPECT_EQ(createOrder(a, u"  "_s).code(), 400);
    EXPECT_EQ(http->post(u"/api/recharge/orders"_s, {{u"channel"_s, 3}}, a.accessToken).code(), 400);
    EXPECT_EQ(http->get(u"/api/wallet/transactions?page=-1"_s, a.accessToken).code(), 400);
    EXPECT_EQ(http->get(u"/pay/nope"_s).status, 404);
}

} // namespace
