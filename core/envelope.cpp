/*
 * Turns the {code, message, data} envelope of an API answer into either its data or an error, and
 * builds the request headers from the session. unwrapBaseResponse checks the shape first, then
 * treats a code of exactly 0 as success and any other number as an API error.
 */
#include "envelope.h"

#include <QJsonObject>
#include <cmath>
#include <limits>

namespace kiwa::core {

Result<QJsonValue> unwrapBaseResponse(const QJsonValue& body) {
    if (!body.isObject())
        return Error::malformed(QString(MALFORMED_BASE_RESPONSE_MESSAGE));
    const QJsonObject envelope = body.toObject();
    const QJsonValue code = envelope.value(QLatin1String("code"));
    if (!code.isDouble())
        return Error::malformed(QString(MALFORMED_BASE_RESPONSE_MESSAGE));
    const double c = code.toDouble();
    if (c == 0)
        return envelope.value(QLatin1String("data"));
    // A code too large for qint64 is clamped, because converting an out-of-range double to qint64
    // is undefined; for example 1e19 becomes the qint64 maximum and -1e19 the minimum.
    const qint64 numeric = std::abs(c) < 9.2e18 ? qint64(c)
                                                : (c > 0 ? std::numeric_limits<qint64>::max()
                                                         : std::numeric_limits<qint64>::min());
    const QJsonValue message = envelope.value(QLatin1String("message"));
    return Error::apiResponse(numeric, message.isString() ? message.toString() : QString(),
                              envelope.value(QLatin1String("data")));
}

HttpHeaders buildRequestHeaders(const RequestContext& context) {
    HttpHeaders headers;
    if (!context.accessToken.isEmpty())
        headers.append({QByteArrayLiteral("Authorization"), "Bearer " + context.accessToken.toUtf8()});
    return headers;
}

} // namespace kiwa::core
