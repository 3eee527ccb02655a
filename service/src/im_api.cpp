// The IM endpoints. Input is validated before anything is written; every write runs in one
// transaction, so a rejected batch leaves no row behind.

#include "common.h"
#include "database.h"
#include "im_store.h"
#include "mission_store.h"
#include "meme_api.h"
#include "router.h"
#include "service_app.h"
#include "space_store.h"

#include <QUrl>

namespace kiwa::service {

namespace {

// Pairs a messageType with the only payloadSchema accepted for it.
struct Kind {
    const char* type;
    const char* schema;
};
// E.g. a VOICE item must declare "text.voice.v1"; any other schema text is refused.
const Kind kKinds[] = {{"TEXT", "text.v1"}, {"IMAGE", "image.v1"}, {"VOICE", "text.voice.v1"}, {"STICKER", "sticker.v1"}};

QString httpUrl(const QJsonObject& o, const QString& key) {
    const QString url = reqString(o, key, 2048).trimmed();
    const QUrl u(url);
    if (!u.isValid() || (u.scheme() != u"http"_s && u.scheme() != u"https"_s) || u.host().isEmpty())
        throw ApiError::badRequest(u"field '%1' must be an http(s) URL"_s.arg(key));
    return url;
}

// Validates one send item and builds the message to store. `allowed` limits the kinds (batch: text, image).
NewMessage buildMessage(Services& s, RequestContext& ctx, const QJsonObject& item, const QStringList& allowed) {
    // Every field is read and length-bounded first, then the type is checked against `allowed`. A
    // VOICE item in a batch is therefore refused before its payload is looked at.
    NewMessage m;
    m.conversationId = reqString(item, u"conversationId"_s, 128);
    m.senderParticipantId = reqString(item, u"senderParticipantId"_s, 128);
    m.senderEndpointId = optString(item, u"senderEndpointId"_s, 128).value_or(QString());
    m.clientMessageId = reqString(item, u"clientMessageId"_s, 128);
    m.messageType = reqString(item, u"messageType"_s, 32);
    const QString schema = reqString(item, u"payloadSchema"_s, 64);
    m.quotedMessageId = optString(item, u"quotedMessageId"_s, 128).value_or(QString());
    if (!allowed.contains(m.messageType))
        throw ApiError::badRequest(u"messageType must be one of %1"_s.arg(allowed.join(u", "_s)));
    // The schema check runs only after the type is allowed; each of the four types used by the
    // callers has one entry in kKinds.
    for (const Kind& k : kKinds)
        if (m.messageType == QLatin1String(k.type) && schema != QLatin1String(k.schema))
            throw ApiError::badRequest(u"payloadSchema of a %1 message must be %2"_s.arg(m.messageType, QLatin1String(k.schema)));
    const QJsonObject payload = reqObject(item, u"payload"_s);

    // Each branch builds a fresh payload from the named keys only, so any other key the client
    // sends in payload never reaches storage.
    if (m.messageType == u"TEXT"_s) {
        const QString text = reqString(payload, u"text"_s, 5000);
        // Text is checked against the block list before any database access. The refusal is a
        // business error carrying a code string, not a plain 400 message.
        if (s.isBlocked(text)) throw ApiError::biz(400, u"IM_MESSAGE_RISK_BLOCKED"_s);
        m.payload = {{u"text"_s, text}};
    } else if (m.messageType == u"IMAGE"_s) {
        const QJsonObject image = reqObject(payload, u"image"_s);
        QJsonObject out{{u"url"_s, httpUrl(image, u"url"_s)}};
        // objectKey, width and height are copied only when present; url is the only required image
        // field.
        if (auto key = optString(image, u"objectKey"_s, 1024)) out.insert(u"objectKey"_s, *key);
        if (auto w = optNumber(image, u"width"_s, 0)) out.insert(u"width"_s, *w);
        if (auto h = optNumber(image, u"height"_s, 0)) out.insert(u"height"_s, *h);
        m.payload = {{u"image"_s, out}};
    } else if (m.messageType == u"VOICE"_s) {
        const QJsonObject audio = reqObject(payload, u"audio"_s);
        QJsonObject out{{u"url"_s, httpUrl(audio, u"url"_s)}};
        if (auto key = optString(audio, u"objectKey"_s, 1024)) out.insert(u"objectKey"_s, *key);
        // The duration is stored as a whole number, so a fractional durationMs loses its fraction.
        if (auto d = optNumber(audio, u"durationMs"_s, 0)) out.insert(u"durationMs"_s, qint64(*d));
        m.payload = {{u"audio"_s, out}};
    } else if (m.messageType == u"STICKER"_s) {
        const QJsonObject sticker = reqObject(payload, u"sticker"_s);
        const QString source = reqString(sticker, u"source"_s, 16);
        const qint64 memeId = reqInt(sticker, u"memeId"_s, 1, std::numeric_limits<qint32>::max());
        // The payload comes from the meme store, given ImStore's base placeholder, which
        // ImStore::messageJson replaces with the real base URL each time the message is read.
        m.payload = {{u"sticker"_s, s.memes->resolveSticker(source, memeId, ImStore::kBasePlaceholder)}};
    }

    // Membership is checked after the payload is validated. The sender must be the caller's own
    // active participant in this conversation, so no one can post as another member.
    const Participant me = s.im->requireMember(m.conversationId, ctx.userNo);
    if (me.id != m.senderParticipantId)
        throw ApiError::forbidden(u"senderParticipantId is not yours in this conversation"_s);
    // A given endpoint must belong to the caller; an empty senderEndpointId skips the check.
    if (!m.senderEndpointId.isEmpty() &&
        !s.db->one(u"SELECT 1 FROM endpoints WHERE endpoint_id = ? AND user_no = ?"_s, {m.senderEndpointId, ctx.userNo}))
        throw ApiError::badRequest(u"senderEndpointId is not an endpoint of yours"_s);
    return m;
}

// A user's message counts towards the island's missions once: a retry with the same client message id
// is answered from the stored message and counts nothing.
QJsonObject postCountingMissions(Services& s, const NewMessage& m, const QString& userNo) {
    // Runs inside the caller's transaction, so the mission count and the message insert are
    // committed together or not at all.
    PostResult posted = s.im->post(m);
    if (!posted.deduplicated) s.missions->onMessageSent(m.conversationId, userNo);
    return posted.message;
}

// Measured with nicknameWeight; the error below describes 72 as that many letters or half as many
// Chinese characters.
constexpr int kGroupNameMaxWeight = 72;

// Without a limit parameter `fallback` is used. queryInt bounds it to 1..max, e.g. 1..200 with a
// default of 50 for message pages.
int limitParam(const RequestContext& ctx, int fallback, int max) {
    return int(queryInt(ctx.req.queryValue(u"limit"_s), u"limit"_s, 1, max).value_or(fallback));
}

}  // namespace

// Each handler captures Services by reference, so `s` must outlive the router. Every handler that
// writes does so inside s.inTransaction, while the read handlers call the store directly.
void registerImApi(Services& s) {
    Router& r = *s.router;

    // Upserts by (user, installId). A known install gets its client type, fingerprint and time
    // replaced and keeps its id. A new one gets "e" plus a dash-free UUID. clientType defaults to
    // WEB and the fingerprint to empty.
    r.add("POST", u"/api/im/endpoints/upsert"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QJsonObject body = ctx.body();
        const QString installId = reqString(body, u"installId"_s, 256);
        const QString clientType = optString(body, u"clientType"_s, 32).value_or(u"WEB"_s);
        const QString fingerprint = optString(body, u"deviceFingerprint"_s, 256).value_or(QString());
        return s.inTransaction([&] {
            QString id;
            if (auto row = s.db->one(u"SELECT endpoint_id FROM endpoints WHERE user_no = ? AND install_id = ?"_s, {ctx.userNo, installId})) {
                id = row->value(0).toString();
                s.db->exec(u"UPDATE endpoints SET client_type = ?, fingerprint = ?, updated_at = ? WHERE endpoint_id = ?"_s,
                           {clientType, fingerprint, s.clock.nowMs(), id});
            } else {
                id = u"e"_s + newUuid().remove(u'-');
                s.db->exec(u"INSERT INTO endpoints (endpoint_id, user_no, install_id, client_type, fingerprint, updated_at) "
                           u"VALUES (?, ?, ?, ?, ?, ?)"_s,
                           {id, ctx.userNo, installId, clientType, fingerprint, s.clock.nowMs()});
            }
            // The reply always reports ACTIVE, whether the row was inserted or updated.
            return QJsonObject{{u"endpointId"_s, id}, {u"status"_s, u"ACTIVE"_s}, {u"serverTime"_s, isoTime(s.clock.nowMs())}};
        });
    });

