// The settings screens' logic against a real kiwa-service: switches (one save at a time, the 250 ms
// disable, restore on failure), the nickname editor, the profile setup with its outcomes and
// navigation, account deletion and the desktop status. Timers run on a virtual clock; the service
// runs in real time, so "slow" saves are made slow on the service side.

#include "account_screen.h"
#include "alert_store.h"
#include "desktop_status.h"
#include "i18n.h"
#include "im/upload_api.h"
#include "local_service.h"
#include "nickname_editor.h"
#include "profile/avatar_photo.h"
#include "profile/desktop_presence_store.h"
#include "profile/profile_api.h"
#include "profile/profile_store.h"
#include "profile_screen.h"
#include "profile_setup_flow.h"
#include "router.h"
#include "session_world.h"
#include "settings_toggles.h"
#include "support/loopback_http_server.h"
#include "test_paths.h"
#include "toast_store.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace kiwa::frame::settings;
using namespace Qt::StringLiterals;
using kiwa::testing::waitUntil;

namespace {

// Loads the text tables from the test i18n directory and installs an en-US translator, so en() and
// the screens' t() calls give the English texts the tests compare. A failing ASSERT here returns
// only from this helper; the calling test is marked failed but keeps running.
void installEnglish() {
    QString error;
    auto tables = components::loadTextTablesFromDirectory(kiwa::testing::paths::i18nDir(), &error);
    ASSERT_TRUE(tables.has_value()) << error.toStdString();
    components::installTranslator(std::make_shared<components::Translator>(u"en-US"_s, *tables));
}

// Looks the key up through the installed translator, so expectations follow the tables instead of
// repeating their English text.
QString en(const char* key) {
    return components::t(QString::fromLatin1(key));
}

// Returns a default AvatarPick for any source; the QR entry test needs a picker but never picks a
// photo.
class NoPicker final : public core::AvatarPhotoPicker {
public:
    QCoro::Task<core::AvatarPick> pick(QString) override { co_return core::AvatarPick{}; }
};

// A signed-in user on a fresh service, with the stores the screens use.
class SettingsServiceTest : public ::testing::Test {
protected:
    // The order matters: texts first, then a fresh service, a session world on its base URL, a
    // successful bootstrap, and only then the profile store over that session's HTTP client and
    // auth store.
    void SetUp() override {
        installEnglish();
        ASSERT_TRUE(service.start()) << service.lastOutput().toStdString();
        stack = std::make_unique<kiwa::testing::SessionWorld>(service.baseUrl());
        ASSERT_TRUE(QCoro::waitFor(stack->store->bootstrap()).ok());
        profile = std::make_unique<core::ProfileStore>(*stack->http, *stack->store);
    }

    // Sends an OTP, reads back the code the service recorded for this phone, verifies it, and
    // asserts that the store ended signed in.
    void signIn(const QString& phone) {
        ASSERT_TRUE(QCoro::waitFor(stack->store->sendOtp(phone)).ok());
        ASSERT_TRUE(QCoro::waitFor(stack->store->verifyOtp(phone, service.lastOtp(phone, u"86"_s))).ok());
        ASSERT_EQ(stack->store->status(), core::AUTH_STATUS_AUTHED);
    }

    // Dereferences the session, so it only works after signIn.
    QString token() const { return stack->store->session()->accessToken; }

    // The service's view, read with the user's token.
    QJsonObject serverRecord(const QString& path) {
        // Any failed read becomes an empty object, so the field checks that follow fail on an
        // undefined value instead of crashing.
        const auto data = QCoro::waitFor(stack->http->get(path));
        return data.ok() ? data.value().toObject() : QJsonObject();
    }

    QList<core::TrackedEvent> events(QLatin1String name) const { return stack->sink.named(QString(name)); }

    // Captures stack->http by value rather than the fixture, and sends each nickname to the
    // service's check call.
    NicknameChecker checker() {
        return [http = stack->http](QString nickname) {
            return core::callUserCheckNickname(*http, std::move(nickname));
        };
    }

