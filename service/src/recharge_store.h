#pragma once
// Buying shells: the catalogue of tiers, orders made idempotent by the client's key, and a payment
// stand-in. No payment provider is ever contacted: each order's payment address is a page of this
// service (on loopback) with "Pay" and "Fail" buttons, and tests settle orders through test hooks.
// Settling is one state change from PENDING, so an order is credited at most once, and an order that
// was cancelled, failed or expired can no longer be paid.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace kiwa::service {

class Clock;
class Database;
class WalletStore;

struct RechargeTier {
    QString productCode;
    qint64 shells = 0;
    qint64 bonusShells = 0;
    qint64 amountFen = 0;
    int sort = 0;
    bool firstChargePack = false;
};

struct NewOrder {
    QString userNo;
    QString channel; // "wechat" or "alipay"
    QString productCode;
    QString idempotencyKey;
    QString platform;
};

class RechargeStore {
public:
    RechargeStore(Database& db, const Clock& clock, WalletStore& wallet)
        : db_(db)
        , clock_(clock)
        , wallet_(wallet) {}

    // The tiers this user may buy (a used starter pack is no longer offered).
    QJsonObject catalog(const QString& userNo) const;
    // {orderNo, invokePayload}. The same key of the same user gives back the first order.
    QJsonObject createOrder(const NewOrder& order, const QString& baseUrl);
    QJsonObject order(const QString& userNo, const QString& orderNo) const;
    QJsonObject list(const QString& userNo, int page, int size) const;
    // A pending order becomes CANCELLED; a settled one is answered as it stands.
    QJsonObject cancel(const QString& userNo, const QString& orderNo);

    // The stand-in's settlement, by order number alone (the payment page and test hooks). Pay credits
    // the shells; 43006 when the order is no longer pending.
    QJsonObject pay(const QString& orderNo);
    QJsonObject settleUnpaid(const QString& orderNo, const QString& status); // FAILED or EXPIRED
    // The order as the payment page shows it (no owner check: the page is reached by its number).
    QJsonObject publicOrder(const QString& orderNo) const;

    static const QList<RechargeTier>& tiers();

private:
    QJsonObject orderJson(const QString& orderNo) const;
    bool firstChargeUsed(const QString& userNo) const;

    Database& db_;
    const Clock& clock_;
    WalletStore& wallet_;
};

// The payment page of an order (HTML).
QByteArray paymentPage(const QJsonObject& order, const QString& notice);

} // namespace kiwa::service
