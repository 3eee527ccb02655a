// The row rules as tables: dividers, bubble and thumbnail sizes, voice widths, mentions, quote
// previews, who may recall, block markdown, size classes and the action menu.

#include "messaging/rows/chat_row_rules.h"

#include <gtest/gtest.h>

using namespace kiwa::messaging;
using namespace Qt::Literals::StringLiterals;
using kiwa::core::ImMessage;
using kiwa::core::ImParticipantItem;
using kiwa::core::ImQuotedMessage;

namespace {

// Stands in for the translator so the tests can see which key was picked: it returns the key in
// angle brackets and ignores the arguments, so "chat.quoteRecalled" comes back as
// "<chat.quoteRecalled>".
QString keyOnly(const QString& key, const QVariantMap&) {
    return u'<' + key + u'>';
}

// One minute in milliseconds, the unit the divider times use.
constexpr qint64 kMinute = 60000;

TEST(ChatRowRules, TimeDividersNeedMoreThanFiveMinutes) {
    // 36,000,000 ms is ten hours after the epoch, so the case times read as clock times.
    const qint64 ten = 36000000; // 10:00
    struct Case {
        std::optional<qint64> previous;
        qint64 time;
        bool divider;
    } cases[] = {
        {std::nullopt, ten, true},                     // the first dated message
        {ten, ten + 4 * kMinute, false},               // 10:04
        {ten + 4 * kMinute, ten + 10 * kMinute, true}, // 10:10
        {ten, ten + 5 * kMinute, false},               // exactly five minutes
        {ten, ten + 5 * kMinute + 1, true},
    };
    // The table pins a strict bound: a gap of exactly 5 × 60000 ms shows no divider, one more
    // millisecond does, and a message with no previous time always shows one.
    for (const Case& c : cases)
        EXPECT_EQ(shouldShowTimeDivider(c.previous, c.time), c.divider) << c.time;
}

// The cases show the limits: a 200 width for landscape and square shapes, a 280 height for
// portrait, and 72 as the floor on the short side. 300×600 scales to 140×280. A missing or zero
// dimension falls back to 160×160.
TEST(ChatRowRules, BubbleAndThumbSizes) {
    struct Case {
        std::optional<double> w, h;
        BubbleSize bubble;
    } bubbles[] = {
        {4000, 1000, {200, 72}}, // height raised from 50
        {100, 100, {200, 200}},  // scaled up
        {1000, 4000, {72, 280}}, // width raised from 70
        {300, 600, {140, 280}},  {std::nullopt, 100, {160, 160}}, {0, 0, {160, 160}},
    };
    for (const Case& c : bubbles)
        EXPECT_EQ(computeBubbleSize(c.w, c.h), c.bubble) << c.w.value_or(-1) << "x" << c.h.value_or(-1);

    // The quote thumbnail's height is fixed at 64 and its width follows the aspect ratio. 640×480
    // gives 64 × 640 / 480 = 85.3, which becomes 85. 100×1000 gives 6.4, raised to 40. 4000×100
    // gives 2560, capped at 120.
    EXPECT_EQ(quotedThumbSize(640, 480), (BubbleSize{85, 64}));
    EXPECT_EQ(quotedThumbSize(100, 1000), (BubbleSize{40, 64}));
    EXPECT_EQ(quotedThumbSize(4000, 100), (BubbleSize{120, 64}));
    EXPECT_EQ(quotedThumbSize(std::nullopt, std::nullopt), (BubbleSize{64, 64}));
}

TEST(ChatRowRules, VoiceWidthsAndDurations) {
    // The widths fit 90 plus 2.1 per second, capped at 60 s: 30000 ms gives 90 + 63 = 153, and
    // 60000 ms or more gives 216. No duration gives the base 90.
    EXPECT_EQ(voiceBubbleWidth(std::nullopt), 90);
    EXPECT_EQ(voiceBubbleWidth(30000), 153);
    EXPECT_EQ(voiceBubbleWidth(60000), 216);
    EXPECT_EQ(voiceBubbleWidth(600000), 216);
    // Durations round up to whole seconds. 400 ms shows as 0:01, 59001 ms becomes 60 s and shows
    // as 1:00, and only 0 shows 0:00.
    EXPECT_EQ(formatVoiceDuration(400), u"0:01");
    EXPECT_EQ(formatVoiceDuration(59001), u"1:00");
    EXPECT_EQ(formatVoiceDuration(61000), u"1:01");
    EXPECT_EQ(formatVoiceDuration(0), u"0:00");
}

TEST(ChatRowRules, DisplayNamesFollowTheParticipantKind) {
    // An agent's name is trimmed ("  Inky " becomes "Inky"). A blank agent name falls back to the
    // mascot key. A SYSTEM participant always gets its fallback key, even with a name. A USER with
    // no name uses its fifth field. An empty name, or a null pointer, gives the member fallback.
    ImParticipantItem agent{u"a"_s, u"AI_AGENT"_s, {}, u"  Inky "_s, {}, {}};
    ImParticipantItem unnamedAgent{u"a2"_s, u"AI_AGENT"_s, {}, u" "_s, {}, {}};
    ImParticipantItem system{u"s"_s, u"SYSTEM"_s, {}, u"Bot"_s, {}, {}};
    ImParticipantItem person{u"p"_s, u"USER"_s, {}, std::nullopt, u"810001"_s, {}};
    ImParticipantItem nobody{u"n"_s, u"USER"_s, {}, u""_s, {}, {}};
    EXPECT_EQ(participantDisplayName(&agent, keyOnly), u"Inky");
    EXPECT_EQ(participantDisplayName(&unnamedAgent, keyOnly), u"<group.mascotName>");
    EXPECT_EQ(participantDisplayName(&system, keyOnly), u"<chat.systemFallback>");
    EXPECT_EQ(participantDisplayName(&person, keyOnly), u"810001");
    EXPECT_EQ(participantDisplayName(&nobody, keyOnly), u"<chat.memberFallback>");
    EXPECT_EQ(participantDisplayName(nullptr, keyOnly), u"<chat.memberFallback>");
    // Duplicates and the SYSTEM participant are dropped, and the first-seen order is kept.
    EXPECT_EQ(collectMentionLabels({agent, system, person, person}, keyOnly),
              (QStringList{u"Inky"_s, u"810001"_s}));
}

TEST(ChatRowRules, MentionsPreferTheLongerLabel) {
    const QStringList labels{u"Jo"_s, u"Joanna"_s};
    // Both the ASCII @ and the full-width ＠ start a mention. "Joanna" wins over its prefix "Jo",
    // and the matched text keeps the sign it was typed with.
    EXPECT_EQ(splitMentions(u"hi @Joanna and ＠Jo!"_s, labels), (QList<TextSegment>{{u"hi "_s, false},
                                                                                    {u"@Joanna"_s, true},
                                                                                    {u" and "_s, false},
                                                                                    {u"＠Jo"_s, true},
                                                                                    {u"!"_s, false}}));
    // Text with no matching label stays as one unmarked segment, as does a label list that is
    // empty.
    EXPECT_EQ(splitMentions(u"mail me@x"_s, labels), (QList<TextSegment>{{u"mail me@x"_s, false}}));
    EXPECT_EQ(splitMentions(u"no at sign"_s, labels), (QList<TextSegment>{{u"no at sign"_s, false}}));
    EXPECT_EQ(splitMentions(u"@Jo"_s, {}), (QList<TextSegment>{{u"@Jo"_s, false}}));
}

TEST(ChatRowRules, QuoteStatesAndPreviews) {
    // Only RECALLED survives as its own state. EDITED counts as available, and every other status,
    // or none, counts as unavailable.
    EXPECT_EQ(quoteStateFromDisplayStatus(u"RECALLED"_s), u"RECALLED");
    EXPECT_EQ(quoteStateFromDisplayStatus(u"EDITED"_s), u"AVAILABLE");
    EXPECT_EQ(quoteStateFromDisplayStatus(u"REDACTED"_s), u"UNAVAILABLE");
    EXPECT_EQ(quoteStateFromDisplayStatus(std::nullopt), u"UNAVAILABLE");

    // Builds a quote with only the fields that resolveQuotePreview reads.
    auto quote = [](QString state, QString type, std::optional<QString> preview) {
        ImQuotedMessage q;
        q.messageId = u"m"_s;
        q.quoteState = state;
        q.messageType = type;
        q.contentPreview = preview;
        return q;
    };
    struct Case {
        ImQuotedMessage q;
        QString preview;
    } cases[] = {
        {quote(u"RECALLED"_s, u"TEXT"_s, u"hi"_s), u"<chat.quoteRecalled>"_s},
        {quote(u"UNAVAILABLE"_s, u"TEXT"_s, u"hi"_s), u"<chat.quoteUnavailable>"_s},
        {quote(u"AVAILABLE"_s, u"STICKER"_s, u"[sticker]"_s), u"<chat.quotePreviewSticker>"_s},
        {quote(u"AVAILABLE"_s, u"TEXT"_s, u"hello"_s), u"hello"_s},
        {quote(u"AVAILABLE"_s, u"IMAGE"_s, u"[image]"_s), u"<chat.quotePreviewImage>"_s},
        {quote(u"AVAILABLE"_s, u"VOICE"_s, std::nullopt), u"<chat.quotePreviewVoice>"_s},
        {quote(u"AVAILABLE"_s, u"CARD"_s, u"[card]"_s), u"<chat.quotePreviewCard>"_s},
        {quote(u"SOMETHING"_s, u"TEXT"_s, u"kept"_s), u"kept"_s}, // unknown state reads as available
        {quote(u"AVAILABLE"_s, u"TEXT"_s, std::nullopt), QString()},
    };
    // Non-text types get a key by type, and their stored preview text is ignored. TEXT shows its
    // preview as it stands. A TEXT quote without a preview resolves to an empty string.
    for (const Case& c : cases)
        EXPECT_EQ(resolveQuotePreview(c.q, keyOnly), c.preview) << c.q.quoteState.toStdString();

    // A recalled quote hides its image even though the payload is still set.
    ImQuotedMessage image = quote(u"AVAILABLE"_s, u"IMAGE"_s, std::nullopt);
    image.image = kiwa::core::ImImagePayload{u"http://x/a.png"_s, {}, 10.0, 20.0};
    EXPECT_TRUE(quotedImageOf(image).has_value());
    image.quoteState = u"RECALLED"_s;
    EXPECT_FALSE(quotedImageOf(image).has_value());
}

TEST(ChatRowRules, OnlyTheSenderMayRecallWithinTwoMinutes) {
    // The send time is written as an ISO string with milliseconds, the form canRecallMessage
    // parses from serverReceivedAt.
    const qint64 sent = 1'760'000'000'000;
    ImMessage m;
    m.messageId = u"m"_s;
    m.senderParticipantId = u"me"_s;
    m.messageType = u"TEXT"_s;
    m.displayStatus = u"NORMAL"_s;
    m.serverReceivedAt = QDateTime::fromMSecsSinceEpoch(sent, Qt::UTC).toString(Qt::ISODateWithMs);
    // The window is 120000 ms, inclusive at both ends: 119 s and 120 s may recall, and 121 s may
    // not.
    EXPECT_TRUE(canRecallMessage(m, u"me"_s, sent + 119000));
    EXPECT_TRUE(canRecallMessage(m, u"me"_s, sent + 120000));
    EXPECT_FALSE(canRecallMessage(m, u"me"_s, sent + 121000));
    EXPECT_FALSE(canRecallMessage(m, u"someone"_s, sent));
    // An empty current participant id never matches the sender.
    EXPECT_FALSE(canRecallMessage(m, QString(), sent));
    ImMessage recalled = m;
    recalled.displayStatus = u"RECALLED"_s;
    EXPECT_FALSE(canRecallMessage(recalled, u"me"_s, sent));
    ImMessage system = m;
    system.messageType = u"SYSTEM_EVENT"_s;
    EXPECT_FALSE(canRecallMessage(system, u"me"_s, sent));
    // A receive time that can't be parsed refuses the recall rather than allowing it.
    ImMessage undated = m;
    undated.serverReceivedAt = u"not a time"_s;
    EXPECT_FALSE(canRecallMessage(undated, u"me"_s, sent));

    // Only TEXT with non-empty text yields copyable text. Anything else yields no value.
    EXPECT_EQ(resolveMessageCopyText(u"TEXT"_s, u"hi"_s), std::optional<QString>(u"hi"_s));
    EXPECT_FALSE(resolveMessageCopyText(u"IMAGE"_s, u"hi"_s));
    EXPECT_FALSE(resolveMessageCopyText(u"TEXT"_s, QString()));
}

TEST(ChatRowRules, BlockMarkdownStartsALine) {
    struct Case {
        QString text;
        bool block;
    } cases[] = {
        {u"- item"_s, true},         {u"plain\n   * item"_s, true}, {u"    - four spaces"_s, false},
        {u"12. step"_s, true},       {u"1234. no"_s, false},        {u"3) step"_s, true},
        {u"## Title"_s, true},       {u"#hashtag"_s, false},        {u"> quoted"_s, true},
        {u"```\ncode\n```"_s, true}, {u"| a | b |"_s, true},        {u"• dot"_s, true},
        {u"-dash"_s, false},         {u"just text"_s, false},
    };
    // Markers count at the start of any line, after up to three spaces: the second line of
    // "plain\n   * item" qualifies, but four spaces don't. A heading needs a space after "#", so
    // "#hashtag" is plain. "1234." is too many digits to be a step.
    for (const Case& c : cases)
        EXPECT_EQ(hasBlockMarkdown(c.text), c.block) << c.text.toStdString();
}

TEST(ChatRowRules, SizeClasses) {
    // Builds a text row. The flags add a quote, a sender name or a link preview, each of which
    // raises the size class.
    auto text = [](QString t, bool quote = false, bool name = false, bool preview = false) {
        RowSizeInput r;
        r.kind = u"message"_s;
        r.text = t;
        r.hasQuote = quote;
        r.showsName = name;
        r.hasLinkPreview = preview;
        return r;
    };
    // 100×121 counts as tall and 100×120 as wide, so a row turns tall only once the height passes
    // 1.2 × the width.
    RowSizeInput tall;
    tall.kind = u"message"_s;
    tall.isImage = true;
    tall.imageWidth = 100;
    tall.imageHeight = 121;
    RowSizeInput wide = tall;
    wide.imageHeight = 120;
    RowSizeInput divider;
    divider.kind = u"divider"_s;
    struct Case {
        RowSizeInput row;
        QString bucket;
    } cases[] = {
        {divider, u"divider"_s},
        {tall, u"img-tall"_s},
        {wide, u"img-wide"_s},
        {text(u"hi"_s), u"txt-1"_s},
        {text(QString(18, u'a')), u"txt-2"_s},
        {text(QString(9, QChar(0x4F60))), u"txt-2"_s}, // 18 weighted
        {text(u"hi"_s, true, true), u"txt-4"_s},
        {text(QString(17 * 7, u'a')), u"txt-8"_s},
        {text(QString(17 * 11, u'a')), u"txt-xl"_s},
        {text(u"hi"_s, false, false, true), u"lp-5"_s},
        {text(QString(17 * 5, u'a'), false, false, true), u"lp-xl"_s},
    };
    // The text cases suggest 17 weighted characters a line: 18 "a"s take two lines. Nine CJK
    // characters also give txt-2, each one weighing two. Seven and eleven full lines give txt-8
    // and txt-xl.
    for (const Case& c : cases)
        EXPECT_EQ(chatRowSizeBucket(c.row), c.bucket) << c.bucket.toStdString();
}

TEST(ChatRowRules, ActionMenuEntriesLayoutAndPlacement) {
    MessageMenuTarget own;
    own.copyText = u"hi"_s;
    own.mayQuote = true;
    own.mayRecall = true;
    // Copy needs copyText, and Quote and Recall need their flags. Delete and Multi-select come
    // with every non-system row, in this fixed order.
    EXPECT_EQ(messageMenuEntries(own),
              (QStringList{u"chat.actionCopy"_s, u"chat.actionQuote"_s, u"chat.actionRecall"_s,
                           u"chat.actionDelete"_s, u"chat.actionMultiSelect"_s}));
    MessageMenuTarget system;
    system.systemRow = true;
    system.mayQuote = true;
    // A system row offers only Delete, even when mayQuote is set.
    EXPECT_EQ(messageMenuEntries(system), QStringList{u"chat.actionDelete"_s});

    // Five entries split 3 + 2 across two rows, while four still fit on one.
    const QList<QStringList> rows = messageMenuRows(messageMenuEntries(own));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].size(), 3);
    EXPECT_EQ(rows[1].size(), 2);
    EXPECT_EQ(messageMenuRows({u"a"_s, u"b"_s, u"c"_s, u"d"_s}).size(), 1);

    // Widths are clamped between 54 and 96. The second argument changes how "取消" is measured,
    // giving 76.
    EXPECT_EQ(messageMenuEntryWidth(u"Copy"_s), 54);        // 34 raised to the minimum
    EXPECT_EQ(messageMenuEntryWidth(u"Add sticker"_s), 74); // 10 × 6 + 3.5 + 10 rounded up
    EXPECT_EQ(messageMenuEntryWidth(u"取消"_s, true), 76);
    EXPECT_EQ(messageMenuEntryWidth(u"A very long label indeed"_s), 96);

    // A bubble in the middle: centred above it, the pointer at its centre.
    const MenuPlacement middle = computeMessageActionMenuPosition({100, 400, 200, 40}, 180, 46, 800, 1000);
    EXPECT_TRUE(middle.above);
    EXPECT_EQ(middle.x, 110);
    EXPECT_EQ(middle.y, 400 - 16 - 46);
    EXPECT_EQ(middle.pointerX, 90);
    // Near the top and the left edge: below the bubble, clamped to the side margin, pointer kept off the end.
    const MenuPlacement corner = computeMessageActionMenuPosition({0, 20, 20, 40}, 180, 46, 800, 1000);
    EXPECT_FALSE(corner.above);
    EXPECT_EQ(corner.x, 12);
    EXPECT_EQ(corner.y, 20 + 40 + 16);
    EXPECT_EQ(corner.pointerX, 20);
}

} // namespace
