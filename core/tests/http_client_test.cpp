/*
 * Drives HttpClient against a loopback HTTP server: each test installs a handler that returns
 * canned envelope responses, sends requests through the client, then checks the requests the
 * server recorded, the Result the client returned, and the RequestOutcome list gathered through
 * onRequestSettled. The fixture's config callbacks read its own fields whenever they are called,
 * so a test changes the token or base query just by assigning them before the next call. Token
 * refresh goes through a SingleFlight, and the refresh POST itself sets skipAuthRefresh. The last
 * three tests call normalizeEndpoint, unwrapBaseResponse and buildRequestHeaders directly, with no
 * server involved.
 */
#include "clock.h"
#include "http_client.h"
#include "request_report.h"
#include "single_flight.h"
#include "support/loopback_http_server.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace kiwa::core;
using kiwa::testing::CannedResponse;
using kiwa::testing::envelope;
using kiwa::testing::LoopbackHttpServer;
using kiwa::testing::RecordedRequest;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    // Every callback captures this and reads token, baseQuery and the server when it is invoked,
    // not when it is configured. The base URL ends in "/" while paths begin with "/", which is
    // what the first test uses to check that the two are joined with a single slash.
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        HttpClientConfig config;
        config.baseUrl = [this] { return server.baseUrl() + QStringLiteral("/"); };
        config.getContext = [this] { return RequestContext{token}; };
        config.getBaseQuery = [this] { return baseQuery; };
        // All refreshes run through refreshFlight, so callers that overlap get one shared refresh;
        // TenConcurrent401sShareOneRefresh expects exactly one refresh request for ten 401s.
        config.refreshAuth = [this] { return refreshFlight.run([this] { return refresh(this); }); };
        config.onAuthError = [this](int status) { authErrors.push_back(status); };
        // Outcomes are appended in settle order, so the tests that index outcomes[0] and
        // outcomes[1] depend on the refresh settling before the retried request.
        config.onRequestSettled = [this](const RequestOutcome& o) { outcomes.push_back(o); };
        client = std::make_unique<HttpClient>(std::move(config));
    }

    // The session owner's refresh: one POST with skipAuthRefresh, then the new token.
    static QCoro::Task<Result<void>> refresh(HttpClientTest* self) {
        RequestOptions options;
        // Without this flag, a 401 on the refresh POST would start another refresh;
        // A401OnTheRefreshCallItselfDoesNotRetry checks that the flag stops it.
        options.skipAuthRefresh = true;
        const Result<QJsonValue> data =
            co_await self->client->post(QStringLiteral("/api/auth/refresh"), options);
        if (!data.ok())
            co_return data.error();
        // A missing accessToken yields an empty string, and the first test shows that an empty
        // token means no Authorization header is sent.
        self->token = data->toObject().value(QStringLiteral("accessToken")).toString();
        co_return Result<void>();
    }

    // Blocks until the coroutine finishes, including any refresh and retry, so the server log and
    // the outcomes are complete when the test reads them.
    Result<QJsonValue> call(const char* method, const QString& path, RequestOptions options = {}) {
        return QCoro::waitFor(client->request(QByteArray(method), path, std::move(options)));
    }

    RecordedRequest lastRequest() const { return server.requests().value(server.requests().size() - 1); }

    LoopbackHttpServer server;
    // Starts as "t1", so a handler built with authGate(r, "t2") rejects the first attempt and only
    // accepts the token that the refresh installs.
    QString token = QStringLiteral("t1");
    QueryParams baseQuery;
    SingleFlight<Result<void>> refreshFlight;
    std::vector<int> authErrors;
    std::vector<RequestOutcome> outcomes;
    std::unique_ptr<HttpClient> client;
};

// Serves three cases. The refresh path returns HTTP 200 carrying goodToken, after an optional
// delay. Any other request without "Bearer " + goodToken gets HTTP 401 with envelope code 401. A
// matching request succeeds. With goodToken "t2" and the fixture token "t1", the flow is: GET
// answers 401, refresh sets the token to "t2", and the retried GET answers 200.
CannedResponse authGate(const RecordedRequest& r, const QByteArray& goodToken, int refreshDelayMs = 0) {
    if (r.path() == "/api/auth/refresh") {
        auto resp = envelope(200, 0, "{\"accessToken\":\"" + goodToken + "\"}");
        // The delay keeps the refresh in flight long enough for the other concurrent requests to
        // hit their own 401 and join it.
        resp.delayMs = refreshDelayMs;
        return resp;
    }
    if (r.header("Authorization") != "Bearer " + goodToken)
        return envelope(401, 401, "null", "token expired");
    return envelope(200, 0, "{\"ok\":true}");
}

} // namespace

