// The whole interface as the shell hosts it, against a real kiwa-service: boot to the sign-in
// screen, sign in, the root's hooks and the realtime connection come up, the settings screens open;
// a new user finishes the profile setup on the home tabs and back never empties the window; signing
// out from the Me tab asks first, then ends the session on the sign-in screen.
#include "alert_store.h"
#include "analytics.h"
#include "auth_store.h"
#include "base_query.h"
#include "captured_warnings.h"
#include "composition_root.h"
#include "environment.h"
#include "http_client.h"
#include "i18n.h"
#include "interface_plugins.h"
#include "kv_store.h"
#include "language_store.h"
#include "local_service.h"
#include "messaging/conversations/conversation_list_model.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/conversations/group_count_store.h"
#include "messaging/messaging_module.h"
#include "navigation_context.h"
#include "profile/launch_store.h"
#include "profile/profile_store.h"
#include "realtime/realtime_manager.h"
#include "root_layout.h"
#include "router.h"
#include "secret_store.h"
#include "session/client_session.h"
#include "session_store.h"
#include "session_world.h"
#include "test_paths.h"
#include "theme_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTest>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::testing::waitUntil;

namespace {

frame::DesktopHost testHost(QQuickView& view) {
    frame::DesktopHost host;
    host.mainWindow = &view;
    host.readEmbedded = [](const QString& key) -> std::optional<QByteArray> {
        QFile file(kiwa::testing::paths::i18nDir() + u"/"_s + key.section(u'/', -1));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    };
    return host;
}

// The interface as the shell hosts it; the screens go before the stores they bind to.
struct App {
    QQuickView view;
    std::unique_ptr<frame::CompositionRoot> root;
    ~App() { view.setSource(QUrl()); }
};

class AppRootE2E : public ::testing::Test {
protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        // Keep the user's credential store out of it: the session lives in memory for this run.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kiwa-test-bus");
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }
    void TearDown() override {
        TearDownInterface();
        qunsetenv("KIWA_API_BASE_URL");
    }

    bool startService(const QStringList& extraArgs = {}) {
        if (!service.start(extraArgs))
            return false;
        qputenv("KIWA_API_BASE_URL", service.baseUrl().toUtf8());
        return true;
    }

    // The real composition root and interface root in an offscreen window; null when QML failed.
    std::unique_ptr<App> launch() {
        auto app = std::make_unique<App>();
        app->root = std::make_unique<frame::CompositionRoot>(testHost(app->view), clock);
        app->root->exposeTo(*app->view.engine());
        app->view.engine()->addImportPath(u"qrc:/qt/qml"_s);
        app->view.setResizeMode(QQuickView::SizeRootObjectToView);
        app->view.resize(480, 720);
        app->view.setSource(frame::interfaceRootUrl());
        if (app->view.status() != QQuickView::Ready) {
            ADD_FAILURE() << app->view.errors().value(0).toString().toStdString();
            return nullptr;
        }
        app->view.show();
        if (!QTest::qWaitForWindowExposed(&app->view))
            return nullptr;
        return app;
    }

    bool signIn(core::AuthStore& auth) {
        if (!QCoro::waitFor(auth.sendOtp(u"13800138000"_s)).ok())
            return false;
        const QString code = service.lastOtp(u"13800138000"_s, u"86"_s);
        return QCoro::waitFor(auth.verifyOtp(u"13800138000"_s, code)).ok() && auth.status() == u"authed"_s;
    }

