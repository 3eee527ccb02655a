#pragma once

// A costume and its text. A costume value is the JSON text {"type":"octo", <slot>: <part id>, ...}
// that the service stores wherever it stores an avatar string. Reading is forgiving (a slot holding
// something that is not one of its parts is dropped, a missing body becomes "c01"); writing is
// canonical ("type" first, then the set slots in slot order), so equal costumes have equal texts and
// texts can be compared to find a preset or a saved value.

#include "costume_catalog.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace kiwa::costume {

struct Costume {
    // By slot, in COSTUME_SLOTS order; empty = nothing worn there.
    std::array<QString, COSTUME_SLOT_COUNT> parts;

    QString part(QStringView slotKey) const;
    // Puts the part on its own slot (found by its letter) when it is a known part; otherwise no change.
    // Returns whether it was put on.
    bool wear(QStringView partId);
    // Empties an optional slot; the body cannot be taken off.
    void takeOff(QStringView slotKey);
    // The worn part ids in COSTUME_Z_ORDER, bottom first: the layers to draw.
    QStringList layers() const;
    // The worn part ids other than the body, in slot order.
    QStringList accessories() const;

    bool operator==(const Costume&) const = default;
};

// Uniform in [0, 1); tests hand in a fixed sequence.
using RandomSource = std::function<double()>;
RandomSource systemRandomSource();

std::optional<Costume> decodeCostume(const QString& value);
QString encodeCostume(const Costume& costume);
bool isCostumeValue(const QString& value);
// The same costume written canonically, or nullopt for anything that is not a costume.
std::optional<QString> canonicalCostumeText(const QString& value);

// Body "c01" and nothing else.
Costume defaultCostume();
// Body and expression always, drawn uniformly; every other slot worn with probability 0.55.
Costume randomCostume(const RandomSource& random);
// One of the presets, uniformly.
Costume randomPresetCostume(const RandomSource& random);
Costume presetCostume(const CostumePreset& preset);
// The preset whose costume is this value (by canonical text), if any.
std::optional<std::string_view> presetIdOf(const QString& value);

// The same costume with that expression, when `value` is a costume and `expressionId` a known
// expression part; otherwise `value` unchanged.
QString withExpression(const QString& value, const QString& expressionId);

} // namespace kiwa::costume
