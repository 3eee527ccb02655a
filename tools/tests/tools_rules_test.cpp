// The tools' rules without a service: reminder times read in the device's wall clock across both
// daylight-saving changes, schedule texts, the records' validation, task lines and the page blocks tied
// to their source lines, and the new-notes badge with its stored seen times.

#include "core/kv_store.h"
#include "tools/notebook_rules.h"
#include "tools/notebook_store.h"
#include "tools/reminder_rules.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace kiwa::tools;
using namespace Qt::StringLiterals;

namespace {

// English texts as the tables hold them, enough for the schedules.
QString english(const QString& key, const QVariantMap& params) {
    static const QHash<QString, QString> texts{
        {u"reminder.scheduleDaily"_s, u"Daily at {time}"_s},
        {u"reminder.scheduleWeekly"_s, u"Every {days} at {time}"_s},
        {u"reminder.scheduleHourly"_s, u"Every hour"_s},
        {u"reminder.scheduleEveryHours"_s, u"Every {n} hours"_s},
        {u"reminder.scheduleEveryMinutes"_s, u"Every {n} min"_s},
        {u"reminder.scheduleIntervalWindow"_s, u"{every} ({start}-{end})"_s},
        {u"reminder.scheduleNextAt"_s, u"Next at {date}"_s},
        {u"reminder.weekdayShorts"_s, u"Mon,Tue,Wed,Thu,Fri,Sat,Sun"_s},
        {u"reminder.weekdayJoin"_s, u", "_s},
        {u"reminder.dateMd"_s, u"{m}/{d} {time}"_s},
        {u"reminder.dateYmd"_s, u"{y}/{m}/{d} {time}"_s},
        {u"reminder.creatorFallback"_s, u"Member"_s},
        {u"notebook.timeYesterday"_s, u"Yesterday"_s},
        {u"notebook.dateMd"_s, u"{m}/{d}"_s},
        {u"notebook.dateYmd"_s, u"{y}/{m}/{d}"_s}};
    // Keys missing from the table come back as the key itself, so a wrong key shows up in an
    // expectation as its raw name. Each {name} is replaced by the string form of its parameter,
    // and a placeholder with no parameter stays in the text.
    QString text = texts.value(key, key);
    for (auto it = params.begin(); it != params.end(); ++it)
        text.replace(u"{"_s + it.key() + u"}"_s, it.value().toString());
    return text;
}

// The device's zone in every conversion here. Its July offset is UTC-7, as the check on
// zoneOffsetMinutesAt below confirms.
const QTimeZone LOS_ANGELES("America/Los_Angeles");

// Strings ending in Z parse as UTC instants. Text that does not parse gives an invalid QDateTime.
QDateTime utc(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Builds an active daily reminder with every other field left at its default.
Reminder daily(const QString& time, const QString& zone) {
    Reminder r;
    r.scheduleType = u"DAILY"_s;
    r.timeOfDay = time;
    r.timezone = zone;
    r.status = u"ACTIVE"_s;
    return r;
}

} // namespace

// Shanghai stays at UTC+8, so 08:00 there is always 00:00 UTC. In Los Angeles that is 16:00 PST
// (UTC-8) or 17:00 PDT (UTC-7) on the previous day, hence dayShift -1 in every case. The offset
// comes from the Los Angeles instant matching 08:00 on Shanghai's date of now, not from now
// itself.
TEST(ReminderWallClock, ADailyEightInShanghaiReadsInLosAngelesAcrossBothDaylightSavingChanges) {
    struct Case {
        const char* now; // UTC; the Shanghai date is the same day
        // The expected device hour and the day shift of that hour against the source day.
        int hour, dayShift;
        const char* daily;
    };
    // Los Angeles moves to daylight time on 8 March 2026 and back on 1 November 2026; Shanghai never does.
    const Case cases[] = {
        {"2026-01-15T06:00:00Z", 16, -1, "Daily at 16:00"}, // winter
        {"2026-03-08T06:00:00Z", 16, -1, "Daily at 16:00"}, // 08:00 Shanghai is 7 March, 16:00 PST
        {"2026-03-09T06:00:00Z", 17, -1, "Daily at 17:00"}, // after the change: PDT
        {"2026-07-01T06:00:00Z", 17, -1, "Daily at 17:00"}, // summer
        {"2026-11-01T06:00:00Z", 17, -1, "Daily at 17:00"}, // 08:00 Shanghai is still 31 October, PDT
        {"2026-11-02T06:00:00Z", 16, -1, "Daily at 16:00"}, // back on standard time
    };
    // SCOPED_TRACE tags any failure with the case's instant, since all six cases share these
    // lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        const QDateTime now = utc(c.now);
        // WallClock holds hour, minute and day shift, in that order.
        EXPECT_EQ(toDeviceWallClock(8, 0, u"Asia/Shanghai"_s, now, LOS_ANGELES),
                  (WallClock{c.hour, 0, c.dayShift}));
        EXPECT_EQ(formatReminderSchedule(daily(u"08:00"_s, u"Asia/Shanghai"_s), english, now, LOS_ANGELES),
                  QString::fromLatin1(c.daily));
    }
    // Each stored day moves back one with the time: MON becomes SUN and SUN becomes SAT. The days
    // keep the stored order, which is why Sun comes before Sat rather than in week order.
    Reminder weekly = daily(u"08:00"_s, u"Asia/Shanghai"_s);
    weekly.scheduleType = u"WEEKLY"_s;
    weekly.daysOfWeek = u"MON,SUN"_s;
    EXPECT_EQ(formatReminderSchedule(weekly, english, utc("2026-07-01T06:00:00Z"), LOS_ANGELES),
              u"Every Sun, Sat at 17:00"_s)
        << "Monday morning in Shanghai is Sunday afternoon in Los Angeles";
}

