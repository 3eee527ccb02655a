#pragma once

// Shared by the service wrappers of this folder: path segments and answer validation.

#include "base_query.h"
#include "http_client.h"
#include "result.h"
#include "schema.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace kiwa::core::api {

// A path segment percent-encoded as a URI component.
inline QString seg(const QString& value) {
    return encodeURIComponent(value);
}

template <typename R> Result<R> validate(const Schema<R>& schema, const Result<QJsonValue>& data) {
    if (!data.ok())
        return data.error();
    return schema.parse(data.value());
}

template <typename R> Result<QList<R>> validate(const ListSchema<R>& schema, const Result<QJsonValue>& data) {
    if (!data.ok())
        return data.error();
    return schema.parse(data.value());
}

// A JSON object answer whose record is validated by the feature that owns it.
inline Result<QJsonObject> objectData(const Result<QJsonValue>& data) {
    if (!data.ok())
        return data.error();
    if (!data->isObject())
        return Error::validation(QStringLiteral("Expected object"));
    return data->toObject();
}

inline RequestOptions withBody(QJsonObject body) {
    RequestOptions options;
    options.body = QJsonValue(body);
    return options;
}

// One-field bodies, built outside the coroutines (GCC 12 rejects QStringLiteral in a braced list there).
inline QJsonObject field(const char* name, const QJsonValue& value) {
    return QJsonObject{{QLatin1String(name), value}};
}

inline QString conversationPath(const QString& conversationId, const QString& rest) {
    return QStringLiteral("/api/im/conversations/") + seg(conversationId) + rest;
}

// Operations that return nothing ignore the `data`.
inline Result<void> ignoreData(const Result<QJsonValue>& data) {
    if (!data.ok())
        return data.error();
    return Result<void>::success();
}

} // namespace kiwa::core::api
