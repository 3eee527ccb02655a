/*
 * Sends JSON requests through one QNetworkAccessManager and turns each reply into a Result holding
 * the envelope's data. request drives the flow: send builds the URL from the base address, base
 * query and per-call query, and sets the context's headers with per-call overrides. It then awaits
 * the reply and parses it. On a 401, request may refresh the token once and resend, then
 * classifies any error, reports the outcome through onRequestSettled and calls onAuthError for
 * 401s. QPointer guards end the coroutines with an error when the client is destroyed mid-request.
 */
#include "http_client.h"

#include "clock.h"
#include "core_log.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace kiwa::core {

namespace {

// True only for a present status from 200 to 299; a missing status counts as not 2xx.
bool is2xx(std::optional<int> status) {
    return status && *status >= 200 && *status < 300;
}

// Replies are freed with deleteLater, so deletion waits for the event loop instead of happening
// inside the reply's own signal handling.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (reply)
            reply->deleteLater();
    }
};

} // namespace

// No status means the request never got a response: Network. An API error is Biz under a 2xx
// status and Http otherwise. Any other error, such as a JSON parse failure, is Malformed under a
// 2xx status, so a 200 with a broken body is Malformed while a 404 with one is Http.
ErrorKind classifyRequestError(const Error& error, std::optional<int> httpStatus) {
    if (!httpStatus)
        return ErrorKind::Network;
    if (error.isApiResponseError())
        return is2xx(httpStatus) ? ErrorKind::Biz : ErrorKind::Http;
    return is2xx(httpStatus) ? ErrorKind::Malformed : ErrorKind::Http;
}

// Scalars cannot be a QJsonDocument's root, so they are written inside an array and the brackets
// cut off: 5 becomes "[5]" and then "5".
QByteArray jsonText(const QJsonValue& value) {
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isNull() || value.isUndefined())
        return QByteArrayLiteral("null");
    // A scalar: written inside an array, brackets cut off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// tokenUsed lets request tell whether the token changed after this attempt was sent; startedAt is
// a monotonic time in ms.
struct HttpClient::Attempt {
    Result<QJsonValue> result;
    std::optional<int> httpStatus;
    QString tokenUsed;
    qint64 startedAt = 0;
};