TEST(ReminderWallClock, TimesStayAsTheyAreWithoutAZoneToConvertFrom) {
    const QDateTime now = utc("2026-07-01T06:00:00Z");
    // An empty zone leaves the time unchanged with no shift. So does a zone id that names no known
    // zone.
    EXPECT_EQ(toDeviceWallClock(8, 0, QString(), now, LOS_ANGELES), (WallClock{8, 0, 0}));
    EXPECT_EQ(toDeviceWallClock(8, 0, u"Mars/Olympus"_s, now, LOS_ANGELES), (WallClock{8, 0, 0}));
    // 24:05 in the device's own zone reads as 00:05, still with no day shift.
    EXPECT_EQ(toDeviceWallClock(24, 5, u"America/Los_Angeles"_s, now, LOS_ANGELES), (WallClock{0, 5, 0}));
    // Tokens are read case-insensitively and returned in upper case, and they wrap at both ends of
    // the week. A token that names no weekday comes back as it was.
    EXPECT_EQ(shiftWeekdayToken(u"sun"_s, -1), u"SAT"_s);
    EXPECT_EQ(shiftWeekdayToken(u"SAT"_s, 1), u"SUN"_s);
    EXPECT_EQ(shiftWeekdayToken(u"HOLIDAY"_s, 1), u"HOLIDAY"_s);
    EXPECT_EQ(zoneOffsetMinutesAt(LOS_ANGELES, now), -7 * 60);
}

