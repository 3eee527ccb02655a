/*
 * Covers the analytics layer: the fixed vocabulary of event names, text truncation that counts
 * code points, turning errors into error_code and error_message props, and the Analytics object.
 * Analytics merges common context, network status and caller props into each TrackedEvent, then
 * hands it to an optional sink. It takes a clock for timestamps, a sink set by pointer, an
 * EnvironmentStore subscription for app_env, and network snapshots. Those snapshots drive both the
 * tracked network props and the recovery callbacks. Sinks and subscribers that throw are contained
 * inside Analytics rather than reaching the caller.
 */
#include "analytics.h"
#include "environment.h"
#include "request_outcome.h"

#include <QSet>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace kiwa::core;

// Every name must equal its lowercase form, and the set must hold 153 distinct names, so adding an
// event means updating this count. The two EXPOSE constants show that an identifier need not match
// its string value. isKnownAnalyticsEvent matches whole names only, so a name with an extra suffix
// is rejected.
TEST(AnalyticsVocabulary, Has153DistinctSnakeCaseNames) {
    QSet<QString> names;
    for (const auto& e : KNOWN_ANALYTICS_EVENTS) {
        const QString name(e);
        EXPECT_EQ(name, name.toLower());
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 153);
    EXPECT_EQ(QString(AnalyticsEvent::RECHARGE_PAGE_EXPOSE), QStringLiteral("recharge_page_show"));
    EXPECT_EQ(QString(AnalyticsEvent::RECHARGE_INSUFFICIENT_SHEET_EXPOSE),
              QStringLiteral("recharge_insufficient_sheet_show"));
    EXPECT_TRUE(isKnownAnalyticsEvent(QStringLiteral("app_api_request_fail")));
    EXPECT_FALSE(isKnownAnalyticsEvent(QStringLiteral("app_api_request_failed")));
}

// Each emoji is one code point stored as two UTF-16 units. The limit counts code points: from 1001
// emoji the cut keeps 1000 (2000 units), while textLength still reports the original 1001. Exactly
// 1000 emoji is not truncated, and toProps exposes the length as text_length.
TEST(AnalyticsText, TruncatesInCodePoints) {
    QString emoji;
    for (int i = 0; i < 1001; ++i)
        emoji += QStringLiteral("😀");
    const AnalyticsText cut = truncateAnalyticsText(emoji);
    EXPECT_EQ(cut.text.size(), 2000); // 1000 emoji, two UTF-16 units each
    EXPECT_EQ(cut.textLength, 1001);
    EXPECT_TRUE(cut.textTruncated);
    const AnalyticsText exact = truncateAnalyticsText(emoji.left(2000));
    EXPECT_EQ(exact.textLength, 1000);
    EXPECT_FALSE(exact.textTruncated);
    EXPECT_EQ(exact.toProps().value(QStringLiteral("text_length")).toInt(), 1000);
}

// Messages are trimmed, and a blank message becomes null. Numeric codes become strings ("400"),
// and string codes are trimmed (" E1 " gives "E1"). A plain JSON object with a code field is read
// like an error, while a bare string yields a null code and a null message.
TEST(AnalyticsErrors, ResolvesCodeAndMessage) {
    const QJsonObject api =
        resolveErrorProps(Error::apiResponse(400, QStringLiteral(" bad input "), QJsonValue()));
    EXPECT_EQ(api.value(QStringLiteral("error_code")).toString(), QStringLiteral("400"));
    EXPECT_EQ(api.value(QStringLiteral("error_message")).toString(), QStringLiteral("bad input"));
    const QJsonObject network = resolveErrorProps(Error::network(QStringLiteral("   ")));
    EXPECT_TRUE(network.value(QStringLiteral("error_code")).isNull());
    EXPECT_TRUE(network.value(QStringLiteral("error_message")).isNull());
    const QJsonObject thrownNumber = resolveErrorProps(QJsonObject{{QStringLiteral("code"), 400}});
    EXPECT_EQ(thrownNumber.value(QStringLiteral("error_code")).toString(), QStringLiteral("400"));
    const QJsonObject thrownString = resolveErrorProps(QJsonValue(QStringLiteral("boom")));
    EXPECT_TRUE(thrownString.value(QStringLiteral("error_code")).isNull());
    EXPECT_TRUE(thrownString.value(QStringLiteral("error_message")).isNull());
    EXPECT_EQ(resolveErrorProps(QJsonObject{{QStringLiteral("code"), QStringLiteral(" E1 ")}})
                  .value(QStringLiteral("error_code"))
                  .toString(),
              QStringLiteral("E1"));
}

