#include "feedback_rules.h"

#include "messaging/conversations/conversation_rules.h"

#include <QHash>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>
#include <QUrlQuery>

namespace kiwa::social {

namespace {

QString tr(const core::TextLookup& translate, const char* key, const QVariantMap& params = {}) {
    return translate ? translate(QLatin1String(key), params) : QLatin1String(key);
}

QString monthDay(const QDate& date, const core::TextLookup& translate) {
    return tr(translate, "feedback.timeMonthDay",
              {{QStringLiteral("month"), date.month()}, {QStringLiteral("day"), date.day()}});
}

QDateTime parsedTime(const std::optional<QString>& iso) {
    if (!iso)
        return {};
    return QDateTime::fromString(*iso, Qt::ISODateWithMs);
}

bool nonBlank(const std::optional<QString>& text) {
    return text && !text->trimmed().isEmpty();
}

} // namespace

QList<FeedbackCategory> feedbackCategories(bool rechargeEnabled) {
    QList<FeedbackCategory> list{
        {QStringLiteral("complaint"), QStringLiteral("feedback.categoryComplaint")},
        {QStringLiteral("suggestion"), QStringLiteral("feedback.categorySuggestion")},
        {QStringLiteral("bug"), QStringLiteral("feedback.categoryBug")}};
    if (rechargeEnabled)
        list.append({QStringLiteral("payment"), QStringLiteral("feedback.categoryPayment")});
    return list;
}

QList<UnreadIncrease> diffUnreadIncreases(const QList<core::FeedbackThread>& before,
                                          const QList<core::FeedbackThread>& after) {
    QHash<QString, int> previous;
    for (const core::FeedbackThread& t : before)
        previous.insert(t.threadId, int(t.unreadCount));
    QList<UnreadIncrease> grown;
    for (const core::FeedbackThread& t : after) {
        const int growth = int(t.unreadCount) - previous.value(t.threadId, 0);
        if (growth > 0)
            grown.append({t.threadId, growth});
    }
    return grown;
}

std::optional<ReplyToast> replyToastFor(const QList<UnreadIncrease>& increases,
                                        const QString& onScreenThreadId, const core::TextLookup& translate) {
    if (increases.isEmpty())
        return std::nullopt;
    if (increases.size() == 1 && !onScreenThreadId.isEmpty() && increases[0].threadId == onScreenThreadId)
        return std::nullopt;
    int total = 0;
    for (const UnreadIncrease& i : increases)
        total += i.growth;
    ReplyToast toast;
    toast.text = total == 1 ? tr(translate, "feedback.toastReplySingle")
                            : tr(translate, "feedback.toastReplyMulti", {{QStringLiteral("count"), total}});
    if (increases.size() == 1)
        toast.threadId = increases[0].threadId;
    return toast;
}

bool isSameCalendarDay(const QDateTime& a, const QDateTime& b) {
    return a.isValid() && b.isValid() && a.toLocalTime().date() == b.toLocalTime().date();
}

QString formatThreadTime(const QDateTime& at, const QDateTime& now, const core::TextLookup& translate) {
    if (!at.isValid())
        return {};
    const QDate day = at.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day >= today)
        return at.toLocalTime().toString(QStringLiteral("HH:mm"));
    if (day == today.addDays(-1))
        return tr(translate, "feedback.timeYesterday");
    return monthDay(day, translate);
}

QString formatDaySeparator(const QDateTime& at, const QDateTime& now, const core::TextLookup& translate) {
    if (!at.isValid())
        return {};
    const QDate day = at.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return tr(translate, "feedback.dayToday");
    if (day == today.addDays(-1))
        return tr(translate, "feedback.timeYesterday");
    return monthDay(day, translate);
}

QString formatThreadPreview(const core::FeedbackThread& thread, const core::TextLookup& translate) {
    std::optional<QString> text;
    if (nonBlank(thread.lastMessagePreview))
        text = thread.lastMessagePreview->trimmed();
    else if (nonBlank(thread.content))
        text = thread.content->trimmed();
    return messaging::localizePreview(text, translate, QStringLiteral("feedback.noPreview"));
}

QDateTime threadTime(const core::FeedbackThread& thread) {
    const QDateTime last = parsedTime(thread.lastActivityAt);
    return last.isValid() ? last : parsedTime(thread.createdAt);
}

