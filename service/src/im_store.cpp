/*
 * Keeps conversations, participants and messages in the database and shapes them into the JSON the
 * IM API returns. Each conversation holds a last_seq counter; post raises it by one and gives the
 * new message that seq. A participant's cleared_before_seq and hidden_messages rows decide what it
 * sees through the kVisible filter, which paging, search, unread counts and summaries all share.
 * Writers run inside a caller's transaction, and hub and listener notifications are queued with
 * afterCommit instead of being sent at once. messageJson is the one place where rows become
 * message objects.
 */
#include "im_store.h"

#include "clock.h"
#include "common.h"
#include "realtime_hub.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace kiwa::service {

namespace {
// Every query selects these columns in this order, so Row::value indices are fixed: 0 id, 1
// conversation, 2 seq, 3 sender participant, 4 endpoint, 5 client id, 6 type, 7 payload, 8
// preview, 9 status, 10 received_at, 11 recalled_at, 12 quoted id.
const QString kMessageColumns =
    u"message_id, conversation_id, seq, sender_participant_id, sender_endpoint_id, client_message_id, "
    u"message_type, payload, preview, status, received_at, recalled_at, quoted_message_id"_s;
// participantFrom reads these by position, so this order and its indices 0 to 9 must change
// together.
const QString kParticipantColumns =
    u"participant_id, conversation_id, participant_type, user_no, role, display_name, person_no, avatar, "
    u"read_seq, cleared_before_seq"_s;
// Binds two parameters in order, the participant's cleared_before_seq and then its participant_id.
// It drops messages at or below the cleared seq and those that participant has hidden. It requires
// the messages table to be aliased m.
const QString kVisible =
    u"m.seq > ? AND NOT EXISTS (SELECT 1 FROM hidden_messages h WHERE h.participant_id = ? AND h.message_id = m.message_id)"_s;

// Turns "a, b" with alias "m" into "m.a, m.b", so the shared column list can be used in queries
// that alias messages as m.
QString prefixed(const QString& columns, const QString& alias) {
    QStringList out;
    for (const QString& c : columns.split(u','))
        out.append(alias + u'.' + c.trimmed());
    return out.join(u", "_s);
}

// Prefixes a dash-free UUID with a one-letter kind: c for conversations, p for participants, m for
// messages.
QString newId(const QString& prefix) { return prefix + newUuid().remove(u'-'); }
}  // namespace

ImStore::ImStore(Database& db, const Clock& clock, RealtimeHub& hub)
    : db_(db)
    , clock_(clock)
    , hub_(hub) {
    // Backfills search_text during construction, so the stored texts exist before the store
    // answers its first search.
    fillMissingSearchTexts();
}

void ImStore::fillMissingSearchTexts() {
    // The whole backfill is one transaction, committed only after every row is updated.
    Database::Transaction tx(db_);
    const auto rows =
        db_.select(u"SELECT message_id, message_type, payload FROM messages WHERE search_text IS NULL"_s);
    for (const Row& r : rows)
        db_.exec(u"UPDATE messages SET search_text = ? WHERE message_id = ?"_s,
                 {searchTextFor(r.value(1).toString(), parseJson(r.value(2).toString().toUtf8()).object()),
                  r.value(0).toString()});
    tx.commit();
}

namespace {
// The strings of a card a reader sees; actions (what a tap would send) and identifiers are left out.
void collectCardTexts(const QJsonValue& value, const QString& key, QStringList* out) {
    // Only strings under these keys count as visible card text; values under any other key, such
    // as identifiers, are left out.
    static const QStringList visible{u"fallbackText"_s, u"badge"_s,    u"overline"_s,
                                     u"title"_s,        u"subtitle"_s, u"description"_s,
                                     u"footerHint"_s,   u"text"_s,     u"label"_s};
    // An "action" key is skipped with everything below it, at any depth.
    if (key == u"action"_s)
        return;
    if (value.isString() && visible.contains(key))
        out->append(value.toString());
    // Array elements inherit the array's key, so a list of strings under "text" contributes each
    // string.
    if (value.isArray())
        for (const QJsonValue& v : value.toArray())
            collectCardTexts(v, key, out);
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            collectCardTexts(it.value(), it.key(), out);
    }
}
} // namespace

// TEXT yields its text with whitespace collapsed. CARD yields its visible strings joined by
// newlines and then collapsed, which turns the newlines into single spaces. Every other type
// yields an empty string.
QString ImStore::searchTextFor(const QString& messageType, const QJsonObject& payload) {
    if (messageType == u"TEXT"_s)
        return payload.value(u"text"_s).toString().simplified();
    if (messageType == u"CARD"_s) {
        QStringList texts;
        collectCardTexts(payload, QString(), &texts);
        return texts.join(u'\n').simplified();
    }
    return {};
}

