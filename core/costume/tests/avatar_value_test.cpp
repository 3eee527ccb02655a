// The avatar values beside costumes: mascots, pair halves and photos, and what each resolves to.

#include "avatar_value.h"
#include "costume_test_print.h"

#include <gtest/gtest.h>

using namespace kiwa::costume;
using namespace Qt::StringLiterals;

// parseAvatarKey takes the pair form with or without the prefix and with a leading zero. It
// rejects trailing blanks, side 3, pair 100 and other prefixes. partnerAvatarKey swaps sides 1 and
// 2, and gives nothing when the key does not parse or names no pair, as 0 and 11 do.
TEST(AvatarValue, PairKeysAndTheirPartners) {
    struct Case {
        QString value;
        std::optional<PairAvatarKey> key;
        std::optional<QString> partner;
    };
    const Case cases[] = {
        {u"preset:7-1"_s, PairAvatarKey{7, 1}, u"preset:7-2"_s},
        {u"7-2"_s, PairAvatarKey{7, 2}, u"preset:7-1"_s},
        {u"preset:10-2"_s, PairAvatarKey{10, 2}, u"preset:10-1"_s},
        {u"preset:07-1"_s, PairAvatarKey{7, 1}, u"preset:7-2"_s},
        // Well formed, but there is no such pair.
        {u"preset:11-1"_s, PairAvatarKey{11, 1}, std::nullopt},
        {u"preset:0-1"_s, PairAvatarKey{0, 1}, std::nullopt},
        {u"preset:100-1"_s, std::nullopt, std::nullopt},
        {u"preset:7-3"_s, std::nullopt, std::nullopt},
        {u"preset:7-1 "_s, std::nullopt, std::nullopt},
        {u"preset:7-1\n"_s, std::nullopt, std::nullopt},
        {u"other:7-1"_s, std::nullopt, std::nullopt},
        {u"preset:octopus-pink"_s, std::nullopt, std::nullopt},
        {u"octopus-pink"_s, std::nullopt, std::nullopt},
        {uR"({"type":"octo"})"_s, std::nullopt, std::nullopt},
        {QString(), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(parseAvatarKey(c.value), c.key);
        EXPECT_EQ(partnerAvatarKey(c.value), c.partner);
    }
    // avatarKey writes the prefixed form, the same form the partners above come back in, so 07-1
    // partners to preset:7-2.
    EXPECT_EQ(avatarKey(3, 2), u"preset:3-2"_s);
}

TEST(AvatarValue, ResolvesWhatKindOfPictureAndWhereFrom) {
    using K = AvatarSourceKind;
    // Dereferenced without a check, so pair 3 must exist.
    const AvatarPair three = *pairOf(3);
    struct Case {
        QString value;
        AvatarSource expected;
    };
    // Costume JSON resolves to its canonical text. Mascot keys resolve to a picture path only for
    // the colours that have one, and green gives nothing here. Pair keys resolve to the side's
    // picture. Web addresses are trimmed but keep the scheme's case. Anything else gives the empty
    // source: ftp, a relative path, broken JSON and empty text.
    const Case cases[] = {
        {uR"({"hat":"h01","type":"octo"})"_s, {K::Costume, uR"({"type":"octo","body":"c01","hat":"h01"})"_s}},
        {u"octopus-brown"_s, {K::Mascot, mascotPicturePath(u"brown")}},
        {u"preset:octopus-yellow"_s, {K::Mascot, mascotPicturePath(u"yellow")}},
        {u"octopus-green"_s, {}},
        {u"preset:3-1"_s, {K::Pair, three.sideA}},
        {u"3-2"_s, {K::Pair, three.sideB}},
        {u"preset:11-1"_s, {}},
        {u" https://cdn.example.com/me.png "_s, {K::Remote, u"https://cdn.example.com/me.png"_s}},
        {u"HTTP://cdn.example.com/me.png"_s, {K::Remote, u"HTTP://cdn.example.com/me.png"_s}},
        {u"ftp://cdn.example.com/me.png"_s, {}},
        {u"user_avatar/abc.png"_s, {}},
        {uR"({"type":"octo",)"_s, {}},
        {QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(resolveAvatarSource(c.value), c.expected);
    }
    // The three pictures of a pair are different files.
    EXPECT_NE(three.cover, three.sideA);
    EXPECT_NE(three.sideA, three.sideB);
    EXPECT_NE(pairOf(3)->cover, pairOf(4)->cover);
    EXPECT_FALSE(pairOf(11).has_value());
}

// The cover is chosen by walking members in list order.
TEST(AvatarValue, CoverComesFromTheFirstUserWithAPairAvatar) {
    auto member = [](const char* type, const QString& avatar) {
        kiwa::core::ImParticipantItem item;
        item.participantType = QString::fromLatin1(type);
        item.avatar = avatar;
        return item;
    };
    // Only USER members with an existing pair count. The agent, the mascot and pair 12 are
    // skipped, so pair 4 wins over pair 5.
    const QList<kiwa::core::ImParticipantItem> members{
        member("AI_AGENT", u"preset:2-1"_s), // not a user
        member("USER", u"octopus-pink"_s),   // not a pair
        member("USER", u"preset:12-1"_s),    // no such pair
        member("USER", u"preset:4-2"_s),     member("USER", u"preset:5-1"_s),
    };
    EXPECT_EQ(coverForMembers(members), pairOf(4)->cover);
    // Without the last two members no candidate remains and there is no cover.
    EXPECT_EQ(coverForMembers(members.mid(0, 3)), std::nullopt);
}

TEST(AvatarValue, WhatAnAvatarShowsForPeopleAndTheAgent) {
    using F = AvatarFaceKind;
    const QString costume = uR"({"type":"octo","body":"c02"})"_s;
    const QString photo = u"https://cdn.example.com/p.png"_s;
    const QString pink = mascotPicturePath(u"pink");
    struct Case {
        const char* name;
        AvatarKind kind;
        QString value, person;
        bool framed;
        AvatarFace expected;
    };
    // The third field is 0.92 in the bare agent case and 0.82 in the framed person case. The agent
    // falls back to the pink mascot for pair keys and broken costumes. A person with no photo gets
    // the first character of the trimmed name, with a surrogate pair kept whole, and a blank name
    // gives the empty face.
    const Case cases[] = {
        {"agent costume, bare", AvatarKind::Ai, costume, {}, false, {F::Octopus, costume, 0.92}},
        {"person costume, framed", AvatarKind::User, costume, u"Mika"_s, true, {F::Octopus, costume, 0.82}},
        {"agent mascot variant",
         AvatarKind::Ai,
         u"preset:octopus-brown"_s,
         {},
         false,
         {F::Mascot, mascotPicturePath(u"brown")}},
        {"agent web picture", AvatarKind::Ai, photo, {}, false, {F::Photo, photo}},
        {"agent anything else: pink mascot", AvatarKind::Ai, u"preset:3-1"_s, {}, false, {F::Mascot, pink}},
        {"agent broken costume: pink mascot",
         AvatarKind::Ai,
         uR"({"type":"octo")"_s,
         {},
         true,
         {F::Mascot, pink}},
        {"person photo", AvatarKind::User, photo, u"Mika"_s, false, {F::Photo, photo}},
        {"person mascot key shows the letter",
         AvatarKind::User,
         u"octopus-pink"_s,
         u"  mika"_s,
         false,
         {F::Letter, u"m"_s}},
        {"person emoji name keeps the whole character",
         AvatarKind::User,
         QString(),
         u"\U0001F419 Octo"_s,
         false,
         {F::Letter, u"\U0001F419"_s}},
        {"person without name", AvatarKind::User, u"user_avatar/a.png"_s, u"  "_s, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveAvatarFace(c.kind, c.value, c.person, c.framed), c.expected);
    }
}
