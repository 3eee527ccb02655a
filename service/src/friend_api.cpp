// Friends: search, requests and their inbox, share tokens, suggestions and their switch.

#include "common.h"
#include "database.h"
#include "friend_rules.h"
#include "friend_store.h"
#include "friend_suggestions.h"
#include "router.h"
#include "service_app.h"

#include <memory>

namespace kiwa::service {

namespace {

// Refuses the call with 44001 when the user has used up this minute's budget.
void spendFriendBudget(RateLimiter& limiter, const Services& s, const QString& userNo) {
    // take returns the whole seconds to wait only when the call is refused. That wait goes into
    // the error's data as retryAfterSeconds.
    if (const auto retryAfter = limiter.take(userNo, s.clock.nowMs())) {
        ApiError error = ApiError::biz(friend_error::kRateLimited, u"too many attempts; try again shortly"_s);
        error.data = QJsonObject{{u"retryAfterSeconds"_s, *retryAfter}};
        throw error;
    }
}

// Always reads the first path parameter; name is used only in the error text. Non-integer text, 0
// and negative ids are all refused with 400.
qint64 friendPathId(const RequestContext& ctx, const QString& name) {
    bool ok = false;
    const qint64 id = ctx.param(0).toLongLong(&ok);
    if (!ok || id <= 0)
        throw ApiError::badRequest(u"%1 must be a positive integer"_s.arg(name));
    return id;
}

struct FriendTarget {
    QString userNo;
    QString channel;
    QString share;
};

// Who a new request is for: exactly one of token (with its channel and attribution), kiwaNo or phone.
FriendTarget friendTargetOf(const Services& s, const QJsonObject& body) {
    // Each field is read with its own length cap before the exactly-one rule is applied. Sending
    // token and phone together adds up to 2 and is refused.
    const auto token = optString(body, u"token"_s, 256);
    const auto kiwaNo = optString(body, u"kiwaNo"_s, 64);
    const auto phone = optString(body, u"phone"_s, 64);
    if (int(token.has_value()) + int(kiwaNo.has_value()) + int(phone.has_value()) != 1)
        throw ApiError::badRequest(u"send exactly one of token, kiwaNo or phone"_s);
    if (token) {
        // A token needs a channel of QR, LINK or COMMAND. share is optional, and an empty share is
        // treated as no share.
        const QString channel = reqString(body, u"channel"_s, 16);
        if (!QStringList{u"QR"_s, u"LINK"_s, u"COMMAND"_s}.contains(channel))
            throw ApiError::badRequest(u"channel of a token must be QR, LINK or COMMAND"_s);
        const QString share = optString(body, u"share"_s, 64).value_or(QString());
        if (!share.isEmpty() && !isShareAttribution(share))
            throw ApiError::badRequest(u"share must be 1 to 64 letters, digits, '.', '_' or '-'"_s);
        // The token is trimmed before lookup. Malformed tokens, unknown tokens and tokens of
        // deactivated owners all give the same invalid-invite error.
        const auto owner = s.friends->userByShareToken(token->trimmed());
        if (!owner)
            throw ApiError::biz(friend_error::kTokenInvalid, u"this invite is no longer valid"_s);
        return {*owner, channel, share};
    }
    // Both fields go through one classifier, and the reported kind must match the field used. A
    // five-digit kiwaNo classifies as a hint and is refused, while phone '+86 138 0013 8000'
    // classifies as a phone.
    const FriendInput in = classifyFriendInput(kiwaNo ? *kiwaNo : *phone);
    if (kiwaNo) {
        if (in.kind != FriendInput::Kind::KiwaNo)
            throw ApiError::badRequest(u"kiwaNo must be six digits"_s);
        const auto user = s.friends->userByKiwaNo(in.value);
        if (!user)
            throw ApiError::biz(404, u"no user has this Kiwa ID"_s);
        return {*user, u"KIWA_NO"_s, {}};
    }
    if (in.kind != FriendInput::Kind::Phone)
        throw ApiError::badRequest(u"phone must be a mobile number of 11 digits, optionally after +86"_s);
    const auto user = s.friends->userByPhone(in.value);
    if (!user)
        throw ApiError::biz(404, u"no user has this phone number"_s);
    return {*user, u"PHONE"_s, {}};
}

void registerFriendRequestRoutes(Services& s) {
    Router& r = *s.router;
    // One limiter per registration, held by shared_ptr inside the handler so its per-user history
    // lasts as long as the route. The window is one minute.
    auto creations = std::make_shared<RateLimiter>(s.config.friendRequestsPerMinute, 60 * 1000);
    r.add("POST", u"/api/friend/requests"_s, Access::User,
          [&s, creations](RequestContext& ctx) -> QJsonValue {
              // The budget is spent before the body is read, so calls later refused for bad input
              // still use it up.
              spendFriendBudget(*creations, s, ctx.userNo);
              const QJsonObject body = ctx.body();
              // Resolving the target and creating the request share one transaction.
              return s.inTransaction([&] {
                  const FriendTarget target = friendTargetOf(s, body);
                  return s.friends->createRequest(ctx.userNo, target.userNo, target.channel, target.share)
                      .json();
              });
          });
    r.add("GET", u"/api/friend/requests"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        return s.inTransaction([&] { return s.friends->incoming(ctx.userNo); });
    });
    r.add("GET", u"/api/friend/requests/sent"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        return s.inTransaction([&] { return s.friends->sent(ctx.userNo); });
    });
    r.add("GET", u"/api/friend/requests/count"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        return s.inTransaction([&] { return s.friends->pendingBadge(ctx.userNo); });
    });
    r.add("POST", u"/api/friend/requests/{requestId}/accept"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue {
              const qint64 id = friendPathId(ctx, u"requestId"_s);
              return s.inTransaction([&] {
                  const AcceptedRequest accepted = s.friends->accept(ctx.userNo, id);
                  return QJsonObject{{u"spaceNo"_s, accepted.spaceNo},
                                     {u"conversationId"_s, accepted.conversationId}};
              });
          });
    r.add("POST", u"/api/friend/requests/{requestId}/ignore"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue {
              const qint64 id = friendPathId(ctx, u"requestId"_s);
              // Ignore and dismiss answer null on success; any refusal comes from FriendStore as
              // an error.
              s.inTransaction([&] { s.friends->ignore(ctx.userNo, id); });
              return QJsonValue::Null;
          });
    r.add("POST", u"/api/friend/requests/{requestId}/dismiss"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue {
              const qint64 id = friendPathId(ctx, u"requestId"_s);
              s.inTransaction([&] { s.friends->dismiss(ctx.userNo, id); });
              return QJsonValue::Null;
          });
}

