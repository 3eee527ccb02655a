#pragma once

// Conversation reminders over the shared HTTP client. The reminder records and their schemas belong
// to the reminders feature, which validates what these calls return; here the answer only has to be
// a JSON object. Stateless, never retrying.

#include "result.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

namespace kiwa::core {

class HttpClient;

class ReminderApi {
public:
    explicit ReminderApi(HttpClient& http)
        : m_http(http) {}

    QCoro::Task<Result<QJsonObject>> list(QString conversationId);
    QCoro::Task<Result<QJsonObject>> setStatus(QString conversationId, QString reminderId, QString status);
    QCoro::Task<Result<void>> remove(QString conversationId, QString reminderId);
    QCoro::Task<Result<QJsonObject>> listAlarms();
    QCoro::Task<Result<QJsonObject>> getRecommendationSetting(QString conversationId);
    QCoro::Task<Result<QJsonObject>> setRecommendationSetting(QString conversationId, bool enabled);
    QCoro::Task<Result<QJsonObject>> adoptRecommendation(QString conversationId, QString itemId);

private:
    HttpClient& m_http;
};

} // namespace kiwa::core
