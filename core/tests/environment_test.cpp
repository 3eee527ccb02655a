/*
 * Covers region and environment selection, runtime URL overrides, common query parameters, the
 * BaseQuery holder and server timestamp parsing. EnvironmentStore resolves API and WebSocket URLs
 * from a per-region host table and optional runtime overrides. It also uses a selection persisted
 * in KvStore, loaded once by ensureEnvironmentReady, and notifies subscribers of each change.
 * BaseQuery builds parameters from AppConfig, the market region and injectable Sources, and
 * retries the device id on the clock. The market region and the naive timestamp offset are
 * process-wide, so tests leave them at Cn and "+08:00".
 */
#include "base_query.h"
#include "clock.h"
#include "environment.h"
#include "kv_store.h"
#include "server_time.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace kiwa::core;

// Any value other than "overseas" falls back to Cn. setMarketRegion changes global state, so the
// test ends with Cn set.
TEST(MarketRegion, OnlyOverseasSelectsOverseas) {
    EXPECT_EQ(marketRegionFromConfig(QStringLiteral("overseas")), MarketRegion::Overseas);
    EXPECT_EQ(marketRegionFromConfig(QStringLiteral("cn")), MarketRegion::Cn);
    EXPECT_EQ(marketRegionFromConfig(QStringLiteral("anything")), MarketRegion::Cn);
    setMarketRegion(MarketRegion::Overseas);
    EXPECT_EQ(getDefaultLoginAreaCode(), QStringLiteral("1"));
    setMarketRegion(MarketRegion::Cn);
    EXPECT_EQ(getDefaultLoginAreaCode(), QStringLiteral("86"));
    EXPECT_TRUE(isCn());
}

// The Cn table holds two environments. prod builds its URLs from the cnProd host: an https base
// and a wss URL ending in /ws. Runtime overrides replace both URLs, even after switching to dev.
TEST(Environments, TableAndRuntimeOverride) {
    EnvironmentHosts hosts;
    hosts.cnProd = QStringLiteral("prod.example");
    const auto table = environmentsFor(MarketRegion::Cn, hosts);
    EXPECT_EQ(table.at(QStringLiteral("prod")), (EnvironmentUrls{QStringLiteral("https://prod.example"),
                                                                 QStringLiteral("wss://prod.example/ws")}));
    ASSERT_EQ(table.size(), 2u);

    EnvironmentStore plain(nullptr, MarketRegion::Cn, hosts);
    EXPECT_EQ(plain.resolveApiBaseUrl(), QStringLiteral("https://prod.example"));
    EnvironmentStore overridden(
        nullptr, MarketRegion::Cn, hosts,
        RuntimeOverrides{QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("ws://127.0.0.1:8080/ws")});
    overridden.setCurrentEnvironment(QStringLiteral("dev"));
    EXPECT_EQ(overridden.resolveApiBaseUrl(), QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(overridden.resolveWsUrl(), QStringLiteral("ws://127.0.0.1:8080/ws"));
}

// Arguments take precedence over environment variables, and both the "--name value" and
// "--name=value" forms are read. When the environment gives only an API base URL, the WebSocket
// URL is derived by turning http into ws and appending /ws. Unrelated arguments give empty
// overrides.
TEST(Environments, ReadsOverridesFromArgumentsBeforeTheEnvironment) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("KIWA_API_BASE_URL"), QStringLiteral("http://env:1"));
    const QString prog = QStringLiteral("kiwa");
    auto fromEnv = readRuntimeOverrides({prog}, env);
    EXPECT_EQ(fromEnv.apiBaseUrl, QStringLiteral("http://env:1"));
    EXPECT_EQ(fromEnv.wsUrl, QStringLiteral("ws://env:1/ws")); // derived
    auto fromArgs =
        readRuntimeOverrides({prog, QStringLiteral("--api-base-url"), QStringLiteral("https://a.test"),
                              QStringLiteral("--ws-url=wss://b.test/ws")},
                             env);
    EXPECT_EQ(fromArgs.apiBaseUrl, QStringLiteral("https://a.test"));
    EXPECT_EQ(fromArgs.wsUrl, QStringLiteral("wss://b.test/ws"));
    EXPECT_TRUE(readRuntimeOverrides({prog, QStringLiteral("--other")}, QProcessEnvironment()).isEmpty());
}