    // Searched through the visual tree: repeater delegates are not QObject children of their page.
    static QQuickItem* find(QQuickItem* from, const QString& name) {
        if (from->objectName() == name)
            return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* found = find(child, name))
                return found;
        return nullptr;
    }
    QQuickItem* item(QQuickView& view, const char* name) {
        return find(view.rootObject(), QLatin1String(name));
    }
    bool shown(QQuickView& view, const char* name) {
        QQuickItem* found = item(view, name);
        return found && found->isVisible();
    }
    void click(QQuickView& view, QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // The interface as the shell shows it, in a 480 × 720 window.
    void startInterface() {
        view = std::make_unique<QQuickView>();
        root = std::make_unique<frame::CompositionRoot>(testHost(*view), clock);
        root->exposeTo(*view->engine());
        view->engine()->addImportPath(u"qrc:/qt/qml"_s);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(480, 720);
        view->setSource(frame::interfaceRootUrl());
        ASSERT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_TRUE(waitUntil([&] { return root->rootLayout().phase() == frame::RootLayout::Phase::Ready; }));
    }
    void signIn(const QString& phone) {
        core::AuthStore& auth = root->session().auth();
        ASSERT_TRUE(QCoro::waitFor(auth.sendOtp(phone)).ok());
        ASSERT_TRUE(QCoro::waitFor(auth.verifyOtp(phone, service.lastOtp(phone, u"86"_s))).ok());
    }
    QStringList routerHrefs() {
        QStringList hrefs;
        for (const auto& entry : root->navigation().router().stack())
            hrefs << entry.href;
        return hrefs;
    }
    QQuickItem* stackTop() {
        QQuickItem* routerView = item(*view, "routerView");
        if (!routerView)
            return nullptr;
        QObject* stack = routerView->property("stack").value<QObject*>();
        return stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
    }
    // The window shows the router's screen: the stack holds as many screens as the router, the top
    // one is the router's route, nothing is moving, and it is on view.
    bool showsRouterTop() {
        QQuickItem* routerView = item(*view, "routerView");
        QQuickItem* top = stackTop();
        const auto& router = root->navigation().router();
        if (!routerView || !top || router.transitionInProgress() || !top->isVisible())
            return false;
        QObject* stack = routerView->property("stack").value<QObject*>();
        if (stack->property("depth").toInt() != router.depth())
            return false;
        return top->objectName() == u"homeTabs"_s
                   ? router.top()->isTab()
                   : top->property("pattern").toString() == router.currentPattern();
    }
    // The session as the credential store holds it (empty when there is none).
    QString storedSession() {
        const auto read =
            QCoro::waitFor(root->session().secrets().readSecret(QString(core::AUTH_SESSION_STORAGE_KEY)));
        return read.ok() && read.value() ? *read.value() : QString();
    }
    int serviceConnections() {
        return service.envelope("GET", u"/__test/stats"_s)
            .toObject()
            .value(u"data"_s)
            .toObject()
            .value(u"connections"_s)
            .toInt(-1);
    }
    void screenshot(const QString& name) {
        QDir().mkpath(kiwa::testing::paths::screenshotDir());
        for (const bool dark : {false, true}) {
            root->theme().setColorMode(dark ? u"dark"_s : u"light"_s);
            QTest::qWait(100);
            view->grabWindow().save(kiwa::testing::paths::screenshotDir() + u"/app-"_s + name +
                                    (dark ? u"-dark"_s : u"-light"_s) + u".png"_s);
        }
        root->theme().setColorMode(u"light"_s);
    }
    void pressBackKey() { QTest::keyClick(view.get(), Qt::Key_Left, Qt::AltModifier); }
    // Turns the mouse wheel over the middle of the window until `target` sits inside it, clear of the
    // 56 px tab bar, as a person scrolls a page to a row below the fold.
    bool scrollToView(QQuickItem* target) {
        if (!target)
            return false;
        const QPoint middle(view->width() / 2, view->height() / 2);
        for (int turn = 0; turn < 40; ++turn) {
            const qreal y = target->mapToScene(QPointF(0, target->height() / 2)).y();
            if (y > 0 && y < view->height() - 64)
                return true;
            QWheelEvent wheel(middle, view->mapToGlobal(middle), QPoint(), QPoint(0, y < 0 ? 120 : -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(view.get(), &wheel);
            QTest::qWait(60);
        }
        return false;
    }
    void typeText(const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(view.get(), c.toLatin1());
    }
    void TearDownInterface() {
        if (view)
            view->setSource(QUrl()); // the screens go before the stores they bind to
        root.reset();
        view.reset();
    }

    core::SystemClock clock;
    kiwa::testing::LocalService service;
    std::unique_ptr<QQuickView> view;
    std::unique_ptr<frame::CompositionRoot> root;
};

} // namespace

TEST_F(AppRootE2E, BootsSignsInConnectsAndOpensTheProfile) {
    ASSERT_TRUE(startService()) << service.lastOutput().toStdString();
    QQuickView view;
    frame::CompositionRoot root(testHost(view), clock);
    root.exposeTo(*view.engine());
    view.engine()->addImportPath(u"qrc:/qt/qml"_s);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(480, 720);
    view.setSource(frame::interfaceRootUrl());
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // Nothing stored: the boot ends on the sign-in screen.
    ASSERT_TRUE(waitUntil([&] { return root.rootLayout().phase() == frame::RootLayout::Phase::Ready; }));
    EXPECT_EQ(root.session().auth().status(), u"anon"_s);
    EXPECT_TRUE(waitUntil([&] { return shown(view, "phoneInput"); }));
    const QStringList expectedHooks{u"useProtectedRoute"_s,        u"useLaunchSync"_s,
                                    u"useMemeCatalogSync"_s,       u"usePush"_s,
                                    u"useRechargeRescan"_s,        u"useDesktopMessageNotifications"_s,
                                    u"useDesktopUpdateCheck"_s,    u"useDesktopContextMenuGuard"_s,
                                    u"useRealtimeLifecycle"_s,     u"useAppLogUserId"_s,
                                    u"useAnalyticsCommonContext"_s};
    EXPECT_EQ(root.rootLayout().installedHooks().join(u", "_s).toStdString(),
              expectedHooks.join(u", "_s).toStdString());

    core::AuthStore& auth = root.session().auth();
    ASSERT_TRUE(QCoro::waitFor(auth.sendOtp(u"13800138000"_s)).ok());
    ASSERT_TRUE(
        QCoro::waitFor(auth.verifyOtp(u"13800138000"_s, service.lastOtp(u"13800138000"_s, u"86"_s))).ok());
    ASSERT_EQ(auth.status(), u"authed"_s);

    // The hooks follow the session: the realtime connection comes up, the launch settings sync for
    // this user, and the route guard replaces the sign-in screen with the Messages tab.
    EXPECT_TRUE(waitUntil([&] { return root.session().realtime().getStatus() == u"ready"_s; }, 10000));
    EXPECT_TRUE(
        waitUntil([&] { return root.session().launch().userId() == std::optional<QString>(auth.userNo()); }));
    EXPECT_TRUE(waitUntil([&] { return root.navigation().router().currentPathname() == u"/"_s; }));
    EXPECT_TRUE(waitUntil([&] { return shown(view, "messagesTab"); }));
    // The tab loads the list: one card per island, with the service's unread counts.
    EXPECT_TRUE(waitUntil([&] {
        return root.messaging().conversations().status() == messaging::ConversationsStore::Status::Ready;
    }));
    EXPECT_EQ(root.messaging().listModel().count(), auth.spaceCount());
    // The boot overlay covers the stack until the island count is known.
    EXPECT_TRUE(waitUntil([&] { return root.messaging().groups().groupCount().has_value(); }));
    EXPECT_EQ(root.messaging().groups().groupCount(), std::optional<int>(auth.spaceCount()));
    EXPECT_EQ(root.rootLayout().bootOverlay(), frame::RootLayout::BootOverlay::None);

    root.navigation().router().navigate(u"/settings/profile"_s);
    ASSERT_TRUE(waitUntil([&] { return shown(view, "profileScreen"); }));
    EXPECT_TRUE(waitUntil([&] { return root.session().profile().fetched(); }));

    QDir().mkpath(kiwa::testing::paths::screenshotDir());
    QTest::qWait(800); // the push transition
    view.grabWindow().save(kiwa::testing::paths::screenshotDir() + u"/app-profile-light.png"_s);
    root.navigation().router().back();
    EXPECT_TRUE(waitUntil([&] { return shown(view, "messagesTab"); }));
    QTest::qWait(800); // the pop transition
    view.grabWindow().save(kiwa::testing::paths::screenshotDir() + u"/app-messages-light.png"_s);

    // Signing out closes the connection and returns to the sign-in screen.
    QCoro::waitFor(auth.signOut());
    EXPECT_TRUE(waitUntil([&] { return root.session().realtime().getStatus() != u"ready"_s; }));
    EXPECT_TRUE(waitUntil([&] { return root.navigation().router().currentPathname() == u"/login"_s; }));
    EXPECT_TRUE(waitUntil([&] { return shown(view, "phoneInput"); }));
    view.setSource(QUrl()); // the screens go before the stores they bind to
}

TEST_F(AppRootE2E, TheRealtimeReconnectOffersTheTokenARefreshBroughtAndPushesKeepArriving) {
    ASSERT_TRUE(startService({u"--access-ttl-s"_s, u"60"_s})) << service.lastOutput().toStdString();
    std::unique_ptr<App> app = launch();
    ASSERT_TRUE(app);
    core::ClientSession& session = app->root->session();
    core::AuthStore& auth = session.auth();
    ASSERT_TRUE(
        waitUntil([&] { return app->root->rootLayout().phase() == frame::RootLayout::Phase::Ready; }));
    ASSERT_TRUE(signIn(auth));
    core::RealtimeManager& realtime = session.realtime();
    ASSERT_TRUE(waitUntil([&] { return realtime.getStatus() == u"ready"_s; }, 10000));
    ASSERT_FALSE(auth.session()->spaces.isEmpty());
    const QString groupId =
        auth.session()->spaces.first().group.value_or(core::SpaceConversationSummary{}).conversationId;
    ASSERT_FALSE(groupId.isEmpty());

    QStringList statuses;
    QByteArrayList pushes;
    const auto stopStatuses =
        realtime.subscribeStatus([&](const QString& status) { statuses.append(status); });
    const auto stopPushes = realtime.subscribe([&](const core::ImOutboxEvent& event) {
        pushes.append(QJsonDocument(event.payload.value_or(QJsonObject())).toJson(QJsonDocument::Compact));
    });

    // The first access token runs out: the next request is refused once, refreshes and goes again.
    const QString expired = auth.session()->accessToken;
    service.advanceClock(61000);
    const auto profile = QCoro::waitFor(session.http().get(u"/api/me/profile"_s));
    ASSERT_TRUE(profile.ok()) << profile.error().toString().toStdString();
    EXPECT_NE(auth.session()->accessToken, expired);

    // The socket drops; the reconnect must offer the refreshed token, not the one that ran out.
    service.envelope("POST", u"/__test/drop-ws"_s, QJsonObject{{u"userNo"_s, auth.userNo()}});
    const auto reconnected = [&] {
        const auto dropped = std::find_if(statuses.cbegin(), statuses.cend(),
                                          [](const QString& status) { return status != u"ready"_s; });
        return std::find(dropped, statuses.cend(), u"ready"_s) != statuses.cend();
    };
    EXPECT_TRUE(waitUntil(reconnected, 20000)) << statuses.join(u", "_s).toStdString();

    const QString tag = u"after the refresh "_s + QString::number(QDateTime::currentMSecsSinceEpoch());
    service.envelope("POST", u"/__test/post-message"_s,
                     QJsonObject{{u"conversationId"_s, groupId}, {u"as"_s, u"agent"_s}, {u"text"_s, tag}});
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::any_of(pushes.cbegin(), pushes.cend(),
                               [&](const QByteArray& push) { return push.contains(tag.toUtf8()); });
        },
        10000));
    stopPushes();
    stopStatuses();
}

