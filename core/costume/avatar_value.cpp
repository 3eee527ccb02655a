/*
 * Reads avatar strings as mascot variants, pair-avatar keys or web addresses, and decides what to
 * draw for them. Each input is first checked as costume text through canonicalCostumeText.
 * resolveAvatarSource and resolveAvatarFace then try the other readings in a fixed order, so a
 * string that fits several readings takes the first one. A pair key counts as known only when its
 * pair number falls within the catalog built by costume_catalog.
 */
#include "avatar_value.h"

#include "costume_value.h"

#include <QRegularExpression>

namespace kiwa::costume {

using namespace Qt::StringLiterals;

namespace {

QLatin1StringView latin1(std::string_view text) {
    return QLatin1StringView(text.data(), qsizetype(text.size()));
}

// The prefix is optional, so "preset:octopus-pink" and "octopus-pink" read the same.
QString withoutPresetPrefix(const QString& value) {
    const QLatin1StringView prefix = latin1(PRESET_AVATAR_PREFIX);
    return value.startsWith(prefix) ? value.mid(prefix.size()) : value;
}

// Parses the key and accepts it only when pairOf finds that pair number in the catalog.
std::optional<PairAvatarKey> knownPairKey(const QString& value) {
    const std::optional<PairAvatarKey> key = parseAvatarKey(value);
    if (!key || !pairOf(key->pair))
        return std::nullopt;
    return key;
}

} // namespace

std::optional<QString> parseMascotVariant(const QString& value) {
    const QString bare = withoutPresetPrefix(value);
    const QLatin1StringView prefix = latin1(MASCOT_PREFIX);
    if (!bare.startsWith(prefix))
        return std::nullopt;
    const QString color = bare.mid(prefix.size());
    // The colour must match one of MASCOT_COLORS exactly, including case.
    for (std::string_view known : MASCOT_COLORS) {
        if (color == latin1(known))
            return color;
    }
    return std::nullopt;
}

QString avatarKey(int pair, int side) {
    // avatarKey(7, 1) gives "preset:7-1".
    return latin1(PRESET_AVATAR_PREFIX) + QString::number(pair) + u'-' + QString::number(side);
}

std::optional<PairAvatarKey> parseAvatarKey(const QString& value) {
    // Anchored as a whole: "$" alone would also accept a trailing newline.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(u"(?:preset:)?([0-9]{1,2})-([12])"_s));
    // "07-2" reads as pair 7, side 2. "preset:123-1" and "7-3" do not match.
    const QRegularExpressionMatch match = pattern.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    return PairAvatarKey{match.captured(1).toInt(), match.captured(2).toInt()};
}

std::optional<QString> partnerAvatarKey(const QString& value) {
    const std::optional<PairAvatarKey> key = knownPairKey(value);
    if (!key)
        return std::nullopt;
    // Any side other than 1 maps to side 1; parsing only ever yields 1 or 2.
    return avatarKey(key->pair, key->side == 1 ? 2 : 1);
}

std::optional<AvatarPair> pairOf(int number) {
    if (number < 1 || number > AVATAR_PAIR_COUNT)
        return std::nullopt;
    // Pairs are numbered from 1, so number 1 is stored at index 0.
    return AVATAR_PAIRS[size_t(number - 1)];
}

std::optional<QString> coverForMembers(const QList<core::ImParticipantItem>& members) {
    for (const core::ImParticipantItem& member : members) {
        if (member.participantType != u"USER"_s)
            continue;
        // A member with no avatar is tested as an empty string, which never matches. pairOf cannot
        // fail here because knownPairKey has already checked the number.
        if (const auto key = knownPairKey(member.avatar.value_or(QString())))
            return pairOf(key->pair)->cover;
    }
    return std::nullopt;
}

bool isWebAddress(const QString& value) {
    const QString trimmed = value.trimmed();
    return trimmed.startsWith(u"https://"_s, Qt::CaseInsensitive) ||
           trimmed.startsWith(u"http://"_s, Qt::CaseInsensitive);
}

bool isKnownAvatar(const QString& value) {
    return parseMascotVariant(value).has_value() || knownPairKey(value).has_value();
}

AvatarSource resolveAvatarSource(const QString& value) {
    // Costume text is tried first, so it wins over every other reading of the same string.
    if (const auto costume = canonicalCostumeText(value))
        return {AvatarSourceKind::Costume, *costume};
    if (const auto color = parseMascotVariant(value))
        return {AvatarSourceKind::Mascot, mascotPicturePath(*color)};
    if (const auto key = knownPairKey(value)) {
        const AvatarPair pair = *pairOf(key->pair);
        return {AvatarSourceKind::Pair, key->side == 1 ? pair.sideA : pair.sideB};
    }
    if (isWebAddress(value))
        return {AvatarSourceKind::Remote, value.trimmed()};
    return {};
}

AvatarFace resolveAvatarFace(AvatarKind kind, const QString& value, const QString& name, bool framed) {
    if (const auto costume = canonicalCostumeText(value))
        return {AvatarFaceKind::Octopus, *costume,
                framed ? AVATAR_OCTOPUS_SCALE_FRAMED : AVATAR_OCTOPUS_SCALE_BARE};
    const bool web = isWebAddress(value);
    if (kind == AvatarKind::Ai) {
        if (const auto color = parseMascotVariant(value))
            return {AvatarFaceKind::Mascot, mascotPicturePath(*color)};
        if (web)
            return {AvatarFaceKind::Photo, value.trimmed()};
        return {AvatarFaceKind::Mascot, mascotPicturePath(QString(latin1(DEFAULT_MASCOT_COLOR)))};
    }
    if (web)
        return {AvatarFaceKind::Photo, value.trimmed()};
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return {};
    // One whole character, also when it lies outside the basic plane (an emoji name).
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return {AvatarFaceKind::Letter, trimmed.left(length)};
}

} // namespace kiwa::costume