// Before ensureEnvironmentReady, the store reports the default "prod". The load applies the stored
// "dev" and notifies subscribers once. Once settled, later calls neither read storage nor notify,
// so a changed stored value is ignored.
TEST(Environments, EnsureReadyLoadsThePersistedSelectionOnce) {
    QTemporaryDir dir;
    KvStore kv(dir.filePath(QStringLiteral("kv.sqlite")));
    ASSERT_TRUE(kv.setItem(QString(DEBUG_NETWORK_ENV_STORAGE_KEY), QStringLiteral("dev")).ok());
    EnvironmentStore store(&kv, MarketRegion::Cn);
    std::vector<QString> seen;
    store.subscribeEnvironmentChange([&](const QString& e) { seen.push_back(e); });
    EXPECT_EQ(store.getCurrentEnvironment(), QStringLiteral("prod"));
    QCoro::waitFor(store.ensureEnvironmentReady());
    EXPECT_EQ(store.getCurrentEnvironment(), QStringLiteral("dev"));
    EXPECT_TRUE(store.isSettled());
    ASSERT_TRUE(kv.setItem(QString(DEBUG_NETWORK_ENV_STORAGE_KEY), QStringLiteral("prod")).ok());
    QCoro::waitFor(store.ensureEnvironmentReady()); // settled: resolves at once, loads nothing
    EXPECT_EQ(store.getCurrentEnvironment(), QStringLiteral("dev"));
    EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("dev")});
}

// A stored value that is not a known environment reads as nullopt and leaves the default in place.
// applyEnvironmentSelection persists its choice, and a selection made before
// ensureEnvironmentReady is kept over whatever is stored.
TEST(Environments, InvalidStoredValueMeansDefaultAndAnEarlierSelectionWins) {
    QTemporaryDir dir;
    KvStore kv(dir.filePath(QStringLiteral("kv.sqlite")));
    ASSERT_TRUE(kv.setItem(QString(DEBUG_NETWORK_ENV_STORAGE_KEY), QStringLiteral("staging")).ok());
    {
        EnvironmentStore store(&kv);
        EXPECT_EQ(store.loadPersistedEnvironment(), std::nullopt);
        QCoro::waitFor(store.ensureEnvironmentReady());
        EXPECT_EQ(store.getCurrentEnvironment(), QStringLiteral("prod"));
    }
    EnvironmentStore store(&kv);
    store.applyEnvironmentSelection(QStringLiteral("dev"));
    EXPECT_EQ(kv.getItem(QString(DEBUG_NETWORK_ENV_STORAGE_KEY)).value(), QStringLiteral("dev"));
    ASSERT_TRUE(kv.setItem(QString(DEBUG_NETWORK_ENV_STORAGE_KEY), QStringLiteral("prod")).ok());
    QCoro::waitFor(store.ensureEnvironmentReady());
    EXPECT_EQ(store.getCurrentEnvironment(), QStringLiteral("dev"));
}

