#pragma once

// What the Messages tab's empty card and the island tab share about adding friends: the pairing reward
// they advertise and the impression of their friend guide. The client only shows the reward; the
// service decides who receives it.

#include "core/space/space_records.h"

#include <QString>

namespace kiwa::core {
class Analytics;
}

namespace kiwa::messaging {

using core::PAIR_REWARD_SHELLS;

// FRIEND_GUIDE_SHOW with `source`, at most once per source for the life of the process (GUI thread).
// Returns whether it was sent now.
bool trackGuideShowOnce(core::Analytics& analytics, const QString& source);

} // namespace kiwa::messaging
