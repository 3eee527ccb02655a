/*
 * Sells shells through rows in recharge_orders. It provides a fixed tier list, a catalogue that
 * hides the starter pack once a first-charge order has succeeded, and order creation keyed by the
 * user's idempotency key with product, channel and daily limits. It also reads, lists and cancels
 * orders. Settlement by order number moves an order out of PENDING through a guarded UPDATE, and
 * pay credits the wallet only after that change took effect. paymentPage renders an order as HTML,
 * with Pay and Fail forms while it is pending.
 */
#include "recharge_store.h"

#include "clock.h"
#include "common.h"
#include "database.h"
#include "wallet_store.h"

namespace kiwa::service {

namespace {

// Every order created in the last 24 hours counts, whatever its status, so cancelled and unpaid
// orders also use up the allowance.
constexpr int kMaxOrdersPerDay = 20;

// Linear search over tiers; returns nullptr for an unknown code.
const RechargeTier* tierOf(const QString& productCode) {
    for (const RechargeTier& t : RechargeStore::tiers())
        if (t.productCode == productCode)
            return &t;
    return nullptr;
}

QJsonObject tierJson(const RechargeTier& t) {
    return {
        {u"productCode"_s, t.productCode}, {u"shells"_s, t.shells}, {u"bonusShells"_s, t.bonusShells},
        {u"amountFen"_s, t.amountFen},     {u"sort"_s, t.sort},     {u"firstChargePack"_s, t.firstChargePack},
        {u"appleProductId"_s, QString()}};
}

// The stand-in's payment address: the same page for both channels (WeChat Pay encodes it in its QR code,
// Alipay opens it in the browser).
QJsonObject createdAnswer(const QString& orderNo, const QString& channel, const QString& baseUrl) {
    // The "wechat" channel gets the address under "codeUrl", and every other channel under
    // "payUrl". The address is baseUrl, then "/pay/", then the order number.
    const QString field = channel == u"wechat"_s ? u"codeUrl"_s : u"payUrl"_s;
    return {{u"orderNo"_s, orderNo},
            {u"invokePayload"_s, QJsonObject{{field, baseUrl + u"/pay/"_s + orderNo}}}};
}

QString htmlEscaped(const QString& text) {
    return text.toHtmlEscaped();
}

} // namespace

const QList<RechargeTier>& RechargeStore::tiers() {
    // Fields are product code, shells, bonus, price in fen, sort and starter flag. For example,
    // "shells_300" grants 300 + 30 = 330 shells for 3000 fen, ¥30.00.
    static const QList<RechargeTier> all{
        {u"shells_starter"_s, 60, 60, 600, 1, true},
        {u"shells_300"_s, 300, 30, 3000, 2, false},
        {u"shells_680"_s, 680, 80, 6800, 3, false},
        {u"shells_1280"_s, 1280, 200, 12800, 4, false},
    };
    return all;
}

// Only a SUCCEEDED first-charge order counts, so a pending or cancelled starter order leaves the
// pack on offer.
bool RechargeStore::firstChargeUsed(const QString& userNo) const {
    return db_
        .one(u"SELECT 1 FROM recharge_orders WHERE user_no = ? AND first_charge = 1 AND "
             u"payment_status = 'SUCCEEDED'"_s,
             {userNo})
        .has_value();
}

QJsonObject RechargeStore::catalog(const QString& userNo) const {
    const bool used = firstChargeUsed(userNo);
    QJsonArray out;
    for (const RechargeTier& t : tiers())
        if (!(t.firstChargePack && used))
            out.append(tierJson(t));
    return {{u"enabled"_s, true}, {u"tiers"_s, out}};
}

QJsonObject RechargeStore::createOrder(const NewOrder& in, const QString& baseUrl) {
    // The key is checked before any validation, so a replay returns the first order even if the
    // checks below would now refuse it. Reusing the key with another product or channel gives
    // 43007.
    if (const auto existing = db_.one(u"SELECT order_no, product_code, channel FROM recharge_orders "
                                      u"WHERE user_no = ? AND idempotency_key = ?"_s,
                                      {in.userNo, in.idempotencyKey})) {
        if (existing->value(1).toString() != in.productCode || existing->value(2).toString() != in.channel)
            throw ApiError::biz(43007, u"this idempotency key was used for another order"_s);
        return createdAnswer(existing->value(0).toString(), in.channel, baseUrl);
    }
    // Checks run in this order: product (43002), channel (43004), starter already bought (43011),
    // daily limit (43003).
    const RechargeTier* tier = tierOf(in.productCode);
    if (!tier)
        throw ApiError::biz(43002, u"no such product"_s);
    if (in.channel != u"wechat"_s && in.channel != u"alipay"_s)
        throw ApiError::biz(43004, u"this payment channel is not available"_s);
    if (tier->firstChargePack && firstChargeUsed(in.userNo))
        throw ApiError::biz(43011, u"the starter pack was already bought"_s);
    const qint64 now = clock_.nowMs();
    const auto today =
        db_.one(u"SELECT COUNT(*) FROM recharge_orders WHERE user_no = ? AND created_at >= ?"_s,
                {in.userNo, now - 24LL * 3600 * 1000});
    if (today && today->value(0).toInt() >= kMaxOrdersPerDay)
        throw ApiError::biz(43003, u"daily purchase limit reached"_s);
    // "R" plus the first 20 hex digits of a dash-free UUID, upper-cased: 21 characters.
    const QString orderNo = u"R"_s + newUuid().remove(u'-').left(20).toUpper();
    // Granted shells, starter flag and price are fixed into the row here. Reads and payment use
    // these stored values, not the tier list.
    db_.exec(u"INSERT INTO recharge_orders (order_no, user_no, idempotency_key, channel, product_code, "
             u"shells_granted, "
             u"first_charge, amount_fen, platform, payment_status, fulfillment_status, created_at) "
             u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'PENDING', 'PENDING', ?)"_s,
             {orderNo, in.userNo, in.idempotencyKey, in.channel, in.productCode,
              tier->shells + tier->bonusShells, tier->firstChargePack ? 1 : 0, tier->amountFen, in.platform,
              now});
    return createdAnswer(orderNo, in.channel, baseUrl);
}