QString ImStore::previewFor(const QString& messageType, const QJsonObject& payload) {
    if (messageType == u"TEXT"_s || messageType == u"SYSTEM_EVENT"_s) {
        QString t = payload.value(u"text"_s).toString().simplified();
        // Long texts are cut to 119 characters plus an ellipsis, so a 200-character text previews
        // as 120 characters in all.
        if (t.size() > 120) t = t.left(119) + u"…"_s;
        return t;
    }
    if (messageType == u"IMAGE"_s) return u"[image]"_s;
    if (messageType == u"VOICE"_s) return u"[voice]"_s;
    if (messageType == u"STICKER"_s) return u"[sticker]"_s;
    if (messageType == u"CARD"_s) return u"[card]"_s;
    // Types not named here get an empty preview.
    return {};
}

// Reads the columns by position, relying on the order of kParticipantColumns.
Participant ImStore::participantFrom(const Row& r) const {
    Participant p;
    p.id = r.value(0).toString();
    p.conversationId = r.value(1).toString();
    p.type = r.value(2).toString();
    p.userNo = r.value(3).toString();
    p.role = r.value(4).toString();
    p.displayName = r.value(5).toString();
    p.personNo = r.value(6).toString();
    p.avatar = r.value(7).toString();
    p.readSeq = r.value(8).toLongLong();
    p.clearedBeforeSeq = r.value(9).toLongLong();
    return p;
}

// An empty spaceNo is stored as NULL rather than as an empty string.
QString ImStore::createConversation(const QString& type, const QString& title, const QString& spaceNo) {
    const QString id = newId(u"c"_s);
    const qint64 now = clock_.nowMs();
    db_.exec(u"INSERT INTO conversations (conversation_id, conversation_type, title, space_no, created_at, updated_at) "
             u"VALUES (?, ?, ?, ?, ?, ?)"_s,
             {id, type, title, spaceNo.isEmpty() ? QVariant() : QVariant(spaceNo), now, now});
    return id;
}

// read_seq is filled by a subquery with the conversation's current last_seq, and empty role, user,
// person and avatar values are stored as NULL.
QString ImStore::addParticipant(const QString& conversationId, const QString& type, const QString& userNo,
                                const QString& displayName, const QString& personNo, const QString& avatar,
                                const QString& role) {
    const QString id = newId(u"p"_s);
    // A newcomer starts with everything before now read.
    db_.exec(u"INSERT INTO participants (participant_id, conversation_id, participant_type, user_no, role, display_name, "
             u"person_no, avatar, read_seq) VALUES (?, ?, ?, ?, ?, ?, ?, ?, (SELECT last_seq FROM conversations WHERE conversation_id = ?))"_s,
             {id, conversationId, type, userNo.isEmpty() ? QVariant() : QVariant(userNo), role.isEmpty() ? QVariant() : QVariant(role),
              displayName, personNo.isEmpty() ? QVariant() : QVariant(personNo), avatar.isEmpty() ? QVariant() : QVariant(avatar),
              conversationId});
    return id;
}

// Only the first leave time is kept; calling again for a participant who has left changes nothing.
// The row itself remains, and the queries that filter on left_at stop seeing it.
void ImStore::markParticipantLeft(const QString& participantId) {
    db_.exec(u"UPDATE participants SET left_at = ? WHERE participant_id = ? AND left_at IS NULL"_s,
             {clock_.nowMs(), participantId});
}

// Looks up by id without filtering on left_at, so participants who have left are still found, e.g.
// to name the sender of an old quoted message.
std::optional<Participant> ImStore::participant(const QString& participantId) const {
    const auto row = db_.one(u"SELECT %1 FROM participants WHERE participant_id = ?"_s.arg(kParticipantColumns), {participantId});
    if (!row) return std::nullopt;
    return participantFrom(*row);
}

// Only an active participant matches; someone who has left gets nullopt.
std::optional<Participant> ImStore::participantOfUser(const QString& conversationId, const QString& userNo) const {
    const auto row = db_.one(
        u"SELECT %1 FROM participants WHERE conversation_id = ? AND user_no = ? AND left_at IS NULL"_s.arg(kParticipantColumns),
        {conversationId, userNo});
    if (!row) return std::nullopt;
    return participantFrom(*row);
}

