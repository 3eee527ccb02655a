/*
 * Holds the rules every search view shares. The highlighter splits a text into plain stretches and
 * hit stretches by a case-insensitive scan. searchableText decides which messages a search may
 * find at all. searchResultTime formats a server timestamp against "now" using the caller's
 * translated patterns, and searchErrorDetail formats an error for the screen's detail line.
 */
#include "search_rules.h"

#include "core/message_payload.h"
#include "core/server_time.h"

#include <QDateTime>
#include <QVariantMap>

namespace kiwa::messaging {

using namespace Qt::StringLiterals;

QList<HighlightSegment> highlightSegments(const QString& text, const QString& keyword) {
    const QString needle = keyword.trimmed();
    // Even an empty text gives one plain segment here, never an empty list.
    if (needle.isEmpty())
        return {HighlightSegment{text, false}};
    QList<HighlightSegment> out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(needle, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        if (at > from)
            out.append({text.mid(from, at - from), false});
        // The hit takes its letters from the text, not from the keyword. For "more KELP" with
        // "kelp" the result is plain "more " followed by hit "KELP".
        out.append({text.mid(at, needle.size()), true});
        // Scanning resumes after the whole hit, so hits never overlap: "aaa" with "aa" gives hit
        // "aa" then plain "a".
        from = at + needle.size();
    }
    // Adds the tail after the last hit. `out.isEmpty()` covers an empty text, which still yields
    // one plain "" segment.
    if (from < text.size() || out.isEmpty())
        out.append({text.mid(from), false});
    return out;
}

QVariantList highlightSegmentsForQml(const QString& text, const QString& keyword) {
    QVariantList out;
    for (const HighlightSegment& s : highlightSegments(text, keyword))
        out.append(QVariantMap{{u"text"_s, s.text}, {u"hit"_s, s.hit}});
    return out;
}

QString searchableText(const core::ImMessage& message) {
    // Recalled or deleted messages give "" before their type is checked, so they are never found.
    if (message.recalledAt.has_value())
        return {};
    const QString status = message.displayStatus.value_or(QString());
    if (status == "RECALLED"_L1 || status == "DELETED"_L1 || status == "REDACTED"_L1)
        return {};
    if (message.messageType != "TEXT"_L1 && message.messageType != "CARD"_L1)
        return {};
    return core::messageText(message).simplified();
}

QString searchResultTime(const std::optional<QString>& serverTimestamp, qint64 nowMs,
                         const SearchDateTexts& texts) {
    if (!serverTimestamp)
        return {};
    // Converted to local time before the day is compared, so "today" means the viewer's local day.
    const QDateTime at = core::parseServerDate(*serverTimestamp).toLocalTime();
    if (!at.isValid())
        return {};
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).toLocalTime().date();
    const QDate day = at.date();
    // A timestamp that falls on today's local day shows only the clock time.
    if (day == today)
        return at.toString(u"HH:mm"_s);
    // Month and day go in without padding: month 3, day 7 with "{month}/{day}" gives "3/7".
    QString out = day.year() == today.year() ? texts.thisYear : texts.full;
    return out.replace(u"{year}"_s, QString::number(day.year()))
        .replace(u"{month}"_s, QString::number(day.month()))
        .replace(u"{day}"_s, QString::number(day.day()));
}

QString searchErrorDetail(const core::Error& error) {
    // A service error code is prefixed, for example code 40013 with "too fast" gives "40013 · too
    // fast".
    if (error.code)
        return QString::number(*error.code) + u" · "_s + error.message;
    return error.message;
}

} // namespace kiwa::messaging
