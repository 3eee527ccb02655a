#pragma once

// Adopted reminder suggestions, per conversation and item: adopting is idempotent, and the answer says
// whether this was the first acknowledgement (`firstAck`) or a repeat.

#include <QJsonObject>
#include <QString>

namespace kiwa::service {

class Clock;
class Database;

// {adopted: true, firstAck} for the item of that conversation's suggestions.
QJsonObject adoptRecommendation(Database& db, const Clock& clock, const QString& conversationId,
                                const QString& itemId, const QString& userNo);

}  // namespace kiwa::service
