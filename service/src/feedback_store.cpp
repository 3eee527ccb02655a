/*
 * Keeps support feedback threads on top of IM conversations. Each row in feedback_threads points
 * at a conversation that submit creates, with the user as a MEMBER participant and a system
 * participant holding the SUPPORT role. Every message goes through post, which hands it to ImStore
 * and may then rewrite its preview: the user's first one, a later append, a support reply and the
 * closing marker alike. Reads check ownership through ownThread, shape threads with threadJson,
 * and turn stored upload addresses into served ones with resolved, which depends on setBaseUrl. A
 * thread leaves OPEN only through close, after which append and reply refuse with 409.
 */
#include "feedback_store.h"

#include "clock.h"
#include "common.h"
#include "database.h"
#include "im_store.h"

#include <QRegularExpression>
#include <QUrl>

namespace kiwa::service {

namespace {

// Upload keys must start with this prefix followed by '/'. So user_upload/a.png passes the prefix
// test, while user_upload.png and other_scene/a.png are refused.
const QString kUploadScene = u"user_upload"_s;
// Role given to the system participant in submit. supportParticipant finds that participant by
// this role, and messages labels senders by it, so all three rely on the same value.
const QString kSupportRole = u"SUPPORT"_s;
// The column order must match the ThreadRow fields that threadRow fills by index: value(0) is
// thread_id, through to value(5), which is created_at.
const QString kThreadColumns = u"thread_id, user_no, conversation_id, status, content, created_at"_s;

// Collapses whitespace runs and cuts text longer than 120 characters to 119 plus an ellipsis, so
// 200 characters become 120. With no text it gives '[video]' if any address is a video, '[image]'
// if there are addresses but no video, and an empty string if there are none.
QString feedbackPreview(const QString& text, const QJsonArray& urls) {
    const QString simplified = text.simplified();
    if (!simplified.isEmpty())
        return simplified.size() > 120 ? simplified.left(119) + u"…"_s : simplified;
    for (const QJsonValue& url : urls)
        if (isFeedbackVideo(url.toString()))
            return u"[video]"_s;
    return urls.isEmpty() ? QString() : u"[image]"_s;
}

} // namespace

// Matching the parsed URL's path keeps a query from hiding the extension: .../clip.MOV?sig=1 gives
// path .../clip.MOV, which matches case-insensitively. When parsing yields an empty path, the raw
// string is matched instead.
bool isFeedbackVideo(const QString& keyOrUrl) {
    static const QRegularExpression video(u"\\.(mp4|mov|m4v|avi|webm|mkv|3gp)$"_s,
                                          QRegularExpression::CaseInsensitiveOption);
    const QString path = QUrl(keyOrUrl).path();
    return video.match(path.isEmpty() ? keyOrUrl : path).hasMatch();
}

// A key is refused unless it starts with the upload prefix, has a row in objects and that row
// belongs to userNo. The caps are checked only after every key has passed, so four valid pictures
// fail with the count message. A repeated key is counted twice. Each address is the IM base
// placeholder, then '/oss/', then the key.
QStringList FeedbackStore::addressesOf(const QString& userNo, const QStringList& objectKeys) const {
    int images = 0, videos = 0;
    QStringList out;
    for (const QString& key : objectKeys) {
        const auto row = db_.one(u"SELECT user_no FROM objects WHERE object_key = ?"_s, {key});
        if (!key.startsWith(kUploadScene + u'/') || !row || row->value(0).toString() != userNo)
            throw ApiError::badRequest(
                u"screenshotUrls must name files you uploaded with scene user_upload"_s);
        // Classifies by the key's extension alone; anything outside the video list counts as a
        // picture.
        ++(isFeedbackVideo(key) ? videos : images);
        out.append(ImStore::kBasePlaceholder + u"/oss/"_s + key);
    }
    if (images > kFeedbackMaxImages || videos > kFeedbackMaxVideos)
        throw ApiError::badRequest(u"at most %1 pictures and %2 video per message"_s.arg(kFeedbackMaxImages)
                                       .arg(kFeedbackMaxVideos));
    return out;
}

// The conversation and both participants come first so the thread row can store the conversation
// id that list and threadJson join on. The user's participant id is kept because the submitted
// content is posted from it as the first message.
QString FeedbackStore::submit(const QString& userNo, const FeedbackSubmission& submission) {
    const QString conversationId = im_.createConversation(kFeedbackConversationType, u"Kiwa Support"_s, {});
    const QString userParticipant =
        im_.addParticipant(conversationId, u"USER"_s, userNo, QString(), QString(), QString(), u"MEMBER"_s);
    im_.addParticipant(conversationId, u"SYSTEM"_s, QString(), u"Kiwa Support"_s, QString(), QString(),
                       kSupportRole);
    // Thread ids are 'fb' followed by a UUID with its hyphens removed.
    const QString threadId = u"fb"_s + newUuid().remove(u'-');
    db_.exec(u"INSERT INTO feedback_threads (thread_id, user_no, conversation_id, status, category, content, "
             u"app_version, device_info, created_at) VALUES (?, ?, ?, 'OPEN', ?, ?, ?, ?, ?)"_s,
             {threadId, userNo, conversationId, submission.category, submission.content,
              submission.appVersion, submission.deviceInfo, clock_.nowMs()});
    post(conversationId, userParticipant, submission.content, submission.screenshotUrls, false);
    return threadId;
}

// Pages start at 0, and the offset page × size is computed in 64 bits: page 2 of size 20 skips 40
// rows. Ordering by the conversation's updated_at puts threads with recent messages first. The
// total counts all of the user's threads and is 0 if the count yields no row.
QJsonObject FeedbackStore::list(const QString& userNo, int page, int size) const {
    QJsonArray items;
    for (const Row& r : db_.select(u"SELECT t.thread_id, t.user_no, t.conversation_id, t.status, t.content, "
                                   u"t.created_at FROM feedback_threads t JOIN conversations c ON "
                                   u"c.conversation_id = t.conversation_id WHERE t.user_no = ? "
                                   u"ORDER BY c.updated_at DESC, t.created_at DESC LIMIT ? OFFSET ?"_s,
                                   {userNo, size, qint64(page) * size})) {
        items.append(threadJson({r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                                 r.value(3).toString(), r.value(4).toString(), r.value(5).toLongLong()}));
    }
    const auto total = db_.one(u"SELECT COUNT(*) FROM feedback_threads WHERE user_no = ?"_s, {userNo});
    return {{u"items"_s, items},
            {u"page"_s, page},
            {u"size"_s, size},
            {u"total"_s, total ? total->value(0).toLongLong() : 0}};
}

// Sums ImStore's unread count over every thread of the user, open or closed.
int FeedbackStore::unreadTotal(const QString& userNo) const {
    qint64 total = 0;
    for (const Row& r :
         db_.select(u"SELECT conversation_id FROM feedback_threads WHERE user_no = ?"_s, {userNo}))
        total += im_.unreadCount(r.value(0).toString(), userNo);
    return int(total);
}

QJsonObject FeedbackStore::thread(const QString& userNo, const QString& threadId) const {
    return threadJson(ownThread(userNo, threadId));
}

// Fetches the newest limit messages by seq and walks them backwards so the result runs oldest
// first. With seqs 1 to 10 and limit 3, the query yields 10, 9, 8 and the array holds 8, 9, 10.
QJsonArray FeedbackStore::messages(const QString& userNo, const QString& threadId, int limit) const {
    const ThreadRow t = ownThread(userNo, threadId);
    QJsonArray out;
    const auto rows = db_.select(
        u"SELECT m.message_id, m.seq, m.message_type, m.payload, m.received_at, p.participant_type, p.role "
        u"FROM messages m LEFT JOIN participants p ON p.participant_id = m.sender_participant_id "
        u"WHERE m.conversation_id = ? ORDER BY m.seq DESC LIMIT ?"_s,
        {t.conversationId, limit});
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const Row& r = *it;
        const QJsonObject payload = parseJson(r.value(3).toString().toUtf8()).object();
        // A sender is USER when its participant type is USER and SUPPORT when its role is the
        // support role. Anything else is SYSTEM, including a sender id that joins no participant,
        // as with the closing marker posted without one.
        QString senderType = u"SYSTEM"_s;
        if (r.value(5).toString() == u"USER"_s)
            senderType = u"USER"_s;
        else if (r.value(6).toString() == kSupportRole)
            senderType = u"SUPPORT"_s;
        QJsonArray urls;
        for (const QJsonValue& url : payload.value(u"screenshotUrls"_s).toArray())
            urls.append(resolved(url.toString()));
        QJsonObject m{{u"messageId"_s, r.value(0).toString()},
                      {u"seq"_s, r.value(1).toLongLong()},
                      {u"senderType"_s, senderType},
                      {u"text"_s, payload.value(u"text"_s).toString()},
                      {u"screenshotUrls"_s, urls},
                      {u"serverReceivedAt"_s, isoTime(r.value(4).toLongLong())}};
        // Only SYSTEM_EVENT messages get a payload object, holding just their event name; all
        // others get payload null.
        m.insert(u"payload"_s, r.value(2).toString() == u"SYSTEM_EVENT"_s
                                   ? QJsonValue(QJsonObject{{u"event"_s, payload.value(u"event"_s)}})
                                   : QJsonValue());
        out.append(m);
    }
    return out;
}

