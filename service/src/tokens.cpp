/*
 * Issues and checks HS256 JWT access tokens and opaque refresh tokens, and signs data for other
 * code, all under one secret that the constructor loads from the database meta table or creates
 * there on first start. Access tokens are self-contained: verification recomputes the HMAC over
 * header and payload, then checks alg, sub and exp against the clock without touching the
 * database. Refresh tokens are random strings stored only as a SHA-256 digest with user and
 * expiry; spending one marks its row revoked, so it works once. sign() derives a key per purpose,
 * so its outputs are keyed apart from access-token signatures.
 */
#include "tokens.h"

#include "clock.h"
#include "common.h"
#include "database.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace kiwa::service {

namespace {
QByteArray hmac(const QByteArray& key, const QByteArray& data) {
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}
// Refresh tokens are stored and looked up only by this lowercase hex SHA-256 of their UTF-8 bytes,
// so the table holds digests rather than the strings clients carry.
QString hashToken(const QString& token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}
}  // namespace

TokenService::TokenService(Database& db, const Clock& clock, int accessTtlS, int refreshTtlS)
    : db_(db), clock_(clock), accessTtlS_(accessTtlS), refreshTtlS_(refreshTtlS) {
    QString stored = db_.meta(u"jwt_secret"_s);
    // Empty means no secret yet: 32 random bytes are saved as base64, so later starts reuse them
    // and tokens issued before a restart still verify.
    if (stored.isEmpty()) {
        stored = QString::fromLatin1(randomBytes(32).toBase64());
        db_.setMeta(u"jwt_secret"_s, stored);
    }
    secret_ = QByteArray::fromBase64(stored.toLatin1());
}

// Returns early only on a length mismatch; for equal lengths every byte pair is XORed into diff
// with no early exit, so the running time depends on length alone.
bool TokenService::constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QString TokenService::issueAccessToken(const QString& userNo) const {
    // Example: with nowS 1000 and accessTtlS_ 900, exp is 1900; verifyAccessToken accepts the
    // token up to second 1899 and rejects it from 1900 on.
    const qint64 now = clock_.nowS();
    const QByteArray header = base64Url(QJsonDocument(QJsonObject{{u"alg"_s, u"HS256"_s}, {u"typ"_s, u"JWT"_s}})
                                            .toJson(QJsonDocument::Compact));
    const QJsonObject claims{{u"sub"_s, userNo},
                             {u"iat"_s, now},
                             {u"exp"_s, now + accessTtlS_},
                             {u"iss"_s, u"kiwa-service"_s},
                             {u"jti"_s, newUuid()}};
    const QByteArray payload = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    // The signature covers the exact base64url text of header and payload joined by a dot, which
    // is what verifyAccessToken recomputes from the received parts.
    const QByteArray signingInput = header + '.' + payload;
    return QString::fromLatin1(signingInput + '.' + base64Url(hmac(secret_, signingInput)));
}

std::optional<QString> TokenService::verifyAccessToken(const QString& token) const {
    if (token.size() > 4096) return std::nullopt;
    const QByteArray raw = token.toLatin1();
    const QList<QByteArray> parts = raw.split('.');
    if (parts.size() != 3) return std::nullopt;
    // The signature is checked before any JSON is parsed, so header and payload of a badly signed
    // token are never read; a part that is not valid base64url also fails here.
    const auto sig = fromBase64Url(parts[2]);
    if (!sig || !constantTimeEquals(*sig, hmac(secret_, parts[0] + '.' + parts[1]))) return std::nullopt;
    const auto headerBytes = fromBase64Url(parts[0]);
    const auto payloadBytes = fromBase64Url(parts[1]);
    if (!headerBytes || !payloadBytes) return std::nullopt;
    const QJsonObject header = QJsonDocument::fromJson(*headerBytes).object();
    if (header.value(u"alg"_s).toString() != u"HS256"_s) return std::nullopt;
    const QJsonObject claims = QJsonDocument::fromJson(*payloadBytes).object();
    const QString sub = claims.value(u"sub"_s).toString();
    const QJsonValue exp = claims.value(u"exp"_s);
    // A correctly signed token still fails when sub is empty or exp is missing or not a JSON
    // number.
    if (sub.isEmpty() || !exp.isDouble() || qint64(exp.toDouble()) <= clock_.nowS()) return std::nullopt;
    return sub;
}

QString TokenService::issueRefreshToken(const QString& userNo) {
    // The raw token goes back to the caller only; the table gets its hash and an expiry of now
    // plus refreshTtlS_.
    const QString token = QString::fromLatin1(base64Url(randomBytes(32)));
    db_.exec(u"INSERT INTO refresh_tokens (token_hash, user_no, expires_at) VALUES (?, ?, ?)"_s,
             {hashToken(token), userNo, clock_.nowS() + refreshTtlS_});
    return token;
}

QString TokenService::spendRefreshToken(const QString& token) {
    const auto row = db_.one(
        u"SELECT r.user_no, r.expires_at, r.revoked, u.deactivated FROM refresh_tokens r "
        u"JOIN users u ON u.user_no = r.user_no WHERE r.token_hash = ?"_s,
        {hashToken(token)});
    // The JOIN makes a token whose user row is gone find no row. Indexes follow the SELECT: 0
    // user_no, 1 expires_at, 2 revoked, 3 deactivated; an expires_at equal to now already counts
    // as expired.
    if (!row || row->value(2).toInt() != 0 || row->value(1).toLongLong() <= clock_.nowS() || row->value(3).toInt() != 0)
        throw ApiError::biz(400, u"refresh token is invalid or expired"_s);
    // Revoking the row makes the same token fail the revoked test on any later call.
    db_.exec(u"UPDATE refresh_tokens SET revoked = 1 WHERE token_hash = ?"_s, {hashToken(token)});
    return row->value(0).toString();
}

void TokenService::revokeAllRefreshTokens(const QString& userNo) {
    db_.exec(u"UPDATE refresh_tokens SET revoked = 1 WHERE user_no = ?"_s, {userNo});
}

QByteArray TokenService::sign(const QByteArray& purpose, const QByteArray& data) const {
    // The inner HMAC turns purpose into its own key, so a signature made for one purpose does not
    // match under another; the upload code uses oss-policy.
    return hmac(hmac(secret_, purpose), data);
}

}  // namespace kiwa::service