TEST_F(AppRootE2E, RequestsCarryTheCommonQueryOnTheSettledEnvironmentAndFailuresAreReported) {
    ASSERT_TRUE(startService()) << service.lastOutput().toStdString();
    {
        // A developer chose "dev" on an earlier run.
        core::KvStore earlier;
        ASSERT_TRUE(earlier.setItem(QString(core::DEBUG_NETWORK_ENV_STORAGE_KEY), u"dev"_s).ok());
    }
    std::unique_ptr<App> app = launch();
    ASSERT_TRUE(app);
    core::ClientSession& session = app->root->session();
    ASSERT_TRUE(
        waitUntil([&] { return app->root->rootLayout().phase() == frame::RootLayout::Phase::Ready; }));
    EXPECT_TRUE(session.environment().isSettled());
    EXPECT_EQ(session.environment().getCurrentEnvironment(), u"dev"_s);

    core::RecordingAnalyticsSink sink;
    session.analytics().setSink(&sink);
    service.envelope("POST", u"/__test/clear-requests"_s);
    ASSERT_TRUE(signIn(session.auth()));

    // Every request of the product's HTTP client carries the common parameters.
    const core::AppConfig config = core::desktopAppConfig();
    QJsonObject expected{
        {u"channel"_s, config.channel.trimmed().isEmpty() ? u"dev"_s : config.channel.trimmed()},
        {u"version"_s, config.version.trimmed().isEmpty() ? u"0.0.0"_s : config.version.trimmed()},
        {u"build"_s,
         core::buildCommonQueryParams({}, {}, config.buildNumber, {}, {}, {}).value(u"build"_s).toString()},
        {u"api_region"_s, u"cn"_s}};
    if (const QString lang = core::detectPreferredLanguageTag(); !lang.isEmpty())
        expected.insert(u"api_lang"_s, lang);
    if (const QString zone = core::detectTimeZone(); !zone.isEmpty())
        expected.insert(u"api_tz"_s, zone);
    const QJsonArray requests = service.envelope("GET", u"/__test/requests"_s)[u"data"_s].toArray();
    QStringList seen;
    for (const QJsonValue& request : requests) {
        const QString path = request[u"path"_s].toString();
        if (!path.startsWith(u"/api/"_s))
            continue;
        seen.append(path);
        const QJsonObject query = request[u"query"_s].toObject();
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            EXPECT_EQ(query.value(it.key()).toString(), it.value().toString())
                << path.toStdString() << " " << it.key().toStdString();
        // The desktop has no analytics SDK, so no device id.
        EXPECT_FALSE(query.contains(u"deviceId"_s)) << path.toStdString();
    }
    EXPECT_TRUE(seen.contains(u"/api/auth/verify-otp"_s)) << seen.join(u", "_s).toStdString();

    // A failed request is reported once (an island number like "S10000001" is not folded into ":id").
    const QString spaceNo = session.auth().session()->spaces.first().spaceNo;
    service.fail(u"/api/spaces/%1/nbti"_s.arg(spaceNo),
                 {{u"httpStatus"_s, 503}, {u"code"_s, 50301}, {u"message"_s, u"try later"_s}});
    EXPECT_FALSE(QCoro::waitFor(session.http().get(u"/api/spaces/%1/nbti"_s.arg(spaceNo))).ok());
    QList<QJsonObject> failures;
    QStringList others;
    for (const core::TrackedEvent& event : sink.named(u"app_api_request_fail"_s)) {
        const QString endpoint = event.props[u"endpoint"_s].toString();
        if (endpoint.endsWith(u"/nbti"_s))
            failures.append(event.props);
        else
            others.append(QString::fromUtf8(QJsonDocument(event.props).toJson(QJsonDocument::Compact)));
    }
    ASSERT_EQ(failures.size(), 1) << others.join(u", "_s).toStdString();
    const QJsonObject props = failures[0];
    EXPECT_EQ(props[u"endpoint"_s].toString(), u"/api/spaces/%1/nbti"_s.arg(spaceNo));
    EXPECT_EQ(props[u"method"_s].toString(), u"GET"_s);
    EXPECT_EQ(props[u"http_status"_s].toInt(), 503);
    EXPECT_EQ(props[u"error_kind"_s].toString(), u"http"_s);
    EXPECT_EQ(props[u"outcome"_s].toString(), u"fail"_s);
    EXPECT_EQ(props[u"app_env"_s].toString(), u"dev"_s);
    session.analytics().setSink(nullptr);
}

