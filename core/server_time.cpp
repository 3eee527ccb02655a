/*
 * Parses and formats the service's ISO-8601 timestamps as epoch milliseconds, using a
 * field-by-field parser and integer civil-calendar arithmetic for the date part. A process-wide
 * atomic word holds the offset for naive date-times. configureNaiveTimestampOffset writes it and
 * naiveTimestampOffset reads it back as text. normalizeServerTimestamp and parseServerTimestampMs
 * use it to turn a zone-less server text into a zoned one before parseIsoTimestampMs reads it. The
 * parser accepts only the fixed-width forms it checks and gives NaN otherwise;
 * formatIsoTimestampMs goes the other way, always in UTC.
 */
#include "server_time.h"

#include <QDate>
#include <QTime>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace kiwa::core {

namespace {

constexpr double MAX_DATE_MS = 8.64e15;

// Offset minutes east of UTC and whether it was given as "Z"; packed in one atomic word.
std::atomic<int> g_offset{8 * 60 * 2}; // (minutes << 1) | isZ

int packOffset(int minutes, bool isZ) {
    // The shift is done as unsigned so negative offsets stay defined: for -05:30, -330 packs to
    // -660, and naiveTimestampOffset's shift right by one gives -330 back.
    return int(unsigned(minutes) << 1) | (isZ ? 1 : 0);
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Reads exactly n digits at pos; -1 when they are not all digits.
int digits(QStringView s, qsizetype pos, int n) {
    // The bound is checked first, so callers may probe past the end and simply get -1.
    if (pos + n > s.size())
        return -1;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = s[pos + i];
        if (!isDigit(c))
            return -1;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

bool isLeap(qint64 y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(qint64 y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12; every caller has already checked the month before calling.
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
qint64 daysFromCivil(qint64 y, int m, int d) {
    // Counting years from March puts the leap day last. For 1970-01-01, y becomes 1969, era 4, yoe
    // 369, doy 306 and doe 135080, and 4*146097+135080-719468 gives 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(qint64 z, qint64& y, int& m, int& d) {
    // Shifts the epoch to 0000-03-01 and splits the days into 400-year eras of 146097 days. The
    // final (m <= 2) moves January and February back into their calendar year.
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// "YYYY-MM-DDTHH:mm" with optional ":ss" and ":ss.fff…", nothing else.
bool isNaiveDateTime(QStringView s) {
    if (s.size() < 16 || digits(s, 0, 4) < 0 || s[4] != QLatin1Char('-') || digits(s, 5, 2) < 0 ||
        s[7] != QLatin1Char('-') || digits(s, 8, 2) < 0 || s[10] != QLatin1Char('T') ||
        digits(s, 11, 2) < 0 || s[13] != QLatin1Char(':') || digits(s, 14, 2) < 0)
        return false;
    // Exactly 16 characters means no seconds, as in 2025-03-01T08:00.
    if (s.size() == 16)
        return true;
    if (s[16] != QLatin1Char(':') || digits(s, 17, 2) < 0)
        return false;
    if (s.size() == 19)
        return true;
    // A dot needs at least one fraction digit after it.
    if (s[19] != QLatin1Char('.') || s.size() == 20)
        return false;
    for (qsizetype i = 20; i < s.size(); ++i)
        if (!isDigit(s[i]))
            return false;
    return true;
}

} // namespace

bool configureNaiveTimestampOffset(const QString& offset) {
    if (offset == QLatin1String("Z")) {
        g_offset.store(packOffset(0, true));
        return true;
    }
    // Besides Z, only exactly six characters of the form ±HH:MM pass; +05:30 stores 330 minutes.
    if (offset.size() != 6 || (offset[0] != QLatin1Char('+') && offset[0] != QLatin1Char('-')) ||
        offset[3] != QLatin1Char(':'))
        return false;
    const int h = digits(offset, 1, 2), m = digits(offset, 4, 2);
    // Hours above 23 are refused, so the stored offset stays within ±1439 minutes.
    if (h < 0 || m < 0 || h > 23 || m > 59)
        return false;
    const int minutes = (h * 60 + m) * (offset[0] == QLatin1Char('-') ? -1 : 1);
    g_offset.store(packOffset(minutes, false));
    return true;
}

QString naiveTimestampOffset() {
    const int packed = g_offset.load();
    if (packed & 1)
        return QStringLiteral("Z");
    const int minutes = packed >> 1;
    const int a = std::abs(minutes);
    return QStringLiteral("%1%2:%3")
        .arg(minutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(a / 60, 2, 10, QLatin1Char('0'))
        .arg(a % 60, 2, 10, QLatin1Char('0'));
}

QString normalizeServerTimestamp(const QString& text) {
    // Texts that already carry a zone, and date-only texts, pass through unchanged.
    return isNaiveDateTime(text) ? text + naiveTimestampOffset() : text;
}

double parseServerTimestampMs(const QString& text) {
    // Empty text counts as absent and gives NaN without a parse attempt.
    if (text.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    if (isNaiveDateTime(text))
        return parseIsoTimestampMs(QString(text + naiveTimestampOffset()));
    return parseIsoTimestampMs(text);
}

QDateTime parseServerDate(const QString& text) {
    const double ms = parseServerTimestampMs(text);
    if (std::isnan(ms))
        return {};
    // The cast is exact because every parse path yields whole milliseconds within ±8.64e15.
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

double parseIsoTimestampMs(QStringView s) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    qsizetype pos = 0;
    qint64 year;
    if (s.size() > 0 && (s[0] == QLatin1Char('+') || s[0] == QLatin1Char('-'))) {
        // Expanded years carry a sign and six digits, as in +002025; -000000 is refused.
        const int y6 = digits(s, 1, 6);
        if (y6 < 0 || (y6 == 0 && s[0] == QLatin1Char('-')))
            return nan;
        year = s[0] == QLatin1Char('-') ? -y6 : y6;
        pos = 7;
    } else {
        const int y4 = digits(s, 0, 4);
        if (y4 < 0)
            return nan;
        year = y4;
        pos = 4;
    }
    int month = 1, day = 1;
    // Month and day are optional, so 2025 and 2025-03 both mean the first day.
    if (pos < s.size() && s[pos] == QLatin1Char('-')) {
        month = digits(s, pos + 1, 2);
        if (month < 1 || month > 12)
            return nan;
        pos += 3;
        if (pos < s.size() && s[pos] == QLatin1Char('-')) {
            day = digits(s, pos + 1, 2);
            // The day is checked against its month in that year, so 2023-02-29 fails and
            // 2024-02-29 passes.
            if (day < 1 || day > daysInMonth(year, month))
                return nan;
            pos += 3;
        }
    }
    double ms = double(daysFromCivil(year, month, day)) * 86400000.0;
    if (pos == s.size())
        return std::abs(ms) <= MAX_DATE_MS ? ms : nan; // date-only: UTC

    if (s[pos] != QLatin1Char('T') && s[pos] != QLatin1Char(' '))
        return nan;
    const int hour = digits(s, pos + 1, 2);
    // pos + 3 must lie inside the text before the colon is read; digits() checks its own bounds.
    if (hour < 0 || pos + 3 >= s.size() || s[pos + 3] != QLatin1Char(':'))
        return nan;
    const int minute = digits(s, pos + 4, 2);
    if (hour > 24 || minute < 0 || minute > 59)
        return nan;
    pos += 6;
    int second = 0, millis = 0;
    if (pos < s.size() && s[pos] == QLatin1Char(':')) {
        second = digits(s, pos + 1, 2);
        if (second < 0 || second > 59)
            return nan;
        pos += 3;
        if (pos < s.size() && s[pos] == QLatin1Char('.')) {
            ++pos;
            const qsizetype start = pos;
            // Digits beyond the third are consumed but dropped, which truncates rather than
            // rounds.
            while (pos < s.size() && isDigit(s[pos])) {
                if (pos - start < 3)
                    millis = millis * 10 + (s[pos].unicode() - '0');
                ++pos;
            }
            if (pos == start)
                return nan;
            // Short fractions are scaled up, so .5 becomes 500 ms.
            for (qsizetype n = pos - start; n < 3; ++n)
                millis *= 10;
        }
    }
    // 24:00 is allowed only as the exact end of the day, which then rolls into the next day.
    if (hour == 24 && (minute != 0 || second != 0 || millis != 0))
        return nan;
    const double timeMs = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millis;

    if (pos == s.size()) { // no zone: local time
        QDate date(int(year), month, day);
        if (!date.isValid())
            return nan;
        if (hour == 24)
            date = date.addDays(1);
        // hour % 24 turns 24 into 0 once the date has been advanced.
        const QDateTime local(date, QTime(hour % 24, minute, second, millis), Qt::LocalTime);
        const double result = double(local.toMSecsSinceEpoch());
        return std::abs(result) <= MAX_DATE_MS ? result : nan;
    }
    int offsetMinutes = 0;
    if (s[pos] == QLatin1Char('Z')) {
        ++pos;
    } else if (s[pos] == QLatin1Char('+') || s[pos] == QLatin1Char('-')) {
        const int oh = digits(s, pos + 1, 2);
        // Zone offsets follow the same rule as configureNaiveTimestampOffset: ±HH:MM up to 23:59.
        if (oh < 0 || oh > 23 || pos + 3 >= s.size() || s[pos + 3] != QLatin1Char(':'))
            return nan;
        const int om = digits(s, pos + 4, 2);
        if (om < 0 || om > 59)
            return nan;
        offsetMinutes = (oh * 60 + om) * (s[pos] == QLatin1Char('-') ? -1 : 1);
        pos += 6;
    } else {
        return nan;
    }
    // Anything after the zone makes the text invalid.
    if (pos != s.size())
        return nan;
    // For 2025-03-01T08:00+08:00 the time adds 28,800,000 ms and the offset subtracts 480*60000,
    // which leaves midnight UTC.
    ms += timeMs - offsetMinutes * 60000.0;
    return std::abs(ms) <= MAX_DATE_MS ? ms : nan;
}

QString formatIsoTimestampMs(qint64 epochMs) {
    if (double(std::llabs(epochMs)) > MAX_DATE_MS)
        return {};
    // Division truncates toward zero, so negative instants are floored by hand. For -1 ms this
    // gives day -1 and remainder 86,399,999, which formats as 1969-12-31T23:59:59.999Z.
    qint64 days = epochMs / 86400000;
    qint64 rem = epochMs % 86400000;
    if (rem < 0) {
        rem += 86400000;
        --days;
    }
    qint64 y;
    int m, d;
    civilFromDays(days, y, m, d);
    const int ms = int(rem % 1000);
    const int secs = int(rem / 1000);
    // The longest text is a sign, six year digits and the 20 fixed characters after the year: 27
    // in all.
    char buf[32];
    char* p = buf;
    auto put = [&p](qint64 value, int width) {
        // put writes the value right to left in a fixed width, padding the front with zeros.
        for (int i = width - 1; i >= 0; --i, value /= 10)
            p[i] = char('0' + value % 10);
        p += width;
    };
    if (y >= 0 && y <= 9999) {
        put(y, 4);
    } else {
        *p++ = y < 0 ? '-' : '+';
        put(std::llabs(y), 6);
    }
    const std::pair<int, char> parts[] = {
        {m, '-'}, {d, '-'}, {secs / 3600, 'T'}, {secs / 60 % 60, ':'}, {secs % 60, ':'}};
    for (const auto& [value, separator] : parts) {
        *p++ = separator;
        put(value, 2);
    }
    *p++ = '.';
    put(ms, 3);
    *p++ = 'Z';
    return QString::fromLatin1(buf, p - buf);
}

} // namespace kiwa::core
