// Feedback threads: submit, list, unread total, one thread and its messages, append, read, close.

#include "common.h"
#include "database.h"
#include "feedback_store.h"
#include "router.h"
#include "service_app.h"

#include <QTimer>

namespace kiwa::service {

namespace {

// The only categories a submission may name.
const QStringList kCategories{u"complaint"_s, u"suggestion"_s, u"bug"_s, u"payment"_s};
const QString kDefaultCategory = u"suggestion"_s;
// The text of each scripted support answer.
const QString kAutoReplyText =
    u"Thanks for writing to us! We've got your message and will get back to you here soon."_s;

// Input is capped at 100000 characters before trimming; the trimmed text must be 1 to
// kFeedbackMaxText characters, so whitespace-only content is refused.
QString feedbackText(const QJsonObject& body) {
    const QString text = reqString(body, u"content"_s, 100000).trimmed();
    if (text.isEmpty() || text.size() > kFeedbackMaxText)
        throw ApiError::badRequest(u"content must be 1 to %1 characters"_s.arg(kFeedbackMaxText));
    return text;
}

// An optional short text field (null reads as absent).
QString optionalText(const QJsonObject& body, const QString& key, int maxLen) {
    // A null and an absent field both give an empty text; otherwise the value is trimmed, so "  x
    // " gives "x". Type and length checks are left to optString.
    if (body.value(key).isNull())
        return {};
    return optString(body, key, maxLen).value_or(QString()).trimmed();
}

// An absent or null field gives no keys. Otherwise each item must be a non-blank text of at most
// 512 characters, a limit checked before trimming. The keys become addresses only later, through
// addressesOf.
QStringList objectKeysOf(const QJsonObject& body) {
    if (!body.contains(u"screenshotUrls"_s) || body.value(u"screenshotUrls"_s).isNull())
        return {};
    const QJsonArray keys = reqArray(body, u"screenshotUrls"_s, kFeedbackMaxImages + kFeedbackMaxVideos);
    QStringList out;
    for (const QJsonValue& key : keys) {
        if (!key.isString() || key.toString().trimmed().isEmpty() || key.toString().size() > 512)
            throw ApiError::badRequest(u"screenshotUrls must be object keys (texts)"_s);
        out.append(key.toString().trimmed());
    }
    return out;
}

// An absent or null category falls back to the default; any other value must be one of the four
// names.
QString categoryOf(const QJsonObject& body) {
    if (!body.contains(u"category"_s) || body.value(u"category"_s).isNull())
        return kDefaultCategory;
    const QString category = reqString(body, u"category"_s, 32);
    if (!kCategories.contains(category))
        throw ApiError::badRequest(u"category must be one of %1"_s.arg(kCategories.join(u", "_s)));
    return category;
}

// The scripted support answer of --feedback-auto-reply, some time after each message of the user.
void scheduleAutoReply(Services& s, const QString& threadId) {
    // A negative delay turns the scripted answer off.
    if (s.config.feedbackAutoReplyMs < 0)
        return;
    // The timer is bound to s.hub, and threadId is captured by value because the request is gone
    // when the timer fires.
    QTimer::singleShot(s.config.feedbackAutoReplyMs, s.hub, [&s, threadId] {
        try {
            // Openness is checked when the timer fires, so a thread closed in the meantime gets no
            // answer. Errors are caught here because the callback runs from the event loop, not
            // inside a route.
            if (s.feedback->isOpen(threadId))
                s.inTransaction([&] { s.feedback->reply(threadId, kAutoReplyText, {}); });
        } catch (...) {
            qWarning("kiwa-service: the scripted feedback reply failed");
        }
    });
}

void registerThreadRoutes(Services& s) {
    Router& r = *s.router;
    r.add("GET", u"/api/feedback/threads/{threadId}"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue {
              // The base URL is set on the shared store before each read, so the addresses it
              // returns point at the host this request reached.
              s.feedback->setBaseUrl(ctx.baseUrl());
              return QJsonObject{{u"thread"_s, s.feedback->thread(ctx.userNo, ctx.param(0))}};
          });
    r.add(
        "GET", u"/api/feedback/threads/{threadId}/messages"_s, Access::User,
        [&s](RequestContext& ctx) -> QJsonValue {
            // The limit must be 1 to kFeedbackMaxMessages and defaults to that maximum.
            const auto limit = queryInt(ctx.req.queryValue(u"limit"_s), u"limit"_s, 1, kFeedbackMaxMessages);
            s.feedback->setBaseUrl(ctx.baseUrl());
            return QJsonObject{{u"items"_s, s.feedback->messages(ctx.userNo, ctx.param(0),
                                                                 int(limit.value_or(kFeedbackMaxMessages)))}};
        });
    r.add("POST", u"/api/feedback/threads/{threadId}/messages"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue {
              const QJsonObject body = ctx.body();
              const QString text = feedbackText(body);
              const QStringList keys = objectKeysOf(body);
              // Turning keys into addresses and appending the message share one transaction.
              const QString id = s.inTransaction([&] {
                  return s.feedback->append(ctx.userNo, ctx.param(0), text,
                                            s.feedback->addressesOf(ctx.userNo, keys));
              });
              // Scheduled once the transaction has returned, so every successful user message
              // earns one scripted answer.
              scheduleAutoReply(s, ctx.param(0));
              return QJsonObject{{u"messageId"_s, id}};
          });
    r.add("POST", u"/api/feedback/threads/{threadId}/read"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue {
              s.inTransaction([&] { s.feedback->markRead(ctx.userNo, ctx.param(0)); });
              return QJsonValue::Null;
          });
    r.add("POST", u"/api/feedback/threads/{threadId}/close"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue {
              // The close reason is optional and may be up to 200 characters.
              const QString reason = optionalText(ctx.body(), u"reason"_s, 200);
              s.inTransaction([&] { s.feedback->close(ctx.userNo, ctx.param(0), reason); });
              return QJsonValue::Null;
          });
}

} // namespace

void registerFeedbackApi(Services& s) {
    Router& r = *s.router;
    r.add("POST", u"/api/feedback/submit"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QJsonObject body = ctx.body();
        FeedbackSubmission submission;
        // Every field is validated before the transaction opens, so a bad request writes nothing.
        submission.category = categoryOf(body);
        submission.content = feedbackText(body);
        submission.appVersion = optionalText(body, u"appVersion"_s, 200);
        submission.deviceInfo = optionalText(body, u"deviceInfo"_s, 200);
        const QStringList keys = objectKeysOf(body);
        // The thread and its screenshot addresses are written in one transaction, and the
        // auto-answer is scheduled only after it returns.
        const QString threadId = s.inTransaction([&] {
            submission.screenshotUrls = s.feedback->addressesOf(ctx.userNo, keys);
            return s.feedback->submit(ctx.userNo, submission);
        });
        scheduleAutoReply(s, threadId);
        return QJsonObject{{u"threadId"_s, threadId}};
    });
    r.add("GET", u"/api/feedback/threads"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        // page ranges from 0 to 100000 and defaults to 0; size ranges from 1 to 100 and defaults
        // to 20.
        const auto page = queryInt(ctx.req.queryValue(u"page"_s), u"page"_s, 0, 100000);
        const auto size = queryInt(ctx.req.queryValue(u"size"_s), u"size"_s, 1, 100);
        return s.feedback->list(ctx.userNo, int(page.value_or(0)), int(size.value_or(20)));
    });
    // The user's unread total over all of their threads.
    r.add("GET", u"/api/feedback/unread-count"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        return QJsonObject{{u"count"_s, s.feedback->unreadTotal(ctx.userNo)}};
    });
    registerThreadRoutes(s);
}

