#pragma once

// The cards the scripted agent posts on its own: the boarding pass that welcomes a pair when their
// island starts (every seat taken), and reminder suggestions when someone asks to be reminded without
// saying of what or when. Both are ordinary "CARD" messages from the island's agent.

#include <QJsonObject>
#include <QString>

namespace kiwa::service {

class Clock;
class Database;
class ImStore;

// The welcome card of a newly started island in its group chat, with the pairing code it was started
// with (spent now); nothing when the group has no agent. `announce` as for any post.
void postBoardingPass(Database& db, ImStore& im, const QString& spaceNo, const QString& groupConversationId,
                      const QString& pairingCode, bool announce);

// The payload of a "reminder.recommendation" card with a few ready-made reminders, each adopted by
// saying it to the agent.
QJsonObject reminderSuggestionCard();

}  // namespace kiwa::service
