/*
 * Maps a notification permission to a switch status, and sends device reports and advertising-id
 * records as JSON POST bodies over the shared HTTP client. Each call awaits one request and
 * reduces the Result<QJsonValue> answer to Result<void> with api::ignoreData, so callers never see
 * the answer's data.
 */
#include "device_api.h"

#include "http_client.h"
#include "im/api_support.h"

namespace kiwa::core {

QString switchStatusForPermission(const QString& permission) {
    // Only the exact lowercase strings match, so "Granted" or an empty permission falls through to
    // NOT_DETERMINED.
    if (permission == QLatin1String("granted"))
        return QString(DEVICE_SWITCH_AUTHORIZED);
    if (permission == QLatin1String("denied"))
        return QString(DEVICE_SWITCH_DENIED);
    return QString(DEVICE_SWITCH_NOT_DETERMINED);
}

QJsonObject DeviceReport::toJson() const {
    return {{QStringLiteral("deviceId"), deviceId},
            {QStringLiteral("deviceToken"), deviceToken},
            {QStringLiteral("switchStatus"), switchStatus},
            {QStringLiteral("platform"), platform},
            {QStringLiteral("environment"), environment}};
}

QCoro::Task<Result<void>> DeviceApi::reportDevice(DeviceReport report, QueryParams query) {
    RequestOptions options = api::withBody(report.toJson());
    // The caller's query parameters go on the same options that carry the report body.
    options.query = std::move(query);
    auto task = m_http.post(QStringLiteral("/api/device/report"), std::move(options));
    const Result<QJsonValue> data = co_await task;
    co_return api::ignoreData(data);
}

QCoro::Task<Result<void>> DeviceApi::generateAdvertisingId(QJsonObject record) {
    // The record is sent as given; nothing is added to it or checked here.
    auto task =
        m_http.post(QStringLiteral("/api/device/generate-advertising-id"), api::withBody(std::move(record)));
    const Result<QJsonValue> data = co_await task;
    co_return api::ignoreData(data);
}

QCoro::Task<Result<void>> DeviceApi::reportAdvertisingId(QJsonObject record) {
    auto task =
        m_http.post(QStringLiteral("/api/device/report-advertising-id"), api::withBody(std::move(record)));
    const Result<QJsonValue> data = co_await task;
    co_return api::ignoreData(data);
}

} // namespace kiwa::core
