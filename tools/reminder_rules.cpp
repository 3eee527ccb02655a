/*
 * Turns the service's JSON reminders into validated Reminder records, then writes their schedules
 * as text for this device. parseReminder reads fields through a FieldReader that keeps only the
 * first error, and parseReminderList applies it to the ongoing and completed arrays. A time of day
 * stored in the reminder's own zone goes through toDeviceWallClock. That function finds the real
 * instant in that zone and reads it back in the device zone, along with a day shift.
 * formatReminderSchedule applies that shift to weekly weekday tokens as well. All visible text
 * comes from the TextLookup; when no lookup is set, the raw key is shown instead.
 */
#include "reminder_rules.h"

#include "core/server_time.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace kiwa::tools {

using core::Error;
using core::Result;

namespace {

// The Sunday-first order is used only to shift weekday tokens. The Monday-first list below gives
// the index into the translated weekday shorts, so that comma-separated translation must also
// start with Monday.
const QStringList kSunFirst{QStringLiteral("SUN"), QStringLiteral("MON"), QStringLiteral("TUE"),
                            QStringLiteral("WED"), QStringLiteral("THU"), QStringLiteral("FRI"),
                            QStringLiteral("SAT")};
const QStringList kMonFirst{QStringLiteral("MON"), QStringLiteral("TUE"), QStringLiteral("WED"),
                            QStringLiteral("THU"), QStringLiteral("FRI"), QStringLiteral("SAT"),
                            QStringLiteral("SUN")};

// Reads one field; records the first problem in `error`.
struct FieldReader {
    // Both members are references, so a reader must not outlive the JSON object or the error slot
    // it was built on.
    const QJsonObject& o;
    std::optional<Error>& error;

    // A missing or non-string value still returns, as an empty string, so parsing goes on to later
    // fields. Only the first problem is kept in error.
    QString required(const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString() && !error)
            error = Error::validation(QStringLiteral("Expected string"), QLatin1String(key));
        return v.toString();
    }
    // Absent and null both mean "not given". A present value of any other type is an error and
    // also reads as nullopt.
    std::optional<QString> optional(const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString()) {
            if (!error)
                error = Error::validation(QStringLiteral("Expected string"), QLatin1String(key));
            return std::nullopt;
        }
        return v.toString();
    }
    // With required false, absent or null gives nullopt. With required true, they fall through to
    // the isDouble check and become an error. JSON numbers arrive as doubles, so callers cast them
    // to the integer type they need.
    std::optional<double> number(const char* key, bool required) {
        const QJsonValue v = o.value(QLatin1String(key));
        if ((v.isUndefined() || v.isNull()) && !required)
            return std::nullopt;
        if (!v.isDouble()) {
            if (!error)
                error = Error::validation(QStringLiteral("Expected number"), QLatin1String(key));
            return std::nullopt;
        }
        return v.toDouble();
    }
};

// Unrecognised values are not errors. A scheduleType of "HOURLY" becomes "UNKNOWN", and any
// intensity other than MEDIUM or HIGH, including an empty one, becomes LOW.
QString oneOf(const QString& value, const QStringList& known, const QString& fallback) {
    return known.contains(value) ? value : fallback;
}

// Without a lookup the key itself is returned, so params are dropped.
QString t(const core::TextLookup& lookup, const char* key, const QVariantMap& params = {}) {
    return lookup ? lookup(QLatin1String(key), params) : QLatin1String(key);
}

std::optional<std::pair<int, int>> parseTime(const QString& text) {
    // Accepts one or two hour digits and exactly two minute digits, so "7:30" gives (7, 30).
    // Ranges are not checked here.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return std::pair{m.captured(1).toInt(), m.captured(2).toInt()};
}

