/*
 * Turns free-text reminder requests in English and Chinese into a ReminderSpec, works out when a
 * spec is next due, and keeps reminders in the reminders table. Parsing matches one clause at a
 * time and cuts each matched clause out of a working copy of the text, so whatever remains becomes
 * the title. One-off reminders whose time has passed are marked COMPLETED lazily: list, setStatus
 * and alarms each call completeDue before they read. Rows are read through the kColumns list and
 * rowFrom, whose column positions must stay in step, and toJson adds the next run computed from
 * the stored spec.
 */
#include "reminder_store.h"

#include "clock.h"
#include "common.h"
#include "database.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace kiwa::service {

namespace {

// Index 0 is Monday, so QDate::dayOfWeek() - 1 maps into this list. These spellings are what
// daysOfWeek stores, comma-separated.
const QStringList kWeekdays{u"MON"_s, u"TUE"_s, u"WED"_s, u"THU"_s, u"FRI"_s, u"SAT"_s, u"SUN"_s};
// rowFrom reads these columns by position. Adding or reordering a column here needs the same
// change in rowFrom.
const QString kColumns = u"id, conversation_id, creator_no, status, title, schedule_type, time_of_day, "
                         u"days_of_week, run_at, interval_minutes, timezone, intensity, last_run_at"_s;

// An unknown or empty zone name falls back to UTC.
QTimeZone zoneOf(const QString& name) {
    QTimeZone zone(name.toUtf8());
    return zone.isValid() ? zone : QTimeZone::utc();
}

// Zero-padded, so (8, 5) gives "08:05", the form parseTimeOfDay reads back.
QString hhmm(int hour, int minute) {
    return u"%1:%2"_s.arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

// Digits are tried first ("12" gives 12). Next, a single character in 一…十 gives its position plus
// one, so 十 is 10. Last, an English word gives its position plus one, and an unknown word gives -1
// + 1 = 0.
int numberWord(const QString& word) {
    static const QStringList words{u"one"_s,   u"two"_s,   u"three"_s, u"four"_s, u"five"_s,   u"six"_s,
                                   u"seven"_s, u"eight"_s, u"nine"_s,  u"ten"_s,  u"eleven"_s, u"twelve"_s};
    static const QString digits = u"一二三四五六七八九十"_s;
    bool ok = false;
    const int n = word.toInt(&ok);
    if (ok)
        return n;
    if (word.size() == 1 && digits.contains(word))
        return int(digits.indexOf(word)) + 1;
    return int(words.indexOf(word.toLower())) + 1;
}

struct Clause {
    QRegularExpressionMatch match;
    bool found() const { return match.hasMatch(); }
};

// The pattern is compiled on each call and matched case-insensitively. On a match, the first
// matched span is removed from `text` in place, so later finds and the title no longer see it.
Clause find(QString& text, const QString& pattern) {
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    Clause clause{re.match(text)};
    if (clause.found())
        text.remove(clause.match.capturedStart(), clause.match.capturedLength());
    return clause;
}

// "8:30", "8pm", "8点半", "下午3点"; -1 when the text names no time of day.
int minuteOfDay(QString& text) {
    // Three forms are tried in order and the first match wins. For example, "8:30pm" gives hour 8,
    // which is below 12, so it becomes 20, and 20*60+30 = 1230. "12:15am" keeps hour 12 (735),
    // because am is never adjusted here. The hour is taken mod 24 and minutes are clamped to 59.
    if (Clause c = find(text, u"(?:at\\s*)?(\\d{1,2})[:：](\\d{2})\\s*(am|pm)?"_s); c.found()) {
        int hour = c.match.captured(1).toInt() % 24;
        if (c.match.captured(3).toLower() == u"pm"_s && hour < 12)
            hour += 12;
        return hour * 60 + std::min(59, c.match.captured(2).toInt());
    }
    // The hour is taken mod 12 before pm adds 12: "8pm" gives 1200, "12am" gives 0 and "12pm"
    // gives 720.
    if (Clause c = find(text, u"(?:at\\s*)?(\\d{1,2})\\s*(am|pm)"_s); c.found()) {
        const int hour =
            c.match.captured(1).toInt() % 12 + (c.match.captured(2).toLower() == u"pm"_s ? 12 : 0);
        return hour * 60;
    }
    // 下午 and 晚上 move hours below 12 into the afternoon, while the other prefixes leave the hour as
    // written, so 下午3点 gives 900. 半 means 30, otherwise the optional number is the minutes.
    if (Clause c = find(text, u"(早上|上午|中午|下午|晚上)?(\\d{1,2})点(半|(\\d{1,2})分?)?"_s); c.found()) {
        int hour = c.match.captured(2).toInt() % 24;
        const QString part = c.match.captured(1);
        if ((part == u"下午"_s || part == u"晚上"_s) && hour < 12)
            hour += 12;
        const int minute = c.match.captured(3) == u"半"_s ? 30 : c.match.captured(4).toInt();
        return hour * 60 + std::min(59, minute);
    }
    return -1;
}

// Strips the request phrase at the start, then trailing words such as "at" or "tomorrow" and a
// leading "to" or "that". This runs up to three times, since each removal can expose another such
// word. It then trims punctuation at both ends and caps the title at 120 characters.
QString cleanTitle(QString text) {
    static const QRegularExpression lead(
        u"^(?:please\\s+)?(?:remind\\s+(?:me|us)\\s*(?:to\\s+|about\\s+|of\\s+)?|请?提醒我们?)"_s,
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression fillers(
        u"\\b(?:at|on|every|each|daily|tomorrow|to)\\s*$|^\\s*(?:to|that)\\b"_s,
        QRegularExpression::CaseInsensitiveOption);
    text = text.simplified();
    text.remove(lead);
    text = text.simplified();
    for (int i = 0; i < 3; ++i)
        text = text.remove(fillers).simplified();
    while (!text.isEmpty() && QStringLiteral(",.，。!！、 :：").contains(text.back()))
        text.chop(1);
    // At the front, the characters 要 and 去 are dropped as well as punctuation.
    while (!text.isEmpty() && QStringLiteral(",.，。!！、 :：要去").contains(text.front()))
        text.remove(0, 1);
    return text.left(120);
}

qint64 atLocal(const QDate& date, int minuteOfDay, const QTimeZone& zone) {
    return QDateTime(date, QTime(minuteOfDay / 60, minuteOfDay % 60), zone).toMSecsSinceEpoch();
}

// Reads back a stored "HH:MM" string. The hour is taken mod 24 and minutes are not clamped; any
// other shape gives -1.
int parseTimeOfDay(const QString& text) {
    static const QRegularExpression re(u"^(\\d{1,2}):(\\d{2})$"_s);
    const auto m = re.match(text);
    return m.hasMatch() ? (m.captured(1).toInt() % 24) * 60 + m.captured(2).toInt() : -1;
}

} // namespace

// Returns nothing unless the text contains "remind me/us" or 提醒我. The relative form "in N
// minutes/hours", then N分钟后/小时后, then repeating intervals are tried first. Only when none of them
// matched does it look for a time of day with weekly, daily or one-off wording.
std::optional<ReminderSpec> parseReminderRequest(const QString& text, const QString& zoneName, qint64 nowMs) {
    static const QRegularExpression asks(u"remind\\s+(me|us)|提醒我"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    if (!asks.match(text).hasMatch())
        return std::nullopt;
    QString rest = text;
    ReminderSpec spec;
    // An invalid zoneName becomes Asia/Shanghai, so zoneOf's UTC fallback never applies to a
    // parsed spec.
    spec.timezone = QTimeZone(zoneName.toUtf8()).isValid() ? zoneName : u"Asia/Shanghai"_s;
    const QTimeZone zone = zoneOf(spec.timezone);
    const QString number =
        u"(\\d+|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|[一二三四五六七八九十])"_s;

    // For example, "in 5 minutes" with nowMs 1000000 gives 1000000 + 5*60000 = 1300000. A unit
    // starting with 'h' counts hours.
    if (Clause c = find(rest, u"in\\s+"_s + number + u"\\s*(minutes?|mins?|hours?)"_s); c.found()) {
        const int n = numberWord(c.match.captured(1));
        spec.scheduleType = u"ONCE"_s;
        spec.runAtMs = nowMs + qint64(n) * (c.match.captured(2).startsWith(u'h') ? 3600000 : 60000);
    } else if (Clause c = find(rest, number + u"\\s*(分钟|小时)后"_s); c.found()) {
        spec.scheduleType = u"ONCE"_s;
        spec.runAtMs = nowMs + qint64(numberWord(c.match.captured(1))) *
                                   (c.match.captured(2) == u"小时"_s ? 3600000 : 60000);
    } else if (Clause c = find(rest, u"every\\s+(?:"_s + number + u"\\s+)?(hours?|minutes?|mins?)|每"_s +
                                         number + u"?\\s*个?(小时|分钟)"_s);
               c.found()) {
        // The English branch fills captures 1 and 2 and the Chinese branch fills 3 and 4. "every
        // hour" has no number, so count is 1 and the interval is 60 minutes. "每2小时" gives 120
        // minutes. A word numberWord reads as 0 is raised to 1.
        const QString n = c.match.captured(1).isEmpty() ? c.match.captured(3) : c.match.captured(1);
        const QString unit = c.match.captured(2).isEmpty() ? c.match.captured(4) : c.match.captured(2);
        spec.scheduleType = u"INTERVAL"_s;
        const int count = n.isEmpty() ? 1 : std::max(1, numberWord(n));
        spec.intervalMinutes = count * (unit.startsWith(u'h') || unit == u"小时"_s ? 60 : 1);
    }
    // Every schedule in this branch needs a time of day. A weekly or daily request without a time,
    // or text with no schedule words at all, gives nothing.
    if (spec.scheduleType.isEmpty()) {
        static const QStringList english{u"mon"_s, u"tue"_s, u"wed"_s, u"thu"_s,
                                         u"fri"_s, u"sat"_s, u"sun"_s};
        static const QString chinese = u"一二三四五六日"_s;
        // This runs first, so the time clause is already cut from rest before the day words are
        // searched.
        const int minute = minuteOfDay(rest);
        if (Clause c = find(
                rest, u"every\\s+(mon|tue|wed|thu|fri|sat|sun)[a-z]*|每(?:周|星期)([一二三四五六日天])"_s);
            c.found()) {
            // The English index runs mon=0 to sun=6, and the Chinese index runs 一=0 to 日=6, with 天
            // read as 日. Both index into kWeekdays.
            const int day =
                c.match.captured(1).isEmpty()
                    ? int(chinese.indexOf(c.match.captured(2) == u"天"_s ? u"日"_s : c.match.captured(2)))
                    : int(english.indexOf(c.match.captured(1).toLower()));
            spec.scheduleType = u"WEEKLY"_s;
            spec.daysOfWeek = kWeekdays.value(day);
        } else if (find(rest, u"every\\s*(day|morning|evening|night)|daily|each\\s+day|每天|每日"_s)
                       .found()) {
            spec.scheduleType = u"DAILY"_s;
        } else if (minute >= 0) {
            // For example, at 21:00 local "remind me at 8pm" finds today's 20:00 already past and
            // moves to tomorrow's 20:00. "tomorrow" starts from the next day.
            const bool tomorrow = find(rest, u"tomorrow|明天"_s).found();
            const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs, zone).date();
            QDate date = tomorrow ? today.addDays(1) : today;
            if (atLocal(date, minute, zone) <= nowMs)
                date = date.addDays(1);
            spec.scheduleType = u"ONCE"_s;
            spec.runAtMs = atLocal(date, minute, zone);
        }
        if (spec.scheduleType.isEmpty() || minute < 0)
            return std::nullopt;
        // ONCE keeps only runAtMs, while DAILY and WEEKLY keep the "HH:MM" time.
        if (spec.scheduleType != u"ONCE"_s)
            spec.timeOfDay = hhmm(minute / 60, minute % 60);
    }
    // HIGH intensity is what makes alarms() report a reminder as an alarm.
    if (find(rest, u"\\b(alarm|loud|wake me)\\b|闹钟"_s).found())
        spec.intensity = u"HIGH"_s;
    spec.title = cleanTitle(rest);
    if (spec.title.isEmpty())
        spec.title = text.contains(u"提醒"_s) ? u"提醒"_s : u"Reminder"_s;
    return spec;
}

// ONCE gives runAtMs while it is in the future. INTERVAL counts from now, not from creation or the
// last run. Otherwise the loop scans today plus 8 days for the first local time after now on an
// allowed weekday. Example: WEEKLY "MON" at 08:00 checked on a Monday at 09:00 skips offsets 0 to
// 6 and returns next Monday (offset 7). Any other type with a valid time behaves like DAILY.
qint64 nextReminderRun(const ReminderSpec& spec, qint64 nowMs) {
    if (spec.scheduleType == u"ONCE"_s)
        return spec.runAtMs > nowMs ? spec.runAtMs : 0;
    if (spec.scheduleType == u"INTERVAL"_s)
        return spec.intervalMinutes > 0 ? nowMs + qint64(spec.intervalMinutes) * 60000 : 0;
    const int minute = parseTimeOfDay(spec.timeOfDay);
    if (minute < 0)
        return 0;
    const QTimeZone zone = zoneOf(spec.timezone);
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs, zone).date();
    for (int offset = 0; offset <= 8; ++offset) {
        const QDate date = today.addDays(offset);
        if (spec.scheduleType == u"WEEKLY"_s &&
            !spec.daysOfWeek.split(u',').contains(kWeekdays.value(date.dayOfWeek() - 1)))
            continue;
        const qint64 at = atLocal(date, minute, zone);
        if (at > nowMs)
            return at;
    }
    return 0;
}

// Inserts the reminder as ACTIVE with the clock's now as created_at, and returns the new row id. A
// runAtMs of 0 is stored as NULL.
qint64 ReminderStore::create(const QString& conversationId, const QString& creatorNo,
                             const ReminderSpec& spec) {
    db_.exec(
        u"INSERT INTO reminders (conversation_id, creator_no, status, title, schedule_type, time_of_day, "
        u"days_of_week, run_at, interval_minutes, timezone, intensity, created_at) "
        u"VALUES (?, ?, 'ACTIVE', ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        {conversationId, creatorNo, spec.title, spec.scheduleType, spec.timeOfDay, spec.daysOfWeek,
         spec.runAtMs ? QVariant(spec.runAtMs) : QVariant(), spec.intervalMinutes, spec.timezone,
         spec.intensity, clock_.nowMs()});
    return db_.lastInsertId();
}

