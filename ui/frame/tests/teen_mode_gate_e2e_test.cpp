// Teen mode and the AI-chat consent in the whole interface as the shell hosts it, against a real
// kiwa-service: a guardian turns teen mode on by typing on its page; the gate then covers every route
// and refuses every way past it (a link, what a second start hands over, the keyboard, the mouse's
// back button, a click where the tabs are); it survives a restart; the passcode lifts it. The AI
// consent is declined and agreed to with the mouse. Screenshots under <build>/screenshots/startup-*.
#include "ai_consent_provider.h"
#include "auth_store.h"
#include "boot_popups_context.h"
#include "composition_root.h"
#include "local_service.h"
#include "messaging/conversations/conversation_navigation.h"
#include "profile/launch_store.h"
#include "root_layout.h"
#include "router.h"
#include "session/client_session.h"
#include "session_world.h"
#include "teen_mode_flows.h"
#include "teen_mode_store.h"
#include "test_paths.h"
#include "theme_store.h"
#include "toast_store.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::testing::waitUntil;

namespace {

class TeenModeGateE2E : public ::testing::Test {
protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kiwa-test-bus");
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        ASSERT_TRUE(service.start());
        qputenv("KIWA_API_BASE_URL", service.baseUrl().toUtf8());
    }
    void TearDown() override {
        stopInterface();
        qunsetenv("KIWA_API_BASE_URL");
    }

    void startInterface() {
        view = std::make_unique<QQuickView>();
        frame::DesktopHost host;
        host.mainWindow = view.get();
        host.readEmbedded = [](const QString& key) -> std::optional<QByteArray> {
            QFile file(kiwa::testing::paths::i18nDir() + u"/"_s + key.section(u'/', -1));
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            return file.readAll();
        };
        root = std::make_unique<frame::CompositionRoot>(host, clock);
        root->exposeTo(*view->engine());
        view->engine()->addImportPath(u"qrc:/qt/qml"_s);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(480, 720);
        view->setSource(frame::interfaceRootUrl());
        ASSERT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
        view->show();
        view->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Typed keys go to the active window only; after a restart the new window must take over.
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        ASSERT_TRUE(waitUntil([&] { return root->rootLayout().phase() == frame::RootLayout::Phase::Ready; }));
    }
    void stopInterface() {
        if (view)
            view->setSource(QUrl());
        view.reset();
        root.reset();
    }
    void signIn() {
        core::AuthStore& auth = root->session().auth();
        const QString phone = u"13800138000"_s;
        ASSERT_TRUE(QCoro::waitFor(auth.sendOtp(phone)).ok());
        ASSERT_TRUE(QCoro::waitFor(auth.verifyOtp(phone, service.lastOtp(phone, u"86"_s))).ok());
        ASSERT_TRUE(waitUntil([&] { return router().currentPathname() == u"/"_s; }));
    }

    navigation::Router& router() { return root->navigation().router(); }
    frame::TeenModeStore& teen() { return root->bootPopups().teenMode(); }

