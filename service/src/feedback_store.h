#pragma once
// Feedback threads ("Contact us"): a user's conversations with the support team, each on an IM
// conversation of its own (type FEEDBACK, never listed with the user's chats), so that every new message
// reaches the user's clients as the same MESSAGE_ACCEPTED push that chat messages make. The thread row
// keeps what the IM conversation does not: category, first message, status and who ended it.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace kiwa::service {

class Clock;
class Database;
class ImStore;

inline constexpr int kFeedbackMaxText = 500;
inline constexpr int kFeedbackMaxImages = 3;
inline constexpr int kFeedbackMaxVideos = 1;
inline constexpr int kFeedbackMaxMessages = 100;
inline const QString kFeedbackConversationType = QStringLiteral("FEEDBACK");
inline const QString kFeedbackClosedEvent = QStringLiteral("feedback_closed");

// Whether an address or object key names a video, by the extension of its path (any case).
bool isFeedbackVideo(const QString& keyOrUrl);

struct FeedbackSubmission {
    QString category;
    QString content;
    QString appVersion;
    QString deviceInfo;
    QStringList screenshotUrls; // addresses as stored (kiwa-base: placeholder for uploads)
};

class FeedbackStore {
public:
    FeedbackStore(Database& db, const Clock& clock, ImStore& im)
        : db_(db)
        , clock_(clock)
        , im_(im) {}

    // Checks uploaded object keys (the user's own "user_upload" objects, at most 3 pictures and 1 video)
    // and turns them into stored addresses. Throws 400 on any bad key.
    QStringList addressesOf(const QString& userNo, const QStringList& objectKeys) const;

    QString submit(const QString& userNo, const FeedbackSubmission& submission);
    QJsonObject list(const QString& userNo, int page, int size) const;
    int unreadTotal(const QString& userNo) const;
    QJsonObject thread(const QString& userNo, const QString& threadId) const;
    QJsonArray messages(const QString& userNo, const QString& threadId, int limit) const;
    QString append(const QString& userNo, const QString& threadId, const QString& text,
                   const QStringList& screenshotUrls);
    void markRead(const QString& userNo, const QString& threadId);
    void close(const QString& userNo, const QString& threadId, const QString& reason);

    // Support's side (test hooks and the scripted auto-reply). Throws 404 for an unknown thread and 409
    // for an ended one.
    QString reply(const QString& threadId, const QString& text, const QStringList& screenshotUrls);
    // The user's most recently active open thread.
    std::optional<QString> latestOpenThread(const QString& userNo) const;
    bool isOpen(const QString& threadId) const;

    void setBaseUrl(const QString& baseUrl) { baseUrl_ = baseUrl; }

private:
    struct ThreadRow {
        QString threadId, userNo, conversationId, status, content;
        qint64 createdAt = 0;
    };
    ThreadRow ownThread(const QString& userNo, const QString& threadId) const;
    std::optional<ThreadRow> threadRow(const QString& threadId) const;
    QJsonObject threadJson(const ThreadRow& row) const;
    QString supportParticipant(const QString& conversationId) const;
    QString post(const QString& conversationId, const QString& senderParticipantId, const QString& text,
                 const QStringList& screenshotUrls, bool closedMarker);
    QString resolved(const QString& stored) const;

    Database& db_;
    const Clock& clock_;
    ImStore& im_;
    QString baseUrl_;
};

} // namespace kiwa::service
