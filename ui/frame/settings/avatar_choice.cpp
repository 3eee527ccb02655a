/*
 * Small helpers over the costume catalog for avatar values: classification, a random preset and a
 * placeholder colour.
 */
#include "avatar_choice.h"

#include "costume_catalog.h"
#include "costume_value.h"

#include <QColor>
#include <QRandomGenerator>
#include <algorithm>

namespace kiwa::frame::settings {

using namespace Qt::StringLiterals;

RandomIndex systemRandomIndex() {
    return [](int bound) { return int(QRandomGenerator::global()->bounded(bound)); };
}

bool isCostumeValue(const QString& value) {
    return costume::isCostumeValue(value);
}

bool isPhotoUrl(const QString& value) {
    const QString trimmed = value.trimmed();
    return trimmed.startsWith(u"https://"_s, Qt::CaseInsensitive) ||
           trimmed.startsWith(u"http://"_s, Qt::CaseInsensitive);
}

QString randomPresetCostume(const RandomIndex& random) {
    const int count = costume::COSTUME_PRESET_COUNT;
    // The clamp keeps a faulty random source inside the preset table. Without a source, the first
    // preset is used.
    const int index = std::clamp(random ? random(count) : 0, 0, count - 1);
    return costume::encodeCostume(costume::presetCostume(costume::COSTUME_PRESETS[index]));
}

QString placeholderTint(const QString& value) {
    int hue = int(qHash(value, 0) % 360);
    if (const auto outfit = costume::decodeCostume(value)) {
        const int bodies = costume::COSTUME_SLOTS[0].count;
        // A costume replaces the text hash with its body part's number, read after the first
        // character and counted from 1. Part number 3 of 6 bodies gives (3-1)*360/6 = 120.
        hue = (outfit->parts[0].mid(1).toInt() - 1) * 360 / bodies;
    }
    return QColor::fromHsl(hue, 150, 170).name();
}

} // namespace kiwa::frame::settings
