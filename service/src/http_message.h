#pragma once
// HTTP/1.1 request parsing (incremental, size-limited), response writing and multipart form parsing.
// Pure functions over bytes, so they are unit-tested without sockets.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrlQuery>

#include <optional>

namespace kiwa::service {

struct HttpRequest {
    QByteArray method;
    QString path;         // percent-decoded path without the query
    QByteArray rawTarget; // as sent
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers;  // names in lower case; repeated headers joined with ", "
    QByteArray body;
    bool peerIsLoopback = false;
    bool http11 = true;  // HTTP/1.1 (keep-alive by default) rather than HTTP/1.0

    QByteArray header(const QByteArray& lowerName) const { return headers.value(lowerName); }
    QString queryValue(const QString& name) const {
        return query.queryItemValue(name, QUrl::FullyDecoded);
    }
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool close = false;
};

struct ParseResult {
    enum Kind { Incomplete, Complete, Error } kind = Incomplete;
    qsizetype consumed = 0;  // bytes of the buffer that made up the request (Complete)
    HttpRequest request;
    int errorStatus = 400;  // (Error) answered, then the connection closes
    QString errorMessage;
    qsizetype declaredBodyBytes = 0;  // (Error 413) the Content-Length that was refused
};

// Parses one request from the front of `buffer`.
ParseResult parseHttpRequest(const QByteArray& buffer, qsizetype maxHeaderBytes, qsizetype maxBodyBytes);
QByteArray serializeResponse(const HttpResponse& response, bool keepAlive);
QByteArray reasonPhrase(int status);

// The envelope {code, message, data} as a response.
HttpResponse envelopeResponse(int httpStatus, int code, const QString& message, const QJsonValue& data);

struct FormPart {
    QString name;
    QString fileName;
    QByteArray contentType;
    QByteArray data;
};
// Parses a multipart/form-data body; nullopt when it is malformed or the content type has no boundary.
std::optional<QList<FormPart>> parseMultipart(const QByteArray& body, const QByteArray& contentType);

}  // namespace kiwa::service
