#pragma once

// What an avatar string may hold besides a costume: a plain mascot ("octopus-pink", also written
// "preset:octopus-pink"), one half of a pair avatar ("preset:7-1"; the prefix is optional when
// reading), or the web address of a photo. Anything else (an upload key, a broken costume, an empty
// text) is not a picture we can draw, and the screens fall back to a letter or an empty seat.

#include "costume_catalog.h"
#include "records.h"

#include <QList>
#include <QString>
#include <optional>

namespace kiwa::costume {

// The colour of a mascot variant ("pink", "brown" or "yellow"), or nullopt.
std::optional<QString> parseMascotVariant(const QString& value);

struct PairAvatarKey {
    int pair = 0; // one or two digits as written; known pairs are 1 … AVATAR_PAIR_COUNT
    int side = 0; // 1 = side A, 2 = side B
    bool operator==(const PairAvatarKey&) const = default;
};

// "preset:" + pair + "-" + side.
QString avatarKey(int pair, int side);
// One or two digits, "-", then 1 or 2, after an optional "preset:"; nothing else around them.
std::optional<PairAvatarKey> parseAvatarKey(const QString& value);
// The other half of the same pair ("preset:7-1" → "preset:7-2"); nullopt for anything that is not a
// key of a known pair.
std::optional<QString> partnerAvatarKey(const QString& value);
// The pair numbered `number`, if there is one.
std::optional<AvatarPair> pairOf(int number);
// The cover picture of the first USER member whose avatar is a pair avatar of a known pair.
std::optional<QString> coverForMembers(const QList<core::ImParticipantItem>& members);

// An http:// or https:// address (surrounding blanks ignored).
bool isWebAddress(const QString& value);
// A mascot variant or a pair avatar of a known pair: a picture of ours.
bool isKnownAvatar(const QString& value);

enum class AvatarSourceKind {
    None,    // nothing we can draw
    Costume, // a composed octopus; `location` is the canonical costume text
    Mascot,  // one of our mascot pictures; `location` is its embedded path
    Pair,    // one of our pair halves; `location` is its embedded path
    Remote,  // a photo on the web; `location` is its address
};

struct AvatarSource {
    AvatarSourceKind kind = AvatarSourceKind::None;
    QString location;
    bool operator==(const AvatarSource&) const = default;
};

// What kind of picture an avatar string is and where it comes from.
AvatarSource resolveAvatarSource(const QString& value);

// Whose avatar is drawn: a person's, or the island agent's.
enum class AvatarKind { User, Ai };

enum class AvatarFaceKind {
    Octopus, // a composed octopus; `source` is the canonical costume text
    Mascot,  // the agent's plain mascot; `source` is its picture path
    Photo,   // `source` is the web address
    Letter,  // `source` is the first letter of the name, on a soft accent circle
    Empty,   // an empty circle
};

struct AvatarFace {
    AvatarFaceKind kind = AvatarFaceKind::Empty;
    QString source;
    // The share of the avatar's size the picture takes: a costume is drawn at 92 % bare and at 82 %
    // inside a frame; everything else fills it.
    double scale = 1.0;
    bool operator==(const AvatarFace&) const = default;
};

inline constexpr double AVATAR_OCTOPUS_SCALE_BARE = 0.92;
inline constexpr double AVATAR_OCTOPUS_SCALE_FRAMED = 0.82;

// What an avatar shows for a value. Any costume is an octopus. The agent otherwise shows its mascot
// variant, or a web picture, or the pink mascot. A person otherwise shows a web photo, or the first
// letter of the name, or nothing.
AvatarFace resolveAvatarFace(AvatarKind kind, const QString& value, const QString& name, bool framed);

} // namespace kiwa::costume
