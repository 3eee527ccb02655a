// Shells: the wallet and its ledger, the missions overview, recharge (catalogue and orders), the
// payment stand-in's page, and the test hooks that grant shells, set a debt, settle orders and finish
// one-time missions.

#include "common.h"
#include "mission_store.h"
#include "recharge_store.h"
#include "router.h"
#include "service_app.h"
#include "wallet_store.h"

namespace kiwa::service {

namespace {

// Upper bound, 100,000,000, for test grants and test debts.
constexpr qint64 kMaxAmount = 100000000;

struct PageQuery {
    int page = 0;
    int size = 20;
};

// When queryInt yields no value, page is 0 and size is defaultSize; the ranges passed are 0 to
// 100000 for page and 1 to maxSize for size.
PageQuery pageOf(const RequestContext& ctx, int defaultSize, int maxSize) {
    return {int(queryInt(ctx.req.queryValue(u"page"_s), u"page"_s, 0, 100000).value_or(0)),
            int(queryInt(ctx.req.queryValue(u"size"_s), u"size"_s, 1, maxSize).value_or(defaultSize))};
}

void requireLoopbackPeer(const RequestContext& ctx) {
    // Thrown as forbidden, so the route answers with an error instead of its content.
    if (!ctx.req.peerIsLoopback)
        throw ApiError::forbidden(u"this page answers loopback peers only"_s);
}

HttpResponse htmlAnswer(const QByteArray& html, int status = 200) {
    HttpResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    response.body = html;
    return response;
}

void registerWalletRoutes(Services& s) {
    Router& r = *s.router;
    r.add("GET", u"/api/wallet/me"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        // An island whose partner just arrived pays its pairing reward before the balance is read, so
        // the wallet and the missions agree whichever is read first.
        const WalletState w = s.inTransaction([&] {
            s.missions->settlePairings(ctx.userNo);
            // Both calls share one transaction, so the state read includes any reward just
            // settled.
            return s.wallet->state(ctx.userNo);
        });
        return QJsonObject{{u"balance"_s, w.balance}, {u"debtOutstanding"_s, w.debt}};
    });
    r.add("GET", u"/api/wallet/transactions"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        // Wallet history pages up to 200 entries; recharge order lists below stop at 100.
        const PageQuery q = pageOf(ctx, 20, 200);
        return s.wallet->transactions(ctx.userNo, q.page, q.size);
    });
    r.add("GET", u"/api/missions/me"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        // Wrapped in a transaction like the wallet read above.
        return s.inTransaction([&] { return s.missions->overview(ctx.userNo); });
    });
}

void registerRechargeRoutes(Services& s) {
    Router& r = *s.router;
    r.add("GET", u"/api/recharge/catalog"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue { return s.recharge->catalog(ctx.userNo); });
    r.add("POST", u"/api/recharge/orders"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QJsonObject body = ctx.body();
        NewOrder order;
        order.userNo = ctx.userNo;
        order.channel = reqString(body, u"channel"_s, 16);
        order.productCode = reqString(body, u"productCode"_s, 64);
        // Trimmed, so " k " and "k" are the same key, and a whitespace-only key is refused below.
        order.idempotencyKey = reqString(body, u"idempotencyKey"_s, 128).trimmed();
        // An absent platform becomes an empty string.
        order.platform = optString(body, u"platform"_s, 16).value_or(QString());
        if (order.idempotencyKey.isEmpty())
            throw ApiError::badRequest(u"idempotencyKey must not be empty"_s);
        // createOrder also receives the request's base URL.
        return s.inTransaction([&] { return s.recharge->createOrder(order, ctx.baseUrl()); });
    });
    r.add("GET", u"/api/recharge/orders"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const PageQuery q = pageOf(ctx, 20, 100);
        return s.recharge->list(ctx.userNo, q.page, q.size);
    });
    r.add("GET", u"/api/recharge/orders/{orderNo}"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue { return s.recharge->order(ctx.userNo, ctx.param(0)); });
    r.add("POST", u"/api/recharge/orders/{orderNo}/confirm"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue { return s.recharge->order(ctx.userNo, ctx.param(0)); });
    r.add("POST", u"/api/recharge/orders/{orderNo}/cancel"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue {
              return s.inTransaction([&] { return s.recharge->cancel(ctx.userNo, ctx.param(0)); });
          });
}