namespace {

// NULL run_at or last_run_at reads as 0, which toJson treats as absent.
ReminderRow rowFrom(const Row& r) {
    ReminderRow row;
    row.id = r.value(0).toLongLong();
    row.conversationId = r.value(1).toString();
    row.creatorNo = r.value(2).toString();
    row.status = r.value(3).toString();
    row.spec.title = r.value(4).toString();
    row.spec.scheduleType = r.value(5).toString();
    row.spec.timeOfDay = r.value(6).toString();
    row.spec.daysOfWeek = r.value(7).toString();
    row.spec.runAtMs = r.value(8).toLongLong();
    row.spec.intervalMinutes = r.value(9).toInt();
    row.spec.timezone = r.value(10).toString();
    row.spec.intensity = r.value(11).toString();
    row.lastRunAtMs = r.value(12).toLongLong();
    return row;
}

} // namespace

// Marks ONCE reminders whose run_at is at or before now as COMPLETED and copies run_at into
// last_run_at. Paused ones are included, since only COMPLETED rows are excluded, and NULL run_at
// never matches the comparison.
void ReminderStore::completeDue(const QString& conversationId) {
    db_.exec(u"UPDATE reminders SET status = 'COMPLETED', last_run_at = run_at WHERE conversation_id = ? "
             u"AND schedule_type = 'ONCE' AND status != 'COMPLETED' AND run_at <= ?"_s,
             {conversationId, clock_.nowMs()});
}

