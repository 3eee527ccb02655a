#pragma once

// The failure report of requests: the "app_api_request_fail" analytics properties of a failed outcome.

#include "request_outcome.h"

#include <QJsonObject>
#include <QString>

namespace kiwa::core {

// The path with any query cut off and every segment that is a UUID (8-4-4-4-12 hex), a run of 16 or
// more hex digits or a run of decimal digits (any case) replaced by ":id":
// "/api/im/conversations/0123456789abcdef0/messages?limit=20" → "/api/im/conversations/:id/messages".
QString normalizeEndpoint(const QString& path);

// endpoint, method, http_status, error_code, error_message, error_kind, duration_ms, outcome "fail"
// (absent values as null).
QJsonObject requestFailureProps(const RequestOutcome& outcome);

} // namespace kiwa::core
