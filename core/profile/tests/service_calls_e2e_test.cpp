// The plain account calls that no store covers, against a real kiwa-service.

#include "profile/device_api.h"
#include "profile/onboarding_api.h"
#include "profile/profile_api.h"
#include "profile_e2e_support.h"

#include <gtest/gtest.h>

using namespace kiwa::core;
using namespace kiwa::testing;

namespace {

class ServiceCallsE2E : public ServiceSuite {
protected:
    void SetUp() override {
        // Every test starts with a client signed in as the first test user.
        http = std::make_unique<TestHttp>(service->baseUrl(), service->signIn(kMikaPhone));
    }
    std::unique_ptr<TestHttp> http;
};

// A refused name is a successful call that returns false, while a server error is a failed call.
// Sixteen wide characters weigh 32 and pass; seventeen weigh 34 and fail.
TEST_F(ServiceCallsE2E, NicknameCheckIsTrueOnlyForAnAcceptableName) {
    struct Case {
        QString nickname;
        bool acceptable;
    } cases[] = {
        {QStringLiteral("Mika Two"), true},
        {QString(16, QChar(0x5B57)), true},
        {QString(17, QChar(0x5B57)), false}, // weighs 34
        {QStringLiteral("   "), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nickname.toStdString());
        const Result<bool> checked = QCoro::waitFor(callUserCheckNickname(*http->http, c.nickname));
        ASSERT_TRUE(checked.ok()) << checked.error().toString().toStdString();
        EXPECT_EQ(*checked, c.acceptable);
    }
    // Only the one call after this answers 500.
    inject(QStringLiteral("/api/user/check-nickname"), {{QStringLiteral("httpStatus"), 500}});
    EXPECT_FALSE(QCoro::waitFor(callUserCheckNickname(*http->http, QStringLiteral("Mika"))).ok());
}

TEST_F(ServiceCallsE2E, LaunchPresetsAndDeviceCalls) {
    const Result<LaunchConfig> launch = QCoro::waitFor(callLaunch(*http->http, QStringLiteral("0.3.23")));
    ASSERT_TRUE(launch.ok()) << launch.error().toString().toStdString();
    EXPECT_TRUE(launch->settings.has_value());

    OnboardingApi onboarding(*http->http);
    const Result<OnboardingPresets> reminders = QCoro::waitFor(onboarding.fetchReminderPresets());
    const Result<OnboardingPresets> notebooks = QCoro::waitFor(onboarding.fetchNotebookPresets());
    ASSERT_TRUE(reminders.ok()) << reminders.error().toString().toStdString();
    ASSERT_TRUE(notebooks.ok()) << notebooks.error().toString().toStdString();
    EXPECT_FALSE(reminders->presets.isEmpty());
    EXPECT_FALSE(reminders->presets.first().userMessage.isEmpty());
    // The two preset lists must differ, so one endpoint does not serve the other's data.
    EXPECT_NE(reminders->toJson(), notebooks->toJson());

    // A preset list the service garbles fails the call instead of reaching the chat.
    inject(QStringLiteral("/api/onboarding/notebook-presets"), {{QStringLiteral("malformed"), true}});
    EXPECT_FALSE(QCoro::waitFor(onboarding.fetchNotebookPresets()).ok());

    DeviceApi device(*http->http);
    // The same record serves both the generate call and the report call.
    const QJsonObject record{{QStringLiteral("advertisingId"), QStringLiteral("ad-1")}};
    EXPECT_TRUE(QCoro::waitFor(device.generateAdvertisingId(record)).ok());
    EXPECT_TRUE(QCoro::waitFor(device.reportAdvertisingId(record)).ok());
    DeviceReport report;
    report.deviceId = QStringLiteral("dev-1");
    report.deviceToken = QStringLiteral("push-token-1");
    report.switchStatus = QStringLiteral("SOMETIMES"); // the service refuses an unknown status
    // A refused report surfaces as an error carrying the HTTP status.
    const Result<void> refused = QCoro::waitFor(device.reportDevice(report));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, 400);
}

} // namespace