// A non-member of an existing conversation gets 403, while an unknown conversation gets 404. The
// membership query runs first, so members pay for only one lookup.
Participant ImStore::requireMember(const QString& conversationId, const QString& userNo) const {
    if (auto p = participantOfUser(conversationId, userNo)) return *p;
    if (!db_.one(u"SELECT 1 FROM conversations WHERE conversation_id = ?"_s, {conversationId}))
        throw ApiError::notFound(u"no such conversation"_s);
    throw ApiError::forbidden(u"you are not a member of this conversation"_s);
}

// Returns one active AI_AGENT participant of the conversation, or nullopt if there is none.
std::optional<Participant> ImStore::agentOf(const QString& conversationId) const {
    const auto row = db_.one(
        u"SELECT %1 FROM participants WHERE conversation_id = ? AND participant_type = 'AI_AGENT' AND left_at IS NULL"_s.arg(
            kParticipantColumns),
        {conversationId});
    if (!row) return std::nullopt;
    return participantFrom(*row);
}

// Only human participants (with a user_no) who have not left, i.e. the users who receive realtime
// events.
QStringList ImStore::memberUserNos(const QString& conversationId) const {
    QStringList out;
    for (const Row& r : db_.select(
             u"SELECT user_no FROM participants WHERE conversation_id = ? AND user_no IS NOT NULL AND left_at IS NULL"_s,
             {conversationId}))
        out.append(r.value(0).toString());
    return out;
}

// An unknown conversation yields an empty string here, as it does in spaceOf and title.
QString ImStore::conversationType(const QString& conversationId) const {
    const auto row = db_.one(u"SELECT conversation_type FROM conversations WHERE conversation_id = ?"_s, {conversationId});
    return row ? row->value(0).toString() : QString();
}

QString ImStore::spaceOf(const QString& conversationId) const {
    const auto row = db_.one(u"SELECT space_no FROM conversations WHERE conversation_id = ?"_s, {conversationId});
    return row ? row->value(0).toString() : QString();
}

QString ImStore::title(const QString& conversationId) const {
    const auto row = db_.one(u"SELECT title FROM conversations WHERE conversation_id = ?"_s, {conversationId});
    return row ? row->value(0).toString() : QString();
}

void ImStore::setTitle(const QString& conversationId, const QString& title) {
    db_.exec(u"UPDATE conversations SET title = ?, updated_at = ? WHERE conversation_id = ?"_s,
             {title, clock_.nowMs(), conversationId});
}

// An unknown conversation reads as seq 0.
qint64 ImStore::lastSeq(const QString& conversationId) const {
    const auto row = db_.one(u"SELECT last_seq FROM conversations WHERE conversation_id = ?"_s, {conversationId});
    return row ? row->value(0).toLongLong() : 0;
}

