#include "wallet_api.h"

#include "http_client.h"
#include "im/api_support.h"

namespace kiwa::core {

namespace {

RequestOptions walletPageQuery(int page, int size) {
    RequestOptions options;
    options.query.set(QStringLiteral("page"), QString::number(page));
    options.query.set(QStringLiteral("size"), QString::number(size));
    return options;
}

RequestOptions catalogueVersion(RequestOptions options = {}) {
    options.query.set(QStringLiteral("rcv"), QStringLiteral("2"));
    return options;
}

QString rechargeOrderPath(const QString& orderNo, const char* rest = "") {
    return QStringLiteral("/api/recharge/orders/") + api::seg(orderNo) + QLatin1String(rest);
}

QJsonObject orderBody(const RechargeOrderRequest& r) {
    QJsonObject body{{QStringLiteral("channel"), r.channel},
                     {QStringLiteral("productCode"), r.productCode},
                     {QStringLiteral("idempotencyKey"), r.idempotencyKey}};
    if (!r.platform.isEmpty())
        body.insert(QStringLiteral("platform"), r.platform);
    return body;
}

} // namespace

QCoro::Task<Result<WalletBalance>> WalletApi::getMyWallet() {
    co_return api::validate(walletBalanceSchema, co_await m_http.get(QStringLiteral("/api/wallet/me")));
}

QCoro::Task<Result<MissionsOverview>> WalletApi::listMissions() {
    co_return api::validate(missionsOverviewSchema, co_await m_http.get(QStringLiteral("/api/missions/me")));
}

QCoro::Task<Result<WalletTransactions>> WalletApi::listTransactions(int page, int size) {
    const RequestOptions request = walletPageQuery(page, size);
    co_return api::validate(walletTransactionsSchema,
                            co_await m_http.get(QStringLiteral("/api/wallet/transactions"), request));
}

QCoro::Task<Result<RechargeCatalog>> WalletApi::getRechargeCatalog() {
    const RequestOptions request = catalogueVersion();
    co_return api::validate(rechargeCatalogSchema,
                            co_await m_http.get(QStringLiteral("/api/recharge/catalog"), request));
}

QCoro::Task<Result<RechargeCreateOrderResult>> WalletApi::createRechargeOrder(RechargeOrderRequest order) {
    const RequestOptions request = catalogueVersion(api::withBody(orderBody(order)));
    co_return api::validate(rechargeCreateOrderResultSchema,
                            co_await m_http.post(QStringLiteral("/api/recharge/orders"), request));
}

QCoro::Task<Result<RechargeOrderRecord>> WalletApi::getRechargeOrder(QString orderNo) {
    co_return api::validate(rechargeOrderRecordSchema, co_await m_http.get(rechargeOrderPath(orderNo)));
}

QCoro::Task<Result<RechargeOrderRecord>> WalletApi::cancelRechargeOrder(QString orderNo) {
    co_return api::validate(rechargeOrderRecordSchema,
                            co_await m_http.post(rechargeOrderPath(orderNo, "/cancel")));
}

QCoro::Task<Result<RechargeOrderList>> WalletApi::listRechargeOrders(int page, int size) {
    const RequestOptions request = walletPageQuery(page, size);
    co_return api::validate(rechargeOrderListSchema,
                            co_await m_http.get(QStringLiteral("/api/recharge/orders"), request));
}

} // namespace kiwa::core
