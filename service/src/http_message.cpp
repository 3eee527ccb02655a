/*
 * Turns raw bytes into HTTP requests, and responses back into bytes, without any socket code.
 * parseHttpRequest examines the front of a buffer that the caller keeps appending to. It returns
 * Incomplete until the header block and the declared body are both present, Error with a status
 * for anything it refuses, or Complete with the number of bytes to drop before the next call.
 * serializeResponse writes the status line from reasonPhrase, a fixed set of headers and the body,
 * and envelopeResponse wraps a JSON value in the code/message/data object. parseMultipart splits a
 * form-data body into parts and uses headerParam to read the boundary, name and filename
 * parameters.
 */
#include "http_message.h"

#include "common.h"

#include <QJsonDocument>
#include <QUrl>

namespace kiwa::service {

namespace {
// Builds an Error result whose consumed and declaredBodyBytes stay at 0; a caller that needs them,
// such as the 413 path below, sets them afterwards.
ParseResult fail(int status, const QString& message) {
    ParseResult r;
    r.kind = ParseResult::Error;
    r.errorStatus = status;
    r.errorMessage = message;
    return r;
}

// Accepts a non-empty run of ASCII letters, digits and the punctuation listed on the next line. It
// checks the method and header names, so "GET" passes while "GE T", "X:Y" or an empty name fail.
bool isToken(const QByteArray& s) {
    if (s.isEmpty()) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || QByteArrayView("!#$%&'*+-.^_`|~").contains(c))) return false;
    return true;
}
}  // namespace

ParseResult parseHttpRequest(const QByteArray& buffer, qsizetype maxHeaderBytes, qsizetype maxBodyBytes) {
    // Nothing is parsed until the blank line that ends the header block is in the buffer. Its
    // index is the header block's length, not counting the four terminator bytes.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        // Without a terminator the buffer may keep growing only up to maxHeaderBytes, then the
        // request fails with 431. Below that, a default ParseResult (Incomplete, consumed 0) tells
        // the caller to read more.
        if (buffer.size() > maxHeaderBytes) return fail(431, u"request header too large"_s);
        return {};
    }
    // headerEnd excludes the CRLFCRLF, so a header block of exactly maxHeaderBytes is still
    // accepted.
    if (headerEnd > maxHeaderBytes) return fail(431, u"request header too large"_s);
    // Splitting on '\n' alone leaves a '\r' at the end of each line, which the trimmed() calls
    // below remove. The first element is the request line and always exists, because splitting
    // even an empty block yields one element.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // Exactly three space-separated parts are required, e.g. "GET /a?x=1 HTTP/1.1". A doubled
    // space produces an empty part, and so a 400.
    if (requestLine.size() != 3 || !isToken(requestLine[0]) || !requestLine[2].startsWith("HTTP/1."))
        return fail(400, u"malformed request line"_s);

    ParseResult r;
    HttpRequest& req = r.request;
    req.method = requestLine[0];
    req.rawTarget = requestLine[1];
    // Any version other than exactly "HTTP/1.0" counts as 1.1 here, which gives keep-alive
    // behaviour to "HTTP/1.1" and also to something like "HTTP/1.9".
    req.http11 = requestLine[2] != "HTTP/1.0";
    if (!req.rawTarget.startsWith('/')) return fail(400, u"request target must be an absolute path"_s);
    // Only the first '?' divides the path from the query. The path is percent-decoded here, while
    // the query text goes to QUrlQuery still encoded and HttpRequest::queryValue decodes it on
    // read. For "/a%20b?x=1" the path is "/a b" and the query holds x=1.
    const qsizetype q = req.rawTarget.indexOf('?');
    const QByteArray rawPath = q < 0 ? req.rawTarget : req.rawTarget.left(q);
    req.path = QUrl::fromPercentEncoding(rawPath);
    if (q >= 0) req.query = QUrlQuery(QString::fromUtf8(req.rawTarget.mid(q + 1)));

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        // Blank lines inside the header block are skipped rather than rejected.
        if (line.isEmpty()) continue;
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, with the colon first (an empty name), or with a name containing
        // non-token characters rejects the whole request.
        if (colon <= 0 || !isToken(line.left(colon))) return fail(400, u"malformed header line"_s);
        // Lower-casing the names makes header() lookups case-insensitive. A repeated name is
        // joined with ", ", so "Accept: a" followed by "Accept: b" is stored as "a, b".
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (req.headers.contains(name))
            req.headers[name] += ", " + value;
        else
            req.headers.insert(name, value);
    }
    // Host is required only when the version text is exactly "HTTP/1.1", not for 1.0 or the other
    // 1.x forms accepted above.
    if (requestLine[2] == "HTTP/1.1" && !req.headers.contains("host")) return fail(400, u"missing Host header"_s);
    // Any Transfer-Encoding header is refused with 411 before the length is read. The body length
    // therefore always comes from Content-Length, or is zero without one.
    if (req.headers.contains("transfer-encoding"))
        return fail(411, u"chunked request bodies are not supported; send Content-Length"_s);

    qsizetype length = 0;
    if (req.headers.contains("content-length")) {
        bool ok = false;
        // A repeated Content-Length has already been joined into something like "5, 5", so
        // toLongLong fails and the request gets 400, as it does for text or a negative number.
        const qlonglong l = req.headers.value("content-length").toLongLong(&ok);
        if (!ok || l < 0) return fail(400, u"malformed Content-Length"_s);
        // An oversized body is refused as soon as the headers are in, without waiting for it.
        // consumed covers the header block only, and declaredBodyBytes carries the refused length,
        // so the caller knows how many body bytes are still to come.
        if (l > maxBodyBytes) {
            ParseResult tooLarge = fail(413, u"request body larger than %1 bytes"_s.arg(maxBodyBytes));
            tooLarge.consumed = headerEnd + 4;
            tooLarge.declaredBodyBytes = qsizetype(l);
            return tooLarge;
        }
        length = qsizetype(l);
    }
    const qsizetype bodyStart = headerEnd + 4;
    // E.g. Content-Length 10 with only 6 body bytes buffered returns r with its headers parsed but
    // kind still Incomplete and consumed 0, so the next call parses everything again.
    if (buffer.size() - bodyStart < length) return r;  // Incomplete, request still being filled
    req.body = buffer.mid(bodyStart, length);
    r.kind = ParseResult::Complete;
    // consumed covers exactly one request, which leaves any pipelined bytes after it in the buffer
    // for the next call.
    r.consumed = bodyStart + length;
    return r;
}