QJsonObject ImStore::messageJson(const Row& r) const {
    const QString status = r.value(9).toString();
    // A recalled message keeps its metadata but shows an empty payload and preview, and its quote
    // is dropped.
    const bool recalled = status == u"RECALLED"_s;
    QJsonObject m{{u"messageId"_s, r.value(0).toString()},
                  {u"conversationId"_s, r.value(1).toString()},
                  {u"conversationSeq"_s, r.value(2).toLongLong()},
                  {u"messageType"_s, r.value(6).toString()},
                  {u"currentVersion"_s, 1},
                  {u"displayStatus"_s, status},
                  {u"serverReceivedAt"_s, isoTime(r.value(10).toLongLong())}};
    if (!r.value(3).isNull()) m.insert(u"senderParticipantId"_s, r.value(3).toString());
    if (!r.value(4).isNull()) m.insert(u"senderEndpointId"_s, r.value(4).toString());
    if (!r.value(5).isNull()) m.insert(u"clientMessageId"_s, r.value(5).toString());
    if (recalled) {
        m.insert(u"displayPayload"_s, QJsonObject{});
        m.insert(u"displayTextPreview"_s, QString());
        m.insert(u"recalledAt"_s, isoTime(r.value(11).toLongLong()));
    } else {
        QString payloadText = r.value(7).toString();
        // Stored payloads may hold kBasePlaceholder instead of the server address. It is replaced
        // with baseUrl_ on every read, so the stored rows do not depend on that address.
        if (payloadText.contains(kBasePlaceholder)) payloadText.replace(kBasePlaceholder, baseUrl_);
        m.insert(u"displayPayload"_s, parseJson(payloadText.toUtf8()).object());
        m.insert(u"displayTextPreview"_s, r.value(8).toString());
    }
    const QString quoted = r.value(12).toString();
    // Quotes are resolved on each read, which costs one more query per quoting message, plus one
    // for the quoted sender's name.
    if (!quoted.isEmpty() && !recalled) {
        m.insert(u"quotedMessageId"_s, quoted);
        QJsonObject q{{u"messageId"_s, quoted}};
        const auto qr = db_.one(u"SELECT %1 FROM messages WHERE message_id = ?"_s.arg(kMessageColumns), {quoted});
        // A quoted id that no longer matches any row is reported as UNAVAILABLE, with only its id.
        if (!qr) {
            q.insert(u"quoteState"_s, u"UNAVAILABLE"_s);
        } else {
            const QString qStatus = qr->value(9).toString();
            q.insert(u"conversationSeq"_s, qr->value(2).toLongLong());
            q.insert(u"messageType"_s, qr->value(6).toString());
            q.insert(u"sourceDisplayStatus"_s, qStatus);
            if (!qr->value(3).isNull()) {
                q.insert(u"senderParticipantId"_s, qr->value(3).toString());
                if (auto sender = participant(qr->value(3).toString())) q.insert(u"senderDisplayName"_s, sender->displayName);
            }
            // A recalled source keeps its seq, type and sender, but no content preview.
            if (qStatus == u"RECALLED"_s) {
                q.insert(u"quoteState"_s, u"RECALLED"_s);
            } else {
                q.insert(u"quoteState"_s, u"AVAILABLE"_s);
                q.insert(u"contentPreview"_s, qr->value(8).toString());
                // Only image quotes carry content beyond the preview: the image object, with the
                // placeholder resolved as above.
                if (qr->value(6).toString() == u"IMAGE"_s) {
                    QString quotedText = qr->value(7).toString();
                    quotedText.replace(kBasePlaceholder, baseUrl_);
                    const QJsonObject image =
                        parseJson(quotedText.toUtf8()).object().value(u"image"_s).toObject();
                    if (!image.isEmpty()) q.insert(u"image"_s, image);
                }
            }
        }
        m.insert(u"quotedMessage"_s, q);
    }
    return m;
}

// Returns a message without any visibility or membership filter; callers such as the transcribe
// endpoint check membership themselves.
std::optional<QJsonObject> ImStore::message(const QString& messageId) const {
    const auto row = db_.one(u"SELECT %1 FROM messages WHERE message_id = ?"_s.arg(kMessageColumns), {messageId});
    if (!row) return std::nullopt;
    return messageJson(*row);
}

namespace {

// The stand-in for a fetched page preview: the first https:// address in a text, described by its host
// (the local service does not go out to the web).
std::optional<QJsonObject> linkPreviewFor(const QString& text) {
    static const QRegularExpression link(u"https://[^\\s<>\"]+"_s);
    const QRegularExpressionMatch match = link.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const QUrl url(match.captured(0));
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    return QJsonObject{{u"url"_s, url.toString()},
                       {u"host"_s, url.host()},
                       {u"status"_s, u"OK"_s},
                       {u"title"_s, url.host()},
                       {u"description"_s, u"A page on %1"_s.arg(url.host())}};
}

}  // namespace