    // Drives the timers of the toast, the switches and the editors; the service still answers in
    // real time, so waits on network answers use waitUntil or qWait.
    core::VirtualClock clock;
    kiwa::testing::LocalService service;
    std::unique_ptr<kiwa::testing::SessionWorld> stack;
    std::unique_ptr<core::ProfileStore> profile;
    components::ToastStore toast{clock};
    components::AlertStore alerts{[] { return u"OK"_s; }};
};

// ---- Switches --------------------------------------------------------------------------------------

TEST_F(SettingsServiceTest, ToggleShowsAtOnceSendsOnlyItsFieldAndIgnoresTogglesWhileSaving) {
    signIn(u"13800138000"_s);
    SettingsToggles toggles(*stack->http, clock, &stack->analytics, toast);
    toggles.load();
    ASSERT_TRUE(waitUntil([&] { return toggles.loaded(); }));
    ASSERT_TRUE(toggles.imMessageEnabled());
    ASSERT_TRUE(toggles.friendEnabled());

    // Another device turns friend notifications off; this screen still shows them on.
    core::NotificationSettingsChange elsewhere;
    elsewhere.friendEnabled = false;
    ASSERT_TRUE(QCoro::waitFor(core::callNotificationSettingsUpdate(*stack->http, elsewhere)).ok());

    QSignalSpy finished(&toggles, &SettingsToggles::saveFinished);
    // The flip is visible before the answer, and toggle reports that it was accepted.
    ASSERT_TRUE(toggles.toggle(u"im_message"_s));
    EXPECT_FALSE(toggles.imMessageEnabled()); // before any answer
    EXPECT_TRUE(toggles.saving());
    // Both toggles are refused while the first save runs; they start no request and record no
    // analytics event.
    EXPECT_FALSE(toggles.toggle(u"friend"_s)); // one save at a time
    EXPECT_FALSE(toggles.toggle(u"im_message"_s));
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    // The first argument of the only saveFinished emission is ok, true here.
    EXPECT_TRUE(finished.at(0).at(0).toBool());

    // Only the changed field travelled (the other device's change survives), and the screen now shows
    // the server's record.
    const QJsonObject stored = serverRecord(u"/api/me/notification-settings"_s);
    EXPECT_EQ(stored.value(u"imMessageEnabled"_s), QJsonValue(false));
    // Friend is false on the server because the update carried only im_message and did not
    // overwrite the other device's change.
    EXPECT_EQ(stored.value(u"friendEnabled"_s), QJsonValue(false));
    EXPECT_FALSE(toggles.imMessageEnabled());
    // The screen now shows friend off although it never toggled it, because the saved record
    // replaced all values.
    EXPECT_FALSE(toggles.friendEnabled());
    // The virtual clock never moved, so the slow-save timer never fired.
    EXPECT_TRUE(toggles.switchesEnabled());

    // Exactly one event: the two refused toggles are not tracked.
    const auto tracked = events(core::AnalyticsEvent::APP_NOTIFY_SETTINGS_TOGGLE);
    ASSERT_EQ(tracked.size(), 1);
    EXPECT_EQ(tracked[0].props.value(u"key"_s), u"im_message"_s);
    EXPECT_EQ(tracked[0].props.value(u"enabled"_s), false);
    EXPECT_EQ(tracked[0].props.value(u"failed"_s), false);
}

TEST_F(SettingsServiceTest, ASaveOver250msDisablesTheSwitchesUntilItEnds) {
    signIn(u"13800138000"_s);
    SettingsToggles toggles(*stack->http, clock, &stack->analytics, toast);
    toggles.load();
    ASSERT_TRUE(waitUntil([&] { return toggles.loaded(); }));
    // The service holds the answer for a while of real time; the disable runs on the virtual clock.
    service.fail(u"/api/me/notification-settings"_s, {{u"delayMs"_s, 400}});
    ASSERT_TRUE(toggles.toggle(u"friend"_s));
    // At 249 ms the switches are still usable; at 250 ms the timer fires while the save is still
    // running and disables them.
    clock.advance(249);
    EXPECT_TRUE(toggles.switchesEnabled());
    clock.advance(1);
    EXPECT_FALSE(toggles.switchesEnabled());
    // The end of the save clears the disable and stops the timer.
    ASSERT_TRUE(waitUntil([&] { return !toggles.saving(); }));
    EXPECT_TRUE(toggles.switchesEnabled());
    // Friend was on after load, so this first toggle turned it off.
    EXPECT_FALSE(toggles.friendEnabled());

    // A quick save never disables them.
    ASSERT_TRUE(toggles.toggle(u"friend"_s));
    ASSERT_TRUE(waitUntil([&] { return !toggles.saving(); }));
    // The quick save already stopped its timer, so moving the clock well past 250 ms cannot
    // disable anything.
    clock.advance(1000);
    EXPECT_TRUE(toggles.switchesEnabled());
    EXPECT_TRUE(toggles.friendEnabled());
}

TEST_F(SettingsServiceTest, AFailedSaveRestoresTheValueAndSaysSo) {
    signIn(u"13800138000"_s);
    SettingsToggles toggles(*stack->http, clock, &stack->analytics, toast);
    toggles.load();
    ASSERT_TRUE(waitUntil([&] { return toggles.loaded(); }));
    // A 500 on the settings path turns the next save into a failure.
    service.fail(u"/api/me/notification-settings"_s, {{u"httpStatus"_s, 500}});
    ASSERT_TRUE(toggles.toggle(u"im_message"_s));
    EXPECT_FALSE(toggles.imMessageEnabled());
    ASSERT_TRUE(waitUntil([&] { return !toggles.saving(); }));
    // The value returns to what was shown before the toggle, and the failure toast is visible.
    EXPECT_TRUE(toggles.imMessageEnabled());
    EXPECT_TRUE(toast.visible());
    EXPECT_EQ(toast.message(), en("notify.saveFailed"));
    // Nothing was stored: the server still has the value the load returned.
    EXPECT_EQ(serverRecord(u"/api/me/notification-settings"_s).value(u"imMessageEnabled"_s),
              QJsonValue(true));
    const auto tracked = events(core::AnalyticsEvent::APP_NOTIFY_SETTINGS_TOGGLE);
    ASSERT_EQ(tracked.size(), 1);
    // The event carries the value that was tried, off, together with failed.
    EXPECT_EQ(tracked[0].props.value(u"enabled"_s), false);
    EXPECT_EQ(tracked[0].props.value(u"failed"_s), true);
}

TEST_F(SettingsServiceTest, AFailedLoadOffersRetry) {
    signIn(u"13800138000"_s);
    // Analytics may be null; this test passes none.
    SettingsToggles toggles(*stack->http, clock, nullptr, toast);
    // With a 503 and no values loaded yet, the failed read sets loadFailed instead of leaving an
    // empty screen with no sign.
    service.fail(u"/api/me/notification-settings"_s, {{u"httpStatus"_s, 503}});
    toggles.load();
    ASSERT_TRUE(waitUntil([&] { return !toggles.loading(); }));
    EXPECT_TRUE(toggles.loadFailed());
    EXPECT_FALSE(toggles.loaded());
    // Refused because there are no values to flip.
    EXPECT_FALSE(toggles.toggle(u"friend"_s)); // nothing to toggle yet
    // retry goes through load, which clears loadFailed before reading again; the test expects this
    // read to succeed.
    toggles.retry();
    ASSERT_TRUE(waitUntil([&] { return toggles.loaded(); }));
    EXPECT_FALSE(toggles.loadFailed());
}

TEST_F(SettingsServiceTest, AnswersOnTheirWayWhenTheUserChangesAreDropped) {
    signIn(u"13800138000"_s);
    SettingsToggles toggles(*stack->http, clock, &stack->analytics, toast);
    toggles.load();
    ASSERT_TRUE(waitUntil([&] { return toggles.loaded(); }));

    // A save and, separately, a load are on their way when the user signs out.
    service.fail(u"/api/me/notification-settings"_s, {{u"delayMs"_s, 300}, {u"httpStatus"_s, 500}});
    ASSERT_TRUE(toggles.toggle(u"friend"_s));
    // invalidate bumps the generation and clears the saving flag at once, while the request is
    // still on its way.
    toggles.invalidate();
    EXPECT_FALSE(toggles.loaded());
    EXPECT_FALSE(toggles.saving());
    // 500 ms of real time lets the delayed answer arrive; runSave sees the new generation and
    // returns before restoring values, showing a toast or tracking.
    QTest::qWait(500);
    EXPECT_FALSE(toggles.loaded());
    EXPECT_FALSE(toast.visible()); // the old user's failure isn't reported to the next one
    EXPECT_TRUE(events(core::AnalyticsEvent::APP_NOTIFY_SETTINGS_TOGGLE).isEmpty());

    // This time a load, delayed 300 ms, is overtaken by invalidate; its answer is dropped, and
    // loading stays false as invalidate left it.
    service.fail(u"/api/me/notification-settings"_s, {{u"delayMs"_s, 300}});
    toggles.load();
    toggles.invalidate();
    QTest::qWait(500);
    EXPECT_FALSE(toggles.loaded());
    EXPECT_FALSE(toggles.loading());
}

// ---- Desktop screen --------------------------------------------------------------------------------

TEST_F(SettingsServiceTest, DesktopStatusNamesTheOnlineClientAndTheMuteSwitchFeedsPresence) {
    signIn(u"13800138000"_s);
    // The status object gets both the presence store and the switches; this test never calls
    // toggles.load itself.
    core::DesktopPresenceStore presence(*stack->http);
    SettingsToggles toggles(*stack->http, clock, &stack->analytics, toast);
    DesktopStatus status(presence, toggles);

    struct Case {
        QString clientType; // empty: no client connected
        const char* statusKey;
    };
    // Cases run in order: no socket, then a web socket, then a desktop socket added while the web
    // one stays open.
    const Case cases[] = {{QString(), "desktopLogin.statusOffline"},
                          {u"web"_s, "desktopLogin.barWeb"},
                          {u"desktop"_s, "desktopLogin.barDesktop"}};
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statusKey);
        if (!c.clientType.isEmpty()) {
            auto socket = std::make_unique<QWebSocket>();
            QWebSocketHandshakeOptions options;
            // The access token travels as a second subprotocol entry, after the protocol name.
            options.setSubprotocols({u"orin.im.v1"_s, u"bearer."_s + token()});
            QString ws = service.baseUrl();
            // The WebSocket URL uses the same host and port as the HTTP base URL.
            ws.replace(u"http://"_s, u"ws://"_s);
            socket->open(QUrl(ws + u"/ws?clientType="_s + c.clientType), options);
            auto* raw = socket.get();
            ASSERT_TRUE(waitUntil([raw] { return raw->state() == QAbstractSocket::ConnectedState; }));
            // Kept in the vector so earlier sockets stay open in later cases; releasing a
            // unique_ptr would destroy and close its socket.
            sockets.push_back(std::move(socket));
        }
        // Each case asks for a fresh status, then waits for the key of the texts it expects.
        status.refresh();
        ASSERT_TRUE(waitUntil([&] { return status.statusKey() == QString::fromLatin1(c.statusKey); }))
            << status.statusKey().toStdString();
        // The desktop socket joins the web one: both are online, the desktop wins.
    }

    // Nothing in the test loads the switches or the presence value, so this wait relies on the
    // status object and the presence store to fetch them.
    ASSERT_TRUE(waitUntil([&] { return toggles.loaded() && presence.muteEnabled().has_value(); }));
    // The mute setting starts off on a new account.
    EXPECT_EQ(presence.muteEnabled(), std::optional<bool>(false));
    ASSERT_TRUE(toggles.toggle(u"desktop_mute_phone"_s));
    ASSERT_TRUE(waitUntil([&] { return !toggles.saving(); }));
    EXPECT_TRUE(toggles.desktopMutePhoneEnabled());
    // After the switch is saved, the presence store is expected to follow the new value without a
    // reload.
    EXPECT_EQ(presence.muteEnabled(), std::optional<bool>(true));
    EXPECT_EQ(serverRecord(u"/api/me/notification-settings"_s).value(u"desktopMutePhoneEnabled"_s),
              QJsonValue(true));
}