// Ownership is checked first, so another user's thread gives 404 before its status is looked at; a
// closed thread gives 409. If the user has no participant in the conversation, the message is
// posted with an empty sender id.
QString FeedbackStore::append(const QString& userNo, const QString& threadId, const QString& text,
                              const QStringList& screenshotUrls) {
    const ThreadRow t = ownThread(userNo, threadId);
    if (t.status != u"OPEN"_s)
        throw ApiError::biz(409, u"this feedback has ended; start a new one"_s);
    const auto me = im_.participantOfUser(t.conversationId, userNo);
    return post(t.conversationId, me ? me->id : QString(), text, screenshotUrls, false);
}

// Marks everything up to the conversation's current last seq as read. Does nothing when the user
// has no participant there.
void FeedbackStore::markRead(const QString& userNo, const QString& threadId) {
    const ThreadRow t = ownThread(userNo, threadId);
    const auto me = im_.participantOfUser(t.conversationId, userNo);
    if (me)
        im_.markRead(t.conversationId, userNo, me->id, im_.lastSeq(t.conversationId));
}

// The status is written before the closing marker is posted. The marker is a SYSTEM_EVENT with no
// sender, carrying kFeedbackClosedEvent, and threadJson skips such messages when picking the last
// preview.
void FeedbackStore::close(const QString& userNo, const QString& threadId, const QString& reason) {
    const ThreadRow t = ownThread(userNo, threadId);
    if (t.status != u"OPEN"_s)
        throw ApiError::biz(409, u"this feedback has already ended"_s);
    db_.exec(
        u"UPDATE feedback_threads SET status = 'CLOSED', close_reason = ?, closed_at = ? WHERE thread_id = ?"_s,
        {reason, clock_.nowMs(), threadId});
    post(t.conversationId, QString(), u"This feedback has ended"_s, {}, true);
}

