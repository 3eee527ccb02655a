// Sign-in and session rules against the real kiwa-service (ephemeral port, :memory:, demo seed).

#include "local_service.h"
#include "phone_login.h"
#include "session_store.h"
#include "session_world.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kiwa::core;
using namespace Qt::StringLiterals;
using kiwa::testing::LocalService;
using kiwa::testing::SessionWorld;
using kiwa::testing::waitUntil;

namespace {

// The seeded demo number. Tests check that signing in with it gives userNo 10000001 and three
// spaces.
const QString DEMO_PHONE = u"13800138000"_s;
// Counted through callsTo to prove how many refresh calls were attempted.
const QString REFRESH_PATH = u"/api/auth/refresh-access-token"_s;

// Each test gets its own service process and SessionWorld, so stored sessions, injected failures
// and the service clock never carry over between tests.
class AuthE2eTest : public ::testing::Test {
protected:
    // The region is set before anything reads it. The phone logic then defaults to 86 and 11
    // digits, which match the demo number.
    void SetUp() override {
        setMarketRegion(MarketRegion::Cn);
        // On failure, the service's merged output is printed as the only clue to why it did not
        // come up.
        ASSERT_TRUE(service.start()) << service.lastOutput().toStdString();
        stack = std::make_unique<SessionWorld>(service.baseUrl());
    }

    // A raw login response for the demo user, straight from the service.
    QJsonObject rawLogin() {
        // Signs in without PhoneLogin: send a code, read it through the test hook, verify it.
        // Returns the envelope's data, the object that completeLogin and toAuthSession take.
        service.envelope("POST", u"/api/auth/send-otp?phoneNumber=%1&areaCode=86"_s.arg(DEMO_PHONE));
        const QString code = service.lastOtp(DEMO_PHONE, u"86"_s);
        const QJsonValue envelope = service.envelope(
            "POST", u"/api/auth/verify-otp?phoneNumber=%1&otp=%2&areaCode=86"_s.arg(DEMO_PHONE, code));
        return envelope[u"data"_s].toObject();
    }

    // completeLogin stores the session and bootstrap turns it into AUTHED. Bootstrap also makes
    // its own refresh call and spaces call, which later tests take as their baseline.
    void signIn() {
        ASSERT_TRUE(QCoro::waitFor(stack->controller->completeLogin(rawLogin())).ok());
        ASSERT_TRUE(QCoro::waitFor(stack->store->bootstrap()).ok());
        ASSERT_EQ(stack->store->status(), AUTH_STATUS_AUTHED);
    }

