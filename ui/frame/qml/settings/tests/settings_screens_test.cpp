// Drives the profile, onboarding and settings screens offscreen against kiwa-service and saves
// screenshots of each in light and dark under <build>/screenshots/settings-*.png.

#include "alert_store.h"
#include "i18n.h"
#include "im/upload_api.h"
#include "local_service.h"
#include "octopus_composer.h"
#include "profile/avatar_photo.h"
#include "profile/desktop_presence_store.h"
#include "profile/launch_store.h"
#include "profile/profile_store.h"
#include "profile_setup_flow.h"
#include "qml_instances.h"
#include "router.h"
#include "screen_fonts.h"
#include "session_world.h"
#include "settings_context.h"
#include "settings_toggles.h"
#include "test_paths.h"
#include "theme_store.h"
#include "toast_store.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::testing::waitUntil;

namespace {

// Completes at once with an empty pick; the context needs a picker, and no test chooses a photo.
class NoPhotoPicker final : public core::AvatarPhotoPicker {
public:
    QCoro::Task<core::AvatarPick> pick(QString) override { co_return core::AvatarPick{}; }
};

// Each test gets a running service, an installed English translator, a theme and a bootstrapped
// anonymous session. Sign-in and the settings stores are built per test in signInAndBuild.
class SettingsScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        kiwa::testing::registerScreenFonts();
        // If the service fails to start, its last output is printed with the failure.
        ASSERT_TRUE(service.start()) << service.lastOutput().toStdString();
        QString error;
        auto tables = components::loadTextTablesFromDirectory(kiwa::testing::paths::i18nDir(), &error);
        ASSERT_TRUE(tables.has_value()) << error.toStdString();
        translator = std::make_shared<components::Translator>(u"en-US"_s, *tables);
        components::installTranslator(translator);
        i18n = std::make_unique<components::I18n>(translator);
        theme = std::make_unique<components::ThemeStore>(nullptr, [] { return false; });
        stack = std::make_unique<kiwa::testing::SessionWorld>(service.baseUrl());
        ASSERT_TRUE(QCoro::waitFor(stack->store->bootstrap()).ok());
    }

    // Signs in and builds the screens' context as the composition root will.
    void signInAndBuild(const QString& phone) {
        // Signs in straight through the auth store, without the login screen, using the code the
        // service issued for country code 86.
        ASSERT_TRUE(QCoro::waitFor(stack->store->sendOtp(phone)).ok());
        ASSERT_TRUE(QCoro::waitFor(stack->store->verifyOtp(phone, service.lastOtp(phone, u"86"_s))).ok());
        // The stores are built after sign-in, over the session's HTTP client and auth store.
        profile = std::make_unique<core::ProfileStore>(*stack->http, *stack->store);
        presence = std::make_unique<core::DesktopPresenceStore>(*stack->http);
        launch = std::make_unique<core::LaunchStore>(*stack->http, nullptr, u"0.3.23"_s);
        upload = std::make_unique<core::UploadApi>(*stack->http);
        // The context holds these stores by reference. They are members declared before
        // `settings`, so they outlive it.
        settings = std::make_unique<frame::settings::SettingsContext>(
            *stack->http, *stack->store, *profile, *presence, *launch, *upload, &stack->analytics, clock,
            toast, alerts, router, std::make_unique<NoPhotoPicker>());
        // Our pictures, read from the drawn art as the application's embedded table holds them.
        components::OctopusComposer::shared().setLayerReader(
            [](const QString& key) -> std::optional<QByteArray> {
                // mid(4) strips "/art" and keeps the leading slash, so "/art/a.png" reads artDir +
                // "/a.png". Other keys, or files that cannot be read, give nullopt.
                QFile file(kiwa::testing::paths::artDir() + key.mid(4));
                if (!key.startsWith(u"/art/"_s) || !file.open(QIODevice::ReadOnly))
                    return std::nullopt;
                return file.readAll();
            });
        // Providing before load() lets the singletons' create() calls find their objects.
        view.engine()->addImportPath(u"qrc:/qt/qml"_s);
        components::provide(*view.engine(), theme.get());
        components::provide(*view.engine(), i18n.get());
        settings->exposeTo(*view.engine());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(480, 760);
    }

    void load(const QString& screen) {
        view.setSource(QUrl(u"qrc:/qt/qml/Kiwa/Settings/"_s + screen + u".qml"_s));
        ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // Lists the hrefs from the bottom of the stack to the top.
    QStringList routerHrefs() const {
        QStringList hrefs;
        for (const auto& entry : router.stack())
            hrefs << entry.href;
        return hrefs;
    }

    QQuickItem* item(const char* name) {
        return view.rootObject()->findChild<QQuickItem*>(QLatin1String(name));
    }

    // A failing ASSERT here ends only this helper, not the test.
    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        const QPointF center = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, center.toPoint());
    }

    // Sends one key per character by its Latin-1 code, so only ASCII text types correctly.
    void typeText(const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(&view, char(c.toLatin1()));
    }

    // Writes two files per name, such as settings-profile-dark.png. The 150 ms wait lets the scene
    // repaint, and light mode is restored afterwards.
    void screenshots(const QString& name) {
        for (const bool dark : {false, true}) {
            theme->setColorMode(dark ? u"dark"_s : u"light"_s);
            QTest::qWait(150);
            QDir().mkpath(kiwa::testing::paths::screenshotDir());
            const QImage image = view.grabWindow();
            ASSERT_FALSE(image.isNull());
            image.save(kiwa::testing::paths::screenshotDir() + u"/settings-"_s + name +
                       (dark ? u"-dark"_s : u"-light"_s) + u".png"_s);
        }
        theme->setColorMode(u"light"_s);
    }

    // Fetches the record the server stored, through the signed-in client. A failed request yields
    // an empty object, so the comparison fails instead of throwing.
    QJsonObject serverRecord(const QString& path) {
        const auto data = QCoro::waitFor(stack->http->get(path));
        return data.ok() ? data.value().toObject() : QJsonObject();
    }

    core::VirtualClock clock;
    kiwa::testing::LocalService service;
    std::shared_ptr<components::Translator> translator;
    std::unique_ptr<components::I18n> i18n;
    std::unique_ptr<components::ThemeStore> theme;
    std::unique_ptr<kiwa::testing::SessionWorld> stack;
    std::unique_ptr<core::ProfileStore> profile;
    std::unique_ptr<core::DesktopPresenceStore> presence;
    std::unique_ptr<core::LaunchStore> launch;
    std::unique_ptr<core::UploadApi> upload;
    // The toast runs on the virtual clock, so its timing follows advance() only.
    components::ToastStore toast{clock};
    components::AlertStore alerts{[] { return u"OK"_s; }};
    // A real router owned by the fixture; tests read its stack to see where a click led.
    frame::navigation::Router router;
    std::unique_ptr<frame::settings::SettingsContext> settings;
    // Declared last, so it is destroyed before the stores its QML reads.
    QQuickView view;
};