    // The inbox query covers only conversations where the caller is an active participant, so no
    // separate membership check is needed.
    r.add("GET", u"/api/im/conversations"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue { return s.im->inbox(ctx.userNo); });

    r.add("GET", u"/api/im/conversations/{conversationId}/messages"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        // Both cursors are optional; the store refuses a request that gives both with 400.
        const auto after = queryInt(ctx.req.queryValue(u"afterSeq"_s), u"afterSeq"_s, 0, std::numeric_limits<qint64>::max());
        const auto before = queryInt(ctx.req.queryValue(u"beforeSeq"_s), u"beforeSeq"_s, 0, std::numeric_limits<qint64>::max());
        return s.im->page(ctx.param(0), ctx.userNo, after, before, limitParam(ctx, 50, 200));
    });
    r.add("GET", u"/api/im/conversations/{conversationId}/messages/around"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const auto around = queryInt(ctx.req.queryValue(u"aroundSeq"_s), u"aroundSeq"_s, 0, std::numeric_limits<qint64>::max());
        // Unlike the other cursors, aroundSeq is required here; the window then defaults to 20
        // messages on each side and allows at most 100.
        if (!around) throw ApiError::badRequest(u"query parameter 'aroundSeq' is required"_s);
        return s.im->around(ctx.param(0), ctx.userNo, *around, limitParam(ctx, 20, 100));
    });
    r.add("GET", u"/api/im/conversations/{conversationId}/messages/search"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QString keyword = ctx.req.queryValue(u"keyword"_s).trimmed();
        // The length limit applies after trimming, so padding spaces do not count toward the 200.
        if (keyword.isEmpty() || keyword.size() > 200) throw ApiError::badRequest(u"query parameter 'keyword' is required"_s);
        const auto before = queryInt(ctx.req.queryValue(u"beforeSeq"_s), u"beforeSeq"_s, 0, std::numeric_limits<qint64>::max());
        return s.im->search(ctx.param(0), ctx.userNo, keyword, before, limitParam(ctx, 20, 100));
    });

    r.add("POST", u"/api/im/messages/send"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        rememberUserZone(s, ctx);
        const QJsonObject body = ctx.body();
        // Validation, the membership check and the payload build all happen before the transaction
        // opens; only the store write and the mission count run inside it.
        NewMessage m = buildMessage(s, ctx, body, {u"TEXT"_s, u"IMAGE"_s, u"VOICE"_s, u"STICKER"_s});
        return s.inTransaction([&] { return postCountingMissions(s, m, ctx.userNo); });
    });
    r.add("POST", u"/api/im/messages/sendBatch"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        rememberUserZone(s, ctx);
        // 50 is passed as the item bound; an empty array is refused on the next line.
        const QJsonArray items = reqArray(ctx.body(), u"messages"_s, 50);
        if (items.isEmpty()) throw ApiError::badRequest(u"messages must not be empty"_s);
        std::vector<NewMessage> messages;
        for (const QJsonValue& v : items) {
            if (!v.isObject()) throw ApiError::badRequest(u"every item of messages must be an object"_s);
            // Batches allow only TEXT and IMAGE. Each item's sender is compared with the first
            // item's, so one batch has one sender. Items may still name different conversations.
            messages.push_back(buildMessage(s, ctx, v.toObject(), {u"TEXT"_s, u"IMAGE"_s}));
            if (messages.back().senderParticipantId != messages.front().senderParticipantId)
                throw ApiError::badRequest(u"every item of a batch must have the same sender"_s);
        }
        return s.inTransaction([&] {
            QJsonArray out;
            // Posting in request order gives rising seq values within each conversation. An item
            // whose clientMessageId was already used comes back as the stored message.
            for (const NewMessage& m : messages) out.append(postCountingMissions(s, m, ctx.userNo));
            return out;
        });
    });

    r.add("POST", u"/api/im/messages/{messageId}/recall"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        optString(ctx.body(), u"operatorEndpointId"_s, 128);
        // The store does every check itself (message exists, membership, sender, window), so this
        // handler has no validation of its own.
        return s.inTransaction([&] { return s.im->recall(ctx.param(0), ctx.userNo); });
    });
    r.add("POST", u"/api/im/messages/delete-for-me"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QJsonObject body = ctx.body();
        const QString conversationId = reqString(body, u"conversationId"_s, 128);
        const QJsonArray ids = reqArray(body, u"messageIds"_s, kDeleteForMeMaxBatch);
        optString(body, u"operatorEndpointId"_s, 128);
        // The array length bound comes from kDeleteForMeMaxBatch; an empty list is refused rather
        // than treated as a no-op.
        if (ids.isEmpty()) throw ApiError::badRequest(u"messageIds must not be empty"_s);
        QStringList list;
        for (const QJsonValue& v : ids) {
            // Each id must be a non-empty string. Duplicates and ids from other conversations are
            // passed on; the store skips them.
            if (!v.isString() || v.toString().isEmpty()) throw ApiError::badRequest(u"messageIds must hold message ids"_s);
            list.append(v.toString());
        }
        return s.inTransaction([&] {
            return QJsonObject{{u"deletedMessageIds"_s, QJsonArray::fromStringList(s.im->deleteForMe(conversationId, ctx.userNo, list))}};
        });
    });
    r.add("POST", u"/api/im/conversations/{conversationId}/clear-for-me"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        optString(ctx.body(), u"operatorEndpointId"_s, 128);
        // The returned seq is the conversation's last seq at the moment of clearing; messages
        // after it stay visible.
        return s.inTransaction([&] { return QJsonObject{{u"clearedBeforeSeq"_s, s.im->clearForMe(ctx.param(0), ctx.userNo)}}; });
    });
    r.add("POST", u"/api/im/conversations/{conversationId}/read"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QJsonObject body = ctx.body();
        const QString participantId = reqString(body, u"participantId"_s, 128);
        // The store lowers readSeq to the conversation's last seq and never moves an existing
        // read_seq backwards.
        const qint64 readSeq = reqInt(body, u"readSeq"_s, 0, std::numeric_limits<qint64>::max() / 2);
        optString(body, u"endpointId"_s, 128);
        s.inTransaction([&] { s.im->markRead(ctx.param(0), ctx.userNo, participantId, readSeq); });
        // A successful read marker returns JSON null as its data.
        return QJsonValue::Null;
    });
    r.add("GET", u"/api/im/conversations/{conversationId}/participants"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        return s.im->participantsView(ctx.param(0), ctx.userNo);
    });
    r.add("POST", u"/api/im/messages/{messageId}/transcribe"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        // The message is looked up first, so an unknown id gives 404 before membership is checked.
        // The caller must be an active member of the message's conversation.
        const auto message = s.im->message(ctx.param(0));
        if (!message) throw ApiError::notFound(u"no such message"_s);
        s.im->requireMember(message->value(u"conversationId"_s).toString(), ctx.userNo);
        if (message->value(u"messageType"_s).toString() != u"VOICE"_s)
            throw ApiError::badRequest(u"only voice messages can be transcribed"_s);
        // A recalled message has an empty displayPayload, so its transcript and duration read as
        // missing.
        const QJsonObject audio = message->value(u"displayPayload"_s).toObject().value(u"audio"_s).toObject();
        QString text = audio.value(u"transcript"_s).toString();
        if (text.isEmpty()) {
            // With no stored transcript, a placeholder text is built from the duration in whole
            // seconds, at least 1: durationMs 4500 gives 4, and a missing duration gives 0/1000
            // raised to 1.
            const qint64 seconds = std::max<qint64>(1, qint64(audio.value(u"durationMs"_s).toDouble()) / 1000);
            text = u"(a %1-second voice message) Hello from the island!"_s.arg(seconds);
        }
        return QJsonObject{{u"text"_s, text}};
    });
    r.add("PATCH", u"/api/im/groups/{conversationId}"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        // The name is trimmed before its weight and block-list checks, so surrounding spaces do
        // not count.
        const QString name = reqString(ctx.body(), u"displayName"_s, 256).trimmed();
        // Group names share the island-name limit, which is looser than the one for people's nicknames.
        if (nicknameWeight(name) > kGroupNameMaxWeight)
            throw ApiError::biz(400, u"group name is longer than %1 letters (%2 Chinese characters)"_s
                                         .arg(kGroupNameMaxWeight)
                                         .arg(kGroupNameMaxWeight / 2));
        if (s.isBlocked(name)) throw ApiError::biz(400, u"IM_MESSAGE_RISK_BLOCKED"_s);
        return s.inTransaction([&] {
            // Inside the transaction, membership is checked first (404 or 403), then the
            // conversation type, so non-members cannot learn whether a conversation is a group.
            const Participant me = s.im->requireMember(ctx.param(0), ctx.userNo);
            if (s.im->conversationType(ctx.param(0)) != u"GROUP"_s) throw ApiError::badRequest(u"only group chats can be renamed"_s);
            s.im->setTitle(ctx.param(0), name);
            // The rename is also posted as a SYSTEM_EVENT without a sender and goes through post
            // directly, so it takes a seq but counts toward no mission.
            NewMessage note;
            note.conversationId = ctx.param(0);
            note.messageType = u"SYSTEM_EVENT"_s;
            note.payload = {{u"event"_s, u"GROUP_RENAMED"_s}, {u"text"_s, u"%1 renamed the group to “%2”"_s.arg(me.displayName, name)}};
            s.im->post(note);
            return QJsonObject{{u"displayName"_s, name}};
        });
    });
    // Only reports whether a URL may be opened and stores nothing. A given messageId is validated
    // for type and length but otherwise unused in the result.
    r.add("POST", u"/api/im/link-check"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QJsonObject body = ctx.body();
        const QString url = reqString(body, u"url"_s, 4096).trimmed();
        if (body.contains(u"messageId"_s)) reqString(body, u"messageId"_s, 128);
        const QUrl u(url);
        const QString host = u.host().toLower();
        // allow requires a valid http(s) URL with a host that does not end in "blocked.example"
        // and a URL that is not on the block list.
        const bool allow = u.isValid() && (u.scheme() == u"http"_s || u.scheme() == u"https"_s) && !host.isEmpty() &&
                           !host.endsWith(u"blocked.example"_s) && !s.isBlocked(url);
        return QJsonObject{{u"allow"_s, allow}};
    });
}

}  // namespace kiwa::service
