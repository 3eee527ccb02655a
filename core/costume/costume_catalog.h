#pragma once

// The octopus wardrobe: its slots, the parts each slot holds, the layering order, the presets, and the
// other pictures that may stand in an avatar field (the plain mascots and the pair avatars). Tables
// only; what a value means lives in costume_value.h and avatar_value.h.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <string_view>

namespace kiwa::costume {

inline constexpr std::string_view COSTUME_TYPE = "octo";

// A composed octopus is as high as 7/6 of its width (the parts are 600 × 700 pictures).
inline constexpr int COSTUME_CANVAS_WIDTH = 600;
inline constexpr int COSTUME_CANVAS_HEIGHT = 700;
inline constexpr double CANVAS_RATIO = double(COSTUME_CANVAS_HEIGHT) / COSTUME_CANVAS_WIDTH;

struct CostumeSlot {
    std::string_view key;      // the slot's key in a costume value
    char letter;               // the first letter of every part id of the slot
    int count;                 // parts are numbered 01 … count
    bool optional;             // only the body must be worn
    int layer;                 // 1 = bottom
    std::string_view labelKey; // the tab's translated label
    std::string_view sample;   // the part the tab shows
};

inline constexpr int COSTUME_SLOT_COUNT = 8;

// In the order a costume value lists them.
inline constexpr std::array<CostumeSlot, COSTUME_SLOT_COUNT> COSTUME_SLOTS{{
    {"body", 'c', 16, false, 1, "costume.slot.body", "c01"},
    {"expression", 'w', 15, true, 3, "costume.slot.expression", "w11"},
    {"glasses", 'e', 12, true, 5, "costume.slot.glasses", "e06"},
    {"mustache", 'k', 4, true, 4, "costume.slot.mustache", "k02"},
    {"hat", 'h', 22, true, 8, "costume.slot.hat", "h06"},
    {"necklace", 'a', 7, true, 2, "costume.slot.necklace", "a04"},
    {"held", 't', 15, true, 6, "costume.slot.held", "t08"},
    {"pet", 'p', 14, true, 7, "costume.slot.pet", "p01"},
}};

// Drawing order, bottom first.
inline constexpr std::array<std::string_view, COSTUME_SLOT_COUNT> COSTUME_Z_ORDER{
    "body", "necklace", "expression", "mustache", "glasses", "held", "pet", "hat"};

// The index of a slot in COSTUME_SLOTS, or -1 for an unknown key.
int costumeSlotIndex(QStringView key);
// The slot a part id belongs to by its letter (whether or not the number exists), or -1.
int costumeSlotOfPart(QStringView partId);
// A part id that names one of the slot's pictures ("c01" … "c16" for the body).
bool isKnownCostumePart(int slotIndex, QStringView partId);
bool isKnownCostumePart(QStringView partId);
// Every part id, slot by slot in COSTUME_SLOTS order, each slot's parts in number order (105 ids).
extern const QStringList COSTUME_PARTS;
// The ids of one slot's parts.
QStringList costumePartsOf(int slotIndex);

struct CostumePreset {
    std::string_view id;
    std::string_view nameKey;              // "costume.preset." + id
    std::array<std::string_view, 6> parts; // unused places are empty
};

inline constexpr int COSTUME_PRESET_COUNT = 11;

inline constexpr std::array<CostumePreset, COSTUME_PRESET_COUNT> COSTUME_PRESETS{{
    {"cupcake", "costume.preset.cupcake", {"c01", "w13", "h19", "t01"}},
    {"turtle", "costume.preset.turtle", {"c04", "w12", "h20", "a06", "t02"}},
    {"beret", "costume.preset.beret", {"c06", "w07", "e02", "h15", "p02"}},
    {"scientist", "costume.preset.scientist", {"c14", "w07", "e03", "a07", "t09"}},
    {"snorkel", "costume.preset.snorkel", {"c05", "w08", "e05", "h05", "a01"}},
    {"shutterbug", "costume.preset.shutterbug", {"c15", "w09", "e10", "h04", "a02", "t14"}},
    {"catdad", "costume.preset.catdad", {"c16", "w10", "k01", "p05"}},
    {"captain", "costume.preset.captain", {"c10", "w01", "k02", "h03", "a03", "p12"}},
    {"princess", "costume.preset.princess", {"c07", "w04", "h22", "a05"}},
    {"detective", "costume.preset.detective", {"c11", "w10", "e09", "h01", "a04"}},
    {"popstar", "costume.preset.popstar", {"c08", "w02", "h09", "a07", "t13"}},
}};

// The plain mascot colours: "octopus-pink" and so on, with or without PRESET_AVATAR_PREFIX.
inline constexpr std::array<std::string_view, 3> MASCOT_COLORS{"pink", "brown", "yellow"};
inline constexpr std::string_view MASCOT_PREFIX = "octopus-";
// The mascot drawn when an agent's avatar is nothing else we can draw.
inline constexpr std::string_view DEFAULT_MASCOT_COLOR = "pink";

// Pair avatars: "preset:" + pair number + "-1" (side A) or "-2" (side B).
inline constexpr std::string_view PRESET_AVATAR_PREFIX = "preset:";
inline constexpr int AVATAR_PAIR_COUNT = 10;

struct AvatarPair {
    int number = 0; // 1 … AVATAR_PAIR_COUNT
    QString cover;  // the picture showing both halves together
    QString sideA;  // the "-1" half
    QString sideB;  // the "-2" half
};

// The ten pairs, numbered 1 … 10 in order.
extern const std::array<AvatarPair, AVATAR_PAIR_COUNT> AVATAR_PAIRS;

// Where the wardrobe's pictures sit among the embedded files ("embedded:" + path in QML), as the art
// build names them: /art/<family>/<id>.png.
QString costumePartPicturePath(QStringView partId);
QString mascotPicturePath(QStringView color);

// The box of a part's visible pixels on the 600 × 700 canvas.
struct PartBounds {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PartBounds&) const = default;
};

// The art build's table of part bounds (/art/costume/bounds.json: {"c01": {"x", "y", "w", "h"}, ...}),
// keeping the known parts whose four numbers are all there.
inline constexpr auto COSTUME_BOUNDS_PATH = "/art/costume/bounds.json";
QHash<QString, PartBounds> parseCostumeBounds(const QByteArray& json);

// Where a part's whole 600 × 700 picture goes inside a square thumbnail of `side` px so that its
// visible box fills 78 % of the side (by the larger of its width and height) and sits in the middle.
// Nothing (all zero) for an empty box.
PartBounds partThumbPlacement(const PartBounds& bounds, double side);
inline constexpr double PART_THUMB_FILL = 0.78;

} // namespace kiwa::costume
