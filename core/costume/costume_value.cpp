/*
 * Converts costumes to canonical text and back, and builds the default, random and preset
 * costumes. Decoding checks each slot against the catalogue and fills a missing body, and encoding
 * writes only known parts. A decode followed by an encode therefore normalizes any costume text,
 * which canonicalCostumeText, presetIdOf and withExpression rely on. Random choices all go through
 * one RandomSource, consumed in a fixed order.
 */
#include "costume_value.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace kiwa::costume {

using namespace Qt::StringLiterals;

namespace {

inline constexpr double OPTIONAL_SLOT_CHANCE = 0.55;

QLatin1StringView latin1(std::string_view text) {
    return QLatin1StringView(text.data(), qsizetype(text.size()));
}

// floor(random × count), kept in range even if a source hands out 1.0 or a negative number.
int pickIndex(const RandomSource& random, int count) {
    const double r = random ? random() : 0.0;
    const int index = int(std::floor(r * count));
    // Example: with 11 presets, r = 0.95 gives floor(10.45) = 10, and r = 1.0 would give 11,
    // clamped to 10. Without a source the index is 0.
    return std::clamp(index, 0, count - 1);
}

QString pickPart(const RandomSource& random, int slotIndex) {
    const QStringList parts = costumePartsOf(slotIndex);
    return parts.at(pickIndex(random, int(parts.size())));
}

// These are indices into COSTUME_SLOTS, where the body comes first and the expression second.
const int BODY = 0;
const int EXPRESSION = 1;

} // namespace

QString Costume::part(QStringView slotKey) const {
    const int index = costumeSlotIndex(slotKey);
    return index < 0 ? QString() : parts[size_t(index)];
}

bool Costume::wear(QStringView partId) {
    const int index = costumeSlotOfPart(partId);
    if (!isKnownCostumePart(index, partId))
        return false;
    parts[size_t(index)] = partId.toString();
    return true;
}

void Costume::takeOff(QStringView slotKey) {
    const int index = costumeSlotIndex(slotKey);
    // index > 0 rules out both an unknown key (-1) and the body (0).
    if (index > 0 && COSTUME_SLOTS[size_t(index)].optional)
        parts[size_t(index)].clear();
}

QStringList Costume::layers() const {
    QStringList ids;
    for (std::string_view key : COSTUME_Z_ORDER) {
        // Example: body c01, necklace a04 and hat h06 give c01, a04, h06, with the hat last
        // because it is drawn on top.
        const QString worn = part(QString(latin1(key)));
        if (!worn.isEmpty())
            ids.append(worn);
    }
    return ids;
}

QStringList Costume::accessories() const {
    QStringList ids;
    for (int i = 0; i < COSTUME_SLOT_COUNT; ++i) {
        if (i != BODY && !parts[size_t(i)].isEmpty())
            ids.append(parts[size_t(i)]);
    }
    return ids;
}

RandomSource systemRandomSource() {
    return [] { return QRandomGenerator::global()->generateDouble(); };
}

std::optional<Costume> decodeCostume(const QString& value) {
    // Avatar fields also hold texts that are not JSON objects. Any text not starting with '{' is
    // turned away before parsing, including one with leading whitespace.
    if (!value.startsWith(u'{'))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(value.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue type = object.value(u"type"_s);
    if (!type.isString() || type.toString() != latin1(COSTUME_TYPE))
        return std::nullopt;
    Costume costume;
    for (int i = 0; i < COSTUME_SLOT_COUNT; ++i) {
        const QJsonValue slotValue = object.value(latin1(COSTUME_SLOTS[size_t(i)].key));
        // Keys other than the slot keys are ignored. A slot holding another slot's part or an
        // unknown id stays empty.
        if (slotValue.isString() && isKnownCostumePart(i, slotValue.toString()))
            costume.parts[size_t(i)] = slotValue.toString();
    }
    if (costume.parts[BODY].isEmpty())
        costume.parts[BODY] = defaultCostume().parts[BODY];
    return costume;
}

QString encodeCostume(const Costume& costume) {
    // Written by hand: QJsonDocument sorts the keys, and the canonical text lists "type" first.
    QString text = u"{\"type\":\""_s + latin1(COSTUME_TYPE) + u'"';
    // Example: body c01 and hat h06 give {"type":"octo","body":"c01","hat":"h06"}. Empty slots
    // fail the known-part check and are left out.
    for (int i = 0; i < COSTUME_SLOT_COUNT; ++i) {
        const QString& worn = costume.parts[size_t(i)];
        // Only known part ids reach the text, so nothing in it needs escaping.
        if (isKnownCostumePart(i, worn))
            text += u",\""_s + latin1(COSTUME_SLOTS[size_t(i)].key) + u"\":\""_s + worn + u'"';
    }
    return text + u'}';
}

bool isCostumeValue(const QString& value) {
    return decodeCostume(value).has_value();
}

std::optional<QString> canonicalCostumeText(const QString& value) {
    const std::optional<Costume> costume = decodeCostume(value);
    if (!costume)
        return std::nullopt;
    return encodeCostume(*costume);
}

Costume defaultCostume() {
    Costume costume;
    costume.parts[BODY] = u"c01"_s;
    return costume;
}

Costume randomCostume(const RandomSource& random) {
    Costume costume;
    costume.parts[BODY] = pickPart(random, BODY);
    costume.parts[EXPRESSION] = pickPart(random, EXPRESSION);
    for (int i = EXPRESSION + 1; i < COSTUME_SLOT_COUNT; ++i) {
        // Each optional slot takes one roll and, when the roll is below 0.55, a second draw for
        // the part. A fixed sequence is therefore used as body, expression, then roll and pick per
        // slot. Without a source the roll is 1.0 and no optional slot is worn.
        const double roll = random ? random() : 1.0;
        if (roll < OPTIONAL_SLOT_CHANCE)
            costume.parts[size_t(i)] = pickPart(random, i);
    }
    return costume;
}

Costume presetCostume(const CostumePreset& preset) {
    Costume costume;
    for (std::string_view id : preset.parts) {
        // Empty places pad the six-element array. Ids are put on through wear, so each one lands
        // on its own slot whatever its position in the list.
        if (!id.empty())
            costume.wear(QString(latin1(id)));
    }
    return costume;
}

Costume randomPresetCostume(const RandomSource& random) {
    return presetCostume(COSTUME_PRESETS[size_t(pickIndex(random, COSTUME_PRESET_COUNT))]);
}

std::optional<std::string_view> presetIdOf(const QString& value) {
    const std::optional<QString> text = canonicalCostumeText(value);
    if (!text)
        return std::nullopt;
    for (const CostumePreset& preset : COSTUME_PRESETS) {
        // Both sides are canonical texts, so a value matches a preset even when its keys were
        // written in another order.
        if (encodeCostume(presetCostume(preset)) == *text)
            return preset.id;
    }
    return std::nullopt;
}

QString withExpression(const QString& value, const QString& expressionId) {
    std::optional<Costume> costume = decodeCostume(value);
    if (!costume || !isKnownCostumePart(EXPRESSION, expressionId))
        return value;
    costume->parts[EXPRESSION] = expressionId;
    return encodeCostume(*costume);
}

} // namespace kiwa::costume