// ---- Nickname editor -------------------------------------------------------------------------------

TEST_F(SettingsServiceTest, NicknameEditorEnablesSaveWithinTheWeightedLimit) {
    signIn(u"13800138000"_s);
    NicknameEditor editor(*profile, clock, checker(), toast);
    // The profile is loaded before begin, so begin can prefill the current name.
    ASSERT_TRUE(QCoro::waitFor(profile->ensureProfile()).ok());
    editor.begin();
    EXPECT_EQ(editor.text(), u"Mika"_s);
    const QString limit = en("group.nameTooLongWeighted");

    struct Case {
        QString text;
        bool canSave;
        bool tooLong;
    };
    // Latin letters weigh 1 and Chinese characters 2, with a limit of 32: 32 letters pass, 33
    // fail; 16 Chinese characters weigh 32 and pass, 17 weigh 34 and fail. Saving also needs a
    // non-empty trimmed text that differs from the current name.
    const Case cases[] = {
        {u"Mika"_s, false, false},         // unchanged
        {u" Mika  "_s, false, false},      // unchanged once trimmed
        {u"   "_s, false, false},          // empty
        {QString(32, u'a'), true, false},  // 32 letters
        {QString(33, u'a'), false, true},  // 33 letters
        {QString(16, u'章'), true, false}, // 16 Chinese characters weigh 32
        {QString(17, u'章'), false, true}, // 17 weigh 34
        {u"  Nova  "_s, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        editor.setText(c.text);
        EXPECT_EQ(editor.canSave(), c.canSave);
        EXPECT_EQ(editor.tooLong(), c.tooLong);
        // The message appears only when the text is too long, with the placeholders filled as 32
        // and 16.
        EXPECT_EQ(editor.message(), c.tooLong ? u"Up to 32 letters (16 Chinese characters)"_s : QString());
    }
    // The raw table text still has its placeholders; the editor fills them in.
    EXPECT_EQ(limit, u"Up to {chars} letters ({hanzi} Chinese characters)"_s);
}

TEST_F(SettingsServiceTest, NicknameEditorSaveOutcomes) {
    signIn(u"13800138000"_s);
    NicknameEditor editor(*profile, clock, checker(), toast);
    ASSERT_TRUE(QCoro::waitFor(profile->ensureProfile()).ok());
    editor.begin();
    QSignalSpy saved(&editor, &NicknameEditor::saved);

    // Refused by the service: marked under the field, no toast.
    editor.setText(u"kiwa-blocked-word"_s);
    editor.save();
    // Saving is off while a save runs, so a second tap cannot send the name again.
    EXPECT_FALSE(editor.canSave()); // while saving
    ASSERT_TRUE(waitUntil([&] { return !editor.saving(); }));
    EXPECT_TRUE(editor.rejected());
    EXPECT_EQ(editor.message(), en("profile.setup.nicknameRejected"));
    EXPECT_FALSE(toast.visible());

    // Any other failure: a toast, the name is not blamed.
    editor.setText(u"Nova"_s);
    // Editing the text clears the rejection at once.
    EXPECT_FALSE(editor.rejected());
    // A 502 is a failure that does not blame the name: a generic toast, no rejection and no saved
    // signal.
    service.fail(u"/api/me/profile"_s, {{u"httpStatus"_s, 502}});
    editor.save();
    ASSERT_TRUE(waitUntil([&] { return !editor.saving(); }));
    EXPECT_FALSE(editor.rejected());
    EXPECT_EQ(toast.message(), en("me.saveFailed"));
    EXPECT_EQ(saved.count(), 0);

    // The same text is saved again and this time succeeds, so saved is emitted once.
    editor.save();
    ASSERT_TRUE(waitUntil([&] { return saved.count() == 1; }));
    EXPECT_EQ(serverRecord(u"/api/me/profile"_s).value(u"nickname"_s), u"Nova"_s);
    // The saved name is now the current one, so an unchanged text cannot be saved.
    EXPECT_FALSE(editor.canSave()); // it is the current name now
}

TEST_F(SettingsServiceTest, NicknameCheckAsksTheService) {
    signIn(u"13800138000"_s);
    NicknameCheck check(clock, checker());
    // Moving the clock 400 ms starts the debounced check; the answer comes back in real time, so
    // the test waits for it.
    check.setValue(u"my kiwa-blocked-word"_s);
    clock.advance(400);
    ASSERT_TRUE(waitUntil([&] { return check.rejected(); }));
    // A new value clears the rejection before any answer arrives.
    check.setValue(u"Pebble"_s);
    EXPECT_FALSE(check.rejected());
    clock.advance(400);
    // The second answer ("acceptable") arrives and must not reject.
    ASSERT_TRUE(waitUntil([&] { return stack->callsTo(u"/api/user/check-nickname"_s) == 2; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(check.rejected());
}

// ---- Profile setup ---------------------------------------------------------------------------------

using frame::navigation::Router;

// The router the screens are handed, opened on `start`.
std::unique_ptr<Router> routerOn(const QString& start) {
    // resetTo leaves start as the only entry, as if the screen were the first one opened.
    auto router = std::make_unique<Router>();
    router->resetTo(start);
    return router;
}

TEST_F(SettingsServiceTest, NewUserSetupSubmitsNameAndCostumeThenLandsOnAddFriends) {
    signIn(u"13900000001"_s); // a new user: no nickname, no islands
    const auto router = routerOn(u"/onboarding/profile"_s);
    // The random source always gives index 2, the preset whose costume begins with body c06, as
    // checked below.
    ProfileSetupFlow flow(*profile, clock, &stack->analytics, *router, checker(), [](int) { return 2; });
    // With no groups, a successful setup also opens the add-friends landing; the returning-user
    // test, with three groups, goes home only.
    flow.setGroupCount(0);
    // Two stack changes are expected: the home replaces the setup, then the landing is pushed.
    QSignalSpy navigated(router.get(), &Router::stackChanged);
    flow.start();
    ASSERT_TRUE(waitUntil([&] { return flow.ready(); }));
    EXPECT_EQ(flow.source(), u"new_user"_s);
    EXPECT_EQ(flow.page(), ProfileSetupFlow::Page::Form);
    EXPECT_FALSE(flow.avatarIsPhoto());
    const QString costume = flow.avatar();
    EXPECT_TRUE(costume.startsWith(u"{\"type\":\"octo\",\"body\":\"c06\""_s)) << costume.toStdString();

    // A blank name is stopped here.
    flow.setNickname(u"   "_s);
    // A blank name is stopped before any request: an error key, no submitting, and a submit event
    // marked as blocked.
    flow.submit();
    EXPECT_EQ(flow.errorKey(), u"profile.setup.nicknameRequired"_s);
    EXPECT_FALSE(flow.submitting());

    flow.setNickname(u"  Nova "_s);
    // A new name clears the error left by the blank one.
    EXPECT_EQ(flow.errorKey(), QString());
    flow.submit();
    ASSERT_TRUE(waitUntil([&] { return navigated.count() == 2; }));
    // The home took the setup's place, and the landing opened over it.
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/"_s, u"/add-friends?arrival=1&entry=landing"_s}));
    EXPECT_EQ(router->currentPattern(), u"/add-friends"_s);
    EXPECT_EQ(router->top()->params, (QVariantMap{{u"arrival"_s, u"1"_s}, {u"entry"_s, u"landing"_s}}));

    const QJsonObject stored = serverRecord(u"/api/me/profile"_s);
    EXPECT_EQ(stored.value(u"nickname"_s), u"Nova"_s);
    // The stored avatar is exactly the costume the flow generated at start.
    EXPECT_EQ(stored.value(u"avatar"_s), costume);

    const auto shown = events(core::AnalyticsEvent::ONBOARDING_PROFILE_SHOW);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].props.value(u"source"_s), u"new_user"_s);
    const auto submits = events(core::AnalyticsEvent::ONBOARDING_PROFILE_SUBMIT);
    // The blocked attempt counts as a submit but never reached the service, so there is only one
    // result.
    ASSERT_EQ(submits.size(), 2);
    EXPECT_EQ(submits[0].props.value(u"blocked"_s), u"empty"_s);
    EXPECT_TRUE(submits[1].props.value(u"blocked"_s).isNull());
    const auto results = events(core::AnalyticsEvent::ONBOARDING_PROFILE_RESULT);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].props.value(u"outcome"_s), u"success"_s);
}

