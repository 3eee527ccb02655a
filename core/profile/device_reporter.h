#pragma once

// The device report of the push registration: sent after a permission request and at each token
// refresh when the platform provides a push token (the desktop has none, so nothing triggers it there).
// It waits for the analytics device id and does not repeat a report identical to the last one.

#include "device_api.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace kiwa::core {

class Clock;

inline constexpr int DEVICE_ID_MAX_ATTEMPTS = 12;
inline constexpr qint64 DEVICE_ID_RETRY_INTERVAL_MS = 1500;

enum class DeviceReportOutcome {
    Sent,
    SkippedNoDeviceId, // no device id after DEVICE_ID_MAX_ATTEMPTS reads
    SkippedDuplicate,  // same status, token and device id as the last report of this run
    Failed,            // the request failed; the same report may be tried again
};

class DeviceReporter : public QObject {
    Q_OBJECT
public:
    // `deviceId` reads the analytics device id (nullopt or blank while unknown).
    DeviceReporter(DeviceApi& api, Clock& clock, std::function<std::optional<QString>()> deviceId,
                   QObject* parent = nullptr);

    // `permission` is the notification permission: "granted", "denied" or anything else.
    QCoro::Task<DeviceReportOutcome> report(QString deviceToken, QString permission);

private:
    QCoro::Task<std::optional<QString>> awaitDeviceId();

    DeviceApi& m_api;
    Clock& m_clock;
    std::function<std::optional<QString>()> m_deviceId;
    std::optional<DeviceReport> m_last; // the last report sent (or being sent) in this run
};

} // namespace kiwa::core