TEST_F(AppRootE2E, NewUserFinishesProfileSetupOnTheHomeAndBackNeverEmptiesTheWindow) {
    kiwa::testing::CapturedWarnings warnings{u"StackView"_s};
    ASSERT_TRUE(startService()) << service.lastOutput().toStdString();
    startInterface();
    ASSERT_TRUE(waitUntil([&] { return shown(*view, "phoneInput"); }));
    signIn(u"13900000777"_s); // nobody yet: a new account without a nickname or islands

    // The guard holds the new user on the profile setup; they type a name and press Enter.
    ASSERT_TRUE(waitUntil([&] { return shown(*view, "nicknameInput") && showsRouterTop(); }, 10000))
        << routerHrefs().join(u", "_s).toStdString();
    EXPECT_EQ(routerHrefs(), (QStringList{u"/onboarding/profile"_s}));
    click(*view, item(*view, "nicknameInput"));
    typeText(u"Tamsin"_s);
    QTest::keyClick(view.get(), Qt::Key_Return);

    // Without islands the new user lands on the add-friends hub over the home, never a placeholder.
    const QStringList landed{u"/"_s, u"/add-friends?arrival=1&entry=landing"_s};
    ASSERT_TRUE(waitUntil([&] { return routerHrefs() == landed && showsRouterTop(); }, 10000))
        << routerHrefs().join(u", "_s).toStdString();
    EXPECT_TRUE(waitUntil([&] { return shown(*view, "addFriendsScreen"); }));
    EXPECT_FALSE(shown(*view, "routePlaceholder"));
    // Back: the home tabs, whose header leads to the hub again.
    pressBackKey();
    ASSERT_TRUE(waitUntil([&] { return routerHrefs() == QStringList{u"/"_s} && showsRouterTop(); }))
        << routerHrefs().join(u", "_s).toStdString();
    EXPECT_TRUE(waitUntil([&] { return shown(*view, "messagesTab"); }));
    EXPECT_TRUE(shown(*view, "addFriendsButton"));
    // Nothing below the home: the back key leaves it on view.
    pressBackKey();
    EXPECT_TRUE(waitUntil([&] { return showsRouterTop(); }));
    EXPECT_EQ(routerHrefs(), (QStringList{u"/"_s}));

    // Every tab shows a page; a settings screen opened from Me goes back to the home with the back key.
    for (const char* tab : {"tab:space", "tab:missions", "tab:me", "tab:index", "tab:me"}) {
        click(*view, item(*view, tab));
        EXPECT_TRUE(waitUntil([&] { return showsRouterTop(); })) << tab;
    }
    ASSERT_TRUE(waitUntil([&] { return shown(*view, "meIdentity"); }));
    click(*view, item(*view, "meIdentity"));
    ASSERT_TRUE(waitUntil([&] { return shown(*view, "profileScreen") && showsRouterTop(); }));
    pressBackKey();
    EXPECT_TRUE(waitUntil([&] { return routerHrefs() == QStringList{u"/me"_s} && showsRouterTop(); }))
        << routerHrefs().join(u", "_s).toStdString();
    EXPECT_TRUE(shown(*view, "meScreen"));
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join(u"\n"_s).toStdString();
}

