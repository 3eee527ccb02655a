// Nickname weight, clamping and the profile rules built on the default names.

#include "profile/nickname_rules.h"

#include <gtest/gtest.h>

using namespace kiwa::core;

namespace {

// Builds test strings by concatenation; zero times gives an empty string.
QString repeat(const QString& unit, int times) {
    QString out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

// One BMP character above 127, so it weighs 2.
const QString kHan = QStringLiteral("字");
const QString kEmoji = QStringLiteral("😀"); // U+1F600: one character, two UTF-16 units

} // namespace

// Each row checks both the weight and whether it fits NICKNAME_MAX_CHARS. The rows for 32 and 33
// ASCII letters show that the limit is 32 and inclusive: 16 Han characters weigh 32 and fit, while
// 17 weigh 34 and do not.
TEST(NicknameRules, WeightCountsCodePointsAsciiOneOthersTwo) {
    struct Case {
        QString text;
        int weight;
        bool savable; // within NICKNAME_MAX_CHARS
    } cases[] = {
        {repeat(kHan, 17), 34, false},
        {repeat(kHan, 16), 32, true},
        {repeat(QStringLiteral("a"), 32), 32, true},
        {repeat(QStringLiteral("a"), 33), 33, false},
        {repeat(kEmoji, 16), 32, true}, // a surrogate pair is one character, not two
        {QStringLiteral("é"), 2, true}, // U+00E9 is above 127
        {QString(QChar(0x7F)), 1, true},
        {QString(), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(nicknameLength(c.text), c.weight);
        // The comparison uses <= so that a name of exactly the limit counts as savable.
        EXPECT_EQ(nicknameLength(c.text) <= NICKNAME_MAX_CHARS, c.savable);
    }
}

TEST(NicknameRules, ClampKeepsWholeCharactersWithinTheLimit) {
    // Weighs 31 + 2 + 1 = 34, so a limit of 32 must cut before the Han character even though the
    // trailing 'b' alone would fit.
    const QString mixed = repeat(QStringLiteral("a"), 31) + kHan + QStringLiteral("b");
    struct Case {
        QString text;
        int limit;
        QString expected;
    } cases[] = {
        // 31 ASCII + one Chinese character would weigh 33: stops before the Chinese character.
        {mixed, 32, repeat(QStringLiteral("a"), 31)},
        {repeat(kHan, 20), 32, repeat(kHan, 16)},
        // An odd budget never splits the pair of an emoji.
        {QStringLiteral("a") + kEmoji + kEmoji, 4, QStringLiteral("a") + kEmoji},
        {kEmoji + QStringLiteral("x"), 1, QString()},
        {QStringLiteral("short"), 32, QStringLiteral("short")},
        {repeat(QStringLiteral("z"), 40), 5, QStringLiteral("zzzzz")},
    };
    // Each case checks the exact result, that the clamped weight stays within the limit, and that
    // the result never ends on half of a surrogate pair.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString clamped = clampNickname(c.text, c.limit);
        EXPECT_EQ(clamped, c.expected);
        EXPECT_LE(nicknameLength(clamped), c.limit);
        if (!clamped.isEmpty()) {
            EXPECT_FALSE(clamped.back().isHighSurrogate());
        }
    }
    // ASCII weighs 1 per UTF-16 unit, so 40 letters clamp to exactly NICKNAME_MAX_CHARS units.
    EXPECT_EQ(clampNickname(repeat(QStringLiteral("a"), 40)).size(), NICKNAME_MAX_CHARS); // default limit
}

// The rows show that default names match after trimming the outer spaces and ignoring case.
// Changed inner spacing or an added suffix does not match, and a missing nickname is not a
// default.
TEST(NicknameRules, DefaultNamesAndTheProfileChecks) {
    struct Case {
        std::optional<QString> nickname;
        bool isDefault;
    } names[] = {
        {QStringLiteral("Buddy "), true},  {QStringLiteral("  LITTLE ONE"), true},
        {QStringLiteral("宝贝"), true},    {QStringLiteral(" 用户 "), true},
        {QStringLiteral("buddy2"), false}, {QStringLiteral("little  one"), false},
        {QStringLiteral("Mika"), false},   {std::nullopt, false},
    };
    for (const Case& c : names) {
        SCOPED_TRACE(c.nickname.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(isDefaultNickname(c.nickname), c.isDefault);
    }

    auto profile = [](std::optional<QString> nickname, bool confirmed) {
        MeProfile p;
        p.userNo = QStringLiteral("10000001");
        p.nickname = std::move(nickname);
        p.nicknameConfirmed = confirmed;
        return std::optional<MeProfile>(p);
    };
    // Setup is needed only when a profile exists whose nickname is missing or blank. Confirmation
    // is needed only for a default name that is not yet confirmed, and an absent profile needs
    // neither.
    struct ProfileCase {
        const char* name;
        std::optional<MeProfile> profile;
        bool setup;
        bool confirmation;
    } profiles[] = {
        {"no profile", std::nullopt, false, false},
        {"no nickname", profile(std::nullopt, false), true, false},
        {"blank nickname", profile(QStringLiteral("   "), false), true, false},
        {"unconfirmed default", profile(QStringLiteral("Buddy "), false), false, true},
        {"confirmed default", profile(QStringLiteral("buddy"), true), false, false},
        {"own name", profile(QStringLiteral("Mika"), false), false, false},
    };
    for (const ProfileCase& c : profiles) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(needsProfileSetup(c.profile), c.setup);
        EXPECT_EQ(needsNicknameConfirmation(c.profile), c.confirmation);
    }
}