// The order matters: deduplicate, check the quote, bump the seq, insert, raise the sender's
// read_seq, re-read the row, then queue notifications. It must run in a transaction, so that the
// seq bump and the insert commit together.
PostResult ImStore::post(const NewMessage& in) {
    // An empty clientMessageId turns deduplication off, as system notes without one do. The key is
    // the conversation, sender and client id together.
    if (!in.clientMessageId.isEmpty()) {
        const auto existing = db_.one(u"SELECT %1 FROM messages WHERE conversation_id = ? AND sender_participant_id = ? "
                                      u"AND client_message_id = ?"_s.arg(kMessageColumns),
                                      {in.conversationId, in.senderParticipantId, in.clientMessageId});
        if (existing) {
            // A retry returns the stored message marked deduplicated and bumps no seq; it does not
            // announce again either.
            PostResult r{messageJson(*existing), true};
            r.message.insert(u"deduplicated"_s, true);
            return r;
        }
    }
    // The quoted message must be in the same conversation; it may be recalled.
    if (!in.quotedMessageId.isEmpty() &&
        !db_.one(u"SELECT 1 FROM messages WHERE message_id = ? AND conversation_id = ?"_s,
                 {in.quotedMessageId, in.conversationId}))
        throw ApiError::badRequest(u"quotedMessageId does not name a message of this conversation"_s);

    // A caller-supplied receivedAtMs replaces the clock for both the message and the
    // conversation's updated_at.
    const qint64 now = in.receivedAtMs.value_or(clock_.nowMs());
    // Raising last_seq in SQL and reading it back gives the new seq: last_seq 41 becomes 42 and
    // the message gets 42. When no row is updated, the conversation does not exist and the result
    // is 404.
    if (db_.exec(u"UPDATE conversations SET last_seq = last_seq + 1, updated_at = ? WHERE conversation_id = ?"_s,
                 {now, in.conversationId}) != 1)
        throw ApiError::notFound(u"no such conversation"_s);
    const qint64 seq = lastSeq(in.conversationId);
    const QString id = newId(u"m"_s);
    QJsonObject payload = in.payload;
    // A link preview is added only to TEXT messages that lack one, and it is stored as part of the
    // payload.
    if (in.messageType == u"TEXT"_s && !payload.contains(u"linkPreview"_s)) {
        if (auto linkPreview = linkPreviewFor(payload.value(u"text"_s).toString()))
            payload.insert(u"linkPreview"_s, *linkPreview);
    }
    const QString preview = previewFor(in.messageType, payload);
    auto nullable = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    // Status NORMAL and a NULL recalled_at are written as literals, so 12 values fill the 14
    // columns. Empty ids become NULL.
    db_.exec(
        u"INSERT INTO messages (%1, search_text) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'NORMAL', ?, NULL, ?, ?)"_s
            .arg(kMessageColumns),
        {id, in.conversationId, seq, nullable(in.senderParticipantId), nullable(in.senderEndpointId),
         nullable(in.clientMessageId), in.messageType, jsonText(payload), preview, now,
         nullable(in.quotedMessageId), searchTextFor(in.messageType, payload)});
    // The sender has read everything up to its own message.
    if (!in.senderParticipantId.isEmpty())
        db_.exec(u"UPDATE participants SET read_seq = ? WHERE participant_id = ? AND read_seq < ?"_s,
                 {seq, in.senderParticipantId, seq});
    // Re-reading the row makes the reply identical to what later reads of this message return.
    const auto row = db_.one(u"SELECT %1 FROM messages WHERE message_id = ?"_s.arg(kMessageColumns), {id});
    PostResult result{messageJson(*row), false};
    // Recipients and the sender are captured now, inside the transaction. The hub publish and the
    // listener calls run only when afterCommit fires them.
    if (in.announce) {
        const QStringList users = memberUserNos(in.conversationId);
        Participant sender;
        if (!in.senderParticipantId.isEmpty()) sender = participant(in.senderParticipantId).value_or(Participant{});
        const QJsonObject message = result.message;
        db_.afterCommit([this, users, sender, message, conversationId = in.conversationId, id] {
            hub_.publishOutbox(users, conversationId, u"MESSAGE_ACCEPTED"_s, QJsonObject{{u"message"_s, message}}, id);
            for (const auto& listener : listeners_) listener(message, sender);
        });
    }
    return result;
}

// Checks run in this order: the message exists (404), the caller is a member (404 or 403) and the
// sender (403), it is already recalled (its current form returns unchanged, so a repeat is no
// error), it is a system event (400), then the time window.
QJsonObject ImStore::recall(const QString& messageId, const QString& userNo) {
    const auto row = db_.one(u"SELECT %1 FROM messages WHERE message_id = ?"_s.arg(kMessageColumns), {messageId});
    if (!row) throw ApiError::notFound(u"no such message"_s);
    const QString conversationId = row->value(1).toString();
    const Participant me = requireMember(conversationId, userNo);
    if (row->value(3).toString() != me.id) throw ApiError::forbidden(u"only the sender may recall a message"_s);
    if (row->value(9).toString() == u"RECALLED"_s) return messageJson(*row);
    if (row->value(6).toString() == u"SYSTEM_EVENT"_s) throw ApiError::badRequest(u"system messages cannot be recalled"_s);
    // A message older than kRecallWindowMs, measured from received_at, is refused with business
    // code 43001.
    if (clock_.nowMs() - row->value(10).toLongLong() > kRecallWindowMs)
        throw ApiError::biz(43001, u"the recall window has passed"_s);
    db_.exec(u"UPDATE messages SET status = 'RECALLED', recalled_at = ? WHERE message_id = ?"_s, {clock_.nowMs(), messageId});
    // Re-reading gives the recalled shape, with an empty payload and a recalledAt, for both the
    // reply and the event.
    const QJsonObject message = *this->message(messageId);
    const QStringList users = memberUserNos(conversationId);
    db_.afterCommit([this, users, message, conversationId, messageId] {
        hub_.publishOutbox(users, conversationId, u"MESSAGE_RECALLED"_s, QJsonObject{{u"message"_s, message}}, messageId);
    });
    return message;
}

