/*
 * Runs one desktop shell purchase at a time as coroutines. purchase() refuses while one is under
 * way; run() creates the order under an idempotency key, then shows the WeChat Pay code text or
 * opens the Alipay page, and hands off to poll() until the order settles, is cancelled or runs out
 * of rounds. desktopPay is the state the payment sheet binds to: it is set once an order has an
 * address and cleared when run() ends. cancelDesktopPay() and reset() end a running poll through
 * m_cancelRequested. reportSuccess() dedups on the order number, so the poll and the cancel path
 * can both see one paid order but report it once.
 */
#include "purchase_service.h"

#include "analytics.h"
#include "clock.h"
#include "economy_rules.h"
#include "fire_and_forget.h"
#include "recharge_store.h"
#include "wallet/wallet_api.h"
#include "wallet_store.h"

#include <QRandomGenerator>

namespace kiwa::economy {

using namespace Qt::StringLiterals;

namespace {

const QString kWechatPay = u"wechat_pay"_s;
const QString kAlipay = u"alipay"_s;

// Each character is a value in 0..35 written in base 36, so it is a digit or a lower-case letter:
// 10 gives "a" and 35 gives "z".
QString randomBase36(int length) {
    QString out;
    for (int i = 0; i < length; ++i)
        out += QString::number(QRandomGenerator::system()->bounded(36), 36);
    return out;
}

// Any channel other than exactly "alipay", including an empty or unknown one, falls back to WeChat
// Pay.
QString resolveRechargeChannel(const QString& channel) {
    return channel == kAlipay ? kAlipay : kWechatPay;
}

} // namespace

PurchaseService::PurchaseService(PurchaseServiceDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {
    if (!m_deps.randomSuffix)
        m_deps.randomSuffix = [] { return randomBase36(8); };
}

QStringList PurchaseService::availableChannels() const {
    return {kWechatPay, kAlipay};
}

// A name keeps its key until run() removes it after a created order, so a retry after a failed
// create sends the same key. Example: name "wechat_pay_desktop_shells_300" at now() = 1000 gives
// "wechat_pay_desktop_shells_300_rs_" plus the suffix, since 1000 = 27·36 + 28 is "rs" in base 36.
QString PurchaseService::idempotencyKey(const QString& name) {
    if (const auto it = m_pendingKeys.constFind(name); it != m_pendingKeys.constEnd())
        return *it;
    const QString key = name + u'_' + QString::number(m_deps.clock->now(), 36) + u'_' + m_deps.randomSuffix();
    m_pendingKeys.insert(name, key);
    return key;
}

// The address is parsed strictly and checked against the service base in use. A rejected one is
// logged and openUrl is not called, and without an openUrl the result is false.
bool PurchaseService::openPaymentPage(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QUrl base(m_deps.serviceBase ? m_deps.serviceBase() : QString());
    if (!isOpenablePaymentUrl(url, base)) {
        qWarning("kiwa: a payment address that is neither https nor the local stand-in was not opened");
        return false;
    }
    return m_deps.openUrl && m_deps.openUrl(url);
}

// Only an Alipay payment has a page to reopen; a WeChat Pay sheet shows a code, so this returns
// false for it and when nothing is shown.
bool PurchaseService::reopenCheckout() {
    if (m_desktopPay.value(u"channel"_s).toString() != kAlipay)
        return false;
    return openPaymentPage(m_desktopPay.value(u"payload"_s).toString());
}

void PurchaseService::setDesktopPay(QVariantMap pay) {
    m_desktopPay = std::move(pay);
    Q_EMIT stateChanged();
}

namespace {
// A task that is already finished, so purchase() can refuse without starting run().
QCoro::Task<QString> settledWord(QString word) {
    co_return word;
}
} // namespace

QCoro::Task<QString> PurchaseService::purchase(QString productCode, QString channel) {
    // Both m_running and m_productCode are checked, so a purchase is refused while either is set;
    // the running purchase is left untouched.
    if (m_running || !m_productCode.isEmpty())
        return settledWord(u"recharge_in_progress"_s);
    return run(QPointer<PurchaseService>(this), std::move(productCode), std::move(channel));
}

void PurchaseService::startPurchase(const QString& productCode, const QString& channel) {
    core::fireAndForget(purchase(productCode, channel), u"purchase"_s);
}

QCoro::Task<QString> PurchaseService::run(QPointer<PurchaseService> self, QString productCode,
                                          QString channel) {
    // The channel is normalised before it builds the key name and the wire channel, so "" and
    // "wechat_pay" share one pending key.
    channel = resolveRechargeChannel(channel);
    self->m_running = true;
    self->m_productCode = productCode;
    self->m_error.clear();
    Q_EMIT self->stateChanged();

    // One key name per channel and product, e.g. "alipay_desktop_shells_680"; another product or
    // channel gets its own key.
    const QString keyName = channel + u"_desktop_"_s + productCode;
    core::RechargeOrderRequest request{wireChannel(channel), productCode, self->idempotencyKey(keyName),
                                       u"desktop"_s};
    const auto created = co_await self->m_deps.api->createRechargeOrder(request);
    if (!self)
        co_return u"recharge_failed"_s;
    QString word;
    QString orderNo;
    if (!created.ok()) {
        // The pending key is kept on this path, so the next attempt for the same channel and
        // product reuses it.
        word = classifyRechargeError(created.error());
    } else {
        self->m_pendingKeys.remove(keyName);
        orderNo = created->orderNo;
        // WeChat Pay's order carries the code text under codeUrl and Alipay's page under payUrl; a
        // missing payload reads as an empty address.
        const QJsonObject payload = created->invokePayload.value_or(QJsonObject());
        const QString address =
            payload.value(channel == kWechatPay ? u"codeUrl"_s : u"payUrl"_s).toString().trimmed();
        if (orderNo.isEmpty() || address.isEmpty()) {
            word = u"recharge_order_create_failed"_s;
        } else {
            // Cleared only once the order exists, so a cancel or reset left from earlier does not
            // end this poll at its first check.
            self->m_cancelRequested = false;
            if (channel == kAlipay && !self->openPaymentPage(address)) {
                word = u"recharge_failed"_s;
                // An order whose page could not be opened is cancelled on the service; the result
                // of that cancel is not read.
                co_await self->m_deps.api->cancelRechargeOrder(orderNo);
            } else {
                self->setDesktopPay({{u"channel"_s, channel},
                                     {u"orderNo"_s, orderNo},
                                     {u"payload"_s, address},
                                     {u"productCode"_s, productCode}});
                word = co_await poll(self, orderNo);
                // Closed just after paying: the cancel path already reported the success.
                if (self && word == u"recharge_cancelled"_s && self->m_reportedOrder == orderNo)
                    word.clear();
            }
        }
    }
    if (!self)
        co_return word;
    self->setDesktopPay({});
    self->m_running = false;
    self->m_productCode.clear();
    // An empty word means reportSuccess already announced the outcome, from the poll or the cancel
    // path, so only the cleared state is published.
    if (word.isEmpty()) {
        Q_EMIT self->stateChanged();
        co_return word;
    }
    // A cancel is reported, but it is not kept as purchaseError.
    if (word != u"recharge_cancelled"_s)
        self->m_error = word;
    Q_EMIT self->stateChanged();
    // Polling that ran out of rounds maps to "processing", a cancel to "cancel", and every other
    // word, such as "recharge_failed" or a classified create error, to "fail".
    const QString outcome = word == u"recharge_processing"_s  ? u"processing"_s
                            : word == u"recharge_cancelled"_s ? u"cancel"_s
                                                              : u"fail"_s;
    // The grant total comes from the catalogue tier; with no catalogue or an unknown product it is
    // 0.
    const auto tier = self->m_deps.catalog ? self->m_deps.catalog->tier(productCode) : std::nullopt;
    self->trackResult(outcome, productCode, wireChannel(channel), tier ? tierGrantTotal(*tier) : 0, word);
    Q_EMIT self->purchaseFinished(outcome, productCode, tier ? tierGrantTotal(*tier) : 0,
                                  rechargeErrorKey(word));
    co_return word;
}

// "" once the order is paid and credited; the error word otherwise.
QCoro::Task<QString> PurchaseService::poll(QPointer<PurchaseService> self, QString orderNo) {
    // Each round honours a cancel, sleeps on the injected clock, then checks for destruction and
    // for a cancel made during the sleep before it reads the order.
    core::Clock& clock = *self->m_deps.clock;
    for (int round = 0; round < RECHARGE_POLL_ROUNDS; ++round) {
        if (self->m_cancelRequested)
            co_return u"recharge_cancelled"_s;
        co_await clock.sleep(RECHARGE_POLL_INTERVAL_MS);
        if (!self)
            co_return u"recharge_cancelled"_s;
        if (self->m_cancelRequested)
            co_return u"recharge_cancelled"_s;
        const auto order = co_await self->m_deps.api->getRechargeOrder(orderNo);
        if (!self)
            co_return u"recharge_cancelled"_s;
        // A failed read uses up the round but does not end polling.
        if (!order.ok())
            continue;
        const QString status = core::toClientOrderStatus(order->paymentStatus, order->fulfillmentStatus);
        if (status == u"SUCCEEDED"_s) {
            self->reportSuccess(*order);
            co_return QString();
        }
        if (core::isFinalOrderFailure(status))
            co_return u"recharge_failed"_s;
    }
    // All rounds are used up without a final status. The order may still be paid later, so the
    // outcome is "processing", not a failure.
    co_return u"recharge_processing"_s;
}

// Keyed on the order number: the second caller that sees the same paid order returns here. The
// forced refreshes read the new balance and catalogue past their throttles, and the shells come
// from the order record.
void PurchaseService::reportSuccess(const core::RechargeOrderRecord& order) {
    if (m_reportedOrder == order.orderNo)
        return;
    m_reportedOrder = order.orderNo;
    if (m_deps.wallet)
        m_deps.wallet->startRefresh(true);
    if (m_deps.catalog)
        m_deps.catalog->startRefresh(true);
    trackResult(u"success"_s, order.productCode, order.channel, order.shellsGranted, QString());
    Q_EMIT purchaseFinished(u"success"_s, order.productCode, order.shellsGranted, QString());
}

void PurchaseService::trackResult(const QString& outcome, const QString& productCode, const QString& channel,
                                  qint64 shells, const QString& errorWord) {
    if (!m_deps.analytics)
        return;
    const auto tier = m_deps.catalog ? m_deps.catalog->tier(productCode) : std::nullopt;
    QJsonObject props{{u"outcome"_s, outcome},
                      {u"product_code"_s, productCode},
                      {u"channel"_s, channel},
                      {u"amount_fen"_s, tier ? tier->amountFen : 0},
                      {u"shells_granted"_s, shells}};
    // error_code is sent only with a "fail" outcome, so "processing" and "cancel" carry none.
    if (!errorWord.isEmpty() && outcome == u"fail"_s)
        props.insert(u"error_code"_s, errorWord);
    m_deps.analytics->safeTrack(QString(core::AnalyticsEvent::RECHARGE_RESULT), props);
}

// Does nothing unless a payment is shown. m_cancelRequested makes a running poll return
// "recharge_cancelled" at its next check, and run() then clears desktopPay.
QCoro::Task<void> PurchaseService::cancelDesktopPay() {
    if (m_desktopPay.isEmpty())
        co_return;
    QPointer<PurchaseService> self(this);
    const QString orderNo = m_desktopPay.value(u"orderNo"_s).toString();
    m_cancelRequested = true;
    core::WalletApi& api = *m_deps.api;
    // The result of the cancel is ignored; the read that follows decides what is reported.
    co_await api.cancelRechargeOrder(orderNo);
    // The payment may have landed just before the cancel: the order then stays paid, and the user
    // must see the shells they paid for.
    const auto order = co_await api.getRechargeOrder(orderNo);
    // A failed read reports nothing, and run() then ends as a cancel.
    if (!self || !order.ok())
        co_return;
    if (core::toClientOrderStatus(order->paymentStatus, order->fulfillmentStatus) == u"SUCCEEDED"_s)
        self->reportSuccess(*order);
}

void PurchaseService::startCancelDesktopPay() {
    core::fireAndForget(cancelDesktopPay(), u"cancel desktop payment"_s);
}

// Ends a running poll and drops the sheet, the error and every pending idempotency key, so the
// next purchase creates new keys.
void PurchaseService::reset() {
    m_cancelRequested = true;
    m_productCode.clear();
    m_error.clear();
    m_desktopPay.clear();
    m_pendingKeys.clear();
    Q_EMIT stateChanged();
}

} // namespace kiwa::economy
