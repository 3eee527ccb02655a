// Test hooks under "/__test/": post as another member or the agent, archive an island for a member,
// make the next calls to a path fail, hold the agent's replies, drop WebSockets, read the last one-time
// code, move the clock, emit a signal event, read and clear the log of the requests clients made.

#include "agent.h"
#include "common.h"
#include "database.h"
#include "friend_suggestions.h"
#include "im_store.h"
#include "router.h"
#include "service_app.h"
#include "space_store.h"

namespace kiwa::service {

namespace {
// Every hook below is registered as Access::Public, so this check is the only thing keeping
// requests from other hosts out; each handler calls it before doing anything else.
void requireLoopback(const RequestContext& ctx) {
    if (!ctx.req.peerIsLoopback) throw ApiError::forbidden(u"test hooks answer loopback peers only"_s);
}
}  // namespace

void registerTestHooks(Services& s) {
    Router& r = *s.router;

    r.add("POST", u"/__test/post-message"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        requireLoopback(ctx);
        const QJsonObject body = ctx.body();
        const QString conversationId = reqString(body, u"conversationId"_s, 128);
        // 'as' is tried as "agent", then as a user number in this conversation, then as a
        // participant id.
        const QString as = reqString(body, u"as"_s, 128);  // "agent", a user number or a participant id
        NewMessage m;
        m.conversationId = conversationId;
        m.clientMessageId = optString(body, u"clientMessageId"_s, 128).value_or(QString());
        m.messageType = optString(body, u"messageType"_s, 32).value_or(u"TEXT"_s);
        m.quotedMessageId = optString(body, u"quotedMessageId"_s, 128).value_or(QString());
        // A payload object, when given, is used whole; otherwise a text of up to 5000 characters
        // is required and wrapped as {text}.
        if (body.value(u"payload"_s).isObject())
            m.payload = body.value(u"payload"_s).toObject();
        else
            m.payload = {{u"text"_s, reqString(body, u"text"_s, 5000)}};
        // receivedAtMs is optional and must not be negative.
        if (auto t = optInt(body, u"receivedAtMs"_s, 0, std::numeric_limits<qint64>::max())) m.receivedAtMs = *t;
        return s.inTransaction([&] {
            std::optional<Participant> sender;
            if (as == u"agent"_s) sender = s.im->agentOf(conversationId);
            else if (auto p = s.im->participantOfUser(conversationId, as)) sender = p;
            else if (auto q = s.im->participant(as); q && q->conversationId == conversationId) sender = q;
            if (!sender) throw ApiError::badRequest(u"'as' names no participant of this conversation"_s);
            m.senderParticipantId = sender->id;
            return s.im->post(m).message;
        });
    });

