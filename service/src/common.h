#pragma once
// Shared small things of the service: the API error value, JSON field readers that validate,
// timestamps and identifiers. Everything here is pure.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kiwa::service {

using namespace Qt::StringLiterals;

// A failure answered as an envelope. Handlers throw it; the router catches every one of them before
// control returns to the event loop, and a transaction in flight is rolled back.
struct ApiError {
    int httpStatus = 200;  // transport status of the answer
    int code = 400;        // the envelope's code
    QString message;
    QJsonValue data = QJsonValue::Null;

    static ApiError badRequest(const QString& message) { return {400, 400, message}; }
    static ApiError biz(int code, const QString& message) { return {200, code, message}; }
    static ApiError notFound(const QString& message) { return {404, 404, message}; }
    static ApiError forbidden(const QString& message) { return {403, 403, message}; }
    static ApiError unauthorized(const QString& message) { return {401, 401, message}; }
    static ApiError internal(const QString& message) { return {500, 500, message}; }
};

// Field readers over a JSON object. `what` names the field in the error text.
QString reqString(const QJsonObject& o, const QString& key, int maxLen = 4096);
std::optional<QString> optString(const QJsonObject& o, const QString& key, int maxLen = 4096);
qint64 reqInt(const QJsonObject& o, const QString& key, qint64 min, qint64 max);
std::optional<qint64> optInt(const QJsonObject& o, const QString& key, qint64 min, qint64 max);
std::optional<double> optNumber(const QJsonObject& o, const QString& key, double minExclusive);
std::optional<bool> optBool(const QJsonObject& o, const QString& key);
QJsonObject reqObject(const QJsonObject& o, const QString& key);
QJsonArray reqArray(const QJsonObject& o, const QString& key, int maxItems);
// Parses a query parameter as an integer in [min, max]; absent or empty gives nullopt.
std::optional<qint64> queryInt(const QString& raw, const QString& name, qint64 min, qint64 max);

// ISO-8601 UTC text with milliseconds and "Z" for epoch milliseconds.
QString isoTime(qint64 epochMs);
// A random version-4 UUID in lower case without braces.
QString newUuid();
// Random bytes from the system's cryptographic source.
QByteArray randomBytes(int count);
QByteArray base64Url(const QByteArray& bytes);
std::optional<QByteArray> fromBase64Url(const QByteArray& text);
// Parses JSON text like QJsonDocument::fromJson, except that a U+FEFF at the start of a string value is
// kept: Qt's parser decodes each string on its own and drops a leading byte-order mark from it.
QJsonDocument parseJson(const QByteArray& utf8, QJsonParseError* error = nullptr);
// Compact JSON text with every U+FEFF written as its escape, so that Qt-based readers keep it too.
QByteArray compactJson(const QJsonDocument& doc);
QString jsonText(const QJsonObject& o);
QString jsonText(const QJsonArray& a);
// Nickname weight: code points up to 127 weigh 1, every other 2.
int nicknameWeight(const QString& text);
// Lower-cased, trimmed e-mail address; empty when it does not look like one.
QString normalizeEmail(const QString& raw);

}  // namespace kiwa::service
