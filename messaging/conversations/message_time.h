#pragma once

// The message time label of the list rows, the chat's time dividers and the desktop bridge:
//   same day      "09:05"
//   the day before "Yesterday 09:05" / "昨天 09:05"
//   2 to 6 days    "Monday 09:05" / "星期一 09:05"
//   older/future   "Mar 4 09:05" / "3月4日 09:05"; another year "Dec 31, 2025 18:00" / "2025年12月31日 18:00"
// Days are counted between local midnights (rounded, so a daylight-saving day still counts as one).
// "en-US" uses the English forms; every other locale the Chinese ones.

#include <QDateTime>
#include <QString>
#include <optional>

namespace kiwa::messaging {

inline constexpr QLatin1String DEFAULT_TIME_LOCALE{"zh-CN"};

QString formatMessageTime(const QDateTime& date, const QDateTime& now,
                          const QString& locale = QString(DEFAULT_TIME_LOCALE));

// The label of a server timestamp seen at `nowMs` (epoch ms); "" when absent or unreadable.
QString messageTimeLabel(const std::optional<QString>& serverTimestamp, qint64 nowMs,
                         const QString& locale = QString(DEFAULT_TIME_LOCALE));

} // namespace kiwa::messaging
