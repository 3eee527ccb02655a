// The composer's text rules as tables: which Enter sends, the field's growth, and mentions typed,
// inserted and deleted whole, with the quoted agent's "@name " prefix.

#include "messaging/composer/composer_text.h"

#include <gtest/gtest.h>

using namespace kiwa::messaging;
using namespace Qt::Literals::StringLiterals;

namespace {

// Table-driven checks of the composer's pure text helpers: each takes the text before and after an
// edit, plus a cursor where needed, and returns a TextEdit (the new text with its cursor) or
// nullopt when the edit is not one it handles. Only the height rule keeps state, in
// ComposerFieldHeight, whose remembered baseline changes what later measures yield.
TEST(ComposerText, OnlyAPlainEnterSends) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool composing;
        int native;
        bool sends;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, false, 0, true},
        {Qt::Key_Enter, Qt::KeypadModifier, false, 0, true},
        {Qt::Key_Return, Qt::ShiftModifier, false, 0, false},
        {Qt::Key_Return, Qt::ControlModifier, false, 0, false},
        {Qt::Key_Return, Qt::AltModifier, false, 0, false},
        {Qt::Key_Return, Qt::MetaModifier, false, 0, false},
        {Qt::Key_Return, Qt::NoModifier, true, 0, false}, // input-method composition
        {Qt::Key_Return, Qt::NoModifier, false, 229, false},
        {Qt::Key_A, Qt::NoModifier, false, 0, false},
    };
    // Each row is checked on its own, and the message names its key, modifiers and composing flag;
    // the rows show that a modifier other than the keypad one, an active composition, a native
    // code of 229 or a key other than Return or Enter keeps the text unsent.
    for (const Case& c : cases)
        EXPECT_EQ(isPlainEnterToSend(c.key, c.modifiers, c.composing, c.native), c.sends)
            << c.key << " " << int(c.modifiers) << " " << c.composing;
}

TEST(ComposerText, TheFieldGrowsToThreeLines) {
    EXPECT_EQ(composerFieldHeight(20, 20), 41);
    EXPECT_EQ(composerFieldHeight(41, 20), 62);
    EXPECT_EQ(composerFieldHeight(62, 20), 83);
    EXPECT_EQ(composerFieldHeight(400, 20), 83);
    EXPECT_EQ(composerFieldHeight(10, 20), 41);

    // The baseline is what an empty field measures; a smaller later measure replaces it.
    ComposerFieldHeight field;
    // true marks an empty field, so 24 becomes the baseline and maps to 41.
    EXPECT_EQ(field.heightFor(24, true), 41);
    EXPECT_EQ(field.heightFor(24, false), 41);
    // 45 is the baseline 24 plus one 21-step, so two lines; 66 is two steps up, so three lines.
    EXPECT_EQ(field.heightFor(45, false), 62);
    EXPECT_EQ(field.heightFor(66, false), 83);
    // 18 is below the baseline 24, so it replaces it even though the field is not empty; 39 is
    // then 18 plus 21, two lines.
    EXPECT_EQ(field.heightFor(18, false), 41); // the new baseline
    EXPECT_EQ(field.heightFor(39, false), 62);
    EXPECT_EQ(field.heightFor(30, true), 41);
    EXPECT_EQ(field.heightFor(51, false), 62);
}

TEST(ComposerText, TypingAnAtSignOpensThePickerAndTheChoiceIsInserted) {
    // The result is the cursor just past the new at sign: 4 in a 4-character text.
    EXPECT_EQ(detectTypedAt(u"hi "_s, u"hi @"_s), std::optional<int>(4));
    // The full-width at sign counts too; inserted at index 3, the cursor after it is again 4.
    EXPECT_EQ(detectTypedAt(u"hi  there"_s, u"hi ＠ there"_s), std::optional<int>(4));
    EXPECT_EQ(detectTypedAt(u"hi"_s, u"hi!"_s), std::nullopt);
    EXPECT_EQ(detectTypedAt(u"hi @"_s, u"hi "_s), std::nullopt); // a deletion
    // The name and one space go in at cursor 4, so the old space stays as well and the cursor
    // lands at 4 plus 5, which is 9.
    EXPECT_EQ(insertMentionName(u"hi @ there"_s, 4, u"Juno"_s), (TextEdit{u"hi @Juno  there"_s, 9}));
}