std::optional<ReminderRow> ReminderStore::row(const QString& conversationId, qint64 id) const {
    const auto r =
        db_.one(u"SELECT "_s + kColumns + u" FROM reminders WHERE id = ? AND conversation_id = ?"_s,
                {id, conversationId});
    if (!r)
        return std::nullopt;
    return rowFrom(*r);
}

// "mine" compares the creator with the asking user. creatorPersonId is added only when creatorNo
// parses as a number. Each call looks up the creator's nickname. nextRunAt appears only for ACTIVE
// reminders with a non-zero next run.
QJsonObject ReminderStore::toJson(const ReminderRow& row, const QString& userNo) const {
    QJsonObject o{{u"id"_s, double(row.id)},
                  {u"title"_s, row.spec.title},
                  {u"scheduleType"_s, row.spec.scheduleType},
                  {u"timezone"_s, row.spec.timezone},
                  {u"status"_s, row.status},
                  {u"intensity"_s, row.spec.intensity},
                  {u"mine"_s, row.creatorNo == userNo}};
    bool ok = false;
    const qint64 creator = row.creatorNo.toLongLong(&ok);
    if (ok)
        o.insert(u"creatorPersonId"_s, double(creator));
    const auto name = db_.one(u"SELECT nickname FROM users WHERE user_no = ?"_s, {row.creatorNo});
    if (name && !name->value(0).toString().isEmpty())
        o.insert(u"creatorDisplayName"_s, name->value(0).toString());
    if (!row.spec.timeOfDay.isEmpty())
        o.insert(u"timeOfDay"_s, row.spec.timeOfDay);
    if (!row.spec.daysOfWeek.isEmpty())
        o.insert(u"daysOfWeek"_s, row.spec.daysOfWeek);
    if (row.spec.runAtMs)
        o.insert(u"runAt"_s, isoTime(row.spec.runAtMs));
    if (row.spec.intervalMinutes > 0)
        o.insert(u"intervalMinutes"_s, row.spec.intervalMinutes);
    if (row.lastRunAtMs)
        o.insert(u"lastRunAt"_s, isoTime(row.lastRunAtMs));
    if (row.status == u"ACTIVE"_s)
        if (const qint64 next = nextReminderRun(row.spec, clock_.nowMs()))
            o.insert(u"nextRunAt"_s, isoTime(next));
    return o;
}

