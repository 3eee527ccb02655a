// The friend-guide line.

#include "island/friend_guide.h"

#include <gtest/gtest.h>

using namespace kiwa::island;
using kiwa::messaging::PAIR_REWARD_SHELLS;

// The cases put the marker in the middle, inside text in another script, as the whole text, twice,
// and not at all, plus an empty text. Each marker becomes its own emphasized run holding the
// reward, and the surrounding text keeps its spaces.
TEST(FriendGuideLine, RewardIsCutOutForEmphasis) {
    using Segments = QList<GuideLineSegment>;
    struct Case {
        QString text;
        Segments expected;
    };
    // An empty text still yields one unemphasized empty run rather than no runs.
    const Case cases[] = {
        {QStringLiteral("Every friend you add: {reward} shells each, plus a new octopus"),
         {{QStringLiteral("Every friend you add: "), false},
          {QStringLiteral("50"), true},
          {QStringLiteral(" shells each, plus a new octopus"), false}}},
        {QStringLiteral("每加一位好友，你们各得 {reward} 贝壳，还多一只小章鱼"),
         {{QStringLiteral("每加一位好友，你们各得 "), false},
          {QStringLiteral("50"), true},
          {QStringLiteral(" 贝壳，还多一只小章鱼"), false}}},
        {QStringLiteral("{reward}"), {{QStringLiteral("50"), true}}},
        {QStringLiteral("{reward} and {reward}!"),
         {{QStringLiteral("50"), true},
          {QStringLiteral(" and "), false},
          {QStringLiteral("50"), true},
          {QStringLiteral("!"), false}}},
        {QStringLiteral("No marker here"), {{QStringLiteral("No marker here"), false}}},
        {QString(), {{QString(), false}}},
    };
    // The text is printed with a failure to show which case broke.
    for (const Case& c : cases)
        EXPECT_EQ(friendGuideLineSegments(c.text, PAIR_REWARD_SHELLS), c.expected) << c.text.toStdString();
    // Pins the reward at 50, the value every expected "50" run above depends on.
    EXPECT_EQ(PAIR_REWARD_SHELLS, 50);
}