// The expected target "/api/me" shows that the base's trailing "/" and the path's leading "/"
// collapse into one slash.
TEST_F(HttpClientTest, JoinsBaseUrlAndPathWithOneSlashAndSendsTheBearerToken) {
    ASSERT_TRUE(call("GET", QStringLiteral("/api/me")).ok());
    EXPECT_EQ(lastRequest().target, QByteArray("/api/me"));
    EXPECT_EQ(lastRequest().header("Authorization"), QByteArray("Bearer t1"));
    // Clearing the token must drop the Authorization header entirely rather than sending an empty
    // "Bearer ".
    token.clear();
    ASSERT_TRUE(call("GET", QStringLiteral("/api/me")).ok());
    EXPECT_FALSE(lastRequest().hasHeader("Authorization"));
    // When the path already carries a query ("?y=1"), the extra parameters are joined with "&"
    // instead of a second "?".
    EXPECT_EQ(client->buildUrl(QStringLiteral("/api/x?y=1"), QueryParams{{QStringLiteral("z"), 2}}),
              server.baseUrl() + QStringLiteral("/api/x?y=1&z=2"));
}

// Base-query keys come first, and a request key with the same name replaces its value. Here
// api_region becomes null and is then dropped, "gone" is Undefined and dropped, while false and 0
// are still sent as text. The value "a b&c/ü" shows the space, "&" and "/" percent-encoded and "ü"
// sent as its UTF-8 bytes.
TEST_F(HttpClientTest, DropsNullAndAbsentQueryValuesAndSendsFalseAndZero) {
    baseQuery = {{QStringLiteral("channel"), QStringLiteral("dev")},
                 {QStringLiteral("api_region"), QStringLiteral("cn")}};
    RequestOptions options;
    options.query = {{QStringLiteral("api_region"), QJsonValue()}, // request keys win, even null
                     {QStringLiteral("gone"), QJsonValue(QJsonValue::Undefined)},
                     {QStringLiteral("flag"), false},
                     {QStringLiteral("n"), 0},
                     {QStringLiteral("f"), 1.5},
                     {QStringLiteral("q"), QStringLiteral("a b&c/ü")}};
    ASSERT_TRUE(call("GET", QStringLiteral("/api/search"), options).ok());
    EXPECT_EQ(lastRequest().target,
              QByteArray("/api/search?channel=dev&flag=false&n=0&f=1.5&q=a%20b%26c%2F%C3%BC"));

    // With no base query and no request query, the target carries no "?" at all.
    baseQuery = {};
    ASSERT_TRUE(call("GET", QStringLiteral("/api/plain")).ok());
    EXPECT_EQ(lastRequest().target, QByteArray("/api/plain"));
}

