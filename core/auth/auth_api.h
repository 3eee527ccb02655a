#pragma once

// The auth endpoints of the service over the shared HTTP client. Sign-in calls resolve to the raw
// login response (`toAuthSession` checks what it needs); the spaces list is validated card by card.

#include "records.h"
#include "result.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace kiwa::core {

class HttpClient;

extern const ListSchema<SpaceCard> spaceCardListSchema;

class AuthApi {
public:
    explicit AuthApi(HttpClient& http);

    QCoro::Task<Result<void>> sendOtp(QString phoneNumber, QString areaCode);
    QCoro::Task<Result<QJsonValue>> verifyOtp(QString phoneNumber, QString otp, QString areaCode);
    QCoro::Task<Result<QJsonValue>> appleLogin(QString identityToken,
                                               std::optional<QString> authorizationCode);
    QCoro::Task<Result<QJsonValue>> googleLogin(QString idToken);
    QCoro::Task<Result<void>> sendEmailOtp(QString email);
    QCoro::Task<Result<QJsonValue>> verifyEmailOtp(QString email, QString otp);
    // Sent with skipAuthRefresh: a rejected refresh must not ask for another refresh.
    QCoro::Task<Result<QJsonValue>> refresh(QString refreshToken);
    // A null `data` counts as an empty list.
    QCoro::Task<Result<QList<SpaceCard>>> listSpaces();
    QCoro::Task<Result<void>> deactivate();

private:
    HttpClient& m_http;
};

} // namespace kiwa::core
