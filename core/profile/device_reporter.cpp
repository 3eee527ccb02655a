/*
 * Builds a device report from the push token, the permission and the analytics device id, and
 * sends it through DeviceApi unless it equals the last one. The device id is polled with Clock
 * sleeps. m_last holds the report that was sent or is still in flight, so duplicates are skipped
 * and a failed report can be retried.
 */
#include "device_reporter.h"

#include "clock.h"

#include <QPointer>

namespace kiwa::core {

DeviceReporter::DeviceReporter(DeviceApi& api, Clock& clock, std::function<std::optional<QString>()> deviceId,
                               QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_clock(clock)
    , m_deviceId(std::move(deviceId)) {}

QCoro::Task<DeviceReportOutcome> DeviceReporter::report(QString deviceToken, QString permission) {
    // Guards against the reporter being destroyed during either await, after which its members
    // must not be touched.
    QPointer<DeviceReporter> self(this);
    auto idTask = awaitDeviceId();
    const std::optional<QString> deviceId = co_await idTask;
    if (!self)
        co_return DeviceReportOutcome::Failed;
    if (!deviceId)
        co_return DeviceReportOutcome::SkippedNoDeviceId;
    DeviceReport report;
    report.deviceId = *deviceId;
    report.deviceToken = deviceToken;
    report.switchStatus = switchStatusForPermission(permission);
    if (m_last == report)
        co_return DeviceReportOutcome::SkippedDuplicate;
    // Remembered before sending, so a second identical report while this one travels is not sent.
    m_last = report;
    auto task = m_api.reportDevice(report);
    const Result<void> sent = co_await task;
    // On failure, m_last is cleared only if it still equals this report, because a newer report
    // may have replaced it while this one was in flight.
    if (sent.ok())
        co_return DeviceReportOutcome::Sent;
    // A report that never arrived may be sent again.
    if (self && m_last == report)
        m_last.reset();
    co_return DeviceReportOutcome::Failed;
}

QCoro::Task<std::optional<QString>> DeviceReporter::awaitDeviceId() {
    QPointer<DeviceReporter> self(this);
    // Reads at most DEVICE_ID_MAX_ATTEMPTS times with DEVICE_ID_RETRY_INTERVAL_MS between reads:
    // 12 reads and 11 waits, about 16.5 s before giving up. A missing reader or a blank id counts
    // as not yet known.
    for (int attempt = 1;; ++attempt) {
        const std::optional<QString> id = m_deviceId ? m_deviceId() : std::nullopt;
        if (id && !id->trimmed().isEmpty()) {
            const QString found = id->trimmed();
            co_return found;
        }
        if (attempt >= DEVICE_ID_MAX_ATTEMPTS)
            co_return std::nullopt;
        co_await m_clock.sleep(DEVICE_ID_RETRY_INTERVAL_MS);
        if (!self)
            co_return std::nullopt;
    }
}

} // namespace kiwa::core