QJsonObject RechargeStore::orderJson(const QString& orderNo) const {
    const auto r =
        db_.one(u"SELECT order_no, channel, product_code, shells_granted, first_charge, amount_fen, "
                u"payment_status, fulfillment_status, created_at, paid_at FROM recharge_orders "
                u"WHERE order_no = ?"_s,
                {orderNo});
    if (!r)
        throw ApiError::biz(43005, u"no such order"_s);
    // Positions follow the SELECT. paidAt is null until paid, and currency is always CNY.
    QJsonObject o{
        {u"orderNo"_s, r->value(0).toString()},
        {u"channel"_s, r->value(1).toString()},
        {u"productCode"_s, r->value(2).toString()},
        {u"shellsGranted"_s, r->value(3).toLongLong()},
        {u"firstCharge"_s, r->value(4).toInt() != 0},
        {u"amountFen"_s, r->value(5).toLongLong()},
        {u"currency"_s, u"CNY"_s},
        {u"paymentStatus"_s, r->value(6).toString()},
        {u"fulfillmentStatus"_s, r->value(7).toString()},
        {u"createdAt"_s, isoTime(r->value(8).toLongLong())},
        {u"paidAt"_s, r->value(9).isNull() ? QJsonValue() : QJsonValue(isoTime(r->value(9).toLongLong()))}};
    return o;
}

// No ownership check: anyone holding the order number gets the order.
QJsonObject RechargeStore::publicOrder(const QString& orderNo) const {
    return orderJson(orderNo);
}

QJsonObject RechargeStore::order(const QString& userNo, const QString& orderNo) const {
    // Another user's order gives the same 43005 as a missing one.
    if (!db_.one(u"SELECT 1 FROM recharge_orders WHERE order_no = ? AND user_no = ?"_s, {orderNo, userNo}))
        throw ApiError::biz(43005, u"no such order"_s);
    return orderJson(orderNo);
}

QJsonObject RechargeStore::list(const QString& userNo, int page, int size) const {
    const auto total = db_.one(u"SELECT COUNT(*) FROM recharge_orders WHERE user_no = ?"_s, {userNo});
    QJsonArray records;
    // page is zero-based, so page 2 with size 10 skips 20 rows; the offset is computed in 64 bits.
    // Ties on created_at are ordered by order_no, and each record is reread through orderJson.
    for (const Row& r : db_.select(u"SELECT order_no FROM recharge_orders WHERE user_no = ? "
                                   u"ORDER BY created_at DESC, order_no DESC LIMIT ? OFFSET ?"_s,
                                   {userNo, size, qint64(page) * size}))
        records.append(orderJson(r.value(0).toString()));
    return {{u"total"_s, total ? total->value(0).toLongLong() : 0}, {u"records"_s, records}};
}