// A time of the reminder shown in the device's wall clock, or the raw text with no shift.
std::pair<QString, int> deviceTime(const QString& text, const Reminder& r, const QDateTime& now,
                                   const QTimeZone& deviceZone) {
    // A reminder with no timezone passes an empty zone name, which toDeviceWallClock treats as "no
    // conversion".
    const auto time = parseTime(text);
    if (!time)
        return {text, 0};
    const WallClock wall =
        toDeviceWallClock(time->first, time->second, r.timezone.value_or(QString()), now, deviceZone);
    // The result is always re-padded, so "7:30" in the device's own zone still shows as "07:30".
    return {formatWallClock(wall.hour, wall.minute), wall.dayShift};
}

} // namespace

// Every field is read even after a failure, so the error returned is the first problem met in
// field order. Once any error is set, the partly built record is discarded.
Result<Reminder> parseReminder(const QJsonValue& value) {
    if (!value.isObject())
        return Error::validation(QStringLiteral("Expected object"));
    const QJsonObject o = value.toObject();
    std::optional<Error> error;
    FieldReader f{o, error};
    Reminder r;
    // A missing id is an error; value_or(0) only keeps reading going. A fractional id is truncated
    // by the cast.
    r.id = qint64(f.number("id", true).value_or(0));
    r.title = f.required("title");
    r.instruction = f.optional("instruction");
    r.scheduleType = oneOf(f.required("scheduleType"),
                           {QStringLiteral("ONCE"), QStringLiteral("DAILY"), QStringLiteral("WEEKLY"),
                            QStringLiteral("INTERVAL")},
                           QStringLiteral("UNKNOWN"));
    r.timeOfDay = f.optional("timeOfDay");
    r.daysOfWeek = f.optional("daysOfWeek");
    r.runAt = f.optional("runAt");
    // Absent stays nullopt; a value of 90.5 would become 90.
    if (const auto minutes = f.number("intervalMinutes", false))
        r.intervalMinutes = int(*minutes);
    r.windowStart = f.optional("windowStart");
    r.windowEnd = f.optional("windowEnd");
    r.timezone = f.optional("timezone");
    r.status = f.required("status");
    // Checked only when no earlier error is set, so a missing status reports "Expected string"
    // rather than "Unknown status". Unlike scheduleType, an unknown status is rejected, not
    // defaulted.
    if (!error &&
        !QStringList{QStringLiteral("ACTIVE"), QStringLiteral("PAUSED"), QStringLiteral("COMPLETED")}
             .contains(r.status))
        error = Error::validation(QStringLiteral("Unknown status"), QStringLiteral("status"));
    r.nextRunAt = f.optional("nextRunAt");
    r.lastRunAt = f.optional("lastRunAt");
    r.deliveryTarget = f.optional("deliveryTarget");
    r.intensity = oneOf(f.required("intensity"), {QStringLiteral("MEDIUM"), QStringLiteral("HIGH")},
                        QStringLiteral("LOW"));
    if (const auto creator = f.number("creatorPersonId", false))
        r.creatorPersonId = qint64(*creator);
    r.creatorDisplayName = f.optional("creatorDisplayName");
    // mine must be a real boolean; a missing one is an error, not false.
    const QJsonValue mine = o.value(QStringLiteral("mine"));
    if (!mine.isBool() && !error)
        error = Error::validation(QStringLiteral("Expected boolean"), QStringLiteral("mine"));
    r.mine = mine.toBool();
    if (error)
        return *error;
    return r;
}

// ongoing is read before completed. The first non-array or bad item fails the whole list, and
// nothing partial is returned.
Result<ReminderList> parseReminderList(const QJsonValue& value) {
    if (!value.isObject())
        return Error::validation(QStringLiteral("Expected object"));
    ReminderList list;
    for (const auto& [key, target] :
         {std::pair{"ongoing", &list.ongoing}, std::pair{"completed", &list.completed}}) {
        const QJsonValue items = value.toObject().value(QLatin1String(key));
        if (!items.isArray())
            return Error::validation(QStringLiteral("Expected array"), QLatin1String(key));
        for (const QJsonValue& item : items.toArray()) {
            Result<Reminder> r = parseReminder(item);
            if (!r.ok())
                return r.error();
            target->append(r.value());
        }
    }
    return list;
}

