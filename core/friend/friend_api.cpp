/*
 * Builds the HTTP requests of the friend calls and turns each answer into its record. Ids put in a
 * path go through api::seg, bodies are made with api::withBody, and optional query values are set
 * only when the caller gives them. Answers that carry a record go through api::validate against
 * that record's schema. Calls whose answer carries nothing useful use api::ignoreData and keep
 * only success or failure. targetBody picks one way of addressing a friend request, and
 * callFriendRequestCreate fails locally, before any request goes out, when no way is given.
 */
#include "friend_api.h"

#include "http_client.h"
#include "im/api_support.h"

#include <QJsonObject>

namespace kiwa::core {

namespace {

// Shared by the received and sent lists, which both answer with the same element shape checked by
// friendInboxItemSchema.
const ListSchema<FriendInboxItem> friendInboxSchema{friendInboxItemSchema};

// Builds the path of an action on one request: id 42 with "accept" gives
// /api/friend/requests/42/accept, with the number passed through api::seg first.
QString requestPath(qint64 requestId, const char* action) {
    return QStringLiteral("/api/friend/requests/") + api::seg(QString::number(requestId)) + QLatin1Char('/') +
           QLatin1String(action);
}

// Picks one way of addressing, by priority: token first, then kiwaNo, then phone. Fields of a
// lower way are dropped when a higher one is set. An empty object means the target named nobody.
QJsonObject targetBody(const FriendRequestTarget& target) {
    QJsonObject body;
    if (target.token) {
        body.insert(QStringLiteral("token"), *target.token);
        // A token sent without a channel goes out with the LINK channel; share is only ever sent
        // together with a token.
        body.insert(QStringLiteral("channel"), target.channel.value_or(QString(FRIEND_CHANNEL_LINK)));
        if (target.share)
            body.insert(QStringLiteral("share"), *target.share);
    } else if (target.kiwaNo) {
        body.insert(QStringLiteral("kiwaNo"), *target.kiwaNo);
    } else if (target.phone) {
        body.insert(QStringLiteral("phone"), *target.phone);
    }
    return body;
}

} // namespace

// The raw input goes to the server unchanged; which kind of search it became is read from the
// answer's resultType.
QCoro::Task<Result<FriendSearchOutcome>> callFriendSearch(HttpClient& http, QString input) {
    const RequestOptions request = api::withBody(QJsonObject{{QStringLiteral("input"), input}});
    co_return api::validate(friendSearchOutcomeSchema,
                            co_await http.post(QStringLiteral("/api/friend/search"), request));
}

QCoro::Task<Result<FriendCreateOutcome>> callFriendRequestCreate(HttpClient& http,
                                                                 FriendRequestTarget target) {
    // Checked here so an empty target fails as a validation error on the "target" field without a
    // network round trip.
    const QJsonObject body = targetBody(target);
    if (body.isEmpty())
        co_return Error::validation(QStringLiteral("A token, a Kiwa ID or a phone number is required"),
                                    QStringLiteral("target"));
    const RequestOptions request = api::withBody(body);
    co_return api::validate(friendCreateOutcomeSchema,
                            co_await http.post(QStringLiteral("/api/friend/requests"), request));
}

QCoro::Task<Result<QList<FriendInboxItem>>> callFriendInbox(HttpClient& http) {
    co_return api::validate(friendInboxSchema, co_await http.get(QStringLiteral("/api/friend/requests")));
}

// Same element shape as the inbox, so it reuses friendInboxSchema.
QCoro::Task<Result<QList<FriendInboxItem>>> callFriendSentRequests(HttpClient& http) {
    co_return api::validate(friendInboxSchema,
                            co_await http.get(QStringLiteral("/api/friend/requests/sent")));
}

QCoro::Task<Result<FriendPendingBadge>> callFriendPendingBadge(HttpClient& http) {
    co_return api::validate(friendPendingBadgeSchema,
                            co_await http.get(QStringLiteral("/api/friend/requests/count")));
}

// Accepting answers with the island's spaceNo and conversationId; ignore and dismiss below keep
// only success or failure.
QCoro::Task<Result<FriendAcceptOutcome>> callFriendAccept(HttpClient& http, qint64 requestId) {
    co_return api::validate(friendAcceptOutcomeSchema, co_await http.post(requestPath(requestId, "accept")));
}

QCoro::Task<Result<void>> callFriendIgnore(HttpClient& http, qint64 requestId) {
    co_return api::ignoreData(co_await http.post(requestPath(requestId, "ignore")));
}

// Differs from callFriendIgnore only in the action word at the end of the path.
QCoro::Task<Result<void>> callFriendRequestDismiss(HttpClient& http, qint64 requestId) {
    co_return api::ignoreData(co_await http.post(requestPath(requestId, "dismiss")));
}

// Resolves a share token into a card or one of the outcomes listed in friendResolveOutcomeSchema.
QCoro::Task<Result<FriendResolveOutcome>> callFriendTokenResolve(HttpClient& http, QString token) {
    const RequestOptions request = api::withBody(QJsonObject{{QStringLiteral("token"), token}});
    co_return api::validate(friendResolveOutcomeSchema,
                            co_await http.post(QStringLiteral("/api/friend/token/resolve"), request));
}

QCoro::Task<Result<ShareTokenView>> callFriendShareToken(HttpClient& http) {
    co_return api::validate(shareTokenViewSchema,
                            co_await http.get(QStringLiteral("/api/friend/share-token")));
}

// A POST on the reset path; it answers with the same ShareTokenView record as the plain GET.
QCoro::Task<Result<ShareTokenView>> callFriendShareTokenReset(HttpClient& http) {
    co_return api::validate(shareTokenViewSchema,
                            co_await http.post(QStringLiteral("/api/friend/share-token/reset")));
}

QCoro::Task<Result<FriendRecommendationPage>>
callFriendRecommendations(HttpClient& http, std::optional<QString> cursor, int limit) {
    // The first page is asked for without a cursor; limit is sent on every page.
    RequestOptions request;
    if (cursor)
        request.query.set(QStringLiteral("cursor"), *cursor);
    request.query.set(QStringLiteral("limit"), limit);
    co_return api::validate(friendRecommendationPageSchema,
                            co_await http.get(QStringLiteral("/api/friend/recommendations"), request));
}

// A PATCH whose answer data is discarded; the status word is sent as given, with no check here.
QCoro::Task<Result<void>> callFriendRecommendationStatus(HttpClient& http, qint64 id, QString status) {
    const RequestOptions request = api::withBody(QJsonObject{{QStringLiteral("status"), status}});
    co_return api::ignoreData(co_await http.patch(QStringLiteral("/api/friend/recommendations/") +
                                                      api::seg(QString::number(id)) +
                                                      QStringLiteral("/status"),
                                                  request));
}

QCoro::Task<Result<FriendRecommendSetting>> callFriendRecommendSettingGet(HttpClient& http) {
    co_return api::validate(friendRecommendSettingSchema,
                            co_await http.get(QStringLiteral("/api/me/friend-recommend-setting")));
}

// A PUT of the new flag; it answers with the setting as stored, validated like the GET.
QCoro::Task<Result<FriendRecommendSetting>> callFriendRecommendSettingUpdate(HttpClient& http, bool enabled) {
    const RequestOptions request = api::withBody(QJsonObject{{QStringLiteral("enabled"), enabled}});
    co_return api::validate(friendRecommendSettingSchema,
                            co_await http.put(QStringLiteral("/api/me/friend-recommend-setting"), request));
}

namespace {
// `rest` must begin with '/', since it is appended right after the segment: "/messages" gives
// /api/friend/archive/<segment>/messages.
QString archivePath(const QString& spaceNo, const char* rest) {
    return QStringLiteral("/api/friend/archive/") + api::seg(spaceNo) + QLatin1String(rest);
}
} // namespace

// Unlike the archive calls, this path sits directly under /api/friend/, and `keep` travels in the
// body.
QCoro::Task<Result<void>> callFriendDelete(HttpClient& http, QString spaceNo, bool keep) {
    const RequestOptions request = api::withBody(QJsonObject{{QStringLiteral("keep"), keep}});
    co_return api::ignoreData(co_await http.post(
        QStringLiteral("/api/friend/") + api::seg(spaceNo) + QStringLiteral("/delete"), request));
}

QCoro::Task<Result<ImMessagePage>> callFriendArchiveMessages(HttpClient& http, QString spaceNo,
                                                             std::optional<double> beforeSeq, int limit) {
    // The newest page omits beforeSeq; later pages pass the seq to page back from.
    RequestOptions request;
    if (beforeSeq)
        request.query.set(QStringLiteral("beforeSeq"), *beforeSeq);
    request.query.set(QStringLiteral("limit"), limit);
    co_return api::validate(imMessagePageSchema,
                            co_await http.get(archivePath(spaceNo, "/messages"), request));
}

QCoro::Task<Result<ImMessagePage>> callFriendArchiveSearch(HttpClient& http, QString spaceNo, QString keyword,
                                                           std::optional<double> beforeSeq, int limit) {
    RequestOptions request;
    // The keyword is always sent, even when empty; beforeSeq and limit page the matches as in
    // callFriendArchiveMessages.
    request.query.set(QStringLiteral("keyword"), keyword);
    if (beforeSeq)
        request.query.set(QStringLiteral("beforeSeq"), *beforeSeq);
    request.query.set(QStringLiteral("limit"), limit);
    co_return api::validate(imMessagePageSchema,
                            co_await http.get(archivePath(spaceNo, "/messages/search"), request));
}

// aroundSeq is required here, and the answer uses the around-page record rather than a plain page.
QCoro::Task<Result<ImMessageAroundPage>> callFriendArchiveAround(HttpClient& http, QString spaceNo,
                                                                 double aroundSeq, int limit) {
    RequestOptions request;
    request.query.set(QStringLiteral("aroundSeq"), aroundSeq);
    request.query.set(QStringLiteral("limit"), limit);
    co_return api::validate(imMessageAroundPageSchema,
                            co_await http.get(archivePath(spaceNo, "/messages/around"), request));
}

// A POST with no body whose answer data is discarded.
QCoro::Task<Result<void>> callFriendArchiveRemove(HttpClient& http, QString spaceNo) {
    co_return api::ignoreData(co_await http.post(archivePath(spaceNo, "/remove")));
}

} // namespace kiwa::core
