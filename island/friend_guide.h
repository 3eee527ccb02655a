#pragma once

// The friend-guide line that advertises the pairing reward: "Every friend you add: {reward} shells
// each, plus a new octopus", with the number drawn in bold honey colour.

#include "messaging/conversations/friend_guide_impression.h"

#include <QList>
#include <QString>
#include <QVariantList>

namespace kiwa::island {

inline constexpr QLatin1String FRIEND_GUIDE_PAIR_LINE_KEY{"friendGuide.pairLine"};
inline constexpr QLatin1String FRIEND_GUIDE_REWARD_MARKER{"{reward}"};

struct GuideLineSegment {
    QString text;
    bool emphasized = false; // the reward figure
    bool operator==(const GuideLineSegment&) const = default;
};

// The translated (not yet substituted) line cut into runs: each "{reward}" marker becomes an
// emphasized run with the figure. A text without the marker is one plain run, drawn as it stands.
QList<GuideLineSegment> friendGuideLineSegments(const QString& translatedLine,
                                                int reward = messaging::PAIR_REWARD_SHELLS);
// The same for a view: a list of {"text": ..., "emphasized": ...} maps.
QVariantList friendGuideLineSegmentsForView(const QString& translatedLine,
                                            int reward = messaging::PAIR_REWARD_SHELLS);

} // namespace kiwa::island