// Cuts the instant down to whole minutes before asking for the offset, then turns seconds into
// minutes. For example, UTC+08:00 gives 480.
int zoneOffsetMinutesAt(const QTimeZone& zone, const QDateTime& at) {
    const QDateTime minute = QDateTime::fromSecsSinceEpoch(at.toSecsSinceEpoch() / 60 * 60, QTimeZone::utc());
    return zone.offsetFromUtc(minute) / 60;
}

WallClock toDeviceWallClock(int hour, int minute, const QString& reminderZone, const QDateTime& now,
                            const QTimeZone& deviceZone) {
    // hour % 24 lets 24:00 read as 00:00. This fallback carries no day shift.
    const WallClock unchanged{hour % 24, minute, 0};
    const QTimeZone zone(reminderZone.trimmed().toUtf8());
    if (reminderZone.trimmed().isEmpty() || !zone.isValid() || !deviceZone.isValid() ||
        zone.id() == deviceZone.id())
        return unchanged;
    // The date is today in the reminder's zone as seen at now. The day shift is measured from that
    // date, so two zones on either side of midnight give a non-zero shift.
    const QDate reminderDate = now.toTimeZone(zone).date();
    const QDateTime wanted(reminderDate, QTime(hour % 24, minute), QTimeZone::utc());
    // Start from the wanted numbers read as UTC and correct by what the zone shows there (twice at
    // most: the first correction may cross the zone's own offset change).
    qint64 instant = wanted.toSecsSinceEpoch();
    // Take 08:00 in Asia/Shanghai (UTC+8). Pass one starts at 08:00 UTC, which Shanghai shows as
    // 16:00, so diff is −8h and the instant moves to 00:00 UTC. Pass two shows 08:00, so diff is 0
    // and the loop stops.
    for (int i = 0; i < 2; ++i) {
        const QDateTime shown = QDateTime::fromSecsSinceEpoch(instant, zone);
        const qint64 shownAsUtc = QDateTime(shown.date(), shown.time(), QTimeZone::utc()).toSecsSinceEpoch();
        const qint64 diff = wanted.toSecsSinceEpoch() - shownAsUtc;
        // After two passes the loop ends whatever diff remains, for example for a wall time that a
        // clock change skips.
        if (diff == 0)
            break;
        instant += diff;
    }
    // Continuing the example on a summer date: 00:00 UTC is 17:00 the previous day in Los Angeles,
    // so the result is {17, 0, −1}.
    const QDateTime device = QDateTime::fromSecsSinceEpoch(instant, deviceZone);
    // An invalid device time falls back to the reminder's own numbers.
    if (!device.isValid())
        return unchanged;
    return {device.time().hour(), device.time().minute(), int(reminderDate.daysTo(device.date()))};
}

// The lookup ignores case, but a known token comes back uppercase. Wrapping twice keeps negative
// shifts in range: SUN with −1 gives ((0−1)%7+7)%7 = 6, which is SAT.
QString shiftWeekdayToken(const QString& token, int shift) {
    const qsizetype index = kSunFirst.indexOf(token.toUpper());
    if (index < 0)
        return token;
    return kSunFirst[((index + shift) % 7 + 7) % 7];
}

