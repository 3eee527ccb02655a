#pragma once

// The pairing reward and the friend-guide line that advertises it: "Every friend you add: {reward}
// shells each, plus a new octopus", with the number drawn in bold honey colour. The client only shows
// the reward; the service decides who receives it.

#include <QList>
#include <QString>
#include <QVariantList>

namespace kiwa::core {
class Analytics;
}

namespace kiwa::island {

inline constexpr int PAIR_REWARD_SHELLS = 50;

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
                                                int reward = PAIR_REWARD_SHELLS);
// The same for a view: a list of {"text": ..., "emphasized": ...} maps.
QVariantList friendGuideLineSegmentsForView(const QString& translatedLine, int reward = PAIR_REWARD_SHELLS);

// FRIEND_GUIDE_SHOW with `source`, at most once per source for the life of the process (GUI thread).
// Returns whether it was sent now.
bool trackGuideShowOnce(core::Analytics& analytics, const QString& source);

} // namespace kiwa::island
