#pragma once

// The friend calls. Each takes the application's one HttpClient first (it outlives every call),
// URL-encodes the ids it puts in a path, validates the answer against its record and fails the call on
// a mismatch.

#include "friend_records.h"
#include "records.h"
#include "result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace kiwa::core {

class HttpClient;

// Who a friend request goes to: by share token (with the channel it came through and where it was
// shared from), by Kiwa number, or by phone number.
struct FriendRequestTarget {
    std::optional<QString> token, channel, share;
    std::optional<QString> kiwaNo;
    std::optional<QString> phone;
};

QCoro::Task<Result<FriendSearchOutcome>> callFriendSearch(HttpClient& http, QString input);
QCoro::Task<Result<FriendCreateOutcome>> callFriendRequestCreate(HttpClient& http,
                                                                 FriendRequestTarget target);
QCoro::Task<Result<QList<FriendInboxItem>>> callFriendInbox(HttpClient& http);
QCoro::Task<Result<QList<FriendInboxItem>>> callFriendSentRequests(HttpClient& http);
QCoro::Task<Result<FriendPendingBadge>> callFriendPendingBadge(HttpClient& http);
QCoro::Task<Result<FriendAcceptOutcome>> callFriendAccept(HttpClient& http, qint64 requestId);
QCoro::Task<Result<void>> callFriendIgnore(HttpClient& http, qint64 requestId);
QCoro::Task<Result<void>> callFriendRequestDismiss(HttpClient& http, qint64 requestId);
QCoro::Task<Result<FriendResolveOutcome>> callFriendTokenResolve(HttpClient& http, QString token);
QCoro::Task<Result<ShareTokenView>> callFriendShareToken(HttpClient& http);
QCoro::Task<Result<ShareTokenView>> callFriendShareTokenReset(HttpClient& http);
// Suggestions after `cursor` (the page's nextCursor), `limit` at most.
QCoro::Task<Result<FriendRecommendationPage>>
callFriendRecommendations(HttpClient& http, std::optional<QString> cursor, int limit);
// "INVITING" or "DISMISSED".
QCoro::Task<Result<void>> callFriendRecommendationStatus(HttpClient& http, qint64 id, QString status);
QCoro::Task<Result<FriendRecommendSetting>> callFriendRecommendSettingGet(HttpClient& http);
QCoro::Task<Result<FriendRecommendSetting>> callFriendRecommendSettingUpdate(HttpClient& http, bool enabled);

// Ends the friendship of the island `spaceNo`: `keep` leaves it to the caller as a read-only archive,
// otherwise it goes for both.
QCoro::Task<Result<void>> callFriendDelete(HttpClient& http, QString spaceNo, bool keep);
// The archive of a kept island: pages newest first (before `beforeSeq` when given).
QCoro::Task<Result<ImMessagePage>> callFriendArchiveMessages(HttpClient& http, QString spaceNo,
                                                             std::optional<double> beforeSeq, int limit);
QCoro::Task<Result<ImMessagePage>> callFriendArchiveSearch(HttpClient& http, QString spaceNo, QString keyword,
                                                           std::optional<double> beforeSeq, int limit);
// Oldest first.
QCoro::Task<Result<ImMessageAroundPage>> callFriendArchiveAround(HttpClient& http, QString spaceNo,
                                                                 double aroundSeq, int limit);
QCoro::Task<Result<void>> callFriendArchiveRemove(HttpClient& http, QString spaceNo);

} // namespace kiwa::core
