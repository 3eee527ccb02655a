// The rules the search views share: highlighted stretches, what a message is found by, result times.

#include "messaging/search/search_rules.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace kiwa::messaging;
using namespace Qt::StringLiterals;

namespace {

// Hits are wrapped in brackets, so a whole segmentation reads as one string, e.g. "[aa][aa]a".
QString render(const QList<HighlightSegment>& segments) {
    QString out;
    for (const HighlightSegment& s : segments)
        out += s.hit ? u"["_s + s.text + u"]"_s : s.text;
    return out;
}

// A NORMAL TEXT message, the only kind searchableText returns text for in these tests.
kiwa::core::ImMessage textMessage(const QString& text) {
    kiwa::core::ImMessage m;
    m.messageId = u"m1"_s;
    m.conversationId = u"c1"_s;
    m.messageType = u"TEXT"_s;
    m.displayStatus = u"NORMAL"_s;
    m.displayPayload = QJsonObject{{u"text"_s, text}};
    return m;
}

} // namespace

// Matching ignores case and the keyword's surrounding spaces, but each hit keeps the text's own
// spelling. "a cat met a CAT" splits into "a ", "cat", " met a " and "CAT", so 4 segments.
TEST(HighlightSegments, HitsKeepTheirOwnSpellingWithoutOverlap) {
    struct Case {
        QString text, keyword, rendered;
        int segments;
    };
    const Case cases[] = {
        {u"a cat met a CAT"_s, u"Cat"_s, u"a [cat] met a [CAT]"_s, 4},
        {u"a cat met a CAT"_s, u"  cat  "_s, u"a [cat] met a [CAT]"_s, 4},
        {u"aaaaa"_s, u"aa"_s, u"[aa][aa]a"_s, 3},
        {u"Cat"_s, u"cat"_s, u"[Cat]"_s, 1},
        {u"no such thing"_s, u"cat"_s, u"no such thing"_s, 1},
        {u"anything"_s, u"   "_s, u"anything"_s, 1},
        {u"明天去海边吧"_s, u"海边"_s, u"明天去[海边]吧"_s, 3},
    };
    for (const Case& c : cases) {
        const auto segments = highlightSegments(c.text, c.keyword);
        EXPECT_EQ(render(segments), c.rendered) << c.text.toStdString() << " / " << c.keyword.toStdString();
        EXPECT_EQ(segments.size(), c.segments) << c.text.toStdString();
    }
}

TEST(SearchableText, RecalledDeletedAndNonTextMessagesAreNeverFound) {
    // Runs of spaces and newlines collapse to single spaces, and the ends are trimmed.
    EXPECT_EQ(searchableText(textMessage(u"  see   you\nat noon "_s)), u"see you at noon"_s);

    auto recalled = textMessage(u"oops"_s);
    // A recall time alone hides the message, even though its status is still NORMAL.
    recalled.recalledAt = u"2026-01-01T00:00:00Z"_s;
    EXPECT_EQ(searchableText(recalled), QString());
    for (const QString& status : {u"RECALLED"_s, u"DELETED"_s, u"REDACTED"_s}) {
        auto gone = textMessage(u"oops"_s);
        gone.displayStatus = status;
        EXPECT_EQ(searchableText(gone), QString()) << status.toStdString();
    }
    // A picture with a preview yields nothing, so the preview text is never searched.
    auto image = textMessage(QString());
    image.messageType = u"IMAGE"_s;
    image.displayPayload.reset();
    image.displayTextPreview = u"[图片]"_s;
    EXPECT_EQ(searchableText(image), QString());
}

TEST(SearchResultTime, TodayThisYearAndEarlier) {
    const SearchDateTexts texts{u"{month}/{day}"_s, u"{year}/{month}/{day}"_s};
    const QDateTime now(QDate(2026, 6, 15), QTime(18, 0), QTimeZone::systemTimeZone());
    // Times are built in the system zone and sent as UTC ISO strings, so the expectations hold in
    // any time zone.
    const auto at = [](QDate date, QTime time) {
        return std::optional<QString>(
            QDateTime(date, time, QTimeZone::systemTimeZone()).toUTC().toString(Qt::ISODate));
    };
    // Same day as now: hours and minutes.
    EXPECT_EQ(searchResultTime(at(QDate(2026, 6, 15), QTime(9, 5)), now.toMSecsSinceEpoch(), texts),
              u"09:05"_s);
    // Earlier in the same year: the month/day template, with no leading zeros.
    EXPECT_EQ(searchResultTime(at(QDate(2026, 3, 4), QTime(9, 5)), now.toMSecsSinceEpoch(), texts), u"3/4"_s);
    // An earlier year: the year/month/day template.
    EXPECT_EQ(searchResultTime(at(QDate(2025, 12, 31), QTime(9, 5)), now.toMSecsSinceEpoch(), texts),
              u"2025/12/31"_s);
    // A missing time and an unparsable one both give an empty string.
    EXPECT_EQ(searchResultTime(std::nullopt, now.toMSecsSinceEpoch(), texts), QString());
    EXPECT_EQ(searchResultTime(u"yesterday-ish"_s, now.toMSecsSinceEpoch(), texts), QString());
}
