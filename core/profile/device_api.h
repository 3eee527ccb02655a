#pragma once

// Device reports of the push registration and the advertising-id calls. The answers carry nothing.

#include "base_query.h"
#include "result.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

namespace kiwa::core {

class HttpClient;

inline constexpr QLatin1String DEVICE_SWITCH_AUTHORIZED{"AUTHORIZED"};
inline constexpr QLatin1String DEVICE_SWITCH_DENIED{"DENIED"};
inline constexpr QLatin1String DEVICE_SWITCH_NOT_DETERMINED{"NOT_DETERMINED"};
inline constexpr QLatin1String DEVICE_REPORT_PLATFORM{"IOS"};
inline constexpr QLatin1String DEVICE_REPORT_ENVIRONMENT{"PRODUCTION"};

// "granted" → "AUTHORIZED", "denied" → "DENIED", anything else → "NOT_DETERMINED".
QString switchStatusForPermission(const QString& permission);

struct DeviceReport {
    QString deviceId;    // the analytics device id
    QString deviceToken; // the platform push token
    QString switchStatus;
    QString platform = QString(DEVICE_REPORT_PLATFORM);
    QString environment = QString(DEVICE_REPORT_ENVIRONMENT);
    QJsonObject toJson() const;
    bool operator==(const DeviceReport&) const = default;
};

class DeviceApi {
public:
    explicit DeviceApi(HttpClient& http)
        : m_http(http) {}

    QCoro::Task<Result<void>> reportDevice(DeviceReport report, QueryParams query = {});
    QCoro::Task<Result<void>> generateAdvertisingId(QJsonObject record);
    QCoro::Task<Result<void>> reportAdvertisingId(QJsonObject record);

private:
    HttpClient& m_http;
};

} // namespace kiwa::core