    LocalService service;
    std::unique_ptr<SessionWorld> stack;
};

TEST_F(AuthE2eTest, PhoneSignInThroughTheScreenLogic) {
    VirtualClock clock;
    // The translator returns the key itself, so error() shows keys such as "login.otpInvalid".
    PhoneLogin login(*stack->store, clock, &stack->analytics,
                     [](const QString& key, const QVariantMap&) { return key; });
    QSignalSpy completed(&login, &PhoneLogin::completed);
    // With nothing stored, bootstrap ends anonymous.
    ASSERT_TRUE(QCoro::waitFor(stack->store->bootstrap()).ok());
    EXPECT_EQ(stack->store->status(), AUTH_STATUS_ANON);

    login.setPhoneInput(u"138 0013 8000"_s);
    // Accepts the agreement and sends in one step, bypassing the confirmation signal that
    // requestCode raises.
    login.acceptAgreementAndRequestCode();
    ASSERT_TRUE(waitUntil([&] { return login.step() == PhoneLogin::Step::Otp; }))
        << login.error().toStdString();
    EXPECT_EQ(login.maskedPhone(), u"+86 138****8000"_s);

    // The resend countdown runs on the clock: 59 one-second steps, then "Resend".
    EXPECT_EQ(login.resendSeconds(), 59);
    EXPECT_FALSE(login.canResend());
    // The countdown starts at 59. After 58 s one second is left, and after the 59th it reaches 0
    // and resend opens.
    clock.advance(58'000);
    EXPECT_EQ(login.resendSeconds(), 1);
    EXPECT_FALSE(login.canResend());
    clock.advance(1'000);
    EXPECT_EQ(login.resendSeconds(), 0);
    EXPECT_TRUE(login.canResend());
    login.resend();
    // Waiting for busy() to clear as well ensures the resend finished before the restarted
    // countdown is checked.
    ASSERT_TRUE(waitUntil([&] { return !login.busy() && login.resendSeconds() == 59; }));
    const auto sends = stack->sink.named(u"login_otp_send_click"_s);
    ASSERT_EQ(sends.size(), 2);
    EXPECT_FALSE(sends[0].props[u"is_resend"_s].toBool());
    EXPECT_TRUE(sends[1].props[u"is_resend"_s].toBool());
    EXPECT_EQ(sends[0].props[u"phone_len"_s].toInt(), 11);

    // A wrong code says so in the interface's words and stays on the code step.
    login.setOtpInput(u"000000"_s);
    // A wrong code leaves the status anonymous and the form on the code step.
    login.submitOtp();
    ASSERT_TRUE(waitUntil([&] { return !login.busy(); }));
    EXPECT_EQ(login.error(), u"login.otpInvalid"_s);
    EXPECT_EQ(login.step(), PhoneLogin::Step::Otp);
    EXPECT_EQ(stack->store->status(), AUTH_STATUS_ANON);

    login.setOtpInput(service.lastOtp(DEMO_PHONE, u"86"_s));
    login.submitOtp();
    ASSERT_TRUE(waitUntil([&] { return completed.count() == 1; })) << login.error().toStdString();
    EXPECT_EQ(stack->store->status(), AUTH_STATUS_AUTHED);
    EXPECT_EQ(stack->store->userNo(), u"10000001"_s);

    // The stored session is JSON text. Parsing it back confirms that the persisted token equals
    // the one the controller holds in memory.
    const auto stored =
        AuthSession::fromJson(QJsonDocument::fromJson(stack->storedSession().toUtf8()).object());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->userNo, u"10000001"_s);
    EXPECT_EQ(stored->accessToken, stack->controller->accessToken());

    // refreshSpaces also rewrites the stored session, which now carries the three spaces.
    QCoro::waitFor(stack->store->refreshSpaces());
    EXPECT_EQ(stack->store->spaceCount(), 3);
    const auto restored =
        AuthSession::fromJson(QJsonDocument::fromJson(stack->storedSession().toUtf8()).object());
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->spaces.size(), 3);

    const auto success = stack->sink.named(u"login_success"_s);
    ASSERT_EQ(success.size(), 1);
    EXPECT_EQ(success[0].props[u"method"_s].toString(), u"phone_otp"_s);
    // No token in any analytics event.
    for (const auto& event : stack->sink.events) {
        const QByteArray text = QJsonDocument(event.props).toJson();
        EXPECT_FALSE(text.contains(stack->controller->accessToken().toUtf8())) << event.name.toStdString();
        EXPECT_FALSE(text.contains(stored->refreshToken.value_or(u"-"_s).toUtf8()))
            << event.name.toStdString();
    }

    // Signing out brings the form back to the number step with no code left in it.
    QCoro::waitFor(stack->store->signOut());
    EXPECT_EQ(login.step(), PhoneLogin::Step::Phone);
    EXPECT_EQ(login.otp(), QString());
    EXPECT_EQ(login.resendSeconds(), 0);
}

// Without a refresh token, refreshSession hands back the current session unchanged and never calls
// the refresh endpoint.
TEST_F(AuthE2eTest, WithoutRefreshTokenTheSessionIsReturnedWithoutACall) {
    QJsonObject response = rawLogin();
    response.remove(u"refreshToken"_s);
    const auto session = QCoro::waitFor(stack->controller->completeLogin(response));
    ASSERT_TRUE(session.ok());
    EXPECT_FALSE(session->refreshToken.has_value());
    const auto refreshed = QCoro::waitFor(stack->controller->refreshSession());
    ASSERT_TRUE(refreshed.has_value());
    EXPECT_EQ(refreshed->accessToken, session->accessToken);
    EXPECT_EQ(stack->callsTo(REFRESH_PATH), 0);
}

// All ten requests are created before any is awaited, so they fail with the expired token
// together. They share one refresh call and all succeed on retry.
TEST_F(AuthE2eTest, TenRejectedRequestsShareOneRefresh) {
    signIn();
    const QString before = stack->controller->accessToken();
    const int refreshesBefore = stack->callsTo(REFRESH_PATH); // bootstrap's own
    // 16 × 60 × 1000 = 960000 ms, one minute past the 15-minute access token life.
    service.advanceClock(16 * 60 * 1000);                     // past the access token's 15 minutes
    std::vector<QCoro::Task<Result<QJsonValue>>> requests;
    for (int i = 0; i < 10; ++i)
        requests.push_back(stack->http->get(u"/api/me/profile"_s));
    for (auto& request : requests) {
        const auto r = QCoro::waitFor(request);
        EXPECT_TRUE(r.ok()) << r.error().toString().toStdString();
    }
    // Exactly one refresh beyond bootstrap's own.
    EXPECT_EQ(stack->callsTo(REFRESH_PATH), refreshesBefore + 1);
    EXPECT_NE(stack->controller->accessToken(), before);
    EXPECT_EQ(stack->store->status(), AUTH_STATUS_AUTHED);
    // The refreshed session is the stored one, with the spaces it had.
    const auto stored =
        AuthSession::fromJson(QJsonDocument::fromJson(stack->storedSession().toUtf8()).object());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->accessToken, stack->controller->accessToken());
    // The refresh keeps the spaces the session already had.
    EXPECT_EQ(stored->spaces.size(), stack->controller->getSession()->spaces.size());
}

