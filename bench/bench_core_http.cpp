// One request round trip against a loopback HTTP server running on its own thread:
//   BM_RawQnam    a bare QNetworkAccessManager GET, waiting for the reply and reading the body
//   BM_HttpClient HttpClient::get of the same path: base query, headers, URL building, JSON parse,
//                 envelope unwrapping and the outcome report
// The overhead of the client is BM_HttpClient - BM_RawQnam.

#include "http_client.h"
#include "support/loopback_http_server.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <benchmark/benchmark.h>

using namespace kiwa::core;
using kiwa::testing::LoopbackHttpServer;

namespace {

// Set once in main, before any benchmark runs, from the server's base URL; both benchmarks read it
// to build their requests.
QString g_baseUrl;

// The canned reply the loopback server returns for every request. BM_RawQnam compares the body
// byte for byte against it, so any change to the handler or to this text makes that benchmark skip
// with an error.
const QByteArray kBody =
    R"({"code":0,"message":"ok","data":{"userNo":"10001","kiwaNo":"K-42","nickname":"Mia","nicknameConfirmed":true}})";

void BM_RawQnam(benchmark::State& state) {
    QNetworkAccessManager nam;
    // Spells out by hand the four query pairs that BM_HttpClient's getBaseQuery supplies, so the
    // raw request carries the same parameters as the client's request.
    const QUrl url(g_baseUrl + QStringLiteral("/api/me?channel=dev&version=0.3.23&build=0&api_region=cn"));
    for (auto _ : state) {
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer token-abc");
        QNetworkReply* reply = nam.get(request);
        // A fresh event loop each iteration spins this thread only until the reply finishes. The
        // server answers on its own thread, so blocking here cannot stall it.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        if (body != kBody)
            state.SkipWithError("unexpected body");
        reply->deleteLater();
    }
}
BENCHMARK(BM_RawQnam)->Unit(benchmark::kMicrosecond);

void BM_HttpClient(benchmark::State& state) {
    HttpClientConfig config;
    config.baseUrl = [] { return g_baseUrl; };
    config.getContext = [] { return RequestContext{QStringLiteral("token-abc")}; };
    config.getBaseQuery = [] {
        return QueryParams{{QStringLiteral("channel"), QStringLiteral("dev")},
                           {QStringLiteral("version"), QStringLiteral("0.3.23")},
                           {QStringLiteral("build"), QStringLiteral("0")},
                           {QStringLiteral("api_region"), QStringLiteral("cn")}};
    };
    // Counts the onRequestSettled reports. DoNotOptimize after the loop keeps the counter, and the
    // callback that bumps it, from being dropped.
    int settled = 0;
    config.onRequestSettled = [&](const RequestOutcome&) { ++settled; };
    HttpClient client(std::move(config));
    for (auto _ : state) {
        // waitFor blocks until the coroutine returns, so each iteration times one complete get,
        // including parsing and the outcome report.
        const Result<QJsonValue> data = QCoro::waitFor(client.get(QStringLiteral("/api/me")));
        if (!data.ok())
            state.SkipWithError("request failed");
    }
    benchmark::DoNotOptimize(settled);
}
BENCHMARK(BM_HttpClient)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QThread serverThread;
    serverThread.start();
    LoopbackHttpServer* server = nullptr;
    // A plain QObject moved to the server thread serves as the context for invokeMethod, so the
    // lambdas run on that thread and the server is created with affinity to it.
    auto* serverContext = new QObject; // lives on the server thread
    serverContext->moveToThread(&serverThread);
    QMetaObject::invokeMethod(
        serverContext,
        [&] {
            server = new LoopbackHttpServer;
            server->setHandler([](const kiwa::testing::RecordedRequest&) {
                kiwa::testing::CannedResponse r;
                r.body = kBody;
                return r;
            });
            server->listen();
        },
        Qt::BlockingQueuedConnection);
    g_baseUrl = server->baseUrl();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    QMetaObject::invokeMethod(
        serverContext, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverContext->deleteLater();
    // quit then wait lets the thread finish before the QThread object is destroyed at the end of
    // main.
    serverThread.quit();
    serverThread.wait();
    return 0;
}