// Unknown ids and ids from other conversations are skipped silently, and a repeated id is reported
// once. INSERT OR IGNORE makes hiding an already hidden message harmless. Only the caller's own
// user is notified.
QStringList ImStore::deleteForMe(const QString& conversationId, const QString& userNo, const QStringList& messageIds) {
    const Participant me = requireMember(conversationId, userNo);
    QStringList deleted;
    for (const QString& id : messageIds) {
        if (deleted.contains(id)) continue;
        if (!db_.one(u"SELECT 1 FROM messages WHERE message_id = ? AND conversation_id = ?"_s, {id, conversationId})) continue;
        db_.exec(u"INSERT OR IGNORE INTO hidden_messages (participant_id, message_id) VALUES (?, ?)"_s, {me.id, id});
        deleted.append(id);
    }
    if (!deleted.isEmpty()) {
        db_.afterCommit([this, userNo, conversationId, deleted] {
            hub_.publishOutbox({userNo}, conversationId, u"MESSAGE_DELETED"_s,
                               QJsonObject{{u"kind"_s, u"DELETE_FOR_ME"_s},
                                           {u"conversationId"_s, conversationId},
                                           {u"messageIds"_s, QJsonArray::fromStringList(deleted)}},
                               conversationId);
        });
    }
    return deleted;
}

// Hides every message up to the current last seq for this participant through kVisible, and raises
// read_seq to it. E.g. with last seq 57, messages 1 to 57 disappear for this participant and 58
// onward stay visible.
qint64 ImStore::clearForMe(const QString& conversationId, const QString& userNo) {
    const Participant me = requireMember(conversationId, userNo);
    const qint64 seq = lastSeq(conversationId);
    db_.exec(u"UPDATE participants SET cleared_before_seq = ?, read_seq = MAX(read_seq, ?) WHERE participant_id = ?"_s,
             {seq, seq, me.id});
    db_.afterCommit([this, userNo, conversationId, seq] {
        hub_.publishOutbox({userNo}, conversationId, u"MESSAGE_DELETED"_s,
                           QJsonObject{{u"kind"_s, u"CLEAR_FOR_ME"_s},
                                       {u"conversationId"_s, conversationId},
                                       {u"clearedBeforeSeq"_s, seq}},
                           conversationId);
    });
    return seq;
}

void ImStore::markRead(const QString& conversationId, const QString& userNo, const QString& participantId, qint64 readSeq) {
    const Participant me = requireMember(conversationId, userNo);
    if (participantId != me.id) throw ApiError::forbidden(u"participantId is not yours in this conversation"_s);
    // Capping at the last seq and updating only upward: with last seq 30, readSeq 50 stores 30,
    // and a later readSeq 20 leaves 30.
    const qint64 capped = std::min(readSeq, lastSeq(conversationId));
    db_.exec(u"UPDATE participants SET read_seq = ? WHERE participant_id = ? AND read_seq < ?"_s, {capped, me.id, capped});
}

// Fetches one row more than the limit to learn whether more exist without a count query.
QJsonObject ImStore::page(const QString& conversationId, const QString& userNo, std::optional<qint64> afterSeq,
                          std::optional<qint64> beforeSeq, int limit) const {
    const Participant me = requireMember(conversationId, userNo);
    // afterSeq pages forward in ascending order, while beforeSeq or no cursor pages backward from
    // the newest.
    if (afterSeq && beforeSeq) throw ApiError::badRequest(u"use afterSeq or beforeSeq, not both"_s);
    const QString base = u"SELECT %1 FROM messages m WHERE m.conversation_id = ? AND %2"_s.arg(prefixed(kMessageColumns, u"m"_s), kVisible);
    std::vector<Row> rows;
    bool ascending = false;
    if (afterSeq) {
        rows = db_.select(base + u" AND m.seq > ? ORDER BY m.seq ASC LIMIT ?"_s,
                          {conversationId, me.clearedBeforeSeq, me.id, *afterSeq, limit + 1});
        ascending = true;
    } else if (beforeSeq) {
        rows = db_.select(base + u" AND m.seq < ? ORDER BY m.seq DESC LIMIT ?"_s,
                          {conversationId, me.clearedBeforeSeq, me.id, *beforeSeq, limit + 1});
    } else {
        rows = db_.select(base + u" ORDER BY m.seq DESC LIMIT ?"_s, {conversationId, me.clearedBeforeSeq, me.id, limit + 1});
    }
    const bool hasMore = int(rows.size()) > limit;
    if (hasMore) rows.pop_back();
    // Descending results are reversed, so items always run from oldest to newest.
    if (!ascending) std::reverse(rows.begin(), rows.end());
    QJsonArray items;
    for (const Row& r : rows) items.append(messageJson(r));
    QJsonObject out{{u"items"_s, items}, {u"hasMore"_s, hasMore}};
    // The cursor is the newest seq returned for afterSeq pages and the oldest for the others. E.g.
    // limit 2 with no cursor fetches 10, 9 and 8, drops 8, returns 9 and 10, and gives cursor 9.
    if (hasMore && !rows.empty())
        out.insert(u"nextCursor"_s, QString::number((ascending ? rows.back() : rows.front()).value(2).toLongLong()));
    return out;
}

