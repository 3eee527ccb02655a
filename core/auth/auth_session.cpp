/*
 * Converts sessions to and from their stored JSON form and turns a login response into a session
 * whose user number is read from the access token's `sub` claim. fromJson and toAuthSession handle
 * cards the same way: each space card is parsed on its own and unreadable ones are skipped. toJson
 * writes an absent refresh token as null, which fromJson reads back as absent.
 */
#include "auth_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace kiwa::core {

QJsonObject AuthSession::toJson() const {
    QJsonArray cards;
    for (const SpaceCard& card : spaces)
        cards.append(card.toJson());
    QJsonObject o;
    o.insert(QStringLiteral("userNo"), userNo);
    o.insert(QStringLiteral("accessToken"), accessToken);
    o.insert(QStringLiteral("refreshToken"),
             refreshToken ? QJsonValue(*refreshToken) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("spaces"), cards);
    return o;
}

std::optional<AuthSession> AuthSession::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue userNo = o.value(QStringLiteral("userNo"));
    const QJsonValue accessToken = o.value(QStringLiteral("accessToken"));
    const QJsonValue spaces = o.value(QStringLiteral("spaces"));
    if (!userNo.isString() || userNo.toString().isEmpty() || !accessToken.isString() ||
        accessToken.toString().isEmpty() || !spaces.isArray())
        return std::nullopt;
    AuthSession session;
    session.userNo = userNo.toString();
    session.accessToken = accessToken.toString();
    const QJsonValue refresh = o.value(QStringLiteral("refreshToken"));
    if (refresh.isString())
        session.refreshToken = refresh.toString();
    for (const QJsonValue& card : spaces.toArray()) {
        Result<SpaceCard> parsed = spaceCardSchema.parse(card);
        if (parsed.ok())
            session.spaces.append(std::move(parsed).value());
    }
    return session;
}

std::optional<QString> decodeUserNo(const QString& accessToken) {
    // A token such as aaa.bbb.ccc splits into three parts; one with two or four dots fails the
    // size check.
    const QStringList parts = accessToken.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    QByteArray payload = parts.at(1).toLatin1();
    if (payload.isEmpty())
        return std::nullopt;
    // Base64 wants a length divisible by four: a 22-character payload gets two '=' appended to
    // reach 24, and one of 23 gets one.
    while (payload.size() % 4 != 0)
        payload.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding |
                                                                     QByteArray::AbortOnBase64DecodingErrors);
    // With AbortOnBase64DecodingErrors, a character outside the base64url alphabet makes decoding
    // fail instead of being skipped.
    if (!decoded)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue sub = document.object().value(QStringLiteral("sub"));
    if (!sub.isString() || sub.toString().isEmpty())
        return std::nullopt;
    return sub.toString();
}

Result<AuthSession> toAuthSession(const QJsonValue& loginResponse) {
    // A non-object response reads as an empty object, so it fails the status check with status
    // undefined.
    const QJsonObject o = loginResponse.toObject();
    const QJsonValue status = o.value(QStringLiteral("status"));
    if (status.toString() != LOGIN_STATUS_COMPLETED) {
        // The status as JavaScript would print it in a template literal.
        QString shown = status.isString()   ? status.toString()
                        : status.isDouble() ? QString::number(status.toDouble())
                        : status.isBool()
                            ? (status.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                        : status.isNull() ? QStringLiteral("null")
                                          : QStringLiteral("undefined");
        // For example, a numeric status of 3 is shown as 3 and a missing one as undefined;
        // toString() is empty for non-strings, so only the exact string passes.
        return Error::malformed(QStringLiteral("Cannot build session from status ") + shown);
    }
    const QString accessToken = o.value(QStringLiteral("accessToken")).toString();
    if (accessToken.isEmpty())
        return Error::malformed(QStringLiteral("Login response missing access token"));
    // The user number comes from the token, not from a field of the response.
    const std::optional<QString> userNo = decodeUserNo(accessToken);
    if (!userNo)
        return Error::malformed(QStringLiteral("Login response token has no userNo subject"));

    AuthSession session;
    session.userNo = *userNo;
    session.accessToken = accessToken;
    const QJsonValue refresh = o.value(QStringLiteral("refreshToken"));
    // A null or non-string refresh token leaves the session without one.
    if (refresh.isString())
        session.refreshToken = refresh.toString();
    const QJsonValue spaces = o.value(QStringLiteral("spaces"));
    // A missing or non-array spaces field gives a session with no spaces rather than an error.
    if (spaces.isArray()) {
        for (const QJsonValue& card : spaces.toArray()) {
            // The login response is not validated as a whole; a card we cannot read is left out.
            Result<SpaceCard> parsed = spaceCardSchema.parse(card);
            if (parsed.ok())
                session.spaces.append(std::move(parsed).value());
        }
    }
    return session;
}

} // namespace kiwa::core
