/*
 * Weighs and clamps nicknames one character at a time, walking the UTF-16 text with charUnits and
 * codePointAt so a surrogate pair is read as one code point. It also decides from a profile
 * whether setup or nickname confirmation is needed.
 */
#include "nickname_rules.h"

#include <QStringView>
#include <array>

namespace kiwa::core {

namespace {

int weightOf(char32_t codePoint) {
    return codePoint <= 127 ? 1 : 2;
}

// Length in UTF-16 units of the character starting at `i`: 2 for a complete surrogate pair, else 1
// (a lone surrogate is kept as one character rather than dropped).
qsizetype charUnits(QStringView text, qsizetype i) {
    if (i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate())
        return 2;
    return 1;
}

char32_t codePointAt(QStringView text, qsizetype i, qsizetype units) {
    // A lone surrogate decodes to its own unit value, which is above 127, so it weighs 2.
    return units == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : char32_t(text[i].unicode());
}

} // namespace

int nicknameLength(const QString& text) {
    int weight = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units = charUnits(text, i);
        weight += weightOf(codePointAt(text, i, units));
        i += units;
    }
    return weight;
}

QString clampNickname(const QString& text, int limit) {
    int weight = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype units = charUnits(text, end);
        const int next = weight + weightOf(codePointAt(text, end, units));
        // Stops at the first character that would overflow. With limit 32, 31 ASCII letters
        // followed by a Chinese character give 31 + 2 = 33, so the result is the 31 letters. A
        // surrogate pair is never split, and a limit of 0 yields an empty string.
        if (next > limit)
            break;
        weight = next;
        end += units;
    }
    return text.left(end);
}

bool isDefaultNickname(const std::optional<QString>& nickname) {
    if (!nickname)
        return false;
    static const std::array<QString, 7> defaults{
        QStringLiteral("搭子"), QStringLiteral("宝贝"),  QStringLiteral("家长"),      QStringLiteral("孩子"),
        QStringLiteral("用户"), QStringLiteral("buddy"), QStringLiteral("little one")};
    // toLower only affects the Latin names: "  Buddy " matches "buddy".
    const QString normalized = nickname->trimmed().toLower();
    for (const QString& d : defaults)
        if (normalized == d)
            return true;
    return false;
}

bool needsProfileSetup(const std::optional<MeProfile>& profile) {
    return profile && (!profile->nickname || profile->nickname->trimmed().isEmpty());
}

bool needsNicknameConfirmation(const std::optional<MeProfile>& profile) {
    return profile && !profile->nicknameConfirmed && isDefaultNickname(profile->nickname);
}

} // namespace kiwa::core