// Worked values with now at 1 July 2026, when Los Angeles is on PDT (UTC-7). One-off times convert
// from UTC to the device zone and keep the year only when it differs from now's year.
TEST(ReminderSchedule, IntervalsOneOffsAndRawTimesRead) {
    const QDateTime now = utc("2026-07-01T06:00:00Z");
    // Every interval reminder lives in the device's own zone, so its window times are shown as
    // given.
    const auto interval = [](int minutes, std::optional<QString> start = {},
                             std::optional<QString> end = {}) {
        Reminder r;
        r.scheduleType = u"INTERVAL"_s;
        r.intervalMinutes = minutes;
        r.windowStart = std::move(start);
        r.windowEnd = std::move(end);
        r.timezone = u"America/Los_Angeles"_s;
        return r;
    };
    struct Case {
        Reminder reminder;
        QString text;
    };
    Reminder once;
    once.scheduleType = u"ONCE"_s;
    once.runAt = u"2026-03-09T16:30:00.000Z"_s;
    Reminder lastYear = once;
    lastYear.runAt = u"2025-12-31T20:00:00.000Z"_s;
    Reminder unknown;
    unknown.scheduleType = u"UNKNOWN"_s;
    unknown.nextRunAt = u"2026-07-04T16:00:00.000Z"_s;
    // 120 min is whole hours, so it reads "Every 2 hours", and 60 reads as the single hour. 90 min
    // is not whole hours and stays in minutes. A time that is not in HH:MM form like "8:5" is
    // shown raw, without the Shanghai-to-Los Angeles shift. The ONCE run at 16:30Z on 9 March
    // falls after the March change, so it reads 09:30. The December one falls on PST, so 20:00Z
    // reads 12:00 and carries the year. The unknown kind falls back to nextRunAt, with 16:00Z
    // reading 09:00.
    const Case cases[] = {
        {interval(120), u"Every 2 hours"_s},
        {interval(60), u"Every hour"_s},
        {interval(90), u"Every 90 min"_s},
        {interval(120, u"09:00"_s, u"21:00"_s), u"Every 2 hours (09:00-21:00)"_s},
        {daily(u"8:5"_s, u"Asia/Shanghai"_s), u"Daily at 8:5"_s},
        {once, u"3/9 09:30"_s},
        {lastYear, u"2025/12/31 12:00"_s},
        {unknown, u"Next at 7/4 09:00"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatReminderSchedule(c.reminder, english, now, LOS_ANGELES), c.text);
}

// PAUSED is an accepted status. An unknown schedule kind reads as UNKNOWN, an unknown intensity
// reads as LOW, and a blank creator name falls back to the translated "Member".
TEST(ReminderRecords, AreValidatedAndUnknownKindsReadAsTheirFallbacks) {
    const auto parse = [](const char* json) { return parseReminder(QJsonDocument::fromJson(json).object()); };
    const auto ok =
        parse(R"({"id":7,"title":"Tea","scheduleType":"YEARLY","status":"PAUSED","intensity":"LOUD",
                              "mine":false,"creatorDisplayName":"  "})");
    ASSERT_TRUE(ok.ok()) << ok.error().message.toStdString();
    EXPECT_EQ(ok->scheduleType, u"UNKNOWN"_s);
    EXPECT_EQ(ok->intensity, u"LOW"_s);
    EXPECT_EQ(reminderCreatorLabel(*ok, english), u"Member"_s);
    // Rejected in turn: an id given as a string, the status DONE, a missing title, and a missing
    // mine flag.
    for (const char* bad :
         {R"({"id":"7","title":"Tea","scheduleType":"ONCE","status":"ACTIVE","intensity":"LOW","mine":true})",
          R"({"id":7,"title":"Tea","scheduleType":"ONCE","status":"DONE","intensity":"LOW","mine":true})",
          R"({"id":7,"scheduleType":"ONCE","status":"ACTIVE","intensity":"LOW","mine":true})",
          R"({"id":7,"title":"Tea","scheduleType":"ONCE","status":"ACTIVE","intensity":"LOW"})"})
        EXPECT_FALSE(parse(bad).ok()) << bad;
    // A list object holding only an empty ongoing array is rejected.
    EXPECT_FALSE(parseReminderList(QJsonDocument::fromJson(R"({"ongoing":[]})").object()).ok());
}

