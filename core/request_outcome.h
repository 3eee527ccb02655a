#pragma once

#include "result.h"

#include <QString>
#include <optional>

namespace kiwa::core {

// The outcome of one request, reported once to onRequestSettled.
struct RequestOutcome {
    QString method;                     // "GET", "POST", ...
    QString path;                       // as passed, without base URL or query
    std::optional<int> httpStatus;      // nullopt when no response arrived
    bool success = false;               // outcome "success" / "fail"
    std::optional<ErrorKind> errorKind; // Network, Http, Biz or Malformed on failure
    std::optional<qint64> errorCode;    // the ApiResponseError code
    std::optional<QString> errorMessage;
    qint64 durationMs = 0;

    QString outcome() const { return success ? QStringLiteral("success") : QStringLiteral("fail"); }
};

} // namespace kiwa::core