// Statuses not listed get the generic phrase "Status". The numeric code in the status line is
// still the real one.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 426: return "Upgrade Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QByteArray serializeResponse(const HttpResponse& response, bool keepAlive) {
    QByteArray out;
    // The extra 256 bytes is room for the status line and headers, so appending them usually needs
    // no reallocation.
    out.reserve(response.body.size() + 256);
    // The status line always says HTTP/1.1, even when the request was 1.0.
    out += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    // An empty contentType omits the header, which suits bodiless replies such as 204.
    if (!response.contentType.isEmpty()) out += "Content-Type: " + response.contentType + "\r\n";
    // Content-Length always reflects the actual body size, which lets the client find where this
    // response ends on a kept-alive connection.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    // Extra headers go out in list order, after the fixed ones and before Connection.
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    // The connection is announced as kept alive only when the caller allows it and the response
    // has not set close. Either flag alone forces "Connection: close".
    out += keepAlive && !response.close ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "Cache-Control: no-store\r\n\r\n";
    out += response.body;
    return out;
}

// The HTTP status and the application code are separate values; only httpStatus reaches the status
// line. The body is the compact JSON object {code, message, data}, and the content type stays at
// HttpResponse's JSON default.
HttpResponse envelopeResponse(int httpStatus, int code, const QString& message, const QJsonValue& data) {
    HttpResponse r;
    r.status = httpStatus;
    const QJsonObject env{{u"code"_s, code}, {u"message"_s, message}, {u"data"_s, data}};
    r.body = compactJson(QJsonDocument(env));
    return r;
}

namespace {
// Scans the ';'-separated pieces of a header value for name=value, comparing the name
// case-insensitively, which requires `name` to be passed in lower case. It returns the first match
// with one pair of enclosing quotes removed: 'form-data; name="f"' with "name" gives f.
// "filename=" never matches "name" because the whole left side must be equal. A missing parameter
// yields an empty array.
QByteArray headerParam(const QByteArray& header, const QByteArray& name) {
    for (const QByteArray& piece : header.split(';')) {
        const QByteArray p = piece.trimmed();
        const qsizetype eq = p.indexOf('=');
        if (eq < 0 || p.left(eq).trimmed().toLower() != name) continue;
        QByteArray v = p.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) v = v.mid(1, v.size() - 2);
        return v;
    }
    return {};
}
}  // namespace

// Walks delimiter by delimiter: after each delimiter come CRLF, the part headers, a blank line and
// then the data up to the next CRLF plus delimiter. The walk ends when a delimiter is followed by
// "--". Any break in that shape discards every part and returns nullopt.
std::optional<QList<FormPart>> parseMultipart(const QByteArray& body, const QByteArray& contentType) {
    // The type check ignores case and surrounding spaces; its parameters are read only for the
    // boundary.
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data")) return std::nullopt;
    const QByteArray boundary = headerParam(contentType, "boundary");
    // An empty boundary would match everywhere, so it is refused, as are boundaries longer than
    // 200 bytes.
    if (boundary.isEmpty() || boundary.size() > 200) return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    QList<FormPart> parts;
    // Bytes before the first delimiter, the preamble, are skipped.
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0) return std::nullopt;
    while (true) {
        pos += delimiter.size();
        // A delimiter followed by "--" closes the body and returns the parts gathered so far;
        // anything after that is ignored.
        if (body.mid(pos, 2) == "--") return parts;  // closing delimiter
        if (body.mid(pos, 2) != "\r\n") return std::nullopt;
        pos += 2;
        // Each part's headers must end with a blank line, otherwise the body counts as malformed.
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0) return std::nullopt;
        FormPart part;
        // Lines without a colon are ignored and only Content-Disposition and Content-Type are
        // kept. A part with no disposition has an empty name and fileName.
        for (const QByteArray& line : body.mid(pos, headEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            const qsizetype colon = l.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = l.left(colon).trimmed().toLower();
            const QByteArray value = l.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = QString::fromUtf8(headerParam(value, "name"));
                part.fileName = QString::fromUtf8(headerParam(value, "filename"));
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        const qsizetype dataStart = headEnd + 4;
        // Data ends just before the CRLF that precedes the next delimiter, so that CRLF is framing
        // and never part of the data. A part with no following delimiter makes the body malformed.
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0) return std::nullopt;
        part.data = body.mid(dataStart, next - dataStart);
        parts.append(part);
        // Skipping only the CRLF leaves pos on the next delimiter, so the next pass begins by
        // stepping over it.
        pos = next + 2;
    }
}

}  // namespace kiwa::service
