/*
 * Keeps routes as a method, a pattern split into segments, an access level and a raw handler; add
 * wraps a JSON handler so its result goes out in a 200 envelope. dispatch logs the request,
 * percent-decodes each raw path segment, and applies any injected failure registered for the path.
 * It then tries routes in registration order, and the first whose segments and method match runs,
 * after bearer-token checks on User routes. Thrown errors become error envelopes and roll back an
 * open transaction; a path matched only under other methods gives 405, and an unmatched one gives
 * 404.
 */
#include "router.h"

#include "database.h"
#include "tokens.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <exception>

namespace kiwa::service {

QJsonObject RequestContext::body() const {
    // A whitespace-only body counts as absent.
    if (req.body.trimmed().isEmpty()) return {};
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(req.body, &err);
    if (err.error != QJsonParseError::NoError)
        throw ApiError::badRequest(u"request body is not valid JSON: %1"_s.arg(err.errorString()));
    if (!doc.isObject()) throw ApiError::badRequest(u"request body must be a JSON object"_s);
    return doc.object();
}

QString RequestContext::baseUrl() const {
    QString host = QString::fromLatin1(req.header("host")).trimmed();
    // The Host header is used only when it is a hostname or IPv4 address, or a bracketed IPv6
    // literal, each with an optional port. Anything else, including an empty header, becomes
    // 127.0.0.1. The scheme is always http.
    static const QRegularExpression valid(u"^[A-Za-z0-9.\\-]+(:[0-9]{1,5})?$|^\\[[0-9A-Fa-f:.]+\\](:[0-9]{1,5})?$"_s);
    if (!valid.match(host).hasMatch()) host = u"127.0.0.1"_s;
    return u"http://"_s + host;
}

void RequestLog::record(const HttpRequest& req) {
    QJsonObject query;
    // A repeated name keeps its first value, as queryValue() reads it.
    for (const auto& [name, value] : req.query.queryItems(QUrl::FullyDecoded))
        if (!query.contains(name))
            query.insert(name, value);
    entries_.push_back({{u"seq"_s, double(nextSeq_++)},
                        {u"method"_s, QString::fromLatin1(req.method)},
                        {u"path"_s, req.path},
                        {u"query"_s, query}});
    // The oldest entries are dropped beyond capacity_. nextSeq_ keeps counting through evictions
    // and clear(), so gaps in seq show dropped entries.
    while (qsizetype(entries_.size()) > capacity_)
        entries_.pop_front();
}

QJsonArray RequestLog::entries(qsizetype limit) const {
    const qsizetype size = qsizetype(entries_.size());
    // For example, with 10 entries and limit 3, first is 7 and entries 7 to 9 are returned. A
    // limit of 0, or one of at least size, returns all entries.
    const qsizetype first = limit > 0 && limit < size ? size - limit : 0;
    QJsonArray out;
    for (qsizetype i = first; i < size; ++i)
        out.append(entries_[size_t(i)]);
    return out;
}

Router::Router(TokenService& tokens, Database& db) : tokens_(tokens), db_(db) {}

void Router::logRequest(const HttpRequest& req) {
    if (logging_ && !req.path.startsWith(u"/__test/"_s))
        requestLog_.record(req);
}

void Router::add(const QByteArray& method, const QString& pattern, Access access, JsonHandler handler) {
    // Only a normal return reaches this envelope with code 0 and "ok". Anything thrown passes
    // through to dispatch's handlers.
    addRaw(method, pattern, access, [handler = std::move(handler)](RequestContext& ctx) {
        const QJsonValue data = handler(ctx);
        return envelopeResponse(200, 0, u"ok"_s, data);
    });
}

void Router::addRaw(const QByteArray& method, const QString& pattern, Access access, RawHandler handler) {
    // Empty segments are dropped, so "/a//b/" registers as "a", "b".
    routes_.push_back({method, pattern.split(u'/', Qt::SkipEmptyParts), access, std::move(handler)});
}

// "{*}" as the last segment captures the rest of the path joined with '/'. It needs at least one
// segment, so "files/{*}" matches "/files/a/b" with param "a/b" but rejects "/files".
bool Router::match(const Route& route, const QStringList& segments, QStringList* params) const {
    const bool tail = !route.segments.isEmpty() && route.segments.last() == u"{*}"_s;
    if (tail ? segments.size() < route.segments.size() : segments.size() != route.segments.size()) return false;
    params->clear();
    for (qsizetype i = 0; i < route.segments.size(); ++i) {
        const QString& p = route.segments[i];
        if (p == u"{*}"_s) {
            params->append(segments.mid(i).join(u'/'));
            return true;
        }
        if (p.startsWith(u'{')) {
            if (segments[i].isEmpty()) return false;
            params->append(segments[i]);
        } else if (p != segments[i]) {
            return false;
        }
    }
    return true;
}

QString Router::authenticate(const QString& bearerToken) const {
    const auto sub = tokens_.verifyAccessToken(bearerToken);
    if (!sub) return {};
    // A valid token still fails when its user has no row or a non-zero deactivated flag.
    const auto row = db_.one(u"SELECT deactivated FROM users WHERE user_no = ?"_s, {*sub});
    if (!row || row->value(0).toInt() != 0) return {};
    return *sub;
}

DispatchResult Router::dispatch(const HttpRequest& req) {
    logRequest(req);
    DispatchResult result;
    // The path is cut from the raw target before '?' and split on raw slashes before decoding, so
    // an encoded "%2F" stays inside one segment.
    const QByteArray rawPath = req.rawTarget.left(req.rawTarget.indexOf('?') < 0 ? req.rawTarget.size()
                                                                                  : req.rawTarget.indexOf('?'));
    QStringList segments;
    for (const QByteArray& s : rawPath.split('/'))
        if (!s.isEmpty()) segments.append(QUrl::fromPercentEncoding(s));

    // Injected failures (test hooks) match the decoded path exactly.
    auto failure = failures_.find(req.path);
    std::optional<InjectedFailure> injected;
    // Each hit decrements remaining, and the entry is removed when it reaches 0. delayMs is
    // carried even when the request then routes normally. A failure with only a delay falls
    // through to the routes.
    if (failure != failures_.end()) {
        injected = *failure;
        if (--failure->remaining <= 0) failures_.erase(failure);
        result.delayMs = injected->delayMs;
        if (injected->malformed) {
            result.response.status = injected->httpStatus ? injected->httpStatus : 200;
            result.response.contentType = "text/html";
            result.response.body = "<html>injected malformed body";
            return result;
        }
        if (injected->httpStatus || injected->code) {
            const int status = injected->httpStatus ? injected->httpStatus : 200;
            const int code = injected->code ? injected->code : status;
            result.response = envelopeResponse(status, code,
                                               injected->message.isEmpty() ? u"injected failure"_s : injected->message,
                                               QJsonValue::Null);
            return result;
        }
    }

    bool pathKnown = false;
    QStringList params;
    for (const Route& route : routes_) {
        if (!match(route, segments, &params)) continue;
        pathKnown = true;
        // pathKnown is set before the method check so that a method mismatch gives 405. HEAD runs
        // GET routes and has its body cleared below.
        if (route.method != req.method && !(req.method == "HEAD" && route.method == "GET")) continue;
        RequestContext ctx{req, params, {}};
        try {
            if (route.access == Access::User) {
                const QByteArray auth = req.header("authorization");
                if (auth.isEmpty())
                    throw ApiError::unauthorized(u"missing bearer token"_s);
                if (!auth.startsWith("Bearer ")) throw ApiError::unauthorized(u"malformed Authorization header"_s);
                ctx.userNo = authenticate(QString::fromLatin1(auth.mid(7).trimmed()));
                if (ctx.userNo.isEmpty()) throw ApiError::unauthorized(u"invalid or expired access token"_s);
            }
            result.response = route.handler(ctx);
        } catch (const ApiError& e) {
            // Rolls back any transaction the handler left open, so the next request does not run
            // inside it.
            if (db_.inTransaction()) db_.rollback();
            result.response = envelopeResponse(e.httpStatus, e.code, e.message, e.data);
        } catch (const std::exception& e) {
            if (db_.inTransaction()) db_.rollback();
            // The exception text goes only to the log; the client gets a generic 500.
            qWarning("kiwa-service: %s %s failed: %s", req.method.constData(), qPrintable(req.path), e.what());
            result.response = envelopeResponse(500, 500, u"internal error"_s, QJsonValue::Null);
        } catch (...) {
            if (db_.inTransaction()) db_.rollback();
            result.response = envelopeResponse(500, 500, u"internal error"_s, QJsonValue::Null);
        }
        if (req.method == "HEAD") result.response.body.clear();
        return result;
    }
    if (pathKnown)
        result.response = envelopeResponse(405, 405, u"method %1 not allowed on %2"_s.arg(QString::fromLatin1(req.method), req.path),
                                           QJsonValue::Null);
    else
        result.response = envelopeResponse(404, 404, u"no such endpoint: %1"_s.arg(req.path), QJsonValue::Null);
    return result;
}

}  // namespace kiwa::service