TEST_F(SettingsServiceTest, ReturningUserSeesWelcomeBackAndKeepsTheirPhoto) {
    signIn(u"13900000002"_s);
    const QString photo = u"https://cdn.example.com/me.png"_s;
    // The photo avatar is stored through the API before the flow starts, so the flow finds a photo
    // to keep.
    core::MeProfileUpdate change;
    change.avatar = photo;
    ASSERT_TRUE(QCoro::waitFor(core::callMeProfileUpdate(*stack->http, change)).ok());

    const auto router = routerOn(u"/onboarding/profile"_s);
    ProfileSetupFlow flow(*profile, clock, &stack->analytics, *router, checker(), [](int) { return 0; });
    flow.setGroupCount(3);
    QSignalSpy navigated(router.get(), &Router::stackChanged);
    flow.start();
    ASSERT_TRUE(waitUntil([&] { return flow.ready(); }));
    EXPECT_EQ(flow.source(), u"returning_user"_s);
    EXPECT_EQ(flow.page(), ProfileSetupFlow::Page::Welcome);
    flow.continueFromWelcome();
    EXPECT_EQ(flow.page(), ProfileSetupFlow::Page::Form);
    EXPECT_TRUE(flow.avatarIsPhoto());
    EXPECT_EQ(flow.avatar(), photo);

    flow.setNickname(u"Pebble"_s);
    flow.submit();
    // qWait gives a possible second navigation 50 ms to appear before the count is checked.
    ASSERT_TRUE(waitUntil([&] { return navigated.count() >= 1 && !flow.submitting(); }));
    QTest::qWait(50);
    ASSERT_EQ(navigated.count(), 1); // with groups: home only
    EXPECT_EQ(router->stackHrefs(), QStringList{u"/"_s});
    const QJsonObject stored = serverRecord(u"/api/me/profile"_s);
    EXPECT_EQ(stored.value(u"nickname"_s), u"Pebble"_s);
    // A submit without a shuffle keeps the photo rather than generating a costume.
    EXPECT_EQ(stored.value(u"avatar"_s), photo); // the photo was not replaced by a costume
}

