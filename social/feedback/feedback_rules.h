#pragma once

// The rules of "Contact us", free of Qt objects so tests can table them: which threads grew and the
// reply toast they make, time labels and previews, the new-messages divider, the client's own
// description, the media rules (what is a video, the cache key of a signed address) and the
// attachment limits a pick is checked against.

#include "core/feedback/feedback_records.h"
#include "core/text_lookup.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kiwa::social {

inline constexpr int FEEDBACK_MAX_IMAGES = 3;
inline constexpr int FEEDBACK_MAX_VIDEOS = 1;
inline constexpr qint64 FEEDBACK_MAX_IMAGE_BYTES = 5'242'880;
inline constexpr qint64 FEEDBACK_MAX_VIDEO_BYTES = 10'485'760;
inline constexpr int FEEDBACK_MAX_TEXT = 500;
inline constexpr qint64 FEEDBACK_REPLY_TOAST_MS = 6000;
inline constexpr QLatin1String DEFAULT_FEEDBACK_CATEGORY{"suggestion"};
inline constexpr QLatin1String FEEDBACK_UPLOAD_SCENE{"user_upload"};
inline constexpr QLatin1String FEEDBACK_CLOSE_REASON{"closed_by_user"};

struct FeedbackCategory {
    QString value;
    QString labelKey;
};
// In display order; "payment" only when recharge is offered.
QList<FeedbackCategory> feedbackCategories(bool rechargeEnabled);

// ---- Unread growth and the reply toast --------------------------------------------------------------

struct UnreadIncrease {
    QString threadId;
    int growth = 0;
    bool operator==(const UnreadIncrease&) const = default;
};
// The threads of `after` whose unread count grew since `before` (a thread missing before counts 0).
QList<UnreadIncrease> diffUnreadIncreases(const QList<core::FeedbackThread>& before,
                                          const QList<core::FeedbackThread>& after);

struct ReplyToast {
    QString text;
    std::optional<QString> threadId; // tapping opens this thread; the list when none
};
// The toast for these increases; none when nothing grew, or when the one thread that grew is the one on
// screen (`onScreenThreadId`, empty when no thread is shown).
std::optional<ReplyToast> replyToastFor(const QList<UnreadIncrease>& increases,
                                        const QString& onScreenThreadId, const core::TextLookup& translate);

// ---- Time labels and previews ------------------------------------------------------------------------

bool isSameCalendarDay(const QDateTime& a, const QDateTime& b);
// "HH:mm" today (or later), "Yesterday", else "{month}/{day}" (local time).
QString formatThreadTime(const QDateTime& at, const QDateTime& now, const core::TextLookup& translate);
// "Today", "Yesterday" or "{month}/{day}".
QString formatDaySeparator(const QDateTime& at, const QDateTime& now, const core::TextLookup& translate);
// The last message's preview, else the first message's text, localised like chat previews, else
// "No preview".
QString formatThreadPreview(const core::FeedbackThread& thread, const core::TextLookup& translate);
// The thread's time: its last activity, else its creation.
QDateTime threadTime(const core::FeedbackThread& thread);
// "" at 0, "99+" above 99.
QString unreadBadgeText(int count);

// ---- The thread screen -------------------------------------------------------------------------------

// The messages that are shown: every one but the ended-thread marker.
QList<core::FeedbackMessage> visibleMessages(const QList<core::FeedbackMessage>& messages);
// The index of the first message that was unread when the thread was opened, -1 when no divider is
// drawn (nothing unread, or fewer messages loaded than were unread).
int unreadDividerIndex(int messageCount, int unreadAtOpen);

// ---- Client info -------------------------------------------------------------------------------------

struct DeviceFacts {
    bool readable = true;
    QString model;
    QString systemName;
    QString systemVersion;
};
struct FeedbackClientInfo {
    std::optional<QString> appVersion;
    QString deviceInfo;
};
FeedbackClientInfo getFeedbackClientInfo(const QString& versionLabel, const QString& buildFlavour,
                                         const DeviceFacts& device);
// This machine's facts (no model on a desktop).
DeviceFacts currentDeviceFacts();

// ---- Media -------------------------------------------------------------------------------------------

// A video when the address's path ends with one of mp4, mov, m4v, avi, webm, mkv, 3gp (any case).
bool isFeedbackVideo(const QString& address);
// The address without its query when the query carries storage signing parameters, so a re-signed
// address keys the same cached picture; otherwise the address as it is.
QString mediaCacheKey(const QString& address);

// ---- Attachments -------------------------------------------------------------------------------------

struct PickedFile {
    QString path;
    qint64 size = 0;
    bool video = false;
};
struct AttachmentPick {
    QList<PickedFile> accepted;
    QStringList errorKeys; // one per skipped file, in order
};
// Checks picked files in turn against the room the attached ones leave and the size limits; a skipped
// file does not stop the others.
AttachmentPick checkAttachmentPick(int attachedImages, int attachedVideos, const QList<PickedFile>& picked);
// No room at all: the pick is refused before a dialog opens.
bool attachmentsFull(int attachedImages, int attachedVideos);

} // namespace kiwa::social
