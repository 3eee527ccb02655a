/*
 * Backs the friend API by finding active users by Kiwa ID, phone or share token and building their
 * public cards. Two users count as friends while they still share a space. Requests move from
 * PENDING to ACCEPTED, IGNORED or EXPIRED, with expiry applied lazily by expireDue at the start of
 * request operations. Accepting creates a friend island through the space store unless a shared
 * one exists. Each status change is published on the realtime hub only after the transaction
 * commits, and each user holds at most one share token.
 */
#include "friend_store.h"

#include "clock.h"
#include "common.h"
#include "database.h"
#include "friend_rules.h"
#include "realtime_hub.h"
#include "space_store.h"

namespace kiwa::service {

namespace {

const QString kPending = QStringLiteral("PENDING");

// Result types for one lookup kind: not found, found a stranger, found a friend. For Kiwa IDs the
// last two are equal, so only the relation object tells them apart.
struct SearchNames {
    QString notFound;
    QString found;
    QString friendFound;
};

QJsonObject outcome(const QString& resultType) {
    return {{u"resultType"_s, resultType}};
}

} // namespace

QJsonObject FriendRelation::json() const {
    if (!friends())
        return {{u"type"_s, u"NONE"_s}};
    return {{u"type"_s, u"FRIENDS"_s}, {u"spaceNo"_s, spaceNo}, {u"conversationId"_s, conversationId}};
}

// A created or duplicate request always reports PENDING; the id is sent as a double.
QJsonObject CreatedRequest::json() const {
    return {{u"requestId"_s, double(requestId)},
            {u"status"_s, kPending},
            {u"expiresAt"_s, isoTime(expiresAtMs)},
            {u"duplicate"_s, duplicate}};
}

std::optional<QString> FriendStore::userByKiwaNo(const QString& kiwaNo) const {
    const auto row = db_.one(u"SELECT user_no FROM users WHERE kiwa_no = ? AND deactivated = 0"_s, {kiwaNo});
    return row ? std::optional(row->value(0).toString()) : std::nullopt;
}

// Phone users are stored under a login key of 'phone:+86:' followed by the eleven digits.
std::optional<QString> FriendStore::userByPhone(const QString& mobileDigits) const {
    const auto row = db_.one(u"SELECT user_no FROM users WHERE login_key = ? AND deactivated = 0"_s,
                             {u"phone:+86:"_s + mobileDigits});
    return row ? std::optional(row->value(0).toString()) : std::nullopt;
}

// Malformed tokens return nothing without a query, and tokens of deactivated users resolve to
// nothing.
std::optional<QString> FriendStore::userByShareToken(const QString& token) const {
    if (!isShareToken(token))
        return std::nullopt;
    const auto row =
        db_.one(u"SELECT t.user_no FROM friend_share_tokens t JOIN users u ON u.user_no = t.user_no "
                u"WHERE t.token = ? AND u.deactivated = 0"_s,
                {token});
    return row ? std::optional(row->value(0).toString()) : std::nullopt;
}

// A missing user is an internal error, not a 404. A blank nickname becomes 'Kiwa ' plus the Kiwa
// ID. avatar is present only when one is stored and is passed through the space store's
// servedAvatar.
QJsonObject FriendStore::card(const QString& userNo) const {
    const auto row = db_.one(u"SELECT kiwa_no, nickname, avatar FROM users WHERE user_no = ?"_s, {userNo});
    if (!row)
        throw ApiError::internal(u"a request names a user that does not exist"_s);
    const QString kiwaNo = row->value(0).toString();
    const QString nickname = row->value(1).toString().trimmed();
    // Someone who has not picked a name yet still needs one on a card.
    QJsonObject card{{u"userNo"_s, userNo},
                     {u"kiwaNo"_s, kiwaNo},
                     {u"nickname"_s, nickname.isEmpty() ? u"Kiwa %1"_s.arg(kiwaNo) : nickname}};
    if (!row->value(2).toString().isEmpty())
        card.insert(u"avatar"_s, spaces_.servedAvatar(row->value(2).toString()));
    return card;
}

// Both users must still be members of the space, neither left nor archived. Ties on member count
// go to the oldest space: sharing a two-member island and a five-member crew island returns the
// two-member one. No shared space returns a default FriendRelation.
FriendRelation FriendStore::relation(const QString& userA, const QString& userB) const {
    // The smallest shared island is the one that stands for the friendship (a crew island has more).
    const auto row =
        db_.one(u"SELECT s.space_no, s.group_conversation_id FROM space_members a "
                u"JOIN space_members b ON b.space_no = a.space_no JOIN spaces s ON s.space_no = a.space_no "
                u"WHERE a.user_no = ? AND b.user_no = ? AND a.left_at IS NULL AND b.left_at IS NULL "
                u"AND a.archived_at IS NULL AND b.archived_at IS NULL "
                u"ORDER BY (SELECT COUNT(*) FROM space_members m WHERE m.space_no = s.space_no AND m.left_at "
                u"IS NULL), "
                u"s.created_at LIMIT 1"_s,
                {userA, userB});
    if (!row)
        return {};
    return {row->value(0).toString(), row->value(1).toString()};
}

// Invalid and hint inputs return without any lookup. Finding yourself gives SELF with your own
// card and no relation.
QJsonObject FriendStore::search(const QString& userNo, const QString& input) const {
    const FriendInput in = classifyFriendInput(input);
    std::optional<QString> found;
    SearchNames names;
    switch (in.kind) {
    case FriendInput::Kind::Invalid:
        return outcome(u"INVALID_INPUT"_s);
    case FriendInput::Kind::KiwaNoHint:
        return outcome(u"KIWA_NO_HINT"_s);
    case FriendInput::Kind::KiwaNo:
        found = userByKiwaNo(in.value);
        names = {u"KIWA_NOT_FOUND"_s, u"KIWA_CARD"_s, u"KIWA_CARD"_s};
        break;
    case FriendInput::Kind::Phone:
        found = userByPhone(in.value);
        names = {u"PHONE_NOT_FOUND"_s, u"PHONE_CARD"_s, u"PHONE_FRIEND"_s};
        break;
    }
    if (!found)
        return outcome(names.notFound);
    if (*found == userNo)
        return {{u"resultType"_s, u"SELF"_s}, {u"card"_s, card(userNo)}};
    const FriendRelation rel = relation(userNo, *found);
    return {{u"resultType"_s, rel.friends() ? names.friendFound : names.found},
            {u"card"_s, card(*found)},
            {u"relation"_s, rel.json()}};
}

// Any PENDING request whose expires_at is not later than now becomes EXPIRED. The request
// operations call this first so they never see a lapsed request as pending.
void FriendStore::expireDue() {
    db_.exec(u"UPDATE friend_requests SET status = 'EXPIRED' WHERE status = 'PENDING' AND expires_at <= ?"_s,
             {clock_.nowMs()});
}

// Checks run in a fixed order. Self comes first. Expiry follows so a lapsed request blocks
// nothing. Then existing friendship is checked, then a pending request the other way, which is
// refused so the user accepts it instead. A pending request in the same direction is returned with
// duplicate true, with no new row, no push and no count against the limit. Only then is the
// per-pair limit applied, counting requests of any status created inside the repeat window.
CreatedRequest FriendStore::createRequest(const QString& requesterNo, const QString& addresseeNo,
                                          const QString& channel, const QString& share) {
    if (requesterNo == addresseeNo)
        throw ApiError::biz(friend_error::kSelfTarget, u"you cannot add yourself as a friend"_s);
    expireDue();
    if (relation(requesterNo, addresseeNo).friends())
        throw ApiError::biz(friend_error::kAlreadyFriends, u"you are already friends"_s);
    const QString pendingFrom = u"SELECT request_id, expires_at FROM friend_requests "
                                u"WHERE requester_no = ? AND addressee_no = ? AND status = 'PENDING'"_s;
    if (db_.one(pendingFrom, {addresseeNo, requesterNo}))
        throw ApiError::biz(friend_error::kReversePendingExists,
                            u"they have already sent you a request: accept it and you are friends"_s);
    if (const auto same = db_.one(pendingFrom, {requesterNo, addresseeNo}))
        return {same->value(0).toLongLong(), same->value(1).toLongLong(), true};

    const qint64 now = clock_.nowMs();
    const auto recent = db_.one(u"SELECT COUNT(*) FROM friend_requests "
                                u"WHERE requester_no = ? AND addressee_no = ? AND created_at > ?"_s,
                                {requesterNo, addresseeNo, now - kRepeatWindowMs});
    if (recent->value(0).toInt() >= kMaxRequestsToOnePersonPerWindow)
        throw ApiError::biz(friend_error::kRequestLimitReached,
                            u"you have sent this person several requests recently; try again later"_s);

    // An empty share is stored as NULL. Only the addressee is told of the new request.
    db_.exec(u"INSERT INTO friend_requests (requester_no, addressee_no, channel, share, status, created_at, "
             u"expires_at) VALUES (?, ?, ?, ?, 'PENDING', ?, ?)"_s,
             {requesterNo, addresseeNo, channel, share.isEmpty() ? QVariant() : QVariant(share), now,
              now + kFriendRequestTtlMs});
    const qint64 requestId = db_.lastInsertId();
    pushRequestChange({addresseeNo}, requestId, kPending);
    return {requestId, now + kFriendRequestTtlMs, false};
}

// The query must return, in order: request id, the other user's number, status, channel,
// created_at, expires_at and conversation_id. conversationId appears only when set, which accept
// does.
QJsonArray FriendStore::requestItems(const QString& sql, const QString& userNo) const {
    QJsonArray items;
    for (const Row& r : db_.select(sql, {userNo})) {
        QJsonObject item{{u"requestId"_s, double(r.value(0).toLongLong())},
                         {u"card"_s, card(r.value(1).toString())},
                         {u"status"_s, r.value(2).toString()},
                         {u"channel"_s, r.value(3).toString()},
                         {u"createdAt"_s, isoTime(r.value(4).toLongLong())},
                         {u"expiresAt"_s, isoTime(r.value(5).toLongLong())}};
        if (!r.value(6).toString().isEmpty())
            item.insert(u"conversationId"_s, r.value(6).toString());
        items.append(item);
    }
    return items;
}

// Requests from deactivated users and ones the addressee dismissed are also left out; the newest
// 200 by id are returned.
QJsonArray FriendStore::incoming(const QString& userNo) {
    expireDue();
    // An ignored request leaves the inbox; the sender still sees how it ended.
    return requestItems(
        u"SELECT r.request_id, r.requester_no, r.status, r.channel, r.created_at, r.expires_at, "
        u"r.conversation_id FROM friend_requests r JOIN users u ON u.user_no = r.requester_no "
        u"WHERE r.addressee_no = ? AND r.addressee_dismissed = 0 AND r.status <> 'IGNORED' "
        u"AND u.deactivated = 0 ORDER BY r.request_id DESC LIMIT 200"_s,
        userNo);
}

// The sender sees every status, including IGNORED, except requests they dismissed or that went to
// deactivated users.
QJsonArray FriendStore::sent(const QString& userNo) {
    expireDue();
    return requestItems(
        u"SELECT r.request_id, r.addressee_no, r.status, r.channel, r.created_at, r.expires_at, "
        u"r.conversation_id FROM friend_requests r JOIN users u ON u.user_no = r.addressee_no "
        u"WHERE r.requester_no = ? AND r.requester_dismissed = 0 AND u.deactivated = 0 "
        u"ORDER BY r.request_id DESC LIMIT 200"_s,
        userNo);
}

QJsonObject FriendStore::pendingBadge(const QString& userNo) {
    expireDue();
    // COUNT always yields a row. MAX is null when nothing is pending, and latestPendingId is then
    // left out.
    const auto row = db_.one(u"SELECT COUNT(*), MAX(r.request_id) FROM friend_requests r "
                             u"JOIN users u ON u.user_no = r.requester_no "
                             u"WHERE r.addressee_no = ? AND r.status = 'PENDING' AND u.deactivated = 0"_s,
                             {userNo});
    QJsonObject badge{{u"pending"_s, row->value(0).toInt()}};
    if (!row->value(1).isNull())
        badge.insert(u"latestPendingId"_s, double(row->value(1).toLongLong()));
    return badge;
}

// A request whose requester or addressee is deactivated is treated as missing.
std::optional<FriendStore::RequestRow> FriendStore::requestRow(qint64 requestId) const {
    const auto row =
        db_.one(u"SELECT r.requester_no, r.addressee_no, r.status FROM friend_requests r "
                u"JOIN users a ON a.user_no = r.requester_no JOIN users b ON b.user_no = r.addressee_no "
                u"WHERE r.request_id = ? AND a.deactivated = 0 AND b.deactivated = 0"_s,
                {requestId});
    if (!row)
        return std::nullopt;
    return RequestRow{row->value(0).toString(), row->value(1).toString(), row->value(2).toString()};
}

// Only the addressee may act on a request; for anyone else it looks the same as an unknown id.
FriendStore::RequestRow FriendStore::incomingRequest(const QString& userNo, qint64 requestId) const {
    const auto row = requestRow(requestId);
    if (!row || row->addresseeNo != userNo)
        throw ApiError::biz(friend_error::kRequestNotFound, u"no such friend request"_s);
    return *row;
}

// When the two are already friends through a shared space, that relation is reused rather than
// creating a second island. The request records the space and conversation it resolved to, and
// both sides are notified.
AcceptedRequest FriendStore::accept(const QString& userNo, qint64 requestId) {
    expireDue();
    const RequestRow request = incomingRequest(userNo, requestId);
    if (request.status != kPending)
        throw ApiError::biz(friend_error::kRequestNotPending, u"this request is no longer pending"_s);
    FriendRelation rel = relation(request.requesterNo, userNo);
    if (!rel.friends()) {
        const SpaceCreated island = spaces_.createFriendIsland(request.requesterNo, userNo);
        rel = {island.spaceNo, island.groupConversationId};
    }
    db_.exec(u"UPDATE friend_requests SET status = 'ACCEPTED', responded_at = ?, space_no = ?, "
             u"conversation_id = ? "
             u"WHERE request_id = ?"_s,
             {clock_.nowMs(), rel.spaceNo, rel.conversationId, requestId});
    pushRequestChange({request.requesterNo, userNo}, requestId, u"ACCEPTED"_s);
    return {rel.spaceNo, rel.conversationId};
}

// Only the user who ignored the request gets a push; the requester gets none.
void FriendStore::ignore(const QString& userNo, qint64 requestId) {
    expireDue();
    const RequestRow request = incomingRequest(userNo, requestId);
    if (request.status != kPending)
        throw ApiError::biz(friend_error::kRequestNotPending, u"this request is no longer pending"_s);
    db_.exec(u"UPDATE friend_requests SET status = 'IGNORED', responded_at = ? WHERE request_id = ?"_s,
             {clock_.nowMs(), requestId});
    pushRequestChange({userNo}, requestId, u"IGNORED"_s);
}

// Either party may hide a request from their own list. The requester's side sets only its flag.
// The addressee's side also writes the status, turning PENDING into IGNORED, and COALESCE keeps
// any earlier response time. The push goes only to the dismissing user.
void FriendStore::dismiss(const QString& userNo, qint64 requestId) {
    expireDue();
    const auto request = requestRow(requestId);
    if (!request || (request->requesterNo != userNo && request->addresseeNo != userNo))
        throw ApiError::biz(friend_error::kRequestNotFound, u"no such friend request"_s);
    QString status = request->status;
    if (request->requesterNo == userNo) {
        db_.exec(u"UPDATE friend_requests SET requester_dismissed = 1 WHERE request_id = ?"_s, {requestId});
    } else {
        // A pending request its addressee hides would otherwise block both sides until it expires.
        if (status == kPending)
            status = u"IGNORED"_s;
        db_.exec(u"UPDATE friend_requests SET addressee_dismissed = 1, status = ?, "
                 u"responded_at = COALESCE(responded_at, ?) WHERE request_id = ?"_s,
                 {status, clock_.nowMs(), requestId});
    }
    pushRequestChange({userNo}, requestId, status);
}

// Deferred to afterCommit so a transaction that rolls back sends nothing; recipients and payload
// are captured by value.
void FriendStore::pushRequestChange(const QStringList& userNos, qint64 requestId, const QString& status) {
    const QJsonObject data{{u"requestId"_s, double(requestId)}, {u"status"_s, status}};
    db_.afterCommit(
        [this, userNos, data] { hub_.publishSignal(userNos, u"friend.request.updated"_s, data); });
}

// Makes up to 100 draws, skipping tokens already held by anyone. The upsert then replaces this
// user's single token, so a previous token stops resolving.
QString FriendStore::storeNewShareToken(const QString& userNo) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString token = newShareToken();
        if (db_.one(u"SELECT 1 FROM friend_share_tokens WHERE token = ?"_s, {token}))
            continue;
        db_.exec(
            u"INSERT INTO friend_share_tokens (user_no, token, created_at) VALUES (?, ?, ?) "
            u"ON CONFLICT(user_no) DO UPDATE SET token = excluded.token, created_at = excluded.created_at"_s,
            {userNo, token, clock_.nowMs()});
        return token;
    }
    throw ApiError::internal(u"could not allocate a share token"_s);
}

