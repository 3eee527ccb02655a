#pragma once

// The response envelope {code, message, data} of every API answer, and the request headers.

#include "result.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <utility>

namespace kiwa::core {

inline constexpr QLatin1String MALFORMED_BASE_RESPONSE_MESSAGE{
    "Malformed BaseResponse: missing numeric `code`"};
inline constexpr QLatin1String API_RESPONSE_ERROR_FALLBACK_MESSAGE{"request failed"};

// `data` of an envelope whose `code` is 0. A body that is not an object or whose `code` is not a number
// gives a Malformed error with MALFORMED_BASE_RESPONSE_MESSAGE; a non-zero code gives an
// ApiResponseError (kind Biz) with that code, the envelope's message (or "request failed") and data.
Result<QJsonValue> unwrapBaseResponse(const QJsonValue& body);

// What a request takes from the current session.
struct RequestContext {
    QString accessToken; // empty when signed out
};

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// {"Authorization": "Bearer <token>"} when the context has a token, else no header.
HttpHeaders buildRequestHeaders(const RequestContext& context);

} // namespace kiwa::core