TEST_F(AppRootE2E, SignOutFromTheMeTabAsksFirstThenEndsTheSessionOnTheSignInScreen) {
    ASSERT_TRUE(startService()) << service.lastOutput().toStdString();
    startInterface();
    signIn(u"13800138000"_s); // Mika: three islands
    core::AuthStore& auth = root->session().auth();
    ASSERT_TRUE(waitUntil([&] { return root->session().realtime().getStatus() == u"ready"_s; }, 10000));
    ASSERT_TRUE(waitUntil([&] {
        return root->messaging().conversations().status() == messaging::ConversationsStore::Status::Ready;
    }));
    ASSERT_TRUE(waitUntil([&] { return root->session().profile().hasProfile(); }));
    ASSERT_TRUE(storedSession().contains(auth.session()->accessToken));
    EXPECT_EQ(serviceConnections(), 1);

    ASSERT_TRUE(waitUntil([&] { return shown(*view, "messagesTab") && showsRouterTop(); }));
    click(*view, item(*view, "tab:me"));
    ASSERT_TRUE(waitUntil([&] { return shown(*view, "meSignOut") && showsRouterTop(); }));
    screenshot(u"me"_s);
    const auto askToSignOut = [&] {
        EXPECT_TRUE(scrollToView(item(*view, "meSignOut")));
        click(*view, item(*view, "meSignOut"));
        return waitUntil([&] { return shown(*view, "alertCard"); });
    };

    // The confirmation: "Sign out?" with Cancel and a destructive Sign out. Cancel keeps the session.
    ASSERT_TRUE(askToSignOut());
    EXPECT_EQ(item(*view, "alertTitle")->property("text").toString(), components::t(u"me.signOutConfirm"_s));
    EXPECT_EQ(root->alerts().buttons().value(0).toMap().value(u"style"_s).toString(), u"cancel"_s);
    EXPECT_EQ(root->alerts().buttons().value(1).toMap().value(u"text"_s).toString(),
              components::t(u"me.signOut"_s));
    EXPECT_EQ(root->alerts().buttons().value(1).toMap().value(u"style"_s).toString(), u"destructive"_s);
    screenshot(u"me-sign-out-confirm"_s);
    click(*view, item(*view, "alertButton0"));
    EXPECT_TRUE(waitUntil([&] { return !shown(*view, "alertCard"); }));
    EXPECT_EQ(auth.status(), u"authed"_s);
    EXPECT_FALSE(storedSession().isEmpty());
    // Escape is the keyboard's Cancel.
    ASSERT_TRUE(askToSignOut());
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !shown(*view, "alertCard"); }));
    EXPECT_EQ(auth.status(), u"authed"_s);

    // Confirmed: the session ends as a whole and the sign-in screen shows.
    ASSERT_TRUE(askToSignOut());
    click(*view, item(*view, "alertButton1"));
    ASSERT_TRUE(waitUntil([&] { return auth.status() == u"anon"_s; }));
    EXPECT_TRUE(waitUntil([&] { return storedSession().isEmpty(); }));
    EXPECT_EQ(root->session().realtime().getStatus(), u"closed"_s);
    EXPECT_TRUE(waitUntil([&] { return serviceConnections() == 0; }));
    EXPECT_FALSE(root->session().profile().hasProfile());
    EXPECT_FALSE(root->messaging().groups().groupCount().has_value());
    EXPECT_EQ(root->messaging().listModel().count(), 0);
    EXPECT_TRUE(waitUntil([&] { return routerHrefs() == QStringList{u"/login"_s} && showsRouterTop(); }))
        << routerHrefs().join(u", "_s).toStdString();
    EXPECT_TRUE(waitUntil([&] { return shown(*view, "phoneInput"); }));
}

