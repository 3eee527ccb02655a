/*
 * Records a reminder suggestion as adopted once per conversation and item, creating its table on
 * first use, and reports whether this call was the first.
 */
#include "adopt_store.h"

#include "clock.h"
#include "common.h"
#include "database.h"

namespace kiwa::service {

QJsonObject adoptRecommendation(Database& db, const Clock& clock, const QString& conversationId,
                                const QString& itemId, const QString& userNo) {
    // Kept beside the numbered migrations: a table of its own that older databases simply gain.
    db.exec(u"CREATE TABLE IF NOT EXISTS reminder_adoptions (conversation_id TEXT NOT NULL, item_id TEXT NOT NULL, "
            u"user_no TEXT NOT NULL, adopted_at INTEGER NOT NULL, PRIMARY KEY (conversation_id, item_id))"_s);
    // The primary key would already reject a second row. Checking first lets a repeat keep the
    // original user and time and return firstAck false instead of failing the insert.
    const bool first = !db.one(u"SELECT 1 FROM reminder_adoptions WHERE conversation_id = ? AND item_id = ?"_s,
                               {conversationId, itemId});
    if (first)
        db.exec(u"INSERT INTO reminder_adoptions (conversation_id, item_id, user_no, adopted_at) VALUES (?, ?, ?, ?)"_s,
                {conversationId, itemId, userNo, clock.nowMs()});
    return {{u"adopted"_s, true}, {u"firstAck"_s, first}};
}

}  // namespace kiwa::service
