// The whole interface as the shell hosts it, against a real kiwa-service: boot to the sign-in
// screen, sign in, the root's hooks and the realtime connection come up, the settings screens open.
#include "auth_stack.h"
#include "composition_root.h"
#include "i18n.h"
#include "messaging/conversations/conversation_list_model.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/conversations/group_count_store.h"
#include "messaging_context.h"
#include "navigation_context.h"
#include "profile/launch_store.h"
#include "profile/profile_store.h"
#include "realtime/realtime_manager.h"
#include "root_layout.h"
#include "router.h"
#include "service_process.h"
#include "session_context.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Kiwa_FramePlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_LoginPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_MessagingPlugin)
Q_IMPORT_QML_PLUGIN(Kiwa_IslandPlugin)

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::testing::waitUntil;

namespace {

frame::DesktopHost testHost(QQuickView& view) {
    frame::DesktopHost host;
    host.mainWindow = &view;
    host.readEmbedded = [](const QString& key) -> std::optional<QByteArray> {
        QFile file(QStringLiteral(KIWA_I18N_DIR) + u"/"_s + key.section(u'/', -1));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    };
    return host;
}

class AppRootE2E : public ::testing::Test {
protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        // Keep the user's credential store out of it: the session lives in memory for this run.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kiwa-test-bus");
        ASSERT_TRUE(service.start()) << service.lastOutput().toStdString();
        qputenv("KIWA_API_BASE_URL", service.baseUrl().toUtf8());
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }
    void TearDown() override { qunsetenv("KIWA_API_BASE_URL"); }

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

    core::SystemClock clock;
    kiwa::testing::ServiceProcess service;
};

} // namespace

TEST_F(AppRootE2E, BootsSignsInConnectsAndOpensTheProfile) {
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
    ASSERT_TRUE(waitUntil([&] { return root.rootLayout().phase() == u"ready"_s; }));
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
    EXPECT_TRUE(waitUntil([&] { return root.messaging().conversations().status() == u"ready"_s; }));
    EXPECT_EQ(root.messaging().listModel().count(), auth.spaceCount());
    // The boot overlay covers the stack until the island count is known.
    EXPECT_TRUE(waitUntil([&] { return root.messaging().groups().groupCount().has_value(); }));
    EXPECT_EQ(root.messaging().groups().groupCount(), std::optional<int>(auth.spaceCount()));
    EXPECT_EQ(root.rootLayout().bootOverlay(), u"none"_s);

    root.navigation().router().navigate(u"/settings/profile"_s);
    ASSERT_TRUE(waitUntil([&] { return shown(view, "profileScreen"); }));
    EXPECT_TRUE(waitUntil([&] { return root.session().profile().fetched(); }));

    QDir().mkpath(QStringLiteral(KIWA_SCREENSHOT_DIR));
    QTest::qWait(800); // the push transition
    view.grabWindow().save(QStringLiteral(KIWA_SCREENSHOT_DIR) + u"/app-profile-light.png"_s);
    root.navigation().router().back();
    EXPECT_TRUE(waitUntil([&] { return shown(view, "messagesTab"); }));
    QTest::qWait(800); // the pop transition
    view.grabWindow().save(QStringLiteral(KIWA_SCREENSHOT_DIR) + u"/app-messages-light.png"_s);

    // Signing out closes the connection and returns to the sign-in screen.
    QCoro::waitFor(auth.signOut());
    EXPECT_TRUE(waitUntil([&] { return root.session().realtime().getStatus() != u"ready"_s; }));
    EXPECT_TRUE(waitUntil([&] { return root.navigation().router().currentPathname() == u"/login"_s; }));
    EXPECT_TRUE(waitUntil([&] { return shown(view, "phoneInput"); }));
    view.setSource(QUrl()); // the screens go before the stores they bind to
}
