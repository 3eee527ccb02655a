#pragma once

// The notebook workspace of a conversation over the shared HTTP client. The notebook records and
// their schemas belong to the notebooks feature; here the answer only has to be a JSON object.
// Stateless, never retrying.

#include "result.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

namespace kiwa::core {

class HttpClient;

class WorkspaceApi {
public:
    explicit WorkspaceApi(HttpClient& http)
        : m_http(http) {}

    QCoro::Task<Result<QJsonObject>> listNotes(QString conversationId);
    QCoro::Task<Result<QJsonObject>> readNote(QString conversationId, QString path);
    // `checkbox` is the caller's record: path, line, lineText, checked, expectedVersion.
    QCoro::Task<Result<QJsonObject>> toggleCheckbox(QString conversationId, QJsonObject checkbox);

private:
    HttpClient& m_http;
};

} // namespace kiwa::core