// Line numbers are 1-based, and CRLF endings are accepted. Lines inside the ``` fence are not
// tasks, and neither is "[ ] bare", which has no list marker. Markers may be -, * or "1)", and an
// upper-case X counts as checked.
TEST(TaskLines, AreFoundOutsideFencesAndFlippedWithLineFeeds) {
    const QString content =
        u"# List\r\n- [ ] milk\r\n1) [X] done\r\n```\r\n- [ ] not a task\r\n```\r\n* [ ]\r\n[ ] bare"_s;
    const QList<TaskLine> tasks = scanTaskLines(content);
    ASSERT_EQ(tasks.size(), 3);
    EXPECT_EQ(tasks[0], (TaskLine{2, false, u"milk"_s, u"- [ ] milk"_s}));
    EXPECT_EQ(tasks[1], (TaskLine{3, true, u"done"_s, u"1) [X] done"_s}));
    // An empty box still makes a task, with empty text.
    EXPECT_EQ(tasks[2], (TaskLine{7, false, QString(), u"* [ ]"_s}));
    // A flip rewrites the whole content with LF line endings, not only the changed line.
    EXPECT_EQ(flipTaskLine(content, 2, true),
              u"# List\n- [x] milk\n1) [X] done\n```\n- [ ] not a task\n```\n* [ ]\n[ ] bare"_s);
    // When nothing is flipped, the content comes back untouched, CRLF endings included.
    EXPECT_EQ(flipTaskLine(content, 5, true), content) << "inside the fence";
}

// 1-based lines: 3-5 are the fence, 7 is the checked train row, 8 and 9 are the identical Snacks
// rows, 11 is indented code and 13 holds the link.
TEST(NoteBlocks, EachTaskRowCarriesItsOwnSourceLine) {
    // Two rows read the same, and a fenced task-looking line precedes them: a row matched by its text
    // would take the first "Snacks" (or the fenced one) for the second.
    const QString content =
        u"# Trip\n\n```\n- [ ] Snacks\n```\n\n- [x] Book the train\n- [ ] Snacks\n- [ ] Snacks\n\n"
        u"    - [ ] indented code\n\nSee [tides](https://example.com/tides)."_s;
    const QList<NoteBlock> blocks = renderNoteBlocks(content);
    QList<std::pair<int, bool>> tasks;
    int code = 0;
    for (const NoteBlock& b : blocks) {
        if (b.kind == u"task"_s)
            tasks.append({b.line, b.checked});
        // The bool adds 0 or 1, so this counts the fenced block and the indented block.
        code += b.kind == u"code"_s;
    }
    EXPECT_EQ(tasks, (QList<std::pair<int, bool>>{{7, true}, {8, false}, {9, false}}));
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(blocks.last().html.contains(u"href=\"https://example.com/tides\""_s))
        << blocks.last().html.toStdString();
    EXPECT_EQ(flipTaskLine(content, 9, true).split(u'\n')[8], u"- [x] Snacks"_s);
    EXPECT_EQ(flipTaskLine(content, 9, true).split(u'\n')[7], u"- [ ] Snacks"_s);
}