TEST_F(SettingsServiceTest, ASetupLeftWhileSavingLeadsNowhere) {
    signIn(u"13900000005"_s);
    const auto router = routerOn(u"/onboarding/profile"_s);
    ProfileSetupFlow flow(*profile, clock, &stack->analytics, *router, checker());
    flow.start();
    ASSERT_TRUE(waitUntil([&] { return flow.ready(); }));
    flow.setNickname(u"Nova"_s);
    flow.submit();
    // The user moves on before the answer; the save still lands, but the flow must not navigate
    // from a screen that is no longer on top.
    router->push(u"/settings/about"_s); // moved on before the answer
    ASSERT_TRUE(waitUntil([&] { return !flow.submitting(); }));
    EXPECT_EQ(serverRecord(u"/api/me/profile"_s).value(u"nickname"_s), u"Nova"_s);
    EXPECT_EQ(router->stackHrefs(), (QStringList{u"/onboarding/profile"_s, u"/settings/about"_s}));
}

TEST_F(SettingsServiceTest, ShuffleDropsThePhotoAndRestsFor1150ms) {
    signIn(u"13900000003"_s);
    core::MeProfileUpdate change;
    change.avatar = u"https://cdn.example.com/me.png"_s;
    ASSERT_TRUE(QCoro::waitFor(core::callMeProfileUpdate(*stack->http, change)).ok());
    // Each draw returns the next index, wrapping at 11, so two shuffles that go through pick
    // different presets.
    int draw = 0;
    Router router;
    // A router with no starting screen and no analytics: this test only looks at the avatar and
    // the rest.
    ProfileSetupFlow flow(*profile, clock, nullptr, router, checker(), [&draw](int) { return draw++ % 11; });
    flow.start();
    ASSERT_TRUE(waitUntil([&] { return flow.ready(); }));
    ASSERT_TRUE(flow.avatarIsPhoto());
    // A shuffle replaces the photo with a costume and starts a 1150 ms rest on the virtual clock.
    flow.shuffle();
    EXPECT_FALSE(flow.avatarIsPhoto());
    const QString first = flow.avatar();
    EXPECT_TRUE(first.startsWith(u"{\"type\":\"octo\""_s));
    EXPECT_FALSE(flow.shuffleEnabled());
    flow.shuffle(); // ignored while resting
    EXPECT_EQ(flow.avatar(), first);
    // At 1149 ms shuffling is still off; at 1150 ms it is back on.
    clock.advance(1149);
    EXPECT_FALSE(flow.shuffleEnabled());
    clock.advance(1);
    EXPECT_TRUE(flow.shuffleEnabled());
    flow.shuffle();
    EXPECT_NE(flow.avatar(), first);
}

