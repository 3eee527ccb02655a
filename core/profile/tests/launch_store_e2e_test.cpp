// The launch configuration store and its sync against a real kiwa-service, with the cache in a real
// key-value store.

#include "auth_store.h"
#include "kv_store.h"
#include "profile/launch_store.h"
#include "profile_e2e_support.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa::core;
using namespace kiwa::testing;

namespace {

// The service path of the launch configuration, used both to count requests and to inject answers.
const QString kLaunchPath = QStringLiteral("/api/launch");
// What only a cache can hold: the service never turns the AI consent on.
const QString kCachedConfig =
    QStringLiteral(R"({"settings": {"aiConsentConfig": {"enabled": true}}, "cachedOnly": 1})");

// One snapshot of the store at a resultChanged signal, so tests can check every intermediate state
// and not only the last.
struct Seen {
    QString userId;
    bool hasResult;
    bool fresh;
    bool aiConsent;
};

class LaunchStoreE2E : public ServiceSuite {
protected:
    // Juno is signed in after Mika only to learn her user number; the store's client keeps Mika's
    // token.
    void SetUp() override {
        mika = std::make_unique<TestHttp>(service->baseUrl(), service->signIn(kMikaPhone));
        mikaNo = service->userNo();
        service->signIn(kJunoPhone);
        junoNo = service->userNo();
        kv = std::make_unique<KvStore>(dir.filePath(QStringLiteral("kv.sqlite")));
        store = std::make_unique<LaunchStore>(*mika->http, kv.get(), QStringLiteral("0.3.23"));
        // Every resultChanged appends a snapshot, which the user-switch test scans for a
        // configuration shown to the wrong user.
        QObject::connect(store.get(), &LaunchStore::resultChanged, [this] {
            seen.push_back(
                {store->userIdText(), store->hasResult(), store->fresh(), store->aiConsentEnabled()});
        });
    }

    // Runs one sync and spins the event loop until it finishes; a sync that never ends fails the
    // test.
    void sync(std::optional<QString> userNo) {
        const auto running = start(store->sync(std::move(userNo)));
        ASSERT_TRUE(spinUntil([&] { return running.done(); }));
    }