// Because completeDue runs first, a one-off whose time has passed is listed under completed.
QJsonObject ReminderStore::list(const QString& conversationId, const QString& userNo) {
    completeDue(conversationId);
    QJsonArray ongoing, completed;
    for (const Row& r :
         db_.select(u"SELECT "_s + kColumns + u" FROM reminders WHERE conversation_id = ? ORDER BY id"_s,
                    {conversationId})) {
        const ReminderRow row = rowFrom(r);
        (row.status == u"COMPLETED"_s ? completed : ongoing).append(toJson(row, userNo));
    }
    return {{u"ongoing"_s, ongoing}, {u"completed"_s, completed}};
}

QJsonObject ReminderStore::setStatus(const QString& conversationId, qint64 id, const QString& status,
                                     const QString& userNo) {
    // The status is validated before the lookup, so a bad status is a 400 even for an id that does
    // not exist.
    if (status != u"ACTIVE"_s && status != u"PAUSED"_s)
        throw ApiError::badRequest(u"status must be ACTIVE or PAUSED"_s);
    completeDue(conversationId);
    const auto found = row(conversationId, id);
    if (!found)
        throw ApiError::biz(404, u"reminder not found"_s);
    if (found->status == u"COMPLETED"_s)
        throw ApiError::biz(409, u"reminder already completed"_s);
    // Updating by id alone is enough because row() has already matched the conversation. The row
    // is then read again, so the reply shows the stored state.
    db_.exec(u"UPDATE reminders SET status = ? WHERE id = ?"_s, {status, id});
    return toJson(*row(conversationId, id), userNo);
}

