#pragma once

// Shared by the service wrappers of this folder: path segments and answer validation.

#include "base_query.h"
#include "result.h"
#include "schema.h"

#include <QJsonValue>
#include <QString>

namespace kiwa::core::api {

// A path segment percent-encoded as a URI component.
inline QString seg(const QString& value) {
    return encodeURIComponent(value);
}

template <typename R>
Result<R> validate(const Schema<R>& schema, const Result<QJsonValue>& data) {
    if (!data.ok())
        return data.error();
    return schema.parse(data.value());
}

template <typename R>
Result<QList<R>> validate(const ListSchema<R>& schema, const Result<QJsonValue>& data) {
    if (!data.ok())
        return data.error();
    return schema.parse(data.value());
}

// Operations that return nothing ignore the `data`.
inline Result<void> ignoreData(const Result<QJsonValue>& data) {
    if (!data.ok())
        return data.error();
    return Result<void>::success();
}

} // namespace kiwa::core::api