// A subscriber may unsubscribe itself while being notified without disturbing the others. Setting
// the current environment again, or an unknown name, notifies no one, so the second subscriber
// counts only dev and prod.
TEST(Environments, SubscribersMayUnsubscribeWhileBeingCalled) {
    EnvironmentStore store(nullptr);
    int first = 0, second = 0;
    std::function<void()> unsubscribeFirst;
    unsubscribeFirst = store.subscribeEnvironmentChange([&](const QString&) {
        ++first;
        unsubscribeFirst();
    });
    store.subscribeEnvironmentChange([&](const QString&) { ++second; });
    store.setCurrentEnvironment(QStringLiteral("dev"));
    store.setCurrentEnvironment(QStringLiteral("dev"));  // unchanged: nobody called
    store.setCurrentEnvironment(QStringLiteral("nope")); // not an environment
    store.setCurrentEnvironment(QStringLiteral("prod"));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

// A blank channel becomes "dev". The version is trimmed, and a missing one becomes "0.0.0". The
// build is cut to an integer (42.9 gives "42"); a string build is trimmed, and a missing one gives
// "0". Empty deviceId and flavor are left out. The platform is trimmed and lowercased, and "web"
// is omitted.
TEST(CommonQuery, BuildsTheCommonParameters) {
    const auto q = buildCommonQueryParams(QStringLiteral("  "), QStringLiteral(" 0.3.23 "), QJsonValue(42.9),
                                          QString(), QString(), QStringLiteral("web"));
    EXPECT_EQ(q, (QueryParams{{QStringLiteral("channel"), QStringLiteral("dev")},
                              {QStringLiteral("version"), QStringLiteral("0.3.23")},
                              {QStringLiteral("build"), QStringLiteral("42")}}));
    const auto full =
        buildCommonQueryParams(QStringLiteral("store"), QString(), QJsonValue(QStringLiteral(" 7 ")),
                               QStringLiteral("dev-1"), QStringLiteral("pro"), QStringLiteral(" IOS "));
    EXPECT_EQ(full.value(QStringLiteral("version")).toString(), QStringLiteral("0.0.0"));
    EXPECT_EQ(full.value(QStringLiteral("build")).toString(), QStringLiteral("7"));
    EXPECT_EQ(full.value(QStringLiteral("deviceId")).toString(), QStringLiteral("dev-1"));
    EXPECT_EQ(full.value(QStringLiteral("flavor")).toString(), QStringLiteral("pro"));
    EXPECT_EQ(full.value(QStringLiteral("platform")).toString(), QStringLiteral("ios"));
    EXPECT_EQ(
        buildCommonQueryParams({}, {}, QJsonValue(), {}, {}, {}).value(QStringLiteral("build")).toString(),
        QStringLiteral("0"));
}

// Integers print without a decimal point, and 0.1 prints as written. 1e21 and 1.5e-7 switch to
// exponent form, with an explicit sign on the exponent.
TEST(CommonQuery, NumbersAreWrittenAsJavaScriptDoes) {
    EXPECT_EQ(jsNumberToString(0), QStringLiteral("0"));
    EXPECT_EQ(jsNumberToString(-2), QStringLiteral("-2"));
    EXPECT_EQ(jsNumberToString(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(jsNumberToString(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(jsNumberToString(1e21), QStringLiteral("1e+21"));
    EXPECT_EQ(jsNumberToString(1.5e-7), QStringLiteral("1.5e-7"));
    EXPECT_EQ(jsNumberToString(123456789012.0), QStringLiteral("123456789012"));
}

// api_region is "global" for Overseas and "cn" for Cn, and language and time zone come from
// Sources. refreshTimezoneQueryParam uses an explicit zone when given one. Otherwise it rereads
// Sources, keeping the previous value when the source returns an empty string.
TEST(BaseQuery, HoldsRegionLanguageAndZone) {
    VirtualClock clock;
    BaseQuery::Sources sources;
    sources.preferredLanguageTag = [] { return QStringLiteral("zh-CN"); };
    QString zone = QStringLiteral("Asia/Shanghai");
    sources.timeZone = [&] { return zone; };
    AppConfig config;
    config.version = QStringLiteral("0.3.23");
    BaseQuery overseas(config, MarketRegion::Overseas, clock, sources);
    EXPECT_EQ(overseas.getBaseQuery().value(QStringLiteral("api_region")).toString(),
              QStringLiteral("global"));
    BaseQuery base(config, MarketRegion::Cn, clock, sources);
    const QueryParams q = base.getBaseQuery();
    EXPECT_EQ(q.value(QStringLiteral("api_region")).toString(), QStringLiteral("cn"));
    EXPECT_EQ(q.value(QStringLiteral("api_lang")).toString(), QStringLiteral("zh-CN"));
    EXPECT_EQ(q.value(QStringLiteral("api_tz")).toString(), QStringLiteral("Asia/Shanghai"));
    EXPECT_FALSE(q.contains(QStringLiteral("platform"))); // "web" is dropped
    base.refreshTimezoneQueryParam(QStringLiteral("Europe/Paris"));
    EXPECT_EQ(base.getBaseQuery().value(QStringLiteral("api_tz")).toString(), QStringLiteral("Europe/Paris"));
    zone.clear();
    base.refreshTimezoneQueryParam();
    EXPECT_EQ(base.getBaseQuery().value(QStringLiteral("api_tz")).toString(), QStringLiteral("Europe/Paris"));
    zone = QStringLiteral("UTC");
    base.refreshTimezoneQueryParam();
    EXPECT_EQ(base.getBaseQuery().value(QStringLiteral("api_tz")).toString(), QStringLiteral("UTC"));
}

// A second init while one is running does nothing. The source is asked after gaps of 1, 2, 4 and 8
// s, then 15 s, then every 30 s: eleven attempts in all. After that it gives up, and deviceId
// stays absent.
TEST(BaseQuery, DeviceIdRetriesOnScheduleThenGivesUp) {
    VirtualClock clock;
    std::vector<qint64> askedAt;
    BaseQuery::Sources sources;
    sources.deviceId = [&]() -> std::optional<QString> {
        askedAt.push_back(clock.monotonicMs());
        return std::nullopt;
    };
    BaseQuery base(AppConfig(), MarketRegion::Cn, clock, sources);
    bool done = false;
    base.initDeviceIdQueryParam().then([&] { done = true; });
    base.initDeviceIdQueryParam().then([] {}); // already running: does nothing
    clock.advance(10 * 60 * 1000);
    EXPECT_TRUE(done);
    EXPECT_EQ(askedAt,
              (std::vector<qint64>{0, 1000, 3000, 7000, 15000, 30000, 60000, 90000, 120000, 150000, 180000}));
    EXPECT_FALSE(base.getBaseQuery().contains(QStringLiteral("deviceId")));
}

// An empty string counts as unknown, just like nullopt, so the third ask at 3000 ms yields "d-9".
// Once the id is set, another init makes no further attempt.
TEST(BaseQuery, DeviceIdIsStoredOnceKnown) {
    VirtualClock clock;
    int asks = 0;
    BaseQuery::Sources sources;
    sources.deviceId = [&]() -> std::optional<QString> {
        return ++asks < 3 ? QString() : QStringLiteral("d-9");
    };
    BaseQuery base(AppConfig(), MarketRegion::Cn, clock, sources);
    base.initDeviceIdQueryParam().then([] {});
    clock.advance(3000);
    EXPECT_EQ(base.getBaseQuery().value(QStringLiteral("deviceId")).toString(), QStringLiteral("d-9"));
    EXPECT_EQ(base.deviceIdAttempts(), 3);
    base.initDeviceIdQueryParam().then([] {}); // already set
    EXPECT_EQ(base.deviceIdAttempts(), 3);
}

// Naive timestamps take the configured offset, so 08:00 at +08:00 equals 00:00Z, and fractional
// seconds are kept. normalizeServerTimestamp appends the offset only to naive text. Zoned and
// date-only texts ignore the offset, and a date-only text is read as UTC midnight.
TEST(ServerTime, NaiveTimestampsTakeTheRegionOffset) {
    ASSERT_TRUE(configureNaiveTimestampOffset(QStringLiteral("+08:00")));
    const double utcEight = parseIsoTimestampMs(u"2025-03-01T00:00:00Z");
    EXPECT_EQ(parseServerTimestampMs(QStringLiteral("2025-03-01T08:00")), utcEight);
    EXPECT_EQ(parseServerDate(QStringLiteral("2025-03-01T08:00:00.5")).toMSecsSinceEpoch(),
              qint64(utcEight) + 500);
    EXPECT_EQ(normalizeServerTimestamp(QStringLiteral("2025-03-01T08:00")),
              QStringLiteral("2025-03-01T08:00+08:00"));
    // Zoned and date-only texts are parsed as they are.
    EXPECT_EQ(normalizeServerTimestamp(QStringLiteral("2025-03-01T08:00:00Z")),
              QStringLiteral("2025-03-01T08:00:00Z"));
    EXPECT_EQ(parseServerTimestampMs(QStringLiteral("2025-03-01T08:00:00Z")), utcEight + 8 * 3600 * 1000);
    EXPECT_EQ(parseServerTimestampMs(QStringLiteral("2025-03-01")), utcEight);
    EXPECT_EQ(parseServerTimestampMs(QStringLiteral("2025-03-01T10:00:00+02:00")),
              utcEight + 8 * 3600 * 1000);

    ASSERT_TRUE(configureNaiveTimestampOffset(QStringLiteral("Z")));
    EXPECT_EQ(parseServerTimestampMs(QStringLiteral("2025-03-01T00:00")), utcEight);
    // A malformed offset such as "+8" is rejected, and the previous "Z" stays in force. The test
    // then restores "+08:00" for the other tests.
    EXPECT_FALSE(configureNaiveTimestampOffset(QStringLiteral("+8")));
    EXPECT_EQ(naiveTimestampOffset(), QStringLiteral("Z"));
    ASSERT_TRUE(configureNaiveTimestampOffset(QStringLiteral("+08:00")));
}

// Null and empty text, words, an impossible month or day, and an offset without a colon all give
// NaN and an invalid date.
TEST(ServerTime, EmptyAbsentAndUnparsableGiveNaN) {
    for (const QString& text :
         {QString(), QString(QLatin1String("")), QStringLiteral("yesterday"), QStringLiteral("2025-13-01"),
          QStringLiteral("2025-02-30T00:00Z"), QStringLiteral("2025-03-01T08:00+0800")}) {
        EXPECT_TRUE(std::isnan(parseServerTimestampMs(text))) << qPrintable(text);
        EXPECT_FALSE(parseServerDate(text).isValid());
    }
}

// Output is UTC with milliseconds, and negative values fall before the epoch. Years past 9999 use
// a signed six-digit year, which parseIsoTimestampMs reads back. Values beyond the range the
// formatter handles give an empty string.
TEST(ServerTime, FormatsEpochMillisecondsAsIsoText) {
    EXPECT_EQ(formatIsoTimestampMs(1'700'000'000'000), QStringLiteral("2023-11-14T22:13:20.000Z"));
    EXPECT_EQ(formatIsoTimestampMs(-1), QStringLiteral("1969-12-31T23:59:59.999Z"));
    EXPECT_EQ(formatIsoTimestampMs(253402300800000), QStringLiteral("+010000-01-01T00:00:00.000Z"));
    EXPECT_EQ(parseIsoTimestampMs(formatIsoTimestampMs(253402300800000)), 253402300800000.0);
    EXPECT_TRUE(formatIsoTimestampMs(8'640'000'000'000'001).isEmpty());
}
