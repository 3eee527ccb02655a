/*
 * Builds the costume and pair-avatar catalog from the slot table and maps catalog entries to
 * picture paths. Part ids are a slot's letter plus a two-digit number from 01 to that slot's
 * count. AVATAR_PAIRS and COSTUME_PARTS are filled once, during static initialisation.
 * parseCostumeBounds reads a JSON table of part boxes, and partThumbPlacement uses one box to fit
 * the whole canvas so the part fills a thumbnail.
 */
#include "costume_catalog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace kiwa::costume {

using namespace Qt::StringLiterals;

namespace {

QString twoDigits(int number) {
    // Zero-pads to width 2: 7 gives "07", 12 gives "12".
    return u"%1"_s.arg(number, 2, 10, QLatin1Char('0'));
}

QString partId(const CostumeSlot& slot, int number) {
    return QChar::fromLatin1(slot.letter) + twoDigits(number);
}

AvatarPair pairPictures(int number) {
    const QString stem = u"/art/avatars/pair-"_s + twoDigits(number);
    // pairPictures(7) gives "/art/avatars/pair-07-cover.png", "…-07-1.png" and "…-07-2.png".
    return AvatarPair{number, stem + u"-cover.png"_s, stem + u"-1.png"_s, stem + u"-2.png"_s};
}

std::array<AvatarPair, AVATAR_PAIR_COUNT> buildPairs() {
    std::array<AvatarPair, AVATAR_PAIR_COUNT> pairs;
    for (int i = 0; i < AVATAR_PAIR_COUNT; ++i)
        pairs[size_t(i)] = pairPictures(i + 1);
    return pairs;
}

} // namespace

const std::array<AvatarPair, AVATAR_PAIR_COUNT> AVATAR_PAIRS = buildPairs();

int costumeSlotIndex(QStringView key) {
    for (int i = 0; i < COSTUME_SLOT_COUNT; ++i) {
        const std::string_view slotKey = COSTUME_SLOTS[size_t(i)].key;
        if (key == QLatin1StringView(slotKey.data(), qsizetype(slotKey.size())))
            return i;
    }
    return -1;
}

// Only the first character is compared, so any id beginning with a slot's letter maps to that
// slot, whether or not the rest is valid.
int costumeSlotOfPart(QStringView partId) {
    if (partId.isEmpty())
        return -1;
    for (int i = 0; i < COSTUME_SLOT_COUNT; ++i) {
        if (partId.front() == QLatin1Char(COSTUME_SLOTS[size_t(i)].letter))
            return i;
    }
    return -1;
}

bool isKnownCostumePart(int slotIndex, QStringView partId) {
    if (slotIndex < 0 || slotIndex >= COSTUME_SLOT_COUNT)
        return false;
    const CostumeSlot& slot = COSTUME_SLOTS[size_t(slotIndex)];
    // Exactly the letter and two digits: "c1" or "c001" name no picture.
    if (partId.size() != 3 || partId.front() != QLatin1Char(slot.letter))
        return false;
    if (!partId.at(1).isDigit() || !partId.at(2).isDigit())
        return false;
    // "c07" gives 7. "c00" is rejected by the range check because parts start at 01.
    const int number = partId.at(1).digitValue() * 10 + partId.at(2).digitValue();
    return number >= 1 && number <= slot.count;
}

bool isKnownCostumePart(QStringView partId) {
    return isKnownCostumePart(costumeSlotOfPart(partId), partId);
}

QStringList costumePartsOf(int slotIndex) {
    QStringList ids;
    if (slotIndex < 0 || slotIndex >= COSTUME_SLOT_COUNT)
        return ids;
    const CostumeSlot& slot = COSTUME_SLOTS[size_t(slotIndex)];
    for (int number = 1; number <= slot.count; ++number)
        ids.append(partId(slot, number));
    return ids;
}

// Lists the parts slot by slot in table order, and within each slot in number order.
const QStringList COSTUME_PARTS = [] {
    QStringList all;
    for (int i = 0; i < COSTUME_SLOT_COUNT; ++i)
        all += costumePartsOf(i);
    return all;
}();

QHash<QString, PartBounds> parseCostumeBounds(const QByteArray& json) {
    QHash<QString, PartBounds> table;
    // Invalid JSON, or a top-level value that is not an object, gives an empty object and so an
    // empty table.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!isKnownCostumePart(it.key()) || !it.value().isObject())
            continue;
        const QJsonObject box = it.value().toObject();
        const char* fields[] = {"x", "y", "w", "h"};
        double numbers[4] = {};
        bool whole = true;
        for (int i = 0; i < 4; ++i) {
            const QJsonValue field = box.value(QLatin1StringView(fields[i]));
            whole = whole && field.isDouble();
            numbers[i] = field.toDouble();
        }
        // A box is stored only when all four fields are numbers and the width and height are not
        // negative; any other entry is skipped.
        if (whole && numbers[2] >= 0 && numbers[3] >= 0)
            table.insert(it.key(), PartBounds{numbers[0], numbers[1], numbers[2], numbers[3]});
    }
    return table;
}

PartBounds partThumbPlacement(const PartBounds& bounds, double side) {
    const double larger = std::max(bounds.width, bounds.height);
    // The negated comparison also rejects NaN. A zero-sized box or side gives an all-zero
    // placement.
    if (!(larger > 0) || !(side > 0))
        return {};
    // The part's larger side is scaled to PART_THUMB_FILL of the thumbnail, and the part's centre
    // is moved to the thumbnail's centre. For a box {100, 100, 50, 25} and side 60, scale =
    // PART_THUMB_FILL·60/50, and the point (125, 112.5) lands at (30, 30). The returned box is
    // where the whole scaled canvas goes.
    const double scale = PART_THUMB_FILL * side / larger;
    const double centreX = bounds.x + bounds.width / 2;
    const double centreY = bounds.y + bounds.height / 2;
    return {side / 2 - centreX * scale, side / 2 - centreY * scale, COSTUME_CANVAS_WIDTH * scale,
            COSTUME_CANVAS_HEIGHT * scale};
}

QString costumePartPicturePath(QStringView partId) {
    return u"/art/costume/"_s + partId.toString() + u".png"_s;
}

QString mascotPicturePath(QStringView color) {
    return u"/art/avatars/octopus-"_s + color.toString() + u".png"_s;
}

} // namespace kiwa::costume