TEST_F(SettingsServiceTest, FailedSetupSubmitsUpsetTheHostFor1200ms) {
    struct Case {
        const char* name;
        QString nickname;
        bool serviceDown;
        const char* outcome;
        const char* errorKey;
        bool rejected;
    };
    // One name the service refuses and one submit against a service answering 503; both must keep
    // the user on the form with the host upset.
    const Case cases[] = {
        {"rejected", u"kiwa-blocked-word"_s, false, "rejected", "profile.setup.nicknameRejected", true},
        {"network", u"Nova"_s, true, "network_failed", "profile.setup.networkFailed", false},
    };
    // One sign-in serves both cases; the user stays new because neither submit stores a name.
    signIn(u"13900000004"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so each case counts only its own result event.
        stack->sink.events.clear();
        const auto router = routerOn(u"/onboarding/profile"_s);
        ProfileSetupFlow flow(*profile, clock, &stack->analytics, *router, checker());
        QSignalSpy navigated(router.get(), &Router::stackChanged);
        flow.start();
        ASSERT_TRUE(waitUntil([&] { return flow.ready(); }));
        flow.setNickname(c.nickname);
        if (c.serviceDown)
            service.fail(u"/api/me/profile"_s, {{u"httpStatus"_s, 503}});
        flow.submit();
        ASSERT_TRUE(waitUntil([&] { return !flow.submitting(); }));
        EXPECT_EQ(navigated.count(), 0);
        EXPECT_EQ(flow.errorKey(), QString::fromLatin1(c.errorKey));
        EXPECT_EQ(flow.rejected(), c.rejected);
        EXPECT_EQ(flow.hostExpression(), u"upset"_s);
        // The upset face lasts 1200 ms of virtual time: still upset at 1199, happy at 1200.
        clock.advance(1199);
        EXPECT_EQ(flow.hostExpression(), u"upset"_s);
        clock.advance(1);
        EXPECT_EQ(flow.hostExpression(), u"happy"_s);
        const auto results = events(core::AnalyticsEvent::ONBOARDING_PROFILE_RESULT);
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results[0].props.value(u"outcome"_s), QString::fromLatin1(c.outcome));
        EXPECT_EQ(results[0].props.value(u"source"_s), u"new_user"_s);
    }
    // Neither failure stored a nickname, so the record still has none.
    EXPECT_TRUE(serverRecord(u"/api/me/profile"_s).value(u"nickname"_s).isNull());
}

