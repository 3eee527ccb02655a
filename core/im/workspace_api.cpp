/*
 * Forwards notebook workspace calls for one conversation to the shared HTTP client and hands each
 * answer to objectData to get a JSON object. listNotes and readNote are GET requests, and readNote
 * sends the note path as the "path" query parameter. toggleCheckbox sends the caller's checkbox
 * record unchanged as a PATCH body.
 */
#include "workspace_api.h"

#include "api_support.h"
#include "http_client.h"

namespace kiwa::core {

using api::conversationPath;
using api::field;
using api::objectData;
using api::withBody;

QCoro::Task<Result<QJsonObject>> WorkspaceApi::listNotes(QString conversationId) {
    co_return objectData(
        co_await m_http.get(conversationPath(conversationId, QStringLiteral("/workspace/notes"))));
}

QCoro::Task<Result<QJsonObject>> WorkspaceApi::readNote(QString conversationId, QString path) {
    RequestOptions options;
    options.query.set(QStringLiteral("path"), path);
    co_return objectData(
        co_await m_http.get(conversationPath(conversationId, QStringLiteral("/workspace/note")), options));
}

QCoro::Task<Result<QJsonObject>> WorkspaceApi::toggleCheckbox(QString conversationId, QJsonObject checkbox) {
    co_return objectData(co_await m_http.patch(
        conversationPath(conversationId, QStringLiteral("/workspace/note/checkbox")), withBody(checkbox)));
}

} // namespace kiwa::core
