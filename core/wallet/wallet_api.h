#pragma once

// The wallet, missions and recharge calls. Each validates its answer against its record and fails
// the call on a mismatch; path parameters are URL-encoded.

#include "result.h"
#include "wallet_records.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kiwa::core {

class HttpClient;

struct RechargeOrderRequest {
    QString channel; // "wechat" or "alipay"
    QString productCode;
    QString idempotencyKey;
    QString platform; // sent only when not empty ("desktop")
};

class WalletApi {
public:
    explicit WalletApi(HttpClient& http)
        : m_http(http) {}

    QCoro::Task<Result<WalletBalance>> getMyWallet();
    QCoro::Task<Result<MissionsOverview>> listMissions();
    QCoro::Task<Result<WalletTransactions>> listTransactions(int page, int size);
    QCoro::Task<Result<RechargeCatalog>> getRechargeCatalog();
    QCoro::Task<Result<RechargeCreateOrderResult>> createRechargeOrder(RechargeOrderRequest request);
    QCoro::Task<Result<RechargeOrderRecord>> getRechargeOrder(QString orderNo);
    QCoro::Task<Result<RechargeOrderRecord>> cancelRechargeOrder(QString orderNo);
    QCoro::Task<Result<RechargeOrderList>> listRechargeOrders(int page, int size);

private:
    HttpClient& m_http;
};

} // namespace kiwa::core