QJsonObject RechargeStore::cancel(const QString& userNo, const QString& orderNo) {
    // Called for its ownership check only. The UPDATE touches PENDING orders alone, so a settled
    // order comes back unchanged and without error.
    order(userNo, orderNo);
    db_.exec(
        u"UPDATE recharge_orders SET payment_status = 'CANCELLED' WHERE order_no = ? AND payment_status = 'PENDING'"_s,
        {orderNo});
    return orderJson(orderNo);
}

QJsonObject RechargeStore::pay(const QString& orderNo) {
    const auto r =
        db_.one(u"SELECT user_no, shells_granted FROM recharge_orders WHERE order_no = ?"_s, {orderNo});
    if (!r)
        throw ApiError::biz(43005, u"no such order"_s);
    const qint64 now = clock_.nowMs();
    // Because of the PENDING guard, exactly one affected row means this call made the transition.
    // A second pay, or a pay on a cancelled order, gets 43006 before any credit.
    if (db_.exec(
            u"UPDATE recharge_orders SET payment_status = 'SUCCEEDED', fulfillment_status = 'FULFILLED', "
            u"paid_at = ? WHERE order_no = ? AND payment_status = 'PENDING'"_s,
            {now, orderNo}) != 1)
        throw ApiError::biz(43006, u"this order can no longer be paid"_s);
    // Credits the shells stored on the order, passing "RECHARGE_ORDER" and the order number.
    wallet_.credit({r->value(0).toString(), r->value(1).toLongLong(), u"RECHARGE_ORDER"_s, orderNo, {}, {}});
    return orderJson(orderNo);
}

QJsonObject RechargeStore::settleUnpaid(const QString& orderNo, const QString& status) {
    if (status != u"FAILED"_s && status != u"EXPIRED"_s)
        throw ApiError::badRequest(u"status must be FAILED or EXPIRED"_s);
    // Called so that an unknown order fails with 43005 rather than the 43006 of the UPDATE.
    orderJson(orderNo);
    if (db_.exec(
            u"UPDATE recharge_orders SET payment_status = ? WHERE order_no = ? AND payment_status = 'PENDING'"_s,
            {status, orderNo}) != 1)
        throw ApiError::biz(43006, u"this order is no longer pending"_s);
    return orderJson(orderNo);
}

QByteArray paymentPage(const QJsonObject& order, const QString& notice) {
    // Order number, channel, status and notice are HTML-escaped; the escaped order number also
    // forms the form actions.
    const QString orderNo = htmlEscaped(order.value(u"orderNo"_s).toString());
    const qint64 fen = order.value(u"amountFen"_s).toInteger();
    // Fen become yuan with two-digit cents: 3000 gives "30.00", and 605 gives "6.05".
    const QString price = u"%1.%2"_s.arg(fen / 100).arg(fen % 100, 2, 10, QLatin1Char('0'));
    const bool pending = order.value(u"paymentStatus"_s).toString() == u"PENDING"_s;
    QString html =
        u"<!doctype html><html><head><meta charset=\"utf-8\"><title>Kiwa payment stand-in</title></head>"
        u"<body style=\"font-family:sans-serif;max-width:28em;margin:3em auto\">"
        u"<h1>Kiwa payment stand-in</h1><p>No real payment happens here.</p>"
        u"<p>Order <b>%1</b><br>%2 shells for ¥%3 (%4)<br>Status: <b>%5</b></p>"_s.arg(
            orderNo, QString::number(order.value(u"shellsGranted"_s).toInteger()), price,
            htmlEscaped(order.value(u"channel"_s).toString()),
            htmlEscaped(order.value(u"paymentStatus"_s).toString()));
    if (!notice.isEmpty())
        html += u"<p><i>%1</i></p>"_s.arg(htmlEscaped(notice));
    // The forms post to /pay/<order>/pay and /pay/<order>/fail, and are shown only while the order
    // is PENDING.
    if (pending)
        html +=
            u"<form method=\"post\" action=\"/pay/%1/pay\" "
            u"style=\"display:inline\"><button>Pay</button></form> "
            u"<form method=\"post\" action=\"/pay/%1/fail\" style=\"display:inline\"><button>Fail</button></form>"_s
                .arg(orderNo);
    html += u"</body></html>"_s;
    return html.toUtf8();
}

} // namespace kiwa::service