// A refresh token the service rejects makes bootstrap end anonymous. The stored session and token
// are cleared, yet bootstrap still returns ok and reports outcome "success" with auth_result
// "anon".
TEST_F(AuthE2eTest, BootstrapWithADeadRefreshTokenEndsAnonymous) {
    auto session = toAuthSession(rawLogin());
    ASSERT_TRUE(session.ok());
    session.value().refreshToken = u"spent-or-forged"_s;
    // Saved through the storage layer only, so the controller starts without this session.
    ASSERT_TRUE(QCoro::waitFor(stack->session->sessions().save(session.value())).ok());

    ASSERT_TRUE(QCoro::waitFor(stack->store->bootstrap()).ok());
    EXPECT_EQ(stack->store->status(), AUTH_STATUS_ANON);
    EXPECT_FALSE(stack->store->session().has_value());
    EXPECT_TRUE(stack->controller->accessToken().isEmpty());
    EXPECT_TRUE(stack->storedSession().isEmpty());
    const auto settled = stack->sink.named(u"app_bootstrap_settled"_s);
    ASSERT_EQ(settled.size(), 1);
    EXPECT_EQ(settled[0].props[u"auth_result"_s].toString(), u"anon"_s);
    EXPECT_EQ(settled[0].props[u"outcome"_s].toString(), u"success"_s);
}

TEST_F(AuthE2eTest, BootstrapWithoutNetworkKeepsTheStoredToken) {
    const auto session = toAuthSession(rawLogin());
    ASSERT_TRUE(session.ok());
    // A second world aimed at a closed port. Here an unreachable network is not treated as a
    // rejection, so the stored token survives.
    SessionWorld offline(u"http://127.0.0.1:1"_s); // nothing listens there
    ASSERT_TRUE(QCoro::waitFor(offline.session->sessions().save(session.value())).ok());

    ASSERT_TRUE(QCoro::waitFor(offline.store->bootstrap()).ok());
    EXPECT_EQ(offline.store->status(), AUTH_STATUS_AUTHED);
    EXPECT_EQ(offline.controller->accessToken(), session->accessToken);
    // callsTo counts attempts on the client side: this call never reaches a service.
    EXPECT_EQ(offline.callsTo(REFRESH_PATH), 1);
    // The background spaces refresh fails as well and changes nothing.
    ASSERT_TRUE(waitUntil([&] { return offline.callsTo(u"/api/spaces"_s) == 1; }));
    EXPECT_EQ(offline.store->status(), AUTH_STATUS_AUTHED);
    EXPECT_FALSE(offline.storedSession().isEmpty());
}

TEST_F(AuthE2eTest, SignOutDuringASpacesRefreshKeepsTheLateAnswerOut) {
    signIn();
    // Waits for bootstrap's own spaces call so the later count starts from 1.
    ASSERT_TRUE(waitUntil([&] { return stack->callsTo(u"/api/spaces"_s) == 1; })); // bootstrap's own refresh
    // The injected entry only delays the call by 400 ms. The late answer itself still succeeds.
    service.fail(u"/api/spaces"_s, {{u"delayMs"_s, 400}});
    auto late = stack->store->refreshSpaces();
    QCoro::waitFor(stack->store->signOut());
    QCoro::waitFor(late);
    // Two calls: bootstrap's and the late one, which does reach the service.
    EXPECT_EQ(stack->callsTo(u"/api/spaces"_s), 2);
    // The late answer succeeded, so it is the store that keeps it from restoring the session.
    EXPECT_EQ(stack->outcomes.back().success, true);
    EXPECT_EQ(stack->store->status(), AUTH_STATUS_ANON);
    EXPECT_FALSE(stack->store->session().has_value());
    EXPECT_FALSE(stack->controller->getSession().has_value());
    EXPECT_TRUE(stack->storedSession().isEmpty());
}