// Trailing slashes are stripped so a base with or without them gives the same link: base, then
// /f/, then the token.
QJsonObject FriendStore::shareTokenView(const QString& token, const QString& shareBase) const {
    QString base = shareBase;
    while (base.endsWith(u'/'))
        base.chop(1);
    const QString link = base + u"/f/"_s + token;
    return {{u"token"_s, token},
            {u"link"_s, link},
            {u"command"_s, u"Add me as a friend on Kiwa and we'll share an island: %1"_s.arg(link)}};
}

// Reuses the stored token and creates one only for a user who has none.
QJsonObject FriendStore::shareToken(const QString& userNo, const QString& shareBase) {
    const auto row = db_.one(u"SELECT token FROM friend_share_tokens WHERE user_no = ?"_s, {userNo});
    return shareTokenView(row ? row->value(0).toString() : storeNewShareToken(userNo), shareBase);
}

QJsonObject FriendStore::resetShareToken(const QString& userNo, const QString& shareBase) {
    return shareTokenView(storeNewShareToken(userNo), shareBase);
}

// Malformed and unknown tokens both give TOKEN_INVALID. A valid token reports SELF,
// ALREADY_FRIENDS or CARD.
QJsonObject FriendStore::resolveToken(const QString& userNo, const QString& token) const {
    const auto owner = userByShareToken(token);
    if (!owner)
        return outcome(u"TOKEN_INVALID"_s);
    if (*owner == userNo)
        return {{u"resultType"_s, u"SELF"_s}, {u"card"_s, card(userNo)}};
    const FriendRelation rel = relation(userNo, *owner);
    return {{u"resultType"_s, rel.friends() ? u"ALREADY_FRIENDS"_s : u"CARD"_s},
            {u"card"_s, card(*owner)},
            {u"relation"_s, rel.json()}};
}

} // namespace kiwa::service