// Unlike the user methods, this accepts any thread id with no ownership check. The message is sent
// as the support-role participant, or with an empty sender id if there is none.
QString FeedbackStore::reply(const QString& threadId, const QString& text,
                             const QStringList& screenshotUrls) {
    const auto t = threadRow(threadId);
    if (!t)
        throw ApiError::notFound(u"no such feedback thread"_s);
    if (t->status != u"OPEN"_s)
        throw ApiError::biz(409, u"this feedback has ended"_s);
    return post(t->conversationId, supportParticipant(t->conversationId), text, screenshotUrls, false);
}

// Same ordering as list, restricted to OPEN threads, returning only the first id.
std::optional<QString> FeedbackStore::latestOpenThread(const QString& userNo) const {
    const auto row =
        db_.one(u"SELECT t.thread_id FROM feedback_threads t JOIN conversations c ON "
                u"c.conversation_id = t.conversation_id WHERE t.user_no = ? AND t.status = 'OPEN' "
                u"ORDER BY c.updated_at DESC, t.created_at DESC LIMIT 1"_s,
                {userNo});
    if (!row)
        return std::nullopt;
    return row->value(0).toString();
}

bool FeedbackStore::isOpen(const QString& threadId) const {
    const auto t = threadRow(threadId);
    return t && t->status == u"OPEN"_s;
}

