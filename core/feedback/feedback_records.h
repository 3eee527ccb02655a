#pragma once

// Records of the feedback ("Contact us") calls: threads, their messages, the unread total and the
// submission's answer. Every answer is validated like any other record, so a malformed one fails its
// call with a clear error instead of reaching a screen half-read.

#include "schema.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kiwa::core {

inline constexpr QLatin1String FEEDBACK_STATUS_CLOSED{"CLOSED"};
inline constexpr QLatin1String FEEDBACK_SENDER_USER{"USER"};
inline constexpr QLatin1String FEEDBACK_CLOSED_EVENT{"feedback_closed"};

struct FeedbackThread {
    QString threadId, conversationId;
    QString status; // "CLOSED" when ended; anything else is open
    double unreadCount = 0;
    std::optional<double> lastMessageSeq;
    std::optional<QString> lastMessagePreview, content, lastActivityAt, createdAt;
    bool closed() const { return status == FEEDBACK_STATUS_CLOSED; }
    bool operator==(const FeedbackThread&) const = default;
    QJsonObject toJson() const;
};
extern const Schema<FeedbackThread> feedbackThreadSchema;

struct FeedbackThreadList {
    QList<FeedbackThread> items;
    QJsonObject toJson() const;
};
extern const Schema<FeedbackThreadList> feedbackThreadListSchema;

struct FeedbackThreadDetail {
    FeedbackThread thread;
    QJsonObject toJson() const;
};
extern const Schema<FeedbackThreadDetail> feedbackThreadDetailSchema;

struct FeedbackUnreadCount {
    std::optional<double> count; // absent reads as 0
    QJsonObject toJson() const;
};
extern const Schema<FeedbackUnreadCount> feedbackUnreadCountSchema;

struct FeedbackMessage {
    QString messageId;
    QString senderType; // "USER" for the user's own; anything else is support
    QString text;
    QStringList screenshotUrls;
    std::optional<QString> serverReceivedAt;
    std::optional<QJsonObject> payload;
    bool fromUser() const { return senderType == FEEDBACK_SENDER_USER; }
    // The marker of an ended thread, never shown.
    bool isClosedMarker() const {
        return payload && payload->value(QStringLiteral("event")).toString() == FEEDBACK_CLOSED_EVENT;
    }
    bool operator==(const FeedbackMessage&) const = default;
    QJsonObject toJson() const;
};
extern const Schema<FeedbackMessage> feedbackMessageSchema;

struct FeedbackMessageList {
    QList<FeedbackMessage> items;
    QJsonObject toJson() const;
};
extern const Schema<FeedbackMessageList> feedbackMessageListSchema;

struct FeedbackSubmitOutcome {
    QString threadId;
    QJsonObject toJson() const;
};
extern const Schema<FeedbackSubmitOutcome> feedbackSubmitOutcomeSchema;

} // namespace kiwa::core
