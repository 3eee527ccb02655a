// Desktop presence and its sync against a real kiwa-service and its realtime WebSocket.

#include "profile/desktop_presence_store.h"
#include "profile/profile_api.h"
#include "profile_e2e_support.h"
#include "realtime/realtime_manager.h"

#include <gtest/gtest.h>

using namespace kiwa::core;
using namespace kiwa::testing;

namespace {

// Both paths serve for counting requests and for injecting failures.
const QString kPresencePath = QStringLiteral("/api/me/desktop-presence");
const QString kSettingsPath = QStringLiteral("/api/me/notification-settings");

class PresenceE2E : public ServiceSuite {
protected:
    void SetUp() override {
        http = std::make_unique<TestHttp>(service->baseUrl(), service->signIn(kMikaPhone));
    }

    // The ASSERT inside ends only this helper, so a timeout is reported but the test goes on.
    void refresh(DesktopPresenceStore& store) {
        const auto running = start(store.refresh());
        ASSERT_TRUE(spinUntil([&] { return running.done(); }));
    }

    std::unique_ptr<TestHttp> http;
};

// The mute setting starts as unknown, reads as false after the first refresh, and becomes unknown
// again when the settings read fails, even though that refresh's presence read still happens.
TEST_F(PresenceE2E, MuteFollowsTheSettingsAndIsUnknownWhenTheirReadFails) {
    DesktopPresenceStore store(*http->http);
    EXPECT_FALSE(store.online());
    EXPECT_TRUE(store.clientTypes().isEmpty());
    EXPECT_TRUE(store.muteEnabledVariant().isNull()); // unknown until read

    refresh(store);
    EXPECT_EQ(store.muteEnabled(), std::optional<bool>(false));
    EXPECT_FALSE(store.online());

    // The desktop screen saves only the changed switch, then tells the store.
    NotificationSettingsChange change;
    change.desktopMutePhoneEnabled = true;
    const Result<NotificationSettings> saved =
        QCoro::waitFor(callNotificationSettingsUpdate(*http->http, change));
    ASSERT_TRUE(saved.ok()) << saved.error().toString().toStdString();
    EXPECT_TRUE(saved->desktopMutePhoneEnabled);
    EXPECT_TRUE(saved->imMessageEnabled); // untouched
    // The store takes the saved value directly, without reading again.
    store.setMuteEnabled(saved->desktopMutePhoneEnabled);
    EXPECT_EQ(store.muteEnabledVariant(), QVariant(true));

    // Only the next settings call answers 500.
    inject(kSettingsPath, {{QStringLiteral("httpStatus"), 500}});
    refresh(store);
    EXPECT_FALSE(store.muteEnabled().has_value());
    EXPECT_TRUE(store.muteEnabledVariant().isNull());
    // One presence read per refresh, whether or not the settings read failed.
    EXPECT_EQ(http->callsTo(kPresencePath), 2);
}

TEST_F(PresenceE2E, SyncRefreshesOnStartRealtimeSignalsAndWindowActivation) {
    RealtimeManagerConfig config;
    const QString ws = service->wsUrl();
    // The token lambda reads through this pointer, so every attempt sees the client's current
    // token.
    TestHttp* client = http.get();
    config.client.wsUrl = [ws] { return ws; };
    config.client.getAccessToken = [client] { return client->token; };
    RealtimeManager realtime(config);
    DesktopPresenceStore store(*http->http);

    auto presenceReads = [&] { return http->callsTo(kPresencePath); };
    // Constructing the sync performs the first read, with no window change needed.
    DesktopPresenceSync sync(store, realtime);
    ASSERT_TRUE(spinUntil([&] { return presenceReads() == 1 && store.muteEnabled().has_value(); }));
    EXPECT_FALSE(store.online());

    // Connecting makes the service announce the desktop client; the sync reads the presence again.
    realtime.connect();
    ASSERT_TRUE(spinUntil([&] { return store.online(); }));
    EXPECT_EQ(store.clientTypes(), QStringList{QStringLiteral("desktop")});

    struct Step {
        bool active;
        bool reads; // a change to active reads again
    } steps[] = {{true, true}, {true, false}, {false, false}, {true, true}};
    for (const Step& step : steps) {
        const int before = presenceReads();
        sync.setWindowActive(step.active);
        // A read is waited for up to 5000 ms when expected, and for 200 ms otherwise to give a
        // stray read the chance to show.
        spinUntil([&] { return presenceReads() > before; }, step.reads ? 5000 : 200);
        EXPECT_EQ(presenceReads(), before + (step.reads ? 1 : 0)) << step.active;
    }

    // A failed presence read shows offline with no client types.
    inject(kPresencePath, {{QStringLiteral("httpStatus"), 500}});
    // Going inactive and then active again forces the read that meets the injected failure.
    sync.setWindowActive(false);
    sync.setWindowActive(true);
    ASSERT_TRUE(spinUntil([&] { return !store.online(); }));
    EXPECT_TRUE(store.clientTypes().isEmpty());
    realtime.close();
}

} // namespace