std::optional<FeedbackStore::ThreadRow> FeedbackStore::threadRow(const QString& threadId) const {
    const auto r =
        db_.one(u"SELECT %1 FROM feedback_threads WHERE thread_id = ?"_s.arg(kThreadColumns), {threadId});
    if (!r)
        return std::nullopt;
    return ThreadRow{r->value(0).toString(), r->value(1).toString(), r->value(2).toString(),
                     r->value(3).toString(), r->value(4).toString(), r->value(5).toLongLong()};
}

FeedbackStore::ThreadRow FeedbackStore::ownThread(const QString& userNo, const QString& threadId) const {
    const auto t = threadRow(threadId);
    // Someone else's thread is answered like a missing one: ids do not leak.
    if (!t || t->userNo != userNo)
        throw ApiError::notFound(u"no such feedback thread"_s);
    return *t;
}

// Without a conversation row, lastMessageSeq is 0 and lastActivityAt falls back to the thread's
// creation time. The preview comes from the newest message that is not a SYSTEM_EVENT; an empty or
// missing one is sent as null.
QJsonObject FeedbackStore::threadJson(const ThreadRow& t) const {
    const auto conversation = db_.one(
        u"SELECT updated_at, last_seq FROM conversations WHERE conversation_id = ?"_s, {t.conversationId});
    const auto last = db_.one(u"SELECT preview FROM messages WHERE conversation_id = ? AND message_type <> "
                              u"'SYSTEM_EVENT' ORDER BY seq DESC LIMIT 1"_s,
                              {t.conversationId});
    QJsonObject o{
        {u"threadId"_s, t.threadId},
        {u"conversationId"_s, t.conversationId},
        {u"status"_s, t.status},
        {u"unreadCount"_s, im_.unreadCount(t.conversationId, t.userNo)},
        {u"lastMessageSeq"_s, conversation ? conversation->value(1).toLongLong() : 0},
        {u"content"_s, t.content},
        {u"lastActivityAt"_s, isoTime(conversation ? conversation->value(0).toLongLong() : t.createdAt)},
        {u"createdAt"_s, isoTime(t.createdAt)}};
    const QString preview = last ? last->value(0).toString() : QString();
    o.insert(u"lastMessagePreview"_s, preview.isEmpty() ? QJsonValue() : QJsonValue(preview));
    return o;
}

// Returns an empty string when the conversation has no participant with the support role.
QString FeedbackStore::supportParticipant(const QString& conversationId) const {
    const auto row =
        db_.one(u"SELECT participant_id FROM participants WHERE conversation_id = ? AND role = ?"_s,
                {conversationId, kSupportRole});
    return row ? row->value(0).toString() : QString();
}

// Closing markers are SYSTEM_EVENT messages and everything else is TEXT. The payload always has
// text, screenshotUrls and a null linkPreview; a marker also gets the event name.
QString FeedbackStore::post(const QString& conversationId, const QString& senderParticipantId,
                            const QString& text, const QStringList& screenshotUrls, bool closedMarker) {
    NewMessage m;
    m.conversationId = conversationId;
    m.senderParticipantId = senderParticipantId;
    m.messageType = closedMarker ? u"SYSTEM_EVENT"_s : u"TEXT"_s;
    const QJsonArray urls = QJsonArray::fromStringList(screenshotUrls);
    m.payload = {{u"text"_s, text}, {u"screenshotUrls"_s, urls}, {u"linkPreview"_s, QJsonValue()}};
    if (closedMarker)
        m.payload.insert(u"event"_s, kFeedbackClosedEvent);
    const QJsonObject message = im_.post(m).message;
    const QString messageId = message.value(u"messageId"_s).toString();
    // The IM preview of a text message is its text; a message of pictures alone says what it holds.
    if (!closedMarker && text.trimmed().isEmpty())
        db_.exec(u"UPDATE messages SET preview = ? WHERE message_id = ?"_s,
                 {feedbackPreview(text, urls), messageId});
    return messageId;
}

// Swaps a leading ImStore base placeholder for the configured base URL and returns any other
// string unchanged.
QString FeedbackStore::resolved(const QString& stored) const {
    if (stored.startsWith(ImStore::kBasePlaceholder))
        return baseUrl_ + stored.mid(ImStore::kBasePlaceholder.size());
    return stored;
}

} // namespace kiwa::service