// VirtualClock(5000) fixes the timestamp. For this one event, caller props override the common
// context (auth_status) and the network props (network_type), while acting_user_id comes from
// setAnalyticsUser. Without network tracking, is_internet_reachable is "unknown" and
// network_subtype is null.
TEST(Analytics, BuildsPropertiesInOrderAndCallersWin) {
    VirtualClock clock(5000);
    Analytics analytics(clock);
    RecordingAnalyticsSink sink;
    analytics.setSink(&sink);
    analytics.setAnalyticsUser(AnalyticsActor{QStringLiteral("u1"), std::nullopt}, QStringLiteral("authed"));
    const TrackedEvent e = analytics.track(QString(AnalyticsEvent::LOGIN_SUCCESS),
                                           {{QStringLiteral("auth_status"), QStringLiteral("custom")},
                                            {QStringLiteral("network_type"), QStringLiteral("mine")}});
    EXPECT_EQ(e.timestamp, 5000);
    EXPECT_EQ(e.props.value(QStringLiteral("auth_status")).toString(), QStringLiteral("custom"));
    EXPECT_EQ(e.props.value(QStringLiteral("network_type")).toString(), QStringLiteral("mine"));
    EXPECT_EQ(e.props.value(QStringLiteral("acting_user_id")).toString(), QStringLiteral("u1"));
    EXPECT_EQ(e.props.value(QStringLiteral("is_internet_reachable")).toString(), QStringLiteral("unknown"));
    EXPECT_TRUE(e.props.value(QStringLiteral("network_subtype")).isNull());
    // Only that event: the common context is unchanged.
    EXPECT_EQ(analytics.track(QStringLiteral("app_page_show"))
                  .props.value(QStringLiteral("auth_status"))
                  .toString(),
              QStringLiteral("authed"));
    // Both events reached the sink. setAnalyticsUser forwards the user id to the sink each time it
    // is called, and a cleared user arrives as nullopt. No device id is known in this setup.
    ASSERT_EQ(sink.events.size(), 2);
    EXPECT_EQ(sink.userIds, (QList<std::optional<QString>>{QStringLiteral("u1")}));
    analytics.setAnalyticsUser(std::nullopt, QStringLiteral("anon"));
    EXPECT_EQ(sink.userIds.last(), std::nullopt);
    EXPECT_FALSE(analytics.getDeviceId().has_value());
}

// With no sink, track still returns the built event. When a sink's deliver throws, the exception
// does not escape track or safeTrack, and safeTrack still returns the event.
TEST(Analytics, WithoutASinkEventsAreBuiltAndDroppedAndAThrowingSinkIsSwallowed) {
    Analytics analytics;
    EXPECT_EQ(analytics.track(QStringLiteral("app_js_error")).name, QStringLiteral("app_js_error"));
    struct ThrowingSink : AnalyticsSink {
        void deliver(const TrackedEvent&) override { throw std::runtime_error("sdk down"); }
    } throwing;
    analytics.setSink(&throwing);
    const auto e = analytics.safeTrack(QStringLiteral("app_js_error"));
    ASSERT_TRUE(e.has_value());
    EXPECT_NO_THROW(analytics.track(QStringLiteral("app_js_error")));
}

// Calling initAnalyticsCommonContext a second time must not add a second subscription. The store's
// default environment appears as app_env "release". A later setCurrentEnvironment reaches the next
// event without any re-init, and setFunnelRole adds funnel_role to the common context.
TEST(Analytics, EnvironmentChangesReachAppEnv) {
    EnvironmentStore env(nullptr);
    Analytics analytics;
    analytics.initAnalyticsCommonContext(env);
    analytics.initAnalyticsCommonContext(env); // subscribes once
    EXPECT_EQ(analytics.track(QStringLiteral("x")).props.value(QStringLiteral("app_env")).toString(),
              QStringLiteral("release"));
    env.setCurrentEnvironment(QStringLiteral("dev"));
    EXPECT_EQ(analytics.track(QStringLiteral("x")).props.value(QStringLiteral("app_env")).toString(),
              QStringLiteral("dev"));
    analytics.setFunnelRole(QStringLiteral("inviter"));
    EXPECT_EQ(analytics.getCommonContextForTracking().value(QStringLiteral("funnel_role")).toString(),
              QStringLiteral("inviter"));
}