// ---- Account ---------------------------------------------------------------------------------------

TEST_F(SettingsServiceTest, KiwaNumberIsCopied) {
    signIn(u"13800138000"_s);
    ASSERT_TRUE(QCoro::waitFor(profile->ensureProfile()).ok());
    AccountScreen account(*stack->store, *profile, toast, alerts);
    ASSERT_FALSE(account.kiwaNo().isEmpty());
    // Copying puts the number on the system clipboard and confirms it with a toast.
    account.copyKiwaNo();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), account.kiwaNo());
    EXPECT_EQ(toast.message(), en("profile.kiwaNoCopied"));
}

TEST_F(SettingsServiceTest, AccountIsDeletedOnlyAfterTwoConfirmations) {
    signIn(u"13900000005"_s);
    AccountScreen account(*stack->store, *profile, toast, alerts);

    // The first warning, with the shells sentence only when the wallet says so.
    for (const bool shells : {false, true}) {
        account.setShellBalanceWarning(shells);
        account.deleteAccount();
        ASSERT_TRUE(alerts.visible());
        EXPECT_EQ(alerts.title(), en("me.deleteAccountConfirm"));
        EXPECT_EQ(alerts.message(),
                  en("me.deleteAccountWarning") + (shells ? en("me.deleteAccountShellWarning") : QString()));
        // Button 0 is cancel; it closes the alert and sends nothing, so the user stays signed in.
        alerts.press(0); // cancel
        EXPECT_FALSE(alerts.visible());
    }
    EXPECT_EQ(stack->store->status(), core::AUTH_STATUS_AUTHED);

    // Cancel at the last check keeps the account.
    account.deleteAccount();
    // Button 1 on the first alert opens the second, final confirmation.
    alerts.press(1);
    EXPECT_EQ(alerts.title(), en("me.deleteAccountConfirm2"));
    EXPECT_EQ(alerts.buttons().at(1).toMap().value(u"text"_s), en("me.deleteAccountConfirm2Ok"));
    // Cancelling the final check sends nothing; 100 ms of real time leaves room for any request
    // that would sign the user out.
    alerts.press(0);
    QTest::qWait(100);
    EXPECT_EQ(stack->store->status(), core::AUTH_STATUS_AUTHED);

    // A failed deactivation keeps the user signed in and says so.
    service.fail(u"/api/me/deactivate"_s, {{u"httpStatus"_s, 500}});
    account.deleteAccount();
    alerts.press(1);
    alerts.press(1);
    ASSERT_TRUE(waitUntil([&] { return !account.deleting() && toast.visible(); }));
    EXPECT_EQ(toast.message(), en("me.deleteAccountError"));
    EXPECT_EQ(stack->store->status(), core::AUTH_STATUS_AUTHED);

    account.deleteAccount();
    alerts.press(1);
    alerts.press(1);
    // A deactivation that succeeds ends the session, which the auth store reports as anonymous.
    ASSERT_TRUE(waitUntil([&] { return stack->store->status() == core::AUTH_STATUS_ANON; }));
}