// A body is sent whenever one is given, even an empty object or an explicit JSON null, and only
// then is Content-Type set. Omitting the body sends neither the header nor any bytes.
TEST_F(HttpClientTest, SendsAJsonBodyOnlyWhenOneIsGivenAndNullIsABody) {
    RequestOptions withEmptyObject;
    withEmptyObject.body = QJsonObject();
    ASSERT_TRUE(call("POST", QStringLiteral("/api/a"), withEmptyObject).ok());
    EXPECT_EQ(lastRequest().header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(lastRequest().body, QByteArray("{}"));

    ASSERT_TRUE(call("POST", QStringLiteral("/api/b")).ok());
    EXPECT_FALSE(lastRequest().hasHeader("Content-Type"));
    EXPECT_TRUE(lastRequest().body.isEmpty());

    RequestOptions withNull;
    withNull.body = QJsonValue(QJsonValue::Null);
    withNull.headers = {{"X-Extra", "1"}};
    ASSERT_TRUE(call("PATCH", QStringLiteral("/api/c"), withNull).ok());
    EXPECT_EQ(lastRequest().method, QByteArray("PATCH"));
    EXPECT_EQ(lastRequest().header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(lastRequest().body, QByteArray("null"));
    EXPECT_EQ(lastRequest().header("X-Extra"), QByteArray("1"));
}

// Success depends only on the envelope code. HTTP 500 with code 0 returns the data and reports
// success with httpStatus 500. HTTP 200 with code 43001 becomes a Biz error that carries the code,
// message, data and the HTTP status.
TEST_F(HttpClientTest, TheEnvelopeAloneDecidesSuccess) {
    server.setHandler([](const RecordedRequest&) { return envelope(500, 0, "{\"n\":7}"); });
    const auto ok = call("GET", QStringLiteral("/api/x"));
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->toObject().value(QStringLiteral("n")).toInt(), 7);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].success);
    EXPECT_EQ(outcomes[0].httpStatus, 500);

    server.setHandler([](const RecordedRequest&) { return envelope(200, 43001, "{\"why\":1}", "too late"); });
    const auto biz = call("POST", QStringLiteral("/api/recall"));
    ASSERT_FALSE(biz.ok());
    EXPECT_EQ(biz.error().kind, ErrorKind::Biz);
    EXPECT_EQ(biz.error().code, 43001);
    EXPECT_EQ(biz.error().message, QStringLiteral("too late"));
    EXPECT_EQ(biz.error().data.toObject().value(QStringLiteral("why")).toInt(), 1);
    EXPECT_EQ(biz.error().httpStatus, 200);
}

// The expected kinds: a non-JSON body at 200 is Malformed, but at 502 it is Http. A JSON array or
// a string code is Malformed with the exact message shown. An envelope under HTTP 400 is Http and
// uses the envelope message. Code 5 with no message is Biz with "request failed". A dropped
// connection is Network with no status.
TEST_F(HttpClientTest, ClassifiesEveryKindOfFailure) {
    struct Case {
        CannedResponse response;
        ErrorKind kind;
        std::optional<int> status;
        QString message;
    };
    CannedResponse notJson{200, "<html>"}, notJson502{502, "oops"}, dropped;
    dropped.dropConnection = true;
    const std::vector<Case> cases = {
        {notJson, ErrorKind::Malformed, 200, {}},
        {notJson502, ErrorKind::Http, 502, {}},
        {CannedResponse{200, "[1,2]"}, ErrorKind::Malformed, 200,
         QStringLiteral("Malformed BaseResponse: missing numeric `code`")},
        {CannedResponse{200, "{\"code\":\"0\"}"}, ErrorKind::Malformed, 200,
         QStringLiteral("Malformed BaseResponse: missing numeric `code`")},
        {envelope(400, 400, "null", "bad"), ErrorKind::Http, 400, QStringLiteral("bad")},
        {envelope(200, 5), ErrorKind::Biz, 200, QStringLiteral("request failed")},
        {dropped, ErrorKind::Network, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        // Capturing c by reference works because call() finishes before the loop advances, so the
        // handler always answers with the current case.
        server.setHandler([&](const RecordedRequest&) { return c.response; });
        // Cleared for each case so that the one-outcome check applies to this request alone.
        outcomes.clear();
        const auto r = call("GET", QStringLiteral("/api/x"));
        ASSERT_FALSE(r.ok()) << c.response.body.constData();
        EXPECT_EQ(r.error().kind, c.kind) << c.response.body.constData();
        EXPECT_EQ(r.error().httpStatus, c.status) << c.response.body.constData();
        // An empty message in the table means the message is not checked for that case.
        if (!c.message.isEmpty()) {
            EXPECT_EQ(r.error().message, c.message);
        }
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].errorKind, c.kind);
        EXPECT_EQ(outcomes[0].httpStatus, c.status);
        EXPECT_EQ(outcomes[0].outcome(), QStringLiteral("fail"));
        EXPECT_EQ(outcomes[0].errorMessage, r.error().message);
    }
    // None of these failures is an auth failure, so onAuthError must not have fired.
    EXPECT_TRUE(authErrors.empty());
}

