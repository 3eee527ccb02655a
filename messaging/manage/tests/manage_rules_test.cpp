// The rules the settings screens and the archive apply without the service: the report's text, the
// archived picture box, and how archived messages read (date lines, recalled, pictures, fallbacks).

#include "messaging/manage/manage_rules.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace kiwa::messaging::manage;
using namespace Qt::StringLiterals;

// In the second case an empty space number, an empty member and a name of one space all print as
// "-", so a blank name counts as missing, while the chat id is printed as given.
TEST(ManageRules, TheReportNamesTheIslandTheChatAndTheMemberOnFourLines) {
    EXPECT_EQ(buildReportContent(u"REPORT"_s, {u"S1"_s, u"c-9"_s, u"P2"_s, u"Juno"_s}),
              u"[REPORT] island member\nspaceNo: S1\nconversationId: c-9\nmember: P2 (Juno)"_s);
    EXPECT_EQ(buildReportContent(u"BLOCK"_s, {{}, u"c-9"_s, {}, u" "_s}),
              u"[BLOCK] island member\nspaceNo: -\nconversationId: c-9\nmember: - (-)"_s);
}

// Each case is width, height and the expected box: 360x180 is halved to fit the 180 width
// (180x90), 120x60 already fits and stays, 100x1000 keeps its width and has only its height cut to
// 260, and 0x0 falls back to a 180 square.
TEST(ManageRules, AnArchivedPictureIs180WideAtMostAndNoTallerThan260) {
    struct Case {
        double w, h;
        QSizeF box;
    };
    for (const Case& c : {Case{360, 180, {180, 90}}, Case{120, 60, {120, 60}}, Case{100, 1000, {100, 260}},
                          Case{0, 0, {180, 180}}}) {
        EXPECT_EQ(archiveImageSize(c.w, c.h), c.box) << c.w << "x" << c.h;
    }
}

namespace {
// Sets only the sequence, type, server time and display payload; every other message field keeps
// its default.
core::ImMessage message(double seq, const QString& at, const QString& type, QJsonObject payload) {
    core::ImMessage m;
    m.conversationSeq = seq;
    m.messageType = type;
    m.serverReceivedAt = at;
    m.displayPayload = payload;
    return m;
}
} // namespace

TEST(ManageRules, ArchivedRowsShowTheirKindTextAndADateLineOnEachNewLocalDay) {
    // The times are built in local time and stored as UTC ISO strings, so the expected "09:05" and
    // day strings show that archiveRow turns server time back into the local day; b is one minute
    // after a, c one day after.
    const QDateTime day1 = QDateTime(QDate(2026, 3, 4), QTime(9, 5));
    const QString a = day1.toUTC().toString(Qt::ISODateWithMs);
    const QString b = day1.addSecs(60).toUTC().toString(Qt::ISODateWithMs);
    const QString c = day1.addDays(1).toUTC().toString(Qt::ISODateWithMs);
    core::ImMessage first = message(1, a, u"TEXT"_s, {{u"text"_s, u"hi"_s}});
    core::ImMessage recalled = message(2, b, u"TEXT"_s, {{u"text"_s, u"gone"_s}});
    recalled.recalledAt = b;
    core::ImMessage card = message(3, c, u"CARD"_s, {});
    card.displayTextPreview = u"[Card] Pick one"_s;
    const core::ImMessage unknown = message(4, c, u"VOICE"_s, {});
    const core::ImMessage picture =
        message(5, c, u"IMAGE"_s, {{u"url"_s, u"http://x/p.png"_s}, {u"width"_s, 90}, {u"height"_s, 90}});

    // With no previous message (nullptr) the first row always gets a date line.
    const QVariantMap r1 = archiveRow(first, nullptr, u"[Message]"_s);
    EXPECT_EQ(r1[u"kind"_s], u"text"_s);
    EXPECT_EQ(r1[u"text"_s], u"hi"_s);
    EXPECT_EQ(r1[u"time"_s], u"09:05"_s);
    EXPECT_EQ(r1[u"dateLine"_s], u"2026-03-04"_s);
    // A set recalledAt makes the row "recalled" even though the payload still has text.
    const QVariantMap r2 = archiveRow(recalled, &first, u"[Message]"_s);
    EXPECT_EQ(r2[u"kind"_s], u"recalled"_s);
    EXPECT_EQ(r2[u"dateLine"_s], QString()) << "same day: no second date line";
    // A card with an empty payload shows its display preview, and moving a day on from the
    // previous row brings a new date line.
    const QVariantMap r3 = archiveRow(card, &recalled, u"[Message]"_s);
    EXPECT_EQ(r3[u"text"_s], u"[Card] Pick one"_s);
    EXPECT_EQ(r3[u"dateLine"_s], u"2026-03-05"_s);
    // An unknown type with no preview shows the fallback passed as the third argument.
    EXPECT_EQ(archiveRow(unknown, &card, u"[Message]"_s)[u"text"_s], u"[Message]"_s);
    const QVariantMap r5 = archiveRow(picture, &unknown, u"[Message]"_s);
    EXPECT_EQ(r5[u"kind"_s], u"image"_s);
    // A 90-wide picture is under the 180 limit, so its width stays 90.
    EXPECT_EQ(r5[u"imageWidth"_s].toDouble(), 90);
}
