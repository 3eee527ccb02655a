#pragma once

// The costume editor's decisions that need no screen: whom it dresses, what it opens with, what its
// texts are, how wide its part cells are.

#include "costume_value.h"

#include <QString>
#include <optional>

namespace kiwa::costume {

enum class CostumeTarget { Ai, Me, Profile };

// "ai", "me" or "profile"; anything else dresses the agent.
CostumeTarget parseCostumeTarget(const QString& text);
QString costumeTargetName(CostumeTarget target);

// The agent and the user's island look need an island; the profile picture does not.
bool costumeEditorNeedsIsland(CostumeTarget target);

struct CostumeEditorStart {
    QString costume;       // canonical costume text
    bool remember = false; // store it as the editor's starting point for this island and target
};

// What the editor opens with. The profile: `initial` when it is a costume, else a random preset.
// The agent or the user's island look: `initial` when it is a costume (remembered); else the costume
// last saved here, else the remembered starting point, else a random preset (remembered).
CostumeEditorStart chooseCostumeEditorStart(CostumeTarget target, const std::optional<QString>& initial,
                                            const std::optional<QString>& savedLocally,
                                            const std::optional<QString>& remembered,
                                            const RandomSource& random);

// Title and save button texts by target.
QString costumeEditorTitleKey(CostumeTarget target);
QString costumeEditorSaveKey(CostumeTarget target);

inline constexpr int COSTUME_GRID_COLUMNS = 5;
inline constexpr int COSTUME_GRID_PADDING = 32;
inline constexpr int COSTUME_GRID_ASSUMED_WIDTH = 347; // before the grid is laid out

// The side of a part cell: floor((grid width − 32) / 5), never negative; without a width yet, as if
// the grid were 347 px wide.
int costumeGridCellSize(std::optional<double> gridWidth);

} // namespace kiwa::costume