// Code 401 inside the envelope under HTTP 200 calls onAuthError but starts no refresh; only an
// HTTP status of 401 triggers a refresh and retry.
TEST_F(HttpClientTest, EnvelopeCode401Under200CallsOnAuthErrorWithoutRefreshing) {
    server.setHandler([](const RecordedRequest&) { return envelope(200, 401, "null", "credentials"); });
    const auto r = call("GET", QStringLiteral("/api/me"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, 401);
    EXPECT_EQ(authErrors, std::vector<int>{401});
    EXPECT_EQ(server.countRequests("/api/auth/refresh"), 0);
    EXPECT_EQ(server.countRequests("/api/me"), 1);
}

TEST_F(HttpClientTest, Http401RefreshesOnceAndRetriesWithTheNewToken) {
    server.setHandler([](const RecordedRequest& r) { return authGate(r, "t2"); });
    const auto r = call("GET", QStringLiteral("/api/me"));
    ASSERT_TRUE(r.ok()) << qPrintable(r.error().toString());
    EXPECT_EQ(token, QStringLiteral("t2"));
    EXPECT_EQ(server.countRequests("/api/me"), 2);
    EXPECT_EQ(server.countRequests("/api/auth/refresh"), 1);
    EXPECT_TRUE(authErrors.empty());
    // The refresh call and the retried request report; the failed first attempt does not.
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].path, QStringLiteral("/api/auth/refresh"));
    EXPECT_TRUE(outcomes[1].success);
}

// With skipAuthRefresh set, an HTTP 401 goes straight to onAuthError after one request.
TEST_F(HttpClientTest, A401OnTheRefreshCallItselfDoesNotRetry) {
    server.setHandler(
        [](const RecordedRequest&) { return envelope(401, 401, "null", "refresh token invalid"); });
    RequestOptions options;
    options.skipAuthRefresh = true;
    const auto r = call("POST", QStringLiteral("/api/auth/refresh"), options);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::Http);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(authErrors, std::vector<int>{401});
}