// Without an injected clock, the system clock times the requests.
HttpClient::HttpClient(HttpClientConfig config, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_nam(new QNetworkAccessManager(this))
    , m_clock(m_config.clock ? m_config.clock : &Clock::system()) {}

HttpClient::~HttpClient() = default;

QNetworkAccessManager& HttpClient::networkAccessManager() const {
    return *m_nam;
}

QCoro::Task<Result<QJsonValue>> HttpClient::get(QString path, RequestOptions options) {
    return request(QByteArrayLiteral("GET"), std::move(path), std::move(options));
}
QCoro::Task<Result<QJsonValue>> HttpClient::post(QString path, RequestOptions options) {
    return request(QByteArrayLiteral("POST"), std::move(path), std::move(options));
}
QCoro::Task<Result<QJsonValue>> HttpClient::put(QString path, RequestOptions options) {
    return request(QByteArrayLiteral("PUT"), std::move(path), std::move(options));
}
QCoro::Task<Result<QJsonValue>> HttpClient::patch(QString path, RequestOptions options) {
    return request(QByteArrayLiteral("PATCH"), std::move(path), std::move(options));
}
QCoro::Task<Result<QJsonValue>> HttpClient::del(QString path, RequestOptions options) {
    return request(QByteArrayLiteral("DELETE"), std::move(path), std::move(options));
}

// baseUrl is read on every call, so a changed base applies to the next request. A trailing '/' is
// dropped before the path is added: "host/" and "/api/x" give "host/api/x".
QString HttpClient::buildUrl(const QString& path, const QueryParams& query) const {
    QString url = m_config.baseUrl ? m_config.baseUrl() : QString();
    if (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    url += path;
    const QString encoded = encodeQuery(query);
    if (!encoded.isEmpty())
        url += (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + encoded;
    return url;
}

QString HttpClient::currentToken() const {
    return m_config.getContext ? m_config.getContext().accessToken : QString();
}

QCoro::Task<HttpClient::Attempt> HttpClient::send(QByteArray method, QString path, RequestOptions options) {
    Attempt attempt;
    const QueryParams base = m_config.getBaseQuery ? m_config.getBaseQuery() : QueryParams();
    const QString url = buildUrl(path, base.merged(options.query));
    const RequestContext context = m_config.getContext ? m_config.getContext() : RequestContext();
    // Records the token this attempt sends, before the request goes out.
    attempt.tokenUsed = context.accessToken;

    QNetworkRequest request(QUrl::fromEncoded(url.toUtf8()));
    HttpHeaders headers = buildRequestHeaders(context);
    // A per-call header replaces any context header of the same name, whatever its case.
    for (const auto& [name, value] : options.headers) {
        headers.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
        headers.append({name, value});
    }
    QByteArray body;
    // With a body, Content-Type is forced to application/json, overriding any per-call value.
    if (options.body) {
        headers.removeIf([](const auto& h) {
            return h.first.compare(QByteArrayLiteral("Content-Type"), Qt::CaseInsensitive) == 0;
        });
        headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        body = jsonText(*options.body);
    }
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);

    // Each attempt restarts this clock, so the duration reported by request covers only the last
    // attempt.
    attempt.startedAt = m_clock->monotonicMs();
    QPointer<HttpClient> self(this);
    // The unique_ptr schedules deletion of the reply on every exit path, the early ones included.
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(options.body
                                                           ? m_nam->sendCustomRequest(request, method, body)
                                                           : m_nam->sendCustomRequest(request, method));
    QPointer<QNetworkReply> watched(reply.get());
    co_await reply.get();
    // The manager is a child of the client and takes its replies with it, so ownership is released
    // here to avoid deleting the reply twice.
    if (!self || !watched) {
        (void)reply.release(); // the manager went away with its replies
        attempt.result = Error::network(QStringLiteral("HTTP client destroyed"));
        co_return attempt;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status attribute means no HTTP response arrived, e.g. a refused connection, so
    // this is a Network error.
    if (!status.isValid()) {
        attempt.result = Error::network(reply->errorString());
        co_return attempt;
    }
    attempt.httpStatus = status.toInt();
    const QByteArray bytes = reply->readAll();
    QJsonParseError parseError;
    // The body must be JSON whatever the status: a non-JSON error page fails here as Malformed and
    // is later reclassified as Http.
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        attempt.result = Error::malformed(QStringLiteral("JSON Parse error: ") + parseError.errorString());
        co_return attempt;
    }
    attempt.result = unwrapBaseResponse(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
    co_return attempt;
}

QCoro::Task<Result<QJsonValue>> HttpClient::request(QByteArray method, QString path, RequestOptions options) {
    QPointer<HttpClient> self(this);
    Attempt attempt = co_await send(method, path, options);
    if (!self)
        co_return attempt.result;

    // Only a failed 401 with auth refresh allowed and configured takes this path; every other
    // failure goes straight to reporting.
    if (!attempt.result.ok() && attempt.httpStatus == 401 && !options.skipAuthRefresh &&
        m_config.refreshAuth) {
        QString current = currentToken();
        // If the token already changed since sending, e.g. because another request refreshed it,
        // the request is resent without refreshing again.
        bool retry = !current.isEmpty() && current != attempt.tokenUsed;
        if (!retry) {
            bool refreshed = false;
            try {
                // An exception from refreshAuth is logged and counts as a failed refresh.
                const Result<void> r = co_await m_config.refreshAuth();
                refreshed = r.ok();
            } catch (const std::exception& e) {
                qCWarning(lcHttp) << "refreshAuth threw:" << e.what();
            } catch (...) {
                qCWarning(lcHttp) << "refreshAuth threw";
            }
            if (!self)
                co_return attempt.result;
            current = currentToken();
            // Resends only when the refresh succeeded and produced a new non-empty token, so each
            // request is resent at most once.
            retry = refreshed && !current.isEmpty() && current != attempt.tokenUsed;
        }
        if (retry) {
            attempt = co_await send(method, path, options);
            if (!self)
                co_return attempt.result;
        }
    }

    RequestOutcome outcome;
    outcome.method = QString::fromLatin1(method);
    outcome.path = path;
    outcome.httpStatus = attempt.httpStatus;
    outcome.durationMs = m_clock->monotonicMs() - attempt.startedAt;
    Result<QJsonValue> result = std::move(attempt.result);
    if (result.ok()) {
        outcome.success = true;
    } else {
        Error error = result.error();
        // The kind is reset from the final attempt's status, and that status is stamped on the
        // error.
        error.kind = classifyRequestError(error, attempt.httpStatus);
        error.httpStatus = attempt.httpStatus;
        result = error;
        outcome.errorKind = error.kind;
        outcome.errorCode = error.code;
        outcome.errorMessage = error.message;
        // onAuthError fires when the response status or the error code is 401, but only if a
        // response arrived at all.
        if (attempt.httpStatus && (*attempt.httpStatus == 401 || error.code == 401) && m_config.onAuthError)
            m_config.onAuthError(401);
    }
    // Called on every request that completes, success or failure, after any retry, except when the
    // client is destroyed mid-request.
    if (m_config.onRequestSettled)
        m_config.onRequestSettled(outcome);
    co_return result;
}

} // namespace kiwa::core