TEST_F(AppRootE2E, AChatOpenedFromTheMessagesTabTakesWhatIsTypedInItsField) {
    ASSERT_TRUE(startService()) << service.lastOutput().toStdString();
    startInterface();
    signIn(u"13800138000"_s);
    ASSERT_TRUE(waitUntil([&] {
        return root->messaging().conversations().status() == messaging::ConversationsStore::Status::Ready;
    }));
    ASSERT_TRUE(waitUntil([&] { return shown(*view, "messagesTab") && showsRouterTop(); }));
    ASSERT_TRUE(waitUntil([&] { return shown(*view, "dmRow"); }));

    // A click on the private chat's row, then straight to the keyboard: the letters land in the field.
    click(*view, item(*view, "dmRow"));
    ASSERT_TRUE(waitUntil([&] { return shown(*view, "dmChatScreen") && showsRouterTop(); }));
    ASSERT_TRUE(waitUntil([&] { return item(*view, "composerInput")->hasActiveFocus(); }));
    typeText(u"hello"_s);
    EXPECT_EQ(item(*view, "composerInput")->property("text").toString(), u"hello"_s);
}

TEST_F(AppRootE2E, AFriendLinkOpenedSignedOutWaitsForSignInThenPresentsTheInviterOnTheHub) {
    ASSERT_TRUE(startService()) << service.lastOutput().toStdString();
    // Pip's invite link, as she shares it.
    const QString pip = service.signIn(u"13800138005"_s);
    const QString token = service.call("GET", u"/api/friend/share-token"_s, {}, pip)
                              .data()
                              .toObject()
                              .value(u"token"_s)
                              .toString();
    ASSERT_FALSE(token.isEmpty());
    startInterface();
    ASSERT_TRUE(waitUntil([&] { return shown(*view, "phoneInput"); }));

    // Opened as "kiwa://f/<token>" (the start's own argument or a second start's) while signed out.
    EXPECT_EQ(root->navigation().openLinks({u"kiwa://f/"_s + token + u"?share=qc"_s}), 1);
    ASSERT_TRUE(waitUntil([&] { return shown(*view, "phoneInput") && showsRouterTop(); }))
        << routerHrefs().join(u", "_s).toStdString();

    // Signed in, Mika lands on the hub with Pip's invite presented.
    signIn(u"13800138000"_s);
    const QString hub = u"/add-friends?token="_s + token + u"&share=qc&hit=1"_s;
    ASSERT_TRUE(waitUntil([&] { return routerHrefs().endsWith(hub) && showsRouterTop(); }, 10000))
        << routerHrefs().join(u", "_s).toStdString();
    ASSERT_TRUE(waitUntil([&] { return shown(*view, "inviteCard"); }));
    EXPECT_EQ(item(*view, "inviteName")->property("text").toString(), u"Pip"_s);
    // The search field has the keys.
    typeText(u"8100"_s);
    EXPECT_TRUE(
        waitUntil([&] { return item(*view, "searchField")->property("text").toString() == u"8100"_s; }));
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(view.get(), Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return shown(*view, "inviteCard"); }));
    screenshot(u"hub-invite"_s);

    // Dismissed, the card goes; the same link opened again (a second start) brings it back.
    click(*view, item(*view, "inviteDismiss"));
    ASSERT_TRUE(waitUntil([&] { return !shown(*view, "inviteCard"); }));
    EXPECT_EQ(root->navigation().openLinks({u"kiwa://f/"_s + token}), 1);
    ASSERT_TRUE(waitUntil([&] { return routerHrefs().last().endsWith(u"&hit=2"_s) && showsRouterTop(); }))
        << routerHrefs().join(u", "_s).toStdString();
    ASSERT_TRUE(waitUntil([&] { return shown(*view, "inviteCard"); }));

    // Tapping the card opens Pip's profile; she has asked Mika already, so applying says so.
    click(*view, item(*view, "inviteCard"));
    ASSERT_TRUE(waitUntil([&] { return shown(*view, "friendProfileScreen") && showsRouterTop(); }))
        << routerHrefs().join(u", "_s).toStdString();
    EXPECT_EQ(item(*view, "profileName")->property("text").toString(), u"Pip"_s);
}

