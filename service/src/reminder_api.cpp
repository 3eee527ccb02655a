// Reminders of a conversation: list, pause/resume, delete, the device alarm list and the switch for
// reminder suggestions.

#include "adopt_store.h"
#include "common.h"
#include "im_store.h"
#include "reminder_store.h"
#include "router.h"
#include "service_app.h"
#include "space_store.h"

#include <QTimeZone>

namespace kiwa::service {

namespace {

// Reads the second path parameter, the {id} after {conversationId}, as a reminder id. Values such
// as "abc", "0" or "-3" are a 400 before any store call is made.
qint64 reminderId(const RequestContext& ctx) {
    bool ok = false;
    const qint64 id = ctx.param(1).toLongLong(&ok);
    if (!ok || id <= 0)
        throw ApiError::badRequest(u"reminder id must be a positive number"_s);
    return id;
}

} // namespace

// Remembers the caller's api_tz query value in s.userZones only when it is non-empty, shorter than
// 64 characters and a zone QTimeZone accepts. Any other value leaves the remembered zone
// unchanged.
void rememberUserZone(Services& s, const RequestContext& ctx) {
    const QString zone = ctx.req.queryValue(u"api_tz"_s).trimmed();
    if (!zone.isEmpty() && zone.size() < 64 && QTimeZone(zone.toUtf8()).isValid())
        s.userZones.insert(ctx.userNo, zone);
}

// Every route here is Access::User, so the router has set ctx.userNo before a handler runs.
// param(0) is always the conversation id, and membership is checked before any store work is done.
void registerReminderApi(Services& s) {
    Router& r = *s.router;
    const QString base = u"/api/im/conversations/{conversationId}"_s;
    r.add("GET", base + u"/reminders"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        s.im->requireMember(ctx.param(0), ctx.userNo);
        return s.inTransaction([&] { return s.reminders->list(ctx.param(0), ctx.userNo); });
    });
    r.add("PATCH", base + u"/reminders/{id}"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        s.im->requireMember(ctx.param(0), ctx.userNo);
        const QString status = reqString(ctx.body(), u"status"_s, 16);
        const qint64 id = reminderId(ctx);
        return s.inTransaction([&] { return s.reminders->setStatus(ctx.param(0), id, status, ctx.userNo); });
    });
    r.add("DELETE", base + u"/reminders/{id}"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        s.im->requireMember(ctx.param(0), ctx.userNo);
        const qint64 id = reminderId(ctx);
        s.inTransaction([&] { s.reminders->remove(ctx.param(0), id); });
        return QJsonValue::Null;
    });
    // Collects conversation ids from the cards listed for this user: each card can add its group
    // and its directAi conversation. Ids are not deduplicated, and no per-conversation membership
    // check is made here.
    r.add("GET", u"/api/im/reminders/alarms"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        QStringList conversations;
        for (const QJsonValue& card : s.spaces->cards(ctx.userNo)) {
            const QJsonObject c = card.toObject();
            for (const QString& key : {u"group"_s, u"directAi"_s}) {
                const QString id = c.value(key).toObject().value(u"conversationId"_s).toString();
                if (!id.isEmpty())
                    conversations.append(id);
            }
        }
        return s.inTransaction([&] { return s.reminders->alarms(conversations, ctx.userNo); });
    });
    r.add("GET", base + u"/reminder-recommendation"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        s.im->requireMember(ctx.param(0), ctx.userNo);
        // A read made outside inTransaction, unlike the writes. A conversation with no stored
        // setting reads as enabled.
        return QJsonObject{{u"enabled"_s, s.reminders->recommendationEnabled(ctx.param(0))}};
    });
    r.add("PUT", base + u"/reminder-recommendation"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        s.im->requireMember(ctx.param(0), ctx.userNo);
        const auto enabled = optBool(ctx.body(), u"enabled"_s);
        // This throws whenever optBool yields nothing for "enabled", and the same value is echoed
        // back on success.
        if (!enabled)
            throw ApiError::badRequest(u"enabled must be a boolean"_s);
        s.inTransaction([&] { s.reminders->setRecommendationEnabled(ctx.param(0), *enabled); });
        return QJsonObject{{u"enabled"_s, *enabled}};
    });
    r.add("POST", base + u"/reminder-recommendation/items/{itemId}/adopt"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue {
              s.im->requireMember(ctx.param(0), ctx.userNo);
              const QString itemId = ctx.param(1);
              // Whitespace-only ids are rejected, but the untrimmed itemId is what is passed to
              // adoptRecommendation.
              if (itemId.trimmed().isEmpty() || itemId.size() > 128)
                  throw ApiError::badRequest(u"itemId must be 1 to 128 characters"_s);
              return s.inTransaction([&] {
                  return adoptRecommendation(*s.db, s.clock, ctx.param(0), itemId, ctx.userNo);
              });
          });
}

} // namespace kiwa::service