TEST(NotebookBadge, ShowsNewerPagesAndRemembersWhatWasSeen) {
    // Builds a list whose notes carry only updatedAt, with the list enabled unless told otherwise.
    const auto list = [](std::initializer_list<const char*> times, bool enabled = true) {
        NotebookList l;
        l.enabled = enabled;
        for (const char* at : times) {
            NotebookNoteItem item;
            item.updatedAt = QString::fromLatin1(at);
            l.notes.append(item);
        }
        return std::optional<NotebookList>(l);
    };
    const qint64 july = utc("2026-07-01T10:00:00Z").toMSecsSinceEpoch();
    // The latest parsable time wins, and unparsable times are skipped. If none parse, or the list
    // is disabled, there is no latest time.
    EXPECT_EQ(latestNoteTime(list({"2026-06-01T10:00:00Z", "2026-07-01T10:00:00Z", "soon"})), july);
    EXPECT_EQ(latestNoteTime(list({"soon", "later"})), std::nullopt);
    EXPECT_EQ(latestNoteTime(list({"2026-07-01T10:00:00Z"}, false)), std::nullopt);
    // New means a latest time exists and nothing was seen yet, or it is later than what was seen.
    // Equal times do not count as new.
    EXPECT_TRUE(hasNewNotes(std::nullopt, july));
    EXPECT_FALSE(hasNewNotes(july, july));
    EXPECT_FALSE(hasNewNotes(std::nullopt, std::nullopt));

    // The inner scope closes the first store before the same file is opened again, so the second
    // half reads only what was persisted.
    QTemporaryDir dir;
    {
        core::KvStore storage(dir.filePath(u"kv.db"_s));
        // The stored seen map is JSON from conversation id to a time number. A non-numeric entry
        // is dropped on load, and a numeric one such as c9's 5 survives.
        storage.setItemOrIgnore(NOTEBOOK_SEEN_KEY, u"{\"old\": \"yesterday\", \"c9\": 5}"_s);
        NotebookBadgeStore badges(nullptr, &storage);
        EXPECT_EQ(badges.seenAt(u"old"_s), std::nullopt) << "not a number: dropped";
        badges.noteListed(u"c1"_s, list({"2026-07-01T10:00:00Z"}));
        EXPECT_TRUE(badges.showBadge(u"c1"_s));
        // Opening records the latest listed time. That is why seenAt equals july below.
        badges.markOpened(u"c1"_s);
        EXPECT_FALSE(badges.showBadge(u"c1"_s));
        badges.markOpenedAt(u"c1"_s, july - 1000);
        EXPECT_EQ(badges.seenAt(u"c1"_s), july) << "an older time never lowers what was seen";
    }
    core::KvStore storage(dir.filePath(u"kv.db"_s));
    NotebookBadgeStore again(nullptr, &storage);
    EXPECT_EQ(again.seenAt(u"c1"_s), july);
    EXPECT_EQ(again.seenAt(u"c9"_s), 5);
    // A page newer than the remembered time brings the badge back after the reload.
    again.noteListed(u"c1"_s, list({"2026-07-02T10:00:00Z"}));
    EXPECT_TRUE(again.showBadge(u"c1"_s));
}

TEST(NoteLooks, SizesTimesAndFolders) {
    // Below 1024 sizes stay in bytes. 1536 / 1024 gives 1.5 KB.
    EXPECT_EQ(formatNoteSize(1023), u"1023 B"_s);
    EXPECT_EQ(formatNoteSize(1536), u"1.5 KB"_s);
    // Against 2 July 09:00: the same day shows the clock time, 1 July reads "Yesterday", the same
    // year gives month/day, another year adds the year, and unparsable text gives an empty string.
    const QDateTime now = QDateTime(QDate(2026, 7, 2), QTime(9, 0), QTimeZone::utc());
    EXPECT_EQ(formatNoteTime(u"2026-07-02T08:05:00Z"_s, english, now), u"08:05"_s);
    EXPECT_EQ(formatNoteTime(u"2026-07-01T23:00:00Z"_s, english, now), u"Yesterday"_s);
    EXPECT_EQ(formatNoteTime(u"2026-03-01T10:00:00Z"_s, english, now), u"3/1"_s);
    EXPECT_EQ(formatNoteTime(u"2025-03-01T10:00:00Z"_s, english, now), u"2025/3/1"_s);
    EXPECT_EQ(formatNoteTime(u"whenever"_s, english, now), QString());
    // Only /notebook.md is the scratch page and paths under /files/ are FILES. Anything else,
    // /notes/ included, is ROOT.
    EXPECT_EQ(notePathFolder(u"/notebook.md"_s), u"SCRATCH"_s);
    EXPECT_EQ(notePathFolder(u"/files/a.md"_s), u"FILES"_s);
    EXPECT_EQ(notePathFolder(u"/notes/a.md"_s), u"ROOT"_s);
    // The paper choice for a path lies in 0 to 4.
    EXPECT_GE(notePaper(u"/notes/a.md"_s), 0);
    EXPECT_LT(notePaper(u"/notes/a.md"_s), 5);
}
