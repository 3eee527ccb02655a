// The friend guide's impression: once per place it is shown, for the life of the process.

#include "analytics.h"
#include "messaging/conversations/friend_guide_impression.h"

#include <gtest/gtest.h>

using namespace kiwa::messaging;

// trackGuideShowOnce returns true and records a friend_guide_show event only the first time for
// each source; a repeat returns false and records nothing, so the two events carry their sources
// in call order.
TEST(FriendGuideLine, ShowEventOncePerSource) {
    kiwa::core::Analytics analytics;
    kiwa::core::RecordingAnalyticsSink sink;
    // The recording sink keeps each event so the test can look events up by name.
    analytics.setSink(&sink);
    EXPECT_TRUE(trackGuideShowOnce(analytics, QStringLiteral("home_empty")));
    EXPECT_FALSE(trackGuideShowOnce(analytics, QStringLiteral("home_empty")));
    EXPECT_TRUE(trackGuideShowOnce(analytics, QStringLiteral("space_empty")));
    const auto shown = sink.named(QStringLiteral("friend_guide_show"));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].props.value(QStringLiteral("source")).toString(), QStringLiteral("home_empty"));
    EXPECT_EQ(shown[1].props.value(QStringLiteral("source")).toString(), QStringLiteral("space_empty"));
}
