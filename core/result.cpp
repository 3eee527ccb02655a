/*
 * Implements the naming, log text and factory helpers of Error. errorKindName gives each kind's
 * lower-case name. toString joins kind, code, HTTP status and message. Each factory sets the kind
 * and the fields that failure carries.
 */
#include "result.h"

#include <QJsonObject>

namespace kiwa::core {

QString errorKindName(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::Network:
        return QStringLiteral("network");
    case ErrorKind::Http:
        return QStringLiteral("http");
    case ErrorKind::Biz:
        return QStringLiteral("biz");
    case ErrorKind::Malformed:
        return QStringLiteral("malformed");
    case ErrorKind::Validation:
        return QStringLiteral("validation");
    }
    // Reached only for a value outside the enumerators, which is then named like a network error.
    return QStringLiteral("network");
}

QString Error::name() const {
    return isApiResponseError() ? QStringLiteral("ApiResponseError") : QStringLiteral("Error");
}

QString Error::toString() const {
    QString out = errorKindName(kind);
    if (code)
        out += QLatin1Char(' ') + QString::number(*code);
    if (httpStatus)
        out += QStringLiteral(" (HTTP %1)").arg(*httpStatus);
    out += QStringLiteral(": ") + message;
    return out;
}

Error Error::apiResponse(qint64 code, const QString& message, const QJsonValue& data) {
    Error e;
    e.kind = ErrorKind::Biz;
    e.code = code;
    // An envelope without a message still yields readable text, and setting code is what makes
    // this an ApiResponseError.
    e.message = message.isEmpty() ? QStringLiteral("request failed") : message;
    e.data = data;
    return e;
}

Error Error::network(const QString& message) {
    return Error{ErrorKind::Network, message, std::nullopt, QJsonValue(), std::nullopt};
}

Error Error::malformed(const QString& message) {
    return Error{ErrorKind::Malformed, message, std::nullopt, QJsonValue(), std::nullopt};
}

Error Error::validation(const QString& message, const QString& path) {
    Error e{ErrorKind::Validation, message, std::nullopt, QJsonValue(), std::nullopt};
    // With an empty path, data stays a null QJsonValue instead of an object holding an empty path.
    if (!path.isEmpty())
        e.data = QJsonObject{{QStringLiteral("path"), path}};
    return e;
}

} // namespace kiwa::core