// Both parts are zero-padded to two digits, so (7, 5) gives "07:05".
QString formatWallClock(int hour, int minute) {
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

// An unparseable timestamp gives an empty string, which callers read as "no date". Both sides of
// the year test use the device zone, and a date in the current year leaves the year out.
QString formatReminderDate(const QString& serverTimestamp, const core::TextLookup& lookup,
                           const QDateTime& now, const QTimeZone& deviceZone) {
    const QDateTime parsed = core::parseServerDate(serverTimestamp);
    if (!parsed.isValid())
        return {};
    const QDateTime at = parsed.toTimeZone(deviceZone);
    const QString time = formatWallClock(at.time().hour(), at.time().minute());
    if (at.date().year() == now.toTimeZone(deviceZone).date().year())
        return t(lookup, "reminder.dateMd",
                 {{QStringLiteral("m"), at.date().month()},
                  {QStringLiteral("d"), at.date().day()},
                  {QStringLiteral("time"), time}});
    return t(lookup, "reminder.dateYmd",
             {{QStringLiteral("y"), at.date().year()},
              {QStringLiteral("m"), at.date().month()},
              {QStringLiteral("d"), at.date().day()},
              {QStringLiteral("time"), time}});
}

// UNKNOWN schedules, and INTERVAL ones without intervalMinutes, fall through to the next-run text.
// That text is empty if nextRunAt is missing or unparseable. ONCE without runAt returns empty and
// does not fall through.
QString formatReminderSchedule(const Reminder& r, const core::TextLookup& lookup, const QDateTime& now,
                               const QTimeZone& deviceZone) {
    const QString type = r.scheduleType;
    if (type == QLatin1String("DAILY")) {
        // A daily reminder fires every day, so only the converted wall time matters and the day
        // shift is dropped.
        const auto [time, shift] = deviceTime(r.timeOfDay.value_or(QString()), r, now, deviceZone);
        Q_UNUSED(shift)
        return t(lookup, "reminder.scheduleDaily", {{QStringLiteral("time"), time}});
    }
    if (type == QLatin1String("WEEKLY")) {
        const auto [time, shift] = deviceTime(r.timeOfDay.value_or(QString()), r, now, deviceZone);
        const QStringList shorts = t(lookup, "reminder.weekdayShorts").split(QLatin1Char(','));
        QStringList days;
        for (const QString& token :
             r.daysOfWeek.value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // Example: a WEEKLY SUN at 08:00 Shanghai seen in Los Angeles has shift −1. SUN
            // becomes SAT, which is index 5 in the Monday-first list. Unknown tokens, or indexes
            // past the translated list, are dropped.
            const qsizetype index = kMonFirst.indexOf(shiftWeekdayToken(token.trimmed(), shift).toUpper());
            if (index >= 0 && index < shorts.size())
                days.append(shorts[index]);
        }
        return t(lookup, "reminder.scheduleWeekly",
                 {{QStringLiteral("days"), days.join(t(lookup, "reminder.weekdayJoin"))},
                  {QStringLiteral("time"), time}});
    }
    if (type == QLatin1String("ONCE"))
        return r.runAt ? formatReminderDate(*r.runAt, lookup, now, deviceZone) : QString();
    if (type == QLatin1String("INTERVAL") && r.intervalMinutes) {
        const int minutes = *r.intervalMinutes;
        QString every;
        // Whole hours read as hours: 60 is hourly and 120 gives n = 2. A value like 90 stays
        // "every 90 minutes".
        if (minutes >= 60 && minutes % 60 == 0)
            every = minutes == 60
                        ? t(lookup, "reminder.scheduleHourly")
                        : t(lookup, "reminder.scheduleEveryHours", {{QStringLiteral("n"), minutes / 60}});
        else
            every = t(lookup, "reminder.scheduleEveryMinutes", {{QStringLiteral("n"), minutes}});
        // The window is shown only when both ends exist. Each end is converted on its own, and its
        // day shift is dropped.
        if (!r.windowStart || !r.windowEnd)
            return every;
        return t(lookup, "reminder.scheduleIntervalWindow",
                 {{QStringLiteral("every"), every},
                  {QStringLiteral("start"), deviceTime(*r.windowStart, r, now, deviceZone).first},
                  {QStringLiteral("end"), deviceTime(*r.windowEnd, r, now, deviceZone).first}});
    }
    if (!r.nextRunAt)
        return {};
    const QString date = formatReminderDate(*r.nextRunAt, lookup, now, deviceZone);
    return date.isEmpty() ? QString()
                          : t(lookup, "reminder.scheduleNextAt", {{QStringLiteral("date"), date}});
}

// A blank or whitespace-only name uses the fallback text.
QString reminderCreatorLabel(const Reminder& reminder, const core::TextLookup& lookup) {
    const QString name = reminder.creatorDisplayName.value_or(QString()).trimmed();
    return name.isEmpty() ? t(lookup, "reminder.creatorFallback") : name;
}

} // namespace kiwa::tools
