#pragma once
// Routes requests to handlers by method and path pattern ("/api/im/messages/{messageId}/recall"),
// checks the bearer token of protected routes, wraps results in the envelope, turns every thrown
// ApiError (and anything else) into an error envelope, and applies injected failures (test hooks).

#include "common.h"
#include "http_message.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <deque>
#include <functional>
#include <vector>

namespace kiwa::service {

class TokenService;
class Database;

struct RequestContext {
    const HttpRequest& req;
    QStringList params;  // path parameters in pattern order, percent-decoded
    QString userNo;      // the signed-in user on protected routes

    // The body as a JSON object: an absent body is {}; anything not a JSON object is a 400.
    QJsonObject body() const;
    // Scheme, host and port the client used to reach us ("http://127.0.0.1:8787").
    QString baseUrl() const;
    QString param(int i) const { return params.value(i); }
};

enum class Access { Public, User };

using JsonHandler = std::function<QJsonValue(RequestContext&)>;
using RawHandler = std::function<HttpResponse(RequestContext&)>;

struct InjectedFailure {
    int remaining = 1;
    int httpStatus = 0;   // 0: keep the handler's status
    int code = 0;         // envelope code (0 with httpStatus set: code = httpStatus)
    QString message;
    bool malformed = false;  // answer a body that is not JSON
    int delayMs = 0;         // answer after this long (alone: a slow success)
};

struct DispatchResult {
    HttpResponse response;
    int delayMs = 0;
};

// The method, path and query of the latest requests, for tests that check what a client sent. Headers
// and bodies are never kept: they carry tokens and private text.
class RequestLog {
public:
    explicit RequestLog(qsizetype capacity = 500)
        : capacity_(capacity) {}
    void record(const HttpRequest& req);
    // Oldest first: [{seq, method, path, query: {name: value}}]; the last `limit` entries when limit > 0.
    QJsonArray entries(qsizetype limit = 0) const;
    void clear() { entries_.clear(); }

private:
    qsizetype capacity_;
    qint64 nextSeq_ = 1;
    std::deque<QJsonObject> entries_;
};

class Router {
public:
    Router(TokenService& tokens, Database& db);

    void add(const QByteArray& method, const QString& pattern, Access access, JsonHandler handler);
    void addRaw(const QByteArray& method, const QString& pattern, Access access, RawHandler handler);

    DispatchResult dispatch(const HttpRequest& req);

    // Resolves a bearer token to an active user; empty when missing, forged, expired or deactivated.
    QString authenticate(const QString& bearerToken) const;

    void injectFailure(const QString& path, const InjectedFailure& failure) { failures_.insert(path, failure); }
    void clearFailures() { failures_.clear(); }

    // Turns on the request log (test hooks only); requests to "/__test/" themselves are not logged.
    void enableRequestLog() { logging_ = true; }
    void logRequest(const HttpRequest& req);
    RequestLog& requestLog() { return requestLog_; }

private:
    struct Route {
        QByteArray method;
        QStringList segments;
        Access access;
        RawHandler handler;
    };
    bool match(const Route& route, const QStringList& segments, QStringList* params) const;

    TokenService& tokens_;
    Database& db_;
    std::vector<Route> routes_;
    QHash<QString, InjectedFailure> failures_;
    bool logging_ = false;
    RequestLog requestLog_;
};

}  // namespace kiwa::service
