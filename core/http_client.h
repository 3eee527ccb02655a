#pragma once

// The one HTTP client of the application, on one long-lived QNetworkAccessManager.
//
//   HttpClient http({.baseUrl = [&] { return env.resolveApiBaseUrl(); },
//                    .getContext = [&] { return RequestContext{session.accessToken()}; },
//                    .getBaseQuery = [&] { return baseQuery.getBaseQuery(); }});
//   Result<QJsonValue> data = co_await http.get(QStringLiteral("/api/im/inbox"), {.query = {{"limit", 20}}});
//
// One request: the base query overlaid by the request's query; URL = base URL with one trailing "/"
// removed + path + "?" + the encoded query (null and absent values dropped, "&" when the path already
// has a "?"); headers = Authorization from the context overlaid by the request's headers; a body, when
// present (null counts as a body), is sent as JSON with Content-Type application/json. The body is
// parsed as JSON whatever the HTTP status and success is decided by the envelope alone.
//
// On failure: an HTTP 401 (not a retry, no skipAuthRefresh, a refreshAuth hook set) is sent once more
// when the current access token differs from the one used — because another request refreshed it, or
// after refreshAuth() succeeded; the failed first attempt is then not reported. Otherwise, when a
// response arrived with status 401 or envelope code 401, onAuthError(401) runs. Every request reports
// one outcome to onRequestSettled. There is no retry besides that one and no timeout of the client's
// own. Hooks are plain callables; refreshAuth must return a QCoro::Task (call a coroutine from a
// non-coroutine lambda, never make a capturing lambda a coroutine).

#include "base_query.h"
#include "envelope.h"
#include "request_outcome.h"
#include "result.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace kiwa::core {

class Clock;

struct RequestOptions {
    QueryParams query;
    std::optional<QJsonValue> body; // nullopt: no body; QJsonValue(QJsonValue::Null): the body `null`
    HttpHeaders headers;
    bool skipAuthRefresh = false; // true only for the token-refresh call itself
};

struct HttpClientConfig {
    std::function<QString()> baseUrl;
    std::function<RequestContext()> getContext;
    std::function<QueryParams()> getBaseQuery;
    std::function<QCoro::Task<Result<void>>()> refreshAuth;
    std::function<void(int status)> onAuthError;
    std::function<void(const RequestOutcome&)> onRequestSettled;
    Clock* clock = nullptr; // for durations; the system clock when null
};

// The failure kind of an error under an HTTP status: no response → Network; an ApiResponseError → Biz
// under 2xx, else Http; any other error → Malformed under 2xx, else Http.
ErrorKind classifyRequestError(const Error& error, std::optional<int> httpStatus);

// The JSON text of a value, scalars included ("null", "true", "1.5", "\"x\"", "{}").
QByteArray jsonText(const QJsonValue& value);

class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(HttpClientConfig config, QObject* parent = nullptr);
    ~HttpClient() override;

    // Each resolves to the envelope's `data`, or the error (with kind and httpStatus set).
    QCoro::Task<Result<QJsonValue>> get(QString path, RequestOptions options = {});
    QCoro::Task<Result<QJsonValue>> post(QString path, RequestOptions options = {});
    QCoro::Task<Result<QJsonValue>> put(QString path, RequestOptions options = {});
    QCoro::Task<Result<QJsonValue>> patch(QString path, RequestOptions options = {});
    // DELETE ("delete" is a C++ keyword).
    QCoro::Task<Result<QJsonValue>> del(QString path, RequestOptions options = {});
    QCoro::Task<Result<QJsonValue>> request(QByteArray method, QString path, RequestOptions options);

    // The URL of a request: base URL (one trailing "/" removed) + path + encoded query.
    QString buildUrl(const QString& path, const QueryParams& query) const;

    QNetworkAccessManager& networkAccessManager() const;
    const HttpClientConfig& config() const { return m_config; }

private:
    struct Attempt;
    QCoro::Task<Attempt> send(QByteArray method, QString path, RequestOptions options);
    QString currentToken() const;

    HttpClientConfig m_config;
    QNetworkAccessManager* m_nam;
    Clock* m_clock;
};

} // namespace kiwa::core
