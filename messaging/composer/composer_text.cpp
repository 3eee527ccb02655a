/*
 * Pure text functions for the composer, each edit returned as a TextEdit holding the new text and
 * cursor; the only state is the field-height baseline. The mention helpers compare the text before
 * and after a single edit, so the caller passes both versions of the same change. detectTypedAt
 * finds a freshly typed at-sign, insertMentionName fills in the label after it, and
 * handleMentionBackspace turns a one-character deletion at a mention's end into removal of the
 * whole mention. The quoted-agent pair does the same for the prefix at the front of the text.
 */
#include "composer_text.h"

#include "messaging/mention_sign.h"

#include <algorithm>
#include <cmath>

namespace kiwa::messaging {

namespace {

// Empty labels are dropped because an empty ending would match any at-sign. Longer labels come
// first, so "abc" is tried before "ab" when both end the text; the stable sort keeps labels of
// equal length in input order.
QStringList longestFirst(const QStringList& labels) {
    QStringList sorted;
    for (const QString& label : labels) {
        if (!label.isEmpty())
            sorted.append(label);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return sorted;
}

} // namespace

// Return and keypad Enter both count; the keypad modifier is not in the mask, so keypad Enter
// still sends.
bool isPlainEnterToSend(int key, Qt::KeyboardModifiers modifiers, bool composing, int nativeKeyCode) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return held == Qt::NoModifier && !composing && nativeKeyCode != 229;
}

// Example: baseline 20, content 62 gives round(42 / 21) = 2, so 3 lines and 3 × 21 + 20 = 83.
// Content 120 gives 6 lines, clamped to 3, so also 83; content below the baseline clamps to 1
// line, 41.
int composerFieldHeight(double contentHeight, double baselineHeight) {
    const int lines = std::clamp(
        1 + int(std::lround((contentHeight - baselineHeight) / COMPOSER_LINE_HEIGHT)), 1, COMPOSER_MAX_LINES);
    return lines * COMPOSER_LINE_HEIGHT + 20;
}

// An empty field always returns the one-line height of 41 and takes the measured height as the new
// baseline.
int ComposerFieldHeight::heightFor(double contentHeight, bool empty) {
    if (empty || !m_baseline || contentHeight < *m_baseline)
        m_baseline = contentHeight;
    if (empty)
        return COMPOSER_LINE_HEIGHT + 20;
    return composerFieldHeight(contentHeight, *m_baseline);
}

// Example: before "hi", after "hi@" gives prefix 2, suffix 0 and end 3; after[2] is an at-sign, so
// the answer is 3. Only the last inserted character is tested, so pasting "x@" also qualifies. A
// change that keeps or shrinks the length gives nullopt.
std::optional<int> detectTypedAt(const QString& before, const QString& after) {
    if (after.size() <= before.size())
        return std::nullopt;
    // The inserted stretch lies between the common prefix and the common suffix.
    qsizetype prefix = 0;
    while (prefix < before.size() && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // The suffix is bounded by before.size() − prefix, so prefix and suffix never overlap: before
    // "aa", after "aaa" gives prefix 2, suffix 0.
    while (suffix < before.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const qsizetype end = after.size() - suffix;
    if (end <= prefix || !isAtSign(after[end - 1]))
        return std::nullopt;
    return int(end);
}

// afterAt is clamped into the text, so an out-of-range position inserts at an end; the cursor
// lands after the added space.
TextEdit insertMentionName(const QString& text, int afterAt, const QString& label) {
    const int at = std::clamp(afterAt, 0, int(text.size()));
    const QString inserted = label + u' ';
    return {text.left(at) + inserted + text.mid(at), at + int(inserted.size())};
}

std::optional<TextEdit> handleMentionBackspace(const QString& before, const QString& after, int cursor,
                                               const QStringList& labels) {
    // Only a single-character deletion qualifies: before must equal after with exactly one
    // character put back at cursor.
    if (before.size() != after.size() + 1 || cursor < 0 || cursor > after.size())
        return std::nullopt;
    if (before.left(cursor) != after.left(cursor) || before.mid(cursor + 1) != after.mid(cursor))
        return std::nullopt;
    const QString upTo = before.left(cursor + 1); // up to and including the deleted character
    for (const QString& label : longestFirst(labels)) {
        for (const QString& ending : {label + u' ', label}) {
            // Example: labels {"bo"}, before "hi @bo ", the space at 6 deleted, so after is "hi
            // @bo". upTo is "hi @bo "; ending "bo " gives start 7 − 3 − 1 = 3, an at-sign, so the
            // result is "hi " with the cursor at 3.
            const qsizetype start = upTo.size() - ending.size() - 1;
            if (start < 0 || !isAtSign(upTo[start]) || !upTo.endsWith(ending))
                continue;
            return TextEdit{before.left(start) + before.mid(cursor + 1), int(start)};
        }
    }
    return std::nullopt;
}

// The earlier quote's prefix is removed first so that quotes do not stack. Example: text "@A hi",
// previous "A", agent "B" gives rest "hi", then "@B hi" with the cursor at 3. The cursor always
// ends right after the new prefix.
TextEdit prependQuotedAgentMention(const QString& text, const QString& agentName,
                                   const QString& previousName) {
    QString rest = text;
    if (!previousName.isEmpty()) {
        const QString old = u'@' + previousName;
        if (rest.startsWith(old + u' '))
            rest = rest.mid(old.size() + 1);
        else if (rest == old)
            rest.clear();
    }
    const QString mention = u'@' + agentName;
    if (rest == mention)
        return {mention + u' ', int(mention.size()) + 1};
    if (rest.startsWith(mention + u' '))
        return {rest, int(mention.size()) + 1};
    return {mention + u' ' + rest, int(mention.size()) + 1};
}

// Example: "@B hi" with the space deleted gives "@Bhi", cursor 2; deleting "B" next gives "hi",
// cursor 0. Any other deletion returns nullopt and edits normally.
std::optional<TextEdit> handleQuotedAgentBackspace(const QString& before, const QString& after, int cursor,
                                                   const QString& agentName) {
    const QString mention = u'@' + agentName;
    if (before.size() != after.size() + 1 || agentName.isEmpty())
        return std::nullopt;
    // The space right after the prefix went: that is all the first Backspace does.
    if (before.startsWith(mention + u' ') && cursor == mention.size() && after.startsWith(mention))
        return TextEdit{after, int(cursor)};
    // The next one, deleting into "@name", removes it whole.
    if (before.startsWith(mention) && cursor == mention.size() - 1 &&
        after == before.left(cursor) + before.mid(cursor + 1))
        return TextEdit{before.mid(mention.size()), 0};
    return std::nullopt;
}

// Example: "hi" and "Bo" give "hi @Bo " with the cursor at 7; an empty text gets no leading space.
TextEdit appendMention(const QString& text, const QString& name) {
    QString out = text;
    if (!out.isEmpty() && !out.endsWith(u' '))
        out.append(u' ');
    out += u'@' + name + u' ';
    return {out, int(out.size())};
}

TextEdit appendReeditText(const QString& text, const QString& recalled) {
    QString out = text;
    if (!out.isEmpty() && !out.endsWith(u' '))
        out.append(u' ');
    out += recalled;
    return {out, int(out.size())};
}

} // namespace kiwa::messaging