QString unreadBadgeText(int count) {
    if (count <= 0)
        return {};
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QList<core::FeedbackMessage> visibleMessages(const QList<core::FeedbackMessage>& messages) {
    QList<core::FeedbackMessage> shown;
    for (const core::FeedbackMessage& m : messages)
        if (!m.isClosedMarker())
            shown.append(m);
    return shown;
}

int unreadDividerIndex(int messageCount, int unreadAtOpen) {
    if (unreadAtOpen <= 0 || unreadAtOpen > messageCount)
        return -1;
    return messageCount - unreadAtOpen;
}

FeedbackClientInfo getFeedbackClientInfo(const QString& versionLabel, const QString& buildFlavour,
                                         const DeviceFacts& device) {
    FeedbackClientInfo info;
    if (!versionLabel.isEmpty())
        info.appVersion =
            buildFlavour.isEmpty() ? versionLabel : versionLabel + QLatin1Char(' ') + buildFlavour;
    if (!device.readable) {
        info.deviceInfo = QStringLiteral("web");
        return info;
    }
    const QString name = device.systemName.isEmpty() ? QStringLiteral("web") : device.systemName;
    const QString system =
        device.systemVersion.isEmpty() ? name : name + QLatin1Char(' ') + device.systemVersion;
    info.deviceInfo =
        device.model.isEmpty() ? system : device.model + QStringLiteral(" (") + system + QLatin1Char(')');
    return info;
}

DeviceFacts currentDeviceFacts() {
    DeviceFacts facts;
    facts.systemName = QSysInfo::productType() == QLatin1String("unknown") ? QSysInfo::kernelType()
                                                                           : QSysInfo::productType();
    facts.systemVersion = QSysInfo::productVersion() == QLatin1String("unknown") ? QSysInfo::kernelVersion()
                                                                                 : QSysInfo::productVersion();
    return facts;
}

bool isFeedbackVideo(const QString& address) {
    static const QRegularExpression video(QStringLiteral("\\.(mp4|mov|m4v|avi|webm|mkv|3gp)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QUrl url(address);
    const QString path =
        url.isValid() && !url.path().isEmpty() ? url.path() : address.section(QLatin1Char('?'), 0, 0);
    return video.match(path).hasMatch();
}

QString mediaCacheKey(const QString& address) {
    const qsizetype mark = address.indexOf(QLatin1Char('?'));
    if (mark < 0)
        return address;
    static const QStringList prefixes{QStringLiteral("x-tos-"), QStringLiteral("x-amz-"),
                                      QStringLiteral("x-oss-")};
    static const QStringList names{QStringLiteral("signature"), QStringLiteral("expires"),
                                   QStringLiteral("ossaccesskeyid"), QStringLiteral("security-token")};
    const QUrlQuery query(address.mid(mark + 1));
    for (const auto& [name, value] : query.queryItems()) {
        const QString lower = name.toLower();
        if (names.contains(lower))
            return address.left(mark);
        for (const QString& prefix : prefixes)
            if (lower.startsWith(prefix))
                return address.left(mark);
    }
    return address;
}

bool attachmentsFull(int attachedImages, int attachedVideos) {
    return attachedImages >= FEEDBACK_MAX_IMAGES && attachedVideos >= FEEDBACK_MAX_VIDEOS;
}

AttachmentPick checkAttachmentPick(int attachedImages, int attachedVideos, const QList<PickedFile>& picked) {
    AttachmentPick pick;
    int images = attachedImages, videos = attachedVideos;
    for (const PickedFile& file : picked) {
        if (file.video) {
            if (videos >= FEEDBACK_MAX_VIDEOS)
                pick.errorKeys.append(QStringLiteral("feedback.errorVideoLimit"));
            else if (file.size > FEEDBACK_MAX_VIDEO_BYTES)
                pick.errorKeys.append(QStringLiteral("feedback.errorVideoTooLarge"));
            else {
                ++videos;
                pick.accepted.append(file);
            }
        } else if (images >= FEEDBACK_MAX_IMAGES) {
            pick.errorKeys.append(QStringLiteral("feedback.errorImageLimit"));
        } else if (file.size > FEEDBACK_MAX_IMAGE_BYTES) {
            pick.errorKeys.append(QStringLiteral("feedback.errorImageTooLarge"));
        } else {
            ++images;
            pick.accepted.append(file);
        }
    }
    return pick;
}

} // namespace kiwa::social
