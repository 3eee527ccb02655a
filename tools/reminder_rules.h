#pragma once

// Reminders as the service sends them, validated into records, and how their schedules read on this
// device: times of day are kept in the reminder's own zone and shown in the device's wall clock (a
// daily 08:00 in Shanghai is 17:00 in a Los Angeles summer and 16:00 in its winter).

#include "core/result.h"
#include "core/text_lookup.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace kiwa::tools {

struct Reminder {
    qint64 id = 0;
    QString title;
    std::optional<QString> instruction;
    QString scheduleType; // ONCE, DAILY, WEEKLY, INTERVAL or UNKNOWN
    std::optional<QString> timeOfDay, daysOfWeek, runAt, windowStart, windowEnd, timezone;
    std::optional<int> intervalMinutes;
    QString status; // ACTIVE, PAUSED or COMPLETED
    std::optional<QString> nextRunAt, lastRunAt, deliveryTarget, creatorDisplayName;
    QString intensity; // LOW, MEDIUM or HIGH
    std::optional<qint64> creatorPersonId;
    bool mine = false;
};

struct ReminderList {
    QList<Reminder> ongoing, completed;
};

core::Result<Reminder> parseReminder(const QJsonValue& value);
core::Result<ReminderList> parseReminderList(const QJsonValue& value);

struct WallClock {
    int hour = 0;
    int minute = 0;
    int dayShift = 0; // the device's date minus the reminder zone's date (-1, 0 or +1)
    bool operator==(const WallClock&) const = default;
};

// The device-zone time of `hour`:`minute` on today's date (at `now`) in `reminderZone`. A blank or
// unknown reminder zone, or the device's own, leaves the time as it is.
WallClock toDeviceWallClock(int hour, int minute, const QString& reminderZone, const QDateTime& now,
                            const QTimeZone& deviceZone = QTimeZone::systemTimeZone());
int zoneOffsetMinutesAt(const QTimeZone& zone, const QDateTime& at);
// SUN..SAT moved by `shift` days, cyclically; unknown tokens come back unchanged.
QString shiftWeekdayToken(const QString& token, int shift);
QString formatWallClock(int hour, int minute);

// "Daily at 17:00", "Every Sun at 17:00", "Every 2 hours (09:00-21:00)", a date for a one-off.
QString formatReminderSchedule(const Reminder& reminder, const core::TextLookup& t, const QDateTime& now,
                               const QTimeZone& deviceZone = QTimeZone::systemTimeZone());
QString formatReminderDate(const QString& serverTimestamp, const core::TextLookup& t, const QDateTime& now,
                           const QTimeZone& deviceZone = QTimeZone::systemTimeZone());
QString reminderCreatorLabel(const Reminder& reminder, const core::TextLookup& t);

} // namespace kiwa::tools
