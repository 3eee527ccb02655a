#pragma once

// The feedback calls. They URL-encode the thread id it puts in a path, validates the answer against its
// record and fails the call on a mismatch.

#include "feedback_records.h"
#include "result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace kiwa::core {

class HttpClient;

inline constexpr int FEEDBACK_THREADS_PAGE_SIZE = 50;
inline constexpr int FEEDBACK_MESSAGES_LIMIT = 100;

// A new thread. `screenshotUrls` are the object keys of uploaded files.
struct FeedbackSubmission {
    QString category;
    QString content;
    std::optional<QString> appVersion;
    QString deviceInfo;
    QStringList screenshotUrls;
};

// The feedback service over the application's HttpClient (which outlives it).
class FeedbackApi {
public:
    explicit FeedbackApi(HttpClient& http)
        : m_http(http) {}

    // The new thread's id.
    QCoro::Task<Result<QString>> submit(FeedbackSubmission submission);
    QCoro::Task<Result<FeedbackThreadList>> listThreads(int page, int size);
    // The unread total (0 when the answer has none).
    QCoro::Task<Result<int>> getUnreadCount();
    QCoro::Task<Result<FeedbackThreadDetail>> getThread(QString threadId);
    QCoro::Task<Result<FeedbackMessageList>> listMessages(QString threadId, int limit);
    QCoro::Task<Result<void>> appendMessage(QString threadId, QString content, QStringList screenshotUrls);
    QCoro::Task<Result<void>> markThreadRead(QString threadId);
    QCoro::Task<Result<void>> closeThread(QString threadId, QString reason);

private:
    HttpClient& m_http;
};

// A one-shot report without a thread screen (a user reported from group management); the category is
// sent as null when absent.
QCoro::Task<Result<void>> callFeedbackSubmit(HttpClient& http, QString content,
                                             std::optional<QString> category);

} // namespace kiwa::core
