#pragma once

// The small rules every search view shares: which text of a message a search looks through, how a
// keyword splits a text into plain and highlighted stretches, and how a result's time reads.

#include "core/records.h"
#include "core/result.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

namespace kiwa::messaging {

inline constexpr int SEARCH_DEBOUNCE_MS = 300;
inline constexpr int SEARCH_PAGE_SIZE = 20;

struct HighlightSegment {
    QString text;
    bool hit = false;
    bool operator==(const HighlightSegment&) const = default;
};

// Every occurrence of the trimmed keyword, left to right without overlap and ignoring case, as a hit
// (with the text's own letters); the stretches between as plain segments. An empty keyword or a text
// without hits gives one plain segment.
QList<HighlightSegment> highlightSegments(const QString& text, const QString& keyword);
// The same as [{text, hit}] for QML.
QVariantList highlightSegmentsForQml(const QString& text, const QString& keyword);

// What a search finds a message by: the text of a TEXT message or the fallback text of a CARD, with
// runs of white space collapsed (as the service stores it); "" for every other kind, and for a
// recalled or deleted message, which must never be found.
QString searchableText(const core::ImMessage& message);

// A result's time: today "HH:mm"; this year `thisYear` with {month} and {day}; else `full` with {year},
// {month} and {day} (month and day without leading zeros); "" when the time is missing or unreadable.
struct SearchDateTexts {
    QString thisYear; // "{month}/{day}"
    QString full;     // "{year}/{month}/{day}"
};
QString searchResultTime(const std::optional<QString>& serverTimestamp, qint64 nowMs,
                         const SearchDateTexts& texts);

// An error as the search screen's detail line shows it: "code · message" for a service error, else
// the error's text.
QString searchErrorDetail(const core::Error& error);

} // namespace kiwa::messaging