// Two 401s: the first triggers one refresh, and the retry's 401 then signs out and invalidates
// user stores once.
TEST_F(AuthE2eTest, RejectedCredentialsSignOutOnceAndNotAgainWhileAnonymous) {
    signIn();
    QSignalSpy invalidated(stack->store, &AuthStore::userStoresInvalidated);
    const int refreshesBefore = stack->callsTo(REFRESH_PATH); // bootstrap's own
    // Rejected before and after the refresh: the retry's 401 reaches the unauthorized handler.
    service.fail(u"/api/me/profile"_s, {{u"count"_s, 2}, {u"httpStatus"_s, 401}, {u"code"_s, 401}});
    const auto r = QCoro::waitFor(stack->http->get(u"/api/me/profile"_s));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(stack->callsTo(REFRESH_PATH), refreshesBefore + 1);
    // The sign-out is asynchronous, so the test waits for the stored session to disappear.
    ASSERT_TRUE(waitUntil([&] { return stack->storedSession().isEmpty(); }));
    EXPECT_EQ(stack->store->status(), AUTH_STATUS_ANON);
    EXPECT_EQ(invalidated.count(), 1);

    // Signed out now: a request without a token is rejected and nothing signs out again.
    const auto again = QCoro::waitFor(stack->http->get(u"/api/me/profile"_s));
    EXPECT_EQ(again.error().httpStatus, 401);
    EXPECT_EQ(invalidated.count(), 1);
    EXPECT_EQ(stack->callsTo(REFRESH_PATH), refreshesBefore + 1);
}

// A 401 from the refresh endpoint ends the session: no session is returned, the status is
// anonymous, and storage is cleared.
TEST_F(AuthE2eTest, RefreshRejectedWith401EndsTheSession) {
    signIn();
    service.fail(REFRESH_PATH, {{u"httpStatus"_s, 401}, {u"code"_s, 401}});
    const auto refreshed = QCoro::waitFor(stack->controller->refreshSession());
    EXPECT_FALSE(refreshed.has_value());
    EXPECT_EQ(stack->store->status(), AUTH_STATUS_ANON);
    ASSERT_TRUE(waitUntil([&] { return stack->storedSession().isEmpty(); }));
}

// A 500 from the refresh endpoint is soft: the old session and token are kept.
TEST_F(AuthE2eTest, ARefreshThatFailsSoftlyKeepsTheSession) {
    signIn();
    const QString token = stack->controller->accessToken();
    service.fail(REFRESH_PATH, {{u"httpStatus"_s, 500}, {u"code"_s, 500}});
    const auto refreshed = QCoro::waitFor(stack->controller->refreshSession());
    ASSERT_TRUE(refreshed.has_value());
    EXPECT_EQ(refreshed->accessToken, token);
    EXPECT_EQ(stack->store->status(), AUTH_STATUS_AUTHED);
}

// The refused deactivate carries the server's message and leaves the user signed in. The second
// call goes through, so the injected failure covered only the first.
TEST_F(AuthE2eTest, DeactivateSignsOutOnlyWhenTheServerAgrees) {
    signIn();
    service.fail(u"/api/me/deactivate"_s, {{u"code"_s, 500}, {u"message"_s, u"try later"_s}});
    const auto refused = QCoro::waitFor(stack->store->deactivate());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, u"try later"_s);
    EXPECT_EQ(stack->store->status(), AUTH_STATUS_AUTHED);
    EXPECT_FALSE(stack->storedSession().isEmpty());

    ASSERT_TRUE(QCoro::waitFor(stack->store->deactivate()).ok());
    EXPECT_EQ(stack->store->status(), AUTH_STATUS_ANON);
    EXPECT_TRUE(stack->storedSession().isEmpty());
}

} // namespace
