/*
 * Maps each reminder call onto one HTTP request through the shared client. Conversation-scoped
 * calls build their path with conversationPath, and ids pass through api::seg before being
 * appended. The answer is unwrapped by objectData, which needs a JSON object, or by ignoreData for
 * the delete. No state is kept between calls and each task makes a single request, so a failure
 * comes straight back in the Result.
 */
#include "reminder_api.h"

#include "api_support.h"
#include "http_client.h"

namespace kiwa::core {

using api::conversationPath;
using api::field;
using api::objectData;
using api::withBody;

QCoro::Task<Result<QJsonObject>> ReminderApi::list(QString conversationId) {
    co_return objectData(co_await m_http.get(conversationPath(conversationId, QStringLiteral("/reminders"))));
}

QCoro::Task<Result<QJsonObject>> ReminderApi::setStatus(QString conversationId, QString reminderId,
                                                        QString status) {
    co_return objectData(co_await m_http.patch(
        conversationPath(conversationId, QStringLiteral("/reminders/") + api::seg(reminderId)),
        withBody(field("status", status))));
}

QCoro::Task<Result<void>> ReminderApi::remove(QString conversationId, QString reminderId) {
    co_return api::ignoreData(co_await m_http.del(
        conversationPath(conversationId, QStringLiteral("/reminders/") + api::seg(reminderId))));
}

// Alarms are listed across all conversations, so this path is fixed rather than built with
// conversationPath.
QCoro::Task<Result<QJsonObject>> ReminderApi::listAlarms() {
    co_return objectData(co_await m_http.get(QStringLiteral("/api/im/reminders/alarms")));
}

QCoro::Task<Result<QJsonObject>> ReminderApi::getRecommendationSetting(QString conversationId) {
    co_return objectData(
        co_await m_http.get(conversationPath(conversationId, QStringLiteral("/reminder-recommendation"))));
}

QCoro::Task<Result<QJsonObject>> ReminderApi::setRecommendationSetting(QString conversationId, bool enabled) {
    co_return objectData(
        co_await m_http.put(conversationPath(conversationId, QStringLiteral("/reminder-recommendation")),
                            withBody(field("enabled", enabled))));
}

QCoro::Task<Result<QJsonObject>> ReminderApi::adoptRecommendation(QString conversationId, QString itemId) {
    // The adoption is a POST with no body: the item is named only in the path.
    co_return objectData(co_await m_http.post(
        conversationPath(conversationId, QStringLiteral("/reminder-recommendation/items/") +
                                             api::seg(itemId) + QStringLiteral("/adopt"))));
}

} // namespace kiwa::core
