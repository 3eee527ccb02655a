#include "message_time.h"

#include "server_time.h"

#include <array>
#include <cmath>

namespace kiwa::messaging {

namespace {

constexpr qint64 DAY_MS = 24LL * 60 * 60 * 1000;

const std::array<const char*, 7> EN_WEEKDAYS{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};
const std::array<const char*, 7> ZH_WEEKDAYS{"星期日", "星期一", "星期二", "星期三",
                                             "星期四", "星期五", "星期六"};
const std::array<const char*, 12> EN_MONTHS{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString twoDigits(int n) {
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

// QDate::dayOfWeek counts Monday as 1 and Sunday as 7.
int sundayFirstWeekday(const QDate& date) {
    return date.dayOfWeek() % 7;
}

QString dateText(const QDate& date, bool english, bool withYear) {
    if (english) {
        QString text = QString(QLatin1String(EN_MONTHS[std::size_t(date.month() - 1)])) + QLatin1Char(' ') +
                       QString::number(date.day());
        if (withYear)
            text += QStringLiteral(", ") + QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
        return text;
    }
    QString text = QString::number(date.month()) + QStringLiteral("月") + QString::number(date.day()) +
                   QStringLiteral("日");
    if (withYear)
        text = QString::number(date.year()).rightJustified(4, QLatin1Char('0')) + QStringLiteral("年") + text;
    return text;
}

} // namespace

QString formatMessageTime(const QDateTime& date, const QDateTime& now, const QString& locale) {
    const QDateTime localDate = date.toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    const QTime time = localDate.time();
    const QString timePart = twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute());
    const bool english = locale == QLatin1String("en-US");

    const qint64 midnightGap =
        localDate.date().startOfDay().msecsTo(localNow.date().startOfDay()); // now minus date
    const qint64 days = std::llround(double(midnightGap) / double(DAY_MS));

    if (days == 0)
        return timePart;
    if (days == 1)
        return (english ? QStringLiteral("Yesterday") : QStringLiteral("昨天")) + QLatin1Char(' ') + timePart;
    if (days >= 2 && days <= 6) {
        const std::size_t weekday = std::size_t(sundayFirstWeekday(localDate.date()));
        const QString name =
            english ? QString(QLatin1String(EN_WEEKDAYS[weekday])) : QString::fromUtf8(ZH_WEEKDAYS[weekday]);
        return name + QLatin1Char(' ') + timePart;
    }
    const bool withYear = localDate.date().year() != localNow.date().year();
    return dateText(localDate.date(), english, withYear) + QLatin1Char(' ') + timePart;
}

QString messageTimeLabel(const std::optional<QString>& serverTimestamp, qint64 nowMs, const QString& locale) {
    if (!serverTimestamp)
        return QString();
    const double ms = core::parseServerTimestampMs(*serverTimestamp);
    if (std::isnan(ms))
        return QString();
    return formatMessageTime(QDateTime::fromMSecsSinceEpoch(qint64(ms)),
                             QDateTime::fromMSecsSinceEpoch(nowMs), locale);
}

} // namespace kiwa::messaging
