#pragma once

// The account's service calls over the shared HTTP client: profile, nickname check, notification
// settings, desktop presence and the launch configuration. Plain calls: one request each, the answer
// validated against its record, no retry. The HTTP client must outlive the calls (the composition
// root owns it for the life of the process).

#include "profile_records.h"
#include "records.h"
#include "result.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace kiwa::core {

class HttpClient;

// What a profile save changes; a field goes into the body only when set.
struct MeProfileUpdate {
    std::optional<QString> nickname;
    std::optional<QString> avatar;
    QJsonObject toJson() const;
};

QCoro::Task<Result<MeProfile>> callMeProfileGet(HttpClient& http);
QCoro::Task<Result<MeProfile>> callMeProfileUpdate(HttpClient& http, MeProfileUpdate update);
// True only when the answer's data is exactly true (the name is acceptable).
QCoro::Task<Result<bool>> callUserCheckNickname(HttpClient& http, QString nickname);
QCoro::Task<Result<NotificationSettings>> callNotificationSettingsGet(HttpClient& http);
QCoro::Task<Result<NotificationSettings>> callNotificationSettingsUpdate(HttpClient& http,
                                                                         NotificationSettingsChange change);
QCoro::Task<Result<DesktopPresence>> callDesktopPresenceGet(HttpClient& http);
// `appVersion` is the app configuration's version, sent as the query `appVersion`.
QCoro::Task<Result<LaunchConfig>> callLaunch(HttpClient& http, QString appVersion);

} // namespace kiwa::core