// ---- My QR entry -----------------------------------------------------------------------------------
// The service confirms every name it stores, so a profile with an unconfirmed default name is served
// by a small stand-in here.

TEST(MyQrEntry, AnUnconfirmedDefaultNameIsAskedAboutFirst) {
    // This test has no fixture, so it installs the English texts itself.
    installEnglish();
    struct Case {
        const char* name;
        int button; // 0 edit, 1 keep
        bool saveFails;
        QString route; // empty: no navigation
        bool toast;
        bool leaves = false; // the user goes home before the answer
    };
    const Case cases[] = {
        {"edit", 0, false, u"/onboarding/profile"_s, false},
        {"keep", 1, false, u"/my-qr"_s, false},
        {"keep fails", 1, true, QString(), true},
        {"keep, then gone home", 1, false, QString(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server. A PUT fails when the case says so; otherwise it sets
        // confirmed, and every later response serves the profile with that flag.
        kiwa::testing::LoopbackHttpServer server;
        ASSERT_TRUE(server.listen());
        bool confirmed = false;
        server.setHandler([&](const kiwa::testing::RecordedRequest& request) {
            if (request.method == "PUT" && c.saveFails)
                return kiwa::testing::envelope(500, 500);
            if (request.method == "PUT")
                confirmed = true;
            // The served nickname has a trailing space; keeping it sends the trimmed name.
            const QJsonObject profile{{u"userNo"_s, u"20000001"_s},
                                      {u"kiwaNo"_s, u"820000001"_s},
                                      {u"nickname"_s, u"Buddy "_s},
                                      {u"avatar"_s, QJsonValue()},
                                      {u"nicknameConfirmed"_s, confirmed}};
            return kiwa::testing::envelope(200, 0, QJsonDocument(profile).toJson(QJsonDocument::Compact));
        });
        core::HttpClientConfig config;
        config.baseUrl = [url = server.baseUrl()] { return url; };
        core::HttpClient http(std::move(config));
        // The user number returned here matches the userNo the server sends.
        core::ProfileStore profile(http, [] { return u"20000001"_s; });
        core::VirtualClock clock;
        components::ToastStore toast(clock);
        components::AlertStore alerts([] { return u"OK"_s; });
        // An empty checker: no nickname check runs in this test.
        NicknameEditor editor(profile, clock, {}, toast);
        NoPicker picker;
        core::UploadApi upload(http);
        const auto router = routerOn(u"/settings/profile"_s);
        ProfileScreen screen(profile, editor, picker, upload, toast, alerts, *router);
        QSignalSpy navigated(router.get(), &Router::stackChanged);
        // Loading the profile is the first request to the profile path, so a keep makes the PUT
        // the second.
        ASSERT_TRUE(QCoro::waitFor(profile.ensureProfile()).ok());

        // With an unconfirmed default name, opening My QR asks first instead of navigating.
        screen.openMyQr();
        ASSERT_TRUE(alerts.visible());
        EXPECT_EQ(alerts.title(), en("profile.confirmNicknameTitle"));
        EXPECT_EQ(navigated.count(), 0);
        alerts.press(c.button);
        // Leaving for home right after the press puts the keep's answer after the user has moved
        // away.
        if (c.leaves)
            router->resetTo(u"/"_s);
        if (c.button == 1) {
            ASSERT_TRUE(waitUntil([&] { return server.countRequests("/api/me/profile") == 2; }));
            const QJsonObject body = QJsonDocument::fromJson(server.requests().last().body).object();
            // The PUT carries only the trimmed nickname.
            EXPECT_EQ(body, (QJsonObject{{u"nickname"_s, u"Buddy"_s}}));
        }
        if (c.leaves) {
            // Once the confirmation is stored, the user who left stays at home with no toast.
            ASSERT_TRUE(waitUntil([&] { return !profile.needsNicknameConfirmation(); }));
            EXPECT_EQ(router->stackHrefs(), QStringList{u"/"_s});
            EXPECT_FALSE(toast.visible());
            continue;
        }
        // Each remaining case waits for its own result: one navigation or none, and the toast
        // shown or not.
        ASSERT_TRUE(waitUntil(
            [&] { return navigated.count() == (c.route.isEmpty() ? 0 : 1) && toast.visible() == c.toast; }));
        if (!c.route.isEmpty()) {
            EXPECT_EQ(router->stackHrefs(), (QStringList{u"/settings/profile"_s, c.route}));
        }
        if (c.toast) {
            // A failed keep reports the setup's network-failure text.
            EXPECT_EQ(toast.message(), en("profile.setup.networkFailed"));
        }
        if (c.button == 1 && !c.saveFails) {
            // Confirmed now: the next visit goes straight to the code.
            screen.openMyQr();
            EXPECT_EQ(navigated.count(), 2);
        }
    }
}

} // namespace