// The retry is made once; a second HTTP 401 ends the call, and onAuthError fires once. The two
// outcomes are the refresh and the failed retry.
TEST_F(HttpClientTest, ASecond401OnTheRetryDoesNotRefreshAgain) {
    server.setHandler([](const RecordedRequest& r) {
        if (r.path() == "/api/auth/refresh")
            return envelope(200, 0, "{\"accessToken\":\"t2\"}");
        return envelope(401, 401, "null", "still no");
    });
    const auto r = call("GET", QStringLiteral("/api/me"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().httpStatus, 401);
    EXPECT_EQ(server.countRequests("/api/me"), 2);
    EXPECT_EQ(server.countRequests("/api/auth/refresh"), 1);
    EXPECT_EQ(authErrors, std::vector<int>{401});
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_FALSE(outcomes[1].success);
    EXPECT_EQ(outcomes[1].errorKind, ErrorKind::Http);
}

// When the refresh returns a Biz error, the original request is not retried, so only one /api/me
// request is made, and onAuthError receives the original 401.
TEST_F(HttpClientTest, AFailedRefreshEndsInOnAuthError) {
    server.setHandler([](const RecordedRequest& r) {
        if (r.path() == "/api/auth/refresh")
            return envelope(200, 400, "null", "refresh token no longer valid");
        return envelope(401, 401);
    });
    const auto r = call("GET", QStringLiteral("/api/me"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(server.countRequests("/api/me"), 1);
    EXPECT_EQ(authErrors, std::vector<int>{401});
}

// All ten requests are created before any is awaited, and the 30 ms refresh delay lets their 401s
// overlap.
TEST_F(HttpClientTest, TenConcurrent401sShareOneRefresh) {
    server.setHandler([](const RecordedRequest& r) { return authGate(r, "t2", 30); });
    std::vector<QCoro::Task<Result<QJsonValue>>> tasks;
    for (int i = 0; i < 10; ++i)
        tasks.push_back(client->get(QStringLiteral("/api/item/%1").arg(i)));
    for (auto& t : tasks) {
        const auto r = QCoro::waitFor(t);
        EXPECT_TRUE(r.ok()) << qPrintable(r.error().toString());
    }
    EXPECT_EQ(server.countRequests("/api/auth/refresh"), 1);
    EXPECT_TRUE(authErrors.empty());
    int successes = 0;
    // Only /api/item/ paths are counted, because outcomes also holds the refresh call.
    for (const auto& o : outcomes)
        successes += o.success && o.path.startsWith(QStringLiteral("/api/item/")) ? 1 : 0;
    EXPECT_EQ(successes, 10);
}

// The outcome keeps the raw path with its query, while requestFailureProps reports the endpoint
// without the query and with the long hex segment replaced by ":id"; error_kind is lower case.
TEST_F(HttpClientTest, AFailureIsReportedWithANormalisedEndpoint) {
    server.setHandler([](const RecordedRequest&) { return envelope(503, 50001, "null", "busy"); });
    const QString path = QStringLiteral("/api/im/conversations/0123456789abcdef0123/messages?limit=20");
    ASSERT_FALSE(call("GET", path).ok());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].path, path);
    const QJsonObject props = requestFailureProps(outcomes[0]);
    EXPECT_EQ(props.value(QStringLiteral("endpoint")).toString(),
              QStringLiteral("/api/im/conversations/:id/messages"));
    EXPECT_EQ(props.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    EXPECT_EQ(props.value(QStringLiteral("http_status")).toInt(), 503);
    EXPECT_EQ(props.value(QStringLiteral("error_code")).toInt(), 50001);
    EXPECT_EQ(props.value(QStringLiteral("error_message")).toString(), QStringLiteral("busy"));
    EXPECT_EQ(props.value(QStringLiteral("error_kind")).toString(), QStringLiteral("http"));
    EXPECT_EQ(props.value(QStringLiteral("outcome")).toString(), QStringLiteral("fail"));
    EXPECT_TRUE(props.value(QStringLiteral("duration_ms")).isDouble());
}

// From the cases: 20 and 16 hex digits, a UUID and the all-digit "123" become ":id"; 15 hex
// digits, "v1" and "a12" stay as they are; any query string is removed.
TEST(NormalizeEndpoint, ReplacesIdSegments) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"/api/im/conversations/0123456789abcdef0123/messages?limit=20",
         "/api/im/conversations/:id/messages"},
        {"/api/spaces/123/home", "/api/spaces/:id/home"},
        {"/api/x/550E8400-E29B-41D4-A716-446655440000", "/api/x/:id"},
        {"/api/x/ABCDEF0123456789", "/api/x/:id"},
        {"/api/x/abcdef012345678", "/api/x/abcdef012345678"}, // 15 hex digits stay
        {"/api/x/v1/a12", "/api/x/v1/a12"},
        {"/api/wallet", "/api/wallet"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalizeEndpoint(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

// Code 0 returns data. A missing code, or a non-object value, is Malformed and is not an API
// response error. Code 401 with no message gets "request failed" and no data.
TEST(UnwrapBaseResponse, ReturnsDataOrTheExactErrors) {
    EXPECT_EQ(
        unwrapBaseResponse(QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("data"), 3}}).value(),
        QJsonValue(3));
    const auto missing = unwrapBaseResponse(QJsonObject{{QStringLiteral("message"), QStringLiteral("x")}});
    EXPECT_EQ(missing.error().message, QStringLiteral("Malformed BaseResponse: missing numeric `code`"));
    EXPECT_FALSE(missing.error().isApiResponseError());
    EXPECT_EQ(unwrapBaseResponse(QJsonValue(QStringLiteral("x"))).error().kind, ErrorKind::Malformed);
    const auto api = unwrapBaseResponse(QJsonObject{{QStringLiteral("code"), 401}});
    EXPECT_EQ(api.error().code, 401);
    EXPECT_EQ(api.error().message, QStringLiteral("request failed"));
    EXPECT_TRUE(api.error().data.isUndefined() || api.error().data.isNull());
}

// An empty context gives no headers; a token gives exactly one Authorization header in the form
// "Bearer <token>".
TEST(BuildRequestHeaders, BearerOnlyWithAToken) {
    EXPECT_TRUE(buildRequestHeaders(RequestContext{}).isEmpty());
    const HttpHeaders h = buildRequestHeaders(RequestContext{QStringLiteral("abc")});
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(h[0].first, QByteArray("Authorization"));
    EXPECT_EQ(h[0].second, QByteArray("Bearer abc"));
}