TEST_F(SettingsScreensTest, ProfileSetupSubmitAsksForHomeAndTheAddFriendsLanding) {
    signInAndBuild(u"13900000011"_s);
    // The stack starts at the onboarding route, so submitting can replace it with the home.
    router.resetTo(u"/onboarding/profile"_s);
    load(u"ProfileSetupScreen"_s);
    // The spy is created after load so it counts only the changes the submit causes.
    QSignalSpy navigated(&router, &frame::navigation::Router::stackChanged);
    ASSERT_TRUE(waitUntil([&] { return item("formPage") && item("formPage")->isVisible(); }));
    EXPECT_EQ(item("hostLine")->property("text").toString(), translator->t(u"profile.setup.hostAsk"_s));
    screenshots(u"profile-setup"_s);

    // Done with a blank name: the line under the field asks for one.
    click(item("submitButton"));
    ASSERT_TRUE(waitUntil([&] { return item("errorLine")->isVisible(); }));
    EXPECT_EQ(item("errorLine")->property("text").toString(),
              translator->t(u"profile.setup.nicknameRequired"_s));
    screenshots(u"profile-setup-required"_s);

    click(item("nicknameInput"));
    // Typing updates the flow's nickname at once, hides the error and switches the host line to
    // praise.
    typeText(u"Nova"_s);
    EXPECT_EQ(settings->profileSetup().nickname(), u"Nova"_s);
    EXPECT_FALSE(item("errorLine")->isVisible());
    EXPECT_EQ(item("hostLine")->property("text").toString(), translator->t(u"profile.setup.hostPraise"_s));
    screenshots(u"profile-setup-filled"_s);
    click(item("submitButton"));
    // The two stack changes are the home replacing setup and the landing being pushed over it.
    ASSERT_TRUE(waitUntil([&] { return navigated.count() == 2; }));
    // The home took the setup's place, and the landing opened over it.
    EXPECT_EQ(routerHrefs(), (QStringList{u"/"_s, u"/add-friends?arrival=1&entry=landing"_s}));
    EXPECT_EQ(router.currentPattern(), u"/add-friends"_s);
    // Query items become string parameters, so arrival is "1" and not a number.
    EXPECT_EQ(router.top()->params, (QVariantMap{{u"arrival"_s, u"1"_s}, {u"entry"_s, u"landing"_s}}));
    EXPECT_EQ(serverRecord(u"/api/me/profile"_s).value(u"nickname"_s), u"Nova"_s);
}

