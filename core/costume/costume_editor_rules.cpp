/*
 * Maps the editor's target text to CostumeTarget and back, picks the costume the editor opens with
 * from the given candidates, and derives the title key, the save-button key and the part-cell
 * size. Only chooseCostumeEditorStart draws on randomness, and only through the source it is
 * handed.
 */
#include "costume_editor_rules.h"

#include <algorithm>
#include <cmath>

namespace kiwa::costume {

using namespace Qt::StringLiterals;

namespace {

// An empty optional and a text that does not decode as a costume both give nullopt; otherwise the
// canonical text, so the editor always starts from normalized text.
std::optional<QString> asCostume(const std::optional<QString>& value) {
    return value ? canonicalCostumeText(*value) : std::nullopt;
}

} // namespace

CostumeTarget parseCostumeTarget(const QString& text) {
    if (text == u"me"_s)
        return CostumeTarget::Me;
    if (text == u"profile"_s)
        return CostumeTarget::Profile;
    return CostumeTarget::Ai;
}

QString costumeTargetName(CostumeTarget target) {
    switch (target) {
    case CostumeTarget::Me:
        return u"me"_s;
    case CostumeTarget::Profile:
        return u"profile"_s;
    case CostumeTarget::Ai:
        break;
    }
    return u"ai"_s;
}

bool costumeEditorNeedsIsland(CostumeTarget target) {
    return target != CostumeTarget::Profile;
}

CostumeEditorStart chooseCostumeEditorStart(CostumeTarget target, const std::optional<QString>& initial,
                                            const std::optional<QString>& savedLocally,
                                            const std::optional<QString>& remembered,
                                            const RandomSource& random) {
    // Candidates are tried in order. Only the given initial and the random preset carry the island
    // flag as `remember`; a value that came from local storage is not written back.
    const bool island = target != CostumeTarget::Profile;
    if (const auto given = asCostume(initial))
        return {*given, island};
    if (island) {
        if (const auto saved = asCostume(savedLocally))
            return {*saved, false};
        if (const auto start = asCostume(remembered))
            return {*start, false};
    }
    return {encodeCostume(randomPresetCostume(random)), island};
}

QString costumeEditorTitleKey(CostumeTarget target) {
    switch (target) {
    case CostumeTarget::Me:
        return u"costume.titleMe"_s;
    case CostumeTarget::Profile:
        return u"costume.titleProfile"_s;
    case CostumeTarget::Ai:
        break;
    }
    return u"costume.titleAi"_s;
}

QString costumeEditorSaveKey(CostumeTarget target) {
    return target == CostumeTarget::Profile ? u"costume.saveProfile"_s : u"costume.save"_s;
}

int costumeGridCellSize(std::optional<double> gridWidth) {
    double width = gridWidth.value_or(COSTUME_GRID_ASSUMED_WIDTH);
    // A NaN or infinite width would make the int conversion meaningless, so it is treated like a
    // missing width.
    if (!std::isfinite(width))
        width = COSTUME_GRID_ASSUMED_WIDTH;
    // Example: a width of 400 gives floor(368 / 5) = 73, and a width of 20 gives floor(-2.4) = -3,
    // which is clamped to 0.
    return std::max(0, int(std::floor((width - COSTUME_GRID_PADDING) / COSTUME_GRID_COLUMNS)));
}

} // namespace kiwa::costume