void ReminderStore::remove(const QString& conversationId, qint64 id) {
    // Zero affected rows covers both an unknown id and an id from another conversation, and both
    // become a 404.
    if (db_.exec(u"DELETE FROM reminders WHERE id = ? AND conversation_id = ?"_s, {id, conversationId}) == 0)
        throw ApiError::biz(404, u"reminder not found"_s);
}

// The two flags count every ACTIVE reminder, but only HIGH ones become alarms. Each alarm gains
// originConversationId and loses the per-user and bookkeeping fields.
QJsonObject ReminderStore::alarms(const QStringList& conversationIds, const QString& userNo) {
    QJsonArray alarms;
    bool active = false, recurring = false;
    for (const QString& conversationId : conversationIds) {
        completeDue(conversationId);
        for (const Row& r :
             db_.select(u"SELECT "_s + kColumns +
                            u" FROM reminders WHERE conversation_id = ? AND status = 'ACTIVE'"_s,
                        {conversationId})) {
            const ReminderRow row = rowFrom(r);
            active = true;
            recurring = recurring || row.spec.scheduleType != u"ONCE"_s;
            if (row.spec.intensity != u"HIGH"_s)
                continue;
            QJsonObject alarm = toJson(row, userNo);
            alarm.insert(u"originConversationId"_s, conversationId);
            for (const QString& key : {u"status"_s, u"intensity"_s, u"mine"_s, u"creatorPersonId"_s,
                                       u"creatorDisplayName"_s, u"intervalMinutes"_s, u"lastRunAt"_s})
                alarm.remove(key);
            alarms.append(alarm);
        }
    }
    return {{u"alarms"_s, alarms}, {u"hasActiveReminder"_s, active}, {u"hasActiveRecurring"_s, recurring}};
}

bool ReminderStore::recommendationEnabled(const QString& conversationId) const {
    const auto r =
        db_.one(u"SELECT enabled FROM reminder_recommendation WHERE conversation_id = ?"_s, {conversationId});
    // No stored row means suggestions are enabled.
    return !r || r->value(0).toBool();
}

// An upsert: the first call inserts a row and later calls overwrite enabled.
void ReminderStore::setRecommendationEnabled(const QString& conversationId, bool enabled) {
    db_.exec(u"INSERT INTO reminder_recommendation (conversation_id, enabled) VALUES (?, ?) "
             u"ON CONFLICT(conversation_id) DO UPDATE SET enabled = excluded.enabled"_s,
             {conversationId, enabled ? 1 : 0});
}

} // namespace kiwa::service
