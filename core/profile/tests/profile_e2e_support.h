#pragma once

// What the over-the-wire tests of the account services share: one kiwa-service per suite, an HTTP
// client whose bearer token the test can swap and that counts requests per path, and a way to let
// coroutines run side by side while the test watches.

#include "http_client.h"
#include "local_service.h"
#include "request_outcome.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace kiwa::testing {

inline const QString kMikaPhone = QStringLiteral("13800138000");
inline const QString kJunoPhone = QStringLiteral("13800138001");

class ServiceSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        service = new ServiceFixture();
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
    }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    void TearDown() override { service->call("POST", QStringLiteral("/__test/clear-failures")); }

    // The next `count` calls to `path` answer as `how` says (httpStatus, code, delayMs, ...).
    static void inject(const QString& path, QJsonObject how, int count = 1) {
        how.insert(QStringLiteral("path"), path);
        how.insert(QStringLiteral("count"), count);
        const HookReply reply = service->call("POST", QStringLiteral("/__test/fail"), how);
        ASSERT_EQ(reply.status, 200) << path.toStdString();
    }

    static inline ServiceFixture* service = nullptr;
};

// An HTTP client on the service with a swappable bearer token.
struct TestHttp {
    TestHttp(const TestHttp&) = delete;
    explicit TestHttp(const QString& baseUrl, QString bearer = {})
        : token(std::move(bearer)) {
        core::HttpClientConfig config;
        config.baseUrl = [baseUrl] { return baseUrl; };
        config.getContext = [this] { return core::RequestContext{token}; };
        config.onRequestSettled = [this](const core::RequestOutcome& o) { outcomes.push_back(o); };
        http = std::make_unique<core::HttpClient>(std::move(config));
    }
    int callsTo(const QString& path) const {
        int n = 0;
        for (const core::RequestOutcome& o : outcomes)
            n += o.path == path ? 1 : 0;
        return n;
    }

    QString token;
    std::vector<core::RequestOutcome> outcomes;
    std::unique_ptr<core::HttpClient> http;
};

// A task left running; done() once it finished, with its value.
template <typename T> struct Running {
    std::shared_ptr<std::optional<T>> out = std::make_shared<std::optional<T>>();
    bool done() const { return out->has_value(); }
    const T& value() const { return **out; }
};

namespace detail {
template <typename T> QCoro::Task<void> capture(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
    out->emplace(co_await task);
}
inline QCoro::Task<void> captureVoid(QCoro::Task<void> task, std::shared_ptr<std::optional<bool>> out) {
    co_await task;
    out->emplace(true);
}
} // namespace detail

template <typename T> Running<T> start(QCoro::Task<T> task) {
    Running<T> running;
    auto driver = detail::capture<T>(std::move(task), running.out);
    Q_UNUSED(driver); // frees itself when the task ends
    return running;
}

inline Running<bool> start(QCoro::Task<void> task) {
    Running<bool> running;
    auto driver = detail::captureVoid(std::move(task), running.out);
    Q_UNUSED(driver);
    return running;
}

} // namespace kiwa::testing
