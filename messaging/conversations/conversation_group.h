#pragma once

// The island entries of the conversation list under their messaging names. The entry is built from
// the space cards by the island library (island/conversation_group.h).

#include "island/conversation_group.h"

namespace kiwa::messaging {

using island::callKiwaSpacesAsGroups;
using island::ConversationGroup;
using island::DirectAiSummary;
using island::groupSummarySchema;
using island::hasPartnerLeft;
using island::isSoloIsland;
using island::SpacesAsGroupsOptions;
using island::userMembers;

} // namespace kiwa::messaging
