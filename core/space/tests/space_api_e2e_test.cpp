// The space calls against a real kiwa-service on loopback, signed in to the demo world as Mika.

#include "auth_api.h"
#include "http_client.h"
#include "local_service.h"
#include "signed_in_http.h"
#include "space/space_api.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>
#include <memory>

using namespace kiwa::core;
using kiwa::testing::ServiceFixture;

namespace {

// Passed to signIn in SetUp to get the demo user's token.
const QString MIKA_PHONE = QStringLiteral("13800138000");

// A failure is recorded without stopping the test, and a default T is returned. A later ASSERT,
// such as on an empty card list, then stops the test instead of it crashing.
template <typename T> T ok(Result<T> result) {
    EXPECT_TRUE(result.ok()) << result.error().toString().toStdString();
    return result.ok() ? *result : T{};
}

class SpaceApiE2E : public ::testing::Test {
protected:
    // Starts a fresh service for each test. A fatal ASSERT here keeps the test body from running
    // when the service fails to start or sign-in returns no token.
    void SetUp() override {
        service = std::make_unique<ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
        const QString token = service->signIn(MIKA_PHONE);
        ASSERT_FALSE(token.isEmpty());
        mika = kiwa::testing::signedInHttp(service->baseUrl(), token);
    }

    std::unique_ptr<ServiceFixture> service;
    std::unique_ptr<HttpClient> mika;
};

} // namespace

// Uses the first card, which must have a group chat, because the gameplay event needs its
// conversation id.
TEST_F(SpaceApiE2E, GameplayAndInsightCalls) {
    const QList<SpaceCard> cards = ok(QCoro::waitFor(AuthApi(*mika).listSpaces()));
    ASSERT_FALSE(cards.isEmpty());
    ASSERT_TRUE(cards[0].group.has_value());
    const SpaceCard& space = cards[0];

    SpaceGameplayEvent event;
    event.conversationId = space.group->conversationId;
    event.gameplayType = QStringLiteral("tarot");
    event.action = QStringLiteral("draw");
    event.result = QJsonObject{{QStringLiteral("card"), QStringLiteral("The Star")}};
    event.clientEventId = QStringLiteral("evt-1");
    // QCoro::waitFor spins the event loop until the task finishes, so each call completes before
    // the next check.
    const Result<void> reported = QCoro::waitFor(reportSpaceGameplayEvent(*mika, space.spaceNo, event));
    EXPECT_TRUE(reported.ok()) << reported.error().toString().toStdString();
    event.gameplayType.clear(); // the service requires it
    EXPECT_FALSE(QCoro::waitFor(reportSpaceGameplayEvent(*mika, space.spaceNo, event)).ok());

    // A reading needs at least three screenshots; fewer are refused.
    EXPECT_FALSE(
        QCoro::waitFor(triggerSpaceNbti(*mika, space.spaceNo, {QStringLiteral("https://img/1.png")})).ok());
    // Three screenshots start a reading, which is answered as GENERATING.
    const OnboardingInsightResult started = ok(QCoro::waitFor(
        triggerSpaceNbti(*mika, space.spaceNo,
                         {QStringLiteral("https://img/1.png"), QStringLiteral("https://img/2.png"),
                          QStringLiteral("https://img/3.png")})));
    EXPECT_EQ(started.status, QStringLiteral("GENERATING"));
    // Read right after starting, the reading reports a status but has no nbti yet.
    const OnboardingInsightResult read = ok(QCoro::waitFor(getSpaceNbti(*mika, space.spaceNo)));
    EXPECT_FALSE(read.status.isEmpty());
    EXPECT_FALSE(read.nbti.has_value());
}