    r.add("POST", u"/__test/archive-space"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        requireLoopback(ctx);
        const QJsonObject body = ctx.body();
        const QString spaceNo = reqString(body, u"spaceNo"_s, 64);
        const QString userNo = reqString(body, u"userNo"_s, 64);
        // archive still calls requireMember, so a user who is not a current member gets 404 here
        // too.
        s.inTransaction([&] { s.spaces->archive(spaceNo, userNo); });
        return QJsonValue::Null;
    });

    r.add("POST", u"/__test/friend-suggestion"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        requireLoopback(ctx);
        const QJsonObject body = ctx.body();
        NewSuggestion suggestion;
        suggestion.userNo = reqString(body, u"userNo"_s, 64);
        suggestion.personName = reqString(body, u"personName"_s, 64);
        // mentionCount defaults to 1 and must lie between 1 and 100000.
        suggestion.mentionCount = int(optInt(body, u"mentionCount"_s, 1, 100000).value_or(1));
        suggestion.message = optString(body, u"message"_s, 256).value_or(u"Mentioned in your chats"_s);
        // sources is optional; every element must be a string, or the request fails with 400.
        const QJsonArray sources =
            body.contains(u"sources"_s) ? reqArray(body, u"sources"_s, 20) : QJsonArray();
        for (const QJsonValue& name : sources) {
            if (!name.isString())
                throw ApiError::badRequest(u"sources must be a list of names"_s);
            suggestion.sourceConversationNames.append(name.toString());
        }
        // The first ten characters of the ISO time are its calendar date, taken from the service
        // clock, so /__test/clock moves it too.
        suggestion.lastMinedDate = isoTime(s.clock.nowMs()).left(10);
        return s.inTransaction([&] {
            // The new id is sent as a double, the number type JSON values hold.
            return QJsonObject{{u"id"_s, double(s.suggestions->add(suggestion))}};
        });
    });

    r.add("POST", u"/__test/fail"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        requireLoopback(ctx);
        const QJsonObject body = ctx.body();
        InjectedFailure f;
        const QString path = reqString(body, u"path"_s, 1024);
        // count defaults to 1 and can be up to 10000; httpStatus, code and delayMs default to 0
        // when absent.
        f.remaining = int(optInt(body, u"count"_s, 1, 10000).value_or(1));
        f.httpStatus = int(optInt(body, u"httpStatus"_s, 100, 599).value_or(0));
        f.code = int(optInt(body, u"code"_s, -1000000, 1000000).value_or(0));
        f.message = optString(body, u"message"_s, 1024).value_or(QString());
        f.malformed = optBool(body, u"malformed"_s).value_or(false);
        // delayMs is capped at 120000, that is, two minutes.
        f.delayMs = int(optInt(body, u"delayMs"_s, 0, 120000).value_or(0));
        s.router->injectFailure(path, f);
        return QJsonValue::Null;
    });
    r.add("POST", u"/__test/clear-failures"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        requireLoopback(ctx);
        s.router->clearFailures();
        return QJsonValue::Null;
    });

    r.add("POST", u"/__test/drop-ws"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        requireLoopback(ctx);
        // userNo is optional; when it is absent an empty string is passed on.
        const QString userNo = optString(ctx.body(), u"userNo"_s, 64).value_or(QString());
        return QJsonObject{{u"dropped"_s, s.hub->dropConnections(userNo)}};
    });

    r.add("POST", u"/__test/agent-gate"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        requireLoopback(ctx);
        const QJsonValue open = ctx.body().value(u"open"_s);
        // Only a JSON boolean is accepted; the string "true" is rejected with 400.
        if (!open.isBool()) throw ApiError::badRequest(u"'open' must be true or false"_s);
        s.agent->setGateOpen(open.toBool());
        return QJsonValue::Null;
    });

    r.add("GET", u"/__test/last-otp"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        requireLoopback(ctx);
        // With no query, the key of the most recent code is used.
        QString key = s.lastOtpKey;
        const QString phone = ctx.req.queryValue(u"phoneNumber"_s).trimmed();
        // The email is normalized the same way as when the code was stored, so case or spacing
        // differences still find it.
        const QString email = normalizeEmail(ctx.req.queryValue(u"email"_s));
        // A phone number wins over an email; the area code loses a leading '+' and defaults to 86,
        // so areaCode "+44" with phoneNumber "7700" gives key "phone:+44:7700".
        if (!phone.isEmpty()) {
            QString area = ctx.req.queryValue(u"areaCode"_s).trimmed();
            if (area.startsWith(u'+')) area.remove(0, 1);
            key = u"phone:+%1:%2"_s.arg(area.isEmpty() ? u"86"_s : area, phone);
        } else if (!email.isEmpty()) {
            key = u"email:"_s + email;
        }
        if (!s.lastOtpByKey.contains(key)) throw ApiError::notFound(u"no code was sent there"_s);
        return QJsonObject{{u"code"_s, s.lastOtpByKey.value(key)}};
    });

    r.add("POST", u"/__test/clock"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        requireLoopback(ctx);
        // The clock only moves forward, by at most 366 days (31,622,400,000 ms) per call.
        const qint64 advance = reqInt(ctx.body(), u"advanceMs"_s, 0, 366LL * 24 * 3600 * 1000);
        s.clock.advance(advance);
        return QJsonObject{{u"nowMs"_s, s.clock.nowMs()}, {u"offsetMs"_s, s.clock.offsetMs()}};
    });

    r.add("POST", u"/__test/signal"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        requireLoopback(ctx);
        const QJsonObject body = ctx.body();
        const QString userNo = reqString(body, u"userNo"_s, 64);
        const QString event = reqString(body, u"event"_s, 64);
        // Only these three event names are allowed; data is passed on as sent, and may be absent.
        if (!QStringList{u"reminder.updated"_s, u"friend.request.updated"_s, u"desktop.presence.updated"_s}.contains(event))
            throw ApiError::badRequest(u"event must be one of the three signal events"_s);
        s.hub->publishSignal({userNo}, event, body.value(u"data"_s));
        return QJsonValue::Null;
    });

    r.add("GET", u"/__test/requests"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        requireLoopback(ctx);
        // limit is optional and between 1 and 100000; without it, 0 is passed to entries.
        const auto limit = queryInt(ctx.req.queryValue(u"limit"_s), u"limit"_s, 1, 100000);
        return s.router->requestLog().entries(limit.value_or(0));
    });
    r.add("POST", u"/__test/clear-requests"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        requireLoopback(ctx);
        s.router->requestLog().clear();
        return QJsonValue::Null;
    });

    r.add("GET", u"/__test/stats"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
        requireLoopback(ctx);
        // Frame counters are converted to double, the number type JSON values hold.
        return QJsonObject{{u"connections"_s, s.hub->connectionCount()},
                           {u"framesSent"_s, double(s.hub->framesSent())},
                           {u"framesResent"_s, double(s.hub->framesResent())},
                           {u"agentPending"_s, s.agent->pendingReplies()}};
    });
}

}  // namespace kiwa::service
