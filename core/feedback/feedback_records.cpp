/*
 * Defines the schemas that FeedbackApi checks the feedback service's answers against, and gives
 * each record a toJson that serializes through the same schema. Lists and the thread detail reuse
 * feedbackThreadSchema and feedbackMessageSchema, so a rule changed there applies wherever a
 * thread or message appears.
 */
#include "feedback_records.h"

namespace kiwa::core {

namespace {

// Shared field rules: ids must be non-empty, counts and sequence numbers must be integers of at
// least 0, and times are epoch seconds.
const Rule FeedbackId{.nonEmpty = true};
const Rule FeedbackCount{.integer = true, .ge = 0.0};
const Rule FeedbackTime{.epochSeconds = true};

} // namespace

// Each use defines the record's toJson by handing the object to its schema, so serialization
// follows the same field list that validates answers.
#define KIWA_TO_JSON(Type, schema)                                                                           \
    QJsonObject Type::toJson() const {                                                                       \
        return schema.toJson(*this);                                                                         \
    }

const Schema<FeedbackThread> feedbackThreadSchema{{
    req("threadId", &FeedbackThread::threadId, FeedbackId),
    req("conversationId", &FeedbackThread::conversationId, FeedbackId),
    req("status", &FeedbackThread::status),
    absentOk("unreadCount", &FeedbackThread::unreadCount, FeedbackCount),
    opt("lastMessageSeq", &FeedbackThread::lastMessageSeq, FeedbackCount),
    opt("lastMessagePreview", &FeedbackThread::lastMessagePreview),
    opt("content", &FeedbackThread::content),
    opt("lastActivityAt", &FeedbackThread::lastActivityAt, FeedbackTime),
    opt("createdAt", &FeedbackThread::createdAt, FeedbackTime),
}};
KIWA_TO_JSON(FeedbackThread, feedbackThreadSchema)

const Schema<FeedbackThreadList> feedbackThreadListSchema{{
    req("items", &FeedbackThreadList::items, feedbackThreadSchema),
}};
KIWA_TO_JSON(FeedbackThreadList, feedbackThreadListSchema)

const Schema<FeedbackThreadDetail> feedbackThreadDetailSchema{{
    req("thread", &FeedbackThreadDetail::thread, feedbackThreadSchema),
}};
KIWA_TO_JSON(FeedbackThreadDetail, feedbackThreadDetailSchema)

const Schema<FeedbackUnreadCount> feedbackUnreadCountSchema{{
    opt("count", &FeedbackUnreadCount::count, FeedbackCount),
}};
KIWA_TO_JSON(FeedbackUnreadCount, feedbackUnreadCountSchema)

const Schema<FeedbackMessage> feedbackMessageSchema{{
    req("messageId", &FeedbackMessage::messageId, FeedbackId),
    req("senderType", &FeedbackMessage::senderType),
    absentOk("text", &FeedbackMessage::text),
    absentOk("screenshotUrls", &FeedbackMessage::screenshotUrls),
    opt("serverReceivedAt", &FeedbackMessage::serverReceivedAt, FeedbackTime),
    opt("payload", &FeedbackMessage::payload),
}};
KIWA_TO_JSON(FeedbackMessage, feedbackMessageSchema)

const Schema<FeedbackMessageList> feedbackMessageListSchema{{
    req("items", &FeedbackMessageList::items, feedbackMessageSchema),
}};
KIWA_TO_JSON(FeedbackMessageList, feedbackMessageListSchema)

const Schema<FeedbackSubmitOutcome> feedbackSubmitOutcomeSchema{{
    req("threadId", &FeedbackSubmitOutcome::threadId, FeedbackId),
}};
KIWA_TO_JSON(FeedbackSubmitOutcome, feedbackSubmitOutcomeSchema)

} // namespace kiwa::core
