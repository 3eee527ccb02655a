/*
 * Pure functions that turn message and participant data into row-level decisions: sizes for
 * bubbles, thumbnails, voice bars and menu entries, display names and mention segments, quote
 * previews, recall and copy permission, a layout size bucket, and the action menu's content and
 * placement. None of them keep state between calls. Translated text goes through an optional
 * TextLookup, falling back to the raw key. participantDisplayName also supplies the names that
 * collectMentionLabels gathers, and messageMenuRows lays out an entry list such as the one
 * messageMenuEntries builds.
 */
#include "chat_row_rules.h"

#include "core/server_time.h"
#include "messaging/mention_sign.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace kiwa::messaging {

namespace {

// Without a lookup, the key itself is shown, for example "chat.memberFallback".
QString tr(const core::TextLookup& translate, const char* key) {
    return translate ? translate(QString::fromLatin1(key), {}) : QString::fromLatin1(key);
}

// Rejects a missing value, NaN, infinity, zero and negative numbers.
bool positive(const std::optional<double>& v) {
    return v && std::isfinite(*v) && *v > 0;
}

} // namespace

bool shouldShowTimeDivider(std::optional<qint64> previousMs, qint64 timeMs, qint64 gapMs) {
    // The comparison is strict: two times exactly 300000 ms apart under the default gap show no
    // divider.
    return !previousMs || timeMs - *previousMs > gapMs;
}

BubbleSize computeBubbleSize(std::optional<double> width, std::optional<double> height) {
    if (!positive(width) || !positive(height))
        return {IMAGE_BUBBLE_FALLBACK, IMAGE_BUBBLE_FALLBACK};
    // The smaller ratio decides the scale: 100×100 gives min(2, 2.8) = 2, so 200×200; 1000×100
    // gives 0.2, so 200×20, and the height is then raised to 72.
    const double scale = std::min(IMAGE_BUBBLE_MAX_W / *width, IMAGE_BUBBLE_MAX_H / *height);
    const int w = int(std::lround(*width * scale));
    const int h = int(std::lround(*height * scale));
    return {std::max(w, IMAGE_BUBBLE_MIN_EDGE), std::max(h, IMAGE_BUBBLE_MIN_EDGE)};
}

int voiceBubbleWidth(std::optional<double> durationMs) {
    if (!positive(durationMs))
        return VOICE_BUBBLE_MIN_W;
    // The share is capped at 1: 30000 ms gives 0.5, so 90 + 126 × 0.5 = 153; anything from 60 s up
    // gives 216.
    const double share = std::min(1.0, *durationMs / double(VOICE_BUBBLE_WIDTH_CAP_MS));
    return int(std::lround(VOICE_BUBBLE_MIN_W + (VOICE_BUBBLE_MAX_W - VOICE_BUBBLE_MIN_W) * share));
}

