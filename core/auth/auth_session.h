#pragma once

// The signed-in session: who the user is (the `sub` of the access token), the bearer tokens and the
// user's spaces, and how a login response becomes one.

#include "records.h"
#include "result.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace kiwa::core {

inline constexpr QLatin1String LOGIN_STATUS_COMPLETED{"LOGIN_COMPLETED"};

struct AuthSession {
    QString userNo;
    QString accessToken;
    std::optional<QString> refreshToken;
    QList<SpaceCard> spaces;

    // {userNo, accessToken, refreshToken (null when absent), spaces}
    QJsonObject toJson() const;
    // The stored form back: null unless userNo and accessToken are non-empty strings and spaces is a
    // list. Space cards that no longer pass their schema are left out rather than losing the session.
    static std::optional<AuthSession> fromJson(const QJsonValue& value);
};

// The `sub` claim of a JSON Web Token, or nullopt when the token does not have exactly three parts,
// its middle part is not base64url JSON, or `sub` is missing or empty. The signature is not checked:
// the service validates the token, the client only needs to know whose it is.
std::optional<QString> decodeUserNo(const QString& accessToken);

// A login response (the `data` of the sign-in and refresh calls) to a session.
// Errors: "Cannot build session from status <status>", "Login response missing access token",
// "Login response token has no userNo subject".
Result<AuthSession> toAuthSession(const QJsonValue& loginResponse);

} // namespace kiwa::core