TEST_F(SettingsScreensTest, ReturningUserWelcomePageAndRejectedName) {
    signInAndBuild(u"13900000012"_s);
    // With a group count of 2, the screen opens on the welcome page before the form, as the test
    // checks.
    settings->profileSetup().setGroupCount(2);
    load(u"ProfileSetupScreen"_s);
    ASSERT_TRUE(waitUntil([&] { return item("welcomePage") && item("welcomePage")->isVisible(); }));
    screenshots(u"welcome-back"_s);
    click(item("welcomeContinue"));
    ASSERT_TRUE(item("formPage")->isVisible());

    click(item("nicknameInput"));
    // The service refuses this nickname, so the error line and the upset expression appear.
    typeText(u"kiwa-blocked-word"_s);
    click(item("submitButton"));
    ASSERT_TRUE(waitUntil([&] { return item("errorLine")->isVisible(); }));
    EXPECT_EQ(item("errorLine")->property("text").toString(),
              translator->t(u"profile.setup.nicknameRejected"_s));
    EXPECT_EQ(item("hostOctopus")->property("expression").toString(), u"upset"_s);
    screenshots(u"profile-setup-rejected"_s);
    // After 1200 ms on the virtual clock, the expression is back to happy.
    clock.advance(1200);
    EXPECT_EQ(item("hostOctopus")->property("expression").toString(), u"happy"_s);
}

TEST_F(SettingsScreensTest, NotificationToggleRoundTrip) {
    signInAndBuild(u"13800138000"_s);
    load(u"NotificationSettingsScreen"_s);
    auto& toggles = settings->notificationSettings();
    ASSERT_TRUE(waitUntil([&] { return toggles.loaded(); }));
    // The 50 ms lets the rows bind to the loaded values before they are checked.
    QTest::qWait(50);
    EXPECT_TRUE(item("imMessageRow")->isVisible());
    EXPECT_TRUE(item("imMessageRow")->property("checked").toBool());
    screenshots(u"notifications"_s);

    // The row flips at once, before the save completes, and stays off once the save is done.
    click(item("imMessageRow"));
    EXPECT_FALSE(item("imMessageRow")->property("checked").toBool()); // at once
    ASSERT_TRUE(waitUntil([&] { return !toggles.saving(); }));
    EXPECT_FALSE(item("imMessageRow")->property("checked").toBool());
    EXPECT_EQ(serverRecord(u"/api/me/notification-settings"_s).value(u"imMessageEnabled"_s),
              QJsonValue(false));
    screenshots(u"notifications-off"_s);

    // A failing save comes back on screen as it was.
    service.fail(u"/api/me/notification-settings"_s, {{u"httpStatus"_s, 500}});
    click(item("friendRow"));
    EXPECT_FALSE(item("friendRow")->property("checked").toBool());
    ASSERT_TRUE(waitUntil([&] { return !toggles.saving(); }));
    // After the failed save, the row returns to checked and the toast shows the save-failed text.
    EXPECT_TRUE(item("friendRow")->property("checked").toBool());
    EXPECT_EQ(toast.message(), translator->t(u"notify.saveFailed"_s));
}

