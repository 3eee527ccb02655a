/*
 * Implements the feedback calls over HttpClient: each method builds a path and a request (a query
 * or a JSON body), awaits the HTTP call, and then either checks the answer against a schema from
 * feedback_records or, for actions, keeps only success or failure. The helpers in the anonymous
 * namespace assemble the paths, bodies and query options so that each method is a single request.
 */
#include "feedback_api.h"

#include "http_client.h"
#include "im/api_support.h"

#include <QJsonArray>
#include <QJsonObject>

namespace kiwa::core {

namespace {

// The id goes through api::seg before it is spliced in, while rest is appended as given;
// threadPath(id, "/messages") gives "/api/feedback/threads/<id>/messages".
QString threadPath(const QString& threadId, const char* rest = "") {
    return QStringLiteral("/api/feedback/threads/") + api::seg(threadId) + QLatin1String(rest);
}

QJsonObject submissionBody(const FeedbackSubmission& s) {
    QJsonObject body{{QStringLiteral("category"), s.category},
                     {QStringLiteral("content"), s.content},
                     {QStringLiteral("deviceInfo"), s.deviceInfo}};
    // Optional fields are left out of the body when empty rather than sent as null or an empty
    // array; category, content and deviceInfo are sent even when empty.
    if (s.appVersion)
        body.insert(QStringLiteral("appVersion"), *s.appVersion);
    if (!s.screenshotUrls.isEmpty())
        body.insert(QStringLiteral("screenshotUrls"), QJsonArray::fromStringList(s.screenshotUrls));
    return body;
}

QJsonObject messageBody(const QString& content, const QStringList& screenshotUrls) {
    QJsonObject body{{QStringLiteral("content"), content}};
    if (!screenshotUrls.isEmpty())
        body.insert(QStringLiteral("screenshotUrls"), QJsonArray::fromStringList(screenshotUrls));
    return body;
}

RequestOptions pageQuery(int page, int size) {
    RequestOptions options;
    options.query.set(QStringLiteral("page"), page);
    options.query.set(QStringLiteral("size"), size);
    return options;
}

RequestOptions limitQuery(int limit) {
    RequestOptions options;
    options.query.set(QStringLiteral("limit"), limit);
    return options;
}

} // namespace

QCoro::Task<Result<QString>> FeedbackApi::submit(FeedbackSubmission submission) {
    const RequestOptions request = api::withBody(submissionBody(submission));
    // Any error api::validate reports is passed on unchanged; on success only the threadId of the
    // outcome is kept.
    const auto outcome = api::validate(feedbackSubmitOutcomeSchema,
                                       co_await m_http.post(QStringLiteral("/api/feedback/submit"), request));
    if (!outcome.ok())
        co_return outcome.error();
    co_return outcome->threadId;
}

QCoro::Task<Result<FeedbackThreadList>> FeedbackApi::listThreads(int page, int size) {
    const RequestOptions request = pageQuery(page, size);
    co_return api::validate(feedbackThreadListSchema,
                            co_await m_http.get(QStringLiteral("/api/feedback/threads"), request));
}

QCoro::Task<Result<int>> FeedbackApi::getUnreadCount() {
    const auto count = api::validate(feedbackUnreadCountSchema,
                                     co_await m_http.get(QStringLiteral("/api/feedback/unread-count")));
    if (!count.ok())
        co_return count.error();
    // An answer without a count reports 0; the schema's count rule already requires a non-negative
    // integer when one is present.
    co_return int(count->count.value_or(0));
}

QCoro::Task<Result<FeedbackThreadDetail>> FeedbackApi::getThread(QString threadId) {
    co_return api::validate(feedbackThreadDetailSchema, co_await m_http.get(threadPath(threadId)));
}

QCoro::Task<Result<FeedbackMessageList>> FeedbackApi::listMessages(QString threadId, int limit) {
    const RequestOptions request = limitQuery(limit);
    co_return api::validate(feedbackMessageListSchema,
                            co_await m_http.get(threadPath(threadId, "/messages"), request));
}

QCoro::Task<Result<void>> FeedbackApi::appendMessage(QString threadId, QString content,
                                                     QStringList screenshotUrls) {
    const RequestOptions request = api::withBody(messageBody(content, screenshotUrls));
    // Only success or failure of the post is returned; nothing in the answer is read.
    co_return api::ignoreData(co_await m_http.post(threadPath(threadId, "/messages"), request));
}

QCoro::Task<Result<void>> FeedbackApi::markThreadRead(QString threadId) {
    // Marking a thread read is a post with no body.
    co_return api::ignoreData(co_await m_http.post(threadPath(threadId, "/read")));
}

QCoro::Task<Result<void>> FeedbackApi::closeThread(QString threadId, QString reason) {
    const RequestOptions request = api::withBody(api::field("reason", reason));
    co_return api::ignoreData(co_await m_http.post(threadPath(threadId, "/close"), request));
}

QCoro::Task<Result<void>> callFeedbackSubmit(HttpClient& http, QString content,
                                             std::optional<QString> category) {
    // Unlike FeedbackApi::submit, an absent category is written as JSON null, no deviceInfo,
    // appVersion or screenshots are sent, and no thread id is read back.
    const QJsonObject body{{QStringLiteral("content"), content},
                           {QStringLiteral("category"), category ? QJsonValue(*category) : QJsonValue()}};
    const RequestOptions request = api::withBody(body);
    co_return api::ignoreData(co_await http.post(QStringLiteral("/api/feedback/submit"), request));
}

} // namespace kiwa::core
