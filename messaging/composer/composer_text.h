#pragma once

// The text rules of the composer: which Enter sends, how the field grows, and how mentions are typed,
// inserted and deleted as a whole (group chats), including the "@agent " prefix a quoted agent message
// puts in front of the text.

#include <QString>
#include <QStringList>
#include <optional>

namespace kiwa::messaging {

inline constexpr int COMPOSER_LINE_HEIGHT = 21;
inline constexpr int COMPOSER_MAX_LINES = 3;

// Enter without Shift, Ctrl, Alt or Meta, outside input-method composition, and not the composition
// key code 229.
bool isPlainEnterToSend(int key, Qt::KeyboardModifiers modifiers, bool composing, int nativeKeyCode = 0);

// Field height from the measured content height and the one-line baseline: lines × 21 + 20, 1–3 lines.
int composerFieldHeight(double contentHeight, double baselineHeight);

// The field's height as its text changes: the content height measured while the field is empty is the
// one-line baseline, and any smaller content height seen later replaces it (fonts settle after start).
class ComposerFieldHeight {
public:
    int heightFor(double contentHeight, bool empty);

private:
    std::optional<double> m_baseline;
};

// The text after an edit, and where the cursor goes.
struct TextEdit {
    QString text;
    int cursor = 0;
    bool operator==(const TextEdit&) const = default;
};

// The position right after an at-sign the user just typed (the inserted stretch ends with "@" or
// "＠"), comparing the text before and after the change.
std::optional<int> detectTypedAt(const QString& before, const QString& after);
// Inserts the label and one space right after the at-sign that ends at `afterAt`.
TextEdit insertMentionName(const QString& text, int afterAt, const QString& label);
// When exactly one character was deleted (at `cursor` in `after`) and the text up to it ended with an
// at-sign and a label (with or without its trailing space), the whole mention goes.
std::optional<TextEdit> handleMentionBackspace(const QString& before, const QString& after, int cursor,
                                               const QStringList& labels);

// Puts "@name " in front for a quoted agent message; `previousName` is the prefix of an earlier quote,
// replaced. A text that is exactly "@name" gets the space.
TextEdit prependQuotedAgentMention(const QString& text, const QString& agentName,
                                   const QString& previousName = QString());
// The first Backspace right after the prefix only removes its space; the next one removes "@name".
std::optional<TextEdit> handleQuotedAgentBackspace(const QString& before, const QString& after, int cursor,
                                                   const QString& agentName);

// Appends "@name " (after a separating space when needed): a long press on a member's avatar.
TextEdit appendMention(const QString& text, const QString& name);
// A recalled text appended for re-editing, after a space when the text does not end with one.
TextEdit appendReeditText(const QString& text, const QString& recalled);

} // namespace kiwa::messaging