    QTemporaryDir dir;
    std::unique_ptr<TestHttp> mika;
    QString mikaNo, junoNo;
    std::unique_ptr<KvStore> kv;
    std::unique_ptr<LaunchStore> store;
    std::vector<Seen> seen;
};

// Checks the store's state right after the sync starts and again after it finishes.
TEST_F(LaunchStoreE2E, CachedConfigurationShowsUntilTheServerAnswers) {
    ASSERT_TRUE(kv->setItem(launchCacheKey(mikaNo), kCachedConfig).ok());

    // Checked right after the start, while the request is still out, so the cached configuration
    // must already be applied.
    const auto running = start(store->sync(mikaNo));
    EXPECT_TRUE(store->hasResult());
    EXPECT_FALSE(store->fresh());
    EXPECT_TRUE(store->aiConsentEnabled());
    EXPECT_EQ(store->userIdText(), mikaNo);

    // The cached configuration turns AI consent on and the server's does not, so its turning off
    // proves the server's answer replaced the cache.
    ASSERT_TRUE(spinUntil([&] { return running.done(); }));
    EXPECT_TRUE(store->fresh());
    EXPECT_FALSE(store->aiConsentEnabled());
    EXPECT_EQ(store->result()->routerConfig->startUpPage, QStringLiteral("/"));

    // The server's answer replaced the cache entry.
    const QString cached = kv->getItemOrIgnore(launchCacheKey(mikaNo)).value_or(QString());
    const QJsonObject stored = QJsonDocument::fromJson(cached.toUtf8()).object();
    EXPECT_FALSE(stored.contains(QStringLiteral("cachedOnly")));
    EXPECT_EQ(stored, store->result()->toJson());
}

// Both sources fail, the cache because popup is a string and the fetch through an injected 500.
TEST_F(LaunchStoreE2E, BrokenCacheOrFailedFetchLeavesTheDefaults) {
    ASSERT_TRUE(kv->setItem(launchCacheKey(mikaNo), QStringLiteral(R"({"popup": "not an object"})")).ok());
    inject(kLaunchPath, {{QStringLiteral("httpStatus"), 500}});
    sync(mikaNo);
    // The broken cache entry is not applied, so the store reports no result and every switch reads
    // its default.
    EXPECT_FALSE(store->hasResult());
    EXPECT_EQ(store->switches(), LaunchSwitches{});
    EXPECT_TRUE(store->previewEnabled());
    EXPECT_FALSE(store->aiConsentEnabled());
}

// A cached configuration must not leak across users, whether the next session is another user or a
// signed-out one.
TEST_F(LaunchStoreE2E, AnotherUserNeverSeesThePreviousUsersConfiguration) {
    ASSERT_TRUE(kv->setItem(launchCacheKey(mikaNo), kCachedConfig).ok());
    inject(kLaunchPath, {{QStringLiteral("httpStatus"), 500}});
    // With the fetch failing, the store shows Mika's cache and stays not fresh.
    sync(mikaNo); // the fetch fails: Mika's cached configuration stays
    ASSERT_TRUE(store->aiConsentEnabled());
    EXPECT_FALSE(store->fresh());

    // The snapshots are cleared so only those taken during Juno's sync are checked below.
    seen.clear();
    inject(kLaunchPath, {{QStringLiteral("httpStatus"), 500}});
    // Juno has no cache entry and her fetch fails, so she must end with no result.
    sync(junoNo);
    EXPECT_EQ(store->userIdText(), junoNo);
    EXPECT_FALSE(store->hasResult());
    for (const Seen& s : seen)
        EXPECT_FALSE(s.userId == junoNo && s.hasResult) << "Juno was shown a configuration";

    // Mika's answer still travelling when she signs out is not kept for nobody.
    inject(kLaunchPath, {{QStringLiteral("delayMs"), 400}});
    // Mika's request is held 400 ms by the injected delay, so the sign-out below happens while it
    // is out.
    const auto mikas = start(store->sync(mikaNo));
    // The token is cleared so the signed-out sync does not go as Mika.
    mika->token.clear();
    sync(std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return mikas.done(); }));
    // Four requests: Mika's failed one, Juno's, Mika's delayed one and the one of the signed-out
    // sync.
    EXPECT_EQ(mika->callsTo(kLaunchPath), 4);
    EXPECT_FALSE(store->userId().has_value());
    EXPECT_FALSE(store->hasResult());
    // Nothing was cached under the signed-out key, so the late answer was dropped rather than
    // stored.
    EXPECT_FALSE(kv->getItemOrIgnore(launchCacheKey(std::nullopt)).has_value());
}

// The steps are applied one after the other, with the cumulative request count each one should
// leave.
TEST_F(LaunchStoreE2E, SyncFollowsTheAuthStatusAndTheUser) {
    LaunchSync launchSync(*store);
    struct Step {
        const char* status;
        QString userNo;
        int fetches; // launch requests so far
    } steps[] = {
        {"loading", QString(), 0},                        // nothing is known yet
        {"authed", mikaNo, 1},     {"authed", mikaNo, 1}, // unchanged
        {"anon", QString(), 2},    {"authed", junoNo, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.status);
        launchSync.authStateChanged(QString::fromLatin1(step.status), step.userNo);
        spinUntil([&] { return mika->callsTo(kLaunchPath) == step.fetches; });
        // Waits 150 ms on a condition that never holds, giving an unwanted request time to appear
        // before the count is checked.
        spinUntil([] { return false; }, 150); // room for a request that should not have been sent
        EXPECT_EQ(mika->callsTo(kLaunchPath), step.fetches);
        // While loading no user is known yet, so the store's user is checked only after the other
        // statuses.
        if (QLatin1String(step.status) != AUTH_STATUS_LOADING) {
            EXPECT_EQ(store->userIdText(), step.userNo);
        }
    }
}

} // namespace