// Recovery fires only on going online from a different known state. The first snapshot, taken from
// the initial unknown state, does not count. A switch from Wi-Fi to cellular counts, an identical
// snapshot does not, and going online after "none" counts. The throwing subscriber does not make
// applyNetworkSnapshot throw.
TEST(Analytics, NetworkRecoveryFiresOnlyOnRealRecoveries) {
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    Analytics analytics;
    int recoveries = 0;
    analytics.subscribeNetworkRecovery([&] { ++recoveries; });
    analytics.subscribeNetworkRecovery([] { throw std::runtime_error("subscriber"); }); // swallowed

    analytics.applyNetworkSnapshot(networkSnapshotFrom(R::Online, M::WiFi)); // from "unknown": no
    EXPECT_EQ(recoveries, 0);
    EXPECT_EQ(analytics.getNetworkStatusForTracking().value(QStringLiteral("network_type")).toString(),
              QStringLiteral("wifi"));
    analytics.applyNetworkSnapshot(networkSnapshotFrom(R::Online, M::Cellular)); // Wi-Fi → cellular: yes
    EXPECT_EQ(recoveries, 1);
    // Cellular without a finer medium reports network_subtype "unknown".
    EXPECT_EQ(analytics.getNetworkStatusForTracking().value(QStringLiteral("network_subtype")).toString(),
              QStringLiteral("unknown"));
    analytics.applyNetworkSnapshot(networkSnapshotFrom(R::Online, M::Cellular)); // unchanged: no
    analytics.applyNetworkSnapshot(networkSnapshotFrom(R::Disconnected, M::Unknown));
    EXPECT_EQ(analytics.getNetworkStatusForTracking().value(QStringLiteral("network_type")).toString(),
              QStringLiteral("none"));
    EXPECT_EQ(recoveries, 1);
    analytics.applyNetworkSnapshot(networkSnapshotFrom(R::Online, M::Ethernet)); // after "none": yes
    EXPECT_EQ(recoveries, 2);
    // Stopping tracking puts reachability back to "unknown".
    analytics.stopNetworkStatusTracking();
    EXPECT_EQ(
        analytics.getNetworkStatusForTracking().value(QStringLiteral("is_internet_reachable")).toString(),
        QStringLiteral("unknown"));
}

// A successful outcome produces no event. A failure produces app_api_request_fail, with the
// endpoint normalised: "/api/spaces/42/gifts?x=1" loses its query and its numeric segment, giving
// "/api/spaces/:id/gifts". A network error carries a null http_status.
TEST(Analytics, ReportsFailedRequestsOnly) {
    Analytics analytics;
    RecordingAnalyticsSink sink;
    analytics.setSink(&sink);
    RequestOutcome ok;
    ok.success = true;
    analytics.reportRequestOutcome(ok);
    RequestOutcome fail;
    fail.method = QStringLiteral("POST");
    fail.path = QStringLiteral("/api/spaces/42/gifts?x=1");
    fail.errorKind = ErrorKind::Network;
    fail.errorMessage = QStringLiteral("Connection refused");
    analytics.reportRequestOutcome(fail);
    ASSERT_EQ(sink.events.size(), 1);
    const QJsonObject p = sink.events[0].props;
    EXPECT_EQ(sink.events[0].name, QStringLiteral("app_api_request_fail"));
    EXPECT_EQ(p.value(QStringLiteral("endpoint")).toString(), QStringLiteral("/api/spaces/:id/gifts"));
    EXPECT_EQ(p.value(QStringLiteral("error_kind")).toString(), QStringLiteral("network"));
    EXPECT_TRUE(p.value(QStringLiteral("http_status")).isNull());
    EXPECT_EQ(p.value(QStringLiteral("outcome")).toString(), QStringLiteral("fail"));
}

// startNetworkStatusTracking must not fail where no network backend exists, and a repeated start
// has no further effect. Either way, network_type holds some non-empty value.
TEST(Analytics, StartsNetworkTrackingWithoutFailingWhereNoBackendExists) {
    Analytics analytics;
    analytics.startNetworkStatusTracking();
    analytics.startNetworkStatusTracking(); // once
    const QString type =
        analytics.getNetworkStatusForTracking().value(QStringLiteral("network_type")).toString();
    EXPECT_FALSE(type.isEmpty());
    analytics.stopNetworkStatusTracking();
}
