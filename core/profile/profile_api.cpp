/*
 * Free functions that each send one request through the given HttpClient and validate the answer's
 * data against a schema from the record files. Update bodies are built by the records' toJson.
 * Only callUserCheckNickname reads the data itself instead of validating it.
 */
#include "profile_api.h"

#include "http_client.h"
#include "im/api_support.h"

namespace kiwa::core {

using api::validate;
using api::withBody;

QJsonObject MeProfileUpdate::toJson() const {
    // With both fields unset, the body is an empty object {}.
    QJsonObject body;
    if (nickname)
        body.insert(QStringLiteral("nickname"), *nickname);
    if (avatar)
        body.insert(QStringLiteral("avatar"), *avatar);
    return body;
}

QCoro::Task<Result<MeProfile>> callMeProfileGet(HttpClient& http) {
    auto task = http.get(QStringLiteral("/api/me/profile"));
    const Result<QJsonValue> data = co_await task;
    co_return validate(meProfileSchema, data);
}

QCoro::Task<Result<MeProfile>> callMeProfileUpdate(HttpClient& http, MeProfileUpdate update) {
    auto task = http.put(QStringLiteral("/api/me/profile"), withBody(update.toJson()));
    const Result<QJsonValue> data = co_await task;
    co_return validate(meProfileSchema, data);
}

QCoro::Task<Result<bool>> callUserCheckNickname(HttpClient& http, QString nickname) {
    auto task = http.post(QStringLiteral("/api/user/check-nickname"),
                          withBody(api::field("nickname", QJsonValue(nickname))));
    const Result<QJsonValue> data = co_await task;
    // A failed request passes its error through unchanged.
    if (!data.ok())
        co_return data.error();
    // Any non-boolean data, such as null or the string "true", yields a successful false.
    co_return data->isBool() && data->toBool();
}

QCoro::Task<Result<NotificationSettings>> callNotificationSettingsGet(HttpClient& http) {
    auto task = http.get(QStringLiteral("/api/me/notification-settings"));
    const Result<QJsonValue> data = co_await task;
    co_return validate(notificationSettingsSchema, data);
}

QCoro::Task<Result<NotificationSettings>> callNotificationSettingsUpdate(HttpClient& http,
                                                                         NotificationSettingsChange change) {
    // The change holds only the fields set on it, so the PUT body can be partial; the answer is
    // still validated as a whole settings record.
    auto task = http.put(QStringLiteral("/api/me/notification-settings"), withBody(change.toJson()));
    const Result<QJsonValue> data = co_await task;
    co_return validate(notificationSettingsSchema, data);
}

QCoro::Task<Result<DesktopPresence>> callDesktopPresenceGet(HttpClient& http) {
    auto task = http.get(QStringLiteral("/api/me/desktop-presence"));
    const Result<QJsonValue> data = co_await task;
    co_return validate(desktopPresenceSchema, data);
}

QCoro::Task<Result<LaunchConfig>> callLaunch(HttpClient& http, QString appVersion) {
    RequestOptions options;
    // The version travels in the query string; the request has no body.
    options.query.set(QStringLiteral("appVersion"), appVersion);
    auto task = http.get(QStringLiteral("/api/launch"), std::move(options));
    const Result<QJsonValue> data = co_await task;
    co_return validate(launchConfigSchema, data);
}

} // namespace kiwa::core