QString formatVoiceDuration(double durationMs) {
    // 61500 ms rounds up to 62 s and shows "1:02"; non-finite or non-positive durations show
    // "0:00".
    const qint64 seconds =
        std::isfinite(durationMs) && durationMs > 0 ? qint64(std::ceil(durationMs / 1000.0)) : 0;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

BubbleSize quotedThumbSize(std::optional<double> width, std::optional<double> height) {
    if (!positive(width) || !positive(height))
        return {64, 64};
    // Width keeps the aspect ratio at 64 high: 1200×800 gives 96; 100×1000 gives 6, which is
    // clamped up to 40.
    const int w = int(std::lround(64.0 * *width / *height));
    return {std::clamp(w, 40, 120), 64};
}

// Precedence: a null participant gets the member fallback; AI_AGENT uses its own name or the
// mascot name; SYSTEM always gets the system fallback, even when it has a name; everyone else uses
// their own name, then personNo, then the member fallback.
QString participantDisplayName(const core::ImParticipantItem* participant,
                               const core::TextLookup& translate) {
    if (!participant)
        return tr(translate, "chat.memberFallback");
    const QString own = participant->displayName.value_or(QString()).trimmed();
    if (participant->participantType == QLatin1String("AI_AGENT"))
        return own.isEmpty() ? tr(translate, "group.mascotName") : own;
    if (participant->participantType == QLatin1String("SYSTEM"))
        return tr(translate, "chat.systemFallback");
    if (!own.isEmpty())
        return own;
    const QString personNo = participant->personNo.value_or(QString()).trimmed();
    return personNo.isEmpty() ? tr(translate, "chat.memberFallback") : personNo;
}

QList<TextSegment> splitMentions(const QString& text, const QStringList& labels) {
    // The full-width at sign U+FF20 counts as well; without any at sign or any non-empty label,
    // the whole text is returned as one plain segment.
    const bool hasAt = text.contains(u'@') || text.contains(QChar(0xFF20));
    QStringList sorted;
    for (const QString& label : labels) {
        if (!label.isEmpty())
            sorted.append(label);
    }
    if (sorted.isEmpty() || !hasAt)
        return {{text, false}};
    // Longest labels come first so "@Ann Lee" matches "Ann Lee" rather than "Ann"; a stable sort
    // keeps equal-length labels in their given order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });

    QList<TextSegment> segments;
    QString plain;
    for (qsizetype i = 0; i < text.size();) {
        // At an at sign, the first sorted label that follows right after it wins, and the segment
        // includes the sign: "hi @Ann!" with label "Ann" gives "hi ", "@Ann" (mention), "!".
        if (isAtSign(text[i])) {
            const QStringView rest = QStringView(text).mid(i + 1);
            const auto match = std::find_if(sorted.cbegin(), sorted.cend(),
                                            [&](const QString& label) { return rest.startsWith(label); });
            if (match != sorted.cend()) {
                if (!plain.isEmpty())
                    segments.append({std::exchange(plain, QString()), false});
                segments.append({text.mid(i, match->size() + 1), true});
                i += match->size() + 1;
                continue;
            }
        }
        // An at sign that no label follows stays in the plain text.
        plain.append(text[i]);
        ++i;
    }
    if (!plain.isEmpty())
        segments.append({plain, false});
    return segments;
}

QStringList collectMentionLabels(const QList<core::ImParticipantItem>& participants,
                                 const core::TextLookup& translate) {
    QStringList labels;
    // Only USER and AI_AGENT participants count; a name that is empty or already seen is skipped,
    // keeping first-seen order.
    for (const core::ImParticipantItem& p : participants) {
        if (p.participantType != QLatin1String("USER") && p.participantType != QLatin1String("AI_AGENT"))
            continue;
        const QString name = participantDisplayName(&p, translate);
        if (!name.isEmpty() && !labels.contains(name))
            labels.append(name);
    }
    return labels;
}

// A missing or unrecognised status maps to "UNAVAILABLE".
QString quoteStateFromDisplayStatus(const std::optional<QString>& displayStatus) {
    const QString status = displayStatus.value_or(QString());
    if (status == QLatin1String("RECALLED"))
        return QStringLiteral("RECALLED");
    if (status == QLatin1String("NORMAL") || status == QLatin1String("EDITED"))
        return QStringLiteral("AVAILABLE");
    return QStringLiteral("UNAVAILABLE");
}

QString resolveQuotePreview(const core::ImQuotedMessage& quote, const core::TextLookup& translate) {
    if (quote.quoteState == QLatin1String("RECALLED"))
        return tr(translate, "chat.quoteRecalled");
    if (quote.quoteState == QLatin1String("UNAVAILABLE"))
        return tr(translate, "chat.quoteUnavailable");
    // Any other state reads as available.
    const QString type = quote.messageType.value_or(QString());
    // Stickers always use the sticker key, even when a content preview exists.
    if (type == QLatin1String("STICKER"))
        return tr(translate, "chat.quotePreviewSticker");
    const QString preview = quote.contentPreview.value_or(QString());
    // A preview that isTypePlaceholderPreview flags for this type is replaced by the translated
    // type label below; an unknown type with no usable preview yields an empty string.
    if (!preview.isEmpty() && !isTypePlaceholderPreview(type, preview))
        return preview;
    if (type == QLatin1String("IMAGE"))
        return tr(translate, "chat.quotePreviewImage");
    if (type == QLatin1String("VOICE"))
        return tr(translate, "chat.quotePreviewVoice");
    if (type == QLatin1String("CARD"))
        return tr(translate, "chat.quotePreviewCard");
    return {};
}

std::optional<core::ImImagePayload> quotedImageOf(const core::ImQuotedMessage& quote) {
    if (quote.quoteState == QLatin1String("RECALLED") || quote.quoteState == QLatin1String("UNAVAILABLE"))
        return std::nullopt;
    // Only an available IMAGE quote whose image has a non-empty URL is returned.
    if (quote.messageType.value_or(QString()) != QLatin1String("IMAGE") || !quote.image ||
        quote.image->url.isEmpty())
        return std::nullopt;
    return quote.image;
}

bool canRecallMessage(const core::ImMessage& message, const QString& myParticipantId, qint64 nowMs) {
    // An empty own id never matches, so a user who is not yet known can recall nothing.
    if (myParticipantId.isEmpty() || message.senderParticipantId.value_or(QString()) != myParticipantId)
        return false;
    const QString status = message.displayStatus.value_or(QString());
    if (status != QLatin1String("NORMAL") && status != QLatin1String("EDITED"))
        return false;
    static const QStringList recallable{QStringLiteral("TEXT"), QStringLiteral("IMAGE"),
                                        QStringLiteral("VOICE"), QStringLiteral("STICKER"),
                                        QStringLiteral("CARD")};
    if (!recallable.contains(message.messageType))
        return false;
    const double sentAt = core::parseServerTimestampMs(message.serverReceivedAt.value_or(QString()));
    // A timestamp that parses to a non-finite value refuses recall; the bound is inclusive, so a
    // message exactly 120000 ms old still qualifies.
    return std::isfinite(sentAt) && double(nowMs) - sentAt <= double(RECALL_WINDOW_MS);
}

std::optional<QString> resolveMessageCopyText(const QString& messageType, const QString& rowText) {
    if (messageType != QLatin1String("TEXT") || rowText.isEmpty())
        return std::nullopt;
    return rowText;
}

bool hasBlockMarkdown(const QString& text) {
    // MultilineOption lets ^ match at each line start; up to three spaces or tabs may precede a
    // bullet (-, *, +, •, ·) with a following blank, a 1–3 digit number with "." or ")", 1–6 "#"
    // with a blank, ">", a fence or "|".
    static const QRegularExpression block(
        QStringLiteral(
            "^[ \\t]{0,3}(?:[-*+\\x{2022}\\x{00B7}][ \\t]|\\d{1,3}[.)][ \\t]|#{1,6}[ \\t]|>|```|\\|)"),
        QRegularExpression::MultilineOption);
    return block.match(text).hasMatch();
}

namespace {

// ASCII counts 1 and every other UTF-16 unit counts 2. Counting stops once the total passes 187,
// because ceil(188 / 17) = 12 lines is already beyond every numbered bucket, so longer text lands
// in the same bucket.
int weightedLength(const QString& text) {
    int length = 0;
    for (const QChar c : text) {
        length += c.unicode() < 0x80 ? 1 : 2;
        if (length > 187)
            break;
    }
    return length;
}

} // namespace

QString chatRowSizeBucket(const RowSizeInput& row) {
    // Checks run in priority order: divider and system rows keep their kind as their bucket, then
    // card, sticker, voice and image flags win over text.
    if (row.kind == QLatin1String("divider") || row.kind == QLatin1String("system"))
        return row.kind;
    if (row.isCard)
        return QStringLiteral("card");
    if (row.isSticker)
        return QStringLiteral("sticker");
    if (row.isVoice)
        return QStringLiteral("voice");
    if (row.isImage) {
        // Tall means height above 1.2 × width; unknown dimensions count as wide.
        const bool tall =
            positive(row.imageWidth) && positive(row.imageHeight) && *row.imageHeight > 1.2 * *row.imageWidth;
        return tall ? QStringLiteral("img-tall") : QStringLiteral("img-wide");
    }
    // There are 17 weighted units per line and at least one line: 40 ASCII characters give 3
    // lines, and a quote adds 2, giving "txt-5".
    int lines = std::max(1, int(std::ceil(weightedLength(row.text) / 17.0)));
    if (row.hasQuote)
        lines += 2;
    if (row.showsName)
        lines += 1;
    if (row.hasLinkPreview) {
        // A link preview adds 4 lines: 3 text lines become 7, giving "lp-7"; anything above 8
        // gives "lp-xl".
        lines += 4;
        return lines <= 8 ? QStringLiteral("lp-%1").arg(lines) : QStringLiteral("lp-xl");
    }
    if (lines <= 6)
        return QStringLiteral("txt-%1").arg(lines);
    // Seven to ten lines share the "txt-8" bucket; eleven or more give "txt-xl".
    return lines <= 10 ? QStringLiteral("txt-8") : QStringLiteral("txt-xl");
}

QStringList messageMenuEntries(const MessageMenuTarget& target) {
    // System rows offer deletion only.
    if (target.systemRow)
        return {QStringLiteral("chat.actionDelete")};
    QStringList entries;
    if (target.copyText)
        entries.append(QStringLiteral("chat.actionCopy"));
    // An empty voiceToText value adds no voice entry.
    if (target.voiceToText == QLatin1String("show"))
        entries.append(QStringLiteral("chat.voiceToText"));
    else if (target.voiceToText == QLatin1String("hide"))
        entries.append(QStringLiteral("chat.voiceToTextHide"));
    if (target.mayQuote)
        entries.append(QStringLiteral("chat.actionQuote"));
    if (target.mayRecall)
        entries.append(QStringLiteral("chat.actionRecall"));
    if (target.mayAddCustomSticker)
        entries.append(QStringLiteral("chat.actionAddCustomMeme"));
    // Delete and multi-select are always present and always last.
    entries.append(QStringLiteral("chat.actionDelete"));
    entries.append(QStringLiteral("chat.actionMultiSelect"));
    return entries;
}

QList<QStringList> messageMenuRows(const QStringList& entries) {
    if (entries.isEmpty())
        return {};
    // With more than four entries, the first row takes half rounded up: 7 entries split 4 and 3, 5
    // entries split 3 and 2.
    if (entries.size() <= 4)
        return {entries};
    const qsizetype first = (entries.size() + 1) / 2;
    return {entries.mid(0, first), entries.mid(first)};
}

int messageMenuEntryWidth(const QString& label, bool isHideTextEntry) {
    // "Copy" measures 10 + 4 × 6 = 34 and is raised to 54; fifteen Latin letters measure 100 and
    // are capped at 96.
    double width = 10;
    for (const QChar c : label) {
        if (c == u' ')
            width += 3.5;
        else if (c.unicode() <= 0xFF)
            width += 6;
        else
            width += 11;
    }
    const int minimum = isHideTextEntry ? 76 : 54;
    return std::clamp(int(std::ceil(width)), minimum, 96);
}

MenuPlacement computeMessageActionMenuPosition(const MenuRect& bubble, double menuWidth, double menuHeight,
                                               double screenWidth, double screenHeight, double insetTop,
                                               double insetBottom) {
    constexpr double gap = 16, safe = 8, side = 12, pointerMargin = 20;
    const double centre = bubble.x + bubble.width / 2;
    MenuPlacement placement;
    // The menu is centred on the bubble, then kept 12 from the right edge; the max is applied
    // last, so a menu wider than the screen sticks to the left margin.
    placement.x = std::max(side, std::min(centre - menuWidth / 2, screenWidth - side - menuWidth));
    const double top = insetTop + safe;
    const double bottom = screenHeight - insetBottom - safe;
    const double aboveY = bubble.y - gap - menuHeight;
    // The menu goes above the bubble only when its top stays at or below the safe top edge.
    if (aboveY >= top) {
        placement.y = aboveY;
        placement.above = true;
    } else {
        // Otherwise it goes 16 below the bubble, pulled up to fit above the bottom margin, but
        // never above the top margin.
        placement.y = std::max(top, std::min(bubble.y + bubble.height + gap, bottom - menuHeight));
        placement.above = false;
    }
    // The pointer marks the bubble centre relative to the menu, at least 20 from each edge; the
    // inner max keeps the clamp's bounds ordered for menus narrower than 40. A centre of 100 with
    // the menu at x = 12 and width 200 gives 88.
    placement.pointerX =
        std::clamp(centre - placement.x, pointerMargin, std::max(pointerMargin, menuWidth - pointerMargin));
    return placement;
}

} // namespace kiwa::messaging
