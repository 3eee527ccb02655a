/*
 * Keeps each user's invite suggestions in the friend_recommendations table and reads their on/off
 * switch from users. page checks enabled() first, so switching off hides every suggestion without
 * deleting any rows. Paging is keyed on the row id rather than an offset, and setStatus only
 * touches rows that are not yet dismissed.
 */
#include "friend_suggestions.h"

#include "common.h"
#include "database.h"

namespace kiwa::service {

bool FriendSuggestionStore::enabled(const QString& userNo) const {
    const auto row = db_.one(u"SELECT friend_recommend_enabled FROM users WHERE user_no = ?"_s, {userNo});
    // A user with no row counts as enabled, and so does any nonzero stored value.
    return !row || row->value(0).toInt() != 0;
}

void FriendSuggestionStore::setEnabled(const QString& userNo, bool enabled) {
    db_.exec(u"UPDATE users SET friend_recommend_enabled = ? WHERE user_no = ?"_s, {enabled ? 1 : 0, userNo});
}

// Source conversation names are stored as JSON array text, which page parses back into an array;
// the returned id is the new row's insert id.
qint64 FriendSuggestionStore::add(const NewSuggestion& s) {
    db_.exec(u"INSERT INTO friend_recommendations (user_no, person_name, mention_count, score, message, "
             u"source_names, last_mined_date) VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
             {s.userNo, s.personName, s.mentionCount, s.score, s.message,
              jsonText(QJsonArray::fromStringList(s.sourceConversationNames)), s.lastMinedDate});
    return db_.lastInsertId();
}

QJsonObject FriendSuggestionStore::page(const QString& userNo, std::optional<qint64> cursor,
                                        int limit) const {
    QJsonArray items;
    QJsonValue nextCursor = QJsonValue::Null;
    if (enabled(userNo)) {
        // One row more than `limit` is fetched to learn whether another page exists without a
        // count query. With no cursor the condition is id > 0.
        const auto rows = db_.select(
            u"SELECT id, person_name, status, mention_count, score, message, source_names, last_mined_date "
            u"FROM friend_recommendations WHERE user_no = ? AND status <> 'DISMISSED' AND id > ? "
            u"ORDER BY id LIMIT ?"_s,
            {userNo, cursor.value_or(0), limit + 1});
        for (int i = 0; i < int(rows.size()) && i < limit; ++i) {
            const Row& r = rows[size_t(i)];
            items.append(
                QJsonObject{{u"id"_s, double(r.value(0).toLongLong())},
                            {u"personName"_s, r.value(1).toString()},
                            {u"status"_s, r.value(2).toString()},
                            {u"mentionCount"_s, r.value(3).toInt()},
                            {u"recommendationScore"_s, r.value(4).toDouble()},
                            {u"message"_s, r.value(5).toString()},
                            {u"sourceConversationNames"_s, parseJson(r.value(6).toString().toUtf8()).array()},
                            {u"lastMinedDate"_s, r.value(7).toString()}});
        }
        // For example, with limit 20 and 21 rows back, 20 items are returned and nextCursor is the
        // 20th id as a string; the next call then starts above that id. With 20 or fewer rows,
        // nextCursor stays null.
        if (int(rows.size()) > limit)
            nextCursor = QString::number(rows[size_t(limit - 1)].value(0).toLongLong());
    }
    return {{u"items"_s, items}, {u"nextCursor"_s, nextCursor}};
}

void FriendSuggestionStore::setStatus(const QString& userNo, qint64 id, const QString& status) {
    // The DISMISSED guard makes dismissal final. Zero changed rows therefore means an unknown id,
    // another user's row or an already dismissed one, and all three are reported as not found.
    const int changed = db_.exec(u"UPDATE friend_recommendations SET status = ? "
                                 u"WHERE id = ? AND user_no = ? AND status <> 'DISMISSED'"_s,
                                 {status, id, userNo});
    if (changed == 0)
        throw ApiError::notFound(u"no such friend suggestion"_s);
}

} // namespace kiwa::service