TEST_F(SettingsScreensTest, NotificationLoadFailureShowsRetry) {
    signInAndBuild(u"13800138000"_s);
    // The failure is injected before load, so the first fetch fails. The retry later succeeds,
    // which the test relies on.
    service.fail(u"/api/me/notification-settings"_s, {{u"httpStatus"_s, 503}});
    load(u"NotificationSettingsScreen"_s);
    ASSERT_TRUE(waitUntil([&] { return item("loadFailedPanel")->isVisible(); }));
    screenshots(u"notifications-load-failed"_s);
    click(item("retryButton"));
    ASSERT_TRUE(waitUntil([&] { return item("imMessageRow")->isVisible(); }));
    EXPECT_FALSE(item("loadFailedPanel")->isVisible());
}

TEST_F(SettingsScreensTest, ProfileAccountAndDesktopScreens) {
    signInAndBuild(u"13800138000"_s);
    load(u"ProfileScreen"_s);
    ASSERT_TRUE(waitUntil([&] { return profile->hasProfile(); }));
    QTest::qWait(50);
    EXPECT_EQ(item("nicknameInput")->property("text").toString(), u"Mika"_s);
    EXPECT_EQ(item("kiwaNoRow")->property("value").toString(),
              profile->profile()->kiwaNo.value_or(QString()));
    // Mika's picture is the first half of pair 1: drawn as that picture, not as an octopus.
    QQuickItem* picture = item("profileAvatarPicture");
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_EQ(picture->property("kind").toString(), u"picture"_s);
    screenshots(u"profile"_s);
    // Over the weighted limit the line under the field says so and Save stays off.
    click(item("nicknameInput"));
    // Thirty ASCII characters pass the weighted limit; the message names both limits through the
    // chars and hanzi parameters.
    typeText(QString(30, u'x'));
    EXPECT_FALSE(item("saveNicknameButton")->isEnabled());
    EXPECT_EQ(item("nicknameMessage")->property("text").toString(),
              translator->t(u"group.nameTooLongWeighted"_s, {{u"chars"_s, 32}, {u"hanzi"_s, 16}}));
    screenshots(u"profile-name-too-long"_s);
    // Its rows open the other settings screens through the router (a taller window shows them all).
    view.resize(480, 900);
    QTest::qWait(50);
    // Resetting the stack to the profile route means each row click leaves exactly two entries.
    router.resetTo(u"/settings/profile"_s);
    click(item("dressUpRow"));
    ASSERT_EQ(routerHrefs().size(), 2);
    // Only the path and the target query item are checked on the costume href.
    const QUrl costume(routerHrefs().last());
    EXPECT_EQ(costume.path(), u"/costume"_s);
    EXPECT_EQ(QUrlQuery(costume).queryItemValue(u"target"_s), u"profile"_s);
    // back() pops the pushed route, leaving the single profile entry for the next row.
    router.back();
    for (const auto& [row, route] : {std::pair{"accountSecurityRow", u"/settings/account-security"_s},
                                     std::pair{"notificationsRow", u"/settings/notifications"_s},
                                     std::pair{"desktopRow", u"/settings/desktop-login"_s}}) {
        click(item(row));
        EXPECT_EQ(routerHrefs(), (QStringList{u"/settings/profile"_s, route})) << row;
        router.back();
    }

    load(u"AccountSecurityScreen"_s);
    QTest::qWait(50);
    click(item("kiwaNoRow"));
    EXPECT_EQ(toast.message(), translator->t(u"profile.kiwaNoCopied"_s));
    screenshots(u"account-security"_s);
    click(item("deleteAccountRow"));
    EXPECT_TRUE(alerts.visible());
    EXPECT_EQ(alerts.title(), translator->t(u"me.deleteAccountConfirm"_s));
    // Presses the first button to close the alert before the next screen loads.
    alerts.press(0);

    load(u"DesktopStatusScreen"_s);
    // The status line is read only after the desktop settings have loaded.
    ASSERT_TRUE(waitUntil([&] { return settings->desktopSettings().loaded(); }));
    QTest::qWait(50);
    // No client of this user holds a realtime connection here.
    EXPECT_EQ(item("statusLine")->property("text").toString(),
              translator->t(u"desktopLogin.statusOffline"_s));
    screenshots(u"desktop"_s);
    click(item("muteRow"));
    // After the save finishes, the presence store holds mute on and the row shows it checked.
    ASSERT_TRUE(waitUntil([&] { return !settings->desktopSettings().saving(); }));
    EXPECT_EQ(presence->muteEnabled(), std::optional<bool>(true));
    EXPECT_TRUE(item("muteRow")->property("checked").toBool());
}

} // namespace
