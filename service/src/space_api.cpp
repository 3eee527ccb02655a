// Spaces: the list, pairing by invite code, leaving, the private agent chat, per-space profile
// and agent settings, gameplay events and the personality insight.

#include "common.h"
#include "database.h"
#include "im_store.h"
#include "router.h"
#include "service_app.h"
#include "space_store.h"
#include "user_store.h"

namespace kiwa::service {

namespace {
// Validates an optional name field. An absent field stays empty; otherwise the trimmed text must
// weigh at most 32 and contain no blocked word, and a failure throws a 400 business error.
QString nickOrEmpty(const Services& s, const std::optional<QString>& raw) {
    if (!raw) return {};
    const QString n = raw->trimmed();
    if (nicknameWeight(n) > 32) throw ApiError::biz(400, u"nickname is longer than 32 letters (16 Chinese characters)"_s);
    if (s.isBlocked(n)) throw ApiError::biz(400, u"that name won't work, try another"_s);
    return n;
}
}  // namespace

// Every handler captures Services by reference, so Services must outlive the router, which it
// owns. Writes run inside inTransaction; the list and the preview are read without one.
void registerSpaceApi(Services& s) {
    Router& r = *s.router;
    r.add("GET", u"/api/spaces"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QString scope = ctx.req.queryValue(u"avatarScope"_s);
        // avatarScope is checked only against its allowed values: empty, global or space. Anything
        // else is a 400.
        if (!scope.isEmpty() && scope != u"global"_s && scope != u"space"_s)
            throw ApiError::badRequest(u"avatarScope must be global or space"_s);
        // Only the exact string true includes archived islands; True or 1 do not.
        const bool includeArchived = ctx.req.queryValue(u"includeArchived"_s) == u"true"_s;
        return s.spaces->cards(ctx.userNo, includeArchived);
    });
    r.add("POST", u"/api/pairings"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QJsonObject body = ctx.body();
        SpaceSetup setup;
        setup.creatorUserNo = ctx.userNo;
        // Both names pass through nickOrEmpty before the transaction starts, so a bad name fails
        // without touching the database.
        setup.selfNickname = nickOrEmpty(s, optString(body, u"selfNickname"_s, 256));
        const QString partner = nickOrEmpty(s, optString(body, u"partnerNickname"_s, 256));
        setup.partnerNicknames = {partner};
        setup.selfAvatar = optString(body, u"avatarId"_s, 8192).value_or(QString());
        // A title is set only when both names are non-empty: a selfNickname of A and a partner of
        // B give "A & B".
        if (!setup.selfNickname.isEmpty() && !partner.isEmpty()) setup.title = setup.selfNickname + u" & "_s + partner;
        return s.inTransaction([&] {
            const SpaceCreated c = s.spaces->create(setup);
            // The reply always reports PENDING with a null establishedAt.
            return QJsonObject{{u"spaceNo"_s, c.spaceNo},
                               {u"inviteCode"_s, c.inviteCode},
                               {u"status"_s, u"PENDING"_s},
                               {u"conversationId"_s, c.groupConversationId},
                               {u"establishedAt"_s, QJsonValue::Null}};
        });
    });
    r.add("GET", u"/api/pairings/preview/{inviteCode}"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        return s.spaces->pairPreview(ctx.param(0));
    });
    r.add("POST", u"/api/pairings/join"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QJsonObject body = ctx.body();
        const QString code = reqString(body, u"inviteCode"_s, 64);
        const QString nickname = nickOrEmpty(s, optString(body, u"nickname"_s, 256));
        return s.inTransaction([&] {
            const SpaceJoined j = s.spaces->join(ctx.userNo, code, nickname);
            return QJsonObject{
                {u"spaceNo"_s, j.spaceNo},
                {u"conversationId"_s, j.conversationId},
                {u"avatarId"_s, j.avatarId.isEmpty() ? QJsonValue() : QJsonValue(s.im->served(j.avatarId))},
                {u"displayName"_s, j.displayName}};
        });
    });
    r.add("POST", u"/api/spaces/{spaceNo}/leave"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        // The leave runs in its own transaction, and the route answers null once it commits.
        s.inTransaction([&] { s.spaces->leave(ctx.param(0), ctx.userNo); });
        return QJsonValue::Null;
    });
    r.add("POST", u"/api/spaces/{spaceNo}/direct-ai"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        return s.inTransaction([&] {
            return QJsonObject{{u"conversationId"_s, s.spaces->ensureDirectAi(ctx.param(0), ctx.userNo)}};
        });
    });
    r.add("PUT", u"/api/spaces/{spaceNo}/me"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QJsonObject body = ctx.body();
        auto nickname = optString(body, u"nickname"_s, 256);
        if (nickname) {
            nickname = nickOrEmpty(s, nickname);
            // A nickname that is present but blank after trimming is rejected. An absent one
            // reaches updateMe as nullopt.
            if (nickname->isEmpty()) throw ApiError::biz(400, u"nickname must not be blank"_s);
        }
        const auto avatar = optString(body, u"avatar"_s, 8192);
        s.inTransaction([&] { s.spaces->updateMe(ctx.param(0), ctx.userNo, nickname, avatar); });
        return QJsonValue::Null;
    });
    r.add("PUT", u"/api/spaces/{spaceNo}/agent"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QJsonObject body = ctx.body();
        auto name = optString(body, u"name"_s, 256);
        if (name) {
            name = nickOrEmpty(s, name);
            // The agent name follows the same rule: absent is passed as nullopt, and blank is a
            // 400.
            if (name->isEmpty()) throw ApiError::biz(400, u"name must not be blank"_s);
        }
        const auto avatar = optString(body, u"avatar"_s, 8192);
        s.inTransaction([&] { s.spaces->updateAgent(ctx.param(0), ctx.userNo, name, avatar); });
        return QJsonValue::Null;
    });
    r.add("PUT", u"/api/spaces/{spaceNo}/agent/reply-mode"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QString mode = reqString(ctx.body(), u"replyMode"_s, 32);
        s.inTransaction([&] { s.spaces->setReplyMode(ctx.param(0), ctx.userNo, mode); });
        return QJsonValue::Null;
    });
    r.add("POST", u"/api/spaces/{spaceNo}/gameplay-events"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QJsonObject body = ctx.body();
        // Membership is checked first, so a non-member gets that error before any field is
        // validated.
        s.spaces->requireMember(ctx.param(0), ctx.userNo);
        // These calls only check presence and length, and their values are discarded. The whole
        // body is passed on unchanged.
        reqString(body, u"gameplayType"_s, 64);
        reqString(body, u"action"_s, 64);
        optString(body, u"conversationId"_s, 128);
        optString(body, u"clientEventId"_s, 128);
        s.inTransaction([&] { reportGameplayToChat(s, ctx.param(0), ctx.userNo, body); });
        return QJsonValue::Null;
    });
}

}  // namespace kiwa::service
