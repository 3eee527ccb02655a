/*
 * Wraps the auth and space endpoints of HttpClient as coroutines that return a Result. The OTP
 * calls send their parameters in the query string, while the token logins and refresh send a JSON
 * body. Calls whose reply carries nothing useful pass it through dropData, so callers see only
 * success or the error. listSpaces parses the reply into SpaceCards through a list schema, and
 * treats a null body as an empty list.
 */
#include "auth_api.h"

#include "http_client.h"

#include <QJsonObject>

namespace kiwa::core {

// Built once at namespace scope from the element schema and shared by every listSpaces call.
const ListSchema<SpaceCard> spaceCardListSchema(spaceCardSchema);

namespace {

RequestOptions queryOnly(QueryParams query) {
    RequestOptions options;
    options.query = std::move(query);
    return options;
}

RequestOptions jsonBody(QJsonObject body) {
    RequestOptions options;
    options.body = QJsonValue(std::move(body));
    return options;
}

// Keeps the error and discards any payload on success.
Result<void> dropData(const Result<QJsonValue>& result) {
    if (!result.ok())
        return result.error();
    return Result<void>::success();
}

} // namespace

AuthApi::AuthApi(HttpClient& http)
    : m_http(http) {}

// GCC 12 cannot keep a braced initializer list alive across co_await: the options of every call are
// built in a plain statement first.

QCoro::Task<Result<void>> AuthApi::sendOtp(QString phoneNumber, QString areaCode) {
    RequestOptions options =
        queryOnly({{QStringLiteral("phoneNumber"), phoneNumber}, {QStringLiteral("areaCode"), areaCode}});
    // The result is stored in a named local first, and its payload is dropped only after the await
    // completes.
    const auto r = co_await m_http.post(QStringLiteral("/api/auth/send-otp"), std::move(options));
    co_return dropData(r);
}

QCoro::Task<Result<QJsonValue>> AuthApi::verifyOtp(QString phoneNumber, QString otp, QString areaCode) {
    RequestOptions options = queryOnly({{QStringLiteral("phoneNumber"), phoneNumber},
                                        {QStringLiteral("otp"), otp},
                                        {QStringLiteral("areaCode"), areaCode}});
    co_return co_await m_http.post(QStringLiteral("/api/auth/verify-otp"), std::move(options));
}

QCoro::Task<Result<QJsonValue>> AuthApi::appleLogin(QString identityToken,
                                                    std::optional<QString> authorizationCode) {
    QJsonObject body;
    body.insert(QStringLiteral("identityToken"), identityToken);
    // An absent authorization code is left out of the body rather than sent as null.
    if (authorizationCode)
        body.insert(QStringLiteral("authorizationCode"), *authorizationCode);
    RequestOptions options = jsonBody(body);
    co_return co_await m_http.post(QStringLiteral("/api/auth/apple-login"), std::move(options));
}

QCoro::Task<Result<QJsonValue>> AuthApi::googleLogin(QString idToken) {
    QJsonObject body;
    body.insert(QStringLiteral("idToken"), idToken);
    RequestOptions options = jsonBody(body);
    co_return co_await m_http.post(QStringLiteral("/api/auth/google-login"), std::move(options));
}

QCoro::Task<Result<void>> AuthApi::sendEmailOtp(QString email) {
    RequestOptions options = queryOnly({{QStringLiteral("email"), email}});
    const auto r = co_await m_http.post(QStringLiteral("/api/auth/send-email-otp"), std::move(options));
    co_return dropData(r);
}

QCoro::Task<Result<QJsonValue>> AuthApi::verifyEmailOtp(QString email, QString otp) {
    RequestOptions options = queryOnly({{QStringLiteral("email"), email}, {QStringLiteral("otp"), otp}});
    co_return co_await m_http.post(QStringLiteral("/api/auth/verify-email-otp"), std::move(options));
}

QCoro::Task<Result<QJsonValue>> AuthApi::refresh(QString refreshToken) {
    QJsonObject body;
    body.insert(QStringLiteral("refreshToken"), refreshToken);
    RequestOptions options = jsonBody(body);
    // This is the only request in the file that sets skipAuthRefresh. The options are passed as a
    // copy here, where the other calls move them.
    options.skipAuthRefresh = true;
    co_return co_await m_http.post(QStringLiteral("/api/auth/refresh-access-token"), options);
}

QCoro::Task<Result<QList<SpaceCard>>> AuthApi::listSpaces() {
    const Result<QJsonValue> data = co_await m_http.get(QStringLiteral("/api/spaces"));
    if (!data.ok())
        co_return data.error();
    // A null or undefined payload means no spaces and yields an empty list, not a parse error.
    if (data->isNull() || data->isUndefined())
        co_return QList<SpaceCard>();
    // Any parse failure comes back as the Result's error.
    co_return spaceCardListSchema.parse(*data);
}

QCoro::Task<Result<void>> AuthApi::deactivate() {
    // Sent with default options: no query and no body.
    const auto r = co_await m_http.post(QStringLiteral("/api/me/deactivate"));
    co_return dropData(r);
}

} // namespace kiwa::core
