/*
 * Keeps accounts in the users table: each user gets a sequential user number and a random
 * six-digit Kiwa number, and signs in through a login key. findOrCreate matches only active users,
 * and deactivate clears the login key and revokes refresh tokens, so signing in again with that
 * key creates a new user. profile and notificationSettings throw not-found for an unknown user,
 * while nickname and avatar return an empty string instead.
 */
#include "user_store.h"

#include "clock.h"
#include "common.h"
#include "database.h"

#include <QRandomGenerator>

namespace kiwa::service {

// Takes the numeric maximum, not the text maximum. Empty table: MAX is NULL, last is 10000000 and
// the result is "10000001"; a maximum of 10000042 gives "10000043"; a maximum below the floor
// still gives "10000001".
QString UserStore::nextUserNo() {
    const auto row = db_.one(u"SELECT MAX(CAST(user_no AS INTEGER)) FROM users"_s);
    const qint64 last = row && !row->value(0).isNull() ? row->value(0).toLongLong() : 10000000;
    return QString::number(std::max<qint64>(last, 10000000) + 1);
}

// Random rather than counted up, so a number says nothing about when its owner joined or who comes next.
QString UserStore::newKiwaNo() {
    // bounded(100000, 1000000) yields 100000 to 999999, so every number has six digits without a
    // leading zero; each draw is checked against existing users.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString number = QString::number(QRandomGenerator::system()->bounded(100000, 1000000));
        if (!db_.one(u"SELECT 1 FROM users WHERE kiwa_no = ?"_s, {number}))
            return number;
    }
    // Reached only after 1000 draws in a row all hit taken numbers.
    throw ApiError::internal(u"could not allocate a Kiwa number"_s);
}

void UserStore::renumberOldKiwaNumbers() {
    // The GLOB matches exactly six digits; shorter, longer or non-digit numbers are picked up,
    // while a NULL kiwa_no makes NOT GLOB yield NULL and the row is skipped.
    const auto old =
        db_.select(u"SELECT user_no FROM users WHERE kiwa_no NOT GLOB '[0-9][0-9][0-9][0-9][0-9][0-9]'"_s);
    for (const Row& r : old)
        db_.exec(u"UPDATE users SET kiwa_no = ? WHERE user_no = ?"_s, {newKiwaNo(), r.value(0)});
}

QString UserStore::findOrCreate(const QString& loginKey, bool* created) {
    // Cleared first so a caller sees false on the lookup path.
    if (created) *created = false;
    if (auto row = db_.one(u"SELECT user_no FROM users WHERE login_key = ? AND deactivated = 0"_s, {loginKey}))
        return row->value(0).toString();
    const QString userNo = nextUserNo();
    db_.exec(u"INSERT INTO users (user_no, login_key, kiwa_no, created_at) VALUES (?, ?, ?, ?)"_s,
             {userNo, loginKey, newKiwaNo(), clock_.nowMs()});
    if (created) *created = true;
    return userNo;
}

void UserStore::createWithNumber(const QString& userNo, const QString& kiwaNo, const QString& loginKey,
                                 const QString& nickname, const QString& avatar) {
    // No uniqueness check here; nickname_confirmed is set to 1 directly.
    db_.exec(
        u"INSERT INTO users (user_no, login_key, kiwa_no, nickname, avatar, nickname_confirmed, created_at) "
        u"VALUES (?, ?, ?, ?, ?, 1, ?)"_s,
        {userNo, loginKey, kiwaNo, nickname, avatar, clock_.nowMs()});
}

bool UserStore::exists(const QString& userNo) const {
    // A deactivated user counts as not existing.
    return db_.one(u"SELECT 1 FROM users WHERE user_no = ? AND deactivated = 0"_s, {userNo}).has_value();
}

