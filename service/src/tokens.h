#pragma once
// Access tokens (JWT, HS256 over a per-database secret) and rotating refresh tokens.
// The secret is generated at first start, kept in the database, and never printed or logged.

#include <QByteArray>
#include <QString>

#include <optional>

namespace kiwa::service {

class Clock;
class Database;

class TokenService {
public:
    TokenService(Database& db, const Clock& clock, int accessTtlS, int refreshTtlS);

    QString issueAccessToken(const QString& userNo) const;
    // The `sub` of a well-formed, correctly signed, unexpired HS256 token; nullopt otherwise.
    std::optional<QString> verifyAccessToken(const QString& token) const;

    QString issueRefreshToken(const QString& userNo);
    // Spends a refresh token: revokes it and returns its user. Throws ApiError code 400 when the token
    // is unknown, already spent, expired or its user is gone.
    QString spendRefreshToken(const QString& token);
    void revokeAllRefreshTokens(const QString& userNo);

    // HMAC-SHA256 of `data` under a key derived from the secret for `purpose` (upload policies, PUT urls).
    QByteArray sign(const QByteArray& purpose, const QByteArray& data) const;
    static bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

    int accessTtlS() const { return accessTtlS_; }

private:
    Database& db_;
    const Clock& clock_;
    int accessTtlS_;
    int refreshTtlS_;
    QByteArray secret_;
};

}  // namespace kiwa::service
