// The profile store against a real kiwa-service, signed in through the real auth store.

#include "profile/profile_store.h"
#include "profile_e2e_support.h"
#include "session_world.h"

#include <gtest/gtest.h>

using namespace kiwa::core;
using namespace kiwa::testing;

namespace {

// Used to count profile requests and to slow or fail them.
const QString kProfilePath = QStringLiteral("/api/me/profile");

class ProfileStoreE2E : public ServiceSuite {
protected:
    // Each test gets its own session stack, so sign-ins do not carry over between tests.
    void SetUp() override { stack = std::make_unique<SessionWorld>(service->baseUrl()); }

    // Signs in through the real OTP send-and-verify flow and requires the authed status
    // afterwards.
    void signIn(const QString& phone) {
        ASSERT_TRUE(QCoro::waitFor(stack->store->sendOtp(phone)).ok());
        const Result<void> verified =
            QCoro::waitFor(stack->store->verifyOtp(phone, QStringLiteral("123456")));
        ASSERT_TRUE(verified.ok()) << verified.error().toString().toStdString();
        ASSERT_EQ(stack->store->status(), AUTH_STATUS_AUTHED);
    }

    std::unique_ptr<SessionWorld> stack;
};

TEST_F(ProfileStoreE2E, ScreensLoadingTogetherShareOneRequest) {
    signIn(kMikaPhone);
    ProfileStore store(*stack->http, *stack->store);
    const int before = stack->callsTo(kProfilePath);

    const auto first = start(store.ensureProfile());
    const auto second = start(store.ensureProfile());
    // Both callers have started before any reply arrives, so the second must have joined the
    // pending request.
    EXPECT_TRUE(store.inflight());
    ASSERT_TRUE(spinUntil([&] { return first.done() && second.done(); }));

    // Counted against the baseline, so requests made during sign-in do not count.
    EXPECT_EQ(stack->callsTo(kProfilePath) - before, 1);
    ASSERT_TRUE(first.value().ok()) << first.value().error().toString().toStdString();
    ASSERT_TRUE(second.value().ok());
    EXPECT_EQ(first.value()->userNo, stack->store->userNo());
    EXPECT_EQ(second.value()->nickname, QStringLiteral("Mika"));
    EXPECT_TRUE(store.fetched());
    EXPECT_FALSE(store.inflight());
    EXPECT_EQ(store.profileMap().value(QStringLiteral("nickname")).toString(), QStringLiteral("Mika"));

    // Once loaded, the profile is answered without asking again.
    const Result<MeProfile> again = QCoro::waitFor(store.ensureProfile());
    EXPECT_TRUE(again.ok());
    EXPECT_EQ(stack->callsTo(kProfilePath) - before, 1);
}

TEST_F(ProfileStoreE2E, AnswerThatArrivesAfterAnotherUserSignedInIsDropped) {
    signIn(kMikaPhone);
    ProfileStore store(*stack->http, *stack->store);

    // The 600 ms delay lets the second sign-in finish before the first reply lands.
    inject(kProfilePath, {{QStringLiteral("delayMs"), 600}}); // Mika's profile travels slowly
    const auto late = start(store.ensureProfile());
    signIn(kJunoPhone);
    ASSERT_TRUE(spinUntil([&] { return late.done(); }));

    // The caller still receives the old result, but the store keeps neither it nor the fetched
    // flag.
    ASSERT_TRUE(late.value().ok());
    EXPECT_EQ(late.value()->nickname, QStringLiteral("Mika")); // what the old request got...
    EXPECT_FALSE(store.hasProfile());                          // ...is not Juno's profile
    EXPECT_FALSE(store.fetched());

    // A fresh request is made for the user who is signed in now.
    const Result<MeProfile> current = QCoro::waitFor(store.ensureProfile());
    ASSERT_TRUE(current.ok());
    EXPECT_EQ(store.profile()->nickname, QStringLiteral("Juno"));
    EXPECT_EQ(store.profile()->userNo, stack->store->userNo());
}

TEST_F(ProfileStoreE2E, SessionUserChangingWithoutInvalidationStillDropsTheAnswer) {
    signIn(kMikaPhone);
    QString currentUser = stack->store->userNo();
    // Here the store reads the user number from a lambda instead of the auth store, so the user
    // can change with no invalidation signal.
    ProfileStore store(*stack->http, [&currentUser] { return currentUser; });

    inject(kProfilePath, {{QStringLiteral("delayMs"), 300}});
    const auto late = start(store.ensureProfile());
    // Switching the user while the reply is delayed has to discard it and clear inflight.
    currentUser = QStringLiteral("10000002");
    ASSERT_TRUE(spinUntil([&] { return late.done(); }));
    EXPECT_TRUE(late.value().ok());
    EXPECT_FALSE(store.hasProfile());
    EXPECT_FALSE(store.fetched());
    EXPECT_FALSE(store.inflight());
}

TEST_F(ProfileStoreE2E, FailedLoadKeepsTheProfileAndRecordsTheError) {
    signIn(kMikaPhone);
    ProfileStore store(*stack->http, *stack->store);
    ASSERT_TRUE(QCoro::waitFor(store.ensureProfile()).ok());

    // An update the service refuses leaves the loaded profile as it was.
    const Result<MeProfile> refused = QCoro::waitFor(store.update(MeProfileUpdate{QStringLiteral("  "), {}}));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, 400);
    EXPECT_EQ(store.profile()->nickname, QStringLiteral("Mika"));

    store.invalidate();
    EXPECT_FALSE(store.hasProfile());
    inject(kProfilePath, {{QStringLiteral("httpStatus"), 500}});
    // After a failed fetch the store is marked fetched and holds the error, but no profile.
    QCoro::waitFor(store.fetch()); // swallows the failure
    EXPECT_TRUE(store.fetched());
    EXPECT_TRUE(store.hasError());
    EXPECT_FALSE(store.hasProfile());

    // retry clears both flags so the next use loads again.
    store.retry();
    EXPECT_FALSE(store.fetched());
    EXPECT_FALSE(store.hasError());
    // An update works even with no profile loaded; the returned nickname is trimmed and marked
    // confirmed.
    const Result<MeProfile> saved =
        QCoro::waitFor(store.update(MeProfileUpdate{QStringLiteral(" Mika M "), {}}));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(store.profile()->nickname, QStringLiteral("Mika M"));
    EXPECT_TRUE(store.profile()->nicknameConfirmed);
}

} // namespace
