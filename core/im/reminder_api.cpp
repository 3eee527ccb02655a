#include "reminder_api.h"

#include "api_support.h"
#include "http_client.h"

namespace kiwa::core {

namespace {

Result<QJsonObject> objectData(const Result<QJsonValue>& data) {
    if (!data.ok())
        return data.error();
    if (!data->isObject())
        return Error::validation(QStringLiteral("Expected object"));
    return data->toObject();
}

QString conversationPath(const QString& conversationId, const QString& rest) {
    return QStringLiteral("/api/im/conversations/") + api::seg(conversationId) + rest;
}

// One-field bodies; built outside the coroutines (GCC 12 rejects QStringLiteral in a braced list there).
QJsonObject field(const char* name, const QJsonValue& value) {
    return QJsonObject{{QLatin1String(name), value}};
}

RequestOptions withBody(QJsonObject body) {
    RequestOptions options;
    options.body = QJsonValue(body);
    return options;
}

} // namespace

QCoro::Task<Result<QJsonObject>> ReminderApi::list(QString conversationId) {
    co_return objectData(co_await m_http.get(conversationPath(conversationId, QStringLiteral("/reminders"))));
}

QCoro::Task<Result<QJsonObject>> ReminderApi::setStatus(QString conversationId, QString reminderId, QString status) {
    co_return objectData(co_await m_http.patch(
        conversationPath(conversationId, QStringLiteral("/reminders/") + api::seg(reminderId)),
        withBody(field("status", status))));
}

QCoro::Task<Result<void>> ReminderApi::remove(QString conversationId, QString reminderId) {
    co_return api::ignoreData(
        co_await m_http.del(conversationPath(conversationId, QStringLiteral("/reminders/") + api::seg(reminderId))));
}

QCoro::Task<Result<QJsonObject>> ReminderApi::listAlarms() {
    co_return objectData(co_await m_http.get(QStringLiteral("/api/im/reminders/alarms")));
}

QCoro::Task<Result<QJsonObject>> ReminderApi::getRecommendationSetting(QString conversationId) {
    co_return objectData(
        co_await m_http.get(conversationPath(conversationId, QStringLiteral("/reminder-recommendation"))));
}

QCoro::Task<Result<QJsonObject>> ReminderApi::setRecommendationSetting(QString conversationId, bool enabled) {
    co_return objectData(co_await m_http.put(conversationPath(conversationId, QStringLiteral("/reminder-recommendation")),
                                             withBody(field("enabled", enabled))));
}

QCoro::Task<Result<QJsonObject>> ReminderApi::adoptRecommendation(QString conversationId, QString itemId) {
    co_return objectData(co_await m_http.post(conversationPath(
        conversationId, QStringLiteral("/reminder-recommendation/items/") + api::seg(itemId) + QStringLiteral("/adopt"))));
}

QCoro::Task<Result<QJsonObject>> WorkspaceApi::listNotes(QString conversationId) {
    co_return objectData(co_await m_http.get(conversationPath(conversationId, QStringLiteral("/workspace/notes"))));
}

QCoro::Task<Result<QJsonObject>> WorkspaceApi::readNote(QString conversationId, QString path) {
    RequestOptions options;
    options.query.set(QStringLiteral("path"), path);
    co_return objectData(
        co_await m_http.get(conversationPath(conversationId, QStringLiteral("/workspace/note")), options));
}

QCoro::Task<Result<QJsonObject>> WorkspaceApi::toggleCheckbox(QString conversationId, QJsonObject checkbox) {
    co_return objectData(co_await m_http.patch(
        conversationPath(conversationId, QStringLiteral("/workspace/note/checkbox")), withBody(checkbox)));
}

} // namespace kiwa::core