// Builds a window centred on aroundSeq, which itself falls in the newer half.
QJsonObject ImStore::around(const QString& conversationId, const QString& userNo, qint64 aroundSeq, int limit) const {
    const Participant me = requireMember(conversationId, userNo);
    const QString base = u"SELECT %1 FROM messages m WHERE m.conversation_id = ? AND %2"_s.arg(prefixed(kMessageColumns, u"m"_s), kVisible);
    auto older = db_.select(base + u" AND m.seq < ? ORDER BY m.seq DESC LIMIT ?"_s,
                            {conversationId, me.clearedBeforeSeq, me.id, aroundSeq, limit + 1});
    // The newer side starts at aroundSeq and allows limit+1 rows, the anchor plus limit after it.
    // One more row is fetched to detect hasMoreAfter. With limit 20: up to 20 before, the anchor,
    // then 20 after.
    auto newer = db_.select(base + u" AND m.seq >= ? ORDER BY m.seq ASC LIMIT ?"_s,
                            {conversationId, me.clearedBeforeSeq, me.id, aroundSeq, limit + 2});
    const bool hasMoreBefore = int(older.size()) > limit;
    if (hasMoreBefore) older.pop_back();
    const bool hasMoreAfter = int(newer.size()) > limit + 1;
    if (hasMoreAfter) newer.pop_back();
    std::reverse(older.begin(), older.end());
    QJsonArray items;
    for (const Row& r : older) items.append(messageJson(r));
    for (const Row& r : newer) items.append(messageJson(r));
    return {{u"items"_s, items}, {u"hasMoreBefore"_s, hasMoreBefore}, {u"hasMoreAfter"_s, hasMoreAfter}};
}

QJsonObject ImStore::search(const QString& conversationId, const QString& userNo, const QString& keyword,
                            std::optional<qint64> beforeSeq, int limit) const {
    const Participant me = requireMember(conversationId, userNo);
    // Backslash, % and _ in the keyword are escaped so they match literally: "50%" is searched for
    // as "%50\%%".
    QString escaped = keyword.simplified(); // stored search texts have their spaces collapsed too
    escaped.replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s).replace(u"_"_s, u"\\_"_s);
    // Only TEXT and CARD messages that are not recalled are searched, newest first. The cursor is
    // the oldest seq returned, for use as the next beforeSeq.
    auto rows = db_.select(
        u"SELECT %1 FROM messages m WHERE m.conversation_id = ? AND %2 AND m.seq < ? AND m.message_type IN "
        u"('TEXT', 'CARD') "
        u"AND m.status <> 'RECALLED' AND m.search_text LIKE ? ESCAPE '\\' ORDER BY m.seq DESC LIMIT ?"_s.arg(
            prefixed(kMessageColumns, u"m"_s), kVisible),
        {conversationId, me.clearedBeforeSeq, me.id, beforeSeq.value_or(std::numeric_limits<qint64>::max()),
         u"%"_s + escaped + u"%"_s, limit + 1});
    const bool hasMore = int(rows.size()) > limit;
    if (hasMore) rows.pop_back();
    QJsonArray items;
    for (const Row& r : rows) items.append(messageJson(r));
    QJsonObject out{{u"items"_s, items}, {u"hasMore"_s, hasMore}};
    if (hasMore && !rows.empty()) out.insert(u"nextCursor"_s, QString::number(rows.back().value(2).toLongLong()));
    return out;
}

// Counts visible messages after read_seq that this participant did not send, leaving out system
// events and recalled messages. A non-member gets 0.
qint64 ImStore::unreadCount(const QString& conversationId, const QString& userNo) const {
    const auto me = participantOfUser(conversationId, userNo);
    if (!me) return 0;
    const auto row = db_.one(
        u"SELECT COUNT(*) FROM messages m WHERE m.conversation_id = ? AND %1 AND m.seq > ? "
        u"AND (m.sender_participant_id IS NULL OR m.sender_participant_id <> ?) "
        u"AND m.message_type <> 'SYSTEM_EVENT' AND m.status <> 'RECALLED'"_s.arg(kVisible),
        {conversationId, me->clearedBeforeSeq, me->id, me->readSeq, me->id});
    return row ? row->value(0).toLongLong() : 0;
}