TEST(ComposerText, BackspaceRemovesAMentionWhole) {
    const QStringList labels{u"Jo"_s, u"Joanna"_s};
    // "hi @Joanna |": Backspace deletes the trailing space.
    EXPECT_EQ(handleMentionBackspace(u"hi @Joanna "_s, u"hi @Joanna"_s, 10, labels), (TextEdit{u"hi "_s, 3}));
    // Without the space, deleting its last letter.
    EXPECT_EQ(handleMentionBackspace(u"hi @Joanna!"_s, u"hi @Joann!"_s, 9, labels), (TextEdit{u"hi !"_s, 3}));
    // The full-width at sign also starts a mention: deleting the space after "＠Jo" removes "＠Jo "
    // from index 2, leaving cursor 2.
    EXPECT_EQ(handleMentionBackspace(u"a ＠Jo b"_s, u"a ＠Job"_s, 5, labels), (TextEdit{u"a b"_s, 2}));
    EXPECT_EQ(handleMentionBackspace(u"hello"_s, u"hell"_s, 4, labels), std::nullopt);
    EXPECT_EQ(handleMentionBackspace(u"hi @Joanna "_s, u"hi @Jo"_s, 6, labels),
              std::nullopt); // not one character
}

TEST(ComposerText, TheQuotedAgentPrefix) {
    EXPECT_EQ(prependQuotedAgentMention(u"hello"_s, u"Dezo"_s), (TextEdit{u"@Dezo hello"_s, 6}));
    EXPECT_EQ(prependQuotedAgentMention(u"@Dezo"_s, u"Dezo"_s), (TextEdit{u"@Dezo "_s, 6}));
    EXPECT_EQ(prependQuotedAgentMention(u"@Dezo hi"_s, u"Dezo"_s), (TextEdit{u"@Dezo hi"_s, 6}));
    EXPECT_EQ(prependQuotedAgentMention(u"@Inky hi"_s, u"Dezo"_s, u"Inky"_s), (TextEdit{u"@Dezo hi"_s, 6}));
    // First Backspace after the prefix: only the space; the next: the whole "@Dezo".
    EXPECT_EQ(handleQuotedAgentBackspace(u"@Dezo hi"_s, u"@Dezohi"_s, 5, u"Dezo"_s),
              (TextEdit{u"@Dezohi"_s, 5}));
    // The prefix has already lost its space, so deleting any letter of it removes the rest of it
    // and puts the cursor at 0.
    EXPECT_EQ(handleQuotedAgentBackspace(u"@Dezohi"_s, u"@Dezhi"_s, 4, u"Dezo"_s), (TextEdit{u"hi"_s, 0}));
    EXPECT_EQ(handleQuotedAgentBackspace(u"hi there"_s, u"hi ther"_s, 7, u"Dezo"_s), std::nullopt);
}

TEST(ComposerText, AppendedMentionsAndReeditedTexts) {
    EXPECT_EQ(appendMention(u"hey"_s, u"Juno"_s), (TextEdit{u"hey @Juno "_s, 10}));
    EXPECT_EQ(appendMention(QString(), u"Juno"_s), (TextEdit{u"@Juno "_s, 6}));
    EXPECT_EQ(appendReeditText(u"so"_s, u"take it back"_s), (TextEdit{u"so take it back"_s, 15}));
    // An existing trailing space is reused rather than doubled.
    EXPECT_EQ(appendReeditText(u"so "_s, u"x"_s), (TextEdit{u"so x"_s, 4}));
}

} // namespace