TEST_F(AppRootE2E, TheLanguageChosenOnTheDisplayPageAppliesAtOnceAndIsKeptAcrossARestart) {
    ASSERT_TRUE(startService()) << service.lastOutput().toStdString();
    startInterface();
    signIn(u"13800138000"_s);
    ASSERT_TRUE(waitUntil([&] { return shown(*view, "messagesTab") && showsRouterTop(); }));
    root->navigation().router().navigate(u"/settings/appearance"_s);
    ASSERT_TRUE(waitUntil([&] { return shown(*view, "appearanceScreen") && showsRouterTop(); }));
    const auto title = [&] { return item(*view, "subpageTitle")->property("text").toString(); };

    // Each choice shows at once, on this page and on the tab bar under it; nothing restarts.
    click(*view, item(*view, "language:zh-CN"));
    EXPECT_TRUE(waitUntil([&] { return title() == u"显示与外观"_s; })) << title().toStdString();
    EXPECT_EQ(components::t(u"tabs.me"_s), u"我的"_s);
    const bool qtTranslated = QCoreApplication::translate("QPlatformTheme", "Cancel") != u"Cancel"_s;
    click(*view, item(*view, "language:en-US"));
    EXPECT_TRUE(waitUntil([&] { return title() == u"Display & appearance"_s; })) << title().toStdString();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_s);
    click(*view, item(*view, "language:zh-CN"));
    EXPECT_TRUE(waitUntil([&] { return title() == u"显示与外观"_s; }));
    if (qtTranslated)
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"取消"_s);
    else
        std::cout << "[   NOTE   ] Qt's translations are not installed: its own dialogs stay in English\n";

    // A new start speaks the language chosen.
    TearDownInterface();
    startInterface();
    EXPECT_EQ(root->language().pref(), u"zh-CN"_s);
    ASSERT_TRUE(waitUntil([&] { return shown(*view, "getCodeButton"); }));
    EXPECT_EQ(item(*view, "getCodeButton")->property("label").toString(), u"获取验证码"_s);
}

// Run by the ctest entries that start it under a Chinese and an English LANG (ui/frame/tests).
TEST_F(AppRootE2E, TheDefaultLanguageIsTheDesktops) {
    const QString expected = qEnvironmentVariable("KIWA_EXPECT_SYSTEM_LOCALE");
    if (expected.isEmpty())
        GTEST_SKIP() << "run under a chosen LANG by its own ctest entries";
    ASSERT_TRUE(startService()) << service.lastOutput().toStdString();
    startInterface();
    EXPECT_EQ(root->language().pref(), u"system"_s);
    EXPECT_EQ(root->language().locale(), expected) << "LANG=" << qgetenv("LANG").constData();
    ASSERT_TRUE(waitUntil([&] { return shown(*view, "getCodeButton"); }));
    EXPECT_EQ(item(*view, "getCodeButton")->property("label").toString(),
              expected == u"zh-CN"_s ? u"获取验证码"_s : u"Get code"_s);
}