QJsonObject UserStore::profile(const QString& userNo) const {
    // No deactivated filter, so a deactivated user's profile still reads.
    const auto row = db_.one(
        u"SELECT user_no, kiwa_no, nickname, avatar, nickname_confirmed FROM users WHERE user_no = ?"_s, {userNo});
    if (!row) throw ApiError::notFound(u"no such user"_s);
    QJsonObject o{{u"userNo"_s, row->value(0).toString()},
                  {u"kiwaNo"_s, row->value(1).toString()},
                  {u"nicknameConfirmed"_s, row->value(4).toInt() != 0}};
    // NULL nickname or avatar comes out as JSON null rather than an empty string.
    o.insert(u"nickname"_s, row->value(2).isNull() ? QJsonValue() : QJsonValue(row->value(2).toString()));
    o.insert(u"avatar"_s, row->value(3).isNull() ? QJsonValue() : QJsonValue(row->value(3).toString()));
    return o;
}

QString UserStore::nickname(const QString& userNo) const {
    const auto row = db_.one(u"SELECT nickname FROM users WHERE user_no = ?"_s, {userNo});
    return row ? row->value(0).toString() : QString();
}

QString UserStore::avatar(const QString& userNo) const {
    const auto row = db_.one(u"SELECT avatar FROM users WHERE user_no = ?"_s, {userNo});
    return row ? row->value(0).toString() : QString();
}

void UserStore::updateProfile(const QString& userNo, const std::optional<QString>& nickname,
                              const std::optional<QString>& avatar) {
    // nullopt leaves a field alone; any present nickname, even unchanged or empty, also marks it
    // confirmed.
    if (nickname)
        db_.exec(u"UPDATE users SET nickname = ?, nickname_confirmed = 1 WHERE user_no = ?"_s, {*nickname, userNo});
    if (avatar) db_.exec(u"UPDATE users SET avatar = ? WHERE user_no = ?"_s, {*avatar, userNo});
}

QJsonObject UserStore::notificationSettings(const QString& userNo) const {
    const auto row = db_.one(
        u"SELECT im_message_enabled, friend_enabled, desktop_mute_phone_enabled FROM users WHERE user_no = ?"_s, {userNo});
    if (!row) throw ApiError::notFound(u"no such user"_s);
    return {{u"imMessageEnabled"_s, row->value(0).toInt() != 0},
            {u"friendEnabled"_s, row->value(1).toInt() != 0},
            {u"desktopMutePhoneEnabled"_s, row->value(2).toInt() != 0}};
}

void UserStore::updateNotificationSettings(const QString& userNo, const QJsonObject& changes) {
    const std::pair<QString, QString> fields[] = {{u"imMessageEnabled"_s, u"im_message_enabled"_s},
                                                  {u"friendEnabled"_s, u"friend_enabled"_s},
                                                  {u"desktopMutePhoneEnabled"_s, u"desktop_mute_phone_enabled"_s}};
    bool any = false;
    // Example: {"friendEnabled": false, "other": 1} writes friend_enabled = 0 and ignores "other";
    // each known key gets its own UPDATE.
    for (const auto& [json, column] : fields) {
        const auto v = optBool(changes, json);
        if (!v) continue;
        any = true;
        // Column names come from the fixed table above, never from input.
        db_.exec(u"UPDATE users SET %1 = ? WHERE user_no = ?"_s.arg(column), {*v ? 1 : 0, userNo});
    }
    // Thrown only when no known key carried a boolean, so nothing has been written.
    if (!any) throw ApiError::badRequest(u"no known setting in the body"_s);
}

void UserStore::deactivate(const QString& userNo) {
    // Clearing login_key stops findOrCreate from matching this row again.
    db_.exec(u"UPDATE users SET deactivated = 1, login_key = NULL WHERE user_no = ?"_s, {userNo});
    // Revoked tokens then fail in spendRefreshToken, which also rejects deactivated users on its
    // own.
    db_.exec(u"UPDATE refresh_tokens SET revoked = 1 WHERE user_no = ?"_s, {userNo});
}

}  // namespace kiwa::service
