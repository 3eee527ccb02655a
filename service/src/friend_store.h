#pragma once
// Friends: finding people by Kiwa number, phone or share token, their public cards, friend requests
// from creation to acceptance (which makes the two an island), and each user's share token.
// Request changes are signalled to the people concerned on the realtime hub after the commit.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace kiwa::service {

class Clock;
class Database;
class RealtimeHub;
class SpaceStore;

inline constexpr qint64 kFriendRequestTtlMs = 7LL * 24 * 3600 * 1000;
inline constexpr qint64 kRepeatWindowMs = 24LL * 3600 * 1000;
inline constexpr int kMaxRequestsToOnePersonPerWindow = 3;

// The failure codes of the friend calls.
namespace friend_error {
inline constexpr int kRateLimited = 44001;
inline constexpr int kRequestLimitReached = 44002;
inline constexpr int kAlreadyFriends = 44003;
inline constexpr int kReversePendingExists = 44004;
inline constexpr int kRequestNotPending = 44005;
inline constexpr int kSelfTarget = 44006;
inline constexpr int kTokenInvalid = 44007;
inline constexpr int kRequestNotFound = 44008;
} // namespace friend_error

// Two people are friends while both still live, unarchived, on a shared island.
struct FriendRelation {
    QString spaceNo; // empty: not friends
    QString conversationId;
    bool friends() const { return !spaceNo.isEmpty(); }
    QJsonObject json() const;
};

struct CreatedRequest {
    qint64 requestId = 0;
    qint64 expiresAtMs = 0;
    bool duplicate = false;
    QJsonObject json() const;
};

struct AcceptedRequest {
    QString spaceNo;
    QString conversationId;
};

class FriendStore {
public:
    FriendStore(Database& db, const Clock& clock, SpaceStore& spaces, RealtimeHub& hub)
        : db_(db)
        , clock_(clock)
        , spaces_(spaces)
        , hub_(hub) {}

    // Active users only.
    std::optional<QString> userByKiwaNo(const QString& kiwaNo) const;
    std::optional<QString> userByPhone(const QString& mobileDigits) const;
    std::optional<QString> userByShareToken(const QString& token) const;

    // {userNo, kiwaNo, nickname, avatar}: what anyone may see of a person.
    QJsonObject card(const QString& userNo) const;
    FriendRelation relation(const QString& userA, const QString& userB) const;
    // The outcome of a search for `input` typed by `userNo`.
    QJsonObject search(const QString& userNo, const QString& input) const;

    CreatedRequest createRequest(const QString& requesterNo, const QString& addresseeNo,
                                 const QString& channel, const QString& share);
    QJsonArray incoming(const QString& userNo);
    QJsonArray sent(const QString& userNo);
    QJsonObject pendingBadge(const QString& userNo);
    AcceptedRequest accept(const QString& userNo, qint64 requestId);
    void ignore(const QString& userNo, qint64 requestId);
    void dismiss(const QString& userNo, qint64 requestId);

    QJsonObject shareToken(const QString& userNo, const QString& shareBase);
    QJsonObject resetShareToken(const QString& userNo, const QString& shareBase);
    QJsonObject resolveToken(const QString& userNo, const QString& token) const;

private:
    struct RequestRow {
        QString requesterNo;
        QString addresseeNo;
        QString status;
    };
    void expireDue();
    std::optional<RequestRow> requestRow(qint64 requestId) const;
    // The request addressed to `userNo`; throws "not found" for any other.
    RequestRow incomingRequest(const QString& userNo, qint64 requestId) const;
    QJsonArray requestItems(const QString& sql, const QString& userNo) const;
    QString storeNewShareToken(const QString& userNo);
    QJsonObject shareTokenView(const QString& token, const QString& shareBase) const;
    void pushRequestChange(const QStringList& userNos, qint64 requestId, const QString& status);

    Database& db_;
    const Clock& clock_;
    SpaceStore& spaces_;
    RealtimeHub& hub_;
};

} // namespace kiwa::service