// The support side for tests and demos: a reply to a thread (by id, or the user's latest open one).
void registerFeedbackTestHooks(Services& s) {
    s.router->add(
        "POST", u"/__test/feedback-reply"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
            // Any non-loopback peer is refused before the body is read.
            if (!ctx.req.peerIsLoopback)
                throw ApiError::forbidden(u"test hooks answer loopback peers only"_s);
            const QJsonObject body = ctx.body();
            const QString text = reqString(body, u"text"_s, 5000);
            QStringList urls;
            // The reply's URLs are taken as given: a non-text item becomes an empty text, and no
            // key is turned into an address.
            if (body.value(u"screenshotUrls"_s).isArray())
                for (const QJsonValue& url : body.value(u"screenshotUrls"_s).toArray())
                    urls.append(url.toString());
            return s.inTransaction([&] {
                // An explicit threadId wins; without one, userNo is required and that user's
                // latest open thread is used.
                QString threadId = optString(body, u"threadId"_s, 128).value_or(QString());
                if (threadId.isEmpty()) {
                    const auto latest = s.feedback->latestOpenThread(reqString(body, u"userNo"_s, 64));
                    if (!latest)
                        throw ApiError::notFound(u"that user has no open feedback thread"_s);
                    threadId = *latest;
                }
                // The reply is written in the same transaction as the thread lookup.
                const QString messageId = s.feedback->reply(threadId, text, urls);
                return QJsonObject{{u"threadId"_s, threadId}, {u"messageId"_s, messageId}};
            });
        });
}

} // namespace kiwa::service
