/*
 * Records mission completions per island and pays their rewards into the wallet. markDone is the
 * one path that writes mission_done and credits the wallet. Its INSERT OR IGNORE, keyed by island,
 * user, code and period, makes a repeat call return false without paying again. onMessageSent
 * drives the pairing and daily missions, onToolUsed and completeOnce the one-time ones, and
 * settlePairing(s) rechecks pairing. mission, island and overview read the same rows back as
 * status objects, with days counted in a fixed UTC+8 zone.
 */
#include "mission_store.h"

#include "clock.h"
#include "common.h"
#include "database.h"
#include "wallet_store.h"

#include <QDateTime>
#include <QTimeZone>

namespace kiwa::service {

namespace {

const QString kDailyMutual = u"DAILY_MUTUAL"_s;
const QString kPairSuccess = u"PAIR_SUCCESS"_s;
const QString kFirstReminder = u"FIRST_REMINDER"_s;
const QString kFirstNotebook = u"FIRST_NOTEBOOK"_s;
const QString kOnce = u"ONCE"_s;
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

// daily makes the day key the period, otherwise "ONCE". oncePerUser chooses the wallet reference:
// one shared by all islands, or one per island and period.
struct MissionKind {
    QString code;
    QString title;
    qint64 reward;
    bool daily;
    bool oncePerUser; // else once per island
};

const MissionKind kMissionKinds[] = {
    {kDailyMutual, u"Both say something"_s, kDailyMutualReward, true, false},
    {kPairSuccess, u"Both of you make it to the island"_s, kPairReward, false, false},
    {kFirstReminder, u"Have Dezo remind you of something"_s, kFirstReminderReward, false, true},
    {kFirstNotebook, u"Have Dezo start a new note"_s, kFirstNotebookReward, false, true},
};

const MissionKind* kindOf(const QString& code) {
    for (const MissionKind& k : kMissionKinds)
        if (k.code == code)
            return &k;
    return nullptr;
}

// For example "FIRST_REMINDER:ONCE", the same on every island; mission() looks it up in the
// ledger.
QString onceRef(const QString& code) {
    return code + u":ONCE"_s;
}

// For example "S1:PAIR_SUCCESS:ONCE" for island S1.
QString islandRef(const QString& spaceNo, const QString& code, const QString& period) {
    return spaceNo + u':' + code + u':' + period;
}

// Midnight of the UTC+8 day containing epochMs. epochMs 0 is 08:00 there, so the result is
// -28,800,000.
qint64 dayStartMs(qint64 epochMs) {
    const QTimeZone zone(8 * 3600);
    const QDate day = QDateTime::fromMSecsSinceEpoch(epochMs, zone).date();
    return QDateTime(day, QTime(0, 0), zone).toMSecsSinceEpoch();
}

} // namespace

// ISO date of the instant in the same fixed UTC+8 zone. It is the period key of daily missions and
// the day in mission_daily_senders.
QString MissionStore::dayKey(qint64 epochMs) {
    return QDateTime::fromMSecsSinceEpoch(epochMs, QTimeZone(8 * 3600)).date().toString(Qt::ISODate);
}

QStringList MissionStore::activeMembers(const QString& spaceNo) const {
    QStringList users;
    // Claimed seats with a user who has not left, in seat order.
    for (const Row& r :
         db_.select(u"SELECT user_no FROM space_members WHERE space_no = ? AND claimed = 1 AND "
                    u"user_no IS NOT NULL AND left_at IS NULL ORDER BY position"_s,
                    {spaceNo}))
        users.append(r.value(0).toString());
    return users;
}

bool MissionStore::isDone(const QString& spaceNo, const QString& userNo, const QString& code,
                          const QString& period) const {
    return db_
        .one(
            u"SELECT 1 FROM mission_done WHERE space_no = ? AND user_no = ? AND code = ? AND period_key = ?"_s,
            {spaceNo, userNo, code, period})
        .has_value();
}

bool MissionStore::markDone(const QString& spaceNo, const QString& userNo, const QString& code,
                            const QString& period) {
    const MissionKind* kind = kindOf(code);
    if (!kind)
        throw ApiError::badRequest(u"unknown mission code"_s);
    // Returns false with no credit when the row already exists. The row is written first, so the
    // credit only follows a newly inserted completion.
    if (db_.exec(u"INSERT OR IGNORE INTO mission_done (space_no, user_no, code, period_key, completed_at) "
                 u"VALUES (?, ?, ?, ?, ?)"_s,
                 {spaceNo, userNo, code, period, clock_.nowMs()}) == 0)
        return false;
    const QString ref = kind->oncePerUser ? onceRef(code) : islandRef(spaceNo, code, period);
    wallet_.credit({userNo, kind->reward, u"MISSION_PROGRESS"_s, ref, code, spaceNo});
    return true;
}

void MissionStore::settlePairing(const QString& spaceNo) {
    const QStringList members = activeMembers(spaceNo);
    // Pairing needs at least two active members; calling again is a no-op through markDone.
    if (members.size() < 2)
        return;
    for (const QString& user : members)
        markDone(spaceNo, user, kPairSuccess, kOnce);
}

void MissionStore::onMessageSent(const QString& conversationId, const QString& userNo) {
    // Only messages in an island's group conversation count.
    const auto space =
        db_.one(u"SELECT space_no FROM spaces WHERE group_conversation_id = ?"_s, {conversationId});
    if (!space)
        return;
    const QString spaceNo = space->value(0).toString();
    const QString today = dayKey(clock_.nowMs());
    // The sender is recorded for today even when not an active member. Such a record never
    // completes the mission, since only members are checked below.
    db_.exec(u"INSERT OR IGNORE INTO mission_daily_senders (space_no, day, user_no) VALUES (?, ?, ?)"_s,
             {spaceNo, today, userNo});
    settlePairing(spaceNo);
    const QStringList members = activeMembers(spaceNo);
    if (members.size() < 2)
        return;
    // Stops at the first active member with no message today. Only when all have sent is the
    // mission marked, for every member at once.
    for (const QString& member : members)
        if (!db_.one(u"SELECT 1 FROM mission_daily_senders WHERE space_no = ? AND day = ? AND user_no = ?"_s,
                     {spaceNo, today, member}))
            return;
    for (const QString& member : members)
        markDone(spaceNo, member, kDailyMutual, today);
}

void MissionStore::completeOnce(const QString& userNo, const QString& spaceNo, const QString& code) {
    const MissionKind* kind = kindOf(code);
    // Refuses unknown codes and daily ones.
    if (!kind || kind->daily)
        throw ApiError::badRequest(u"code must name a one-time mission"_s);
    if (!activeMembers(spaceNo).contains(userNo))
        throw ApiError::biz(42004, u"not a member of this island"_s);
    markDone(spaceNo, userNo, code, kOnce);
}

void MissionStore::onToolUsed(const QString& conversationId, const QString& userNo, const QString& code) {
    auto space = db_.one(u"SELECT space_no FROM spaces WHERE group_conversation_id = ?"_s, {conversationId});
    // Falls back to the user's direct AI conversation on an island. A user who is not an active
    // member there is ignored; an unknown code still throws in markDone.
    if (!space)
        space = db_.one(
            u"SELECT space_no FROM space_members WHERE direct_ai_conversation_id = ? AND user_no = ?"_s,
            {conversationId, userNo});
    const QString spaceNo = space ? space->value(0).toString() : QString();
    if (spaceNo.isEmpty() || !activeMembers(spaceNo).contains(userNo))
        return;
    markDone(spaceNo, userNo, code, kOnce);
}

int MissionStore::streakDays(const QString& spaceNo, const QString& userNo) const {
    qint64 day = clock_.nowMs();
    int streak = 0;
    // Today still open does not break a streak that ran until yesterday.
    if (!isDone(spaceNo, userNo, kDailyMutual, dayKey(day)))
        day -= kDayMs;
    while (streak < 3650 && isDone(spaceNo, userNo, kDailyMutual, dayKey(day))) {
        ++streak;
        day -= kDayMs;
    }
    return streak;
}

QJsonObject MissionStore::mission(const QString& spaceNo, const QString& userNo, const QString& code) const {
    // Dereferenced without a check; island only passes codes from kMissionKinds.
    const MissionKind& kind = *kindOf(code);
    const QString period = kind.daily ? dayKey(clock_.nowMs()) : kOnce;
    const bool done = isDone(spaceNo, userNo, code, period);
    QJsonObject o{{u"spaceNo"_s, spaceNo},
                  {u"code"_s, code},
                  {u"title"_s, kind.title},
                  {u"progress"_s, done ? 1 : 0},
                  {u"target"_s, 1},
                  {u"reward"_s, kind.reward},
                  {u"status"_s, done ? u"COMPLETED"_s : u"IN_PROGRESS"_s},
                  {u"periodKey"_s, period}};
    QString rewardStatus = done ? u"GRANTED"_s : u"AVAILABLE"_s;
    // A per-user mission not done on this island but already paid through another island shows
    // GRANTED_ELSEWHERE.
    if (kind.oncePerUser && !done &&
        db_.one(
            u"SELECT 1 FROM wallet_ledger WHERE user_no = ? AND ref_type = 'MISSION_PROGRESS' AND ref_id = ?"_s,
            {userNo, onceRef(code)}))
        rewardStatus = u"GRANTED_ELSEWHERE"_s;
    o.insert(u"rewardStatus"_s, rewardStatus);
    return o;
}

QJsonObject MissionStore::island(const QString& spaceNo, const QString& userNo) const {
    QJsonArray missions;
    for (const MissionKind& k : kMissionKinds)
        missions.append(mission(spaceNo, userNo, k.code));
    return {{u"spaceNo"_s, spaceNo},
            {u"todayEarned"_s, wallet_.earnedSince(userNo, spaceNo, dayStartMs(clock_.nowMs()))},
            {u"streakDays"_s, streakDays(spaceNo, userNo)},
            {u"missions"_s, missions}};
}

void MissionStore::settlePairings(const QString& userNo) {
    // Covers archived islands too, which overview leaves out.
    for (const Row& r :
         db_.select(u"SELECT space_no FROM space_members WHERE user_no = ? AND left_at IS NULL"_s, {userNo}))
        settlePairing(r.value(0).toString());
}

QJsonObject MissionStore::overview(const QString& userNo) {
    QJsonArray islands;
    for (const Row& r :
         db_.select(u"SELECT m.space_no FROM space_members m JOIN spaces s ON s.space_no = m.space_no "
                    u"WHERE m.user_no = ? AND m.left_at IS NULL AND m.archived_at IS NULL "
                    u"ORDER BY s.created_at, s.space_no"_s,
                    {userNo})) {
        const QString spaceNo = r.value(0).toString();
        // Settled before reading, so a pairing that just became complete shows as completed in the
        // same response.
        settlePairing(spaceNo);
        islands.append(island(spaceNo, userNo));
    }
    return {{u"islands"_s, islands}};
}

} // namespace kiwa::service