// The payment stand-in: a page per order with "Pay" and "Fail" (each a form post back here).
void registerPaymentPage(Services& s) {
    Router& r = *s.router;
    // Renders the page from publicOrder; an ApiError such as an unknown order becomes a 404 page
    // instead of a JSON error.
    auto page = [&s](RequestContext& ctx, const QString& notice) {
        try {
            return htmlAnswer(paymentPage(s.recharge->publicOrder(ctx.param(0)), notice));
        } catch (const ApiError& e) {
            // The message is HTML-escaped, so markup in it is shown as text.
            return htmlAnswer(u"<!doctype html><p>%1</p>"_s.arg(e.message.toHtmlEscaped()).toUtf8(), 404);
        }
    };
    r.addRaw("GET", u"/pay/{orderNo}"_s, Access::Public, [page](RequestContext& ctx) {
        requireLoopbackPeer(ctx);
        return page(ctx, QString());
    });
    // The notice is "Paid." on success or the ApiError message; either way the page is rendered
    // again from the order's current state.
    r.addRaw("POST", u"/pay/{orderNo}/pay"_s, Access::Public, [&s, page](RequestContext& ctx) {
        requireLoopbackPeer(ctx);
        QString notice = u"Paid."_s;
        try {
            s.inTransaction([&] { s.recharge->pay(ctx.param(0)); });
        } catch (const ApiError& e) {
            notice = e.message;
        }
        return page(ctx, notice);
    });
    r.addRaw("POST", u"/pay/{orderNo}/fail"_s, Access::Public, [&s, page](RequestContext& ctx) {
        requireLoopbackPeer(ctx);
        QString notice = u"Payment failed."_s;
        try {
            // Same shape as pay, but settles the order as FAILED.
            s.inTransaction([&] { s.recharge->settleUnpaid(ctx.param(0), u"FAILED"_s); });
        } catch (const ApiError& e) {
            notice = e.message;
        }
        return page(ctx, notice);
    });
}

} // namespace

// Test hooks are registered separately, through registerWalletTestHooks.
void registerWalletApi(Services& s) {
    registerWalletRoutes(s);
    registerRechargeRoutes(s);
    registerPaymentPage(s);
}

void registerWalletTestHooks(Services& s) {
    Router& r = *s.router;
    // Access::Public, so requireLoopbackPeer is the only gate in front of each hook.
    r.add("POST", u"/__test/wallet-grant"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        requireLoopbackPeer(ctx);
        const QJsonObject body = ctx.body();
        const QString userNo = reqString(body, u"userNo"_s, 64);
        // amount must lie between 1 and kMaxAmount; refType defaults to ADMIN_GRANT.
        const qint64 amount = reqInt(body, u"amount"_s, 1, kMaxAmount);
        const QString refType = optString(body, u"refType"_s, 64).value_or(u"ADMIN_GRANT"_s);
        return s.inTransaction([&] {
            // A fresh uuid goes with every grant, so two identical requests make two distinct
            // credits.
            s.wallet->credit({userNo, amount, refType, newUuid(), {}, {}});
            // The balance is read inside the same transaction, right after the credit.
            return QJsonObject{{u"balance"_s, s.wallet->state(userNo).balance}};
        });
    });
    r.add("POST", u"/__test/wallet-debt"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        requireLoopbackPeer(ctx);
        const QJsonObject body = ctx.body();
        const QString userNo = reqString(body, u"userNo"_s, 64);
        // Zero is accepted here, unlike the grant amount.
        const qint64 debt = reqInt(body, u"debt"_s, 0, kMaxAmount);
        s.inTransaction([&] { s.wallet->setDebt(userNo, debt); });
        return QJsonValue::Null;
    });
    r.add("POST", u"/__test/recharge-settle"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        requireLoopbackPeer(ctx);
        const QJsonObject body = ctx.body();
        const QString orderNo = reqString(body, u"orderNo"_s, 64);
        const QString outcome = reqString(body, u"outcome"_s, 16); // PAY, FAIL or EXPIRE
        // outcome is compared case-sensitively; any value but PAY, FAIL or EXPIRE is a 400.
        return s.inTransaction([&] {
            if (outcome == u"PAY"_s)
                return s.recharge->pay(orderNo);
            if (outcome == u"FAIL"_s)
                return s.recharge->settleUnpaid(orderNo, u"FAILED"_s);
            if (outcome == u"EXPIRE"_s)
                return s.recharge->settleUnpaid(orderNo, u"EXPIRED"_s);
            throw ApiError::badRequest(u"outcome must be PAY, FAIL or EXPIRE"_s);
        });
    });
    r.add("POST", u"/__test/mission-complete"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        requireLoopbackPeer(ctx);
        const QJsonObject body = ctx.body();
        const QString userNo = reqString(body, u"userNo"_s, 64);
        const QString spaceNo = reqString(body, u"spaceNo"_s, 64);
        const QString code = reqString(body, u"code"_s, 64);
        // The hook itself returns null; completeOnce is called inside a transaction.
        s.inTransaction([&] { s.missions->completeOnce(userNo, spaceNo, code); });
        return QJsonValue::Null;
    });
}

} // namespace kiwa::service