void registerFindingRoutes(Services& s) {
    Router& r = *s.router;
    auto searches = std::make_shared<RateLimiter>(s.config.friendSearchesPerMinute, 60 * 1000);
    // Searches have a budget of their own; token resolution below has none.
    r.add("POST", u"/api/friend/search"_s, Access::User, [&s, searches](RequestContext& ctx) -> QJsonValue {
        spendFriendBudget(*searches, s, ctx.userNo);
        return s.friends->search(ctx.userNo, reqString(ctx.body(), u"input"_s, 256));
    });
    r.add("POST", u"/api/friend/token/resolve"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        return s.friends->resolveToken(ctx.userNo, reqString(ctx.body(), u"token"_s, 256).trimmed());
    });
    r.add("GET", u"/api/friend/share-token"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        // Runs in a transaction because a user without a token gets one stored on the first call.
        return s.inTransaction([&] { return s.friends->shareToken(ctx.userNo, s.config.shareBase); });
    });
    r.add("POST", u"/api/friend/share-token/reset"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        return s.inTransaction([&] { return s.friends->resetShareToken(ctx.userNo, s.config.shareBase); });
    });
}

void registerSuggestionRoutes(Services& s) {
    Router& r = *s.router;
    r.add("GET", u"/api/friend/recommendations"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        // cursor may run from 0 to 2^53, the range of integers a JSON number holds exactly. limit
        // must be 1 to 100 and defaults to 20 when absent.
        const auto cursor = queryInt(ctx.req.queryValue(u"cursor"_s), u"cursor"_s, 0, qint64(1) << 53);
        const auto limit = queryInt(ctx.req.queryValue(u"limit"_s), u"limit"_s, 1, 100);
        return s.suggestions->page(ctx.userNo, cursor, int(limit.value_or(20)));
    });
    r.add("PATCH", u"/api/friend/recommendations/{id}/status"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue {
              const qint64 id = friendPathId(ctx, u"id"_s);
              const QString status = reqString(ctx.body(), u"status"_s, 16);
              // Only these two statuses may be set from the client.
              if (status != u"INVITING"_s && status != u"DISMISSED"_s)
                  throw ApiError::badRequest(u"status must be INVITING or DISMISSED"_s);
              s.inTransaction([&] { s.suggestions->setStatus(ctx.userNo, id, status); });
              return QJsonValue::Null;
          });
    r.add("GET", u"/api/me/friend-recommend-setting"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue {
              return QJsonObject{{u"enabled"_s, s.suggestions->enabled(ctx.userNo)}};
          });
    r.add("PUT", u"/api/me/friend-recommend-setting"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue {
              // A missing field and a non-boolean value are both refused; the stored value is
              // echoed back.
              const auto enabled = optBool(ctx.body(), u"enabled"_s);
              if (!enabled)
                  throw ApiError::badRequest(u"field 'enabled' is required and must be a boolean"_s);
              s.inTransaction([&] { s.suggestions->setEnabled(ctx.userNo, *enabled); });
              return QJsonObject{{u"enabled"_s, *enabled}};
          });
}

} // namespace

// Each group that rate-limits creates its own limiter when registered here.
void registerFriendApi(Services& s) {
    registerFindingRoutes(s);
    registerFriendRequestRoutes(s);
    registerSuggestionRoutes(s);
}

} // namespace kiwa::service