    static QQuickItem* find(QQuickItem* from, const QString& name) {
        if (from->objectName() == name)
            return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* found = find(child, name))
                return found;
        return nullptr;
    }
    QQuickItem* item(const char* name) { return find(view->rootObject(), QLatin1String(name)); }
    // The text field inside one of the passcode fields (the page's and the gate's share its name).
    QQuickItem* pinField(const char* owner) {
        QQuickItem* field = item(owner);
        return field ? find(field, u"pinInputField"_s) : nullptr;
    }
    bool shown(const char* name) {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    void click(const char* name) {
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name;
        ASSERT_TRUE(target->isVisible()) << name;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    // QTest has no keyClicks for a window: one key press per character, as a person types them.
    void type(const char* keys) {
        for (const char* key = keys; *key != '\0'; ++key)
            QTest::keyClick(view.get(), *key);
    }

    void screenshots(const QString& name) {
        components::ThemeStore& theme = root->theme();
        for (const bool dark : {false, true}) {
            theme.setColorMode(dark ? u"dark"_s : u"light"_s);
            QTest::qWait(150);
            QDir().mkpath(kiwa::testing::paths::screenshotDir());
            const QImage image = view->grabWindow();
            ASSERT_FALSE(image.isNull());
            image.save(kiwa::testing::paths::screenshotDir() + u"/startup-"_s + name +
                       (dark ? u"-dark"_s : u"-light"_s) + u".png"_s);
        }
        theme.setColorMode(u"light"_s);
    }

    core::SystemClock clock;
    kiwa::testing::LocalService service;
    std::unique_ptr<QQuickView> view;
    std::unique_ptr<frame::CompositionRoot> root;
};

TEST_F(TeenModeGateE2E, TurnedOnByTypingItCoversEveryPathSurvivesARestartAndThePasscodeLiftsIt) {
    startInterface();
    signIn();
    router().navigate(u"/settings/teen-mode"_s);
    // Clicked once the page has slid into place, where a person sees the button.
    ASSERT_TRUE(waitUntil([&] { return shown("teenModeEnable") && !router().transitionInProgress(); }));
    click("teenModeEnable");
    ASSERT_TRUE(waitUntil([&] { return shown("teenModeSetupPin"); }))
        << "step " << root->bootPopups().setup().step().toStdString();
    ASSERT_TRUE(waitUntil([&] { return item("teenModeSetupPin")->hasActiveFocus(); }));

    type("12a4");
    frame::TeenModeSetupFlow& setup = root->bootPopups().setup();
    EXPECT_EQ(setup.pin(), u"124"_s) << "the letter is dropped";
    EXPECT_EQ(pinField("teenModeSetupPin")->property("text").toString(), u"124"_s);
    type("5");
    ASSERT_EQ(setup.step(), u"confirmPin"_s);
    type("1245");
    ASSERT_TRUE(waitUntil([&] { return shown("teenModeGate"); }));
    EXPECT_EQ(teen().status(), u"on"_s);
    screenshots(u"teen-gate"_s);

    const QStringList before = router().stackHrefs();
    auto stackStays = [&](const char* path) {
        QTest::qWait(50);
        EXPECT_EQ(router().stackHrefs(), before) << path;
    };
    // A "kiwa://" link, as the start's arguments or a second start hand it over.
    root->openLinks({u"kiwa://add-friends"_s, u"kiwa://nbti?spaceNo=1"_s});
    stackStays("links");
    // A chat opened the way a tray-panel row or a notification opens it.
    messaging::openConversation(router(),
                                {{u"conversationId"_s, u"c-1"_s}, {u"conversationType"_s, u"GROUP"_s}}, {});
    stackStays("tray and notifications");
    // The keyboard: back, quick navigation and shortcuts meant for the screens below.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    QTest::keyClick(view.get(), Qt::Key_Left, Qt::AltModifier);
    QTest::keyClick(view.get(), Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_W, Qt::ControlModifier);
    stackStays("keyboard");
    EXPECT_TRUE(shown("teenModeGate"));
    // The keyboard reaches the gate's own controls: Tab to "Turn off teen mode", Return presses it.
    QTest::keyClick(view.get(), Qt::Key_Tab);
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shown("teenModeGatePin"); }));
    QTest::keyClick(view.get(), Qt::Key_Escape);
    QTest::keyClick(view.get(), Qt::Key_Left, Qt::AltModifier);
    stackStays("keyboard in the passcode field");
    // The mouse's back button, and a click where the tab bar lies.
    QTest::mouseClick(view.get(), Qt::BackButton, Qt::NoModifier, QPoint(240, 360));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(420, 700));
    stackStays("mouse");
    EXPECT_FALSE(router().back());

    // Restarted: still covered before anything is touched.
    stopInterface();
    startInterface();
    EXPECT_TRUE(teen().gated());
    ASSERT_TRUE(waitUntil([&] { return shown("teenModeGate"); }));

    click("teenModeDisable");
    ASSERT_TRUE(waitUntil([&] { return item("teenModeGatePin")->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return pinField("teenModeGatePin")->hasActiveFocus(); }));
    type("0000");
    ASSERT_TRUE(waitUntil([&] { return shown("teenModeGateError"); }));
    EXPECT_EQ(pinField("teenModeGatePin")->property("text").toString(), QString());
    type("1");
    EXPECT_FALSE(shown("teenModeGateError")) << "typing again hides the error";
    type("245");
    ASSERT_TRUE(waitUntil([&] { return !shown("teenModeGate"); }));
    EXPECT_EQ(teen().status(), u"off"_s);
    // The session lived in memory only (no credential store here): sign in again, then links open.
    signIn();
    root->openLinks({u"kiwa://add-friends"_s});
    EXPECT_EQ(router().currentPathname(), u"/add-friends"_s) << "links open again";
}

TEST_F(TeenModeGateE2E, TheAiConsentIsDeclinedAndLaterAgreedToWithTheMouse) {
    startInterface();
    signIn();
    frame::AiConsentProvider& consent = root->bootPopups().aiConsent();
    // The launch settings of this service do not ask for the consent; a market that does is stood in
    // for, once this user's settings have arrived (their arrival sets the switch from them).
    core::LaunchStore& launch = root->session().launch();
    ASSERT_TRUE(waitUntil([&] {
        return launch.fresh() && launch.userId() == std::optional<QString>(root->session().auth().userNo());
    }));
    consent.setEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return shown("aiConsentModal"); }));
    screenshots(u"ai-consent"_s);

    click("aiConsentDecline");
    ASSERT_TRUE(waitUntil([&] { return !shown("aiConsentModal"); }));
    EXPECT_FALSE(root->toast().message().isEmpty()) << "the decline is explained";
    EXPECT_EQ(consent.state(), u"required"_s);

    router().navigate(u"/chat/dm/dm-1"_s);
    ASSERT_TRUE(waitUntil([&] { return shown("aiConsentModal"); })) << "back with the next agent chat";
    click("aiConsentAccept");
    ASSERT_TRUE(waitUntil([&] { return !shown("aiConsentModal"); }));
    EXPECT_EQ(consent.state(), u"granted"_s);
}

} // namespace