// The preview is taken from the newest visible message of any type, and a recalled one reads
// "Message recalled". A non-member gets only the id, the title and an unread count of 0.
QJsonObject ImStore::summary(const QString& conversationId, const QString& userNo) const {
    QJsonObject s{{u"conversationId"_s, conversationId},
                  {u"title"_s, title(conversationId)},
                  {u"unreadCount"_s, unreadCount(conversationId, userNo)}};
    const auto me = participantOfUser(conversationId, userNo);
    if (!me) return s;
    const auto last = db_.one(
        u"SELECT m.preview, m.status, m.received_at FROM messages m WHERE m.conversation_id = ? AND %1 "
        u"ORDER BY m.seq DESC LIMIT 1"_s.arg(kVisible),
        {conversationId, me->clearedBeforeSeq, me->id});
    if (last) {
        s.insert(u"lastMessagePreview"_s,
                 last->value(1).toString() == u"RECALLED"_s ? u"Message recalled"_s : last->value(0).toString());
        s.insert(u"lastMessageAt"_s, isoTime(last->value(2).toLongLong()));
    }
    return s;
}

// FEEDBACK conversations are left out, and the most recently updated come first. Each entry costs
// further queries through summary and lastSeq, and pinned and archived are always false.
QJsonArray ImStore::inbox(const QString& userNo) const {
    QJsonArray out;
    for (const Row& r : db_.select(
             u"SELECT c.conversation_id, c.conversation_type, c.title, c.updated_at FROM conversations c "
             u"JOIN participants p ON p.conversation_id = c.conversation_id "
             u"WHERE p.user_no = ? AND p.left_at IS NULL AND c.conversation_type <> 'FEEDBACK' "
             u"ORDER BY c.updated_at DESC"_s,
             {userNo})) {
        const QString id = r.value(0).toString();
        const QJsonObject s = summary(id, userNo);
        QJsonObject item{{u"conversationId"_s, id},
                         {u"conversationType"_s, r.value(1).toString()},
                         {u"title"_s, r.value(2).toString()},
                         {u"lastMessageSeq"_s, lastSeq(id)},
                         {u"unreadCount"_s, s.value(u"unreadCount"_s)},
                         {u"pinned"_s, false},
                         {u"archived"_s, false},
                         {u"updatedAt"_s, isoTime(r.value(3).toLongLong())}};
        if (s.contains(u"lastMessagePreview"_s)) item.insert(u"lastMessagePreview"_s, s.value(u"lastMessagePreview"_s));
        out.append(item);
    }
    return out;
}

// Active participants are listed in insertion (rowid) order. Empty role, person and avatar values
// come out as JSON null, and avatars are passed through served().
QJsonObject ImStore::participantsView(const QString& conversationId, const QString& userNo) const {
    const Participant me = requireMember(conversationId, userNo);
    QJsonArray list;
    for (const Row& r : db_.select(
             u"SELECT %1 FROM participants WHERE conversation_id = ? AND left_at IS NULL ORDER BY rowid"_s.arg(kParticipantColumns),
             {conversationId})) {
        const Participant p = participantFrom(r);
        QJsonObject o{{u"participantId"_s, p.id}, {u"participantType"_s, p.type}, {u"displayName"_s, p.displayName}};
        o.insert(u"role"_s, p.role.isEmpty() ? QJsonValue() : QJsonValue(p.role));
        o.insert(u"personNo"_s, p.personNo.isEmpty() ? QJsonValue() : QJsonValue(p.personNo));
        o.insert(u"avatar"_s, p.avatar.isEmpty() ? QJsonValue() : QJsonValue(served(p.avatar)));
        list.append(o);
    }
    return {{u"myParticipantId"_s, me.id}, {u"participants"_s, list}};
}

// Notifies the active human members plus any extraUsers not already among them. Publishing waits
// for afterCommit, like the message events above.
void ImStore::announce(const QString& conversationId, const QString& eventType, const QJsonObject& payload,
                       const QStringList& extraUsers) {
    QStringList users = memberUserNos(conversationId);
    for (const QString& u : extraUsers)
        if (!users.contains(u)) users.append(u);
    db_.afterCommit([this, users, conversationId, eventType, payload] {
        hub_.publishOutbox(users, conversationId, eventType, payload, conversationId);
    });
}

}  // namespace kiwa::service
